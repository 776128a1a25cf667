/*
 * Tests the key collation and two list types. TRDBList is a paged list whose capacity is a power
 * of 4 and whose pages are allocated only while entries need them. TRDBStringList pairs keys with
 * objects, keeps them in collation order when sorted, and uses that order to find keys and
 * insertion places. TIndexList goes through the same key operations with TIndex entries. List
 * failures surface as ERDBListError, whose message listErrorOf returns.
 */
#include "recordfile/RDBList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Other exceptions pass through. When no ERDBListError is thrown, the marker text makes the
// comparison fail with a readable value.
QString listErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ERDBListError &e) {
        return e.Message();
    }
    return QStringLiteral("<no ERDBListError>");
}

} // namespace

// Without case, the comparison looks at bytes folded to lower case, which is why _ sorts below Z.
// With case, the folded order still decides first, and only ties fall back to raw bytes with upper
// case first, so abc sorts before ABD but Abc before abc. Bytes compare as unsigned, and a prefix
// sorts first; each row is checked in both argument orders.
TEST(KeyCollationTest, ComparesAsFixedFoldedBytes)
{
    struct Row
    {
        const char *name;
        QByteArray a;
        QByteArray b;
        bool caseSensitive;
        int sign;
    };
    const Row rows[] = {
        {"equal", "abc", "abc", false, 0},
        {"case ignored", "ABC", "abc", false, 0},
        {"case breaks ties upper first", "Abc", "abc", true, -1},
        {"case variants stay adjacent", "abc", "ABD", true, -1},
        {"folded before raw", "B", "a", true, 1},
        {"prefix sorts first", "ab", "abc", false, -1},
        {"bytes are unsigned", "z", "\xE9", false, -1},
        {"underscore below folded Z", "_", "Z", false, -1},
        {"empty key first", "", "a", false, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int c = rdb::CompareKeys(row.a, row.b, row.caseSensitive);
        EXPECT_EQ((c > 0) - (c < 0), row.sign);
        const int r = rdb::CompareKeys(row.b, row.a, row.caseSensitive);
        EXPECT_EQ((r > 0) - (r < 0), -row.sign);
    }
}

// MakeKey cuts any text to its first 255 bytes, turns the QString é into the single byte 0xE9, and
// throws ERDBBadKey for a zero byte among the kept bytes.
TEST(KeyCollationTest, TextsBecomeKeysCutAt255BytesAndZeroBytesAreRefused)
{
    EXPECT_EQ(rdb::MakeKey(QByteArray(300, 'k')).size(), 255);
    EXPECT_EQ(rdb::MakeKey(QByteArray("short")), QByteArray("short"));
    EXPECT_EQ(rdb::MakeKey(QString(QChar(0x00E9))), QByteArray("\xE9"));
    EXPECT_THROW(rdb::MakeKey(QByteArray("a\0b", 3)), ERDBBadKey);
    // The zero byte past the cut is no longer part of the key.
    EXPECT_NO_THROW(rdb::MakeKey(QByteArray(255, 'k') + QByteArray(1, '\0')));
}

// The list starts with capacity 4 in pages of 2 and allocates a page only when an entry lands in
// it. The fifth insert raises capacity to 16 with pages of 4, so five to eight entries fill two
// pages and the ninth needs a third. In both layouts shown, the page length is the square root of
// the capacity.
TEST(PagedListTest, GrowsByFactorFourAndAllocatesPagesAsNeeded)
{
    TRDBList<int> list;
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list.PageLength(), 2);
    EXPECT_EQ(list.PagesInUse(), 0);
    for (int i = 0; i < 4; ++i)
        list.InsertAt(i, i);
    EXPECT_EQ(list.PagesInUse(), 2);
    list.InsertAt(4, 4);
    EXPECT_EQ(list.Capacity(), 16);
    EXPECT_EQ(list.PageLength(), 4);
    EXPECT_EQ(list.PagesInUse(), 2);
    for (int i = 5; i < 8; ++i)
        list.InsertAt(i, i);
    EXPECT_EQ(list.PagesInUse(), 2);
    list.InsertAt(8, 8);
    EXPECT_EQ(list.PagesInUse(), 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(list.Get(i), i);
}

// With page length 4, the four remaining entries fit one page, so deleting the first entry shifts
// the rest down and frees the second page.
TEST(PagedListTest, DeletingTheFirstOfFiveReleasesTheSecondPage)
{
    TRDBList<int> list;
    for (int i = 0; i < 5; ++i)
        list.InsertAt(i, i * 10);
    list.DeleteAt(0);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.PagesInUse(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.Get(i), (i + 1) * 10);
}

// A requested capacity rounds up to the smallest power of 4 above it, so 67108863 gives 4^13 =
// 67108864. A request of 67108864 itself would need 4^14 and is refused, leaving the capacity
// unchanged. Clear returns the list to capacity 4, and a capacity below Count is refused without
// touching the entries.
TEST(PagedListTest, CapacityLimitsAndMessages)
{
    TRDBList<int> list;
    list.SetCapacity(67108863);
    EXPECT_EQ(list.Capacity(), 67108864);
    EXPECT_EQ(listErrorOf([&] { list.SetCapacity(67108864); }),
              QStringLiteral("The list index is out of bounds"));
    EXPECT_EQ(list.Capacity(), 67108864);
    list.Clear();
    EXPECT_EQ(list.Capacity(), 4);

    TRDBList<int> five;
    for (int i = 0; i < 5; ++i)
        five.InsertAt(i, i);
    EXPECT_EQ(listErrorOf([&] { five.SetCapacity(3); }), QStringLiteral("The list index is out of bounds"));
    EXPECT_EQ(five.Count(), 5);
    EXPECT_EQ(five.Get(4), 4);
}

// The exponent k is the smallest one with 4^k above n, and at least 1: 3 gives 1, 4 gives 2, and
// 16 gives 3.
TEST(PagedListTest, PowerOf4ExponentIsTheSmallestAboveN)
{
    const std::pair<qint64, int> rows[] = {{0, 1},  {3, 1},         {4, 2},        {15, 2},
                                           {16, 3}, {67108863, 13}, {67108864, 14}};
    for (const auto &[n, k] : rows) {
        SCOPED_TRACE(n);
        EXPECT_EQ(TRDBList<int>::PowerOf4Exponent(n), k);
    }
}

// Random inserts and deletes against std::vector, for a trivial and a non-trivial entry type.
template <typename T> void checkAgainstVector(const std::function<T(int)> &make, unsigned seed)
{
    // Mirrors 8000 random steps on a std::vector. The counts must agree after every step and the
    // pages in use must fit within the capacity. The contents are compared in full every 97 steps
    // and at the end, and Clear must release every page. An ASSERT failure leaves the function at
    // once.
    std::mt19937 random(seed);
    TRDBList<T> list;
    std::vector<T> model;
    for (int step = 0; step < 8000; ++step) {
        // Grow mostly in the first half, shrink mostly in the second, so pages fill and empty again.
        const bool insert = model.empty() || random() % 4 < (step < 5000 ? 3u : 1u);
        if (insert) {
            const auto at = static_cast<qint32>(random() % (model.size() + 1));
            list.InsertAt(at, make(step));
            // make is called again with the same step, so both containers get equal values.
            model.insert(model.begin() + at, make(step));
        } else {
            const auto at = static_cast<qint32>(random() % model.size());
            list.DeleteAt(at);
            model.erase(model.begin() + at);
        }
        ASSERT_EQ(list.Count(), qint32(model.size()));
        ASSERT_LE(list.PagesInUse() * list.PageLength(), list.Capacity());
        if (step % 97 == 0) {
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(list.Get(qint32(i)), model[i]) << "step " << step << " index " << i;
        }
    }
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(list.Get(qint32(i)), model[i]);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.PagesInUse(), 0);
}

