/*
 * Buffered file streams for zero-terminated keys and little-endian 32-bit integers, plus a
 * temporary variant that replaces its target on commit. One buffer, a cursor, a count of valid
 * bytes and a dirty flag serve both reading and writing. Reads refill the buffer when a record
 * would cross its end, and writes flush it when the next record would not fit. TTempBFStream's
 * Commit finishes the file and moves it over its target; without Commit the destructor removes the
 * file.
 */
#include "recordfile/RDBStreams.h"

#include "recordfile/RDBU.h"
#include "recordfile/RDBWorkFiles.h"

#include <QDir>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr qint64 kMinBuffer = 1024;
constexpr qint64 kMaxBuffer = 524288;

// Asks for a hidden file when the target is hidden, so source and target are both hidden or both
// not, as MoveOver needs; an empty name raises ERDBIndexError.
QString tempNameFor(RDBWorkFolder &folder, const QString &target)
{
    const QString prefix = QStringLiteral("RDT");
    const QString name =
        folder.IsHidden(target) ? folder.MakeHiddenFile(prefix) : folder.MakeTempName(prefix);
    if (name.isEmpty())
        throw ERDBIndexError(QStringLiteral("Could not create a necessary temporary file"));
    return name;
}

} // namespace

std::vector<char> AllocBuffer(qint64 size)
{
    // Example: a file length of 0 gives 1024 bytes, and a request of 1,000,000 gives 524288.
    size = qBound(kMinBuffer, size, kMaxBuffer);
    for (;;) {
        try {
            return std::vector<char>(static_cast<size_t>(size));
        } catch (const std::bad_alloc &) {
            if (size <= 1)
                throw;
            // Each bad_alloc halves the request and retries; only a failure at one byte passes the
            // exception on.
            size /= 2;
        }
    }
}

TBFStream::TBFStream(const QString &name, qint64 size, QIODevice::OpenMode mode) : m_file(name)
{
    if (!m_file.open(mode))
        fail(QStringLiteral("open"));
    if (size == -1)
        size = m_file.size();
    m_buffer = AllocBuffer(size);
    // One byte is held back and stays zero, so strlen in ReadString always stops inside the
    // buffer; 32768 bytes give a capacity of 32767.
    m_capacity = qint64(m_buffer.size()) - 1;
    // With the cursor and valid count both at capacity, the first read finds a full, used-up
    // buffer and refills, and the first write finds no room and starts at 0.
    FlushBuffer();
}

TBFStream::~TBFStream()
{
    if (m_file.isOpen()) {
        // A stream left without Finish() is being abandoned after an error: its bytes do not matter.
        try {
            writePending();
        } catch (...) {
        }
        m_file.close();
    }
}

void TBFStream::fail(const QString &action) const
{
    throw ERDBFileError(QStringLiteral("Could not %1 the file %2: %3")
                            .arg(action, QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}

void TBFStream::writePending()
{
    if (!m_dirty)
        return;
    if (m_file.write(m_buffer.data(), m_cursor) != m_cursor)
        fail(QStringLiteral("write"));
    m_dirty = false;
}

void TBFStream::FlushBuffer()
{
    writePending();
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    m_cursor = m_capacity;
    m_valid = m_capacity;
}

bool TBFStream::refill()
{
    writePending();
    const qint64 unread = m_valid - m_cursor;
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    // Steps back over the bytes not yet consumed, so a record cut by the buffer end is read again
    // whole; capacity 1023, cursor 1020 and valid 1023 rewind 3 bytes.
    if (unread > 0 && !m_file.seek(m_file.pos() - unread))
        fail(QStringLiteral("read"));
    m_cursor = 0;
    const qint64 got = m_file.read(m_buffer.data(), m_capacity);
    if (got < 0)
        fail(QStringLiteral("read"));
    m_valid = got;
    return got > 0;
}

bool TBFStream::ReadString(QByteArray &key)
{
    for (int pass = 0; pass < 2; ++pass) {
        const char *at = m_buffer.data() + m_cursor;
        const qint64 length = qint64(std::strlen(at)); // the buffer's last byte is always zero
        if (m_cursor + length + 1 <= m_valid) {
            // The returned copy is cut to kMaxKeyLength, yet the cursor still skips the whole
            // stored key.
            key = QByteArray(at, qMin<qint64>(length, qint64(kMaxKeyLength)));
            m_cursor += length + 1;
            return true;
        }
        if (m_valid < m_capacity || pass == 1)
            return false; // the file is exhausted, or the key does not fit a whole buffer
        refill();
    }
    return false;
}

bool TBFStream::ReadInteger(qint32 &value)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (m_cursor + 4 <= m_valid) {
            value = qFromLittleEndian<qint32>(m_buffer.data() + m_cursor);
            m_cursor += 4;
            return true;
        }
        if (m_valid < m_capacity || pass == 1)
            return false;
        refill();
    }
    return false;
}

void TBFStream::WriteString(const QByteArray &key)
{
    const QByteArray cut = key.left(kMaxKeyLength);
    // A record never straddles two buffers: if it would overrun capacity, the buffer is written
    // out and the record starts at offset 0.
    if (m_cursor + cut.size() + 1 > m_capacity) {
        FlushBuffer();
        m_cursor = 0;
    }
    std::memcpy(m_buffer.data() + m_cursor, cut.constData(), size_t(cut.size()));
    m_buffer[size_t(m_cursor + cut.size())] = 0;
    m_cursor += cut.size() + 1;
    m_dirty = true;
}

void TBFStream::WriteInteger(qint32 value)
{
    if (m_cursor + 4 > m_capacity) {
        FlushBuffer();
        m_cursor = 0;
    }
    qToLittleEndian<qint32>(value, m_buffer.data() + m_cursor);
    m_cursor += 4;
    m_dirty = true;
}

qint64 TBFStream::Seek(qint64 offset)
{
    // FlushBuffer marks the buffer used up with no unread bytes, so the next read refills from
    // offset without rewinding.
    FlushBuffer();
    if (!m_file.seek(offset))
        fail(QStringLiteral("seek in"));
    return m_file.pos();
}

void TBFStream::Finish()
{
    if (!m_file.isOpen())
        return;
    writePending();
    if (!m_file.flush())
        fail(QStringLiteral("write"));
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        fail(QStringLiteral("write"));
}

TTempBFStream::TTempBFStream(const QString &target, RDBWorkFolder &folder)
    : TBFStream(tempNameFor(folder, target), 32768, QIODevice::WriteOnly | QIODevice::Truncate),
      m_folder(folder), m_target(target), m_tempName(Name())
{
}

TTempBFStream::~TTempBFStream()
{
    if (!m_committed)
        m_folder.Remove(m_tempName);
}

void TTempBFStream::Commit()
{
    Finish();
    // Both are in the working folder, or both hidden: the replacement is atomic.
    if (!m_folder.MoveOver(m_tempName, m_target))
        throw ERDBFileError(QStringLiteral("Could not replace the file %1: %2")
                                .arg(QDir::toNativeSeparators(m_target), RDBSystemReason(errno)));
    // This is set only after the move succeeds, so a failed Commit still lets the destructor
    // remove the temporary file.
    m_committed = true;
}
