/*
 * Checks TCacheList, a byte-budgeted cache of copies keyed by TKey that evicts the least recently
 * used copy to make room. Each add and each fetch counts as a request, each fetch as a hit, and
 * Frequency gives hits as a rounded percent of requests. Removals change no counter, while
 * SetBudget and Clear empty the cache and zero the counters. The last test runs thousands of
 * seeded random operations against a std::list model kept in order of use and checks that counts,
 * bytes, evictions and hits agree.
 */
#include "recordfile/RDBCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>

namespace {

// True when the key has a position in the cache, IndexOf giving a negative index for an absent
// key.
bool cached(const TCacheList &cache, const TKey &key) { return cache.IndexOf(key) >= 0; }

} // namespace

TEST(ItemCacheTest, ACopyAsLargeAsTheBudgetIsNeverCached)
{
    TCacheList cache;
    // The default budget is 65536 bytes; a copy of exactly that size is dropped without even
    // counting as a request, while one byte less is kept.
    EXPECT_EQ(cache.Budget(), 65536);
    cache.AddCached(QByteArray(65536, 'x'), "big");
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Requests(), 0);
    EXPECT_EQ(cache.BytesHeld(), 0);
    cache.AddCached(QByteArray(65535, 'x'), "fits");
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.BytesHeld(), 65535);
}

TEST(ItemCacheTest, AnAddAndAFetchGiveFiftyPercent)
{
    TCacheList cache;
    EXPECT_EQ(cache.Frequency(), 0);
    cache.AddCached("bytes", "item");
    qint32 index = -1;
    ASSERT_TRUE(cache.FindKeyPosition("item", index));
    EXPECT_EQ(cache.FetchCached(index), QByteArray("bytes"));
    // FindKeyPosition counts nothing: the add and the fetch are the two requests and the fetch is
    // the one hit, so 1 of 2 gives 50.
    EXPECT_EQ(cache.Requests(), 2);
    EXPECT_EQ(cache.Hits(), 1);
    EXPECT_EQ(cache.Frequency(), 50);
    // ResetCounters zeroes the counters but keeps the cached copy.
    cache.ResetCounters();
    EXPECT_EQ(cache.Frequency(), 0);
    EXPECT_EQ(cache.Count(), 1);
}

TEST(ItemCacheTest, FrequencyRoundsHalvesToEven)
{
    struct Row
    {
        int adds;
        int fetches;
        int percent;
    };
    // Each add is a request and each fetch a request and a hit: 39 adds and 1 fetch give 1 of 40,
    // 2.5, rounded to 2; 193 and 7 give 7 of 200, 3.5, rounded to 4; 2 and 1 give 33.3 to 33; 1
    // and 2 give 66.7 to 67.
    const Row rows[] = {{39, 1, 2}, {193, 7, 4}, {2, 1, 33}, {1, 2, 67}, {1, 0, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.adds << " adds, " << row.fetches << " fetches");
        TCacheList cache;
        for (int i = 0; i < row.adds; ++i)
            cache.AddCached("b", "k" + QByteArray::number(i));
        for (int i = 0; i < row.fetches; ++i)
            cache.FetchCached(0);
        EXPECT_EQ(cache.Frequency(), row.percent);
    }
}

TEST(ItemCacheTest, MakingRoomEvictsTheLeastRecentlyUsedFirst)
{
    TCacheList cache;
    // With a budget of 100, A and B hold 80; fetching A leaves B least recently used, so adding C,
    // which would make 120, evicts only B.
    cache.SetBudget(100);
    cache.AddCached(QByteArray(40, 'a'), "A");
    cache.AddCached(QByteArray(40, 'b'), "B");
    cache.FetchCached(cache.IndexOf("A"));
    cache.AddCached(QByteArray(40, 'c'), "C"); // B is the oldest now
    EXPECT_TRUE(cached(cache, "A"));
    EXPECT_FALSE(cached(cache, "B"));
    EXPECT_TRUE(cached(cache, "C"));
    EXPECT_EQ(cache.Evictions(), 1);
    EXPECT_EQ(cache.BytesHeld(), 80);

    cache.AddCached(QByteArray(90, 'd'), "D"); // needs both A and C gone
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_TRUE(cached(cache, "D"));
    // A was last used before C was added, so it goes first; with both out that makes three
    // evictions in all.
    EXPECT_EQ(cache.Evictions(), 3);
    EXPECT_EQ(cache.BytesHeld(), 90);

    cache.AddCached(QByteArray(10, 'e'), "E"); // 90 + 10 is within the budget
    EXPECT_EQ(cache.Count(), 2);
    // Reaching the budget exactly is allowed: held bytes plus the new size may equal it.
    EXPECT_EQ(cache.Evictions(), 3);
}

TEST(ItemCacheTest, RemovingChangesNoCounterAndBudgetChangesEmptyTheCache)
{
    TCacheList cache;
    cache.AddCached("one", "a");
    cache.AddCached("two", "b");
    cache.RemoveCached("a");
    cache.RemoveCached("missing");
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.BytesHeld(), 3);
    // Requests still counts the two adds; a removal, even of a missing key, counts nothing.
    EXPECT_EQ(cache.Requests(), 2);
    EXPECT_EQ(cache.Evictions(), 0);
    // Changing the budget drops every copy and zeroes the counters, and only the budget takes the
    // new value.
    cache.SetBudget(1000);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Requests(), 0);
    EXPECT_EQ(cache.BytesHeld(), 0);
    EXPECT_EQ(cache.Budget(), 1000);
}

