#pragma once

// TRDB: keyed, variable-length items and a separate set of keyed admin items kept in one container
// file (recordfile/RDBContainer.h). While a container is open its data part and index part live in two
// working files of a private working folder (recordfile/RDBWorkFiles.h) that is removed when the container
// is closed or fails to open. Opening reads only the index: an unprotected container's items are read where
// they lie (recordfile/RDBDataPart.h), and the working data file, named in the folder, takes only new and
// changed items. The index, and the whole data part of a protected container, are deciphered into hidden
// files that live in memory only, so no deciphered byte stays on a disk after the process ends, however it
// ends; the folder of a process that ended with a container open is removed at the next opening, in any
// process. The container is written anew, whole, when it is closed, beside the old one, synced and renamed
// over it, so a crash leaves either the old or the new container whole. A close that fails keeps the
// database open, so it can be retried; one that would have to copy unchanged items from a container another
// program has changed in place since (cut, grown, rewritten) refuses with ERDBFileError naming the opened
// file and writes nothing. New containers that a killed close left beside a container are removed at its
// next opening or closing.
//
// Events are std::function members called only when assigned; their first argument is the database.
// Handlers answer through reference arguments (OK of BeforeOverWrite, Password of OnDemandPassword).
// State changes run as a Before event, a virtual step that descendants override, and an After event.
// Failures are the exceptions of recordfile/RDBU.h; the no-data, out-of-bounds and read-only conditions
// become calls of WarnNoData, WarnOutOfBounds and WarnReadOnly when those are assigned.
// Progress reports of long index operations let pending events (not user input) run; handlers must not
// start another operation on the same database meanwhile.

#include "recordfile/RDBCache.h"
#include "recordfile/RDBDataPart.h"
#include "recordfile/RDBList.h"
#include "recordfile/RDBU.h"
#include "recordfile/RDBWorkFiles.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TRDB;

enum TProgressOrigin : int { poLoad = 0, poClose = 1, poSave = 2, poListKeys = 4 };
using TPercentage = int;

using TNotifyEvent = std::function<void(TRDB &Sender)>;
using TConfirmEvent = std::function<void(TRDB &Sender, bool &OK)>;
using TPasswordEvent = std::function<void(TRDB &Sender, TPassword &Password)>;
using TProgressEvent = std::function<void(TRDB &Sender, TPercentage Percent, TProgressOrigin Kind)>;

class TRDB : public QObject
{
    Q_OBJECT

public:
    explicit TRDB(QObject *parent = nullptr);
    // Closes an open container; a failure of that close is logged, since nothing can be raised here.
    ~TRDB() override;

    // --- File (opening, saving, closing) ---
    QString FileName() const { return m_fileName; }
    // Closes the old container (writing it back) and opens the new one, creating an empty container
    // when none exists; a name without an extension gets ".RDB". A failed open leaves no file assigned;
    // a failed close keeps the old container open and assigned.
    virtual void SetFileName(const QString &value);
    // Rewrites the working index file from the lists when they changed; the container is written at close.
    void SaveIndex();
    // Where the container is written when it was changed by someone else since it was read and
    // BeforeOverWrite does not consent: "1." before its name, repeated until no file has the name.
    QString DivertedFileName() const;

    // The effective read-only state: the user's setting or a container without write permission.
    bool ReadOnly() const { return m_readOnly || m_fileReadOnly; }
    void SetReadOnly(bool value);
    bool SaveOnClose() const { return m_saveOnClose; }
    void SetSaveOnClose(bool value) { m_saveOnClose = value; }
    bool ExpandedFileNames() const { return m_expandedFileNames; }
    void SetExpandedFileNames(bool value) { m_expandedFileNames = value; }
    bool Compression() const { return m_compression; }
    void SetCompression(bool value) { m_compression = value; }
    qint32 CacheSize() const { return m_cache.Budget(); }
    void SetCacheSize(qint32 value) { m_cache.SetBudget(value); }
    qint32 CacheFrequency() const { return m_cache.Frequency(); }
    // Any value resets the cache's counters.
    void SetCacheFrequency(qint32) { m_cache.ResetCounters(); }
    // Protects the open container with password from its next writing on; an empty one removes the
    // protection. Cut to 255 bytes, as a password is when the container is read back.
    void SetPassword(const TPassword &password) { m_password = password.left(kMaxPasswordLength); }
    // The container will be written protected.
    bool PasswordProtected() const { return !m_password.isEmpty(); }

