/*
 * Writes RAR archives in memory, in order: the 7-byte marker, a main header, then per member a
 * file header followed straight by the member's bytes, and last an end block. Each header body
 * goes through block, which fills in its size field and prepends a 16-bit check taken from Crc32.
 * Crc32 also gives each member's data check. Members are never compressed, so their packed and
 * unpacked sizes are always equal.
 */
#include "tests/workbench/RarBuilder.h"

#include <QtEndian>

#include <array>

namespace RarBuilder {

namespace {

constexpr quint8 kMainHead = 0x73;
constexpr quint8 kFileHead = 0x74;
constexpr quint8 kEndHead = 0x7B;
constexpr quint16 kLongBlock = 0x8000; // a data size follows the header
constexpr quint16 kDirectory = 0x00E0; // dictionary bits all set
constexpr quint16 kEndNoData = 0x4000;
constexpr quint16 kEncrypted = 0x0004;
constexpr quint8 kHostUnix = 3;
constexpr quint8 kHostWin32 = 2;
constexpr quint8 kVersion = 29;
constexpr quint8 kStored = 0x30;
constexpr quint32 kDosTime = 0x5A210000; // 2025-01-01 00:00

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// body: the header from its type byte on; the size field is patched in here.
QByteArray block(QByteArray body)
{
    // The size counts the whole header, including the 2-byte check prepended below but absent from
    // body, so the main header's 11-byte body gives 13 and the end block's 5-byte body gives 7.
    const auto size = static_cast<quint16>(body.size() + 2);
    // Offset 3 lies just past the type byte and the 2-byte flags, so every body must already hold
    // at least those 5 bytes, with a placeholder where the size goes.
    qToLittleEndian(size, body.data() + 3);
    QByteArray out;
    put16(out, static_cast<quint16>(Crc32(body) & 0xFFFF));
    return out + body;
}

} // namespace

quint32 Crc32(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts all ones and is inverted at the end, so an empty input gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray Build(const QList<Member> &members)
{
    QByteArray out("Rar!\x1A\x07\x00", 7);

    QByteArray main;
    main.append(static_cast<char>(kMainHead));
    put16(main, 0);
    put16(main, 0); // size, patched
    put16(main, 0);
    put32(main, 0);
    out += block(main);

    for (const Member &m : members) {
        const bool dir = m.kind == Member::Kind::Directory;
        // A directory never carries data, even when m.data is set, so its sizes are 0 and its data
        // check is that of an empty array.
        const QByteArray data = dir ? QByteArray() : m.data;
        QByteArray head;
        head.append(static_cast<char>(kFileHead));
        put16(head,
              static_cast<quint16>(kLongBlock | (dir ? kDirectory : 0) | (m.encrypted ? kEncrypted : 0)));
        put16(head, 0);                                 // size, patched
        put32(head, static_cast<quint32>(data.size())); // packed
        put32(head, static_cast<quint32>(data.size())); // unpacked
        // Plain files are marked Win32-hosted and keep the archive bit; directories and symlinks
        // are marked Unix-hosted and get the octal attribute values below.
        const bool unixHost = m.kind != Member::Kind::File;
        head.append(static_cast<char>(unixHost ? kHostUnix : kHostWin32));
        put32(head, Crc32(data));
        put32(head, kDosTime);
        head.append(static_cast<char>(kVersion));
        head.append(static_cast<char>(kStored));
        put16(head, static_cast<quint16>(m.name.size()));
        quint32 attributes = 0x20; // archive bit
        if (m.kind == Member::Kind::Symlink)
            attributes = 0120777;
        else if (dir)
            attributes = 040755;
        put32(head, attributes);
        head += m.name;
        out += block(head) + data;
    }

    QByteArray end;
    end.append(static_cast<char>(kEndHead));
    put16(end, kEndNoData);
    put16(end, 0);
    out += block(end);
    return out;
}

} // namespace RarBuilder
