#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What the archive component tells about one member before and after it is tested or extracted.
struct RARHeaderData
{
    static constexpr unsigned kEncrypted = 4; // Flags: the member's data is encrypted

    QString FileName; // as stored, with "/" between folders
    unsigned Flags = 0;
    qint64 UnpSize = 0;
};

// The RAR archive component: tests or extracts the members of one archive, reporting each member
// and each extracted block through its events. Reads RAR 4 and RAR 5 archives.
//
// Safety: a member whose name is absolute, holds a ".." step, or that is a link or any other
// special file is never written; it is refused with ErrUnsafeName and listed in RefusedNames(),
// in a test as well as in an extraction. Extracted files are written through a temporary file, so
// a member that fails (damaged data, a cancel by OnProcessData, a write error) leaves the file it
// would have replaced whole. RAR 4 members are checked against the CRC-32 of their header. A member
// flagged encrypted is refused with ErrEncrypted (after OnReqPassword was asked): the reader
// cannot decrypt it, and ends the walk there.
//
// Events are called synchronously from TestArchive / ExtractArchive; none may start another
// operation of the same component.
class TRAR : public QObject
{
    Q_OBJECT

public:
    // Codes given to OnError.
    enum ErrorCode : int {
        ErrBadData = 12,       // damaged data: a header or data check failed, or the archive is cut short
        ErrNoArchiveName = 13, // ArchiveName is empty
        ErrOpen = 15,          // the archive cannot be opened or is no RAR archive
        ErrCreate = 16,        // a destination file or folder cannot be created or written
        ErrEncrypted = 22,     // an encrypted member: this reader cannot decrypt it
        ErrNoReader = 50,      // this build's archive reader has no RAR support
        ErrUnsafeName = 51,    // refused: the member would land outside TargetDir, or is a link
        ErrTooLarge = 52,      // the members unpack to more than MaxUnpackedBytes
        ErrAborted = 53,       // OnProcessData answered a negative value
    };
    static QString ErrorText(int code);
    // name as a clean relative path ("/" between folders), or "" when it is empty, absolute or
    // holds a ".." step, i.e. when it could lead out of the folder it is taken in.
    static QString SafeRelativeName(const QString &name);

    explicit TRAR(QObject *parent = nullptr);
    ~TRAR() override;

    QString ArchiveName() const { return m_archiveName; }
    void SetArchiveName(const QString &name) { m_archiveName = name; }
    // Names to extract / to test, kept sorted; empty means all. Looked up without regard to case.
    QStringList FilesToExtract() const { return m_filesToExtract; }
    void SetFilesToExtract(const QStringList &names);
    QStringList FilesToTest() const { return m_filesToTest; }
    void SetFilesToTest(const QStringList &names);
    // Destination folder; empty means the current directory.
    QString TargetDir() const { return m_targetDir; }
    void SetTargetDir(const QString &folder) { m_targetDir = folder; }
    // Set by the user to stop; looked at before each member, then cleared.
    bool Stop() const { return m_stop; }
    void SetStop(bool on) { m_stop = on; }
    // Whether the archive reader of this build can read RAR archives; fixed for the component's life.
    bool LoadedDLL() const { return m_loaded; }
    // Limit on the bytes one operation unpacks, against archives that expand without bound.
    qint64 MaxUnpackedBytes() const { return m_maxUnpacked; }
    void SetMaxUnpackedBytes(qint64 bytes) { m_maxUnpacked = bytes; }
    // Members refused by the last operation (unsafe names, links, special files).
    QStringList RefusedNames() const { return m_refused; }

    // Extracts (tests) every member, or those named in FilesToExtract (FilesToTest), in archive
    // order. False when anything went wrong, each problem told to OnError: a member that cannot be
    // created, is damaged or refused is reported and the walk goes on; other errors end it. A walk
    // ended by Stop returns what it had found so far.
    bool ExtractArchive();
    bool TestArchive();

    // Each extracted block: its bytes, its size and the bytes of the member so far. A negative
    // answer cancels the member (ErrAborted) and ends the operation.
    std::function<int(TRAR *sender, const char *addr, int blockSize, qint64 position)> OnProcessData;
    std::function<void(TRAR *sender, int error)> OnError;
    std::function<void(TRAR *sender, const RARHeaderData &eFile)> OnExtracting;
    std::function<void(TRAR *sender, const RARHeaderData &eFile, bool result)> OnExtract;
    std::function<void(TRAR *sender, const RARHeaderData &eFile)> OnTesting;
    std::function<void(TRAR *sender, const RARHeaderData &eFile, bool result)> OnTested;
    // Asked before an encrypted member; a non-empty answer is offered to the reader.
    std::function<void(TRAR *sender, const RARHeaderData &eFile, QString &password)> OnReqPassword;

private:
    struct Walk;
    bool run(bool extract);
    int processMember(Walk &walk, bool extract, const RARHeaderData &header);
    void report(int code);

    QString m_archiveName;
    QStringList m_filesToExtract;
    QStringList m_filesToTest;
    QString m_targetDir;
    bool m_stop = false;
    bool m_loaded = false;
    bool m_running = false;
    qint64 m_maxUnpacked = qint64(1) << 30;
    qint64 m_runningTotal = 0;
    QStringList m_refused;
};
