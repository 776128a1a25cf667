/*
 * Tests TRDB's file handling from opening to closing: how SetFileName completes, creates, checks
 * and reopens container names; how a password is asked for and carried over; when closing writes
 * back, diverts to another name or writes nothing; and what stays on disk when a write fails or a
 * process is killed while closing. SetFileName is the entry point for all of this. A name opens a
 * container, a new name first closes the current one, and an empty name writes the open container
 * back and closes it. The fixture's path() places files in a temporary folder, and workFolders()
 * is compared before and after failed opens.
 */
#include "recordfile/RDB.h"

#include "recordfile/RDBContainer.h"
#include "tests/recordfile/test_rdb_helpers.h"

#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rdbtest;

namespace {

class FileNameTest : public RDBTest
{
};

TEST_F(FileNameTest, AMissingContainerIsCreatedEmptyAndOpened)
{
    TRDB db;
    int assigned = 0;
    db.OnFileAssigned = [&](TRDB &) { ++assigned; };
    // A missing file is created at once with the 21 bytes of an empty container, and
    // OnFileAssigned fires once.
    db.SetFileName(path(QStringLiteral("new.rdb")));
    EXPECT_EQ(assigned, 1);
    EXPECT_TRUE(db.FileAssigned());
    EXPECT_EQ(db.ItemCount(), 0);
    EXPECT_EQ(readAll(path(QStringLiteral("new.rdb"))), rdb::EmptyContainerBytes());
    EXPECT_EQ(readAll(path(QStringLiteral("new.rdb"))).size(), 21);
}

TEST_F(FileNameTest, ANameWithoutExtensionGetsRdbAndOthersKeepTheirs)
{
    struct Row
    {
        const char *given;
        const char *expected;
    };
    // A name with no extension gets ".RDB" in upper case. An existing extension, or even a bare
    // trailing dot, is kept as given.
    const Row rows[] = {
        {"profiles", "profiles.RDB"},
        {"setting.set", "setting.set"},
        {"name.", "name."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.given);
        TRDB db;
        db.SetFileName(path(QString::fromLatin1(row.given)));
        EXPECT_EQ(db.FileName(), path(QString::fromLatin1(row.expected)));
        EXPECT_TRUE(QFileInfo::exists(path(QString::fromLatin1(row.expected))));
    }
}

TEST_F(FileNameTest, ARelativeNameIsExpandedAgainstTheCurrentFolder)
{
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    TRDB db;
    db.SetFileName(QStringLiteral("relative.rdb"));
    // The current folder is restored before the check, so FileName must hold the name as it was
    // expanded when SetFileName was called.
    QDir::setCurrent(before);
    EXPECT_EQ(db.FileName(), path(QStringLiteral("relative.rdb")));
}

TEST_F(FileNameTest, TheSameNameDoesNothingAndAnotherCaseReopens)
{
    TRDB db;
    int assigned = 0;
    db.OnFileAssigned = [&](TRDB &) { ++assigned; };
    db.SetFileName(path(QStringLiteral("same.rdb")));
    // Setting the same name again neither reopens nor announces. A name that differs only in case
    // counts as a new name: it fires the handler again, and its spelling is kept.
    db.SetFileName(path(QStringLiteral("same.rdb")));
    EXPECT_EQ(assigned, 1);
    db.SetFileName(path(QStringLiteral("SAME.rdb")));
    EXPECT_EQ(assigned, 2);
    EXPECT_EQ(db.FileName(), path(QStringLiteral("SAME.rdb")));
}

TEST_F(FileNameTest, AnEmptyNameWritesBackClosesAndStillAnnounces)
{
    TRDB db;
    db.SetFileName(path(QStringLiteral("a.rdb")));
    db.AddItem("hello", "k");
    const QString work = db.WorkFolder();
    EXPECT_TRUE(QFileInfo::exists(work));
    int assigned = 0;
    db.OnFileAssigned = [&](TRDB &) { ++assigned; };
    // Closing still fires OnFileAssigned. The container is written back and its work folder
    // deleted, and SaveIndex then needs a file and raises ERDBNoFile.
    db.SetFileName(QString());
    EXPECT_EQ(assigned, 1);
    EXPECT_FALSE(db.FileAssigned());
    EXPECT_TRUE(db.FileName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_THROW(db.SaveIndex(), ERDBNoFile);

    TRDB again;
    again.SetFileName(path(QStringLiteral("a.rdb")));
    EXPECT_EQ(contents(again), (std::map<QByteArray, QByteArray>{{"k", "hello"}}));
}

TEST_F(FileNameTest, ANonContainerFailsToOpenAndLeavesNothingBehind)
{
    // A file that is not a container raises ERDBFileError naming it. No name is kept and no work
    // folder is left behind.
    writeAll(path(QStringLiteral("junk.rdb")), "this is not a container at all");
    const QStringList before = workFolders();
    TRDB db;
    try {
        db.SetFileName(path(QStringLiteral("junk.rdb")));
        FAIL() << "opened a non-container";
    } catch (const ERDBFileError &error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral("The file %1 is not a valid RDB file").arg(path(QStringLiteral("junk.rdb"))));
    }
    EXPECT_TRUE(db.FileName().isEmpty());
    EXPECT_FALSE(db.FileAssigned());
    EXPECT_EQ(workFolders(), before);
}

TEST_F(FileNameTest, ADamagedIndexIsReportedAsNotValidAndLeavesNothingBehind)
{
    const QString name = path(QStringLiteral("damaged.rdb"));
    {
        TRDB db;
        db.SetFileName(name);
        db.AddItem("payload", "k");
    }
    QByteArray bytes = readAll(name);
    // The test treats the byte eight past the index marker as the entry count and expects 1 for
    // the single item; 9 claims more entries than the index holds.
    const qsizetype count = bytes.indexOf(QByteArray("RIX\0", 4)) + 8;
    ASSERT_EQ(bytes.at(count), 1);
    bytes[count] = 9; // more entries than the index holds
    writeAll(name, bytes);
    const QStringList before = workFolders();
    TRDB db;
    try {
        db.SetFileName(name);
        FAIL() << "opened a damaged index";
    } catch (const ERDBIndexError &error) {
        // A damaged index raises ERDBIndexError with the same not-valid message, and the file is
        // left exactly as it was written.
        EXPECT_EQ(error.Message(), QStringLiteral("The file %1 is not a valid RDB file").arg(name));
    }
    EXPECT_TRUE(db.FileName().isEmpty());
    EXPECT_EQ(workFolders(), before);
    EXPECT_EQ(readAll(name), bytes);
}

TEST_F(FileNameTest, AContainerThatCannotBeCreatedNamesTheFileAndTheReason)
{
    TRDB db;
    const QString name = path(QStringLiteral("missing-folder/x.rdb"));
    try {
        db.SetFileName(name);
        FAIL() << "created a file in a missing folder";
    } catch (const ERDBFileError &error) {
        EXPECT_TRUE(error.Message().contains(name)) << error.what();
        // The message must name the file and run more than ten characters past the name, so some
        // reason follows it.
        EXPECT_GT(error.Message().size(), name.size() + 10) << error.what();
    }
    EXPECT_TRUE(db.FileName().isEmpty());
}

// ---------------------------------------------------------------------------------------------------------

struct RoundTrip
{
    const char *name;
    bool compression;
    QByteArray password;
};

// Lets gtest print a variant by its name instead of by its bytes.
void PrintTo(const RoundTrip &row, std::ostream *out) { *out << row.name; }

class RoundTripTest : public RDBTest, public ::testing::WithParamInterface<RoundTrip>
{
};

TEST_P(RoundTripTest, ItemsSurviveChangesDeletesAndReopening)
{
    const RoundTrip row = GetParam();
    const QString name = path(QStringLiteral("round.rdb"));
    const QByteArray big = patterned(70000, 'a');
    {
        TRDB db;
        db.SetCompression(row.compression);
        db.SetFileName(name);
        // The password is set after the container is opened, so an open container can be made
        // protected.
        db.SetPassword(row.password);
        db.AddItem("first", "alpha");
        db.AddItem(big, "big");
        db.AddItem("to be deleted", "gone");
        db.AddItem("0123456789", "shrinks");
        db.AddItem("ab", "grows");
        db.AddAdminItem("Admin.One", QByteArray("\x01\x02\x03", 3));
        ASSERT_TRUE(db.FindKey("shrinks"));
        // "shrinks" gets shorter and "grows" grows from 2 to 5000 bytes, so both kinds of rewrite
        // are covered before the delete.
        db.ChangeItem("01");
        ASSERT_TRUE(db.FindKey("grows"));
        db.ChangeItem(patterned(5000, 'q'));
        ASSERT_TRUE(db.FindKey("gone"));
        db.DeleteCurrent();
        db.SaveIndex();
        // SaveIndex writes every pending change, so nothing is left dirty.
        EXPECT_FALSE(db.Dirty());
        db.SetFileName(QString());
    }
    const QByteArray bytes = readAll(name);
    // Bytes 4 to 7 carry "RPW\0" only in a protected container, and the key "alpha" shows up in
    // the raw bytes only when it is not protected.
    EXPECT_EQ(bytes.mid(4, 4) == QByteArray("RPW\0", 4), !row.password.isEmpty());
    if (row.password.isEmpty())
        EXPECT_TRUE(bytes.contains("alpha"));
    else
        EXPECT_FALSE(bytes.contains("alpha"));

    TRDB db;
    int asked = 0;
    // The password is asked for only when the container is protected, and only once.
    db.OnDemandPassword = [&](TRDB &, TPassword &password) {
        ++asked;
        password = row.password;
    };
    db.SetFileName(name);
    EXPECT_EQ(asked, row.password.isEmpty() ? 0 : 1);
    const std::map<QByteArray, QByteArray> expected = {
        {"alpha", "first"}, {"big", big}, {"grows", patterned(5000, 'q')}, {"shrinks", "01"}};
    EXPECT_EQ(contents(db), expected);
    // The admin item was added as "Admin.One"; the lookup ignores case.
    ASSERT_TRUE(db.FindAdminItem("admin.one"));
    EXPECT_EQ(db.ReadAdminData(), QByteArray("\x01\x02\x03", 3));
    // Reopened protected, it is written protected again.
    db.SetFileName(QString());
    EXPECT_EQ(readAll(name).mid(4, 4) == QByteArray("RPW\0", 4), !row.password.isEmpty());
}

// The generator names each instantiation after its row's name.
INSTANTIATE_TEST_SUITE_P(Variants, RoundTripTest,
                         ::testing::Values(RoundTrip{"Plain", false, {}}, RoundTrip{"Compressed", true, {}},
                                           RoundTrip{"Protected", false, "secret"},
                                           RoundTrip{"CompressedAndProtected", true, "s3cr3t!"},
                                           RoundTrip{"ProtectedByAPasswordPast255Bytes", false,
                                                     QByteArray(300, 'p') + "tail"}),
                         [](const auto &variant) { return std::string(variant.param.name); });

class PasswordTest : public RDBTest
{
protected:
    // Leaves a container protected by "right" that holds one item, "payload" under "k".
    void makeProtected(const QString &name)
    {
        TRDB db;
        db.SetFileName(name);
        db.SetPassword("right");
        db.AddItem("payload", "k");
        db.SetFileName(QString());
    }
};

TEST_F(PasswordTest, WrongMissingAndEmptyAnswersAreRefusedAndLeaveNothingOpen)
{
    const QString name = path(QStringLiteral("locked.rdb"));
    makeProtected(name);
    const QStringList before = workFolders();
    struct Row
    {
        const char *name;
        bool assign;
        QByteArray answer;
    };
    // A wrong answer, an empty answer and a missing handler must each raise ERDBInvalidPW. Each
    // leaves a fresh object with no name, no protection flag and no new work folder.
    const Row rows[] = {{"wrong", true, "wrong"}, {"empty", true, {}}, {"no handler", false, {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TRDB db;
        if (row.assign)
            db.OnDemandPassword = [&](TRDB &, TPassword &password) { password = row.answer; };
        try {
            db.SetFileName(name);
            FAIL() << "opened with a bad password";
        } catch (const ERDBInvalidPW &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("The password you have provided is invalid"));
        }
        EXPECT_TRUE(db.FileName().isEmpty());
        EXPECT_FALSE(db.PasswordProtected());
        EXPECT_EQ(workFolders(), before);
    }
}

TEST_F(PasswordTest, AFailedPasswordIsNeitherReusedNorWrittenIntoTheNextContainer)
{
    const QString locked = path(QStringLiteral("locked.rdb"));
    const QString plain = path(QStringLiteral("plain.rdb"));
    makeProtected(locked);
    TRDB db;
    int asked = 0;
    QByteArray answer = "wrong";
    db.OnDemandPassword = [&](TRDB &, TPassword &password) {
        ++asked;
        password = answer;
    };
    EXPECT_THROW(db.SetFileName(locked), ERDBInvalidPW);
    db.SetFileName(plain);
    db.AddItem("open", "x");
    db.SetFileName(QString());
    // The plain container's first eight bytes carry no "RPW\0", so the refused password was not
    // carried into it. asked reaches 2 because only the two opens of the locked file ask.
    EXPECT_EQ(readAll(plain).left(8), QByteArray("RDB\0\x04\0\0\0", 8));
    answer = "right";
    db.SetFileName(locked);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(contents(db), (std::map<QByteArray, QByteArray>{{"k", "payload"}}));
}

// ---------------------------------------------------------------------------------------------------------

class ClosingTest : public RDBTest
{
};

TEST_F(ClosingTest, AReadOnlyContainerIsNeverWrittenAndTheNextOneIsWritable)
{
    const QString locked = path(QStringLiteral("ro.rdb"));
    {
        TRDB db;
        db.SetFileName(locked);
        db.AddItem("kept", "k");
    }
    // Taking away write permission makes the container open read-only.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup));
    const QByteArray before = readAll(locked);
    const auto ageBefore = RDBReadFileAge(locked);

    TRDB db;
    db.SetFileName(locked);
    EXPECT_TRUE(db.ReadOnly());
    try {
        db.AddItem("new", "n");
        FAIL() << "wrote to a read-only container";
    } catch (const ERDBReadOnly &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("%1 is marked as read-only").arg(locked));
    }
    const QString work = db.WorkFolder();
    // Switching to another container removes the work folder without writing: the bytes and the
    // file age stay the same. The next container is writable again.
    db.SetFileName(path(QStringLiteral("rw.rdb")));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(readAll(locked), before);
    EXPECT_EQ(RDBReadFileAge(locked), ageBefore);
    EXPECT_FALSE(db.ReadOnly());
    db.AddItem("fine", "n");
}

TEST_F(ClosingTest, WithoutSaveOnCloseOnlyWhatWasSavedSurvives)
{
    const QString name = path(QStringLiteral("s.rdb"));
    {
        TRDB db;
        // With SaveOnClose off, the close at the end of the block writes nothing, so "two", added
        // after the last SaveIndex, is lost.
        db.SetSaveOnClose(false);
        db.SetFileName(name);
        db.AddItem("one", "saved");
        db.SaveIndex();
        db.AddItem("two", "unsaved");
    }
    TRDB db;
    db.SetFileName(name);
    EXPECT_EQ(contents(db), (std::map<QByteArray, QByteArray>{{"saved", "one"}}));
}

TEST_F(ClosingTest, SaveIndexWithNothingChangedWritesNothing)
{
    TRDB db;
    db.SetFileName(path(QStringLiteral("n.rdb")));
    int reports = 0;
    db.ProgressUpdate = [&](TRDB &, TPercentage, TProgressOrigin) { ++reports; };
    // Progress reports stand in for writing: an unchanged container reports none, and one change
    // makes SaveIndex report.
    db.SaveIndex();
    EXPECT_EQ(reports, 0);
    db.AddItem("x", "x");
    db.SaveIndex();
    EXPECT_GT(reports, 0);
}

TEST_F(ClosingTest, ProgressIsReportedForLoadingAndClosing)
{
    const QString name = path(QStringLiteral("progress.rdb"));
    {
        TRDB db;
        db.SetFileName(name);
        // Five items, keyed 'a' to 'e'.
        for (char c = 'a'; c < 'f'; ++c)
            db.AddItem("v", QByteArray(1, c));
    }
    TRDB db;
    std::vector<std::pair<int, int>> reports;
    db.ProgressUpdate = [&](TRDB &, TPercentage percent, TProgressOrigin kind) {
        reports.emplace_back(percent, kind);
    };
    db.SetFileName(name);
    // The sequences are compared exactly, so any change to how often progress is reported, or with
    // which percentages, breaks this test.
    EXPECT_EQ(reports,
              (std::vector<std::pair<int, int>>{
                  {10, poLoad}, {20, poLoad}, {30, poLoad}, {40, poLoad}, {50, poLoad}, {0, poLoad}}));
    reports.clear();
    db.SetFileName(QString());
    EXPECT_EQ(reports,
              (std::vector<std::pair<int, int>>{
                  {0, poClose}, {10, poClose}, {20, poClose}, {30, poClose}, {40, poClose}, {0, poClose}}));
}

TEST_F(ClosingTest, AProgressHandlerThatChangesItemsLeavesAConsistentIndex)
{
    const QString name = path(QStringLiteral("reentry.rdb"));
    struct Row
    {
        const char *name;
        TProgressOrigin kind;
    };
    // On the first report of the chosen kind, the handler deletes 20 of the 30 items starting at
    // index 0 and adds "late" under "zz", so the reopened container must hold 30 - 20 + 1 = 11
    // items.
    for (const Row &row : {Row{"saving", poSave}, Row{"closing", poClose}}) {
        SCOPED_TRACE(row.name);
        QFile::remove(name);
        {
            TRDB db;
            db.SetFileName(name);
            for (int i = 0; i < 30; ++i)
                db.AddItem(QByteArray::number(i), "k" + QByteArray::number(100 + i));
            bool changed = false;
            db.ProgressUpdate = [&](TRDB &sender, TPercentage, TProgressOrigin kind) {
                if (kind != row.kind || changed)
                    return;
                changed = true;
                sender.GoToIndex(0);
                for (int i = 0; i < 20; ++i)
                    sender.DeleteCurrent();
                sender.AddItem("late", "zz");
            };
            if (row.kind == poSave) {
                db.SaveIndex();
                // The index was saved before the handler's changes took effect, so they stay
                // pending until the close writes them.
                EXPECT_TRUE(db.Dirty()); // the handler's changes are not in the saved index yet
            }
            db.SetFileName(QString());
            EXPECT_TRUE(changed);
        }
        TRDB db;
        db.SetFileName(name);
        EXPECT_EQ(db.ItemCount(), 11);
        ASSERT_TRUE(db.FindKey("zz"));
        QByteArray bytes;
        db.GetItem(bytes);
        EXPECT_EQ(bytes, QByteArray("late"));
    }
}

TEST_F(ClosingTest, CaseSensitivityBelongsToEachContainer)
{
    const QString sensitive = path(QStringLiteral("cs.rdb"));
    {
        TRDB db;
        db.SetFileName(sensitive);
        // An admin item "RDBCaseSensitive" holding the byte 1 makes this container compare keys
        // with case.
        db.AddAdminItem("RDBCaseSensitive", QByteArray(1, '\x01'));
        db.AddItem("lower", "abc");
    }
    TRDB db;
    db.SetFileName(sensitive);
    EXPECT_TRUE(db.CaseSensitive());
    db.AddItem("upper", "ABC");
    EXPECT_EQ(db.ItemCount(), 2);
    // The next container opened by the same object compares without case again, so "ABC" clashes
    // with "abc" and raises ERDBIndexError.
    db.SetFileName(path(QStringLiteral("ci.rdb")));
    EXPECT_FALSE(db.CaseSensitive());
    db.AddItem("lower", "abc");
    EXPECT_THROW(db.AddItem("upper", "ABC"), ERDBIndexError);
}

struct OverwriteRow
{
    const char *name;
    bool assign;
    bool answer;
    bool overwritten;
};

TEST_F(ClosingTest, AContainerChangedOnDiskIsOverwrittenOnlyWithConsent)
{
    const OverwriteRow rows[] = {
        {"no handler", false, false, false},
        {"handler says no", true, false, false},
        {"handler says yes", true, true, true},
    };
    for (const OverwriteRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own folder, so the diverted name "1.shared.rdb" is always free.
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("shared.rdb"));
        {
            TRDB db;
            db.SetFileName(name);
            db.AddItem("theirs", "k");
        }
        TRDB db;
        int asked = 0;
        if (row.assign) {
            db.BeforeOverWrite = [&](TRDB &, bool &ok) {
                ++asked;
                ok = row.answer;
            };
        }
        db.SetFileName(name);
        // Someone else rewrites the container at once, with the same size: only the time in nanoseconds or
        // the file's identity tells.
        QByteArray other = readAll(name);
        // One letter of "theirs" is changed, so the size stays the same.
        other[other.indexOf("theirs")] = 'T';
        writeAll(name, other);
        // The only item, "k", is current after opening.
        db.ChangeItem("mine!!");
        db.SetFileName(QString());
        EXPECT_EQ(asked, row.assign ? 1 : 0);
        const QString diverted = dir.filePath(QStringLiteral("1.shared.rdb"));
        // Without consent, whether refused or never asked, the session is written to
        // "1.shared.rdb" and the original keeps the other writer's bytes; with consent the
        // original is overwritten.
        EXPECT_EQ(QFileInfo::exists(diverted), !row.overwritten);
        EXPECT_EQ(readAll(name) == other, !row.overwritten);
        TRDB check;
        check.SetFileName(row.overwritten ? name : diverted);
        EXPECT_EQ(contents(check), (std::map<QByteArray, QByteArray>{{"k", "mine!!"}}));
    }
}

