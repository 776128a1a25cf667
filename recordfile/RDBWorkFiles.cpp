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
#include <functional>
#include <sys/file.h>
#include <sys/mman.h>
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
const QLatin1String kWorkPrefix("tallix-rdb-");
const QLatin1String kHiddenPath("/proc/self/fd/");

// The owner's process id in a name "<prefix>…-<pid><suffix>", or 0 when the name is not of that form.
pid_t ownerInName(const QString &name, QLatin1String prefix, QLatin1String suffix)
{
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return 0;
    const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    const qsizetype dash = middle.lastIndexOf(QLatin1Char('-'));
    if (dash < 1)
        return 0;
    bool ok = false;
    const qint64 pid = middle.mid(dash + 1).toLongLong(&ok);
    return ok && pid > 0 && pid <= 0x7FFFFFFF ? pid_t(pid) : 0;
}

// Hands each entry of folder named "<prefix>…-<pid><suffix>" whose owner is gone to remove, with its path
// and a descriptor that holds the entry's lock until remove returns. An owner is gone when the process named
// does not exist and the lock it holds on its entry from creation on can be taken.
void removeOrphans(const QString &folder, QLatin1String prefix, QLatin1String suffix,
                   const std::function<void(const QString &path, int locked)> &remove)
{
    // Names only (no stat of every entry): this runs at every opening (and closing).
    QStringList names;
    if (DIR *dir = ::opendir(encoded(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, prefix.data(), size_t(prefix.size())) == 0)
                names.append(QFile::decodeName(entry->d_name));
        }
        ::closedir(dir);
    }
    for (const QString &name : names) {
        const pid_t owner = ownerInName(name, prefix, suffix);
        if (owner == 0 || owner == ::getpid())
            continue;
        // The owner alive (or not ours to signal) may have created the entry and not locked it yet.
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A lock still held means an owner lives after all (another pid namespace, an inherited descriptor).
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(encoded(path).constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            remove(path, fd);
        ::close(fd);
    }
}

// Removes the files of the folder open as folderFd, then the folder itself, named path.
void removeFolder(int folderFd, const QString &path)
{
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(folderFd, entry->d_name, 0);
        }
        ::closedir(dir);
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::rmdir(encoded(path).constData());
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
    removeOrphans(folder, kTempPrefix, kTempSuffix,
                  [](const QString &path, int) { ::unlink(encoded(path).constData()); });
}

void RDBRemoveStaleWorkFolders()
{
    removeOrphans(QDir::tempPath(), kWorkPrefix, QLatin1String(""), [](const QString &path, int locked) {
        struct stat info
        {
        };
        // Only our own: a folder someone else made under such a name is theirs to remove.
        if (::fstat(locked, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            removeFolder(locked, path);
    });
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
    const QString owner = QLatin1Char('-') + QString::number(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir::tempPath() + QLatin1Char('/') + kWorkPrefix + uniqueHex() + owner;
        if (::mkdir(encoded(path).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = errno;
            return;
        }
        // mkdir's mode passes through the umask, which may take the owner's bits too: set it whole.
        const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fchmod(fd, 0700) != 0) {
            m_error = errno;
            if (fd >= 0)
                ::close(fd);
            ::rmdir(encoded(path).constData());
            return;
        }
        // Held for the folder's whole life. Where the file system has no such locks, our living process id
        // alone keeps the folder from being taken for a leftover.
        ::flock(fd, LOCK_EX);
        m_lock = fd;
        m_path = path;
        return;
    }
    m_error = EEXIST;
}

RDBWorkFolder::~RDBWorkFolder()
{
    for (const int fd : m_hidden)
        ::close(fd);
    if (m_lock >= 0) {
        removeFolder(m_lock, m_path);
        ::close(m_lock);
    }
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
            // Only the owner may read or write it, whatever the umask took off at creation.
            if (::fchmod(fd, 0600) == 0) {
                ::close(fd);
                return name;
            }
            m_error = errno;
            ::close(fd);
            ::unlink(encoded(name).constData());
            return {};
        }
        if (errno != EEXIST) {
            m_error = errno;
            return {};
        }
    }
    return {};
}

QString RDBWorkFolder::MakeHiddenFile(const QString &prefix)
{
    if (m_path.isEmpty())
        return {};
    const int fd = ::memfd_create(encoded(prefix.left(3)).constData(), MFD_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        m_error = errno;
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    m_hidden.push_back(fd);
    return kHiddenPath + QString::number(fd);
}

int RDBWorkFolder::hiddenDescriptor(const QString &name) const
{
    if (!name.startsWith(kHiddenPath))
        return -1;
    bool ok = false;
    const int fd = name.mid(kHiddenPath.size()).toInt(&ok);
    return ok && std::find(m_hidden.begin(), m_hidden.end(), fd) != m_hidden.end() ? fd : -1;
}

bool RDBWorkFolder::MoveOver(const QString &source, const QString &target)
{
    const int from = hiddenDescriptor(source);
    const int to = hiddenDescriptor(target);
    if (from < 0 && to < 0)
        return ::rename(encoded(source).constData(), encoded(target).constData()) == 0;
    if (from < 0 || to < 0) {
        errno = EXDEV;
        return false;
    }
    // The target's number, and so its path, now opens the source's file; the old one goes with its last
    // descriptor.
    if (::dup3(from, to, O_CLOEXEC) < 0)
        return false;
    Remove(source);
    return true;
}

void RDBWorkFolder::Remove(const QString &name)
{
    const int fd = hiddenDescriptor(name);
    if (fd < 0) {
        ::unlink(encoded(name).constData());
        return;
    }
    ::close(fd);
    m_hidden.erase(std::find(m_hidden.begin(), m_hidden.end(), fd));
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
