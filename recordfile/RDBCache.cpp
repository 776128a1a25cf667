#include "recordfile/RDBCache.h"

#include <iterator>
#include <new>

TCacheList::TCacheList()
{
    SetSorted(true);
    SetCaseSensitive(true);
}

void TCacheList::AddCached(const QByteArray &data, const TKey &key)
{
    const qint64 size = data.size();
    if (size >= m_budget)
        return;
    qint32 index = 0;
    // Checked before making room, so a refused copy evicts nothing.
    if (key.contains('\0') || FindKeyPosition(key.left(kMaxKeyLength), index))
        return;
    while (m_budget < size + m_bytesHeld && Count() > 0)
        EvictOldest();
    try {
        m_useOrder.push_back(key.left(kMaxKeyLength));
        TCache cache;
        cache.Stamp = ++m_stampCounter;
        cache.Data = data;
        cache.Use = std::prev(m_useOrder.end());
        try {
            Add(m_useOrder.back(), std::move(cache));
        } catch (...) {
            m_useOrder.pop_back();
            throw;
        }
    } catch (const std::bad_alloc &) {
        return;
    } catch (const ERDBError &) {
        return;
    }
    m_bytesHeld += size;
    ++m_requests;
}

QByteArray TCacheList::FetchCached(qint32 index)
{
    TCache &cache = GetObject(index);
    m_useOrder.splice(m_useOrder.end(), m_useOrder, cache.Use);
    cache.Stamp = ++m_stampCounter;
    ++m_hits;
    ++m_requests;
    return cache.Data;
}

void TCacheList::removeAt(qint32 index)
{
    TCache &cache = GetObject(index);
    m_bytesHeld -= cache.Data.size();
    m_useOrder.erase(cache.Use);
    Delete(index);
}

void TCacheList::RemoveCached(const TKey &key)
{
    qint32 index = 0;
    if (FindKeyPosition(key, index))
        removeAt(index);
}

void TCacheList::EvictOldest()
{
    if (m_useOrder.empty())
        return;
    qint32 index = 0;
    if (FindKeyPosition(m_useOrder.front(), index))
        removeAt(index);
    ++m_evictions;
}

void TCacheList::Clear()
{
    TRDBStringList<TCache>::Clear();
    m_useOrder.clear();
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
