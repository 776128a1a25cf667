#pragma once

// On-disk constants of the container file and its index part, with explicit little-endian helpers
// and a bounds-checked reader. All integers on disk are 32-bit signed, little-endian.
//
// Container:
//   off  size  field
//   0    4     file tag      "RDB\0"
//   4    4     password tag  "RPW\0"            (only when protected)
//   8    20    verifier      SHA-1(S), see RDBContainer.h (only after the password tag)
//   .    4     D             data part length
//   .    D     data part     (keystream applied when protected)
//   .    4     index tag     "RIX\0"
//   .    4     X             index part length
//   .    X     index part    (keystream applied when protected)
//   Nothing after the index part is read.
//
// Index part (plain bytes):
//   0    4     N             entry count, admin and item entries together
//   4    ...   N entries:    key bytes (0..255) + 0x00 | Position int32 | StoredSize int32 | Flags int32
//   Order: admin entries in descending key order (case folded), then item entries in descending
//   key order (item collation). Bytes after the N-th entry are ignored.
//
// Empty container (21 bytes): 52 44 42 00 | 00 00 00 00 | 52 49 58 00 | 05 00 00 00 | 00 00 00 00 | 00

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <cstring>

namespace rdb::format {

inline constexpr int kTagLength = 4;
inline constexpr std::array<char, 4> kFileTag = {'R', 'D', 'B', '\0'};
inline constexpr std::array<char, 4> kPasswordTag = {'R', 'P', 'W', '\0'};
inline constexpr std::array<char, 4> kIndexTag = {'R', 'I', 'X', '\0'};
inline constexpr int kVerifierLength = 20;
inline constexpr int kDigestLength = 20;

// "RPW\0" read as a little-endian length: an unprotected container whose data part had exactly
// this length would be taken for a protected one, so the writer pads such a data part by one byte.
inline constexpr qint32 kPasswordTagAsLength = 0x00575052; // 5722194

// Largest part length (and so largest Position + StoredSize) that 32-bit offsets can hold.
inline constexpr qint64 kMaxPartLength = 0x7FFFFFFF;

inline constexpr int kEntryFixedLength = 12;                  // Position, StoredSize, Flags
inline constexpr int kMinEntryLength = 1 + kEntryFixedLength; // empty key and its zero byte
inline constexpr int kMaxKeyField = 256;                      // 255 key bytes and the zero byte
inline constexpr int kEmptyContainerLength = 21;

// Keystream chunking: C = min(max(L, 1024), 524288).
inline constexpr qint64 kMinChunkLength = 1024;
inline constexpr qint64 kMaxChunkLength = 524288;

// Keystream generator: seed := seed * M + A (mod 2^32).
inline constexpr quint32 kKeystreamMultiplier = 1664525u;
inline constexpr quint32 kKeystreamAddend = 1013904223u;

inline void putLE32(QByteArray &out, qint32 value)
{
    const auto v = static_cast<quint32>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.append(bytes, 4);
}

inline void putLE16(QByteArray &out, quint16 value)
{
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    out.append(bytes, 2);
}

inline void putTag(QByteArray &out, const std::array<char, 4> &tag) { out.append(tag.data(), 4); }

// p must address at least 4 readable bytes.
inline quint32 readLE32u(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

inline qint32 readLE32(const char *p) { return static_cast<qint32>(readLE32u(p)); }

inline quint16 readLE16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<quint16>(u[0] | (u[1] << 8));
}

inline bool isTag(const char *p, const std::array<char, 4> &tag)
{
    return std::memcmp(p, tag.data(), 4) == 0;
}

// Reads forward through a byte range; every read checks what is left and fails instead of
// running past the end.
class ByteReader
{
public:
    ByteReader(const char *data, qint64 length) : m_data(data), m_length(length) {}
    explicit ByteReader(const QByteArray &bytes) : m_data(bytes.constData()), m_length(bytes.size()) {}

    qint64 Position() const { return m_pos; }
    qint64 Remaining() const { return m_length - m_pos; }

    bool readLE32(qint32 &value)
    {
        if (Remaining() < 4)
            return false;
        value = format::readLE32(m_data + m_pos);
        m_pos += 4;
        return true;
    }

    // A zero-terminated text of at most maxLength bytes before its zero byte; with skip the reader only
    // moves past it and text is left as it is.
    bool readZString(QByteArray &text, int maxLength, bool skip = false)
    {
        const qint64 limit = qMin<qint64>(Remaining(), qint64(maxLength) + 1);
        const void *zero = std::memchr(m_data + m_pos, 0, static_cast<size_t>(qMax<qint64>(limit, 0)));
        if (zero == nullptr)
            return false;
        const qint64 len = static_cast<const char *>(zero) - (m_data + m_pos);
        if (!skip)
            text = QByteArray(m_data + m_pos, static_cast<qsizetype>(len));
        m_pos += len + 1;
        return true;
    }

private:
    const char *m_data;
    qint64 m_length;
    qint64 m_pos = 0;
};

} // namespace rdb::format
