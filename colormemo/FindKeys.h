#pragma once

#include "colormemo/ColorRule.h"
#include "colormemo/KeyDescr.h"

#include <QStringView>

// Appends the spans of one rule found in text[scanStart, regionEnd) to spans, from index on
// (spans already there at and after index are dropped, their records reused), and returns the
// index after the last span. Offsets count from the start of text; nothing at or beyond
// regionEnd is read, and regionEnd acts as a non-letter terminator. A disabled rule is
// matched all the same: the memo skips it.
//
// Line ends are a carriage return and line feed pair, or a lone line feed (the memo's own).
int FindKeys(TColorRule &rule, int index, QStringView text, int scanStart, int regionEnd,
             TKeyDescrList &spans);

// A letter of the whole-word test: "@", A to Z and a to z; nothing else.
inline bool IsKeyLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 64 && u <= 90) || (u >= 97 && u <= 122);
}
