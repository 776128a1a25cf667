/*
 * Keeps uncompressed item copies under a byte budget with least-recently-used eviction. A vector
 * of slots holds the copies, chained twice: by last use from m_oldest to m_newest, and, for freed
 * slots, through Newer from m_free. An open-addressed table of power-of-two size maps each key's
 * hash to its slot, and each slot records its bucket so removal needs no search. m_version moves
 * on every insertion or removal, which lets a Probe from Find be reused by AddMissing only while
 * nothing changed.
 */
#include "recordfile/RDBCache.h"

#include <bit>
#include <new>

quint32 TCacheList::hashOf(const TKey &key)
{
    // FNV-1a over the bytes, then a finaliser that spreads every byte over the low bits the table takes:
    // keys that differ only in their last characters must not fall into one run.
    quint32 hash = 2166136261u;
    for (const char c : key)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash ^ (hash >> 15);
}

// Compares the stored hash before the key, so most colliding buckets are passed without comparing
// bytes. On an empty table it answers -1 and leaves free at -1.
qint32 TCacheList::findBucket(const TKey &key, quint32 hash, qint32 *free) const
{
    if (free != nullptr)
        *free = -1;
    if (m_table.empty())
        return -1;
    const size_t mask = m_table.size() - 1;
    // The loop always ends, because the table is kept at most half full and so always has an empty
    // bucket.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Bucket &bucket = m_table[i];
        if (bucket.Slot == kEmpty) {
            if (free != nullptr)
                *free = qint32(i);
            return -1;
        }
        if (bucket.Hash == hash && m_slots[size_t(bucket.Slot)].Key == key)
            return qint32(i);
    }
}

// Only live slots are reinserted; freed slots have Bucket -1. buckets must be a power of two for
// the mask to work.
void TCacheList::rehash(size_t buckets)
{
    std::vector<Bucket> table(buckets);
    const size_t mask = buckets - 1;
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        Slot &s = m_slots[slot];
        if (s.Bucket < 0)
            continue;
        size_t i = s.Hash & mask;
        while (table[i].Slot != kEmpty)
            i = (i + 1) & mask;
        table[i] = Bucket{s.Hash, qint32(slot)};
        s.Bucket = qint32(i);
    }
    m_table = std::move(table);
}

void TCacheList::eraseBucket(size_t hole)
{
    // Linear probing without tombstones: every later entry of the run that may sit in the hole moves into it,
    // so a search never walks past removed copies and the table needs rebuilding only to grow.
    const size_t mask = m_table.size() - 1;
    for (size_t i = (hole + 1) & mask; m_table[i].Slot != kEmpty; i = (i + 1) & mask) {
        const size_t home = m_table[i].Hash & mask;
        // The entry stays when its home lies cyclically in (hole, i].
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays)
            continue;
        m_table[hole] = m_table[i];
        m_slots[size_t(m_table[hole].Slot)].Bucket = qint32(hole);
        hole = i;
    }
    m_table[hole] = Bucket();
}

bool TCacheList::FindKeyPosition(const TKey &key, qint32 &index) const
{
    index = Find(key).Index;
    return index >= 0;
}

qint32 TCacheList::IndexOf(const TKey &key) const
{
    qint32 index = -1;
    FindKeyPosition(key, index);
    return index;
}

void TCacheList::unlink(qint32 slot)
{
    Slot &s = m_slots[size_t(slot)];
    (s.Older >= 0 ? m_slots[size_t(s.Older)].Newer : m_oldest) = s.Newer;
    (s.Newer >= 0 ? m_slots[size_t(s.Newer)].Older : m_newest) = s.Older;
    s.Older = s.Newer = -1;
}

void TCacheList::linkNewest(qint32 slot)
{
    Slot &s = m_slots[size_t(slot)];
    s.Older = m_newest;
    s.Newer = -1;
    (m_newest >= 0 ? m_slots[size_t(m_newest)].Newer : m_oldest) = slot;
    m_newest = slot;
}

void TCacheList::AddCached(const QByteArray &data, const TKey &key)
{
    const qint64 size = data.size();
    // The test is >=, so with the default budget a copy of exactly 65536 bytes is refused. Keys
    // longer than kMaxKeyLength are cached under their first kMaxKeyLength bytes.
    if (size >= m_budget || key.contains('\0'))
        return;
    // Checked before making room, so a refused copy evicts nothing.
    TKey cut;
    const TKey &k = key.size() > kMaxKeyLength ? (cut = key.left(kMaxKeyLength)) : key;
    const quint32 hash = hashOf(k);
    if (findBucket(k, hash, nullptr) >= 0)
        return;
    addNew(data, k, hash);
}

