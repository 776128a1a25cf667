/*
 * Table tests for the two key filters. MatchWildcard uses < and > to open a pattern at its start
 * or end. GrepMatch has its own pattern language, which CompilePattern turns into a list of items
 * closed by an End token. Each Row gives a pattern, a key, whether case counts and whether the key
 * must pass.
 */
#include "recordfile/RDBFilter.h"

#include <gtest/gtest.h>

namespace {

struct Row
{
    const char *pattern;
    const char *key;
    bool caseSensitive;
    bool passes;
};

} // namespace

// Without markers a pattern must fit the key at both its start and its end, so abc passes abc and
// abcXabc but not abcd. With > only the start is fixed, and with < only the end. Case is ignored
// unless caseSensitive is set.
TEST(WildcardFilterTest, MarkersOpenThePatternAtItsStartOrEnd)
{
    const Row rows[] = {
        {"abc>", "abcdef", false, true},  {"abc>", "xabc", false, false},     {"<abc", "xabc", false, true},
        {"<abc", "abcdef", false, false}, {"<abc>", "xabcx", false, true},    {"<abc>", "xyz", false, false},
        {"abc", "abc", false, true},      {"abc", "abcXabc", false, true},    {"abc", "abcd", false, false},
        {"<", "anything", false, true},   {">", "anything", false, true},     {"<>", "anything", false, true},
        {"ABC>", "abcdef", false, true},  {"ABC>", "abcdef", true, false},    {"abc>", "ABCdef", true, false},
        {"a<c", "a<c", false, true},      {"a<c", "xa<c", false, true},       {"a>c", "a>cx", false, true},
        {"a>c", "xa>c", false, false},    {"abcabc>", "abcab", false, false}, {"<aa", "aaa", false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.pattern << " on " << row.key << (row.caseSensitive ? " (case)" : ""));
        EXPECT_EQ(rdb::MatchWildcard(row.key, row.pattern, row.caseSensitive), row.passes);
    }
}

// From the rows: ^ and $ tie a pattern to the start or end, . does not match a newline, and :d and
// :a match a digit and a letter. % and & mark the start and end of a word, a leading ^ in brackets
// negates the class, and a - at either end of a class is literal. The C string \\\\. is the
// pattern \\., which matches only a literal dot.
TEST(GrepFilterTest, PatternsMatchAnywhereUnlessAnchored)
{
    const Row rows[] = {
        {"^ab", "abc", false, true},      {"^ab", "cab", false, false},    {"^ab", "abXab", false, true},
        {":d:d", "a1b22", false, true},   {":d:d", "a1b2", false, false},  {"[a-z]", "12x4", false, true},
        {"[a-z]", "1234", false, false},  {"x$", "abx", false, true},      {"x$", "xab", false, false},
        {"x$", "xax", false, true},       {"b.d", "abcd", false, true},    {"b.d", "ab\nd", false, false},
        {"ABC", "xabcx", false, true},    {"ABC", "xabcx", true, false},   {"[xa-c]", "zzb", false, true},
        {"[xa-c]", "zzx", false, true},   {"[xa-c]", "zzd", false, false}, {"[^a-c]", "abc", false, false},
        {"[^a-c]", "abcd", false, true},  {"[^a-c]", "^", false, false},   {"[abc]", "zzB", false, true},
        {"[-a]", "-", false, true},       {"[a-]", "-", false, true},      {":a:a", "1ab", false, true},
        {":a:a", "1a2", false, false},    {": ", "abc!", false, true},     {": ", "a b", false, false},
        {":n", "anything", false, false}, {"%cd", "ab cd", false, true},   {"%cd", "abcd", false, false},
        {"%cd", "cd", false, true},       {"ab&", "ab cd", false, true},   {"ab&", "abcd", false, false},
        {"ab&", "xab", false, true},      {"\\\\.", "a.b", false, true},   {"\\\\.", "ab", false, false},
        {"a\\b", "a\\b", false, true},    {"^", "abc", false, false},      {"abc", "", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.pattern << " on " << row.key << (row.caseSensitive ? " (case)" : ""));
        EXPECT_EQ(rdb::GrepMatch(row.key, row.pattern, row.caseSensitive), row.passes);
    }
}

// Patterns that CompilePattern marks invalid, such as a^, $a or [ab, still end their item list
// with End, and GrepMatch lets every key through, the empty one included.
TEST(GrepFilterTest, InvalidPatternsLetEveryKeyPass)
{
    for (const char *pattern : {"a^", "$a", ":x", "[ab", "a%", "&a", "ab:", "x[", "a$b"}) {
        SCOPED_TRACE(pattern);
        const rdb::TGrepPattern compiled = rdb::CompilePattern(pattern, false);
        EXPECT_FALSE(compiled.Valid);
        EXPECT_EQ(compiled.Items.back().Token, rdb::TGrepToken::End);
        EXPECT_TRUE(rdb::GrepMatch("anything", pattern, false));
        EXPECT_TRUE(rdb::GrepMatch("", pattern, false));
    }
}

// Without case, letters and range ends are folded to lower case at compile time; with case they
// stay as written. A[B-C] compiles to three items: the letter, the class with one range, and End.
TEST(GrepFilterTest, CompilingFoldsCaseOnlyWhenTheListIgnoresIt)
{
    const rdb::TGrepPattern folded = rdb::CompilePattern("A[B-C]", false);
    ASSERT_EQ(folded.Items.size(), 3u);
    EXPECT_EQ(folded.Items[0].C, 'a');
    ASSERT_EQ(folded.Items[1].Ranges.size(), 1u);
    EXPECT_EQ(folded.Items[1].Ranges[0].From, 'b');
    EXPECT_EQ(folded.Items[1].Ranges[0].To, 'c');
    const rdb::TGrepPattern kept = rdb::CompilePattern("A[B-C]", true);
    EXPECT_EQ(kept.Items[0].C, 'A');
    EXPECT_EQ(kept.Items[1].Ranges[0].From, 'B');
}
