// An open container's items are read where they lie; the working data file takes only the changes.

#include "recordfile/RDB.h"

#include "recordfile/RDBContainer.h"
#include "recordfile/RDBFileMap.h"
#include "tests/recordfile/test_rdb_helpers.h"

#include <QDirIterator>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

using namespace rdbtest;

namespace {

using Items = std::map<QByteArray, QByteArray>;

class InPlaceTest : public RDBTest
{
protected:
    // A container of count items of size bytes each, keys "k000" on.
    Items makeContainer(const QString &name, int count, int size, const QByteArray &password = {})
    {
        Items items;
        TRDB db;
        db.SetFileName(name);
        db.SetPassword(password);
        for (int i = 0; i < count; ++i) {
            const QByteArray key = "k" + QByteArray::number(i).rightJustified(3, '0');
            items[key] = patterned(size, char('a' + i % 20));
            db.AddItem(items[key], key);
        }
        return items;
    }
};

// Bytes the working folder takes on disk (holes of sparse files excluded).
qint64 workBytesOnDisk(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        struct stat info {};
        if (::stat(QFile::encodeName(it.next()).constData(), &info) == 0)
            total += qint64(info.st_blocks) * 512;
    }
    return total;
}

TEST_F(InPlaceTest, OpeningCopiesNoItemsOfAPlainContainer)
{
    const QString name = path(QStringLiteral("big.rdb"));
    const Items items = makeContainer(name, 200, 10000);
    TRDB db;
    db.SetFileName(name);
    EXPECT_EQ(db.DataSize(), 200 * 10000);
    // The index part alone is a few kilobytes; the items (2 MB) stay in the container.
    EXPECT_LT(workBytesOnDisk(db.WorkFolder()), 64 * 1024);
    ASSERT_TRUE(db.FindKey("k007"));
    db.ChangeItem(patterned(10000, 'z'));
    EXPECT_LT(workBytesOnDisk(db.WorkFolder()), 96 * 1024);
    EXPECT_EQ(contents(db).at("k007"), patterned(10000, 'z'));
    EXPECT_EQ(contents(db).at("k008"), items.at("k008"));
}

// Random changes checked against a model while open and after every reopening, for plain, compressed and
// protected containers.
TEST_F(InPlaceTest, ChangesReadBackWhileOpenAndAfterReopening)
{
    struct Row
    {
        const char *name;
        bool compression;
        QByteArray password;
    };
    const Row rows[] = {{"plain", false, {}}, {"compressed", true, {}}, {"protected", false, "secret"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = path(QStringLiteral("%1.rdb").arg(QLatin1String(row.name)));
        Items model = makeContainer(name, 60, 300, row.password);
        std::mt19937 gen(7);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            TRDB db;
            db.OnDemandPassword = [&](TRDB &, TPassword &password) { password = row.password; };
            db.SetFileName(name);
            db.SetCompression(row.compression && round % 2 == 0);
            db.SetCacheSize(1024); // small, so reads go to the file
            ASSERT_EQ(contents(db), model);
            for (int op = 0; op < 40; ++op) {
                const QByteArray key = "k" + QByteArray::number(int(gen() % 80)).rightJustified(3, '0');
                const int size = int(gen() % 600);
                const QByteArray bytes = patterned(size, char('A' + op % 26));
                const bool present = model.count(key) > 0;
                if (!present) {
                    db.AddItem(bytes, key);
                    model[key] = bytes;
                } else if (gen() % 5 == 0) {
                    ASSERT_TRUE(db.FindKey(key));
                    db.DeleteCurrent();
                    model.erase(key);
                } else {
                    ASSERT_TRUE(db.FindKey(key));
                    db.ChangeItem(bytes);
                    model[key] = bytes;
                }
                if (op % 10 == 9) {
                    ASSERT_EQ(contents(db), model);
                }
            }
            db.WriteAdminString("round", QString::number(round));
            ASSERT_EQ(contents(db), model);
        }
        TRDB db;
        db.OnDemandPassword = [&](TRDB &, TPassword &password) { password = row.password; };
        db.SetFileName(name);
        EXPECT_EQ(contents(db), model);
        EXPECT_EQ(db.ReadAdminString("round"), QStringLiteral("3"));
        EXPECT_EQ(db.PasswordProtected(), !row.password.isEmpty());
    }
}

