/*
 * Exercises the TRDB record database through its public API: adding, changing and reading items,
 * the order in which events and virtual steps fire, editing states, the warn-or-raise rules,
 * filtered navigation and admin items. RecordingRDB appends the name of every event handler and
 * overridden step to one shared log, so each test clears the log and compares it with an expected
 * sequence. ItemsTest assigns a file under the fixture's path(), and NavigationTest seeds five
 * sorted keys into that file before each test. Tests that check persistence let an inner TRDB go
 * out of scope before a second one opens the same file.
 */
#include "recordfile/RDB.h"

#include "tests/recordfile/test_rdb_helpers.h"

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace rdbtest;

namespace {

// Records every event and every virtual step in the order they run.
class RecordingRDB : public TRDB
{
public:
    // Event handlers are assigned here; the Do* overrides below add the steps, so one log shows
    // both in call order.
    RecordingRDB()
    {
        // Builds a handler that ignores its TRDB argument and logs into this object; name points
        // at a string literal, so the pointer stays valid.
        const auto record = [this](const char *name) {
            return [this, name](TRDB &) { log.push_back(name); };
        };
        BeforeInsert = record("BeforeInsert");
        AfterInsert = record("AfterInsert");
        BeforeEdit = record("BeforeEdit");
        AfterEdit = record("AfterEdit");
        BeforePost = record("BeforePost");
        AfterPost = record("AfterPost");
        BeforeCancel = record("BeforeCancel");
        AfterCancel = record("AfterCancel");
        BeforeDelete = record("BeforeDelete");
        AfterDelete = record("AfterDelete");
        OnAdded = record("OnAdded");
        OnChanged = record("OnChanged");
        OnDeleted = record("OnDeleted");
        OnFound = record("OnFound");
        OnNavigate = record("OnNavigate");
        OnFileAssigned = record("OnFileAssigned");
    }
    // Each override logs before delegating to TRDB, so a step appears between its Before and After
    // events.
    void DoInsert() override
    {
        log.push_back("DoInsert");
        TRDB::DoInsert();
    }
    void DoEdit() override
    {
        log.push_back("DoEdit");
        TRDB::DoEdit();
    }
    void DoPost() override
    {
        log.push_back("DoPost");
        TRDB::DoPost();
    }
    void DoCancel() override
    {
        log.push_back("DoCancel");
        TRDB::DoCancel();
    }
    void DoDelete() override
    {
        log.push_back("DoDelete");
        TRDB::DoDelete();
    }

    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

class ItemsTest : public RDBTest
{
protected:
    // Assigning a file name is what opens the database; without it every item operation raises
    // ERDBNoFile.
    void open(TRDB &db, const QString &name = QStringLiteral("items.rdb")) { db.SetFileName(path(name)); }
    // Keys a, b, c arrive in sorted order and land at indexes 0, 1 and 2.
    void addThree(TRDB &db)
    {
        db.AddItem("1", "a");
        db.AddItem("2", "b");
        db.AddItem("3", "c");
    }
};

TEST_F(ItemsTest, ANewDatabaseHasItsDefaults)
{
    TRDB db;
    EXPECT_EQ(db.AboutVersion(), QStringLiteral("2.11"));
    EXPECT_FALSE(db.AboutAuthor().isEmpty());
    EXPECT_LE(db.AboutAuthor().size(), 40);
    // The setter is accepted but ignored: the version still reads 2.11.
    db.SetAboutVersion(QStringLiteral("9"));
    EXPECT_EQ(db.AboutVersion(), QStringLiteral("2.11"));
    EXPECT_EQ(db.CacheSize(), 65536);
    EXPECT_EQ(db.CacheFrequency(), 0);
    EXPECT_TRUE(db.SaveOnClose());
    EXPECT_TRUE(db.ExpandedFileNames());
    EXPECT_FALSE(db.ReadOnly());
    EXPECT_FALSE(db.Compression());
    EXPECT_FALSE(db.UseGrepMatch());
    EXPECT_FALSE(db.AggressiveUpdate());
    EXPECT_TRUE(db.FileName().isEmpty());
    EXPECT_EQ(db.CurrentIndex(), 0);
    EXPECT_EQ(db.ItemCount(), 0);
}

TEST_F(ItemsTest, OperationsWithoutAFileRaiseNoFile)
{
    TRDB db;
    QByteArray bytes;
    const std::vector<std::pair<const char *, std::function<void()>>> rows = {
        {"AddItem", [&] { db.AddItem("x", "k"); }},
        {"ChangeItem", [&] { db.ChangeItem("x"); }},
        {"GetItem", [&] { db.GetItem(bytes); }},
        {"DeleteCurrent", [&] { db.DeleteCurrent(); }},
        {"AddAdminItem", [&] { db.AddAdminItem("k", "x"); }},
        {"SaveIndex", [&] { db.SaveIndex(); }},
    };
    // FAIL runs only if the call returned normally; any exception other than ERDBNoFile escapes
    // the loop and fails the test.
    for (const auto &[name, run] : rows) {
        SCOPED_TRACE(name);
        try {
            run();
            FAIL() << "no exception";
        } catch (const ERDBNoFile &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Illegal operation - no file assigned"));
        }
    }
}

TEST_F(ItemsTest, AddingMakesTheItemCurrentAndFiresAddedThenNavigate)
{
    RecordingRDB db;
    open(db);
    // Setting the file name fired OnFileAssigned, so the log is cleared before the adds.
    db.log.clear();
    db.AddItem("bee", "b");
    // Key a sorts before b, so the new item becomes current at index 0, not at the end.
    db.AddItem("ant", "a");
    EXPECT_EQ(db.log, (Log{"OnAdded", "OnNavigate", "OnAdded", "OnNavigate"}));
    EXPECT_EQ(db.CurrentIndex(), 0);
    EXPECT_EQ(db.CurrentKey(), TKey("a"));
    EXPECT_EQ(db.ItemCount(), 2);
    EXPECT_TRUE(db.Dirty());
}

TEST_F(ItemsTest, AKeyDifferingOnlyInCaseIsADuplicate)
{
    TRDB db;
    open(db);
    db.AddItem("1", "Alpha");
    db.AddItem("2", "beta");
    ASSERT_EQ(db.CurrentIndex(), 1);
    try {
        // Keys compare without case, so ALPHA collides with Alpha; the failed add leaves beta
        // current and the count at 2.
        db.AddItem("3", "ALPHA");
        FAIL() << "duplicate accepted";
    } catch (const ERDBIndexError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Duplicate keys are not allowed"));
    }
    EXPECT_EQ(db.CurrentIndex(), 1);
    EXPECT_EQ(db.ItemCount(), 2);
}

TEST_F(ItemsTest, AShorterChangeStaysInPlaceAndALongerOneIsAppended)
{
    TRDB db;
    open(db);
    db.AddItem("0123456789", "k");
    const qint64 size = db.DataSize();
    // Five bytes fit in the ten-byte slot, so DataSize is unchanged; once shrunk, the ten-byte
    // change no longer fits and adds 10 to DataSize.
    db.ChangeItem("01234");
    EXPECT_EQ(db.DataSize(), size);
    db.ChangeItem("0123456789");
    EXPECT_EQ(db.DataSize(), size + 10);
    QByteArray bytes;
    db.GetItem(bytes);
    EXPECT_EQ(bytes, QByteArray("0123456789"));
}

TEST_F(ItemsTest, ReadingAnItemTwiceAfterOpeningHitsTheCacheOnce)
{
    {
        TRDB db;
        open(db);
        db.AddItem("cached", "k");
    }
    TRDB db;
    open(db);
    QByteArray bytes;
    db.GetItem(bytes);
    db.GetItem(bytes);
    EXPECT_EQ(bytes, QByteArray("cached"));
    // Two reads with one cache hit give 50.
    EXPECT_EQ(db.CacheFrequency(), 50);
    // 99 is not stored; the property reads back 0.
    db.SetCacheFrequency(99);
    EXPECT_EQ(db.CacheFrequency(), 0);
}

TEST_F(ItemsTest, WrappersRunBeforeStepAfter)
{
    RecordingRDB db;
    open(db);
    addThree(db);
    struct Row
    {
        const char *name;
        std::function<void()> run;
        Log expected;
    };
    const Row rows[] = {
        {"insert", [&] { db.BeginInsert(); }, {"BeforeInsert", "DoInsert", "AfterInsert"}},
        {"edit", [&] { db.BeginEdit(); }, {"BeforeEdit", "DoEdit", "AfterEdit"}},
        {"post", [&] { db.PostChanges(); }, {"BeforePost", "DoPost", "AfterPost"}},
        {"cancel", [&] { db.CancelChanges(); }, {"BeforeCancel", "DoCancel", "AfterCancel"}},
        {"delete last",
         [&] { db.GoToIndex(2), db.log.clear(), db.DeleteCurrent(); },
         {"BeforeDelete", "DoDelete", "OnNavigate", "OnDeleted", "AfterDelete"}},
        {"delete first",
         [&] { db.GoToIndex(0), db.log.clear(), db.DeleteCurrent(); },
         {"BeforeDelete", "DoDelete", "OnDeleted", "AfterDelete"}},
        {"find", [&] { db.FindKey("B"); }, {"OnNavigate", "OnFound"}},
        {"change", [&] { db.ChangeItem("x"); }, {"OnChanged"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        db.log.clear();
        row.run();
        EXPECT_EQ(db.log, row.expected);
    }
}

TEST_F(ItemsTest, EditingStatesFollowTheSteps)
{
    TRDB db;
    open(db);
    db.AddItem("1", "a");
    db.BeginInsert();
    db.BeginEdit();
    EXPECT_TRUE(db.Inserting());
    EXPECT_TRUE(db.Editing());
    db.PostChanges();
    EXPECT_FALSE(db.Inserting());
    EXPECT_FALSE(db.Editing());
    db.SetAutoEdit(true);
    // With AutoEdit set, cancelling leaves the database in the editing state.
    db.BeginEdit();
    db.CancelChanges();
    EXPECT_TRUE(db.Editing());
}

TEST_F(ItemsTest, ARaisingBeforePostRunsNeitherStepNorAfter)
{
    RecordingRDB db;
    // No file is assigned: the exception from BeforePost propagates before DoPost or AfterPost can
    // run.
    db.BeforePost = [](TRDB &) { throw ERDBError(QStringLiteral("refused")); };
    db.log.clear();
    EXPECT_THROW(db.PostChanges(), ERDBError);
    EXPECT_TRUE(db.log.empty());
}

TEST_F(ItemsTest, DeletingAtPositionZeroEmptiesTheCurrentKey)
{
    TRDB db;
    open(db);
    addThree(db);
    db.GoToIndex(2);
    db.DeleteCurrent();
    EXPECT_EQ(db.CurrentIndex(), 1);
    EXPECT_EQ(db.CurrentKey(), TKey("b"));
    db.GoToIndex(0);
    // The index stays 0, yet the current key is cleared even though KeyAt(0) still returns b.
    db.DeleteCurrent();
    EXPECT_EQ(db.CurrentIndex(), 0);
    EXPECT_TRUE(db.CurrentKey().isEmpty());
    EXPECT_EQ(db.KeyAt(0), TKey("b"));
    db.DeleteCurrent();
    EXPECT_EQ(db.ItemCount(), 0);
    EXPECT_EQ(db.CurrentIndex(), 0);
    EXPECT_TRUE(db.CurrentKey().isEmpty());
    // On an empty database both bounds read false.
    EXPECT_FALSE(db.AtFirst());
    EXPECT_FALSE(db.AtLast());
}

TEST_F(ItemsTest, TheThreeRulesWarnWhenAssignedAndRaiseOtherwise)
{
    struct Row
    {
        const char *name;
        std::function<void(TRDB &)> prepare;
        std::function<void(TRDB &)> run;
        // Pointer to the TRDB event member that, once assigned, turns the raise into a warning.
        TNotifyEvent TRDB::*warn;
        QString message;
    };
    const QString file = path(QStringLiteral("rules.rdb"));
    const Row rows[] = {
        {"no data", [](TRDB &) {},
         [](TRDB &db) {
             QByteArray b("untouched");
             db.GetItem(b);
             // std::runtime_error is not an ERDBIndexError, so a changed buffer escapes the catch
             // and fails the test.
             if (b != "untouched")
                 throw std::runtime_error("stream changed");
         },
         &TRDB::WarnNoData, QStringLiteral("File %1 is empty").arg(file)},
        {"out of bounds", [](TRDB &db) { db.AddItem("x", "k"); }, [](TRDB &db) { db.GoToIndex(5); },
         &TRDB::WarnOutOfBounds, QStringLiteral("The list index is out of bounds")},
        {"read-only", [](TRDB &db) { db.SetReadOnly(true); }, [](TRDB &db) { db.AddItem("x", "k"); },
         &TRDB::WarnReadOnly, QStringLiteral("%1 is marked as read-only").arg(file)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an absent file, so the no-data row sees an empty database.
        QFile::remove(file);
        TRDB db;
        db.SetFileName(file);
        row.prepare(db);
        try {
            row.run(db);
            FAIL() << "no exception";
        } catch (const ERDBIndexError &error) {
            EXPECT_EQ(error.Message(), row.message);
        }
        int warned = 0;
        // With the handler assigned, the same call must warn exactly once, neither raise nor move
        // the current index.
        db.*row.warn = [&](TRDB &) { ++warned; };
        const qint32 index = db.CurrentIndex();
        EXPECT_NO_THROW(row.run(db));
        EXPECT_EQ(warned, 1);
        EXPECT_EQ(db.CurrentIndex(), index);
        db.SetReadOnly(false);
    }
}

TEST_F(ItemsTest, ListingKeysLetsPendingEventsRunOnceAtATime)
{
    TRDB db;
    open(db);
    addThree(db);
    int ran = 0;
    QList<TKey> inner;
    // Queued with zero delay; it can run only when ListKeys processes pending events.
    QTimer::singleShot(0, [&] {
        ++ran;
        db.ListKeys(inner); // entered again from within the outer listing
    });
    QList<TKey> keys;
    db.ListKeys(keys);
    // The nested ListKeys does not run the timer a second time, and the inner listing matches the
    // outer one.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(keys, (QList<TKey>{"a", "b", "c"}));
    EXPECT_EQ(inner, keys);
}

// ---------------------------------------------------------------------------------------------------------

class NavigationTest : public ItemsTest
{
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        open(m_db);
        // Each key is also its data; sorted order gives apple 0, apricot 1, banana 2, cherry 3 and
        // grape 4.
        for (const char *key : {"apple", "apricot", "banana", "cherry", "grape"})
            m_db.AddItem(key, key);
    }
    TRDB m_db;
};

TEST_F(NavigationTest, WithoutAFilterEveryKeyIsVisited)
{
    m_db.First();
    EXPECT_TRUE(m_db.AtFirst());
    QList<TKey> seen{m_db.CurrentKey()};
    while (true) {
        m_db.Next();
        // A Next that cannot move leaves the index and key unchanged, so the loop ends on the
        // first repeated key.
        if (m_db.AtLast() && m_db.CurrentKey() == seen.last())
            break;
        seen.append(m_db.CurrentKey());
    }
    EXPECT_EQ(seen, (QList<TKey>{"apple", "apricot", "banana", "cherry", "grape"}));
    m_db.Next();
    EXPECT_EQ(m_db.CurrentIndex(), 4);
    EXPECT_TRUE(m_db.AtLast());
    m_db.First();
    // Prior at the first key stays at index 0, just as Next at the last stayed at 4.
    m_db.Prior();
    EXPECT_EQ(m_db.CurrentIndex(), 0);
    EXPECT_TRUE(m_db.AtFirst());
}

TEST_F(NavigationTest, AFilterLimitsFirstNextPriorLastAndListKeys)
{
    struct Row
    {
        const char *filter;
        bool grep;
        QList<TKey> keys;
    };
    const Row rows[] = {
        {"ap>", false, {"apple", "apricot"}},  {"<e", false, {"apple", "grape"}}, {"<an>", false, {"banana"}},
        {"^[bc]", true, {"banana", "cherry"}}, {"r.p", true, {"grape"}},          {"p.e", true, {"apple"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.filter);
        // Filter and grep flag persist across rows, so each row sets both.
        m_db.SetUseGrepMatch(row.grep);
        m_db.SetFilter(row.filter);
        QList<TKey> listed;
        m_db.ListKeys(listed);
        EXPECT_EQ(listed, row.keys);

        m_db.First();
        QList<TKey> forward{m_db.CurrentKey()};
        // Without AggressiveUpdate, AtLast turns true only after a Next finds no further passing
        // key; the cap of 10 stops a runaway loop.
        for (int i = 0; i < 10 && !m_db.AtLast(); ++i) {
            m_db.Next();
            if (!m_db.AtLast())
                forward.append(m_db.CurrentKey());
        }
        EXPECT_EQ(forward, row.keys);
        const qint32 lastIndex = m_db.CurrentIndex();
        m_db.Next();
        EXPECT_EQ(m_db.CurrentIndex(), lastIndex);
        EXPECT_TRUE(m_db.AtLast());

        m_db.Last();
        EXPECT_EQ(m_db.CurrentKey(), row.keys.last());
        m_db.Prior();
        if (row.keys.size() > 1) {
            EXPECT_EQ(m_db.CurrentKey(), row.keys.at(row.keys.size() - 2));
        }
    }
}

TEST_F(NavigationTest, AggressiveUpdateFindsTheBoundsOfTheFilteredKeys)
{
    m_db.SetFilter("ap>");
    // With AggressiveUpdate, AtLast is already true on reaching apricot, the last key passing ap>.
    m_db.SetAggressiveUpdate(true);
    m_db.First();
    m_db.Next();
    EXPECT_EQ(m_db.CurrentKey(), TKey("apricot"));
    EXPECT_TRUE(m_db.AtLast());
    m_db.SetAggressiveUpdate(false);
    m_db.First();
    m_db.Next();
    EXPECT_FALSE(m_db.AtLast());
}

TEST_F(NavigationTest, FirstWithAFilterNoKeyPassesIsOutOfBoundsAndOnAnEmptyFileNoData)
{
    m_db.SetFilter("zzz>");
    // When no key passes the filter, First and Last raise, while Next and Prior silently stay put.
    EXPECT_THROW(m_db.First(), ERDBOutOfBounds);
    EXPECT_THROW(m_db.Last(), ERDBOutOfBounds);
    EXPECT_NO_THROW(m_db.Next());
    EXPECT_NO_THROW(m_db.Prior());

    TRDB empty;
    open(empty, QStringLiteral("empty.rdb"));
    // An empty file raises ERDBNoData rather than ERDBOutOfBounds.
    EXPECT_THROW(empty.First(), ERDBNoData);
    EXPECT_NO_THROW(empty.Next());
    EXPECT_NO_THROW(empty.Prior());
    EXPECT_FALSE(empty.AtFirst());
    EXPECT_FALSE(empty.AtLast());
}

TEST_F(NavigationTest, KeyAtAndFindKeyFollowKeyOrder)
{
    EXPECT_EQ(m_db.KeyAt(2), TKey("banana"));
    EXPECT_THROW(m_db.KeyAt(9), ERDBOutOfBounds);
    // The lookup ignores case and moves to the found key at index 3; a failed lookup leaves the
    // index there.
    EXPECT_TRUE(m_db.FindKey("CHERRY"));
    EXPECT_EQ(m_db.CurrentIndex(), 3);
    EXPECT_FALSE(m_db.FindKey("date"));
    EXPECT_EQ(m_db.CurrentIndex(), 3);
    QStringList texts;
    m_db.ListKeys(texts);
    EXPECT_EQ(texts.size(), 5);
}

// ---------------------------------------------------------------------------------------------------------

class AdminTest : public ItemsTest
{
};

TEST_F(AdminTest, AdminItemsAreKeptApartFromItemsAndSurviveReopening)
{
    {
        TRDB db;
        open(db);
        db.AddItem("item", "RF.0001");
        db.AddAdminItem("RF.0001", "layout one");
        db.AddAdminItem("RF.0002", "layout two");
        db.AddAdminItem("Other", QByteArray(2, '\x01'));
        db.WriteAdminString("Text", QString());
        // Admin items do not count as items.
        EXPECT_EQ(db.ItemCount(), 1);
        EXPECT_THROW(db.AddAdminItem("rf.0001", "dup"), ERDBIndexError);
        ASSERT_TRUE(db.FindAdminItem("RF.0002"));
        // FindAdminItem made RF.0002 current, so the change applies to it; the new text is 30
        // bytes.
        db.ChangeAdminItem("layout two, longer than before");
    }
    TRDB db;
    open(db);
    QList<TKey> keys;
    // The prefix compares with case, so rf. lists nothing, while FindAdminItem ignores case.
    EXPECT_EQ(db.ListAdminKeys(keys, "RF."), 2);
    EXPECT_EQ(keys, (QList<TKey>{"RF.0001", "RF.0002"}));
    EXPECT_EQ(db.ListAdminKeys(keys, "rf."), 0);
    EXPECT_TRUE(db.FindAdminItem("rf.0002"));
    EXPECT_EQ(db.AdminItemSize(), 30);
    EXPECT_EQ(db.ReadAdminData(), QByteArray("layout two, longer than before"));
    EXPECT_FALSE(db.ReadAdminFlag("Other"));
    EXPECT_TRUE(db.FindAdminItem("Text"));
    EXPECT_EQ(db.AdminItemSize(), 1);
    EXPECT_EQ(db.ReadAdminString("Text"), QString());
    db.WriteAdminString("Text", QStringLiteral("caf\u00e9"));
    EXPECT_EQ(db.ReadAdminString("Text"), QStringLiteral("caf\u00e9"));

    // Removes both RF. items, leaving Other and Text for the empty-prefix listing.
    db.DeleteAdminItems("RF.");
    EXPECT_EQ(db.ListAdminKeys(keys, QByteArray()), 2);
    try {
        db.DeleteAdminItem("Missing");
        FAIL() << "deleted a missing key";
    } catch (const ERDBBadKey &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("The key 'Missing' does not exist"));
    }
    // Admin deletions leave the single regular item in place.
    EXPECT_EQ(db.ItemCount(), 1);
}

} // namespace
