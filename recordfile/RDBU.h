#pragma once

// Shared vocabulary of the record-file database: keys (TKey), index entries (TIndex), passwords,
// the whole exception tree of the library and its fixed message texts.
// The rest of the library's lower layer lives beside this header:
//   RDBFormat.h     on-disk constants, little-endian put/read helpers, bounded byte reader
//   RDBList.h       TRDBList, TRDBStringList, TIndexList (sorted and unsorted key lists)
//   RDBCompress.h   block compressor and expander (CompressBlock, ExpandBlock, CompressStream, ExpandStream)
//   RDBContainer.h  container bytes, password keystream, ReadContainer, WriteContainer, CreateEmptyFile
//   RDBCache.h      TCacheList, the item cache within its byte budget
//   RDBFilter.h     key filters: MatchWildcard and the grep-like GrepMatch

#include "platform/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <exception>

class ERDBError : public Exception
{
public:
    using Exception::Exception;
};

class ERDBListError : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBFileError : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBIndexError : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBInvalidPW : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBNoCompress : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBBadKey : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBItemError : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBKeyError : public ERDBItemError
{
public:
    using ERDBItemError::ERDBItemError;
};

class ERDBViewError : public ERDBError
{
public:
    using ERDBError::ERDBError;
};

class ERDBOutOfBounds : public ERDBIndexError
{
public:
    using ERDBIndexError::ERDBIndexError;
};

class ERDBNoData : public ERDBIndexError
{
public:
    using ERDBIndexError::ERDBIndexError;
};

class ERDBReadOnly : public ERDBIndexError
{
public:
    using ERDBIndexError::ERDBIndexError;
};

class ERDBNoFile : public ERDBIndexError
{
public:
    using ERDBIndexError::ERDBIndexError;
};

// A key: 8-bit text of at most kMaxKeyLength bytes, never holding a zero byte.
using TKey = QByteArray;
// A password: 8-bit text of at most kMaxPasswordLength bytes; empty means none.
using TPassword = QByteArray;

inline constexpr int kMaxKeyLength = 255;
inline constexpr int kMaxPasswordLength = 255;

// One index entry. Position and StoredSize address the entry's bytes in the data part.
struct TIndex
{
    qint32 Position = 0;
    qint32 StoredSize = 0;
    qint32 Flags = 0;

    bool IsAdmin() const { return (Flags & 1) != 0; }
    bool IsCompressed() const { return (Flags & 2) != 0; }
    friend bool operator==(const TIndex &, const TIndex &) = default;
};

inline constexpr qint32 kFlagAdmin = 1;
inline constexpr qint32 kFlagCompressed = 2;

namespace rdb {

// Fixed message texts. "%s" is filled by FormatMessage, with the container's file name unless
// the text says otherwise.
inline constexpr char kMsgListOutOfBounds[] = "The list index is out of bounds";
inline constexpr char kMsgNoMemory[] = "Insufficient memory to compress or expand";
inline constexpr char kMsgDuplicateKey[] = "Duplicate keys are not allowed";
inline constexpr char kMsgNotValid[] = "The file %s is not a valid RDB file";
inline constexpr char kMsgChangedWhileOpen[] =
    "The file %s was changed by another program while it was open; nothing was written";
inline constexpr char kMsgCannotExtend[] = "Unable to extend the file %s";
inline constexpr char kMsgIndexNoMemory[] = "Not enough memory to extend the index to %s";
inline constexpr char kMsgNoTempFile[] = "Could not create a necessary temporary file";
inline constexpr char kMsgNoFile[] = "Illegal operation - no file assigned";
inline constexpr char kMsgInvalidPassword[] = "The password you have provided is invalid";
inline constexpr char kMsgKeyMissing[] = "The key '%s' does not exist"; // %s: the key
inline constexpr char kMsgKeyHoldsZero[] = "A key cannot hold a zero byte";
inline constexpr char kMsgOutOfBounds[] = "The list index is out of bounds";
inline constexpr char kMsgNoData[] = "File %s is empty";
inline constexpr char kMsgReadOnly[] = "%s is marked as read-only";
inline constexpr char kMsgNoOnKey[] = "Cannot store data unless an OnKey handler is assigned";
inline constexpr char kMsgViewMismatch[] = "File doesn't match panel";
inline constexpr char kMsgDriveFull[] = "The drive is full";
inline constexpr char kMsgFileInUse[] = "The file %s seems to be in use by another program";
inline constexpr char kMsgNoHandles[] = "No more file handles are available";
inline constexpr char kMsgDriveNotReady[] = "The drive you are trying to access is not ready";
inline constexpr char kMsgFileNotFound[] = "Could not find the file %s";
inline constexpr char kMsgUnidentified[] = "Unidentified problem -  %s"; // %s: the code in decimal

// Replaces every "%s" of format with arg.
QString FormatMessage(const char *format, const QString &arg = QString());

// The message of a file error code (-101, -5, -4, -3, -2, -1 with the caller's text, any other code),
// formatted with fileName. The caller's text may itself hold "%s".
QString FileErrorMessage(int code, const QString &text, const QString &fileName);

// The one place where a text becomes a key: cut to its first 255 bytes. A zero byte within the
// key raises ERDBBadKey, since keys are stored zero-terminated.
TKey MakeKey(const QByteArray &text);
// The same for a text shown to the user, converted to the 8-bit code page first.
TKey MakeKey(const QString &text);
// The key as the user sees it.
QString KeyToText(const TKey &key);

// ASCII-only case folding; every other byte stays as it is.
QByteArray ToLowerAscii(const QByteArray &text);
QByteArray ToUpperAscii(const QByteArray &text);

// The fixed, locale-independent key collation: bytes unsigned, A-Z folded to a-z; with regard to
// case the raw bytes break ties, so case variants stay adjacent. Negative, 0 or positive.
int CompareKeys(QByteArrayView a, QByteArrayView b, bool caseSensitive);

} // namespace rdb
