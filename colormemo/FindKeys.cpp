/*
 * Finds the coloured spans of one rule in a stretch of memo text. FindKeys clamps the bounds,
 * compiles the rule if it is stale, cuts the text at regionEnd and dispatches on the drawing type:
 * begin and end pairs, begin to line end, keywords, or spans an OnDraw handler reports. Each
 * finder appends to the shared span list with offsets from the start of text. Rule spans take the
 * rule's ZOrder as priority, and event records may carry their own.
 */
#include "colormemo/FindKeys.h"

#include "colormemo/DrawRules.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>

namespace {

// Lies above every real position, so std::min over the cached next positions prefers any real hit.
constexpr int kNotFound = INT_MAX;

// Returns -1 for an empty key, so a pair whose end key is empty never closes. A one-character key
// uses the QChar overload of indexOf.
int indexIn(QStringView region, const QString &key, int from)
{
    if (key.isEmpty())
        return -1;
    const qsizetype p = key.size() == 1 ? region.indexOf(key.front(), from) : region.indexOf(key, from);
    return static_cast<int>(p);
}

// The pair kinds. Every occurrence of a begin key starts with one of the keys' first
// characters, so the text is scanned for those characters alone (a cached next position for
// each, valid until passed) and the keys are compared where one stands, in table order: the
// earliest occurrence wins, and at one position the entry listed first.
void findPairs(TColorRule &rule, QStringView region, int scanStart, TKeyDescrList &spans, bool toLineEnd)
{
    const auto &table = rule.PairTable();
    size_t used = 0;
    // The table ends at the first entry with an empty begin key, and entries after it are ignored.
    while (used < table.size() && !table[used].beginKey.isEmpty())
        ++used;
    if (used == 0)
        return;
    // Holds the distinct first characters in table order, so each one is searched for only once.
    QVarLengthArray<QChar, 8> firsts;
    for (size_t i = 0; i < used; ++i)
        if (!firsts.contains(table[i].beginKey.front()))
            firsts.append(table[i].beginKey.front());
    // The rule's scratch vector holds one cached next position per first character; -1 forces a
    // search on the first round.
    std::vector<int> &next = rule.PairScratch();
    next.assign(static_cast<size_t>(firsts.size()), -1);

    const int regionEnd = static_cast<int>(region.size());
    int pos = scanStart;
    while (pos < regionEnd) {
        int candidate = kNotFound;
        for (qsizetype f = 0; f < firsts.size(); ++f) {
            int &n = next[static_cast<size_t>(f)];
            // A cached position is searched again only once the scan has passed it. kNotFound
            // never falls below pos, so a character absent from the rest of the region is never
            // searched for again.
            if (n < pos) {
                const qsizetype p = region.indexOf(firsts[f], pos);
                n = p < 0 ? kNotFound : static_cast<int>(p);
            }
            candidate = std::min(candidate, n);
        }
        if (candidate == kNotFound)
            return;
        const QStringView at = region.sliced(candidate);
        const TColorRule::PairEntry *entry = nullptr;
        // When two begin keys share a first character, the first matching entry in table order
        // wins. With "<!--" listed before "<", the text "<!-- x" takes the comment entry.
        for (size_t i = 0; i < used && !entry; ++i)
            if (at.startsWith(table[i].beginKey))
                entry = &table[i];
        // A first character where no key starts is passed over by one position.
        if (!entry) {
            pos = candidate + 1;
            continue;
        }
        const int bestPos = candidate;
        if (toLineEnd) {
            // Without a later line feed, the span runs to the region's last character and the rule
            // is done.
            const qsizetype lf = region.indexOf(u'\n', bestPos + 1);
            if (lf < 0) {
                spans.Append(bestPos, regionEnd - 1, entry->color, rule.ZOrder(), 0);
                return;
            }
            const int lineEnd = static_cast<int>(lf);
            // A carriage return just before the line feed is left out of the span. For example,
            // with the begin key at 4 and "\r\n" at 9 and 10, the span is 4..8 and scanning
            // resumes at 10.
            const bool crlf = lineEnd - 1 > bestPos && region[lineEnd - 1] == u'\r';
            spans.Append(bestPos, crlf ? lineEnd - 2 : lineEnd - 1, entry->color, rule.ZOrder(), 0);
            pos = lineEnd;
        } else {
            // For "<!--" ... "-->" over "<!-- a -->" starting at 0, the end key is found at 7, the
            // span is 0..9 and scanning resumes at 8.
            const int endPos = indexIn(region, entry->endKey, bestPos + 1);
            if (endPos < 0)
                return; // an unclosed begin key ends the rule
            spans.Append(bestPos, endPos + static_cast<int>(entry->endKey.size()) - 1, entry->color,
                         rule.ZOrder(), 0);
            pos = endPos + 1;
        }
    }
}

void findKeywords(TColorRule &rule, QStringView region, int scanStart, TKeyDescrList &spans)
{
    const auto &keywords = rule.CompiledKeywords();
    if (keywords.empty())
        return;
    // Keywords are matched from scanStart on. When case is ignored, the text is copied upper-cased
    // into the rule's reusable buffer, and matching runs on that copy.
    QStringView view = region.sliced(scanStart);
    if (!rule.KeyCase()) {
        QString &upper = rule.UpperCaseCopy();
        // The buffer grows with a quarter extra and never shrinks; only its first view.size()
        // characters are used.
        if (upper.size() < view.size())
            upper.resize(view.size() + view.size() / 4);
        QChar *d = upper.data();
        for (qsizetype i = 0; i < view.size(); ++i) {
            const char16_t u = view[i].unicode();
            // Only ASCII a to z are shifted by 32; every other character keeps its case.
            d[i] = QChar(u >= 'a' && u <= 'z' ? char16_t(u - 32) : u);
        }
        view = QStringView(upper).first(view.size());
    }
    const qsizetype n = view.size();
    // Each keyword is searched across the whole view in turn, so spans come out grouped by keyword
    // rather than by position.
    for (const auto &kw : keywords) {
        const qsizetype len = kw.key.size();
        qsizetype from = 0;
        while (true) {
            const qsizetype p = len == 1 ? view.indexOf(kw.key.front(), from) : view.indexOf(kw.key, from);
            if (p < 0)
                break;
            // The next search starts after this match, so occurrences of one keyword never
            // overlap.
            from = p + len;
            if (!rule.PartWord()) {
                // In the whole-word test, a key letter just before or after rejects the match, and
                // the view's edges count as non-letters. "FORM" fails in "FORMS" but passes in
                // "FORM=".
                const bool letterBefore = p > 0 && IsKeyLetter(view[p - 1]);
                const bool letterAfter = p + len < n && IsKeyLetter(view[p + len]);
                if (letterBefore || letterAfter)
                    continue;
            }
            const int start = scanStart + static_cast<int>(p);
            // Keyword spans carry flag 1, which the memo uses to choose OnDrawKey drawing.
            spans.Append(start, start + static_cast<int>(len) - 1, kw.color, rule.ZOrder(), 1);
        }
    }
}

void findEventSpans(TColorRule &rule, QStringView region, int scanStart, TKeyDescrList &spans)
{
    // An event rule needs a memo behind its collection and a non-empty buffer sized by
    // SetColorLimMax.
    TDrawEventSource *memo = rule.Collection() ? rule.Collection()->Memo() : nullptr;
    if (!memo)
        return;
    std::span<TKeyDescr> buffer = memo->DrawBuffer();
    if (buffer.empty())
        return;
    // Records are reset before each call, so entries left by an earlier rule are not read again.
    std::fill(buffer.begin(), buffer.end(), TKeyDescr{});
    int count = 0;
    if (memo->OnDraw)
        memo->OnDraw(rule, region.sliced(scanStart), buffer, count);
    // A handler's count is held to 0 through the buffer size.
    count = std::clamp(count, 0, static_cast<int>(buffer.size()));
    // A handler's offsets are not trusted: each span is cut to the scanned text.
    const qint64 lo = scanStart;
    const qint64 hi = region.size() - 1;
    for (int i = 0; i < count; ++i) {
        const TKeyDescr &r = buffer[static_cast<size_t>(i)];
        // Record offsets are relative to scanStart; they are widened to 64 bits so adding them
        // cannot overflow. With scanStart 10, a record of 5..500 and a region of 100 characters,
        // the span is 15..99.
        const qint64 start = std::max<qint64>(lo, lo + r.start);
        const qint64 end = std::min<qint64>(hi, lo + r.end);
        if (end < start)
            continue;
        spans.Append(static_cast<int>(start), static_cast<int>(end), r.color,
                     r.priority != 0 ? r.priority : rule.ZOrder(), 0);
    }
}

} // namespace

int FindKeys(TColorRule &rule, int index, QStringView text, int scanStart, int regionEnd,
             TKeyDescrList &spans)
{
    // Spans from index on are dropped first, so a rule can be run again into the same slot.
    spans.Truncate(index);
    regionEnd = std::clamp(regionEnd, 0, static_cast<int>(text.size()));
    scanStart = std::max(scanStart, 0);
    if (scanStart >= regionEnd)
        return spans.Count();
    if (rule.NeedsCompile())
        rule.Compile();
    const QStringView region = text.first(regionEnd);
    switch (rule.KeyDrawingType()) {
    case dtBeginEnd:
        findPairs(rule, region, scanStart, spans, false);
        break;
    case dtBeginLineEnd:
        findPairs(rule, region, scanStart, spans, true);
        break;
    case dtKeyShow:
        findKeywords(rule, region, scanStart, spans);
        break;
    case dtEventDraw:
        findEventSpans(rule, region, scanStart, spans);
        break;
    }
    return spans.Count();
}
