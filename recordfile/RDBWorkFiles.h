#pragma once

#include <QString>

#include <optional>
#include <vector>

// File-system services of an open container: its private working folder, the identity test that notices a
// container rewritten behind our back, and the durable replacement of a container by a new one.

// What identifies one version of a file: a rewrite changes at least one of these, also within one second.
struct RDBFileAge
{
    qint64 mtimeNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const RDBFileAge &) const = default;
};

// Empty when the file does not exist.
std::optional<RDBFileAge> RDBReadFileAge(const QString &path);
// The same for an open descriptor; empty when fstat fails.
std::optional<RDBFileAge> RDBReadFileAge(int fd);

// What tells whether the bytes of an open file are still those that were read: its length and its
// modification and change times (nanoseconds). A write moves the change time even when the modification
// time is set back afterwards; so do a chmod, a chown and a new link, which are taken for a change too. Only
// a change time that moved as the link count dropped is excused: an unlink, or a rename over the file's name.
struct RDBFileState
{
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    quint64 links = 0;
};

// Empty when fstat fails.
std::optional<RDBFileState> RDBReadFileState(int fd);
// now holds the same bytes as then (see RDBFileState).
bool RDBSameBytes(const RDBFileState &then, const RDBFileState &now);
// Returns once the clock the file system stamps files with has passed the file's last change, so that any
// later write gives it another time, even on a kernel that stamps with a coarse clock tick. Waits one tick
// at most for a file changed just now, and gives up after a second.
void RDBWaitPastLastChange(const RDBFileState &state);

// Removes the new containers (".RDD…-<pid>.tmp") that a close killed midway left in folder. A file is
// removed only when its owner is gone: the process named in it does not exist and no one holds the lock a
// writer keeps on its file from creation to rename. Never fails.
void RDBRemoveStaleTempFiles(const QString &folder);
// Removes from the temporary folder the working folders ("tallix-rdb-…-<pid>") of processes that ended
// with a container open, by the same owner test: a working folder's owner locks it for its whole life.
// Folders named without a process id are left alone: nothing tells whether their owner lives. Never fails.
void RDBRemoveStaleWorkFolders();

// The file carries no write permission bit at all: the counterpart of a read-only attribute.
bool RDBHasReadOnlyAttribute(const QString &path);

// Text of a system error number, for messages.
QString RDBSystemReason(int errorNumber);

// The working files of one open container. The folder ("tallix-rdb-<hex>-<pid>" in the temporary folder,
// mode 0700 whatever the umask) is locked (flock) by its owner for its whole life, so
// RDBRemoveStaleWorkFolders can tell the folder of a killed process from a live one. Named files in it are
// made with mode 0600. Hidden files (memfd) are memory of the process, never a file on a disk, so a process
// that ends in any way (SIGKILL included) leaves none of their bytes behind; each is reached through a path
// (/proc/self/fd/<n>) that opens it while the object lives, so code that opens working files by name takes
// either kind. The folder, its files and the hidden files go when the object dies.
class RDBWorkFolder
{
public:
    RDBWorkFolder();
    ~RDBWorkFolder();
    RDBWorkFolder(const RDBWorkFolder &) = delete;
    RDBWorkFolder &operator=(const RDBWorkFolder &) = delete;

    bool IsValid() const { return !m_path.isEmpty(); }
    // errno of a failed creation.
    int CreationError() const { return m_error; }
    QString Path() const { return m_path; }

    // Creates a new empty file (mode 0600, exclusive creation) named by the first three characters of
    // prefix, a unique hexadecimal number and ".tmp"; returns its full name, or empty when none could be
    // made.
    QString MakeTempName(const QString &prefix);
    // Creates a new empty hidden file; returns the path that opens it, or empty when none could be made.
    QString MakeHiddenFile(const QString &prefix);
    bool IsHidden(const QString &name) const { return hiddenDescriptor(name) >= 0; }
    // Puts source in target's place, both named or both hidden; false with errno set when it cannot, in
    // which case both are as they were. What has target open keeps the old bytes, as after a rename.
    bool MoveOver(const QString &source, const QString &target);
    // Removes a named or hidden file of the folder.
    void Remove(const QString &name);

private:
    int hiddenDescriptor(const QString &name) const;

    QString m_path;
    int m_lock = -1;
    int m_error = 0;
    std::vector<int> m_hidden;
};

// Writes a file beside its target and puts it in the target's place so that a crash at any moment leaves
// either the old or the new file whole: the bytes are synced before the rename and the folder after it.
// Destroying an uncommitted object removes the new file. The new file is named ".RDD<hex>-<pid>.tmp" and
// locked (flock) by its writer until it is renamed or removed, so RDBRemoveStaleTempFiles can tell a file
// whose writer was killed from one still being written.
class RDBDurableFile
{
public:
    explicit RDBDurableFile(QString target);
    ~RDBDurableFile();
    RDBDurableFile(const RDBDurableFile &) = delete;
    RDBDurableFile &operator=(const RDBDurableFile &) = delete;

    // Creates the new file beside the target; false (errno in Error()) when it cannot.
    bool Create();
    QString TempName() const { return m_tempName; }
    // Syncs, renames over the target and syncs the folder; false with errno in Error() on failure. A failure
    // before the rename leaves the target untouched; one of the folder sync leaves the new file in place.
    bool Commit();
    void Discard();
    int Error() const { return m_error; }
    // The new file has taken the target's place (also when the folder sync then failed).
    bool Renamed() const { return m_renamed; }

private:
    void unlock();

    QString m_target;
    QString m_tempName;
    int m_lock = -1;
    int m_error = 0;
    bool m_renamed = false;
};

// fsync of a whole file by name; false with errno set on failure.
bool RDBSyncFile(const QString &path);
