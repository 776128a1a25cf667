#include "recordfile/RDBDataPart.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

QString reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// Reads of the container shorter than this copy from its mapping; longer ones (the close's copy) use pread,
// which spares the process the page-table entries and the resident pages of a mapping walked once.
constexpr qint64 kMappedReadLimit = 64 * 1024;

// Reads length bytes at pos; false on a short read or an error.
bool preadFully(int fd, qint64 pos, char *out, qint64 length)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, out, size_t(length), off_t(pos));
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

} // namespace

RDBDataPart::~RDBDataPart() { close(); }

bool RDBDataPart::Open(const QString &workPath, int container, const RDBFileState &state, qint64 baseOffset,
                       qint64 baseLength, QString &error)
{
    close();
    m_base = container;
    m_work = ::open(QFile::encodeName(workPath).constData(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    if (m_work < 0 || ::fstat(m_work, &info) != 0) {
        error = reason(errno);
        close();
        return false;
    }
    m_size = info.st_size;
    if (m_base >= 0 && baseLength > 0) {
        m_baseState = state;
        m_baseOffset = baseOffset;
        m_baseLength = baseLength;
        // The part's own bytes sit at the same offsets of the working file; unchanged they stay holes.
        if (m_size < baseLength && ::ftruncate(m_work, baseLength) != 0) {
            error = reason(errno);
            close();
            return false;
        }
        m_size = qMax(m_size, baseLength);
        // Without a mapping every read uses pread: slower, just as safe.
        m_map.Map(m_base, baseOffset + baseLength);
    } else if (m_base >= 0) {
        ::close(m_base);
        m_base = -1;
    }
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    return true;
}

void RDBDataPart::close()
{
    if (isOpen())
        QIODevice::close();
    m_ahead.clear();
    m_aheadNext = 0;
    m_map.Unmap();
    if (m_base >= 0)
        ::close(m_base);
    m_base = -1;
    m_baseState = {};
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
    return preadFully(m_work, pos, out, length);
}

bool RDBDataPart::readBase(qint64 pos, char *out, qint64 length)
{
    // The file may have been cut, grown back or rewritten since the opening: what was copied counts only when
    // the file still holds the opened bytes after the copy.
    return copyBase(pos, out, length) && ContainerUnchanged();
}

bool RDBDataPart::copyBase(qint64 pos, char *out, qint64 length)
{
    const qint64 at = m_baseOffset + pos;
    if (length < kMappedReadLimit && m_map.IsMapped())
        return m_map.Copy(at, out, length);
    // Cached bytes come at once. Bytes still on the device are asked for with the pages around them, as a
    // mapping's fault would read them, so random reads of a cold container do not go to it a page at a time.
    iovec vector{out, size_t(length)};
    const ssize_t cached = ::preadv2(m_base, &vector, 1, off_t(at), RWF_NOWAIT);
    if (cached == length)
        return true;
    if (cached >= 0 || errno == EAGAIN) {
        constexpr qint64 kAround = 64 * 1024;
        const qint64 from = qMax<qint64>(0, at - kAround);
        ::posix_fadvise(m_base, off_t(from), off_t(at + length + kAround - from), POSIX_FADV_WILLNEED);
    }
    return preadFully(m_base, at, out, length);
}

bool RDBDataPart::ReadsContainer() const
{
    if (m_base < 0 || m_baseLength <= 0)
        return false;
    // Written over whole when one changed range covers the container's part.
    return m_changed.empty() || m_changed.begin()->first > 0 || m_changed.begin()->second < m_baseLength;
}

bool RDBDataPart::ContainerUnchanged() const
{
    if (m_base < 0)
        return true;
    const std::optional<RDBFileState> now = RDBReadFileState(m_base);
    return now && RDBSameBytes(m_baseState, *now);
}

void RDBDataPart::AcceptContainerState()
{
    if (const std::optional<RDBFileState> now = RDBReadFileState(m_base))
        m_baseState = *now;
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

void RDBDataPart::ReadAhead(const std::vector<Range> &ranges)
{
    m_ahead.clear();
    m_aheadNext = 0;
    if (m_work < 0)
        return;
    // The ranges lie anywhere in the file: asking the processor for a few ahead overlaps their cache misses.
    constexpr size_t kPrefetchAhead = 8;
    const char *mapped = m_map.IsMapped() ? m_map.Address(m_baseOffset) : nullptr;
    for (size_t i = 0; i < ranges.size() + kPrefetchAhead; ++i) {
        if (i < ranges.size() && mapped != nullptr && ranges[i].Position >= 0 &&
            ranges[i].Position < m_baseLength)
            __builtin_prefetch(mapped + ranges[i].Position);
        if (i < kPrefetchAhead)
            continue;
        const Range &range = ranges[i - kPrefetchAhead];
        const qint64 end = range.Position + range.Length;
        if (range.Position < 0 || range.Length <= 0 || end > m_baseLength ||
            overlapsChanged(range.Position, end))
            continue;
        Held held{range.Position, QByteArray(range.Length, Qt::Uninitialized)};
        if (!copyBase(range.Position, held.Bytes.data(), range.Length))
            break;
        m_ahead.push_back(std::move(held));
    }
    // One look at the file vouches for every copy made before it.
    if (!m_ahead.empty() && !ContainerUnchanged())
        m_ahead.clear();
}

bool RDBDataPart::TakeReadAhead(qint64 pos, qint64 length, QByteArray &out)
{
    for (size_t i = m_aheadNext; i < m_ahead.size(); ++i) {
        Held &held = m_ahead[i];
        if (held.Position == pos && held.Bytes.size() == length) {
            out = std::move(held.Bytes);
            held.Bytes = QByteArray();
            m_aheadNext = i + 1;
            return true;
        }
    }
    return false;
}

bool RDBDataPart::overlapsChanged(qint64 from, qint64 to) const
{
    if (m_changed.empty())
        return false;
    auto it = m_changed.upper_bound(from);
    if (it != m_changed.begin() && std::prev(it)->second > from)
        return true;
    return it != m_changed.end() && it->first < to;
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
    if (pos < m_baseLength) {
        markChanged(pos, qMin(pos + length, m_baseLength));
        // Read-ahead bytes of the container may lie under what was just written.
        m_ahead.clear();
        m_aheadNext = 0;
    }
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