    QString AboutAuthor() const { return m_aboutAuthor; }
    void SetAboutAuthor(const QString &) {}
    QString AboutVersion() const { return m_aboutVersion; }
    void SetAboutVersion(const QString &) {}

    bool AggressiveUpdate() const { return m_aggressiveUpdate; }
    void SetAggressiveUpdate(bool value) { m_aggressiveUpdate = value; }
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool value) { m_autoEdit = value; }
    TKey Filter() const { return m_filter; }
    void SetFilter(const TKey &value);
    bool UseGrepMatch() const { return m_useGrepMatch; }
    void SetUseGrepMatch(bool value) { m_useGrepMatch = value; }

    // --- Run-time state ---
    qint32 CurrentIndex() const { return m_currentIndex; }
    TKey CurrentKey() const { return m_currentKey; }
    qint32 CurrentAdminItem() const { return m_currentAdmin; }
    qint32 ItemCount() const { return m_itemCount; }
    bool AtFirst() const { return m_atFirst; }
    bool AtLast() const { return m_atLast; }
    bool Editing() const { return m_editing; }
    bool Inserting() const { return m_inserting; }
    bool Dirty() const { return m_dirty; }
    bool FileAssigned() const { return m_fileAssigned; }
    bool CaseSensitive() const { return m_items.CaseSensitive(); }
    // Bytes of the working data file (the data part), for tests and tools.
    qint64 DataSize() const;
    // The private folder of the working files; empty while no container is open.
    QString WorkFolder() const;

    // --- Items ---
    void AddItem(const QByteArray &bytes, const TKey &key);
    // Stores bytes under key, a key no item has, in place of the current item: the new bytes are
    // written first, and the current item leaves the index only once they are in (OnDeleted, then
    // OnAdded and OnNavigate). A key that cannot be one is refused before anything changes.
    void RenameCurrentItem(const QByteArray &bytes, const TKey &key);
    void ChangeItem(const QByteArray &bytes);
    // Replaces out with the current item's bytes; leaves it as it was under the no-data rule.
    void GetItem(QByteArray &out);
    TKey KeyAt(qint32 index);
    bool FindKey(const TKey &key);
    void GoToIndex(qint32 index);
    virtual void First();
    virtual void Last();
    virtual void Next();
    virtual void Prior();
    virtual void Refresh() {}
    void UpdateBounds();
    // Fills the list with the item keys that pass the filter, in key order.
    void ListKeys(QList<TKey> &list);
    void ListKeys(QStringList &list);

    void BeginInsert();
    void BeginEdit();
    void PostChanges();
    void CancelChanges();
    void DeleteCurrent();
    virtual void DoInsert();
    virtual void DoEdit();
    virtual void DoPost();
    virtual void DoCancel();
    virtual void DoDelete();

    // --- Admin items (never compressed, never cached) ---
    void AddAdminItem(const TKey &key, const QByteArray &bytes);
    void ChangeAdminItem(const QByteArray &bytes);
    void DeleteAdminItem(const TKey &key);
    void DeleteAdminItems(const TKey &prefix);
    bool FindAdminItem(const TKey &key);
    qint32 AdminItemSize();
    QByteArray ReadAdminData();
    bool ReadAdminFlag(const TKey &key);
    QString ReadAdminString(const TKey &key);
    void WriteAdminString(const TKey &key, const QString &text);
    // Admin keys beginning with prefix, byte for byte; returns their number.
    qint32 ListAdminKeys(QList<TKey> &list, const TKey &prefix);

    // --- Events ---
    TNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
    TNotifyEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TNotifyEvent OnAdded, OnChanged, OnDeleted, OnFound, OnNavigate, OnFileAssigned;
    TPasswordEvent OnDemandPassword;
    TConfirmEvent BeforeOverWrite;
    TProgressEvent ProgressUpdate;
    TNotifyEvent WarnNoData, WarnOutOfBounds, WarnReadOnly;

