#include "recordfile/RDBCache.h"

#include <new>

bool TCacheList::FindKeyPosition(const TKey &key, qint32 &index) const
{
    const auto found = m_index.constFind(key);
    index = found == m_index.cend() ? -1 : found.value();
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
    if (size >= m_budget)
        return;
    // Checked before making room, so a refused copy evicts nothing.
    const TKey k = key.left(kMaxKeyLength);
    if (key.contains('\0') || m_index.contains(k))
        return;
    while (m_budget < size + m_bytesHeld && Count() > 0)
        EvictOldest();
    try {
        qint32 slot = m_free;
        if (slot >= 0) {
            m_free = m_slots[size_t(slot)].Newer;
        } else {
            m_slots.emplace_back();
            slot = qint32(m_slots.size() - 1);
        }
        try {
            m_index.insert(k, slot);
        } catch (...) {
            m_slots[size_t(slot)].Newer = m_free;
            m_free = slot;
            throw;
        }
        Slot &s = m_slots[size_t(slot)];
        s.Key = k;
        s.Cache.Stamp = ++m_stampCounter;
        s.Cache.Data = data;
        linkNewest(slot);
    } catch (const std::bad_alloc &) {
        return;
    }
    m_bytesHeld += size;
    ++m_requests;
}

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
    m_index.remove(s.Key);
    unlink(slot);
    s.Key.clear();
    s.Cache = TCache();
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
    m_slots.clear();
    m_index.clear();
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

void TCacheList::SetBudget(qint32 budget)
{
    Clear();
    m_budget = budget;
}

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
