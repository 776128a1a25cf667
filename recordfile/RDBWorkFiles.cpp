#include "recordfile/RDBWorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

QString uniqueHex()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 16).toUpper();
}

// Creates path exclusively; returns the descriptor or -1 with errno set.
int createExclusive(const QString &path, mode_t mode)
{
    int fd;
    do {
        fd = ::open(encoded(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool syncPath(const QString &path, int extraFlags)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool syncFolder(const QString &folder)
{
    return syncPath(folder, O_DIRECTORY);
}

qint64 nanoseconds(const timespec &time) { return qint64(time.tv_sec) * 1000000000 + time.tv_nsec; }

RDBFileAge ageOf(const struct stat &st)
{
    RDBFileAge age;
    age.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    age.size = st.st_size;
    age.inode = st.st_ino;
    age.device = st.st_dev;
    return age;
}

const QLatin1String kTempPrefix(".RDD");
const QLatin1String kTempSuffix(".tmp");

// The owner's process id in a new container's name, or 0 when the name is not one of ours.
pid_t tempOwner(const QString &name)
{
    if (!name.startsWith(kTempPrefix) || !name.endsWith(kTempSuffix))
        return 0;
    const QString middle = name.mid(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
    const qsizetype dash = middle.lastIndexOf(QLatin1Char('-'));
    if (dash < 1)
        return 0;
    bool ok = false;
    const qint64 pid = middle.mid(dash + 1).toLongLong(&ok);
    return ok && pid > 0 && pid <= 0x7FFFFFFF ? pid_t(pid) : 0;
}

} // namespace

std::optional<RDBFileAge> RDBReadFileAge(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return ageOf(st);
}

std::optional<RDBFileAge> RDBReadFileAge(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return ageOf(st);
}

std::optional<RDBFileState> RDBReadFileState(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    RDBFileState state;
    state.size = st.st_size;
    state.mtimeNs = nanoseconds(st.st_mtim);
    state.ctimeNs = nanoseconds(st.st_ctim);
    state.links = st.st_nlink;
    return state;
}

bool RDBSameBytes(const RDBFileState &then, const RDBFileState &now)
{
    if (now.size != then.size || now.mtimeNs != then.mtimeNs)
        return false;
    // A write whose modification time was set back afterwards still moves the change time. A change of mode,
    // owner or links moves it as well and may hide such a write, so only a dropped link count excuses it.
    return now.ctimeNs == then.ctimeNs || now.links < then.links;
}

void RDBWaitPastLastChange(const RDBFileState &state)
{
    // Stamps come from the coarse clock, or are whole seconds on a file system that keeps no more.
    const qint64 last = std::max(state.mtimeNs, state.ctimeNs);
    const bool wholeSeconds = state.mtimeNs % 1000000000 == 0 && state.ctimeNs % 1000000000 == 0;
    const qint64 past = wholeSeconds ? last + 1000000000 : last;
    for (int step = 0; step < 1000; ++step) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (nanoseconds(now) > past)
            return;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

void RDBRemoveStaleTempFiles(const QString &folder)
{
    // Names only (no stat of every entry): this runs at every opening and closing.
    QStringList names;
    if (DIR *dir = ::opendir(encoded(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, ".RDD", 4) == 0)
                names.append(QFile::decodeName(entry->d_name));
        }
        ::closedir(dir);
    }
    for (const QString &name : names) {
        const pid_t owner = tempOwner(name);
        if (owner == 0 || owner == ::getpid())
            continue;
        // The owner alive (or not ours to signal) may have created the file and not locked it yet.
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A lock still held means a writer lives after all (another pid namespace, an inherited descriptor).
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(encoded(path).constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            ::unlink(encoded(path).constData());
        ::close(fd);
    }
}

bool RDBHasReadOnlyAttribute(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(encoded(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

QString RDBSystemReason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

bool RDBSyncFile(const QString &path)
{
    return syncPath(path, 0);
}

RDBWorkFolder::RDBWorkFolder()
{
    // mkdtemp creates the folder exclusively with mode 0700.
    QByteArray pattern = encoded(QDir::tempPath() + QStringLiteral("/tallix-rdb-XXXXXX"));
    if (::mkdtemp(pattern.data()))
        m_path = QFile::decodeName(pattern);
    else
        m_error = errno;
}

RDBWorkFolder::~RDBWorkFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString RDBWorkFolder::MakeTempName(const QString &prefix)
{
    if (m_path.isEmpty())
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            m_path + QLatin1Char('/') + prefix.left(3) + uniqueHex() + QStringLiteral(".tmp");
        const int fd = createExclusive(name, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) {
            m_error = errno;
            return {};
        }
    }
    return {};
}

bool RDBWorkFolder::CreatePrivateFile(const QString &name)
{
    const int fd = createExclusive(name, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

RDBDurableFile::RDBDurableFile(QString target) : m_target(std::move(target)) {}

RDBDurableFile::~RDBDurableFile() { Discard(); }

bool RDBDurableFile::Create()
{
    const QFileInfo info(m_target);
    const QString folder = info.absolutePath();
    struct stat old
    {
    };
    const bool hadTarget = ::stat(encoded(m_target).constData(), &old) == 0;
    const QString owner = QLatin1Char('-') + QString::number(::getpid()) + kTempSuffix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder + QLatin1Char('/') + kTempPrefix + uniqueHex() + owner;
        // 0666 lets the umask decide for a new container; an old one passes its own mode on.
        const int fd = createExclusive(name, 0666);
        if (fd >= 0) {
            // Held until the file is renamed or removed: it tells others that its writer lives.
            ::flock(fd, LOCK_EX);
            if (hadTarget)
                ::fchmod(fd, old.st_mode & 07777);
            m_lock = fd;
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST) {
            m_error = errno;
            return false;
        }
    }
    m_error = EEXIST;
    return false;
}

bool RDBDurableFile::Commit()
{
    if (m_tempName.isEmpty())
        return false;
    if (!RDBSyncFile(m_tempName)) {
        m_error = errno;
        return false;
    }
    if (::rename(encoded(m_tempName).constData(), encoded(m_target).constData()) != 0) {
        m_error = errno;
        return false;
    }
    m_tempName.clear();
    m_renamed = true;
    unlock();
    // The rename itself is durable only once the folder is.
    if (!syncFolder(QFileInfo(m_target).absolutePath())) {
        m_error = errno;
        return false;
    }
    return true;
}

void RDBDurableFile::Discard()
{
    if (!m_tempName.isEmpty()) {
        ::unlink(encoded(m_tempName).constData());
        m_tempName.clear();
    }
    unlock();
}

void RDBDurableFile::unlock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}