TEST(PagedListTest, InsertsAndDeletesAnywhereLikeAPlainVector)
{
    checkAgainstVector<int>([](int n) { return n; }, 7);
    // QByteArray entries own memory of their own, so page shifts are exercised with a non-trivial
    // type as well as with int.
    checkAgainstVector<QByteArray>([](int n) { return QByteArray::number(n); }, 8);
}

// FindKeyPosition returns whether the key is present and sets index to its position, or to where
// it would be inserted: 0 on an empty list, Count past the last key. Add keeps collation order,
// and C finds c because the list ignores case unless told otherwise.
TEST(StringListTest, FindKeyPositionGivesTheInsertionPlace)
{
    TRDBStringList<int> list;
    list.SetSorted(true);
    qint32 index = -1;
    EXPECT_FALSE(list.FindKeyPosition("m", index));
    EXPECT_EQ(index, 0);
    for (const char *key : {"m", "c", "x", "a"})
        list.Add(key, 0);
    EXPECT_EQ(list.GetKey(0), QByteArray("a"));
    EXPECT_EQ(list.GetKey(3), QByteArray("x"));
    EXPECT_TRUE(list.FindKeyPosition("C", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.FindKeyPosition("d", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.FindKeyPosition("zz", index));
    EXPECT_EQ(index, list.Count());
}

// Whatever shortcut the search takes, it places a key where a plain search by the collation does: keys of 8
// to 16 bytes that often share their first 12 (folded), in both cases, with the bytes next to the letters and
// bytes above 127 (0xC1 and 0xE1 differ from 'A' and 'a' in their top bit alone).
TEST(StringListTest, SearchPlacesKeysAsAPlainSearchByTheCollationDoes)
{
    // The same seed for both settings gives each run the same key sequence; only the collation
    // differs.
    for (const bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive ? "with regard to case" : "without regard to case");
        std::mt19937 gen(11);
        const auto pick = [&gen](const char *letters) { return letters[gen() % std::strlen(letters)]; };
        const auto before = [caseSensitive](const QByteArray &a, const QByteArray &b) {
            return rdb::CompareKeys(a, b, caseSensitive) < 0;
        };
        TRDBStringList<int> list;
        list.SetSorted(true);
        list.SetCaseSensitive(caseSensitive);
        std::vector<QByteArray> model; // sorted
        for (int i = 0; i < 3000; ++i) {
            QByteArray key;
            // Bytes 4 to 7 tell keys apart, or not; bytes from 12 on lie beyond the folded prefix.
            const char *const letters[] = {"aA", "aAzZ@[`{\xC1\xE1", "aA", "aAbBzZ_\xC1\xE1\xE9"};
            // n is fixed once per key, between 8 and 16. Each byte is drawn from the letter set of
            // its 4-byte group, and group 3 covers every byte from 12 on.
            for (int n = 8 + int(gen() % 9); key.size() < n;)
                key.append(pick(letters[std::min<qsizetype>(key.size() / 4, 3)]));
            // model stays sorted through lower_bound under the same collation, so its insertion
            // place is the one FindKeyPosition must report.
            const auto at = std::lower_bound(model.begin(), model.end(), key, before);
            const bool present = at != model.end() && rdb::CompareKeys(*at, key, caseSensitive) == 0;
            qint32 index = -1;
            ASSERT_EQ(list.FindKeyPosition(key, index), present) << key.constData();
            ASSERT_EQ(index, at - model.begin()) << key.constData();
            // Only new keys are added, which keeps list and model in step and the sorted list free
            // of duplicates.
            if (!present) {
                list.Add(key, i);
                model.insert(at, key);
            }
        }
        // More than 1000 distinct keys means the search ran on a large list, not just a few
        // entries.
        EXPECT_GT(model.size(), 1000u);
    }
}

// A sorted list treats ABC as a duplicate of abc, throws, and keeps the first object. An unsorted
// list appends the duplicate, and Add returns its index, 1. The unsorted list still refuses a key
// with a zero byte.
TEST(StringListTest, DuplicateKeysAreRefusedWhenSortedAndAppendedWhenNot)
{
    TRDBStringList<int> sorted;
    sorted.SetSorted(true);
    sorted.Add("abc", 1);
    EXPECT_EQ(listErrorOf([&] { sorted.Add("ABC", 2); }), QStringLiteral("Duplicate keys are not allowed"));
    EXPECT_EQ(sorted.Count(), 1);
    EXPECT_EQ(sorted.GetObject(0), 1);

    TRDBStringList<int> unsorted;
    unsorted.Add("abc", 1);
    EXPECT_EQ(unsorted.Add("abc", 2), 1);
    EXPECT_EQ(unsorted.Count(), 2);
    EXPECT_THROW(unsorted.Add(QByteArray("a\0", 2), 3), ERDBBadKey);
}

// Case-sensitive order puts Abc before abc. Turning case off keeps Abc, the first of the two in
// that order, and drops abc with its object; turning case back on does not bring it back.
TEST(StringListTest, BecomingCaseInsensitiveDropsTheLaterCaseVariant)
{
    TRDBStringList<int> list;
    list.SetSorted(true);
    list.SetCaseSensitive(true);
    list.Add("abc", 2);
    list.Add("Abc", 1);
    list.Add("b", 3);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetKey(0), QByteArray("Abc"));
    list.SetCaseSensitive(false);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetKey(0), QByteArray("Abc"));
    EXPECT_EQ(list.GetKey(1), QByteArray("b"));
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.Count(), 2);
}

