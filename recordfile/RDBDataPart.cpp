#include "recordfile/RDBDataPart.h"

#include <QFile>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// A mapped container cut short by another program raises SIGBUS on the pages past its new end. While this
// thread copies from a mapping the handler jumps back into the copy, which then fails; any other SIGBUS goes
// to the handler that was there before.
thread_local sigjmp_buf *t_copyGuard = nullptr;
struct sigaction g_previousBusHandler {};

void onBusError(int signal, siginfo_t *info, void *context)
{
    if (t_copyGuard != nullptr)
        siglongjmp(*t_copyGuard, 1);
    if ((g_previousBusHandler.sa_flags & SA_SIGINFO) != 0 && g_previousBusHandler.sa_sigaction != nullptr) {
        g_previousBusHandler.sa_sigaction(signal, info, context);
    } else if (g_previousBusHandler.sa_handler == SIG_DFL) {
        std::signal(SIGBUS, SIG_DFL);
        std::raise(SIGBUS);
    } else if (g_previousBusHandler.sa_handler != SIG_IGN) {
        g_previousBusHandler.sa_handler(signal);
    }
}

void installBusHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        // Not deferred: the jump leaves the handler without unblocking the signal.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusHandler);
    });
}

bool guardedCopy(char *out, const char *from, size_t length)
{
    sigjmp_buf guard;
    if (sigsetjmp(guard, 0) != 0) {
        t_copyGuard = nullptr;
        return false;
    }
    t_copyGuard = &guard;
    std::memcpy(out, from, length);
    t_copyGuard = nullptr;
    return true;
}

} // namespace

RDBDataPart::~RDBDataPart() { close(); }

bool RDBDataPart::Open(const QString &workPath, const QString &containerPath, qint64 baseOffset,
                       qint64 baseLength, QString &error)
{
    close();
    m_work = ::open(QFile::encodeName(workPath).constData(), O_RDWR | O_CLOEXEC);
    if (m_work < 0) {
        error = reason(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(m_work, &info) != 0) {
        error = reason(errno);
        close();
        return false;
    }
    m_size = info.st_size;
    if (!containerPath.isEmpty() && baseLength > 0) {
        const int container = ::open(QFile::encodeName(containerPath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat containerInfo {};
        if (container < 0 || ::fstat(container, &containerInfo) != 0 ||
            containerInfo.st_size < baseOffset + baseLength) {
            error = reason(container < 0 ? errno : EIO);
            if (container >= 0)
                ::close(container);
            close();
            return false;
        }
        installBusHandler();
        void *map = ::mmap(nullptr, size_t(containerInfo.st_size), PROT_READ, MAP_SHARED, container, 0);
        const int mapError = errno;
        ::close(container);
        if (map == MAP_FAILED) {
            error = reason(mapError);
            close();
            return false;
        }
        m_map = static_cast<const char *>(map);
        m_mapLength = containerInfo.st_size;
        m_baseOffset = baseOffset;
        m_baseLength = baseLength;
        // The part's own bytes sit at the same offsets of the working file; unchanged they stay holes.
        if (m_size < baseLength && ::ftruncate(m_work, baseLength) != 0) {
            error = reason(errno);
            close();
            return false;
        }
        m_size = qMax(m_size, baseLength);
    }
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    return true;
}

void RDBDataPart::close()
{
    if (isOpen())
        QIODevice::close();
    if (m_map != nullptr)
        ::munmap(const_cast<char *>(m_map), size_t(m_mapLength));
    m_map = nullptr;
    m_mapLength = 0;
    if (m_work >= 0)
        ::close(m_work);
    m_work = -1;
    m_baseOffset = 0;
    m_baseLength = 0;
    m_size = 0;
    m_changed.clear();
}

bool RDBDataPart::Resize(qint64 length)
{
    if (m_work < 0 || length < m_baseLength)
        return false;
    if (::ftruncate(m_work, length) != 0)
        return false;
    m_size = length;
    return true;
}

bool RDBDataPart::readWork(qint64 pos, char *out, qint64 length) const
{
    while (length > 0) {
        const ssize_t got = ::pread(m_work, out, size_t(length), off_t(pos));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        pos += got;
        length -= got;
    }
    return true;
}

bool RDBDataPart::readBase(qint64 pos, char *out, qint64 length)
{
    if (m_baseOffset + pos + length > m_mapLength)
        return false;
    return guardedCopy(out, m_map + m_baseOffset + pos, size_t(length));
}

bool RDBDataPart::ReadAt(qint64 pos, char *out, qint64 length)
{
    if (m_work < 0 || pos < 0 || length < 0 || pos > m_size - length)
        return false;
    // From the end of the container's part on, everything is in the working file.
    const qint64 baseEnd = qMin(pos + length, m_baseLength);
    if (pos >= baseEnd)
        return readWork(pos, out, length);
    if (!m_changed.empty()) {
        // Walk the changed ranges that overlap [pos, baseEnd).
        auto it = m_changed.upper_bound(pos);
        if (it != m_changed.begin() && std::prev(it)->second > pos)
            --it;
        qint64 at = pos;
        for (; it != m_changed.end() && it->first < baseEnd; ++it) {
            if (it->first > at && !readBase(at, out + (at - pos), it->first - at))
                return false;
            const qint64 from = qMax(at, it->first);
            const qint64 to = qMin(baseEnd, it->second);
            if (!readWork(from, out + (from - pos), to - from))
                return false;
            at = to;
        }
        if (at < baseEnd && !readBase(at, out + (at - pos), baseEnd - at))
            return false;
    } else if (!readBase(pos, out, baseEnd - pos)) {
        return false;
    }
    return baseEnd == pos + length || readWork(baseEnd, out + (baseEnd - pos), pos + length - baseEnd);
}

void RDBDataPart::markChanged(qint64 from, qint64 to)
{
    // Merge with every range that touches [from, to).
    auto it = m_changed.upper_bound(from);
    if (it != m_changed.begin() && std::prev(it)->second >= from)
        --it;
    while (it != m_changed.end() && it->first <= to) {
        from = qMin(from, it->first);
        to = qMax(to, it->second);
        it = m_changed.erase(it);
    }
    m_changed.emplace(from, to);
}

bool RDBDataPart::WriteAt(qint64 pos, const char *data, qint64 length)
{
    if (m_work < 0 || pos < 0 || length < 0 || pos > m_size)
        return false;
    qint64 done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(m_work, data + done, size_t(length - done), off_t(pos + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    if (done < length) {
        // Appended bytes are cut off by the caller; over the container's part nothing was marked.
        if (pos + done > m_size)
            m_size = pos + done;
        return false;
    }
    if (pos < m_baseLength)
        markChanged(pos, qMin(pos + length, m_baseLength));
    m_size = qMax(m_size, pos + length);
    return true;
}

qint64 RDBDataPart::WorkBytesOnDisk() const
{
    struct stat info {};
    if (m_work < 0 || ::fstat(m_work, &info) != 0)
        return 0;
    return qint64(info.st_blocks) * 512;
}

qint64 RDBDataPart::readData(char *data, qint64 maxSize)
{
    const qint64 length = qMin(maxSize, m_size - pos());
    if (length <= 0)
        return 0;
    return ReadAt(pos(), data, length) ? length : -1;
}

qint64 RDBDataPart::writeData(const char *data, qint64 maxSize)
{
    return WriteAt(pos(), data, maxSize) ? maxSize : -1;
}
