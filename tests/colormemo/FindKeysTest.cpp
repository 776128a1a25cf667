/*
 * Tests for FindKeys and TSpanResolver. FindKeys scans a stretch of text with one colour rule and
 * writes the spans it finds into a TKeyDescrList; TSpanResolver merges overlapping spans into
 * runs. Each drawing kind gets a table of cases: begin/end pairs, keys coloured to the end of the
 * line, whole-word or part-word keywords, and spans supplied by an OnDraw handler. Spans are start
 * and end positions with the end inclusive. They are compared as text through show so a failure
 * prints every span at once.
 */
#include "colormemo/FindKeys.h"
#include "colormemo/DrawRules.h"
#include "colormemo/SpanResolver.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Spans = std::vector<std::pair<int, int>>;

// Collects the start and end of each record from index from onward.
Spans spansOf(const TKeyDescrList &list, int from = 0)
{
    Spans out;
    for (int i = from; i < list.Count(); ++i)
        out.emplace_back(list[i].start, list[i].end);
    return out;
}

std::string show(const Spans &spans)
{
    std::string s;
    // Appended piece by piece: "(" + std::to_string(a) trips a false -Wrestrict of GCC 12 at -O2 and above.
    for (const auto &[a, b] : spans)
        s.append("(").append(std::to_string(a)).append(",").append(std::to_string(b)).append(")");
    return s;
}

// One scan case: the rule's list lines, the text, the expected spans and the scanned region.
struct Case
{
    const char *name;
    QStringList lines;
    QString text;
    Spans expected;
    // First position at which FindKeys may find a key; the text before it is still passed in.
    int scanStart = 0;
    int regionEnd = -1; // -1: the whole text
};

// Runs FindKeys from record 0 over scanStart up to the region end, and checks that its return
// value equals the number of records in the list.
Spans run(TColorRule &rule, const Case &c)
{
    TKeyDescrList list;
    const int end = c.regionEnd < 0 ? static_cast<int>(c.text.size()) : c.regionEnd;
    const int count = FindKeys(rule, 0, c.text, c.scanStart, end, list);
    EXPECT_EQ(count, list.Count());
    return spansOf(list);
}

TEST(FindKeysTest, BeginEndPairsColourFromBeginKeyThroughEndKey)
{
    const QString q = QStringLiteral("\";\"");
    // Spans include the end key's last character, so in "a \"b\" c" the quoted b covers 2 to 4.
    // The line "broken" stops the table, so "<i;>" after it never matches. After the unclosed
    // "<i", the rule finds nothing more, so the later "<b>" stays uncoloured.
    const Case cases[] = {
        {"quoted stretches, the unpartnered last quote gives nothing",
         {q},
         QStringLiteral("a \"b\" c \"d\" \"e"),
         {{2, 4}, {8, 10}}},
        {"an end key search starts after the begin key's first character",
         {q},
         QStringLiteral("\"a\"b\""),
         {{0, 2}}},
        {"begin keys are case-sensitive", {QStringLiteral("<FORM;>")}, QStringLiteral("<form a>"), {}},
        {"keys cut to six characters match longer tags",
         {QStringLiteral("<OPTION;>;blue")},
         QStringLiteral("x<OPTIONS y>"),
         {{1, 11}}},
        {"the earliest begin key wins",
         {QStringLiteral("<b;>"), QStringLiteral("<i;>")},
         QStringLiteral("<i>x<b>"),
         {{0, 2}, {4, 6}}},
        {"at the same position the entry listed first wins",
         {QStringLiteral("<a;x"), QStringLiteral("<ab;>")},
         QStringLiteral("<ab x>"),
         {{0, 4}}},
        {"same position, other order",
         {QStringLiteral("<ab;>"), QStringLiteral("<a;x")},
         QStringLiteral("<ab x>"),
         {{0, 5}}},
        {"a malformed line ends the table",
         {QStringLiteral("<b;>"), QStringLiteral("broken"), QStringLiteral("<i;>")},
         QStringLiteral("<i><b>"),
         {{3, 5}}},
        {"an unclosed begin key ends the rule",
         {QStringLiteral("<b;>"), QStringLiteral("<i;/i")},
         QStringLiteral("<b> <i <b>"),
         {{0, 2}}},
        {"nothing before the scan start", {QStringLiteral("<b;>")}, QStringLiteral("<b> <b>"), {{4, 6}}, 1},
        {"an end key past the region end is not found",
         {QStringLiteral("<b;>")},
         QStringLiteral("<b <b>"),
         {},
         0,
         5},
        {"multi-character end keys",
         {QStringLiteral("<!--;-->;teal")},
         QStringLiteral("a<!-- x -->b"),
         {{1, 10}}},
        {"an empty end key closes nothing", {QStringLiteral("<b;")}, QStringLiteral("<b>"), {}},
    };
    // Each case builds a fresh rule and relies on the default kind being begin/end, so no kind is
    // set.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TColorRule rule;
        rule.SetKeyBegEndLst(c.lines);
        EXPECT_EQ(show(run(rule, c)), show(c.expected));
    }
}