TEST_F(ClosingTest, ADivertedContainerSkipsNamesThatAreTaken)
{
    const QString name = path(QStringLiteral("setting.set"));
    writeAll(path(QStringLiteral("1.setting.set")), "occupied");
    TRDB db;
    db.SetFileName(name);
    // Deleting the file on disk counts as a change made by someone else. There is no
    // BeforeOverWrite handler, so the close diverts.
    QFile::remove(name);
    db.AddItem("x", "x");
    db.SetFileName(QString());
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_EQ(readAll(path(QStringLiteral("1.setting.set"))), QByteArray("occupied"));
    // The diverted name puts one more "1." in front for each name that is taken. The occupied file
    // stays untouched, and the deleted original is not written again.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("1.1.setting.set"))));
}

// ---------------------------------------------------------------------------------------------------------
// Failing writes: the file size limit makes every write past N bytes of any file fail, as a full device does.

class CrashSafetyTest : public RDBTest
{
protected:
    std::map<QByteArray, QByteArray> oldItems() const
    {
        // Two items of 3000 bytes each that a freshly made container holds.
        return {{"a", patterned(3000, 'a')}, {"b", patterned(3000, 'b')}};
    }
    void makeOld(const QString &name, const QByteArray &password = {})
    {
        TRDB db;
        db.SetFileName(name);
        db.SetPassword(password);
        for (const auto &[key, bytes] : oldItems())
            db.AddItem(bytes, key);
    }
};

