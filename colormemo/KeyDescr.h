#pragma once

#include <QColor>

#include <climits>
#include <vector>

// One coloured span of memo text: offsets of its first and last character (inclusive),
// the text colour, the rank among overlapping spans and whether a keyword rule found it.
struct TKeyDescr
{
    static constexpr int kNoSpan = INT_MAX; // start of a record that holds no span

    int start = kNoSpan;
    int end = kNoSpan;
    QColor color;
    quint8 priority = 0;
    quint8 keyword = 0;
};

// The spans of one colour pass. Records are kept and reused from pass to pass; Count() of
// them hold spans. Every append widens the covered range (lowest start, highest end).
class TKeyDescrList
{
public:
    TKeyDescrList();

    // Marks every record as holding no span and resets the covered range.
    void Reset();
    // Drops the spans from index on; their records stay for reuse.
    void Truncate(int index);
    // Appends a span; one whose end lies before its start is dropped.
    void Append(int start, int end, const QColor &color, quint8 priority, quint8 keyword);

    int Count() const { return m_count; }
    const TKeyDescr &At(int index) const { return m_items[static_cast<size_t>(index)]; }
    const TKeyDescr &operator[](int index) const { return At(index); }

    // -1 for both before the first span of the pass.
    int CoveredStart() const { return m_coveredStart; }
    int CoveredEnd() const { return m_coveredEnd; }

private:
    std::vector<TKeyDescr> m_items;
    int m_count = 0;
    int m_coveredStart = -1;
    int m_coveredEnd = -1;
};