// A walk through the keys reads items ahead of the one it stands on; an item changed in place meanwhile still
// reads as changed (with no cache to answer for it).
TEST_F(InPlaceTest, AWalkThroughTheKeysReadsAnItemChangedInPlaceMeanwhileAsChanged)
{
    const QString name = path(QStringLiteral("walk.rdb"));
    Items items = makeContainer(name, 50, 100);
    TRDB db;
    db.SetFileName(name);
    db.SetCacheSize(1);
    QByteArray bytes;
    db.First();
    db.GetItem(bytes);
    db.Next();
    db.GetItem(bytes);
    EXPECT_EQ(bytes, items.at("k001"));
    ASSERT_TRUE(db.FindKey("k005"));
    db.ChangeItem(patterned(100, 'z'));
    items["k005"] = patterned(100, 'z');
    for (int i = 2; i < 50; ++i) {
        db.GoToIndex(i);
        db.GetItem(bytes);
        ASSERT_EQ(bytes, items.at(db.CurrentKey())) << i;
    }
    EXPECT_EQ(contents(db), items);
}

// A change that fits over the old bytes gives the container the old one would be with those bytes replaced.
TEST_F(InPlaceTest, AChangeInPlaceRewritesOnlyItsBytes)
{
    const QString name = path(QStringLiteral("c.rdb"));
    makeContainer(name, 10, 100);
    const QByteArray before = readAll(name);
    TPassword none;
    const rdb::TContainerInfo info = rdb::ReadContainerBytes(before, nullptr, nullptr, none, {}, name);
    qint64 position = -1;
    for (const rdb::TIndexEntry &entry : info.Entries) {
        if (entry.Key == "k004")
            position = entry.Index.Position;
    }
    ASSERT_GE(position, 0);
    {
        TRDB db;
        db.SetFileName(name);
        ASSERT_TRUE(db.FindKey("k004"));
        db.ChangeItem(patterned(100, 'q'));
    }
    QByteArray expected = before;
    expected.replace(info.DataOffset + position, 100, patterned(100, 'q'));
    EXPECT_EQ(readAll(name), expected);
}

TEST_F(InPlaceTest, AReadOnlyContainerIsReadInPlaceAndLeftAsItWas)
{
    const QString name = path(QStringLiteral("ro.rdb"));
    const Items items = makeContainer(name, 30, 2000);
    ASSERT_TRUE(QFile::setPermissions(name, QFile::ReadOwner));
    const auto age = RDBReadFileAge(name);
    const QByteArray before = readAll(name);
    {
        TRDB db;
        db.SetFileName(name);
        EXPECT_TRUE(db.ReadOnly());
        EXPECT_EQ(contents(db), items);
        EXPECT_LT(workBytesOnDisk(db.WorkFolder()), 16 * 1024);
        db.SetFileName(QString());
    }
    EXPECT_EQ(RDBReadFileAge(name), age);
    EXPECT_EQ(readAll(name), before);
    EXPECT_TRUE(workFolders().isEmpty());
}

// A process killed while it writes the new container (here by the file size limit's default signal) leaves
// the old container whole.
TEST_F(InPlaceTest, ACrashWhileClosingLeavesTheOldContainerWhole)
{
    const QString name = path(QStringLiteral("crash.rdb"));
    const Items items = makeContainer(name, 40, 3000);
    const QByteArray before = readAll(name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TRDB db;
        db.SetFileName(name);
        db.FindKey("k001");
        db.ChangeItem(patterned(3000, 'x'));
        db.AddItem(patterned(5000, 'y'), "new");
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(before.size() / 2);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        db.SetFileName(QString());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readAll(name), before);
    TRDB db;
    db.SetFileName(name);
    EXPECT_EQ(contents(db), items);
}

