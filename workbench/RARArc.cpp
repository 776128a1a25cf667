#include "workbench/RARArc.h"

#include "platform/Ansi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>
#include <array>
#include <memory>

namespace {

constexpr int kBlockBytes = 64 * 1024;

// RAR 4 block layout (little-endian), as far as the data checks need it:
//   every block:  +0 u16 header check, +2 u8 type, +3 u16 flags, +5 u16 header size,
//                 +7 u32 data size when flags hold kLongBlock
//   file header (type kFileHead): +7 u32 packed size, +11 u32 unpacked size, +15 u8 host,
//                 +16 u32 CRC-32 of the unpacked data, +20 u32 time, +24 u8 version, +25 u8 method,
//                 +26 u16 name size, +28 u32 attributes, [+32 u32 high packed, +36 u32 high unpacked
//                 when flags hold kLargeFile], then the name
constexpr char kRar4Marker[] = "Rar!\x1A\x07\x00";
constexpr qint64 kRar4MarkerSize = 7;
constexpr quint8 kFileHead = 0x74;
constexpr quint8 kEndHead = 0x7B;
constexpr quint16 kLongBlock = 0x8000;
constexpr quint16 kLargeFile = 0x0100;
constexpr quint16 kSplitOrEncrypted = 0x0007;
constexpr quint16 kDirectoryMask = 0x00E0;

} // namespace

// Outside the unnamed namespace: TRAR::Walk holds a chain, and a class of the header must not have a
// member of a type no other file could name.
struct Rar4Member
{
    QString name;
    quint32 crc = 0;
    bool checkable = false;
};

struct Rar4Chain
{
    QList<Rar4Member> members;
    bool cutShort = false; // the last block reaches past the end of the file
};

namespace {

// CRC-32 (polynomial 0xEDB88320) carried over blocks: start with 0.
quint32 crc32Update(quint32 crc, const char *data, qint64 size)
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
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

quint16 le16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

quint32 le32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// The file headers of a RAR 4 archive in order, for the data checks the reader leaves out on
// stored members, and whether the archive ends inside a block, which the reader takes for a
// regular end. Stops quietly where the chain cannot be followed: the reader reports that damage.
Rar4Chain rar4Chain(const QString &fileName)
{
    Rar4Chain chain;
    QList<Rar4Member> &out = chain.members;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) ||
        file.read(kRar4MarkerSize) != QByteArray(kRar4Marker, kRar4MarkerSize))
        return chain;
    const qint64 size = file.size();
    qint64 pos = kRar4MarkerSize;
    while (pos + 7 <= size && file.seek(pos)) {
        const QByteArray fixed = file.read(7);
        if (fixed.size() != 7)
            return {out, false};
        const auto type = static_cast<quint8>(fixed[2]);
        const quint16 flags = le16(fixed, 3);
        const quint16 headSize = le16(fixed, 5);
        if (headSize < 7 || !file.seek(pos))
            return {out, false};
        if (pos + headSize > size)
            return {out, true};
        const QByteArray head = file.read(headSize);
        if (head.size() != headSize)
            return {out, false};
        qint64 dataSize = 0;
        if (flags & kLongBlock) {
            if (headSize < 11)
                return {out, false};
            dataSize = le32(head, 7);
        }
        if (type == kFileHead) {
            if (headSize < 32)
                return {out, false};
            qsizetype nameAt = 32;
            if (flags & kLargeFile) {
                if (headSize < 40)
                    return {out, false};
                dataSize |= static_cast<qint64>(le32(head, 32)) << 32;
                nameAt = 40;
            }
            const quint16 nameSize = le16(head, 26);
            if (nameAt + nameSize > headSize)
                return {out, false};
            QByteArray name = head.mid(nameAt, nameSize);
            // A Unicode form of the name may follow the 8-bit one after a NUL.
            if (const qsizetype nul = name.indexOf('\0'); nul >= 0)
                name.truncate(nul);
            Rar4Member member;
            member.name = QString::fromLatin1(name).replace(u'\\', u'/');
            member.crc = le32(head, 16);
            member.checkable = (flags & kDirectoryMask) != kDirectoryMask && !(flags & kSplitOrEncrypted);
            out.append(member);
        } else if (type == kEndHead) {
            return {out, false};
        }
        // Read as unsigned, a size with its top bit set reaches past any file; taken as signed it
        // would step back and walk the same blocks for ever.
        if (dataSize < 0 || dataSize > size - pos - headSize)
            return {out, true};
        pos += headSize + dataSize;
    }
    chain.cutShort = pos != size;
    return chain;
}