TEST(FindKeysTest, BeginLineEndColoursToTheEndOfTheLine)
{
    // A line-end span stops before a CR LF or a lone LF, or at the last scanned character, so "a
    // // b\r\n" gives 2 to 5. A key inside a line that is already coloured starts nothing; the
    // next span begins on the following line.
    const Case cases[] = {
        {"before CR LF", {QStringLiteral("//")}, QStringLiteral("a // b\r\nc // d\r\n"), {{2, 5}, {10, 13}}},
        {"before a lone line feed", {QStringLiteral("//")}, QStringLiteral("// b\nc"), {{0, 3}}},
        {"to the region end", {QStringLiteral("//")}, QStringLiteral("x // yz"), {{2, 6}}},
        {"the region end cuts the line",
         {QStringLiteral("//")},
         QStringLiteral("x // yz\r\n"),
         {{2, 4}},
         0,
         5},
        {"a key right before the line end",
         {QStringLiteral("#")},
         QStringLiteral("a#\r\n#"),
         {{1, 1}, {4, 4}}},
        {"a key inside a coloured line starts a new span on the next line",
         {QStringLiteral("#")},
         QStringLiteral("# # x\r\n# y"),
         {{0, 4}, {7, 9}}},
        {"the semicolon key", {QStringLiteral(";;green")}, QStringLiteral("a ; b\r\n"), {{2, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TColorRule rule;
        rule.SetKeyDrawingType(dtBeginLineEnd);
        rule.SetKeyLineEndLst(c.lines);
        EXPECT_EQ(show(run(rule, c)), show(c.expected));
    }
}

TEST(FindKeysTest, KeywordsMatchWholeWordsUnlessPartWord)
{
    struct KwCase
    {
        Case c;
        bool partWord = false;
        bool keyCase = false;
    };
    // A keyword is a whole word when the characters on both sides are not letters. The rows treat
    // ASCII letters and '@' as letters, and digits, underscore and é as non-letters. Text before
    // the scan start and past the region end also counts as non-letter. After each occurrence,
    // whole word or not, the search resumes past it, so occurrences never overlap. Spans come
    // keyword by keyword in list order, each keyword's left to right.
    const KwCase cases[] = {
        {{"not inside a longer word",
          {QStringLiteral("name=")},
          QStringLiteral("username=1 name=2"),
          {{11, 15}}}},
        {{"at the very start", {QStringLiteral("name=")}, QStringLiteral("name=\"a\""), {{0, 4}}}},
        {{"right after a line break",
          {QStringLiteral("name=")},
          QStringLiteral("a\r\nname=\"b\""),
          {{3, 7}}}},
        {{"a letter right after the keyword", {QStringLiteral("name=")}, QStringLiteral("name=b"), {}}},
        {{"digits and underscores are not letters",
          {QStringLiteral("id")},
          QStringLiteral("1id _id id2 id_"),
          {{1, 2}, {5, 6}, {8, 9}, {12, 13}}}},
        {{"the at sign is a letter", {QStringLiteral("id")}, QStringLiteral("@id id@"), {}}},
        {{"other alphabets are not letters",
          {QStringLiteral("id")},
          QStringLiteral("\u00e9id\u00e9"),
          {{1, 2}}}},
        {{"before the scan start counts as a non-letter",
          {QStringLiteral("id")},
          QStringLiteral("xid"),
          {{1, 2}},
          1}},
        {{"the region end is a non-letter", {QStringLiteral("id")}, QStringLiteral("idx"), {{0, 1}}, 0, 2}},
        {{"case folded by default",
          {QStringLiteral("value=")},
          QStringLiteral("VALUE= Value= value="),
          {{0, 5}, {7, 12}, {14, 19}}}},
        {{"exact case with KeyCase", {QStringLiteral("value=")}, QStringLiteral("VALUE= value="), {{7, 12}}},
         false,
         true},
        {{"part words inside words", {QStringLiteral("name=")}, QStringLiteral("username=1"), {{4, 8}}},
         true},
        {{"occurrences of one keyword never overlap",
          {QStringLiteral("aa")},
          QStringLiteral("aaaaa"),
          {{0, 1}, {2, 3}}},
         true},
        {{"a non-word occurrence still moves the search past it",
          {QStringLiteral("aa")},
          QStringLiteral("aaa aa"),
          {{4, 5}}}},
        {{"keyword by keyword, each left to right",
          {QStringLiteral("b"), QStringLiteral("a")},
          QStringLiteral("a b a b"),
          {{2, 2}, {6, 6}, {0, 0}, {4, 4}}}},
    };
    for (const KwCase &k : cases) {
        SCOPED_TRACE(k.c.name);
        TColorRule rule;
        rule.SetKeyDrawingType(dtKeyShow);
        rule.SetPartWord(k.partWord);
        rule.SetKeyCase(k.keyCase);
        rule.SetKeywords(k.c.lines);
        EXPECT_EQ(show(run(rule, k.c)), show(k.c.expected));
    }
}

TEST(FindKeysTest, KeywordSpansCarryTheirColourPriorityAndFlag)
{
    TColorRule rule;
    rule.SetKeyDrawingType(dtKeyShow);
    rule.SetZOrder(9);
    rule.SetDefKeyColor(QColor(0, 0, 255));
    // "a" takes navy from its own line, and "b" takes the default blue.
    rule.SetKeywords({QStringLiteral("a;navy"), QStringLiteral("b")});
    TKeyDescrList list;
    FindKeys(rule, 0, QStringLiteral("a b"), 0, 3, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].color, QColor(0, 0, 128));
    EXPECT_EQ(list[1].color, QColor(0, 0, 255));
    // Every span gets the rule's ZOrder as its priority; keyword spans carry flag 1 and pair spans
    // 0.
    EXPECT_EQ(list[0].priority, 9);
    EXPECT_EQ(list[0].keyword, 1);
    // The covered range runs from "a" at 0 to "b" at 2.
    EXPECT_EQ(list.CoveredStart(), 0);
    EXPECT_EQ(list.CoveredEnd(), 2);

    TColorRule pairs;
    pairs.SetZOrder(4);
    pairs.SetKeyBegEndLst({QStringLiteral("<;>;lime")});
    // Passing the current count as the running index appends this rule's span after the keyword
    // spans.
    FindKeys(pairs, list.Count(), QStringLiteral("<a>"), 0, 3, list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2].color, QColor(0, 255, 0));
    EXPECT_EQ(list[2].priority, 4);
    EXPECT_EQ(list[2].keyword, 0);
}

TEST(FindKeysTest, RunningIndexReusesRecordsFromThere)
{
    TColorRule rule;
    rule.SetKeyBegEndLst({QStringLiteral("<;>")});
    TKeyDescrList list;
    EXPECT_EQ(FindKeys(rule, 0, QStringLiteral("<a><b><c>"), 0, 9, list), 3);
    // Starting at record 1 overwrites from there, so the first call's three records become the
    // first record plus one new one, and the return value is the record count, 2.
    EXPECT_EQ(FindKeys(rule, 1, QStringLiteral("<x>"), 0, 3, list), 2);
    EXPECT_EQ(show(spansOf(list)), "(0,2)(0,2)");
}

// An event source with nothing added; the test sets its buffer size and its OnDraw handler.
class TestDrawSource : public TDrawEventSource
{
};

TEST(FindKeysTest, EventDrawTakesTheHandlersRecordsClampedToTheScannedText)
{
    TestDrawSource memo;
    TDrawRules rules(&memo);
    TColorRule *rule = rules.Add();
    rule->SetKeyDrawingType(dtEventDraw);
    rule->SetZOrder(5);
    const QString text = QStringLiteral("0123456789");
    TKeyDescrList list;

    // With no buffer size set, the call yields no spans.
    FindKeys(*rule, 0, text, 2, 8, list);
    EXPECT_EQ(list.Count(), 0) << "no buffer, no spans";

    memo.SetColorLimMax(4);
    QString seen;
    // The handler gets the rule, a buffer of ColorLimMax records, a zero count and the text from
    // the scan start to the region end. The positions it writes are relative to that start.
    memo.OnDraw = [&](const TColorRule &sender, QStringView fromPos, std::span<TKeyDescr> a, int &count) {
        EXPECT_EQ(&sender, rule);
        EXPECT_EQ(a.size(), 4u);
        EXPECT_EQ(count, 0);
        seen = fromPos.toString();
        a[0] = {0, 1, QColor(1, 1, 1), 0, 0};   // plain, takes the rule's ZOrder
        a[1] = {-5, 0, QColor(2, 2, 2), 7, 0};  // starts before the scanned text
        a[2] = {4, 100, QColor(3, 3, 3), 0, 0}; // ends after it
        a[3] = {3, 1, QColor(4, 4, 4), 0, 0};   // end before start
        count = 99;                             // more than the buffer holds
    };
    FindKeys(*rule, 0, text, 2, 8, list);
    EXPECT_EQ(seen, QStringLiteral("234567"));
    // Traced: record 0, at offsets 0 to 1, becomes 2 to 3. Record 1, from -5 to 0, is clamped to 2
    // to 2. Record 2, from 4 to 100, starts at 6 and is cut to 7, the last scanned character.
    // Record 3 ends before it starts and is dropped, and the count of 99 is held to the buffer's
    // 4.
    EXPECT_EQ(show(spansOf(list)), "(2,3)(2,2)(6,7)");
    // A zero priority takes the rule's ZOrder of 5, while the handler's 7 is kept.
    EXPECT_EQ(list[0].priority, 5);
    EXPECT_EQ(list[1].priority, 7);
    EXPECT_EQ(list[2].color, QColor(3, 3, 3));

    // Records marked kNoSpan, or lying far before the scanned text, produce no spans.
    memo.OnDraw = [](const TColorRule &, QStringView, std::span<TKeyDescr> a, int &count) {
        a[0] = {TKeyDescr::kNoSpan, TKeyDescr::kNoSpan, QColor(), 0, 0};
        a[1] = {-2147483647, -2147483647, QColor(), 0, 0};
        count = 2;
    };
    EXPECT_EQ(FindKeys(*rule, 0, text, 2, 8, list), 0);
}

TEST(SpanResolverTest, HigherPriorityWinsAndLaterSpansWinTies)
{
    struct S
    {
        int start, end, rgb;
        quint8 priority;
        quint8 keyword;
    };
    struct R
    {
        int start, end, rgb;
    };
    struct Row
    {
        const char *name;
        std::vector<S> spans;
        std::vector<R> runs;
    };
    // A higher priority covers a lower one, and equal priorities go to the later span. Touching
    // runs of one colour merge unless their keyword flags differ. A span of priority 254 masks the
    // comment beneath it, leaving the comment's colour on each side.
    const Row rows[] = {
        {"disjoint spans stay apart", {{0, 1, 1, 0, 0}, {4, 5, 2, 0, 0}}, {{0, 1, 1}, {4, 5, 2}}},
        {"a comment of priority 2 over a tag of 0", {{0, 9, 1, 2, 0}, {2, 4, 2, 0, 0}}, {{0, 9, 1}}},
        {"the later of equal priorities wins",
         {{0, 9, 1, 0, 0}, {2, 4, 2, 0, 0}},
         {{0, 1, 1}, {2, 4, 2}, {5, 9, 1}}},
        {"a higher priority appended first still wins",
         {{2, 4, 2, 3, 0}, {0, 9, 1, 1, 0}},
         {{0, 1, 1}, {2, 4, 2}, {5, 9, 1}}},
        {"touching runs of one colour merge", {{0, 1, 1, 0, 0}, {2, 3, 1, 0, 0}}, {{0, 3, 1}}},
        {"a keyword flag splits equal colours", {{0, 1, 1, 0, 0}, {2, 3, 1, 0, 1}}, {{0, 1, 1}, {2, 3, 1}}},
        {"a selection masks what it covers",
         {{0, 9, 1, 2, 0}, {3, 5, 0, 254, 0}},
         {{0, 2, 1}, {3, 5, 0}, {6, 9, 1}}},
    };
    // One resolver and one runs vector serve every row; the size check shows that each Resolve
    // leaves only that row's runs.
    TSpanResolver resolver;
    std::vector<TKeyDescr> runs;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TKeyDescrList list;
        // rgb is taken as a QRgb value, so 0, 1 and 2 are just distinct colours.
        for (const S &s : row.spans)
            list.Append(s.start, s.end, QColor::fromRgb(static_cast<QRgb>(s.rgb)), s.priority, s.keyword);
        resolver.Resolve(list, runs);
        ASSERT_EQ(runs.size(), row.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].start, row.runs[i].start) << i;
            EXPECT_EQ(runs[i].end, row.runs[i].end) << i;
            EXPECT_EQ(runs[i].color, QColor::fromRgb(static_cast<QRgb>(row.runs[i].rgb))) << i;
        }
    }
}

} // namespace