// A file of three pages, mapped whole.
class MappedFileTest : public RDBTest
{
protected:
    void SetUp() override
    {
        RDBTest::SetUp();
        m_name = path(QStringLiteral("mapped.bin"));
        writeAll(m_name, bytes());
        m_fd = ::open(QFile::encodeName(m_name).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(m_fd, 0);
        ASSERT_TRUE(m_map.Map(m_fd, 3 * m_page));
    }
    void TearDown() override
    {
        m_map.Unmap();
        if (m_fd >= 0)
            ::close(m_fd);
        RDBTest::TearDown();
    }
    QByteArray bytes() const { return patterned(int(3 * m_page), 'm'); }
    void cutTo(qint64 length) { ASSERT_EQ(::truncate(QFile::encodeName(m_name).constData(), length), 0); }

    const qint64 m_page = ::sysconf(_SC_PAGESIZE);
    QString m_name;
    int m_fd = -1;
    RDBFileMap m_map;
};

// A copy out of a mapped file that another program cut short fails instead of ending the program, in the
// optimised build too; bytes still in the file copy as they are.
TEST_F(MappedFileTest, ACopyFromAFileCutShortFailsInsteadOfEndingTheProgram)
{
    QByteArray out(int(m_page), '\0');
    ASSERT_TRUE(m_map.Copy(m_page + 10, out.data(), 100));
    EXPECT_EQ(out.left(100), bytes().mid(int(m_page) + 10, 100));
    struct Row
    {
        const char *name;
        qint64 cutTo;
        qint64 from;
        qint64 length;
        bool copies;
    };
    const Row rows[] = {
        {"a page past the new end", m_page, 2 * m_page + 5, 50, false},
        {"a copy that runs past the new end", m_page, m_page - 20, 100, false},
        {"bytes before the new end", m_page, 0, m_page, true},
        {"cut to nothing", 0, 0, 10, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        cutTo(row.cutTo);
        EXPECT_EQ(m_map.Copy(row.from, out.data(), row.length), row.copies);
        if (row.copies) {
            EXPECT_EQ(out.left(int(row.length)), bytes().mid(int(row.from), int(row.length)));
        }
    }
}

// With the guard installed (by the mapping), a fault outside any copy ends the process as it would have
// without it: the default action, or the handler that was there before ours (the address sanitizer's).
TEST_F(MappedFileTest, AFaultOutsideACopyStillEndsTheProcess)
{
    cutTo(m_page);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's report of this fault is the outcome looked for, not a finding.
        static int quiet = ::open("/dev/null", O_WRONLY);
        __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(quiet)));
#endif
        const volatile char *address = m_map.Address(2 * m_page);
        const char touched = *address;
        ::_exit(touched == 0 ? 2 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2 && WEXITSTATUS(status) != 3);
#else
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGBUS);
    }
#endif
}

// The guard in a process of its own, started afresh, so that the test chooses the action for SIGBUS
// that the guard finds when the process maps its first file: the default, ignored, or a handler of
// the program's. A handler the program installs after the guard (with sigaction's defaults, so that
// SIGBUS is blocked while it runs) may pass every SIGBUS on to it; SIGBUS may be sent to the process.
namespace guarded {

enum class Before { Default, Ignored, Handler };

// How the child ends when something is wrong.
enum Outcome : int {
    kDone = 0,
    kSurvivedSentSignal = 2,
    kCopiedPastTheEnd = 3,
    kLostBytesStillThere = 4,
    kSentSignalNotHandled = 5,
    kFaultPassedOn = 6,
    kSetUpFailed = 7,
};

volatile sig_atomic_t g_sent = 0;
struct sigaction g_next
{
};

void countSent(int, siginfo_t *info, void *)
{
    // A fault of a copy must never reach the action that was there before the guard.
    if (info->si_code > 0)
        ::_exit(kFaultPassedOn);
    g_sent = g_sent + 1;
}

void passToNext(int signal, siginfo_t *info, void *context) { g_next.sa_sigaction(signal, info, context); }

void setBefore(Before before)
{
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    if (before == Before::Handler) {
        action.sa_sigaction = countSent;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = before == Before::Ignored ? SIG_IGN : SIG_DFL;
    }
    if (::sigaction(SIGBUS, &action, nullptr) != 0)
        ::_exit(kSetUpFailed);
}

void installAfter()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = passToNext;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &g_next) != 0 || (g_next.sa_flags & SA_SIGINFO) == 0)
        ::_exit(kSetUpFailed);
}

