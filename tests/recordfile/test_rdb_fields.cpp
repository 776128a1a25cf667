/*
 * Tests how TRDBItem packs its named fields into stored item bytes and unpacks them again, and how
 * BeginInsert, BeginEdit, PostChanges, CancelChanges, DeleteCurrent and navigation move data
 * between the fields and the container. FieldsRDB connects every handler to test state: OnKey
 * counts its calls and hands back nextKey, and the other events append their names to log, so
 * tests can check both the key requests and the order of events. Tests open fields.rdb in the
 * fixture's folder through open(). Table rows remove that file first, so each row starts from a
 * new empty container.
 */
#include "recordfile/RDBItem.h"

#include "tests/recordfile/test_rdb_helpers.h"

#include <string>
#include <vector>

using namespace rdbtest;

namespace {

using Log = std::vector<std::string>;

// An item component with three fields whose key is whatever the test sets in nextKey.
class FieldsRDB : public TRDBItem
{
public:
    // Fields are named f0, f1 and so on. The handlers capture this and write to this object's
    // nextKey, keyRequests and log.
    explicit FieldsRDB(int fields = 3)
    {
        for (int i = 0; i < fields; ++i)
            AddField(QStringLiteral("f%1").arg(i), 6);
        OnKey = [this](TRDB &, TKey &key) {
            ++keyRequests;
            key = nextKey;
        };
        // Builds a handler that appends the given event name. The names passed in are string
        // literals, so the captured pointer stays valid.
        const auto record = [this](const char *name) {
            return [this, name](TRDB &) { log.push_back(name); };
        };
        OnAdded = record("OnAdded");
        OnChanged = record("OnChanged");
        OnDeleted = record("OnDeleted");
        OnNavigate = record("OnNavigate");
        BeforeDelete = record("BeforeDelete");
        AfterDelete = record("AfterDelete");
    }
    // Fills the first values.size() fields and leaves any later fields as they are. Passing more
    // values than there are fields runs into Field's index check.
    void set(const std::vector<QByteArray> &values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            Field(qint32(i)).Stream = values[i];
    }
    std::vector<QByteArray> values() const
    {
        std::vector<QByteArray> out;
        for (qint32 i = 0; i < FieldCount(); ++i)
            out.push_back(Field(i).Stream);
        return out;
    }
    // GetItem gives the raw bytes stored for the current item, not the field contents.
    QByteArray stored()
    {
        QByteArray bytes;
        GetItem(bytes);
        return bytes;
    }
    // Stores values under key through the insert path.
    void insert(const QByteArray &key, const std::vector<QByteArray> &values)
    {
        BeginInsert();
        set(values);
        // Set before PostChanges because OnKey is called during the post.
        nextKey = key;
        PostChanges();
    }

    // Keys compare without case, as InsertingUnderAnExistingKey shows, so "k" and "K" name the
    // same item.
    TKey nextKey;
    int keyRequests = 0;
    Log log;
};

using Values = std::vector<QByteArray>;

class FieldsTest : public RDBTest
{
protected:
    void open(TRDB &db) { db.SetFileName(path(QStringLiteral("fields.rdb"))); }
};

TEST_F(FieldsTest, ANewComponentHasItsDefaults)
{
    TRDBItem db;
    EXPECT_EQ(db.FieldCount(), 0);
    EXPECT_FALSE(db.AutoEdit());
    EXPECT_EQ(db.DateTimeFormatStr(), QStringLiteral("c"));
    EXPECT_TRUE(db.RealFormatStr().isEmpty());
    EXPECT_FALSE(db.OnKey);
}

TEST_F(FieldsTest, FieldsArePackedAsLengthAndBytesInFieldOrder)
{
    // Each field is written as a length followed by its bytes, in field order. The row with one
    // empty field stores only a four-byte zero length, and a component with no fields stores an
    // empty item.
    const struct
    {
        const char *name;
        int fields;
        Values values;
        QByteArray stored;
    } rows[] = {
        {"three fields", 3, {"ab", "", "c"}, QByteArray::fromHex("020000006162000000000100000063")},
        {"no fields", 0, {}, QByteArray()},
        {"one empty field", 1, {""}, QByteArray::fromHex("00000000")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path(QStringLiteral("fields.rdb")));
        FieldsRDB db(row.fields);
        open(db);
        db.insert("k", row.values);
        EXPECT_EQ(db.stored(), row.stored);
        // Fetching gives the same fields back.
        db.set(Values(size_t(row.fields), "junk"));
        // The fields were first filled with junk, so Refresh must really read the stored item
        // back.
        db.Refresh();
        EXPECT_EQ(db.values(), row.values);
    }
}

TEST_F(FieldsTest, FetchingTakesTheFirstPartsAndIgnoresTheRest)
{
    FieldsRDB wide(4);
    open(wide);
    wide.insert("k", {"a", "b", "c", "d"});
    // Closing the four-field component writes the container back, so the two-field component can
    // open the same file and read only the first two parts.
    wide.SetFileName(QString());

    FieldsRDB db(2);
    open(db);
    db.First();
    EXPECT_EQ(db.values(), (Values{"a", "b"}));
}

TEST_F(FieldsTest, ADamagedItemRaisesStreamReadErrorAndKeepsWhatWasRead)
{
    // Refresh raises EReadError and keeps everything read up to the failure. A field whose length
    // cannot be read becomes empty. A field whose data is cut short keeps the bytes that were
    // there. Fields after the failing one keep their old values.
    const struct
    {
        const char *name;
        QByteArray item;
        Values fields;
    } rows[] = {
        {"cut inside a length", QByteArray::fromHex("01000000610200"), {"a", "", "old2"}},
        {"cut inside the data", QByteArray::fromHex("0100000061050000006263"), {"a", "bc", "old2"}},
        {"a length beyond the item", QByteArray::fromHex("ffffff7f6162"), {"ab", "old1", "old2"}},
        {"missing the last field", QByteArray::fromHex("010000006101000000ff"), {"a", "\xff", ""}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path(QStringLiteral("fields.rdb")));
        FieldsRDB db;
        open(db);
        db.AddItem(row.item, "k");
        db.set({"old0", "old1", "old2"});
        try {
            db.Refresh();
            FAIL() << "no error";
        } catch (const EReadError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Stream read error"));
        }
        EXPECT_EQ(db.values(), row.fields);
    }
}

TEST_F(FieldsTest, EveryCutOfAnItemEitherFetchesOrRaisesStreamReadError)
{
    const QByteArray whole = QByteArray::fromHex("020000006162000000000100000063");
    FieldsRDB db;
    open(db);
    // Each prefix, the empty one included, is added under its own key (its length as text), and
    // Refresh is expected to read the item just added. Only the complete item must read without an
    // error.
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        db.AddItem(whole.left(length), QByteArray::number(length));
        const bool complete = length == whole.size();
        if (complete)
            EXPECT_NO_THROW(db.Refresh());
        else
            EXPECT_THROW(db.Refresh(), EReadError);
    }
}

