// Working folders: private while they exist, removed once their process has ended however it ended, and
// never holding a protected container's deciphered bytes.

#include "recordfile/RDB.h"

#include "recordfile/RDBWorkFiles.h"
#include "tests/recordfile/test_rdb_helpers.h"

#include <QDirIterator>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace rdbtest;

namespace {

using Items = std::map<QByteArray, QByteArray>;

// Bytes no file holds by chance: an item's, or a key's, that only a copy of the item can hold.
const QByteArray kOldKey = "qx-key-already-stored";
const QByteArray kOldItem = QByteArray("qx-item-already-stored:").repeated(40);
const QByteArray kNewKey = "qx-key-added-while-open";
const QByteArray kNewItem = QByteArray("qx-item-added-while-open:").repeated(40);

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Every file under folder, at any depth, with its bytes.
std::map<std::string, std::string> filesUnder(const QString &folder)
{
    std::map<std::string, std::string> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        files[name.toStdString()] = readAll(name).toStdString();
    }
    return files;
}

// Names of the files under folder that hold any of the texts.
std::vector<std::string> filesHolding(const QString &folder, const QList<QByteArray> &texts)
{
    std::vector<std::string> holding;
    for (const auto &[name, bytes] : filesUnder(folder)) {
        for (const QByteArray &text : texts) {
            if (bytes.find(text.toStdString()) != std::string::npos) {
                holding.push_back(name);
                break;
            }
        }
    }
    return holding;
}

// A process id that no process has: a child's, once it has ended and been reaped.
pid_t endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A child process with a container open and a change pending. It tells its working folder, then waits until
// released (it then closes the container and ends) or killed.
class Holder
{
public:
    Holder(const QString &name, bool compression, const QByteArray &password)
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            int code = 1;
            try {
                TRDB db;
                db.OnDemandPassword = [&](TRDB &, TPassword &answer) { answer = password; };
                db.SetFileName(name);
                db.SetCompression(compression);
                db.AddItem(kNewItem, kNewKey);
                const QByteArray folder = QFile::encodeName(db.WorkFolder()) + '\n';
                if (::write(ready[1], folder.constData(), size_t(folder.size())) == folder.size()) {
                    char byte = 0;
                    while (::read(hold[0], &byte, 1) > 0) {
                    }
                    db.SetFileName(QString());
                    code = 0;
                }
            } catch (...) {
            }
            ::_exit(code);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_release = hold[1];
        QByteArray line;
        char byte = 0;
        pollfd wait{ready[0], POLLIN, 0};
        while (::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1 && byte != '\n')
            line.append(byte);
        ::close(ready[0]);
        if (byte == '\n')
            m_folder = QFile::decodeName(line);
    }
    ~Holder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
        if (m_release >= 0)
            ::close(m_release);
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    QString Folder() const { return m_folder; }
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        reap();
    }
    // Lets the child close its container; true when it then ended well.
    bool Release()
    {
        ::close(m_release);
        m_release = -1;
        return reap() == 0;
    }

private:
    int reap()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_pid = -1;
    int m_release = -1;
    QString m_folder;
};

class WorkFolderTest : public RDBTest
{
protected:
    void makeContainer(const QString &name, const QByteArray &password)
    {
        TRDB db;
        db.SetFileName(name);
        db.SetPassword(password);
        db.AddItem(kOldItem, kOldKey);
    }
    // Opens and closes a container, as any process of the program does.
    void openOnce()
    {
        TRDB db;
        db.SetFileName(path(QStringLiteral("another.rdb")));
    }
};

TEST_F(WorkFolderTest, WorkingFilesArePrivateWhateverTheUmask)
{
    struct Row
    {
        const char *name;
        mode_t umask;
    };
    const Row rows[] = {
        {"the usual umask", 022},
        {"no umask", 0},
        {"a umask that takes the owner's own write bit", 0277},
    };
    const QString name = path(QStringLiteral("p.rdb"));
    makeContainer(name, {});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const mode_t saved = ::umask(row.umask);
        QString work;
        {
            TRDB db;
            db.SetFileName(name);
            db.AddItem(kNewItem, kNewKey + row.name);
            work = db.WorkFolder();
            EXPECT_EQ(modeOf(work), 0700u);
            const QFileInfoList files = QDir(work).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            EXPECT_FALSE(files.isEmpty());
            for (const QFileInfo &file : files) {
                SCOPED_TRACE(file.fileName().toStdString());
                EXPECT_EQ(modeOf(file.filePath()), 0600u);
            }
            db.SaveIndex();
            ASSERT_TRUE(db.FindKey(kOldKey));
            QByteArray bytes;
            db.GetItem(bytes);
            EXPECT_EQ(bytes, kOldItem);
        }
        ::umask(saved);
        EXPECT_FALSE(QFileInfo::exists(work));
        TRDB check;
        check.SetFileName(name);
        EXPECT_TRUE(check.FindKey(kNewKey + row.name));
    }
}