TCacheList::Probe TCacheList::Find(const TKey &key) const
{
    Probe probe;
    probe.Hash = hashOf(key);
    probe.Version = m_version;
    const qint32 bucket = findBucket(key, probe.Hash, nullptr);
    probe.Index = bucket < 0 ? -1 : m_table[size_t(bucket)].Slot;
    return probe;
}

void TCacheList::AddMissing(const QByteArray &data, const TKey &key, const Probe &miss)
{
    // The probe's hash is good only for a key that needs no cut, that was missed, and only while
    // the version is unchanged; in every other case the search is done again.
    if (miss.Index >= 0 || miss.Version != m_version || key.size() > kMaxKeyLength) {
        AddCached(data, key);
        return;
    }
    if (data.size() >= m_budget || key.contains('\0'))
        return;
    addNew(data, key, miss.Hash);
}

void TCacheList::addNew(const QByteArray &data, const TKey &k, quint32 hash)
{
    const qint64 size = data.size();
    // Example: with budget 100, 80 bytes held and a copy of 30, the oldest copies are evicted
    // until at most 70 bytes remain. Since size < budget, an empty cache always has room.
    while (m_budget < size + m_bytesHeld && Count() > 0)
        EvictOldest();
    ++m_version;
    try {
        // At most half full, so searches stay short.
        if (size_t(m_count + 1) * 2 > m_table.size())
            rehash(qMax<size_t>(16, std::bit_ceil(size_t(m_count + 1) * 2)));
        qint32 free = -1;
        // Here the table is non-empty and the key absent, so free receives a real bucket.
        findBucket(k, hash, &free);
        qint32 slot = m_free;
        if (slot >= 0) {
            m_free = m_slots[size_t(slot)].Newer;
        } else {
            m_slots.emplace_back();
            slot = qint32(m_slots.size() - 1);
        }
        m_table[size_t(free)] = Bucket{hash, slot};
        Slot &s = m_slots[size_t(slot)];
        s.Key = k;
        s.Hash = hash;
        s.Bucket = free;
        s.Cache.Stamp = ++m_stampCounter;
        s.Cache.Data = data;
        linkNewest(slot);
        ++m_count;
    } catch (const std::bad_alloc &) {
        return;
    }
    m_bytesHeld += size;
    ++m_requests;
}

// Moving the slot to the newest end protects recently fetched copies from eviction. A hit counts
// one request here, and a miss counts one when its copy is added.
QByteArray TCacheList::FetchCached(qint32 index)
{
    unlink(index);
    linkNewest(index);
    TCache &cache = m_slots[size_t(index)].Cache;
    cache.Stamp = ++m_stampCounter;
    ++m_hits;
    ++m_requests;
    return cache.Data;
}

void TCacheList::removeAt(qint32 slot)
{
    Slot &s = m_slots[size_t(slot)];
    m_bytesHeld -= s.Cache.Data.size();
    ++m_version;
    // eraseBucket must run while s.Bucket is still set. unlink must run before Newer is reused as
    // the free-list link.
    eraseBucket(size_t(s.Bucket));
    --m_count;
    unlink(slot);
    s.Key.clear();
    s.Cache = TCache();
    s.Bucket = -1;
    s.Newer = m_free;
    m_free = slot;
}

void TCacheList::RemoveCached(const TKey &key)
{
    qint32 index = -1;
    if (FindKeyPosition(key, index))
        removeAt(index);
}

void TCacheList::EvictOldest()
{
    if (m_oldest < 0)
        return;
    removeAt(m_oldest);
    ++m_evictions;
}

void TCacheList::Clear()
{
    ++m_version;
    m_slots.clear();
    m_table.clear();
    m_count = 0;
    m_oldest = m_newest = m_free = -1;
    m_bytesHeld = 0;
    m_hits = 0;
    m_requests = 0;
    m_evictions = 0;
    m_stampCounter = 0;
}

void TCacheList::ResetCounters()
{
    m_hits = 0;
    m_requests = 0;
    m_evictions = 0;
}

// The cache is cleared even when the budget is unchanged.
void TCacheList::SetBudget(qint32 budget)
{
    Clear();
    m_budget = budget;
}

// Example: 1 hit in 8 requests gives 12.5, which rounds to 12; 3 hits in 8 give 37.5, which rounds
// to 38.
qint32 TCacheList::Frequency() const
{
    if (m_requests <= 0)
        return 0;
    const qint64 scaled = qint64(m_hits) * 100;
    const qint64 quotient = scaled / m_requests;
    const qint64 twiceRemainder = (scaled % m_requests) * 2;
    if (twiceRemainder > m_requests || (twiceRemainder == m_requests && (quotient % 2) != 0))
        return qint32(quotient + 1);
    return qint32(quotient);
}
