#include "recordfile/RDBWorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace

std::optional<RDBFileAge> RDBReadFileAge(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    RDBFileAge age;
    age.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    age.size = st.st_size;
    age.inode = st.st_ino;
    age.device = st.st_dev;
    return age;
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder + QStringLiteral("/.RDD") + uniqueHex() + QStringLiteral(".tmp");
        // 0666 lets the umask decide for a new container; an old one passes its own mode on.
        const int fd = createExclusive(name, 0666);
        if (fd >= 0) {
            if (hadTarget)
                ::fchmod(fd, old.st_mode & 07777);
            ::close(fd);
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
}
