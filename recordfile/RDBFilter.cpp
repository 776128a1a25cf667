/*
 * Matches record keys against two kinds of filter pattern. MatchWildcard strips the start and end
 * markers and compares the key with the one literal text left, folding case to upper. Grep
 * patterns are handled in two steps. CompilePattern turns the text into a list of TGrepItem tokens
 * ending in End and keeps the start anchors as flags. RunPattern then tries that list at each
 * start of the key and checks the anchors once End is reached. RunPattern must get the
 * caseSensitive value the pattern was compiled with, because compiled characters are already
 * folded to lower case.
 */
#include "recordfile/RDBFilter.h"

#include <algorithm>

namespace rdb {

namespace {

// Only A-Z are folded, by adding 32; every other byte, including those above 127, comes back
// unchanged.
quint8 lower(quint8 c) { return (c >= 'A' && c <= 'Z') ? static_cast<quint8>(c + 32) : c; }
quint8 byteAt(const QByteArray &text, qsizetype i) { return static_cast<quint8>(text.at(i)); }

bool inRanges(const std::vector<TGrepRange> &ranges, quint8 c)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](const TGrepRange &r) { return c >= r.From && c <= r.To; });
}

// Tests one key byte against a consuming token. KeyEnd, WordEnd and End are handled by RunPattern
// before this is reached. ClassN falls through to false, so it never matches.
bool matchesItem(const TGrepItem &item, quint8 c)
{
    switch (item.Token) {
    case TGrepToken::Char:
        // C was folded when the pattern was compiled, and the key byte was folded by RunPattern.
        return c == item.C;
    case TGrepToken::Any:
        return c != 13 && c != 10;
    case TGrepToken::OneOf:
        return item.Members.contains(static_cast<char>(c)) || inRanges(item.Ranges, c);
    case TGrepToken::NoneOf:
        return !item.Members.contains(static_cast<char>(c)) && !inRanges(item.Ranges, c);
    case TGrepToken::Letter:
        // Folds the byte itself, so a letter of either case passes even in a case-sensitive run.
        return lower(c) >= 'a' && lower(c) <= 'z';
    case TGrepToken::Digit:
        return c >= '0' && c <= '9';
    case TGrepToken::Punct:
        return c != ' ' && c <= 64;
    case TGrepToken::Range:
        return inRanges(item.Ranges, c);
    case TGrepToken::ClassN:
    case TGrepToken::KeyEnd:
    case TGrepToken::WordEnd:
    case TGrepToken::End:
        break;
    }
    return false;
}

// Called once End is reached for a start. A KeyStart pattern accepts only start 0. A WordStart
// pattern accepts start 0 or a start whose preceding byte has a code of at most 64.
bool checkAnchors(const TGrepPattern &pattern, const QByteArray &key, qsizetype start)
{
    if (pattern.KeyStart)
        return start == 0;
    if (pattern.WordStart && start > 0) {
        const quint8 before = byteAt(key, start - 1);
        return before == ' ' || before <= 64;
    }
    return true;
}

// Compiles the bracket opened at pattern[open]; returns the index of its "]" or -1 when there is none.
qsizetype compileClass(const QByteArray &pattern, qsizetype open, bool caseSensitive, TGrepItem &item)
{
    const auto fold = [caseSensitive](quint8 c) { return caseSensitive ? c : lower(c); };
    const qsizetype n = pattern.size();
    qsizetype j = open + 1;
    // The "^" of a negated bracket stays one of its members.
    item.Token = (j < n && pattern.at(j) == '^') ? TGrepToken::NoneOf : TGrepToken::OneOf;
    bool haveLast = false;
    for (; j < n && pattern.at(j) != ']'; ++j) {
        const char ch = pattern.at(j);
        // Two backslashes take the following byte as a literal member, so two backslashes and "]"
        // add "]" instead of closing the bracket.
        if (ch == '\\' && j + 2 < n && pattern.at(j + 1) == '\\') {
            item.Members.append(static_cast<char>(fold(byteAt(pattern, j + 2))));
            haveLast = true;
            j += 2;
            continue;
        }
        // A dash makes a range only between a member and a following character that is not "]",
        // and never as the first character. For example, "[a-c]" pops 'a', adds the range a..c and
        // returns 4, while "[-a]" and "[a-]" keep the dash as a member. haveLast goes false after
        // a range, so in "a-c-e" the second dash is a member.
        if (ch == '-' && haveLast && j != open + 1 && j + 1 < n && pattern.at(j + 1) != ']') {
            // The range start is the last member, already folded when it was appended.
            const quint8 from = byteAt(item.Members, item.Members.size() - 1);
            item.Members.chop(1);
            item.Ranges.push_back({from, fold(byteAt(pattern, j + 1))});
            haveLast = false;
            j += 1;
            continue;
        }
        item.Members.append(static_cast<char>(fold(static_cast<quint8>(ch))));
        haveLast = true;
    }
    // Without a "]" the loop runs to j == n.
    return j < n ? j : -1;
}

} // namespace

