#pragma once

// Item cache of the record-file database: uncompressed copies of recently read or written items,
// keyed with regard to case, held within a byte budget (CacheSize, 65536 by default). A copy must be
// smaller than the budget and all copies together must not exceed it; making room evicts the least
// recently added or fetched copy first. Lookup hashes the key's bytes once into an open-addressed table
// of slot numbers (linear probing, at most half full, no tombstones); eviction is O(1): copies live in
// slots chained in order of last use, and each slot knows its place in the table. Hits and requests give the
// hit rate in percent (Frequency). Nothing here raises: a copy that cannot be made is simply not cached.

#include "recordfile/RDBU.h"

#include <QByteArray>

#include <vector>

// One cached copy; Stamp is the stamp counter's value at its last use.
struct TCache
{
    qint64 Stamp = 0;
    QByteArray Data;
};

class TCacheList
{
public:
    static constexpr qint32 kDefaultBudget = 65536;

    // True and the copy's slot when key is cached (byte for byte); false and -1 otherwise.
    bool FindKeyPosition(const TKey &key, qint32 &index) const;
    // Slot of key, or -1.
    qint32 IndexOf(const TKey &key) const;
    const TKey &GetKey(qint32 index) const { return m_slots[size_t(index)].Key; }
    const TCache &GetObject(qint32 index) const { return m_slots[size_t(index)].Cache; }
    qint32 Count() const { return m_count; }
    bool CaseSensitive() const { return true; }

    // Caches a copy of data under key when it fits, evicting the oldest copies as needed. A key
    // cached already leaves the cache as it is.
    void AddCached(const QByteArray &data, const TKey &key);

    // A search that keeps what adding the key needs, so that a read that missed adds its copy without
    // hashing and searching again.
    struct Probe
    {
        qint32 Index = -1; // the copy's slot, or -1 when the key is not cached
        quint32 Hash = 0;
        quint64 Version = 0; // the cache's version at the search
    };
    Probe Find(const TKey &key) const;
    // AddCached of the key that Find just missed; searches again only when the cache changed since.
    void AddMissing(const QByteArray &data, const TKey &key, const Probe &miss);
    // The copy at slot index (found with FindKeyPosition); refreshes its stamp and counts a hit.
    QByteArray FetchCached(qint32 index);
    // Drops the copy of key, when there is one; no counter changes.
    void RemoveCached(const TKey &key);
    // Drops the copy used longest ago.
    void EvictOldest();
    // Drops every copy and zeroes every counter but the budget.
    void Clear();
    void ResetCounters();

    qint32 Budget() const { return m_budget; }
    // Empties the cache, then takes the new budget.
    void SetBudget(qint32 budget);

    // 0 without requests, else hits * 100 / requests rounded half to even.
    qint32 Frequency() const;
    qint64 Requests() const { return m_requests; }
    qint64 Hits() const { return m_hits; }
    qint64 Evictions() const { return m_evictions; }
    qint64 BytesHeld() const { return m_bytesHeld; }
    qint64 StampCounter() const { return m_stampCounter; }

private:
    struct Slot
    {
        TKey Key;
        TCache Cache;
        qint32 Older = -1; // neighbours in the use order; Newer also chains free slots
        qint32 Newer = -1;
        quint32 Hash = 0;
        qint32 Bucket = -1; // place in m_table
    };
    struct Bucket
    {
        quint32 Hash = 0;
        qint32 Slot = kEmpty; // a slot number or kEmpty
    };
    static constexpr qint32 kEmpty = -1;

    static quint32 hashOf(const TKey &key);
    // The bucket holding key, or -1; with free set, also the first bucket a new key may take.
    qint32 findBucket(const TKey &key, quint32 hash, qint32 *free) const;
    void rehash(size_t buckets);
    // Empties a bucket, moving later buckets of its run back so that every search still finds them.
    void eraseBucket(size_t bucket);
    void unlink(qint32 slot);
    void linkNewest(qint32 slot);
    void removeAt(qint32 slot);
    // Adds a copy of data under k, a key (at most 255 bytes, no zero byte) known not to be cached.
    void addNew(const QByteArray &data, const TKey &k, quint32 hash);

    std::vector<Slot> m_slots;
    std::vector<Bucket> m_table; // a power of two long, at most half used
    qint32 m_count = 0;
    quint64 m_version = 0; // moves whenever a copy comes or goes
    qint32 m_oldest = -1;
    qint32 m_newest = -1;
    qint32 m_free = -1;
    qint64 m_requests = 0;
    qint64 m_bytesHeld = 0;
    qint64 m_evictions = 0;
    qint32 m_budget = kDefaultBudget;
    qint64 m_stampCounter = 0;
    qint64 m_hits = 0;
};
