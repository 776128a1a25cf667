#pragma once

#include <QByteArray>
#include <QList>

// Builds small RAR 4.x archives byte by byte for tests: a marker block, a main header, one file
// header per member (header check: low 16 bits of the CRC-32 of the header after its check field;
// data check: CRC-32 of the member's bytes) with the member stored unpacked (method 0x30), and an
// end-of-archive block.
namespace RarBuilder {

struct Member
{
    enum class Kind { File, Directory, Symlink };

    QByteArray name; // as stored, e.g. "sub\\file.txt"
    QByteArray data; // file bytes, or the link target of a Symlink
    Kind kind = Kind::File;
    bool encrypted = false; // flagged encrypted; the data is stored as given
};

QByteArray Build(const QList<Member> &members);

quint32 Crc32(const QByteArray &bytes);

} // namespace RarBuilder
