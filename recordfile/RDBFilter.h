#pragma once

// Key filters of the record-file database. Both tests follow the item list's case sensitivity: when
// it ignores case, only the letters A-Z / a-z are folded.
//
// MatchWildcard: "<" at the start opens the pattern at its start, ">" at the end opens it at its end:
// "abc>" keys beginning with abc, "<abc" keys ending with it, "<abc>" keys holding it, "abc" keys that
// begin and end with it; a "<" or ">" elsewhere is an ordinary character but still lifts its condition.
//
// GrepMatch: a small pattern language. "^" first: match at the key's start; "%" first: match at a word
// start; "$" last: end of key; "&" last: end of word; ".": any character but CR and LF; ":a" letter,
// ":d" digit, ":n" (matches nothing), ": " non-blank character with a code of at most 64; "[...]" one of
// the members, "[^...]" none of them (the "^" counts as a member); "x-y" inside brackets a range; two
// backslashes and a character c: the character c. A key passes when the pattern matches at any start.
// An invalid pattern ("^" or "%" not first, "$" or "&" not last, ":" followed by another character or
// nothing, "[" without "]") lets every key pass; an empty key passes no valid pattern.

#include "recordfile/RDBU.h"

#include <vector>

namespace rdb {

inline constexpr char kStartMarker = '<';
inline constexpr char kEndMarker = '>';

bool MatchWildcard(const TKey &key, const TKey &pattern, bool caseSensitive);

// Token codes of a compiled grep pattern.
enum class TGrepToken : quint8 {
    Char = 1, // the character C
    KeyEnd = 3,
    Any = 4,    // any character but CR and LF
    OneOf = 5,  // a member of Members or of Ranges
    NoneOf = 6, // neither a member nor in a range
    WordEnd = 9,
    Letter = 10,
    Digit = 11,
    ClassN = 12, // ":n": never matches
    Punct = 13,  // non-blank with a code of at most 64
    Range = 14,  // a character from Ranges[0]
    End = 15,
};

struct TGrepRange
{
    quint8 From = 0;
    quint8 To = 0;
};

struct TGrepItem
{
    TGrepToken Token = TGrepToken::End;
    quint8 C = 0;
    QByteArray Members;
    std::vector<TGrepRange> Ranges;
};

struct TGrepPattern
{
    bool Valid = true;
    bool KeyStart = false;        // "^" first
    bool WordStart = false;       // "%" first
    std::vector<TGrepItem> Items; // always ends with an End item
};

TGrepPattern CompilePattern(const TKey &pattern, bool caseSensitive);
bool RunPattern(const TGrepPattern &pattern, const TKey &key, bool caseSensitive);
bool GrepMatch(const TKey &key, const TKey &pattern, bool caseSensitive);

} // namespace rdb