TEST_F(CrashSafetyTest, AFailedCloseKeepsTheOldContainerAndTheSessionForARetry)
{
    const QString name = path(QStringLiteral("c.rdb"));
    for (const QByteArray &password : {QByteArray(), QByteArray("pw")}) {
        SCOPED_TRACE(password.isEmpty() ? "plain" : "protected");
        QFile::remove(name);
        makeOld(name, password);
        const auto answer = [&](TRDB &, TPassword &given) { given = password; };
        const qint64 oldSize = readAll(name).size();
        // The limits run from 0 up to more than the old file's size, so the close fails at
        // different points of its writing.
        for (rlim_t limit : {rlim_t(0), rlim_t(10), rlim_t(100), rlim_t(3000), rlim_t(oldSize + 100)}) {
            SCOPED_TRACE(limit);
            const QByteArray old = readAll(name);
            TRDB db;
            db.OnDemandPassword = answer;
            db.SetFileName(name);
            db.AddItem(patterned(2000, 'n'), "new");
            const QString work = db.WorkFolder();
            bool raised = false;
            {
                FileSizeLimit fail(limit);
                try {
                    // Only this close runs under the limit; the retry further down runs after the
                    // block has ended.
                    db.SetFileName(QString());
                } catch (const ERDBError &) {
                    raised = true;
                }
            }
            EXPECT_TRUE(raised);
            EXPECT_EQ(readAll(name), old);
            EXPECT_EQ(db.FileName(), name);
            EXPECT_TRUE(db.FileAssigned());
            EXPECT_TRUE(QFileInfo::exists(work));
            // Hidden files are listed too, so no temporary file may be left next to c.rdb.
            EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("c.rdb")});
            ASSERT_TRUE(db.FindKey("new"));
            QByteArray bytes;
            db.GetItem(bytes);
            EXPECT_EQ(bytes, patterned(2000, 'n'));

            db.SetFileName(QString());
            EXPECT_FALSE(QFileInfo::exists(work));
            TRDB check;
            check.OnDemandPassword = answer;
            check.SetFileName(name);
            EXPECT_EQ(check.PasswordProtected(), !password.isEmpty());
            std::map<QByteArray, QByteArray> expected = oldItems();
            expected["new"] = patterned(2000, 'n');
            EXPECT_EQ(contents(check), expected);
            // Deleting "new" means the check object writes the old items back when it goes out of
            // scope, so the next limit starts from the same contents.
            check.FindKey("new");
            check.DeleteCurrent();
        }
    }
}