bool MatchWildcard(const TKey &key, const TKey &pattern, bool caseSensitive)
{
    const QByteArray k = caseSensitive ? key : ToUpperAscii(key);
    QByteArray p = caseSensitive ? pattern : ToUpperAscii(pattern);
    // Any "<" lifts the start condition, but only a leading one is removed from the text.
    const bool openStart = p.contains(kStartMarker);
    if (p.startsWith(kStartMarker))
        p.remove(0, 1);
    const qsizetype endMarker = p.indexOf(kEndMarker);
    const bool openEnd = endMarker >= 0;
    if (openEnd && endMarker == p.size() - 1)
        p.chop(1);
    // A pattern that was empty or held only markers lets every key pass.
    if (p.isEmpty())
        return true;
    const qsizetype first = k.indexOf(p);
    if (first < 0)
        return false;
    if (!openStart && first != 0)
        return false;
    // The end test uses the last occurrence, which may differ from the first. Pattern "abc" on key
    // "abcabc" is first found at 0 and last at 3; 3 + 3 = 6 equals the key length, so the key
    // passes.
    if (!openEnd && k.lastIndexOf(p) + p.size() != k.size())
        return false;
    return true;
}

TGrepPattern CompilePattern(const TKey &pattern, bool caseSensitive)
{
    const auto fold = [caseSensitive](quint8 c) { return caseSensitive ? c : lower(c); };
    TGrepPattern compiled;
    const qsizetype n = pattern.size();
    const auto add = [&compiled](TGrepToken token, quint8 c = 0) {
        TGrepItem item;
        item.Token = token;
        item.C = c;
        compiled.Items.push_back(std::move(item));
    };
    // Compiling stops at the first invalid character; RunPattern never looks at the items gathered
    // before it.
    for (qsizetype i = 0; i < n && compiled.Valid; ++i) {
        const char c = pattern.at(i);
        switch (c) {
        // A start anchor becomes a flag rather than an item, so the items describe only what
        // follows it.
        case '^':
            compiled.Valid = i == 0;
            compiled.KeyStart = compiled.Valid;
            break;
        case '%':
            compiled.Valid = i == 0;
            compiled.WordStart = compiled.Valid;
            break;
        case '$':
            compiled.Valid = i == n - 1;
            add(TGrepToken::KeyEnd);
            break;
        case '&':
            compiled.Valid = i == n - 1;
            add(TGrepToken::WordEnd);
            break;
        case '.':
            add(TGrepToken::Any);
            break;
        case ':': {
            // The class letter is folded, so ":A" equals ":a". A ":" at the very end reads 0 and
            // makes the pattern invalid.
            const quint8 d = i + 1 < n ? lower(byteAt(pattern, i + 1)) : 0;
            if (d == 'a')
                add(TGrepToken::Letter);
            else if (d == 'd')
                add(TGrepToken::Digit);
            else if (d == 'n')
                add(TGrepToken::ClassN);
            else if (d == ' ')
                add(TGrepToken::Punct);
            else
                compiled.Valid = false;
            // The class letter is always skipped, whether or not it was valid.
            ++i;
            break;
        }
        case '\\':
            if (i + 2 < n && pattern.at(i + 1) == '\\') {
                add(TGrepToken::Char, fold(byteAt(pattern, i + 2)));
                i += 2;
            } else {
                // A backslash not followed by a second one and a character stands for itself.
                add(TGrepToken::Char, '\\');
            }
            break;
        case '[': {
            TGrepItem item;
            const qsizetype close = compileClass(pattern, i, caseSensitive, item);
            if (close < 0) {
                compiled.Valid = false;
            } else {
                compiled.Items.push_back(std::move(item));
                i = close;
            }
            break;
        }
        default:
            add(TGrepToken::Char, fold(static_cast<quint8>(c)));
            break;
        }
    }
    // End is appended even to an invalid pattern, so Items is never empty after compiling.
    add(TGrepToken::End);
    return compiled;
}

bool RunPattern(const TGrepPattern &pattern, const TKey &key, bool caseSensitive)
{
    if (!pattern.Valid)
        return true;
    // A pattern that compiled to only End matches no key.
    if (key.isEmpty() || pattern.Items.empty() || pattern.Items.front().Token == TGrepToken::End)
        return false;
    const QByteArray k = caseSensitive ? key : ToLowerAscii(key);
    const qsizetype length = k.size();
    // Every start is tried even for a KeyStart pattern; starts past 0 are turned away only after
    // all items have matched.
    for (qsizetype start = 0; start < length; ++start) {
        qsizetype pos = start;
        for (const TGrepItem &item : pattern.Items) {
            if (item.Token == TGrepToken::End) {
                if (checkAnchors(pattern, k, start))
                    return true;
                break;
            }
            // KeyEnd and WordEnd test the position without consuming a byte.
            if (item.Token == TGrepToken::KeyEnd) {
                if (pos != length)
                    break;
                continue;
            }
            if (item.Token == TGrepToken::WordEnd) {
                // WordEnd passes at the end of the key, or before a space or a byte with a code
                // below 64.
                if (pos != length && byteAt(k, pos) != ' ' && byteAt(k, pos) >= 64)
                    break;
                continue;
            }
            if (pos >= length || !matchesItem(item, byteAt(k, pos)))
                break;
            ++pos;
        }
    }
    return false;
}

bool GrepMatch(const TKey &key, const TKey &pattern, bool caseSensitive)
{
    // The pattern is compiled again on every call, with the same caseSensitive used to run it.
    return RunPattern(CompilePattern(pattern, caseSensitive), key, caseSensitive);
}

} // namespace rdb
