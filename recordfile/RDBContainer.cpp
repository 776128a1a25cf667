#include "recordfile/RDBContainer.h"

#include "recordfile/RDBFormat.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>

#include <new>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace rdb {

namespace {

using namespace format;

[[noreturn]] void raiseFileNotValid(const QString &fileName)
{
    throw ERDBFileError(FormatMessage(kMsgNotValid, fileName));
}

[[noreturn]] void raiseIndexNotValid(const QString &fileName)
{
    throw ERDBIndexError(FormatMessage(kMsgNotValid, fileName));
}

[[noreturn]] void raiseCannotExtend(const QString &fileName)
{
    throw ERDBFileError(FormatMessage(kMsgCannotExtend, fileName));
}

// A file that cannot be opened: name the file and, unless it is simply missing, the system's reason.
[[noreturn]] void raiseOpenFailure(const QFile &file, const QString &fileName)
{
    if (!file.exists())
        throw ERDBFileError(FileErrorMessage(-2, QString(), fileName));
    throw ERDBFileError(
        FileErrorMessage(-1, QStringLiteral("Could not open the file %s: ") + file.errorString(), fileName));
}

// Reads up to length bytes, going on after short reads; returns the number read.
qint64 readFully(QIODevice &device, char *data, qint64 length)
{
    qint64 total = 0;
    while (total < length) {
        const qint64 got = device.read(data + total, length - total);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

void writeAll(QIODevice &device, const char *data, qint64 length, const QString &fileName)
{
    if (device.write(data, length) != length)
        raiseCannotExtend(fileName);
}

// Copies a part of announced length from source to sink chunk by chunk, applying the keystream
// when key is not empty. A source that ends early gives what is there. Returns the bytes copied;
// collect receives them too when given.
qint64 copyPart(QIODevice &source, QIODevice &sink, qint64 length, const QByteArray &key,
                const QString &fileName, QByteArray *collect)
{
    const qint64 chunk = ChunkLength(length);
    QByteArray buffer;
    try {
        // Collected bytes are read straight into their place, with no copy between.
        if (collect != nullptr)
            collect->resize(static_cast<qsizetype>(qMin(length, source.size() - source.pos() + 1)));
        else
            buffer.resize(static_cast<qsizetype>(qMin(chunk, qMax<qint64>(length, 1))));
    } catch (const std::bad_alloc &) {
        throw ERDBNoCompress(QString::fromLatin1(kMsgNoMemory));
    }
    qint64 copied = 0;
    while (copied < length) {
        const qint64 want = qMin(chunk, length - copied);
        if (collect != nullptr && collect->size() < copied + want)
            collect->resize(static_cast<qsizetype>(copied + want)); // a device whose size said less
        char *to = collect != nullptr ? collect->data() + copied : buffer.data();
        const qint64 got = readFully(source, to, want);
        if (got <= 0)
            break;
        if (!key.isEmpty())
            ApplyKeystream(to, got, key);
        writeAll(sink, to, got, fileName);
        copied += got;
        if (got < want)
            break;
    }
    if (collect != nullptr)
        collect->resize(static_cast<qsizetype>(copied));
    return copied;
}

bool readLE32From(QIODevice &device, qint32 &value)
{
    char bytes[4];
    if (readFully(device, bytes, 4) != 4)
        return false;
    value = format::readLE32(bytes);
    return true;
}

bool isCaseSwitch(const TIndexEntry &entry)
{
    return entry.Index.IsAdmin() && CompareKeys(entry.Key, TKey(kCaseSensitiveKey), false) == 0;
}

// The case switch: the admin item "RDBCaseSensitive" (its index entry, when there is one) holding exactly the
// one byte 1. The data part starts at offset of dataPart.
bool readCaseSwitch(const TIndex *caseSwitch, QIODevice &dataPart, qint64 offset)
{
    if (caseSwitch == nullptr || caseSwitch->StoredSize != 1 || !dataPart.seek(offset + caseSwitch->Position))
        return false;
    char byte = 0;
    return dataPart.read(&byte, 1) == 1 && byte == 1;
}

bool readCaseSwitch(const std::vector<TIndexEntry> &entries, QIODevice &dataPart, qint64 offset)
{
    for (const TIndexEntry &entry : entries) {
        if (!entry.Index.IsAdmin())
            break; // admin entries come first; an order that breaks this is refused later
        if (isCaseSwitch(entry))
            return readCaseSwitch(&entry.Index, dataPart, offset);
    }
    return false;
}

} // namespace

QByteArray DigestString(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QByteArray PasswordKey(const TPassword &password) { return DigestString(password); }

QByteArray PasswordVerifier(const TPassword &password)
{
    const QByteArray k = PasswordKey(password);
    const qsizetype zero = k.indexOf('\0');
    return DigestString(zero < 0 ? k : k.left(zero));
}

qint64 ChunkLength(qint64 partLength) { return qBound(kMinChunkLength, partLength, kMaxChunkLength); }

void ApplyKeystream(char *chunk, qint64 length, const QByteArray &key)
{
    quint32 seed = 0;
    for (int i = 0; i + 4 <= key.size() && i < kDigestLength; i += 4)
        seed ^= readLE32u(key.constData() + i);
    auto *bytes = reinterpret_cast<unsigned char *>(chunk);
    qint64 pos = 0;
    for (; pos + 4 <= length; pos += 4) {
        seed = seed * kKeystreamMultiplier + kKeystreamAddend;
        bytes[pos] ^= static_cast<unsigned char>(seed & 0xFF);
        bytes[pos + 1] ^= static_cast<unsigned char>((seed >> 8) & 0xFF);
        bytes[pos + 2] ^= static_cast<unsigned char>((seed >> 16) & 0xFF);
        bytes[pos + 3] ^= static_cast<unsigned char>((seed >> 24) & 0xFF);
    }
    for (; pos < length; ++pos) {
        seed = seed * kKeystreamMultiplier + kKeystreamAddend;
        bytes[pos] ^= static_cast<unsigned char>(seed & 0xFF);
    }
}

void ApplyKeystreamToPart(QByteArray &part, const QByteArray &key)
{
    const qint64 length = part.size();
    const qint64 chunk = ChunkLength(length);
    for (qint64 off = 0; off < length; off += chunk)
        ApplyKeystream(part.data() + off, qMin(chunk, length - off), key);
}

QByteArray EncodeIndexPart(const std::vector<TIndexEntry> &entries)
{
    QByteArray out;
    putLE32(out, static_cast<qint32>(entries.size()));
    for (const TIndexEntry &entry : entries) {
        out.append(entry.Key);
        out.append('\0');
        putLE32(out, entry.Index.Position);
        putLE32(out, entry.Index.StoredSize);
        putLE32(out, entry.Index.Flags);
    }
    return out;
}

namespace {

// Parses an index part and hands each checked entry to sink(entry, i, count) in file order.
template <typename Sink>
void parseIndexPart(const QByteArray &part, qint64 dataLength, const QString &fileName, Sink &&sink)
{
    ByteReader reader(part);
    qint32 count = 0;
    if (!reader.readLE32(count) || count < 0 || count > reader.Remaining() / kMinEntryLength)
        raiseIndexNotValid(fileName);
    // Keys share the part's own bytes (each is followed there by its zero byte) instead of taking a block of
    // their own each: the part stays allocated while any key refers to it, and a key that is changed gets a
    // copy of its own first, as any shared byte array does.
    QArrayData *const owner = const_cast<QByteArray &>(part).data_ptr().d; // reads the header, no detach
    for (qint32 i = 0; i < count; ++i) {
        TIndexEntry entry;
        const qint64 keyAt = reader.Position();
        if (!reader.readZString(entry.Key, kMaxKeyLength, owner != nullptr))
            raiseIndexNotValid(fileName);
        if (owner != nullptr) {
            owner->ref();
            entry.Key = QByteArray(QByteArray::DataPointer(static_cast<QTypedArrayData<char> *>(owner),
                                                           const_cast<char *>(part.constData() + keyAt),
                                                           qsizetype(reader.Position() - keyAt - 1)));
        }
        if (!reader.readLE32(entry.Index.Position) || !reader.readLE32(entry.Index.StoredSize) ||
            !reader.readLE32(entry.Index.Flags))
            raiseIndexNotValid(fileName);
        const TIndex &index = entry.Index;
        if (index.Position < 0 || index.StoredSize < 0 ||
            qint64(index.Position) + index.StoredSize > dataLength)
            raiseIndexNotValid(fileName);
        sink(std::move(entry), i, count);
    }
}

// Checks entries one at a time in file order: admin entries first, strictly descending without regard to
// case, then item entries strictly descending in the item collation.
class EntryOrder
{
public:
    explicit EntryOrder(const QString &fileName) : m_fileName(fileName) {}
    void SetItemsCaseSensitive(bool value) { m_caseSensitive = value; }
    void Check(const TIndexEntry &entry)
    {
        const bool admin = entry.Index.IsAdmin();
        if (m_hasPrevious) {
            if (admin && !m_previousAdmin)
                raiseIndexNotValid(m_fileName); // an admin entry after the item entries
            if (admin == m_previousAdmin &&
                CompareKeys(m_previousKey, entry.Key, admin ? false : m_caseSensitive) <= 0)
                raiseIndexNotValid(m_fileName);
        }
        m_previousKey = entry.Key;
        m_previousAdmin = admin;
        m_hasPrevious = true;
    }

private:
    const QString &m_fileName;
    bool m_caseSensitive = false;
    bool m_hasPrevious = false;
    bool m_previousAdmin = false;
    TKey m_previousKey;
};

} // namespace

std::vector<TIndexEntry> ParseIndexPart(const QByteArray &part, qint64 dataLength, const QString &fileName)
{
    std::vector<TIndexEntry> entries;
    parseIndexPart(part, dataLength, fileName, [&](TIndexEntry &&entry, qint32 i, qint32 count) {
        if (i == 0)
            entries.reserve(static_cast<size_t>(count));
        entries.push_back(std::move(entry));
    });
    return entries;
}

void CheckEntryOrder(const std::vector<TIndexEntry> &entries, bool itemsCaseSensitive,
                     const QString &fileName)
{
    EntryOrder order(fileName);
    order.SetItemsCaseSensitive(itemsCaseSensitive);
    for (const TIndexEntry &entry : entries)
        order.Check(entry);
}

namespace {

// With dataSink null an unprotected data part is skipped, not copied: the caller reads it in place.
// With onEntry the checked entries go to it one at a time and info.Entries stays empty.
TContainerInfo readContainerFrom(QIODevice &source, QIODevice *dataSink, QIODevice &indexSink,
                                 TPassword &heldPassword, const TPasswordHandler &onDemandPassword,
                                 const QString &fileName, const TEntrySink *onEntry = nullptr)
{
    TContainerInfo info;
    char tag[kTagLength];
    if (readFully(source, tag, kTagLength) != kTagLength || !isTag(tag, kFileTag))
        raiseFileNotValid(fileName);
    if (readFully(source, tag, kTagLength) != kTagLength)
        raiseFileNotValid(fileName);
    QByteArray key;
    qint32 dataLength = 0;
    if (isTag(tag, kPasswordTag)) {
        char stored[kVerifierLength];
        if (readFully(source, stored, kVerifierLength) != kVerifierLength)
            raiseFileNotValid(fileName);
        if (heldPassword.isEmpty()) {
            TPassword answer;
            if (onDemandPassword)
                onDemandPassword(answer);
            heldPassword = answer.left(kMaxPasswordLength);
        }
        if (PasswordVerifier(heldPassword) != QByteArray(stored, kVerifierLength))
            throw ERDBInvalidPW(QString::fromLatin1(kMsgInvalidPassword));
        key = PasswordKey(heldPassword);
        info.PasswordProtected = true;
        if (!readLE32From(source, dataLength))
            raiseFileNotValid(fileName);
    } else {
        dataLength = format::readLE32(tag);
    }
    if (dataLength < 0)
        raiseFileNotValid(fileName);
    info.DataOffset = source.pos();
    if (dataSink != nullptr) {
        info.DataLength = copyPart(source, *dataSink, dataLength, key, fileName, nullptr);
    } else if (key.isEmpty()) {
        // A part that ends early gives what is there, as a copy would.
        info.DataLength = qBound<qint64>(0, source.size() - info.DataOffset, qint64(dataLength));
        info.DataInPlace = true;
        // Only the index part is read now: ask for all of it at once.
        if (auto *file = qobject_cast<QFile *>(&source); file != nullptr && file->handle() >= 0)
            ::posix_fadvise(file->handle(), off_t(info.DataOffset + info.DataLength), 0, POSIX_FADV_WILLNEED);
        if (!source.seek(info.DataOffset + info.DataLength))
            raiseFileNotValid(fileName);
    } else {
        raiseFileNotValid(fileName); // a protected part can only be read deciphered
    }

    qint32 indexLength = 0;
    if (readFully(source, tag, kTagLength) != kTagLength || !isTag(tag, kIndexTag) ||
        !readLE32From(source, indexLength) || indexLength < 0)
        raiseFileNotValid(fileName);
    QByteArray indexPart;
    info.IndexLength = copyPart(source, indexSink, indexLength, key, fileName, &indexPart);

    QIODevice &dataPart = info.DataInPlace ? source : *dataSink;
    const qint64 dataStart = info.DataInPlace ? info.DataOffset : 0;
    if (onEntry == nullptr) {
        info.Entries = ParseIndexPart(indexPart, info.DataLength, fileName);
        info.CaseSensitive = readCaseSwitch(info.Entries, dataPart, dataStart);
        CheckEntryOrder(info.Entries, info.CaseSensitive, fileName);
        return info;
    }
    // Entry by entry, with no list of them all in between. The admin entries come first, so the case switch
    // is known when the first item entry arrives.
    EntryOrder order(fileName);
    std::optional<TIndex> caseSwitch;
    bool itemsSeen = false;
    const auto settleCase = [&] {
        if (itemsSeen)
            return;
        itemsSeen = true;
        info.CaseSensitive = readCaseSwitch(caseSwitch ? &*caseSwitch : nullptr, dataPart, dataStart);
        order.SetItemsCaseSensitive(info.CaseSensitive);
    };
    parseIndexPart(indexPart, info.DataLength, fileName, [&](TIndexEntry &&entry, qint32 i, qint32 count) {
        if (!entry.Index.IsAdmin())
            settleCase();
        else if (!caseSwitch && !itemsSeen && isCaseSwitch(entry))
            caseSwitch = entry.Index;
        order.Check(entry);
        (*onEntry)(std::move(entry), TEntryPlace{i, count, info.CaseSensitive});
    });
    settleCase();
    return info;
}

} // namespace

TContainerInfo ReadContainerFrom(QIODevice &source, QIODevice &dataSink, QIODevice &indexSink,
                                 TPassword &heldPassword, const TPasswordHandler &onDemandPassword,
                                 const QString &fileName)
{
    return readContainerFrom(source, &dataSink, indexSink, heldPassword, onDemandPassword, fileName);
}

void WriteContainerTo(QIODevice &destination, QIODevice &dataPart, QIODevice &indexPart,
                      const TPassword &heldPassword, const QString &fileName)
{
    QByteArray head;
    putTag(head, kFileTag);
    QByteArray key;
    if (!heldPassword.isEmpty()) {
        putTag(head, kPasswordTag);
        head.append(PasswordVerifier(heldPassword));
        key = PasswordKey(heldPassword);
    }
    const qint64 dataLength = dataPart.size();
    // Unprotected, this length would read back as the password tag; one unreachable byte avoids it.
    const bool pad = key.isEmpty() && dataLength == kPasswordTagAsLength;
    CheckPartGrowth(dataLength, pad ? 1 : 0, fileName);
    putLE32(head, static_cast<qint32>(dataLength + (pad ? 1 : 0)));
    writeAll(destination, head.constData(), head.size(), fileName);
    if (!dataPart.seek(0) ||
        copyPart(dataPart, destination, dataLength, key, fileName, nullptr) != dataLength)
        raiseCannotExtend(fileName);
    if (pad)
        writeAll(destination, "", 1, fileName);

    const qint64 indexLength = indexPart.size();
    CheckPartGrowth(indexLength, 0, fileName);
    QByteArray indexHead;
    putTag(indexHead, kIndexTag);
    putLE32(indexHead, static_cast<qint32>(indexLength));
    writeAll(destination, indexHead.constData(), indexHead.size(), fileName);
    if (!indexPart.seek(0) ||
        copyPart(indexPart, destination, indexLength, key, fileName, nullptr) != indexLength)
        raiseCannotExtend(fileName);
}

TContainerInfo ReadContainer(const QString &fileName, const QString &dataPath, const QString &indexPath,
                             TPassword &heldPassword, const TPasswordHandler &onDemandPassword)
{
    return OpenContainer(fileName, dataPath, indexPath, heldPassword, onDemandPassword, false);
}

TContainerInfo OpenContainer(const QString &fileName, const QString &dataPath, const QString &indexPath,
                             TPassword &heldPassword, const TPasswordHandler &onDemandPassword, bool dataInPlace,
                             TOpenedContainer *opened, const TEntrySink *onEntry)
{
    struct Handle
    {
        int fd = -1;
        ~Handle()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } handle;
    handle.fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    QFile container;
    if (handle.fd < 0 || !container.open(handle.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        QFile named(fileName);
        named.open(QIODevice::ReadOnly);
        raiseOpenFailure(named, fileName);
    }
    const std::optional<RDBFileState> before = RDBReadFileState(handle.fd);
    const std::optional<RDBFileAge> age = RDBReadFileAge(handle.fd);
    if (!before || !age)
        raiseFileNotValid(fileName);
    // A rewrite after this point must give the file another time than the one recorded now.
    RDBWaitPastLastChange(*before);
    // Only a protected container's data part needs the working data file now: peek at the second tag.
    char head[2 * kTagLength];
    const bool protectedFile =
        container.peek(head, sizeof head) == sizeof head && isTag(head + kTagLength, kPasswordTag);
    const bool copyData = !dataInPlace || protectedFile;
    QFile data(dataPath);
    if (!data.open(QIODevice::ReadWrite | QIODevice::Truncate))
        raiseOpenFailure(data, dataPath);
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadWrite | QIODevice::Truncate))
        raiseOpenFailure(index, indexPath);
    TContainerInfo info = readContainerFrom(container, copyData ? &data : nullptr, index, heldPassword,
                                            onDemandPassword, fileName, onEntry);
    if (!data.flush() || !index.flush())
        raiseCannotExtend(fileName);
    // Changed in place while it was read: what was read may mix two versions.
    const std::optional<RDBFileState> after = RDBReadFileState(handle.fd);
    if (!after || !RDBSameBytes(*before, *after))
        raiseFileNotValid(fileName);
    container.close();
    if (opened != nullptr) {
        opened->Age = *age;
        opened->State = *before;
        if (info.DataInPlace) {
            opened->Handle = handle.fd;
            handle.fd = -1;
        }
    }
    return info;
}

void WriteContainer(const QString &dataPath, const QString &indexPath, const QString &newContainerPath,
                    const TPassword &heldPassword, const QString &fileName)
{
    QFile data(dataPath);
    if (!data.open(QIODevice::ReadOnly))
        raiseOpenFailure(data, dataPath);
    WriteContainer(data, indexPath, newContainerPath, heldPassword, fileName);
}

void WriteContainer(QIODevice &dataPart, const QString &indexPath, const QString &newContainerPath,
                    const TPassword &heldPassword, const QString &fileName)
{
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly))
        raiseOpenFailure(index, indexPath);
    QFile container(newContainerPath);
    if (!container.open(QIODevice::WriteOnly | QIODevice::Truncate))
        raiseOpenFailure(container, newContainerPath);
    WriteContainerTo(container, dataPart, index, heldPassword, fileName);
    if (!container.flush())
        raiseCannotExtend(fileName);
    container.close();
    if (container.error() != QFileDevice::NoError)
        raiseCannotExtend(fileName);
}

