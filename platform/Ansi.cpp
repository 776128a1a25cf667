/*
 * Converts between 8-bit code-page text and QString with one 32-entry table for the bytes
 * 0x80..0x9F, while every other byte stands for the code point of its own value. A reverse map,
 * built on first use, serves the way back. The upper-casing helpers fold only a to z, so they keep
 * one character per position. That lets a match found in the folded form be used as a position in
 * the original text, and lets page text be tested against an already upper-cased pattern without
 * making a folded copy.
 */
#include "platform/Ansi.h"

#include <array>
#include <unordered_map>

namespace {

// Code points of bytes 0x80..0x9F; the rest equal their byte value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Built once, on the first call; it maps each table code point back to 0x80 plus its index, and
// emplace keeps the first byte if a code point repeats.
const std::unordered_map<char16_t, unsigned char> &reverseTable()
{
    static const std::unordered_map<char16_t, unsigned char> table = [] {
        std::unordered_map<char16_t, unsigned char> t;
        for (int i = 0; i < 32; ++i)
            t.emplace(kHigh[static_cast<size_t>(i)], static_cast<unsigned char>(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

namespace Ansi {

QChar charToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kHigh[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

// Code points 0x80..0x9F are not taken as their own byte: only those found in the reverse table
// come back, and anything else, including each half of a surrogate pair, becomes '?'.
char charFromUnicode(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100))
        return static_cast<char>(u);
    const auto &rev = reverseTable();
    const auto it = rev.find(u);
    return it == rev.end() ? '?' : static_cast<char>(it->second);
}

// One character per byte, so position i of the result always belongs to byte i of the input.
QString toUnicode(const QByteArray &bytes)
{
    // Latin-1 but for 0x80..0x9F: the wide copy is the library's, the few bytes of that range are
    // put right afterwards.
    QString out = QString::fromLatin1(bytes);
    const uchar *s = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // (b & 0xE0) == 0x80 holds exactly for 0x80..0x9F, e.g. 0x85 & 0xE0 = 0x80; text without such
    // bytes never writes into the buffer.
    while (i < n && (s[i] & 0xE0) != 0x80)
        ++i;
    if (i < n) {
        char16_t *d = reinterpret_cast<char16_t *>(out.data());
        for (; i < n; ++i) {
            if ((s[i] & 0xE0) == 0x80)
                d[i] = kHigh[s[i] - 0x80];
        }
    }
    return out;
}

QByteArray fromUnicode(const QString &text)
{
    QByteArray out;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = charFromUnicode(text[i]);
    return out;
}

// A literal '?' survives the round trip, but a character that fromUnicode turned into '?' makes
// the comparison fail.
bool CanEncode(const QString &text) { return toUnicode(fromUnicode(text)) == text; }

QString AsciiUpper(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        d[i] = QChar(u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u);
    }
    return out;
}

// upper must already be upper-case: a small letter in it never equals a folded character.
bool StartsWithUpper(QStringView text, QStringView upper)
{
    if (text.size() < upper.size())
        return false;
    for (qsizetype i = 0; i < upper.size(); ++i)
        if (AsciiUpper(text[i]) != upper[i])
            return false;
    return true;
}

bool EqualsUpper(QStringView text, QStringView upper)
{
    return text.size() == upper.size() && StartsWithUpper(text, upper);
}

// Example: upper "HEAD" in "<head>" takes the letter branch with first 'H' and lower 'h', matches
// at 1, and the rest "EAD" matches "ead>", so the result is 1; when upper is longer than text,
// last is negative and nothing is searched.
qsizetype IndexOfUpper(QStringView text, QStringView upper, qsizetype from)
{
    if (upper.isEmpty() || from < 0)
        return -1;
    const char16_t first = upper[0].unicode();
    const qsizetype last = text.size() - upper.size();
    const QStringView rest = upper.sliced(1);
    if (first >= u'a' && first <= u'z')
        return -1; // no character folds to a small letter
    // A match must also start no later than last, so a hit too near the end ends the search.
    if (first < u'A' || first > u'Z') {
        // Only this very character folds to the first one: the library's search finds it.
        for (qsizetype at = text.indexOf(QChar(first), from); at >= 0 && at <= last;
             at = text.indexOf(QChar(first), at + 1))
            if (StartsWithUpper(text.sliced(at + 1), rest))
                return at;
        return -1;
    }
    const char16_t lower = char16_t(first + (u'a' - u'A'));
    for (qsizetype at = from; at <= last; ++at) {
        const char16_t ch = text[at].unicode();
        if ((ch == first || ch == lower) && StartsWithUpper(text.sliced(at + 1), rest))
            return at;
    }
    return -1;
}

} // namespace Ansi
