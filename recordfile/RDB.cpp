#include "recordfile/RDB.h"

#include "platform/Ansi.h"
#include "recordfile/RDBCompress.h"
#include "recordfile/RDBContainer.h"
#include "recordfile/RDBFilter.h"
#include "recordfile/RDBStreams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <new>

using namespace rdb;

namespace {

QString expanded(const QString &name) { return name.isEmpty() ? name : QFileInfo(name).absoluteFilePath(); }

// A name whose last component holds a full stop has an extension (also "name.").
bool hasExtension(const QString &name) { return QFileInfo(name).fileName().contains(QLatin1Char('.')); }

// What one read-ahead takes at most: enough items that the look at the container's state it ends with costs
// little per item, few enough that a walk that stops early wastes little.
constexpr qint64 kReadAheadBytes = 64 * 1024;
constexpr size_t kReadAheadItems = 256;

} // namespace

TRDB::TRDB(QObject *parent)
    : QObject(parent), m_aboutAuthor(QStringLiteral("Brevane Tallix developers")),
      m_aboutVersion(QStringLiteral("2.11"))
{
    m_items.SetSorted(true);
    m_admin.SetSorted(true);
}

TRDB::~TRDB()
{
    if (m_fileName.isEmpty())
        return;
    try {
        CloseAndReset();
    } catch (const std::exception &error) {
        // The working files hold deciphered contents: they go with the object even when the close failed.
        qWarning("Closing the record file on destruction failed: %s", error.what());
        releaseSession();
    } catch (...) {
        qWarning("Closing the record file on destruction failed");
        releaseSession();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Rules and helpers

void TRDB::requireFile() const
{
    if (!m_fileAssigned || !m_data)
        throw ERDBNoFile(QString::fromLatin1(kMsgNoFile));
}

bool TRDB::readOnlyRule()
{
    if (!ReadOnly())
        return false;
    if (WarnReadOnly) {
        WarnReadOnly(*this);
        return true;
    }
    throw ERDBReadOnly(FormatMessage(kMsgReadOnly, m_fileName));
}

bool TRDB::noDataRule(qint32 count)
{
    if (count > 0)
        return false;
    if (WarnNoData) {
        WarnNoData(*this);
        return true;
    }
    throw ERDBNoData(FormatMessage(kMsgNoData, m_fileName));
}

bool TRDB::outOfBoundsRule()
{
    if (WarnOutOfBounds) {
        WarnOutOfBounds(*this);
        return true;
    }
    throw ERDBOutOfBounds(QString::fromLatin1(kMsgOutOfBounds));
}

bool TRDB::passes(const TKey &key) const
{
    if (!m_filterActive)
        return true;
    const bool caseSensitive = m_items.CaseSensitive();
    return m_useGrepMatch ? GrepMatch(key, m_filter, caseSensitive)
                          : MatchWildcard(key, m_filter, caseSensitive);
}

void TRDB::fire(const TNotifyEvent &event)
{
    if (event)
        event(*this);
}

void TRDB::RaiseFileError(int code, const QString &text) const
{
    throw ERDBFileError(FileErrorMessage(code, text, m_fileName));
}

void TRDB::RaiseIndexError(const char *format) const
{
    throw ERDBIndexError(FormatMessage(format, m_fileName));
}

void TRDB::raiseSystemError(const QString &action, const QString &path, int errorNumber) const
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (errorNumber) {
    case ENOSPC:
        RaiseFileError(-101, QString());
    case EMFILE:
    case ENFILE:
        RaiseFileError(-4, QString());
    default:
        throw ERDBFileError(
            QStringLiteral("Could not %1 the file %2: %3").arg(action, shown, RDBSystemReason(errorNumber)));
    }
}

QString TRDB::MakeTempName(const QString &prefix)
{
    return m_work ? m_work->MakeTempName(prefix) : QString();
}

qint64 TRDB::DataSize() const { return m_data ? m_data->size() : 0; }

QString TRDB::WorkFolder() const { return m_work ? m_work->Path() : QString(); }

void TRDB::pumpEvents()
{
    if (m_pumping || !QCoreApplication::instance())
        return;
    m_pumping = true;
    try {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } catch (...) {
        m_pumping = false;
        throw;
    }
    m_pumping = false;
}

void TRDB::ProgressStart(qint32 count, TProgressOrigin kind)
{
    m_progressStep = count / 10 + 1;
    m_progressKind = kind;
}

void TRDB::ProgressStep(qint32 n)
{
    if (n % m_progressStep != 0)
        return;
    pumpEvents();
    if (ProgressUpdate)
        ProgressUpdate(*this, n * 10 / m_progressStep, m_progressKind);
}

void TRDB::ProgressEnd()
{
    if (ProgressUpdate)
        ProgressUpdate(*this, 0, m_progressKind);
}

// ---------------------------------------------------------------------------------------------------------
// Opening, saving, closing

void TRDB::SetFileName(const QString &value)
{
    QString name = value;
    if (m_expandedFileNames && !name.isEmpty())
        name = expanded(name);
    if (expanded(m_fileName) == expanded(value))
        return;
    // A failed close raises here with the old container still open and assigned.
    if (!m_fileName.isEmpty())
        CloseAndReset();
    m_fileName = name;
    if (!m_fileName.isEmpty() && !hasExtension(m_fileName))
        m_fileName += QStringLiteral(".RDB");
    try {
        if (!m_fileName.isEmpty())
            OpenFile();
    } catch (...) {
        m_fileName.clear();
        throw;
    }
    fire(OnFileAssigned);
}

void TRDB::OpenFile()
{
    // Nothing of the previous container carries over: its password, its file's read-only state and its
    // case rule are its own.
    m_password.clear();
    m_fileReadOnly = false;
    m_items.SetCaseSensitive(false);
    if (!QFileInfo::exists(m_fileName))
        CreateEmptyFile(m_fileName);
    LoadIndex();
    m_fileAssigned = true;
    UpdateBounds();
}

void TRDB::LoadIndex()
{
    try {
        RDBRemoveStaleWorkFolders();
        m_work = std::make_unique<RDBWorkFolder>();
        if (!m_work->IsValid())
            raiseSystemError(QStringLiteral("create"), QDir::tempPath(), m_work->CreationError());
        // A protected container's parts are deciphered into hidden files, so that no deciphered byte is left
        // on a disk however the process ends. Whether it is protected shows only as it is read: both parts
        // go to hidden files, and a plain container's changes then to a named one (its index stays hidden).
        const QString namedData = m_work->MakeTempName(QStringLiteral("RDB"));
        const QString hiddenData = m_work->MakeHiddenFile(QStringLiteral("RDB"));
        m_indexName = m_work->MakeHiddenFile(QStringLiteral("RIX"));
        if (namedData.isEmpty() || hiddenData.isEmpty() || m_indexName.isEmpty())
            RaiseIndexError(kMsgNoTempFile);

        m_fileReadOnly = RDBHasReadOnlyAttribute(m_fileName);
        RDBRemoveStaleTempFiles(QFileInfo(m_fileName).absolutePath());

        const TPasswordHandler askPassword = [this](TPassword &password) {
            password.clear();
            if (OnDemandPassword)
                OnDemandPassword(*this, password);
            if (password.isEmpty())
                throw ERDBInvalidPW(QString::fromLatin1(kMsgInvalidPassword));
        };
        // Entries come in file order straight from the reader, each checked (keys, bounds, order): admin
        // entries first, then item entries in descending order, appended and reversed at the end.
        const TEntrySink load = [this](TIndexEntry &&entry, const TEntryPlace &place) {
            if (place.Index == 0) {
                ProgressStart(place.Count, poLoad);
                m_items.SetSorted(false);
                m_items.SetCapacity(place.Count);
            }
            if (entry.Index.IsAdmin()) {
                m_admin.Add(entry.Key, entry.Index);
            } else {
                if (m_items.Count() == 0)
                    m_items.SetCaseSensitive(place.ItemsCaseSensitive);
                m_items.InsertAt(m_items.Count(), std::move(entry.Key), entry.Index);
            }
            ProgressStep(place.Index + 1);
        };
        TOpenedContainer opened;
        const TContainerInfo info =
            OpenContainer(m_fileName, hiddenData, m_indexName, m_password, askPassword, true, &opened, &load);
        // The age of the file that was read, not of whatever the name holds by now.
        m_fileAge = opened.Age;
        m_dataName = info.DataInPlace ? namedData : hiddenData;
        m_work->Remove(info.DataInPlace ? hiddenData : namedData);

        m_data = std::make_unique<RDBDataPart>();
        QString failure;
        if (!m_data->Open(m_dataName, opened.Handle, opened.State, info.DataOffset, info.DataLength, failure))
            throw ERDBFileError(QStringLiteral("Could not open the file %1: %2")
                                    .arg(QDir::toNativeSeparators(m_dataName), failure));

        if (m_items.Count() + m_admin.Count() == 0)
            ProgressStart(0, poLoad);
        m_items.SetCaseSensitive(info.CaseSensitive);
        m_currentIndex = 0;
        m_currentAdmin = 0;
        m_itemCount = m_items.Count();
        m_dirty = false;
        m_items.ReverseAndSort();
        ProgressEnd();
        m_currentKey = m_itemCount > 0 ? m_items.GetKey(0) : TKey();
    } catch (const std::bad_alloc &) {
        releaseSession();
        RaiseIndexError(kMsgNotValid);
    } catch (const ERDBListError &) {
        releaseSession();
        RaiseIndexError(kMsgNotValid);
    } catch (...) {
        releaseSession();
        throw;
    }
}

// Forgets the open container: lists, cache, working files and the per-container state.
void TRDB::releaseSession()
{
    m_cache.Clear();
    m_items.Clear();
    m_items.SetSorted(true);
    m_admin.Clear();
    if (m_data)
        m_data->close();
    m_data.reset();
    m_work.reset(); // removes the working files
    m_dataName.clear();
    m_indexName.clear();
    m_password.clear();
    m_fileAge.reset();
    m_fileReadOnly = false;
    m_dirty = false;
}

void TRDB::writeIndexFile(bool reportSteps)
{
    if (!m_work)
        RaiseIndexError(kMsgNoTempFile);
    // A handler run by a progress report may change the lists: write the index as it was at the start.
    std::vector<TIndexEntry> entries;
    const qint32 items = m_items.Count();
    entries.reserve(size_t(items) + size_t(m_admin.Count()));
    for (qint32 i = m_admin.Count() - 1; i >= 0; --i)
        entries.push_back({m_admin.GetKey(i), m_admin.GetObject(i)});
    for (qint32 i = items - 1; i >= 0; --i)
        entries.push_back({m_items.GetKey(i), m_items.GetObject(i)});
    const size_t firstItem = entries.size() - size_t(items);

    TTempBFStream out(m_indexName, *m_work);
    out.WriteInteger(qint32(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (reportSteps && i >= firstItem)
            ProgressStep(qint32(i - firstItem));
        out.WriteString(entries[i].Key);
        out.WriteInteger(entries[i].Index.Position);
        out.WriteInteger(entries[i].Index.StoredSize);
        out.WriteInteger(entries[i].Index.Flags);
    }
    out.Commit();
}

void TRDB::SaveIndex()
{
    requireFile();
    if (ReadOnly() || !m_dirty)
        return;
    ProgressStart(m_itemCount, poSave);
    // Cleared first, so a change made by a handler during the progress reports stays marked.
    m_dirty = false;
    try {
        writeIndexFile(true);
    } catch (...) {
        m_dirty = true;
        throw;
    }
    ProgressEnd();
}

void TRDB::CloseFile()
{
    ProgressStart(m_itemCount, poClose);
    if (m_work) {
        if (ReadOnly() || !m_saveOnClose) {
            for (qint32 i = 0; i < m_items.Count(); ++i)
                ProgressStep(i);
        } else {
            m_dirty = false;
            try {
                writeIndexFile(true);
                if (m_dirty)
                    writeIndexFile(false); // a handler changed the index meanwhile; no reports this time
            } catch (...) {
                m_dirty = true; // the session stays open for a retry
                throw;
            }
        }
        writeContainerBack();
    }
    // Only a close that has written everything forgets the session.
    releaseSession();
    ProgressEnd();
}

void TRDB::writeContainerBack()
{
    if (ReadOnly())
        return;
    const QString folder = QFileInfo(m_fileName).absolutePath();
    RDBRemoveStaleTempFiles(folder);
    // Unchanged items are copied from the opened container: refuse before anything is written when another
    // program has changed its bytes since. Messages name the file that was opened, wherever the new one goes.
    const auto refuseWhenChanged = [this] {
        if (!m_data->ContainerUnchanged())
            RaiseFileError(-1, QString::fromLatin1(kMsgChangedWhileOpen));
    };
    const bool readsContainer = m_data->ReadsContainer();
    if (readsContainer)
        refuseWhenChanged();
    QString target = m_fileName;
    if (m_fileAge) {
        const std::optional<RDBFileAge> present = RDBReadFileAge(m_fileName);
        if (!present || *present != *m_fileAge) {
            bool ok = false;
            if (BeforeOverWrite)
                BeforeOverWrite(*this, ok);
            // Someone else's container is never overwritten without consent: write beside it.
            if (!ok)
                target = DivertedFileName();
        }
    }
    RDBDurableFile out(target);
    if (!out.Create())
        raiseSystemError(QStringLiteral("create"), m_fileName, out.Error());
    try {
        WriteContainer(*m_data, m_indexName, out.TempName(), m_password, m_fileName);
    } catch (const ERDBError &) {
        // A read of the opened container failed: it was changed during the copy.
        if (readsContainer)
            refuseWhenChanged();
        throw;
    }
    // A change that landed during the copy may have mixed its bytes into the new container.
    if (readsContainer)
        refuseWhenChanged();
    const bool committed = out.Commit();
    const auto adopt = [&] {
        // The new container is ours, whatever followed; the name follows a diverted container.
        m_fileName = target;
        m_fileAge = RDBReadFileAge(m_fileName);
        // Our own rename unlinked the opened container, which a retry still reads from.
        m_data->AcceptContainerState();
    };
    if (!committed) {
        try {
            raiseSystemError(QStringLiteral("write"), m_fileName, out.Error());
        } catch (...) {
            if (out.Renamed())
                adopt();
            throw;
        }
    }
    adopt();
}

QString TRDB::DivertedFileName() const
{
    const QFileInfo info(m_fileName);
    QString target = m_fileName;
    do {
        target = info.absolutePath() + QStringLiteral("/1.") + QFileInfo(target).fileName();
    } while (QFileInfo::exists(target));
    return target;
}

void TRDB::CloseAndReset()
{
    CloseFile();
    m_currentIndex = 0;
    m_currentKey.clear();
    m_itemCount = 0;
    m_dirty = false;
    m_fileAssigned = false;
    UpdateBounds();
    m_password.clear();
}

void TRDB::SetReadOnly(bool value)
{
    const bool before = ReadOnly();
    m_readOnly = value;
    if (ReadOnly() != before)
        UpdateBounds();
}

void TRDB::SetFilter(const TKey &value)
{
    m_filter = value.left(kMaxKeyLength);
    m_filterActive = !m_filter.isEmpty();
}

// ---------------------------------------------------------------------------------------------------------
// Data file access

qint32 TRDB::appendBytes(const QByteArray &stored, bool shortWriteIsIndexError)
{
    const qint64 end = m_data->size();
    CheckPartGrowth(end, stored.size(), m_fileName);
    if (!m_data->WriteAt(end, stored.constData(), stored.size())) {
        // Nothing refers to the partial bytes; cut them off so the data part stays as it was.
        m_data->Resize(end);
        if (shortWriteIsIndexError)
            RaiseIndexError(kMsgCannotExtend);
        RaiseFileError(-1, QString::fromLatin1(kMsgCannotExtend));
    }
    return qint32(end);
}

void TRDB::overwriteBytes(qint32 position, const QByteArray &stored)
{
    // The old bytes put back after a failed write. They may be unreadable when another program changed the
    // container; a failed write over its bytes leaves them as they read anyway.
    QByteArray old(stored.size(), Qt::Uninitialized);
    const bool saved = m_data->ReadAt(position, old.data(), old.size());
    if (!m_data->WriteAt(position, stored.constData(), stored.size())) {
        if (saved)
            m_data->WriteAt(position, old.constData(), old.size());
        RaiseFileError(-1, QString::fromLatin1(kMsgCannotExtend));
    }
}

QByteArray TRDB::readStored(const TIndex &entry, qint32 walkFrom, qint32 step)
{
    if (entry.Position < 0 || entry.StoredSize < 0)
        RaiseIndexError(kMsgNotValid);
    QByteArray stored;
    bool held = m_data->TakeReadAhead(entry.Position, entry.StoredSize, stored);
    if (!held && step != 0) {
        readAhead(walkFrom, step);
        held = m_data->TakeReadAhead(entry.Position, entry.StoredSize, stored);
    }
    if (!held) {
        stored = QByteArray(entry.StoredSize, Qt::Uninitialized);
        if (!m_data->ReadAt(entry.Position, stored.data(), entry.StoredSize))
            RaiseIndexError(kMsgNotValid);
    }
    // Read whole, so one check of the container covers a compressed item too.
    if (entry.IsCompressed())
        return ExpandBytes(stored, m_fileName);
    return stored;
}

void TRDB::readAhead(qint32 from, qint32 step)
{
    m_aheadRanges.clear();
    qint64 bytes = 0;
    for (qint32 i = from; i >= 0 && i < m_items.Count(); i += step) {
        if (m_aheadRanges.size() == kReadAheadItems || bytes >= kReadAheadBytes)
            break;
        const TIndex &entry = m_items.GetObject(i);
        m_aheadRanges.push_back({entry.Position, entry.StoredSize});
        bytes += entry.StoredSize;
    }
    m_data->ReadAhead(m_aheadRanges);
}

// ---------------------------------------------------------------------------------------------------------
// Items

void TRDB::AddItem(const QByteArray &bytes, const TKey &key)
{
    requireFile();
    if (readOnlyRule())
        return;
    const TKey k = MakeKey(key);
    qint32 position = 0;
    if (m_items.FindKeyPosition(k, position))
        throw ERDBIndexError(QString::fromLatin1(kMsgDuplicateKey));
    // The bytes go to the file first: a failed write leaves no key behind.
    indexNewItem(k, storeNewBytes(bytes), bytes, position);
}

void TRDB::RenameCurrentItem(const QByteArray &bytes, const TKey &key)
{
    requireFile();
    if (readOnlyRule())
        return;
    // Nothing to rename: once WarnNoData was told, the item is simply added.
    if (noDataRule(m_items.Count())) {
        AddItem(bytes, key);
        return;
    }
    const TKey k = MakeKey(key);
    qint32 position = 0;
    if (m_items.FindKeyPosition(k, position))
        throw ERDBIndexError(QString::fromLatin1(kMsgDuplicateKey));
    // The new bytes are written while the old item still stands: a failed write (a full disk)
    // leaves it in the index, to be written back with the container.
    const TIndex entry = storeNewBytes(bytes);
    m_currentIndex = qBound(0, m_currentIndex, m_items.Count() - 1);
    const TKey oldKey = m_items.GetKey(m_currentIndex);
    const TIndex oldEntry = m_items.GetObject(m_currentIndex);
    TRDB::DoDelete();
    try {
        indexNewItem(k, entry, bytes);
    } catch (...) {
        m_items.Add(oldKey, oldEntry);
        m_itemCount = m_items.Count();
        throw;
    }
}

TIndex TRDB::storeNewBytes(const QByteArray &bytes)
{
    TIndex entry;
    const QByteArray stored = m_compression ? CompressBytes(bytes) : bytes;
    entry.Position = appendBytes(stored);
    entry.StoredSize = qint32(stored.size());
    entry.Flags = m_compression ? kFlagCompressed : 0;
    return entry;
}

void TRDB::indexNewItem(const TKey &key, const TIndex &entry, const QByteArray &bytes, qint32 at)
{
    qint32 position = 0;
    try {
        position = at >= 0 ? m_items.InsertAt(at, key, entry) : m_items.Add(key, entry);
    } catch (...) {
        m_data->Resize(entry.Position);
        RaiseIndexError(kMsgIndexNoMemory);
    }
    m_currentIndex = position;
    m_currentKey = key;
    m_cache.AddCached(bytes, key);
    m_itemCount = m_items.Count();
    m_dirty = true;
    fire(OnAdded);
    fire(OnNavigate);
}

void TRDB::ChangeItem(const QByteArray &bytes)
{
    requireFile();
    if (noDataRule(m_items.Count()) || readOnlyRule())
        return;
    m_currentIndex = qBound(0, m_currentIndex, m_items.Count() - 1);
    const TKey key = m_items.GetKey(m_currentIndex);
    m_cache.RemoveCached(key);
    const QByteArray stored = m_compression ? CompressBytes(bytes) : bytes;
    TIndex entry = m_items.GetObject(m_currentIndex);
    if (stored.size() <= entry.StoredSize)
        overwriteBytes(entry.Position, stored);
    else
        entry.Position = appendBytes(stored);
    // The entry changes only once its new bytes are written.
    entry.StoredSize = qint32(stored.size());
    entry.Flags = m_compression ? (entry.Flags | kFlagCompressed) : (entry.Flags & ~kFlagCompressed);
    m_items.GetObject(m_currentIndex) = entry;
    m_cache.AddCached(bytes, key);
    m_itemCount = m_items.Count();
    m_dirty = true;
    fire(OnChanged);
}

void TRDB::GetItem(QByteArray &out)
{
    requireFile();
    if (noDataRule(m_items.Count()))
        return;
    m_currentIndex = qBound(0, m_currentIndex, m_items.Count() - 1);
    try {
        // Nothing below changes the item list, so the key can be used where it lies.
        const TKey &key = m_items.GetKey(m_currentIndex);
        const TCacheList::Probe probe = m_cache.Find(key);
        if (probe.Index >= 0) {
            out = m_cache.FetchCached(probe.Index);
        } else {
            const qint32 step = m_currentIndex - m_lastRead;
            out = readStored(m_items.GetObject(m_currentIndex), m_currentIndex,
                             step == 1 || step == -1 ? step : 0);
            m_cache.AddMissing(out, key, probe);
        }
        m_lastRead = m_currentIndex;
    } catch (const std::exception &) {
        RaiseIndexError(kMsgNotValid);
    }
}

TKey TRDB::KeyAt(qint32 index)
{
    if (noDataRule(m_items.Count()))
        return {};
    if (index < 0 || index >= m_items.Count()) {
        outOfBoundsRule();
        return {};
    }
    return m_items.GetKey(index);
}

bool TRDB::FindKey(const TKey &key)
{
    qint32 position = 0;
    // Searched where it lies: a text longer than a key is its first 255 bytes.
    if (!m_items.FindKeyPosition(QByteArrayView(key).first(qMin(key.size(), qsizetype(kMaxKeyLength))),
                                 position))
        return false;
    GoToIndex(position);
    fire(OnFound);
    return true;
}

void TRDB::GoToIndex(qint32 index)
{
    if (noDataRule(m_items.Count()))
        return;
    if (index < 0 || index >= m_items.Count()) {
        outOfBoundsRule();
        return;
    }
    m_currentIndex = index;
    m_currentKey = m_items.GetKey(index);
    fire(OnNavigate);
}

qint32 TRDB::passingIndex(qint32 from, qint32 step) const
{
    for (qint32 i = from; i >= 0 && i < m_items.Count(); i += step)
        if (passes(m_items.GetKey(i)))
            return i;
    return -1;
}

void TRDB::First()
{
    m_atFirst = true;
    m_atLast = false;
    const qint32 target = passingIndex(0, 1);
    GoToIndex(target >= 0 ? target : m_items.Count());
    UpdateBounds();
}

void TRDB::Last()
{
    m_atFirst = false;
    m_atLast = true;
    GoToIndex(passingIndex(m_items.Count() - 1, -1));
    UpdateBounds();
}

void TRDB::Next()
{
    m_atFirst = false;
    m_atLast = false;
    const qint32 target = passingIndex(m_currentIndex + 1, 1);
    if (target >= 0)
        GoToIndex(target);
    else
        m_atLast = true;
    UpdateBounds();
}

void TRDB::Prior()
{
    m_atFirst = false;
    m_atLast = false;
    const qint32 target = passingIndex(qMin(m_currentIndex, m_items.Count()) - 1, -1);
    if (target >= 0)
        GoToIndex(target);
    else
        m_atFirst = true;
    UpdateBounds();
}

void TRDB::UpdateBounds()
{
    const qint32 count = m_items.Count();
    if (!m_filterActive) {
        m_atFirst = count > 0 && m_currentIndex == 0;
        m_atLast = count > 0 && m_currentIndex == count - 1;
        return;
    }
    if (!m_aggressiveUpdate)
        return;
    bool below = false;
    for (qint32 i = qMin(m_currentIndex, count) - 1; i >= 0 && !below; --i)
        below = passes(m_items.GetKey(i));
    bool above = false;
    for (qint32 i = m_currentIndex + 1; i < count && !above; ++i)
        above = passes(m_items.GetKey(i));
    if (!below)
        m_atFirst = true;
    if (!above)
        m_atLast = true;
}

void TRDB::ListKeys(QList<TKey> &list)
{
    list.clear();
    ProgressStart(m_items.Count(), poListKeys);
    // The count is read at every step: a handler run by the progress report may have changed the list.
    for (qint32 i = 0; i < m_items.Count(); ++i) {
        ProgressStep(i);
        if (i < m_items.Count() && passes(m_items.GetKey(i)))
            list.append(m_items.GetKey(i));
    }
    ProgressEnd();
}

void TRDB::ListKeys(QStringList &list)
{
    QList<TKey> keys;
    ListKeys(keys);
    list.clear();
    list.reserve(keys.size());
    for (const TKey &key : keys)
        list.append(KeyToText(key));
}

void TRDB::BeginInsert()
{
    fire(BeforeInsert);
    DoInsert();
    fire(AfterInsert);
}

void TRDB::BeginEdit()
{
    fire(BeforeEdit);
    DoEdit();
    fire(AfterEdit);
}

void TRDB::PostChanges()
{
    fire(BeforePost);
    DoPost();
    fire(AfterPost);
}

void TRDB::CancelChanges()
{
    fire(BeforeCancel);
    DoCancel();
    fire(AfterCancel);
}

void TRDB::DeleteCurrent()
{
    fire(BeforeDelete);
    DoDelete();
    fire(AfterDelete);
}

void TRDB::DoInsert()
{
    m_inserting = true;
    UpdateBounds();
}

void TRDB::DoEdit()
{
    m_editing = true;
    UpdateBounds();
}

void TRDB::DoPost()
{
    if (!m_autoEdit)
        m_editing = false;
    m_inserting = false;
    UpdateBounds();
}

void TRDB::DoCancel()
{
    if (!m_autoEdit)
        m_editing = false;
    m_inserting = false;
    UpdateBounds();
}

void TRDB::DoDelete()
{
    requireFile();
    if (readOnlyRule() || noDataRule(m_items.Count()))
        return;
    if (!m_autoEdit)
        m_editing = false;
    m_inserting = false;
    m_currentIndex = qBound(0, m_currentIndex, m_items.Count() - 1);
    m_cache.RemoveCached(m_items.GetKey(m_currentIndex));
    m_items.Delete(m_currentIndex);
    m_itemCount = m_items.Count();
    if (m_currentIndex > 0) {
        GoToIndex(m_currentIndex - 1);
    } else {
        // The item that followed the deleted one is current now, but it was not navigated to:
        // no OnNavigate, and no current key until the next move.
        m_currentIndex = 0;
        m_currentKey.clear();
    }
    m_dirty = true;
    fire(OnDeleted);
    UpdateBounds();
}

// ---------------------------------------------------------------------------------------------------------
// Admin items

void TRDB::AddAdminItem(const TKey &key, const QByteArray &bytes)
{
    requireFile();
    if (readOnlyRule())
        return;
    const TKey k = MakeKey(key);
    qint32 position = 0;
    if (m_admin.FindKeyPosition(k, position))
        throw ERDBIndexError(QString::fromLatin1(kMsgDuplicateKey));
    TIndex entry;
    entry.Position = appendBytes(bytes, true);
    entry.StoredSize = qint32(bytes.size());
    entry.Flags = kFlagAdmin;
    try {
        position = m_admin.Add(k, entry);
    } catch (...) {
        m_data->Resize(entry.Position);
        RaiseIndexError(kMsgIndexNoMemory);
    }
    m_currentAdmin = position;
    m_dirty = true;
}

void TRDB::ChangeAdminItem(const QByteArray &bytes)
{
    requireFile();
    if (noDataRule(m_admin.Count()) || readOnlyRule())
        return;
    m_currentAdmin = qBound(0, m_currentAdmin, m_admin.Count() - 1);
    TIndex entry = m_admin.GetObject(m_currentAdmin);
    if (entry.StoredSize < bytes.size())
        entry.Position = appendBytes(bytes);
    else
        overwriteBytes(entry.Position, bytes);
    entry.StoredSize = qint32(bytes.size());
    m_admin.GetObject(m_currentAdmin) = entry;
    m_dirty = true;
}

void TRDB::DeleteAdminItem(const TKey &key)
{
    requireFile();
    if (readOnlyRule())
        return;
    if (!FindAdminItem(key))
        throw ERDBBadKey(FormatMessage(kMsgKeyMissing, KeyToText(key)));
    m_admin.Delete(m_currentAdmin);
    if (m_currentAdmin > 0)
        --m_currentAdmin;
    m_dirty = true;
}

void TRDB::DeleteAdminItems(const TKey &prefix)
{
    QList<TKey> keys;
    ListAdminKeys(keys, prefix);
    for (const TKey &key : keys)
        DeleteAdminItem(key);
}

bool TRDB::FindAdminItem(const TKey &key)
{
    qint32 position = 0;
    if (!m_admin.FindKeyPosition(QByteArrayView(key).first(qMin(key.size(), qsizetype(kMaxKeyLength))),
                                 position))
        return false;
    m_currentAdmin = position;
    return true;
}

qint32 TRDB::AdminItemSize()
{
    if (noDataRule(m_admin.Count()))
        return 0;
    return m_admin.GetObject(qBound(0, m_currentAdmin, m_admin.Count() - 1)).StoredSize;
}

QByteArray TRDB::ReadAdminData()
{
    requireFile();
    if (noDataRule(m_admin.Count()))
        return {};
    try {
        return readStored(m_admin.GetObject(qBound(0, m_currentAdmin, m_admin.Count() - 1)));
    } catch (const std::exception &) {
        RaiseIndexError(kMsgNotValid);
    }
}

bool TRDB::ReadAdminFlag(const TKey &key)
{
    if (!FindAdminItem(key))
        throw ERDBBadKey(FormatMessage(kMsgKeyMissing, KeyToText(key)));
    const QByteArray bytes = ReadAdminData();
    return bytes.size() == 1 && bytes.at(0) == 1;
}

QString TRDB::ReadAdminString(const TKey &key)
{
    if (!FindAdminItem(key))
        throw ERDBBadKey(FormatMessage(kMsgKeyMissing, KeyToText(key)));
    const QByteArray bytes = ReadAdminData();
    const qsizetype end = bytes.indexOf('\0');
    return Ansi::toUnicode(end < 0 ? bytes : bytes.left(end));
}

void TRDB::WriteAdminString(const TKey &key, const QString &text)
{
    QByteArray bytes = Ansi::fromUnicode(text);
    bytes.append('\0');
    if (FindAdminItem(key))
        ChangeAdminItem(bytes);
    else
        AddAdminItem(key, bytes);
}

qint32 TRDB::ListAdminKeys(QList<TKey> &list, const TKey &prefix)
{
    list.clear();
    for (qint32 i = 0; i < m_admin.Count(); ++i) {
        if (m_admin.GetKey(i).startsWith(prefix))
            list.append(m_admin.GetKey(i));
    }
    return qint32(list.size());
}
