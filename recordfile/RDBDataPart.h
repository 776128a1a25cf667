#pragma once

// The data part of an open container as one random-access device. An unprotected container's data part is
// read where it lies, through the descriptor that read its index, so opening costs nothing per item and a
// container renamed over the name meanwhile cannot mix into it: small reads copy from a read-only mapping of
// the container (no system call), large ones use pread. The working data file holds only what changed since
// the opening: bytes written over the container's part (at the same offsets, in a sparse file, with the
// changed ranges kept in memory) and bytes appended after it. A protected container's part is deciphered into
// the working file instead.
//
// Another program may cut, grow or rewrite the container in place while it is open. Bytes copied from it are
// handed out only once a look at the file's state made after the copy finds it holding the bytes it held at
// the opening (RDBSameBytes), so a read never passes off other bytes, or zeros, as the item's, and a cut
// under the mapping fails the copy instead of ending the program (RDBFileMap). One look vouches for a whole
// batch: ReadAhead copies the items a walk through the keys will ask for next, checks once, and keeps them
// until they are taken, as a database reads a page once and serves its rows from memory. A change that lands
// after a check shows at the next one, which the close makes before and after it copies.

#include "recordfile/RDBFileMap.h"
#include "recordfile/RDBWorkFiles.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <map>
#include <vector>

class RDBDataPart : public QIODevice
{
public:
    RDBDataPart() = default;
    ~RDBDataPart() override;
    RDBDataPart(const RDBDataPart &) = delete;
    RDBDataPart &operator=(const RDBDataPart &) = delete;

    // Opens the working file workPath for reading and writing. With a container descriptor (taken over, closed
    // with the part, also on failure), the first baseLength bytes of the part are the container's bytes from
    // baseOffset on, as they were in state. False with the system's reason in error.
    bool Open(const QString &workPath, int container, const RDBFileState &state, qint64 baseOffset,
              qint64 baseLength, QString &error);
    void close() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    // Cuts appended bytes off; never below the container's part.
    bool Resize(qint64 length);

    // Copies length bytes from pos on; false when the part ends before, a read fails or the container no
    // longer holds the bytes it held at the opening.
    bool ReadAt(qint64 pos, char *out, qint64 length);

    // A range of the part: what ReadAhead is asked for.
    struct Range
    {
        qint64 Position = 0;
        qint64 Length = 0;
    };
    // Drops what an earlier read-ahead left and copies, in order, the ranges that lie wholly in the
    // container's part and were not written over, checking the container once after the last copy; nothing
    // is kept when the check fails.
    void ReadAhead(const std::vector<Range> &ranges);
    // Hands over the bytes of [pos, pos + length) when the read-ahead holds exactly that range.
    bool TakeReadAhead(qint64 pos, qint64 length, QByteArray &out);
    // Writes length bytes at pos (at most the part's end); false when the file refuses them, in which
    // case what reads at pos is unchanged.
    bool WriteAt(qint64 pos, const char *data, qint64 length);

    // Some bytes of the part are still read from the container (not all were written over).
    bool ReadsContainer() const;
    // The container still holds the bytes it held at the opening (true when none are read from it).
    bool ContainerUnchanged() const;
    // The container's present state becomes the one reads check against; for when this process itself
    // changed its links (its own close renamed a new container over it).
    void AcceptContainerState();

    // Bytes of the working file on disk, holes excluded.
    qint64 WorkBytesOnDisk() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    // Copies from the container without a check; readBase checks after the copy.
    bool copyBase(qint64 pos, char *out, qint64 length);
    bool readBase(qint64 pos, char *out, qint64 length);
    bool readWork(qint64 pos, char *out, qint64 length) const;
    bool overlapsChanged(qint64 from, qint64 to) const;
    void markChanged(qint64 from, qint64 to);

    struct Held
    {
        qint64 Position = 0;
        QByteArray Bytes;
    };

    int m_work = -1;
    int m_base = -1;
    RDBFileMap m_map;
    std::vector<Held> m_ahead; // what the last read-ahead copied and vouched for, in the order asked
    size_t m_aheadNext = 0;    // where the next take is likely
    RDBFileState m_baseState;
    qint64 m_baseOffset = 0;
    qint64 m_baseLength = 0;
    qint64 m_size = 0;
    std::map<qint64, qint64> m_changed; // [start, end) ranges of the container's part now in the working file
};