// A file of three pages held in memory, mapped: once it is cut, its pages past the new end fault as
// those of a file on disk do.
class MappedPages
{
public:
    MappedPages()
    {
        m_fd = ::memfd_create("guarded", MFD_CLOEXEC);
        const QByteArray bytes(int(3 * m_page), 'g');
        if (m_fd < 0 || ::write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            !m_map.Map(m_fd, 3 * m_page))
            ::_exit(kSetUpFailed);
    }
    void cutTo(qint64 pages)
    {
        if (::ftruncate(m_fd, off_t(pages * m_page)) != 0)
            ::_exit(kSetUpFailed);
    }
    // A copy of bytes past the end fails, one of bytes before it still copies them.
    void copyAfterCutTo(qint64 pages)
    {
        cutTo(pages);
        char out[64];
        if (m_map.Copy(pages * m_page + 5, out, sizeof out))
            ::_exit(kCopiedPastTheEnd);
        if (!m_map.Copy(pages * m_page - 100, out, sizeof out) || out[0] != 'g')
            ::_exit(kLostBytesStillThere);
    }

private:
    const qint64 m_page = ::sysconf(_SC_PAGESIZE);
    int m_fd = -1;
    RDBFileMap m_map;
};

} // namespace guarded

// A SIGBUS sent to the process (no fault of a copy) gets the action that was there before the guard
// at once: here the default, which ends the process by that signal, also when a handler installed
// after the guard passes the signal on with SIGBUS blocked.
TEST(MappedCopyGuardTest, ASignalSentToTheProcessEndsItAsTheDefaultWould)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row
    {
        const char *name;
        std::function<void()> send;
    };
    const Row rows[] = {
        {"raise", [] { ::raise(SIGBUS); }},
        {"kill", [] { ::kill(::getpid(), SIGBUS); }},
        {"sigqueue", [] { ::sigqueue(::getpid(), SIGBUS, sigval{7}); }},
    };
    for (const Row &row : rows) {
        for (const bool after : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (after ? ", a handler installed after the guard" : ""));
            EXPECT_EXIT(
                {
                    guarded::setBefore(guarded::Before::Default);
                    guarded::MappedPages pages;
                    if (after)
                        guarded::installAfter();
                    row.send();
                    ::_exit(guarded::kSurvivedSentSignal);
                },
                ::testing::KilledBySignal(SIGBUS), "");
        }
    }
}

// Each cut of the file during a copy fails that copy and leaves the guard working for the next: after a
// sent SIGBUS that the action before the guard ignores or handles, and when a handler installed after the
// guard passes the faults on to it with SIGBUS blocked.
TEST(MappedCopyGuardTest, EveryCutDuringACopyFailsItWithoutEndingTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row
    {
        const char *name;
        guarded::Before before;
        bool send;
    };
    const Row rows[] = {
        {"SIGBUS by default", guarded::Before::Default, false},
        {"SIGBUS ignored, one sent", guarded::Before::Ignored, true},
        {"SIGBUS handled by the program, one sent", guarded::Before::Handler, true},
    };
    for (const Row &row : rows) {
        for (const bool after : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (after ? ", a handler installed after the guard" : ""));
            EXPECT_EXIT(
                {
                    guarded::setBefore(row.before);
                    guarded::MappedPages pages;
                    if (after)
                        guarded::installAfter();
                    if (row.send) {
                        ::raise(SIGBUS);
                        if (row.before == guarded::Before::Handler && guarded::g_sent != 1)
                            ::_exit(guarded::kSentSignalNotHandled);
                    }
                    pages.copyAfterCutTo(2);
                    pages.copyAfterCutTo(1);
                    ::_exit(guarded::kDone);
                },
                ::testing::ExitedWithCode(guarded::kDone), "");
        }
    }
}

// Someone else cuts the container short in place while it is open: reads past its new end fail with the
// file's error instead of ending the program, and the close refuses to write a container from lost bytes.
TEST_F(InPlaceTest, AContainerCutShortWhileOpenFailsReadsInsteadOfCrashing)
{
    const QString name = path(QStringLiteral("cut.rdb"));
    makeContainer(name, 20, 8192);
    TRDB db;
    db.SetFileName(name);
    ASSERT_TRUE(QFile::resize(name, 100));
    int failed = 0;
    for (int i = 1; i < 20; ++i) {
        ASSERT_TRUE(db.FindKey("k" + QByteArray::number(i).rightJustified(3, '0')));
        QByteArray bytes;
        try {
            db.GetItem(bytes);
        } catch (const ERDBIndexError &error) {
            EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("not a valid RDB file")), -1);
            ++failed;
        }
    }
    EXPECT_EQ(failed, 19);
    EXPECT_THROW(db.SetFileName(QString()), ERDBError);
    EXPECT_EQ(QFileInfo(name).size(), 100);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("1.cut.rdb"))));
}

