/*
 * Finds hot spots and tabs in memo text and recovers the hot-spot text under a character.
 * FindHotSpots and FindTabs append spans at fixed priorities near the top of the 0 to 255 range.
 * HotSpotTextAt works on a single line and uses no spans.
 */
#include "colormemo/HotSpot.h"

#include <algorithm>

int FindHotSpots(const THotSpot &hotSpot, const QColor &markerColor, QStringView text, int scanStart,
                 int regionEnd, TKeyDescrList &spans)
{
    regionEnd = std::clamp(regionEnd, 0, static_cast<int>(text.size()));
    const QChar begin = hotSpot.BeginChar();
    const QChar end = hotSpot.EndChar();
    if (begin.isNull() || end.isNull())
        return spans.Count();
    const QStringView region = text.first(regionEnd);
    // An invalid marker colour falls back to the caller's colour.
    const QColor marker = hotSpot.MarkerColor().isValid() ? hotSpot.MarkerColor() : markerColor;
    qsizetype pos = std::max(scanStart, 0);
    while (pos < regionEnd) {
        const qsizetype b = region.indexOf(begin, pos);
        if (b < 0)
            break;
        // The end marker is searched for after the begin marker, so one character can serve as
        // both.
        const qsizetype e = region.indexOf(end, b + 1);
        if (e < 0)
            break;
        const int bi = static_cast<int>(b);
        const int ei = static_cast<int>(e);
        spans.Append(bi, bi, marker, THotSpot::kMarkerPriority, 0);
        // Three spans are added for each hot spot. With markers at 3 and 8, they are 3..3, 4..7
        // and 8..8; adjacent markers give an empty middle span, which Append drops.
        spans.Append(bi + 1, ei - 1, hotSpot.Color(), THotSpot::kTextPriority, 0);
        spans.Append(ei, ei, marker, THotSpot::kMarkerPriority, 0);
        pos = e + 1;
    }
    return spans.Count();
}

int FindTabs(const QColor &background, QStringView text, int scanStart, int regionEnd, TKeyDescrList &spans)
{
    regionEnd = std::clamp(regionEnd, 0, static_cast<int>(text.size()));
    const QStringView region = text.first(regionEnd);
    for (qsizetype p = region.indexOf(u'\t', std::max(scanStart, 0)); p >= 0;
         p = region.indexOf(u'\t', p + 1))
        spans.Append(static_cast<int>(p), static_cast<int>(p), background, 255, 0);
    return spans.Count();
}

std::optional<QString> HotSpotTextAt(const THotSpot &hotSpot, QStringView line, int charIndex)
{
    const QChar begin = hotSpot.BeginChar();
    const QChar end = hotSpot.EndChar();
    // charIndex may equal the line length, which yields an empty tail.
    if (begin.isNull() || end.isNull() || charIndex < 0 || charIndex > line.size())
        return std::nullopt;
    const QStringView tail = line.sliced(charIndex);
    const qsizetype e = tail.indexOf(end);
    if (e < 0)
        return std::nullopt;
    const qsizetype b = tail.indexOf(begin);
    // A begin marker before the next end marker means the character lies outside a hot spot,
    // unless both markers are the same character.
    if (b >= 0 && b < e && begin != end)
        return std::nullopt;
    const QStringView head = line.first(charIndex);
    const qsizetype lastBegin = head.lastIndexOf(begin);
    // With markers "[" and "]", the line "a[hot]b" and charIndex 3, the head "a[h" gives "h" and
    // the tail "ot]b" gives "ot", so the result is "hot".
    return (lastBegin < 0 ? head : head.sliced(lastBegin + 1)).toString() + tail.first(e).toString();
}
