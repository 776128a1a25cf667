#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

class RDBWorkFolder;

// A buffer of the asked size raised to 1024 and lowered to 524288 bytes, halved while memory is short.
std::vector<char> AllocBuffer(qint64 size);

// A file stream with its own byte buffer for zero-terminated keys and 32-bit little-endian integers.
// Used either for reading or for writing, not both. Failures of the file raise ERDBFileError naming the
// file and the system's reason.
class TBFStream
{
public:
    // size -1 means the file's length.
    TBFStream(const QString &name, qint64 size, QIODevice::OpenMode mode);
    virtual ~TBFStream();
    TBFStream(const TBFStream &) = delete;
    TBFStream &operator=(const TBFStream &) = delete;

    // False when the file holds no complete key at the cursor; keys are cut to 255 characters.
    bool ReadString(QByteArray &key);
    bool ReadInteger(qint32 &value);
    void WriteString(const QByteArray &key);
    void WriteInteger(qint32 value);
    // Writes the pending bytes; leaves the buffer in the state of an exhausted read.
    void FlushBuffer();
    // Writes the pending bytes first, so a later read refills from the new position.
    qint64 Seek(qint64 offset);
    // Writes the pending bytes and closes the file, raising on failure.
    void Finish();

    qint64 Capacity() const { return m_capacity; }
    QString Name() const { return m_file.fileName(); }

private:
    bool refill();
    void writePending();
    [[noreturn]] void fail(const QString &action) const;

    QFile m_file;
    std::vector<char> m_buffer; // capacity + 1 bytes; the last stays zero
    qint64 m_capacity = 0;
    qint64 m_cursor = 0;
    qint64 m_valid = 0;
    bool m_dirty = false;
};

// A TBFStream on a fresh temporary file of the working folder, hidden when its target is, that takes the
// place of its target on Commit(). Destroyed without Commit() it removes its file and leaves the target as
// it was. The folder must outlive the stream.
class TTempBFStream : public TBFStream
{
public:
    TTempBFStream(const QString &target, RDBWorkFolder &folder);
    ~TTempBFStream() override;

    void Commit();

private:
    RDBWorkFolder &m_folder;
    QString m_target;
    QString m_tempName;
    bool m_committed = false;
};