// The first length is negative: that field reads as empty, and reading goes on with the next
// field.
TEST_F(FieldsTest, ANegativeLengthReadsAsAnEmptyField)
{
    FieldsRDB db(2);
    open(db);
    db.AddItem(QByteArray::fromHex("feffffff0100000078"), "k");
    db.set({"old", "old"});
    db.Refresh();
    EXPECT_EQ(db.values(), (Values{"", "x"}));
}

// Posting while neither editing nor inserting neither stores the fields nor asks OnKey for a key.
TEST_F(FieldsTest, PostingWithoutEditingOrInsertingStoresNothingAndAsksNoKey)
{
    FieldsRDB db;
    open(db);
    db.set({"a", "b", "c"});
    db.nextKey = "k";
    db.PostChanges();
    EXPECT_EQ(db.ItemCount(), 0);
    EXPECT_EQ(db.keyRequests, 0);
}

// Without an OnKey handler the post raises ERDBKeyError and stays in insert mode, so the post can
// be tried again later.
TEST_F(FieldsTest, PostingWithoutAnOnKeyHandlerRaisesAndKeepsTheEditState)
{
    FieldsRDB db;
    open(db);
    db.OnKey = nullptr;
    db.BeginInsert();
    try {
        db.PostChanges();
        FAIL() << "no error";
    } catch (const ERDBKeyError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot store data unless an OnKey handler is assigned"));
    }
    EXPECT_TRUE(db.Inserting());
    EXPECT_EQ(db.ItemCount(), 0);
}

TEST_F(FieldsTest, InsertingUnderAnExistingKeyReplacesThatItem)
{
    FieldsRDB db;
    open(db);
    db.insert("k", {"1", "2", "3"});
    // "K" replaces the item stored under "k", because keys compare without case.
    db.insert("K", {"x", "y", "z"});
    EXPECT_EQ(db.ItemCount(), 1);
    EXPECT_EQ(db.values(), (Values{"x", "y", "z"}));
    EXPECT_FALSE(db.Inserting());
}

TEST_F(FieldsTest, PostingAnEditUnderANewKeyRenamesTheItem)
{
    FieldsRDB db;
    open(db);
    db.insert("a", {"1", "2", "3"});
    db.BeginEdit();
    db.set({"4", "5", "6"});
    db.nextKey = "b";
    // The log is cleared after the insert, so only this post's events are compared: the old item
    // is deleted, the renamed one added, then a navigation.
    db.log.clear();
    db.PostChanges();
    EXPECT_EQ(db.log, (Log{"OnDeleted", "OnAdded", "OnNavigate"}));
    EXPECT_EQ(db.ItemCount(), 1);
    EXPECT_EQ(db.CurrentKey(), TKey("b"));
    EXPECT_EQ(db.stored(), QByteArray::fromHex("010000003401000000350100000036"));
    EXPECT_FALSE(db.Editing());
}