// Rewrites the file in place at the same length: every 'b' becomes 'R'.
void rewriteInPlace(const QString &name)
{
    QByteArray bytes = readAll(name);
    for (char &c : bytes)
        c = c == 'b' ? 'R' : c;
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // same file, no truncation
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The same rewrite covered up: the modification time is set back to the nanosecond, then `cover` changes the
// file's metadata (which moves its change time again, as the rewrite did).
std::function<void(const QString &, qint64, qint64)> hiddenRewrite(std::function<void(const QString &)> cover)
{
    return [cover](const QString &name, qint64, qint64) {
        const QByteArray encoded = QFile::encodeName(name);
        struct stat before {};
        ASSERT_EQ(::stat(encoded.constData(), &before), 0);
        rewriteInPlace(name);
        const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, encoded.constData(), times, 0), 0);
        cover(name);
        struct stat after {};
        ASSERT_EQ(::stat(encoded.constData(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    };
}

// Another program changes the container while it is open. Reads either give the bytes the container held
// when it was opened or fail with the file's error; the session's own changes stay readable; the close never
// writes a container from bytes it can no longer vouch for: it refuses, naming the opened file, and leaves
// on disk whatever the other program left, keeping the session for a retry. A container renamed over the
// name leaves the opened file's bytes intact: they are written whole, beside the other program's file.
TEST_F(InPlaceTest, AContainerChangedByAnotherProgramWhileOpenIsNeverReadOrWrittenWrongly)
{
    struct Row
    {
        const char *name;
        // What the other program does, given the container's name and where its data part lies.
        std::function<void(const QString &name, qint64 dataOffset, qint64 dataLength)> change;
        bool readsOriginal; // every read still gives the original bytes
    };
    const auto cut = [](qint64 length) {
        return [length](const QString &name, qint64 offset, qint64) {
            ASSERT_TRUE(QFile::resize(name, length < 0 ? offset - length : length));
        };
    };
    const Row rows[] = {
        {"renamed over the name between the index read and the first data read",
         [](const QString &name, qint64, qint64) {
             const QString other = name + QStringLiteral(".new");
             {
                 TRDB db;
                 db.SetFileName(other);
                 for (int i = 0; i < 20; ++i)
                     db.AddItem(patterned(8192, 'Z'), "k" + QByteArray::number(i).rightJustified(3, '0'));
             }
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(name).constData()), 0);
         },
         true},
        {"cut inside an item", cut(-(5 * 8192 + 100)), false},
        {"cut inside the last page of the last item",
         [](const QString &name, qint64 offset, qint64 length) {
             ASSERT_TRUE(QFile::resize(name, offset + length - 10));
         },
         false},
        {"cut to zero", cut(0), false},
        {"cut, then grown back to its length with other bytes",
         [](const QString &name, qint64, qint64) {
             const qint64 size = QFileInfo(name).size();
             ASSERT_TRUE(QFile::resize(name, 100));
             QFile file(name);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(100));
             ASSERT_EQ(file.write(QByteArray(size - 100, 'G')), size - 100);
         },
         false},
        {"rewritten in place at the same length at once",
         [](const QString &name, qint64, qint64) { rewriteInPlace(name); }, false},
        {"rewritten in place, its modification time set back and its mode changed",
         hiddenRewrite([](const QString &name) {
             struct stat info {};
             ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), (info.st_mode & 07777) ^ S_IROTH), 0);
         }),
         false},
        {"rewritten in place, its modification time set back and a new hard link made",
         hiddenRewrite([](const QString &name) {
             const QString folder = QFileInfo(name).absolutePath() + QStringLiteral("/links");
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_EQ(::link(QFile::encodeName(name).constData(),
                              QFile::encodeName(folder + QStringLiteral("/shared.rdb")).constData()),
                       0);
         }),
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("shared.rdb"));
        const Items items = makeContainer(name, 20, 8192);
        TPassword none;
        const rdb::TContainerInfo layout = rdb::ReadContainerBytes(readAll(name), nullptr, nullptr, none, {}, name);

        TRDB db;
        db.SetFileName(name);
        db.AddItem("my own change", "mine");
        row.change(name, layout.DataOffset, layout.DataLength);
        const QByteArray left = readAll(name);

        int failed = 0;
        for (const auto &[key, bytes] : items) {
            ASSERT_TRUE(db.FindKey(key));
            QByteArray read;
            try {
                db.GetItem(read);
                EXPECT_EQ(read, bytes) << key.constData();
            } catch (const ERDBIndexError &error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), rdb::FormatMessage(rdb::kMsgNotValid, name));
                ++failed;
            }
        }
        EXPECT_EQ(failed == 0, row.readsOriginal);
        ASSERT_TRUE(db.FindKey("mine"));
        QByteArray mine;
        db.GetItem(mine);
        EXPECT_EQ(mine, QByteArray("my own change"));

        const QString diverted = dir.filePath(QStringLiteral("1.shared.rdb"));
        if (row.readsOriginal) {
            db.SetFileName(QString());
            EXPECT_EQ(readAll(name), left);
            TRDB check;
            check.SetFileName(diverted);
            Items expected = items;
            expected["mine"] = "my own change";
            EXPECT_EQ(contents(check), expected);
        } else {
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    db.SetFileName(QString());
                    ADD_FAILURE() << "the close wrote a container";
                } catch (const ERDBFileError &error) {
                    EXPECT_EQ(QString::fromUtf8(error.what()), rdb::FormatMessage(rdb::kMsgChangedWhileOpen, name));
                }
                EXPECT_EQ(readAll(name), left);
                EXPECT_FALSE(QFileInfo::exists(diverted));
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                          QStringList{QStringLiteral("shared.rdb")});
                EXPECT_EQ(db.FileName(), name);
                ASSERT_TRUE(db.FindKey("mine"));
            }
            // Given up: a read-only close writes nothing.
            db.SetReadOnly(true);
            db.SetFileName(QString());
            EXPECT_EQ(readAll(name), left);
        }
    }
}