TEST_F(CrashSafetyTest, AFailedAddLeavesNoKeyAndAFailedChangeKeepsTheOldItem)
{
    TRDB db;
    db.SetFileName(path(QStringLiteral("w.rdb")));
    db.AddItem("small", "k");
    const qint64 size = db.DataSize();
    int raised = 0;
    {
        // The limit sits ten bytes above the current data size, too little for either 100-byte
        // write.
        FileSizeLimit fail(rlim_t(size + 10));
        try {
            db.AddItem(patterned(100, 'x'), "phantom");
        } catch (const ERDBFileError &) {
            ++raised;
        }
        db.FindKey("k");
        try {
            db.ChangeItem(patterned(100, 'y'));
        } catch (const ERDBFileError &) {
            ++raised;
        }
    }
    EXPECT_EQ(raised, 2);
    EXPECT_FALSE(db.FindKey("phantom"));
    EXPECT_EQ(db.ItemCount(), 1);
    // DataSize is unchanged after both failures, so no file space from the failed writes is kept.
    EXPECT_EQ(db.DataSize(), size);
    ASSERT_TRUE(db.FindKey("k"));
    QByteArray bytes;
    db.GetItem(bytes);
    EXPECT_EQ(bytes, QByteArray("small"));
}

TEST_F(CrashSafetyTest, FailedAdminWritesNameTheFileInTheirOwnErrorClasses)
{
    TRDB db;
    const QString file = path(QStringLiteral("admin.rdb"));
    db.SetFileName(file);
    db.AddAdminItem("A", "small");
    const qint64 size = db.DataSize();
    QString addError;
    QString changeError;
    {
        FileSizeLimit fail(rlim_t(size + 10));
        try {
            db.AddAdminItem("B", patterned(100, 'x'));
        } catch (const ERDBFileError &) {
            // The add must arrive as ERDBIndexError carrying the message; an ERDBFileError is
            // recorded here as its class name and fails the comparison below.
            addError = QStringLiteral("ERDBFileError");
        } catch (const ERDBIndexError &error) {
            addError = error.Message();
        }
        db.FindAdminItem("A");
        try {
            db.ChangeAdminItem(patterned(100, 'y'));
        } catch (const ERDBFileError &error) {
            changeError = error.Message();
        }
    }
    const QString expected = QStringLiteral("Unable to extend the file %1").arg(file);
    EXPECT_EQ(addError, expected);
    EXPECT_EQ(changeError, expected);
    EXPECT_FALSE(db.FindAdminItem("B"));
    EXPECT_EQ(db.DataSize(), size);
    ASSERT_TRUE(db.FindAdminItem("A"));
    EXPECT_EQ(db.ReadAdminData(), QByteArray("small"));
}