// Editing "a" and posting under "b" replaces b's content and leaves "b" current; "a" keeps its own
// stored fields.
TEST_F(FieldsTest, PostingAnEditUnderAnotherItemsKeyReplacesThatItemOnly)
{
    FieldsRDB db;
    open(db);
    db.insert("a", {"1", "2", "3"});
    db.insert("b", {"4", "5", "6"});
    ASSERT_TRUE(db.FindKey("a"));
    db.BeginEdit();
    db.set({"7", "8", "9"});
    db.nextKey = "b";
    db.PostChanges();
    EXPECT_EQ(db.ItemCount(), 2);
    EXPECT_EQ(db.CurrentKey(), TKey("b"));
    EXPECT_EQ(db.stored(), QByteArray::fromHex("010000003701000000380100000039"));
    ASSERT_TRUE(db.FindKey("a"));
    db.Refresh();
    EXPECT_EQ(db.values(), (Values{"1", "2", "3"}));
}

TEST_F(FieldsTest, DeletingWithoutAFileOnlyFiresTheEvents)
{
    // Without an open container, DeleteCurrent only fires BeforeDelete and AfterDelete, and the
    // fields keep what they held.
    FieldsRDB db;
    db.set({"a", "b", "c"});
    db.DeleteCurrent();
    EXPECT_EQ(db.log, (Log{"BeforeDelete", "AfterDelete"}));
    EXPECT_EQ(db.values(), (Values{"a", "b", "c"}));
}

TEST_F(FieldsTest, DeletingLoadsThePreviousItemOrEmptiesTheFields)
{
    // After "b" is deleted, "a" becomes current and its fields load. Deleting the last item leaves
    // every field empty.
    FieldsRDB db;
    open(db);
    db.insert("a", {"1", "2", "3"});
    db.insert("b", {"4", "5", "6"});
    db.DeleteCurrent();
    EXPECT_EQ(db.CurrentKey(), TKey("a"));
    EXPECT_EQ(db.values(), (Values{"1", "2", "3"}));
    db.DeleteCurrent();
    EXPECT_EQ(db.ItemCount(), 0);
    EXPECT_EQ(db.values(), (Values{"", "", ""}));
}

TEST_F(FieldsTest, CancellingAnInsertReloadsTheCurrentItem)
{
    // BeginInsert empties the fields. CancelChanges then reloads the current item if there is one.
    // With no item, nothing is read, so the typed values stay.
    const struct
    {
        const char *name;
        bool withItem;
        Values typed;
        Values expected;
    } rows[] = {
        {"no item: fields stay empty", false, {}, {"", "", ""}},
        {"no item: nothing is fetched over typed fields", false, {"x", "y", "z"}, {"x", "y", "z"}},
        {"an item: it comes back", true, {"x", "y", "z"}, {"1", "2", "3"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path(QStringLiteral("fields.rdb")));
        FieldsRDB db;
        open(db);
        if (row.withItem)
            db.insert("a", {"1", "2", "3"});
        db.BeginInsert();
        EXPECT_EQ(db.values(), (Values{"", "", ""}));
        db.set(row.typed);
        db.CancelChanges();
        EXPECT_EQ(db.values(), row.expected);
        EXPECT_FALSE(db.Inserting());
    }
}

TEST_F(FieldsTest, NavigationLoadsTheFieldsOfTheNewCurrentItem)
{
    FieldsRDB db;
    open(db);
    db.insert("a", {"a", "", ""});
    db.insert("b", {"b", "", ""});
    db.insert("c", {"c", "", ""});
    // The rows share one container and run in order, each starting where the last one stopped:
    // First gives a, Next b, Last c, Prior b, and Refresh stays on b. The fields are set to "?"
    // before each step, so every step must reload them.
    const struct
    {
        const char *name;
        void (TRDBItem::*step)();
        QByteArray first;
    } rows[] = {
        {"First", &TRDBItem::First, "a"},     {"Next", &TRDBItem::Next, "b"},
        {"Last", &TRDBItem::Last, "c"},       {"Prior", &TRDBItem::Prior, "b"},
        {"Refresh", &TRDBItem::Refresh, "b"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        db.set({"?", "?", "?"});
        (db.*row.step)();
        EXPECT_EQ(db.Field(0).Stream, row.first);
    }
}

TEST_F(FieldsTest, EditingAnEmptyFileAndPostingUnderANewKeyMeetsTheNoDataRule)
{
    {
        FieldsRDB db;
        open(db);
        db.BeginEdit();
        db.nextKey = "new";
        EXPECT_THROW(db.PostChanges(), ERDBNoData);
        EXPECT_EQ(db.ItemCount(), 0);
    }
    FieldsRDB db;
    open(db);
    int warnings = 0;
    // With the handler assigned, it is called once and the item is stored under the new key.
    db.WarnNoData = [&](TRDB &) { ++warnings; };
    db.BeginEdit();
    db.set({"1", "2", "3"});
    db.nextKey = "new";
    db.PostChanges();
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(db.ItemCount(), 1);
    EXPECT_EQ(db.CurrentKey(), TKey("new"));
}

TEST_F(FieldsTest, AFieldIndexOutsideTheListIsAListError)
{
    FieldsRDB db(1);
    // Both an index past the end and a negative index raise EListError, for Field and for
    // FieldName alike.
    EXPECT_THROW(db.Field(1), EListError);
    EXPECT_THROW(db.FieldName(-1), EListError);
}

} // namespace