// Two processes with a container open and a change pending; one is killed. The next opening, in any process,
// removes the killed one's working folder and leaves the live one's as it was. A protected container's
// deciphered bytes are never under the temporary folder, not even in the folder the kill left.
TEST_F(WorkFolderTest, TheFolderOfAKilledProcessGoesAtTheNextOpeningAndALiveOnesStays)
{
    struct Row
    {
        const char *name;
        bool compression;
        QByteArray password;
    };
    const Row rows[] = {{"plain", false, {}}, {"compressed", true, {}}, {"protected", false, "pw"}};
    const QList<QByteArray> distinct = {kOldKey, kOldItem.left(40), kNewKey, kNewItem.left(40)};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString killedName = path(QStringLiteral("killed-%1.rdb").arg(QLatin1String(row.name)));
        const QString liveName = path(QStringLiteral("live-%1.rdb").arg(QLatin1String(row.name)));
        makeContainer(killedName, row.password);
        makeContainer(liveName, row.password);

        Holder killed(killedName, row.compression, row.password);
        Holder live(liveName, row.compression, row.password);
        ASSERT_FALSE(killed.Folder().isEmpty());
        ASSERT_FALSE(live.Folder().isEmpty());
        const auto liveFiles = filesUnder(live.Folder());
        killed.Kill();
        ASSERT_TRUE(QFileInfo::exists(killed.Folder()));
        if (!row.password.isEmpty()) {
            EXPECT_EQ(filesHolding(QDir::tempPath(), distinct), std::vector<std::string>());
        }

        openOnce();
        EXPECT_FALSE(QFileInfo::exists(killed.Folder()));
        EXPECT_EQ(filesUnder(live.Folder()), liveFiles);
        if (!row.password.isEmpty()) {
            EXPECT_EQ(filesHolding(QDir::tempPath(), distinct), std::vector<std::string>());
        } else if (!row.compression) {
            // The scan finds an item that is there: a plain container's change is in its working data file.
            EXPECT_EQ(filesHolding(QDir::tempPath(), {kNewItem}).size(), 1);
        }

        ASSERT_TRUE(live.Release());
        EXPECT_FALSE(QFileInfo::exists(live.Folder()));
        TRDB check;
        check.OnDemandPassword = [&](TRDB &, TPassword &answer) { answer = row.password; };
        check.SetFileName(liveName);
        EXPECT_EQ(contents(check), (Items{{kOldKey, kOldItem}, {kNewKey, kNewItem}}));
        check.SetFileName(killedName);
        EXPECT_EQ(contents(check), (Items{{kOldKey, kOldItem}}));
    }
}

// Only a folder whose owner is known to be gone is removed: its process has ended and nothing holds its
// lock. A folder named without a process id (as working folders once were) cannot be told dead and stays.
TEST_F(WorkFolderTest, AnOpeningRemovesOnlyFoldersWhoseOwnerIsGone)
{
    const pid_t ended = endedPid();
    struct Row
    {
        const char *name;
        QString folder;
        bool locked;
        bool removed;
    };
    const QString dead = QStringLiteral("tallix-rdb-1A2B3C-%1").arg(ended);
    const Row rows[] = {
        {"an ended process's, unlocked", dead, false, true},
        {"an ended process's, still locked through a descriptor it passed on", dead, true, false},
        {"a live process's", QStringLiteral("tallix-rdb-1A2B3C-%1").arg(::getppid()), false, false},
        {"one named without a process id", QStringLiteral("tallix-rdb-Ab12Cd"), false, false},
        {"another program's", QStringLiteral("tallix-rdbx-1A2B3C-%1").arg(ended), false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = QDir::tempPath() + QLatin1Char('/') + row.folder;
        ASSERT_TRUE(QDir().mkpath(folder));
        writeAll(folder + QStringLiteral("/RDB1234.tmp"), kOldItem);
        const int lock = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        if (row.locked) {
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        openOnce();
        ::close(lock);
        EXPECT_EQ(QFileInfo::exists(folder), !row.removed);
        QDir(folder).removeRecursively();
    }
}

} // namespace