// On the unsorted list added as c, b, a, ReverseAndSort reverses the order to a, b, c and marks
// the list sorted. On a sorted list it leaves the order as it is.
TEST(StringListTest, ReverseAndSortReversesOnlyAnUnsortedList)
{
    TIndexList list;
    for (const char *key : {"c", "b", "a"})
        list.Add(key, TIndex{});
    list.ReverseAndSort();
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.GetKey(0), QByteArray("a"));
    EXPECT_EQ(list.GetKey(2), QByteArray("c"));
    list.ReverseAndSort();
    EXPECT_EQ(list.GetKey(0), QByteArray("a"));
    list.EmptyAndClear();
    EXPECT_EQ(list.Count(), 0);
}

// GetObject returns the held TIndex by reference, so assigning StoredSize changes the entry inside
// the list. SetCapacity(100) rounds up to 256, the smallest power of 4 above it. IndexOf finds k
// by K, while a missing key gives -1.
TEST(StringListTest, IndexEntriesAreHeldAndChangedInPlace)
{
    TIndexList list;
    list.SetSorted(true);
    list.SetCapacity(100);
    EXPECT_EQ(list.Capacity(), 256);
    list.Add("k", TIndex{10, 20, kFlagCompressed});
    list.GetObject(0).StoredSize = 5;
    EXPECT_EQ(list.GetObject(0), (TIndex{10, 5, kFlagCompressed}));
    EXPECT_EQ(list.IndexOf("K"), 0);
    EXPECT_EQ(list.IndexOf("j"), -1);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
}