QByteArray EmptyContainerBytes()
{
    QByteArray out;
    putTag(out, kFileTag);
    putLE32(out, 0);
    putTag(out, kIndexTag);
    putLE32(out, 5);
    putLE32(out, 0);
    out.append('\0');
    return out;
}

void CreateEmptyFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        raiseOpenFailure(file, fileName);
    const QByteArray bytes = EmptyContainerBytes();
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw ERDBFileError(FileErrorMessage(-101, QString(), fileName));
}

TContainerInfo ReadContainerBytes(const QByteArray &container, QByteArray *dataPart, QByteArray *indexPart,
                                  TPassword &heldPassword, const TPasswordHandler &onDemandPassword,
                                  const QString &fileName)
{
    QByteArray source = container;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray data;
    QByteArray index;
    QBuffer dataSink(&data);
    QBuffer indexSink(&index);
    dataSink.open(QIODevice::ReadWrite);
    indexSink.open(QIODevice::ReadWrite);
    TContainerInfo info =
        ReadContainerFrom(in, dataSink, indexSink, heldPassword, onDemandPassword, fileName);
    dataSink.close();
    indexSink.close();
    if (dataPart != nullptr)
        *dataPart = data;
    if (indexPart != nullptr)
        *indexPart = index;
    return info;
}

QByteArray WriteContainerBytes(const QByteArray &dataPart, const QByteArray &indexPart,
                               const TPassword &heldPassword, const QString &fileName)
{
    QByteArray data = dataPart;
    QByteArray index = indexPart;
    QBuffer dataIn(&data);
    QBuffer indexIn(&index);
    dataIn.open(QIODevice::ReadOnly);
    indexIn.open(QIODevice::ReadOnly);
    QByteArray out;
    QBuffer destination(&out);
    destination.open(QIODevice::WriteOnly);
    WriteContainerTo(destination, dataIn, indexIn, heldPassword, fileName);
    destination.close();
    return out;
}

void CheckPartGrowth(qint64 currentLength, qint64 extra, const QString &fileName)
{
    if (currentLength < 0 || extra < 0 || currentLength > kMaxPartLength - extra)
        raiseCannotExtend(fileName);
}

} // namespace rdb
