/*
 * Keeps the span records of a colour pass. Append fills the records from Count on and grows the
 * vector only when all are in use. Reset and Truncate mark dropped records with kNoSpan without
 * freeing them.
 */
#include "colormemo/KeyDescr.h"

#include <algorithm>

// Room for 100 spans is reserved up front.
TKeyDescrList::TKeyDescrList() { m_items.reserve(100); }

void TKeyDescrList::Reset()
{
    for (int i = 0; i < m_count; ++i)
        m_items[static_cast<size_t>(i)].start = TKeyDescr::kNoSpan;
    m_count = 0;
    m_coveredStart = -1;
    m_coveredEnd = -1;
}

void TKeyDescrList::Truncate(int index)
{
    // The index is clamped, so an index beyond Count keeps every span. The covered range is left
    // as it was.
    index = std::clamp(index, 0, m_count);
    for (int i = index; i < m_count; ++i)
        m_items[static_cast<size_t>(i)].start = TKeyDescr::kNoSpan;
    m_count = index;
}

void TKeyDescrList::Append(int start, int end, const QColor &color, quint8 priority, quint8 keyword)
{
    // A reversed span adds no record and leaves the covered range alone.
    if (end < start)
        return;
    if (m_count == static_cast<int>(m_items.size()))
        m_items.emplace_back();
    TKeyDescr &d = m_items[static_cast<size_t>(m_count++)];
    d.start = start;
    d.end = end;
    d.color = color;
    d.priority = priority;
    d.keyword = keyword;
    if (m_coveredStart < 0 || start < m_coveredStart)
        m_coveredStart = start;
    if (end > m_coveredEnd)
        m_coveredEnd = end;
}
