/*
 * Unit tests for the colour-rule model: how ColorByName reads colour names and hex numbers, how
 * TColorRule splits its pair, line-end and keyword lists into compiled entries, when a rule needs
 * recompiling, and how TDrawRules copies and prepares its rules. Most tests are tables of rows
 * checked in one loop. Each row is wrapped in SCOPED_TRACE so a failure names its input.
 */
#include "colormemo/ColorRule.h"
#include "colormemo/DrawRules.h"

#include <gtest/gtest.h>

namespace {

// White is the fallback the table expects for unknown names and malformed numbers, so several rows
// share it.
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);

// Colours are compared through this text form so a failed EXPECT_EQ prints readable channel values
// rather than an opaque QColor.
std::string describe(const QColor &c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

TEST(ColorByNameTest, NamesNumbersAndGarbageGiveTheirColours)
{
    struct Row
    {
        const char *text;
        QColor expected;
    };
    // Names are expected to be trimmed and matched without regard to case. Hex digits are read
    // with a leading '#' or '$' or with none. "123" is the number 0x123, giving green 0x01 and
    // blue 0x23 (35), and "12345678" keeps only its low six digits 345678. Text that is neither a
    // name nor a readable number, the empty string included, gives white.
    const Row rows[] = {
        {"navy", QColor(0, 0, 128)},
        {"  navy  ", QColor(0, 0, 128)},
        {"Fuchsia", QColor(255, 0, 255)},
        {"silver", QColor(192, 192, 192)},
        {"teal", QColor(0, 128, 128)},
        {"navyblue", kWhite},
        {"clGreen", kWhite},
        {"#00FF00", QColor(0, 255, 0)},
        {"#FF0000", kRed},
        {"$FF0000", kRed},
        {"ff0000", kRed},
        {"FF#0000", kRed},
        {"123", QColor(0, 1, 35)},
        {"12ab34", QColor(0x12, 0xab, 0x34)},
        {"12345678", QColor(0x34, 0x56, 0x78)},
        {"0000FF0000FF", kRed},
        {"$-1", kWhite},
        {"FF 00 00", kWhite},
        {"12$", kWhite},
        {"#", kWhite},
        {"$", kWhite},
        {"", kWhite},
        {"$1FFFFFFFF", kWhite},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(describe(ColorByName(QString::fromLatin1(row.text))), describe(row.expected));
    }
}

struct PairRow
{
    const char *line;
    const char *begin;
    const char *end;
    QColor color;
};

// Builds one rule per row from a single list line and checks the one pair-table entry it compiles
// to. The kind decides whether the line goes to the line-end list or the begin/end list.
void expectPairs(TKeyDrawingType kind, const std::vector<PairRow> &rows)
{
    for (const PairRow &row : rows) {
        SCOPED_TRACE(row.line);
        TColorRule rule;
        rule.SetKeyDrawingType(kind);
        // A distinctive default shows whether an entry took the rule's default colour or a parsed
        // one.
        rule.SetDefKeyColor(QColor(1, 2, 3));
        if (kind == dtBeginLineEnd)
            rule.SetKeyLineEndLst({QString::fromLatin1(row.line)});
        else
            rule.SetKeyBegEndLst({QString::fromLatin1(row.line)});
        ASSERT_EQ(rule.PairTable().size(), 1u);
        const auto &e = rule.PairTable().front();
        EXPECT_EQ(e.beginKey, QString::fromLatin1(row.begin));
        EXPECT_EQ(e.endKey, QString::fromLatin1(row.end));
        // Lines that yield no begin key give an entry whose colour the rows do not pin down, so
        // only its keys are checked.
        if (e.beginKey.isEmpty())
            continue;
        EXPECT_EQ(describe(e.color), describe(row.color));
    }
}

TEST(ColorRuleTest, PairLinesSplitIntoBeginEndAndColour)
{
    const QColor def(1, 2, 3);
    // Keys are cut to six characters, so "<OPTION" becomes "<OPTIO". A blank colour field takes
    // the default, but an unreadable one such as "c;d" gives white. A line with no semicolon, or
    // one that starts with a semicolon, yields empty keys.
    expectPairs(dtBeginEnd, {
                                {"<!--;-->;teal", "<!--", "-->", QColor(0, 128, 128)},
                                {"\";\"", "\"", "\"", def},
                                {"<OPTION;>;blue", "<OPTIO", ">", QColor(0, 0, 255)},
                                {"<textarea>;</textarea>", "<texta", "</text", def},
                                {"a;b;   ", "a", "b", def},
                                {"a;b;c;d", "a", "b", kWhite},
                                {"a;", "a", "", def},
                                {"no semicolon", "", "", def},
                                {";starts with it", "", "", def},
                                {"", "", "", def},
                            });
}

TEST(ColorRuleTest, LineEndLinesGiveKeyAndColour)
{
    const QColor def(1, 2, 3);
    // A semicolon in the first position belongs to the key, so ";;blue" has key ";" and colour
    // blue, while ";x" is all key. "# ;  " keeps the trailing space of "# " and its blank colour
    // falls back to the default. Keys are cut to six characters here too.
    expectPairs(dtBeginLineEnd, {
                                    {"//", "//", "", def},
                                    {"rem;green", "rem", "", QColor(0, 128, 0)},
                                    {";;blue", ";", "", QColor(0, 0, 255)},
                                    {";x", ";x", "", def},
                                    {"comment;navy", "commen", "", QColor(0, 0, 128)},
                                    {"# ;  ", "# ", "", def},
                                    {"", "", "", def},
                                });
}

TEST(ColorRuleTest, PairAndLineEndListsUseTheirFirstFortyLines)
{
    QStringList lines;
    // Forty-five lines are given, but each list keeps only the first forty, so the last entry is
    // k39.
    for (int i = 0; i < 45; ++i)
        lines << QStringLiteral("k%1;>").arg(i);
    TColorRule pairs;
    pairs.SetKeyBegEndLst(lines);
    ASSERT_EQ(pairs.PairTable().size(), 40u);
    EXPECT_EQ(pairs.PairTable().back().beginKey, QStringLiteral("k39"));

    TColorRule lineEnds;
    lineEnds.SetKeyDrawingType(dtBeginLineEnd);
    lineEnds.SetKeyLineEndLst(lines);
    ASSERT_EQ(lineEnds.PairTable().size(), 40u);
    EXPECT_EQ(lineEnds.PairTable().back().beginKey, QStringLiteral("k39"));
}

TEST(ColorRuleTest, KeywordLinesKeepTheirColourAndFoldCase)
{
    TColorRule rule;
    rule.SetKeyDrawingType(dtKeyShow);
    rule.SetDefKeyColor(QColor(0, 0, 255));
    // Six lines compile to four keywords, because "   " and "  ;red" have blank keys and are
    // dropped. Keys are upper-cased but keep their surrounding spaces. An empty colour field, as
    // in "action=;", takes the default blue.
    rule.SetKeywords({QStringLiteral("name="), QStringLiteral("   "), QStringLiteral("  ;red"),
                      QStringLiteral(" Value ;green"), QStringLiteral("action=;"),
                      QStringLiteral("a*b;#FF0000")});
    const auto &kw = rule.CompiledKeywords();
    ASSERT_EQ(kw.size(), 4u);
    EXPECT_EQ(kw[0].key, QStringLiteral("NAME="));
    EXPECT_EQ(describe(kw[0].color), describe(QColor(0, 0, 255)));
    EXPECT_EQ(kw[1].key, QStringLiteral(" VALUE "));
    EXPECT_EQ(describe(kw[1].color), describe(QColor(0, 128, 0)));
    EXPECT_EQ(describe(kw[2].color), describe(QColor(0, 0, 255)));
    EXPECT_EQ(kw[3].key, QStringLiteral("A*B"));
    EXPECT_EQ(describe(kw[3].color), describe(kRed));

    // Turning on case sensitivity marks the rule stale, and after Compile the key keeps its
    // original case.
    rule.SetKeyCase(true);
    EXPECT_TRUE(rule.NeedsCompile());
    rule.Compile();
    EXPECT_EQ(rule.CompiledKeywords()[1].key, QStringLiteral(" Value "));
}

TEST(ColorRuleTest, LongKeywordsAndManyColoursHaveNoLimit)
{
    TColorRule rule;
    rule.SetKeyDrawingType(dtKeyShow);
    QStringList lines;
    // Each keyword gets its own colour #0000NN with NN = i + 1, so sixty distinct colours must all
    // survive. The 200-character key must be neither dropped nor cut to six characters like pair
    // keys.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("key%1;#%2").arg(i).arg(i + 1, 6, 16, QChar(u'0'));
    const QString longKey(200, u'x');
    lines << longKey;
    rule.SetKeywords(lines);
    const auto &kw = rule.CompiledKeywords();
    ASSERT_EQ(kw.size(), 61u);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(kw[static_cast<size_t>(i)].color, QColor(0, (i + 1) >> 8, (i + 1) & 0xFF)) << i;
    EXPECT_EQ(kw.back().key, longKey.toUpper());
}

TEST(ColorRuleTest, CompileReportsWhetherTheKindHasLines)
{
    struct Row
    {
        const char *name;
        TKeyDrawingType kind;
        bool pairs, lineEnds, keywords, expected;
    };
    // Compile's result depends on the drawing kind. Pair lines count for a pair rule and also for
    // a keyword rule, keyword lines for a keyword rule, and line-end lines for a line-end rule.
    // Lines in any other list give false.
    const Row rows[] = {
        {"nothing", dtBeginEnd, false, false, false, false},
        {"pairs", dtBeginEnd, true, false, false, true},
        {"line ends of a pair rule", dtBeginEnd, false, true, true, false},
        {"keywords", dtKeyShow, false, false, true, true},
        {"line ends", dtBeginLineEnd, false, true, false, true},
        {"keywords of a line-end rule", dtBeginLineEnd, false, false, true, false},
        {"pairs of a keyword rule", dtKeyShow, true, false, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TColorRule rule;
        rule.SetKeyDrawingType(row.kind);
        if (row.pairs)
            rule.SetKeyBegEndLst({QStringLiteral("a;b")});
        if (row.lineEnds)
            rule.SetKeyLineEndLst({QStringLiteral("//")});
        if (row.keywords)
            rule.SetKeywords({QStringLiteral("w")});
        EXPECT_EQ(rule.Compile(), row.expected);
    }
}

TEST(ColorRuleTest, DefaultsAreAsDocumented)
{
    TColorRule rule;
    EXPECT_EQ(rule.ZOrder(), 0);
    EXPECT_EQ(rule.KeyMaxHeight(), 1);
    EXPECT_EQ(rule.KeyDrawingType(), dtBeginEnd);
    EXPECT_FALSE(rule.KeyCase());
    EXPECT_TRUE(rule.Enabled());
    EXPECT_FALSE(rule.PartWord());
    EXPECT_EQ(rule.DefKeyColor(), QColor(255, 0, 0));
    EXPECT_EQ(rule.KeySelColor(), QColor(255, 255, 0));
    EXPECT_TRUE(rule.Keywords().isEmpty());
}

TEST(ColorRuleTest, AssignCopiesMatchingPropertiesAndLists)
{
    TDrawRules rules;
    TColorRule *src = rules.Add();
    src->SetKeyDrawingType(dtKeyShow);
    src->SetZOrder(7);
    src->SetKeyMaxHeight(3);
    src->SetKeyCase(true);
    src->SetEnabled(false);
    src->SetPartWord(true);
    src->SetDefKeyColor(QColor(1, 2, 3));
    src->SetKeyBrushColor(QColor(4, 5, 6));
    src->SetKeywords({QStringLiteral("Word")});
    src->SetKeyBegEndLst({QStringLiteral("<a;>")});
    // IntChar is set on the source to show that Assign leaves it out; the copy's IntChar stays
    // empty.
    src->SetIntChar(QStringLiteral("kept apart"));

    TDrawRules copy;
    // The copy takes every other property and list set above, and its rule belongs to the new
    // collection.
    copy.Assign(rules);
    ASSERT_EQ(copy.Count(), 1);
    const TColorRule *dst = copy[0];
    EXPECT_EQ(dst->Collection(), &copy);
    EXPECT_EQ(dst->KeyDrawingType(), dtKeyShow);
    EXPECT_EQ(dst->ZOrder(), 7);
    EXPECT_EQ(dst->KeyMaxHeight(), 3);
    EXPECT_TRUE(dst->KeyCase());
    EXPECT_FALSE(dst->Enabled());
    EXPECT_TRUE(dst->PartWord());
    EXPECT_EQ(dst->DefKeyColor(), QColor(1, 2, 3));
    EXPECT_EQ(dst->KeyBrushColor(), QColor(4, 5, 6));
    EXPECT_EQ(dst->Keywords(), QStringList{QStringLiteral("Word")});
    // Compiled keywords come across already built, and with KeyCase on the key keeps its case as
    // "Word".
    ASSERT_EQ(dst->CompiledKeywords().size(), 1u);
    EXPECT_EQ(dst->CompiledKeywords()[0].key, QStringLiteral("Word"));
    EXPECT_EQ(dst->PairTable().size(), 1u);
    EXPECT_TRUE(dst->IntChar().isEmpty());
}

TEST(DrawRulesTest, PrepareCompilesRulesWhoseSettingsChanged)
{
    TDrawRules rules;
    TColorRule *r = rules.Add();
    r->SetKeywords({QStringLiteral("word")});
    // Keywords compile only for a keyword rule, so the list stays empty until the kind changes.
    EXPECT_TRUE(r->CompiledKeywords().empty()); // not a keyword rule yet
    r->SetKeyDrawingType(dtKeyShow);
    EXPECT_TRUE(r->NeedsCompile());
    rules.Prepare();
    EXPECT_FALSE(r->NeedsCompile());
    ASSERT_EQ(r->CompiledKeywords().size(), 1u);
    // Changing the default colour marks the rule stale, so the next Prepare recompiles and the
    // colourless keyword takes the new default.
    r->SetDefKeyColor(QColor(0, 0, 128));
    rules.Prepare();
    EXPECT_EQ(r->CompiledKeywords()[0].color, QColor(0, 0, 128));
}

} // namespace
