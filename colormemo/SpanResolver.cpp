/*
 * Turns a pass's overlapping spans into non-overlapping runs. Each character of the covered range
 * first records the index of its winning span. Then neighbouring characters whose winners share
 * colour, priority and keyword flag are merged.
 */
#include "colormemo/SpanResolver.h"

void TSpanResolver::Resolve(const TKeyDescrList &spans, std::vector<TKeyDescr> &runs)
{
    runs.clear();
    const int lo = spans.CoveredStart();
    const int hi = spans.CoveredEnd();
    if (lo < 0 || hi < lo)
        return;
    const size_t width = static_cast<size_t>(hi - lo) + 1;
    if (m_winner.size() < width)
        m_winner.resize(width);
    // Only the first width cells are used; the rest keep stale values from earlier passes.
    std::fill(m_winner.begin(), m_winner.begin() + static_cast<std::ptrdiff_t>(width), -1);

    for (int s = 0; s < spans.Count(); ++s) {
        const TKeyDescr &span = spans[s];
        for (int c = span.start; c <= span.end; ++c) {
            int &cell = m_winner[static_cast<size_t>(c - lo)];
            // Using <= lets a later span of equal priority take the character. With span 0 at 0..9
            // and span 1 at 3..4, both at priority 5, characters 3 and 4 go to span 1.
            if (cell < 0 || spans[cell].priority <= span.priority)
                cell = s;
        }
    }

    auto same = [&](int a, int b) {
        const TKeyDescr &x = spans[a];
        const TKeyDescr &y = spans[b];
        return x.priority == y.priority && x.keyword == y.keyword && x.color == y.color;
    };
    int runStart = -1;
    int runSpan = -1;
    // One extra step with cell -1 closes the last open run.
    for (size_t i = 0; i <= width; ++i) {
        const int cell = i < width ? m_winner[i] : -1;
        if (runSpan >= 0 && (cell < 0 || !same(runSpan, cell))) {
            const TKeyDescr &w = spans[runSpan];
            runs.push_back({lo + runStart, lo + static_cast<int>(i) - 1, w.color, w.priority, w.keyword});
            runSpan = -1;
        }
        if (cell >= 0 && runSpan < 0) {
            runSpan = cell;
            runStart = static_cast<int>(i);
        }
    }
}
