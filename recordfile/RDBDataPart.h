#pragma once

// The data part of an open container as one random-access device. An unprotected container's data part is
// read where it lies, through a read-only mapping of the container, so opening costs nothing per item. The
// working data file holds only what changed since the opening: bytes written over the container's part (at
// the same offsets, in a sparse file, with the changed ranges kept in memory) and bytes appended after it.
// A protected container's part is deciphered into the working file instead, and nothing is mapped.
//
// The container is expected to be replaced (a new file renamed over it), as this library's writer does;
// one cut short in place by another program makes reads past its new end fail instead of crashing.

#include <QIODevice>
#include <QString>

#include <map>

class RDBDataPart : public QIODevice
{
public:
    RDBDataPart() = default;
    ~RDBDataPart() override;
    RDBDataPart(const RDBDataPart &) = delete;
    RDBDataPart &operator=(const RDBDataPart &) = delete;

    // Opens the working file workPath for reading and writing. With containerPath, the first baseLength bytes
    // of the part are the container's bytes from baseOffset on. False with the system's reason in error.
    bool Open(const QString &workPath, const QString &containerPath, qint64 baseOffset, qint64 baseLength,
              QString &error);
    void close() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    // Cuts appended bytes off; never below the container's part.
    bool Resize(qint64 length);

    // Copies length bytes from pos on; false when the part ends before or a read fails.
    bool ReadAt(qint64 pos, char *out, qint64 length);
    // Writes length bytes at pos (at most the part's end); false when the file refuses them, in which
    // case what reads at pos is unchanged.
    bool WriteAt(qint64 pos, const char *data, qint64 length);

    // Hints that [pos, pos + length) will be read soon (the next item of a scan); never fails.
    void Prefetch(qint64 pos, qint64 length) const
    {
        if (m_map == nullptr || pos < 0 || length <= 0 || pos + length > m_baseLength)
            return;
        const char *from = m_map + m_baseOffset + pos;
        __builtin_prefetch(from);
        __builtin_prefetch(from + length - 1);
    }

    // Bytes of the working file on disk, holes excluded.
    qint64 WorkBytesOnDisk() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    bool readBase(qint64 pos, char *out, qint64 length);
    bool readWork(qint64 pos, char *out, qint64 length) const;
    void markChanged(qint64 from, qint64 to);

    int m_work = -1;
    const char *m_map = nullptr;
    qint64 m_mapLength = 0;
    qint64 m_baseOffset = 0;
    qint64 m_baseLength = 0;
    qint64 m_size = 0;
    std::map<qint64, qint64> m_changed; // [start, end) ranges of the container's part now in the working file
};