QString entryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return Ansi::toUnicode(QByteArray(raw));
    return {};
}

// Either folder separator may be used in a name asked for.
bool containsName(const QStringList &names, const QString &name)
{
    for (QString wanted : names)
        if (wanted.replace(u'\\', u'/').compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList sortedNames(QStringList names)
{
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

struct TRAR::Walk
{
    ~Walk()
    {
        if (reader)
            archive_read_free(reader);
    }

    archive *reader = nullptr;
    archive_entry *entry = nullptr;
    Rar4Chain chain;
    qsizetype index = -1;
    qint64 unpacked = 0;
};

TRAR::TRAR(QObject *parent) : QObject(parent)
{
    archive *probe = archive_read_new();
    m_loaded = probe && archive_read_support_format_rar(probe) == ARCHIVE_OK;
    if (probe)
        archive_read_free(probe);
}

TRAR::~TRAR() = default;

QString TRAR::ErrorText(int code)
{
    switch (code) {
    case ErrBadData:
        return QStringLiteral("the archive is damaged");
    case ErrNoArchiveName:
        return QStringLiteral("no archive is named");
    case ErrOpen:
        return QStringLiteral("the archive cannot be opened or is no RAR archive");
    case ErrCreate:
        return QStringLiteral("a file cannot be created or written");
    case ErrEncrypted:
        return QStringLiteral("the archive holds encrypted data that cannot be read");
    case ErrNoReader:
        return QStringLiteral("RAR archives cannot be read");
    case ErrUnsafeName:
        return QStringLiteral("a file would be written outside the destination folder");
    case ErrTooLarge:
        return QStringLiteral("the archive unpacks to more than allowed");
    case ErrAborted:
        return QStringLiteral("the extraction was cancelled");
    default:
        return QStringLiteral("error %1").arg(code);
    }
}

QString TRAR::SafeRelativeName(const QString &name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/') || (path.size() >= 2 && path[1] == u':'))
        return {};
    const QStringList steps = path.split(u'/', Qt::SkipEmptyParts);
    if (steps.contains(QStringLiteral("..")))
        return {};
    const QString clean = QDir::cleanPath(steps.join(u'/'));
    if (clean.isEmpty() || clean == QLatin1String("."))
        return {};
    return clean;
}

void TRAR::SetFilesToExtract(const QStringList &names) { m_filesToExtract = sortedNames(names); }

void TRAR::SetFilesToTest(const QStringList &names) { m_filesToTest = sortedNames(names); }

bool TRAR::ExtractArchive() { return run(true); }

bool TRAR::TestArchive() { return run(false); }

void TRAR::report(int code)
{
    if (OnError)
        OnError(this, code);
}

bool TRAR::run(bool extract)
{
    m_refused.clear();
    if (!m_loaded) {
        report(ErrNoReader);
        return false;
    }
    if (m_archiveName.isEmpty()) {
        report(ErrNoArchiveName);
        return false;
    }
    if (m_running)
        return false;
    m_running = true;
    const auto done = qScopeGuard([this] { m_running = false; });

    Walk walk;
    walk.reader = archive_read_new();
    if (!walk.reader) {
        report(ErrOpen);
        return false;
    }
    archive_read_support_format_rar(walk.reader);
    archive_read_support_format_rar5(walk.reader);
    walk.chain = rar4Chain(m_archiveName);
    const QByteArray path = QFile::encodeName(m_archiveName);
    if (archive_read_open_filename(walk.reader, path.constData(), kBlockBytes) != ARCHIVE_OK) {
        report(ErrOpen);
        return false;
    }

    bool result = true;
    const QStringList &wanted = extract ? m_filesToExtract : m_filesToTest;
    for (;;) {
        archive_entry *entry = nullptr;
        const int read = archive_read_next_header(walk.reader, &entry);
        if (read == ARCHIVE_EOF && !walk.chain.cutShort)
            break;
        if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
            // Members after a broken header are lost: a walk that ends this way has failed.
            report(ErrBadData);
            return false;
        }
        walk.entry = entry;
        ++walk.index;

        RARHeaderData header;
        header.FileName = entryName(entry);
        header.UnpSize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (archive_entry_is_data_encrypted(entry) > 0)
            header.Flags |= RARHeaderData::kEncrypted;

        if (m_stop) {
            m_stop = false;
            return result;
        }
        if (!wanted.isEmpty() && !containsName(wanted, header.FileName)) {
            if (archive_read_data_skip(walk.reader) != ARCHIVE_OK) {
                report(ErrBadData);
                return false;
            }
            continue;
        }

        if (extract) {
            if (OnExtracting)
                OnExtracting(this, header);
            m_runningTotal = 0;
        } else if (OnTesting) {
            OnTesting(this, header);
        }
        if ((header.Flags & RARHeaderData::kEncrypted) && OnReqPassword) {
            QString password;
            OnReqPassword(this, header, password);
            if (!password.isEmpty())
                archive_read_add_passphrase(walk.reader, password.toUtf8().constData());
        }
        // The reader decrypts nothing, password or not: such a member would come out as noise,
        // and its data check cannot be made.
        const int code = (header.Flags & RARHeaderData::kEncrypted) ? int(ErrEncrypted)
                                                                    : processMember(walk, extract, header);
        if (extract) {
            if (OnExtract)
                OnExtract(this, header, code == 0);
        } else if (OnTested) {
            OnTested(this, header, code == 0);
        }
        if (code != 0) {
            result = false;
            report(code);
            // A member that could not be written or was refused does not stop the others.
            if (code != ErrCreate && code != ErrBadData && code != ErrUnsafeName)
                return false;
        }
    }
    return result;
}

int TRAR::processMember(Walk &walk, bool extract, const RARHeaderData &header)
{
    archive_entry *entry = walk.entry;
    const auto type = archive_entry_filetype(entry);
    const bool isFile = type == AE_IFREG && !archive_entry_hardlink(entry);
    const bool isDir = type == AE_IFDIR;
    const QString relative = SafeRelativeName(header.FileName);
    if ((!isFile && !isDir) || relative.isEmpty()) {
        m_refused.append(header.FileName);
        return ErrUnsafeName;
    }

    const QDir target(m_targetDir.isEmpty() ? QDir::currentPath() : m_targetDir);
    if (isDir)
        return !extract || target.mkpath(relative) ? 0 : ErrCreate;

    std::unique_ptr<QSaveFile> out;
    if (extract) {
        const QString destination = target.filePath(relative);
        if (!target.mkpath(QFileInfo(relative).path()))
            return ErrCreate;
        out = std::make_unique<QSaveFile>(destination);
        if (!out->open(QIODevice::WriteOnly))
            return ErrCreate;
    }

    QByteArray block(kBlockBytes, Qt::Uninitialized);
    quint32 crc = 0;
    for (;;) {
        const la_ssize_t got =
            archive_read_data(walk.reader, block.data(), static_cast<size_t>(block.size()));
        if (got == 0)
            break;
        if (got < 0)
            return ErrBadData;
        walk.unpacked += got;
        if (walk.unpacked > m_maxUnpacked)
            return ErrTooLarge;
        crc = crc32Update(crc, block.constData(), got);
        if (!out)
            continue;
        if (out->write(block.constData(), got) != got)
            return ErrCreate;
        if (OnProcessData) {
            m_runningTotal += got;
            if (OnProcessData(this, block.constData(), static_cast<int>(got), m_runningTotal) < 0)
                return ErrAborted;
        }
    }
    if (walk.index < walk.chain.members.size()) {
        const Rar4Member &check = walk.chain.members[walk.index];
        if (check.checkable && check.name == header.FileName && check.crc != crc)
            return ErrBadData;
    }
    if (out && !out->commit())
        return ErrCreate;
    return 0;
}
