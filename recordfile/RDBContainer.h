#pragma once

// The container file of a record-file database: reading it into the two working files (data part
// and index part), writing it back from them, and the 21-byte empty container. Byte layout:
// recordfile/RDBFormat.h.
//
// Password protection is an obfuscation kept for the file format, not a cipher: a password P gives
// K = SHA-1(P), S = the bytes of K before its first zero byte, the stored verifier V = SHA-1(S), and a
// keystream seeded from K that is applied to each part in chunks (ApplyKeystream). Passwords are never
// logged or put in messages.
//
// The reader checks the whole index part before anything relies on it: N against the part's size,
// keys terminated within 256 bytes, 0 <= Position and Position + StoredSize within the data part,
// admin entries first, then item entries, each run strictly descending in its collation. Any such
// failure raises ERDBIndexError "The file %s is not a valid RDB file".

#include "recordfile/RDBU.h"
#include "recordfile/RDBWorkFiles.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

namespace rdb {

// One index entry with its key, as stored in the index part.
struct TIndexEntry
{
    TKey Key;
    TIndex Index;
    friend bool operator==(const TIndexEntry &, const TIndexEntry &) = default;
};

// Asked while a protected container is read and no password is held; the password starts empty and
// what the handler leaves in it becomes the held password.
using TPasswordHandler = std::function<void(TPassword &password)>;

// The admin key whose one-byte value 1 makes item keys compare with regard to case.
inline constexpr char kCaseSensitiveKey[] = "RDBCaseSensitive";

// SHA-1 of the bytes.
QByteArray DigestString(const QByteArray &bytes);
// K: the keystream key of a password (20 bytes).
QByteArray PasswordKey(const TPassword &password);
// V: the verifier stored after the password tag (20 bytes).
QByteArray PasswordVerifier(const TPassword &password);

// C = min(max(partLength, 1024), 524288).
qint64 ChunkLength(qint64 partLength);
// Applies the keystream of key (20 bytes) to one chunk from a fresh start; its own inverse.
void ApplyKeystream(char *chunk, qint64 length, const QByteArray &key);
inline void EncryptBlock(char *chunk, qint64 length, const QByteArray &key)
{
    ApplyKeystream(chunk, length, key);
}
inline void DecryptBlock(char *chunk, qint64 length, const QByteArray &key)
{
    ApplyKeystream(chunk, length, key);
}
// Applies the keystream to a whole part, chunk by chunk, with C computed from the part's length.
void ApplyKeystreamToPart(QByteArray &part, const QByteArray &key);

// The index part for entries given in file order (N, then each entry).
QByteArray EncodeIndexPart(const std::vector<TIndexEntry> &entries);
// Parses an index part and checks it against a data part of dataLength bytes (not the order; see
// CheckEntryOrder). Raises ERDBIndexError "The file %s is not a valid RDB file" with fileName.
std::vector<TIndexEntry> ParseIndexPart(const QByteArray &part, qint64 dataLength, const QString &fileName);
// Checks the order of entries in file order: admin entries first, strictly descending without
// regard to case, then item entries strictly descending in the item collation.
void CheckEntryOrder(const std::vector<TIndexEntry> &entries, bool itemsCaseSensitive,
                     const QString &fileName);

// What ReadContainer found.
struct TContainerInfo
{
    std::vector<TIndexEntry> Entries; // checked, in file order
    bool CaseSensitive = false;       // the "RDBCaseSensitive" admin item is exactly one byte of 1
    bool PasswordProtected = false;
    qint64 DataLength = 0;  // bytes of the data part copied (or there to be read in place)
    qint64 DataOffset = 0;  // where the data part starts in the container
    bool DataInPlace = false; // the data part was left in the container
    qint64 IndexLength = 0; // bytes of the index part copied
};

// Reads the container fileName into a new working data file dataPath and working index file indexPath
// (both created or truncated, deciphered). heldPassword is used, or asked through onDemandPassword when
// empty and the container is protected; a wrong password raises ERDBInvalidPW (the answer stays held).
// A wrong file tag or missing index tag raises ERDBFileError "The file %s is not a valid RDB file";
// a damaged index raises ERDBIndexError with the same message; files that cannot be opened or created
// raise ERDBFileError. The container is closed on every path.
TContainerInfo ReadContainer(const QString &fileName, const QString &dataPath, const QString &indexPath,
                             TPassword &heldPassword, const TPasswordHandler &onDemandPassword);

// Where an index entry handed over one at a time stands: its number in file order, the number of entries,
// and (for an item entry) whether item keys compare with regard to case.
struct TEntryPlace
{
    qint32 Index = 0;
    qint32 Count = 0;
    bool ItemsCaseSensitive = false;
};
using TEntrySink = std::function<void(TIndexEntry &&entry, const TEntryPlace &place)>;

// The one descriptor a container was read through, and what the file was when it was opened.
struct TOpenedContainer
{
    int Handle = -1; // open for the data part read in place; the caller closes it. -1 otherwise.
    RDBFileAge Age;
    RDBFileState State;
};

// ReadContainer that, with dataInPlace, copies nothing of an unprotected container's data part: dataPath
// is left empty and the result says where the part lies (DataOffset, DataLength, DataInPlace). A protected
// container's part is deciphered into dataPath as ReadContainer does. The container is opened once; opened
// receives that descriptor when the part is left in place (so its items are read from the very file whose
// index was read) and the file's age and state. A container changed while it was read raises
// ERDBFileError "The file %s is not a valid RDB file". With onEntry, each checked index entry goes to it as
// soon as it is read, in file order, instead of into the result's Entries; a failure may come after some
// entries went.
TContainerInfo OpenContainer(const QString &fileName, const QString &dataPath, const QString &indexPath,
                             TPassword &heldPassword, const TPasswordHandler &onDemandPassword, bool dataInPlace,
                             TOpenedContainer *opened = nullptr, const TEntrySink *onEntry = nullptr);

// Writes a new container newContainerPath (created or truncated) from the working files, protected when
// heldPassword is not empty. fileName names the container in messages. A part longer than 2 GiB - 1
// raises ERDBFileError "Unable to extend the file %s".
void WriteContainer(const QString &dataPath, const QString &indexPath, const QString &newContainerPath,
                    const TPassword &heldPassword, const QString &fileName);
// The same with the data part given as a device (read from its start).
void WriteContainer(QIODevice &dataPart, const QString &indexPath, const QString &newContainerPath,
                    const TPassword &heldPassword, const QString &fileName);

// Creates fileName holding the 21-byte empty container. A failure raises ERDBFileError.
void CreateEmptyFile(const QString &fileName);

// The bytes of the empty container.
QByteArray EmptyContainerBytes();

// The same pair working on devices, so tests and the fuzzer can run without files. ReadContainerFrom
// reads from source's present position and writes the parts to dataSink and indexSink (open for
// reading and writing, empty). WriteContainerTo writes to destination.
TContainerInfo ReadContainerFrom(QIODevice &source, QIODevice &dataSink, QIODevice &indexSink,
                                 TPassword &heldPassword, const TPasswordHandler &onDemandPassword,
                                 const QString &fileName);
void WriteContainerTo(QIODevice &destination, QIODevice &dataPart, QIODevice &indexPart,
                      const TPassword &heldPassword, const QString &fileName);

// In-memory conveniences over the device forms.
TContainerInfo ReadContainerBytes(const QByteArray &container, QByteArray *dataPart, QByteArray *indexPart,
                                  TPassword &heldPassword, const TPasswordHandler &onDemandPassword,
                                  const QString &fileName);
QByteArray WriteContainerBytes(const QByteArray &dataPart, const QByteArray &indexPart,
                               const TPassword &heldPassword, const QString &fileName);

// Raises ERDBFileError "Unable to extend the file %s" when a part of currentLength bytes cannot take
// extra more bytes within 32-bit offsets.
void CheckPartGrowth(qint64 currentLength, qint64 extra, const QString &fileName);

} // namespace rdb