// A child that creates a new container beside name as a close does, reports, and waits until its pipe
// closes. Returns its pid; ready is read once it has created the file.
pid_t startWriter(const QString &name, int &release)
{
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        RDBDurableFile out(name);
        const char ok = out.Create() ? 1 : 0;
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        char byte = 0;
        while (::read(hold[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    release = hold[1];
    pollfd wait{ready[0], POLLIN, 0};
    char ok = 0;
    const bool created = ::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    return created ? child : -1;
}

QStringList newContainers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".RDD*.tmp")}, QDir::Files | QDir::Hidden);
}

// The new container a killed close left beside the container is removed at the next opening; the one of a
// close still running in another process is left alone, at an opening and at a close.
TEST_F(InPlaceTest, ANewContainerLeftByAKilledCloseIsRemovedButNotOneStillBeingWritten)
{
    const QString name = path(QStringLiteral("left.rdb"));
    const Items items = makeContainer(name, 40, 3000);
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        TRDB db;
        db.SetFileName(name);
        db.AddItem(patterned(5000, 'y'), "new");
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(QFileInfo(name).size() / 2);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        db.SetFileName(QString());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList left = newContainers(m_dir.path());
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().endsWith(QStringLiteral("-%1.tmp").arg(killed)));

    int release = -1;
    const pid_t running = startWriter(name, release);
    ASSERT_GT(running, 0);
    QStringList live = newContainers(m_dir.path());
    live.removeAll(left.first());
    ASSERT_EQ(live.size(), 1);

    {
        TRDB db;
        db.SetFileName(name);
        EXPECT_EQ(newContainers(m_dir.path()), live);
        EXPECT_EQ(contents(db), items);
        db.AddItem("x", "x");
        db.SetFileName(QString());
        EXPECT_EQ(newContainers(m_dir.path()), live);
    }
    ::close(release);
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    TRDB db;
    db.SetFileName(name);
    EXPECT_TRUE(newContainers(m_dir.path()).isEmpty());
}

} // namespace