protected:
    // Closes the container: writes the index (unless read-only or SaveOnClose is off), writes the container,
    // removes the working files. On failure the container stays open and the error is raised.
    void CloseFile();
    void OpenFile();
    void LoadIndex();
    void CloseAndReset();
    // A new empty file in the working folder; empty when none could be made or no container is open.
    QString MakeTempName(const QString &prefix);
    [[noreturn]] void RaiseFileError(int code, const QString &text) const;
    [[noreturn]] void RaiseIndexError(const char *format) const;

    void ProgressStart(qint32 count, TProgressOrigin kind);
    void ProgressStep(qint32 n);
    void ProgressEnd();

private:
    void requireFile() const;
    // Each answers true when the operation must end here (the Warn event ran), raises otherwise.
    bool readOnlyRule();
    bool noDataRule(qint32 count);
    bool outOfBoundsRule();
    bool passes(const TKey &key) const;
    // First index from "from" on, moving by step, whose key passes the filter; -1 when none.
    qint32 passingIndex(qint32 from, qint32 step) const;
    void fire(const TNotifyEvent &event);

    [[noreturn]] void raiseSystemError(const QString &action, const QString &path, int errorNumber) const;
    void writeIndexFile(bool reportSteps);
    void writeContainerBack();
    void releaseSession();
    // Appends bytes at the end of the working data file; returns their position. Truncates back and raises
    // on failure: ERDBFileError, or ERDBIndexError for a short write when shortWriteIsIndexError is set.
    qint32 appendBytes(const QByteArray &stored, bool shortWriteIsIndexError = false);
    // A new item's bytes at the end of the working data file (compressed when that is on).
    TIndex storeNewBytes(const QByteArray &bytes);
    // Enters stored bytes under key and makes them current; cuts them off again when that fails. at is the
    // key's place when the caller has just searched for it, -1 to search again.
    void indexNewItem(const TKey &key, const TIndex &entry, const QByteArray &bytes, qint32 at = -1);
    // Writes bytes over [position, position + size) of the working data file, putting the old bytes
    // back when the write fails.
    void overwriteBytes(qint32 position, const QByteArray &stored);
    // The entry's bytes, expanded when compressed. With step (1 or -1) the reads walk the keys from item
    // walkFrom on: when the bytes were not read ahead already, the items ahead in that direction are.
    QByteArray readStored(const TIndex &entry, qint32 walkFrom = 0, qint32 step = 0);
    void readAhead(qint32 from, qint32 step);
    void pumpEvents();

    QString m_fileName;
    TPassword m_password;
    std::optional<RDBFileAge> m_fileAge;
    std::unique_ptr<RDBWorkFolder> m_work;
    QString m_dataName;
    QString m_indexName;
    std::unique_ptr<RDBDataPart> m_data;
    std::vector<RDBDataPart::Range> m_aheadRanges; // kept to spare an allocation per read-ahead
    qint32 m_lastRead = -2; // the item GetItem served last; reads one step from it walk the keys
    TIndexList m_items;
    TIndexList m_admin;
    TCacheList m_cache;

    bool m_dirty = false;
    bool m_fileAssigned = false;
    qint32 m_currentIndex = 0;
    TKey m_currentKey;
    qint32 m_currentAdmin = 0;
    qint32 m_itemCount = 0;
    bool m_atFirst = false;
    bool m_atLast = false;
    bool m_editing = false;
    bool m_inserting = false;

    bool m_readOnly = false;
    bool m_fileReadOnly = false;
    bool m_saveOnClose = true;
    bool m_expandedFileNames = true;
    bool m_compression = false;
    bool m_aggressiveUpdate = false;
    bool m_autoEdit = false;
    bool m_useGrepMatch = false;
    TKey m_filter;
    bool m_filterActive = false;

    QString m_aboutAuthor;
    QString m_aboutVersion;

    qint32 m_progressStep = 1;
    TProgressOrigin m_progressKind = poLoad;
    bool m_pumping = false;
};