TEST(ItemCacheTest, KeysKeepTheirCaseAndAPresentKeyIsLeftAlone)
{
    TCacheList cache;
    cache.AddCached("lower", "abc");
    cache.AddCached("upper", "ABC");
    EXPECT_EQ(cache.Count(), 2);
    // Keys differ by case, so "ABC" finds its own copy and not the lowercase one.
    EXPECT_EQ(cache.FetchCached(cache.IndexOf("ABC")), QByteArray("upper"));

    cache.SetBudget(10);
    cache.AddCached("12345", "k");
    cache.AddCached("1234", "j");
    cache.AddCached("123456789", "k"); // present already: no eviction, no change
    EXPECT_EQ(cache.Count(), 2);
    // The 9-byte copy would not fit beside the 9 bytes held, but the add is skipped before any
    // eviction, so the old bytes stay.
    EXPECT_EQ(cache.FetchCached(cache.IndexOf("k")), QByteArray("12345"));
    EXPECT_EQ(cache.Evictions(), 0);
}

TEST(ItemCacheTest, ClearZeroesEverythingButTheBudget)
{
    TCacheList cache;
    cache.SetBudget(50);
    cache.AddCached(QByteArray(30, 'x'), "a");
    cache.AddCached(QByteArray(30, 'y'), "b");
    cache.FetchCached(0);
    // Before Clear, adding b (60 bytes against 50) evicted a; Clear zeroes that eviction, the hit
    // and the stamp counter as well.
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Hits(), 0);
    EXPECT_EQ(cache.Requests(), 0);
    EXPECT_EQ(cache.Evictions(), 0);
    EXPECT_EQ(cache.StampCounter(), 0);
    EXPECT_EQ(cache.Budget(), 50);
    cache.AddCached(QByteArray(30, 'z'), "c");
    EXPECT_EQ(cache.Count(), 1);
}

// Long runs of adds, fetches and removals, with copies of mixed sizes, against a plain list kept in order
// of use: the same copies stay, the same ones are evicted, the counters agree.
TEST(ItemCacheTest, LongRunsAgreeWithAListInOrderOfUse)
{
    TCacheList cache;
    cache.SetBudget(4000);
    std::list<std::pair<TKey, QByteArray>> model; // front: used longest ago
    qint64 held = 0;
    qint64 evictions = 0;
    qint64 hits = 0;
    quint32 seed = 1;
    // Linear congruential generator with a fixed seed, so every run repeats the same operations;
    // the shift drops the low bits, which repeat over short cycles.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const auto find = [&model](const TKey &key) {
        return std::find_if(model.begin(), model.end(), [&key](const auto &e) { return e.first == key; });
    };
    // Mirrors the cache's add: a present key is left alone, and the oldest entries go until the
    // new copy fits within 4000 bytes or the model is empty; copies here are under 200 bytes, so
    // none is too large to cache.
    const auto add = [&](const TKey &key, const QByteArray &bytes) {
        if (find(key) != model.end())
            return;
        while (held + bytes.size() > 4000 && !model.empty()) {
            held -= model.front().second.size();
            model.pop_front();
            ++evictions;
        }
        model.emplace_back(key, bytes);
        held += bytes.size();
    };
    for (int step = 0; step < 20000; ++step) {
        const TKey key = "k" + QByteArray::number(int(next() % 300));
        const auto it = find(key);
        switch (next() % 3) {
        case 0: {
            const QByteArray bytes(int(next() % 200), char('a' + step % 26));
            if (next() % 2 == 0) {
                cache.AddCached(bytes, key);
                add(key, bytes);
                break;
            }
            // A read that missed adds through its probe, which another add may have made stale meanwhile.
            const TCacheList::Probe probe = cache.Find(key);
            if (next() % 4 == 0) {
                const TKey other = "k" + QByteArray::number(int(next() % 300));
                cache.AddCached("other", other);
                add(other, "other");
            }
            // AddMissing must act as a plain add even when its probe is older than another add,
            // which may have evicted entries or placed this very key.
            cache.AddMissing(bytes, key, probe);
            add(key, bytes);
            break;
        }
        case 1: {
            qint32 index = -1;
            ASSERT_EQ(cache.FindKeyPosition(key, index), it != model.end()) << step;
            if (it != model.end()) {
                ASSERT_EQ(cache.FetchCached(index), it->second) << step;
                // A fetch makes the copy the most recently used, so it moves to the model's end.
                model.splice(model.end(), model, it);
                ++hits;
            }
            break;
        }
        default:
            cache.RemoveCached(key);
            if (it != model.end()) {
                held -= it->second.size();
                model.erase(it);
            }
        }
        // Count and bytes are checked after every step, so any divergence is reported at the step
        // where it happened.
        ASSERT_EQ(cache.Count(), qint32(model.size())) << step;
        ASSERT_EQ(cache.BytesHeld(), held) << step;
    }
    EXPECT_EQ(cache.Evictions(), evictions);
    EXPECT_EQ(cache.Hits(), hits);
    for (const auto &[key, bytes] : model)
        EXPECT_TRUE(cached(cache, key));
}