TEST_F(CrashSafetyTest, AChildKilledWhileClosingLeavesTheOldOrTheNewContainerWhole)
{
    const QString name = path(QStringLiteral("k.rdb"));
    makeOld(name, "pw");
    std::map<QByteArray, QByteArray> fresh = oldItems();
    fresh["a"] = patterned(3000, 'z');
    // Forty new items of 20000 bytes each, and a changed "a", make the new container much larger
    // than the old one.
    for (int i = 0; i < 40; ++i)
        fresh[QByteArray("n") + QByteArray::number(i)] = patterned(20000, char('c' + i % 20));

    int sawOld = 0;
    int sawNew = 0;
    for (int delayUs : {0, 200, 500, 1000, 2000, 3000, 5000, 8000, 12000, 20000}) {
        SCOPED_TRACE(delayUs);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // In the child, the new items are written first. Then one byte goes through the pipe, and
        // the close starts.
        if (child == 0) {
            ::close(ready[0]);
            TRDB db;
            db.OnDemandPassword = [](TRDB &, TPassword &password) { password = "pw"; };
            db.SetFileName(name);
            for (const auto &[key, bytes] : fresh) {
                if (db.FindKey(key))
                    db.ChangeItem(bytes);
                else
                    db.AddItem(bytes, key);
            }
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(2);
            db.SetFileName(QString());
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child has finished its edits, so each kill lands during the close or
        // after it.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(useconds_t(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        TRDB check;
        check.OnDemandPassword = [](TRDB &, TPassword &password) { password = "pw"; };
        check.SetCacheSize(1024);
        // Opening read-only lets the check read the container without writing to it.
        check.SetReadOnly(true);
        check.SetFileName(name);
        const auto items = contents(check);
        // The contents must be exactly the old set or exactly the new one. After the new set, the
        // old container is rebuilt so the next delay starts from it.
        if (items == oldItems()) {
            ++sawOld;
        } else {
            EXPECT_EQ(items, fresh);
            ++sawNew;
            check.SetFileName(QString());
            QFile::remove(name);
            makeOld(name, "pw");
        }
    }
    EXPECT_EQ(sawOld + sawNew, 10);
}

} // namespace
