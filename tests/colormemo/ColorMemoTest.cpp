/*
 * Tests TColorMemo on a shown widget with a fixed font and size. Keys and mouse input are driven
 * through QTest. Colouring is checked through the formats laid over each block's layout (formatAt
 * and colourAt), and in a few tests through pixels grabbed from the viewport. ProbeMemo records
 * whether each RedrawColors pass covered only the caret line, so tests can check which kind of
 * pass an edit or scroll caused. Only text near the view carries formats, so tests that scroll
 * check that formats move with the view. A rule without a colour appears in these checks as kRed.
 */
#include "colormemo/ui/ColorMemo.h"
#include "colormemo/ColorRuleSets.h"
#include "colormemo/ui/MemoPresets.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The format laid over the character at pos, when any.
std::optional<QTextCharFormat> formatAt(const TColorMemo &memo, int pos)
{
    // Format ranges are relative to the block's start, so pos is converted before comparing.
    const QTextBlock b = memo.document()->findBlock(pos);
    std::optional<QTextCharFormat> found;
    for (const auto &f : b.layout()->formats())
        if (f.start <= pos - b.position() && pos - b.position() < f.start + f.length)
            found = f.format;
    return found;
}

std::optional<QColor> colourAt(const TColorMemo &memo, int pos)
{
    const auto f = formatAt(memo, pos);
    // nullopt means no overlay covers the character, which these tests treat as uncoloured.
    return f ? std::optional<QColor>(f->foreground().color()) : std::nullopt;
}

QPoint pointOnChar(TColorMemo &memo, int pos)
{
    QTextCursor c(memo.document());
    c.setPosition(pos);
    const QRect r = memo.cursorRect(c);
    // cursorRect is the caret between two characters; moving 2 pixels right lands the mouse on the
    // character at pos rather than on the boundary.
    return QPoint(r.left() + 2, r.center().y());
}

// Opens the view geometry queries that the tests measure with.
class ProbeMemo : public TColorMemo
{
public:
    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::contentOffset;
    using QPlainTextEdit::firstVisibleBlock;

    void RedrawColors(bool currentLineOnly) override
    {
        // Records the kind of pass before forwarding to the base, so a pass is recorded even if it
        // fails.
        passes.push_back(currentLineOnly);
        TColorMemo::RedrawColors(currentLineOnly);
    }
    std::vector<bool> passes; // currentLineOnly of each pass
};

class ColMemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed font and size keep line heights and scroll ranges the same on every run, which
        // the geometry tests depend on.
        memo.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11));
        memo.resize(420, 240);
        memo.show();
    }

    void tagRule(const QStringList &pairs, quint8 zOrder = 0)
    {
        TDrawRules rules;
        TColorRule *r = rules.Add();
        r->SetZOrder(zOrder);
        r->SetKeyBegEndLst(pairs);
        // Replaces the memo's whole rule set with this single rule.
        memo.SetColorRules(rules);
    }

    ProbeMemo memo;
};

TEST_F(ColMemoTest, HotSpotClickDeliversTheTextBetweenTheMarkers)
{
    THotSpot hs;
    hs.SetActive(true);
    memo.SetHotSpot(hs);
    // The first hot spot spans 5..13 ("Home page"), with its markers at 4 and 14. The second
    // line's hot spot has no end marker.
    memo.SetText(QStringLiteral("see \x1eHome page\x1f and \x1e"
                                "B\x1f now\nmore \x1eopen"));
    QStringList clicks;
    memo.OnHotSpotClick = [&](TColorMemo *sender, const QString &src) {
        EXPECT_EQ(sender, &memo);
        clicks << src;
    };

    // Text between the markers is blue; the markers themselves and the text outside them are not.
    EXPECT_EQ(colourAt(memo, 5), kBlue);
    EXPECT_EQ(colourAt(memo, 13), kBlue);
    EXPECT_NE(colourAt(memo, 14), kBlue) << "the end marker";
    EXPECT_EQ(colourAt(memo, 3), std::nullopt);
    const int lineTwo = memo.document()->findBlockByNumber(1).position();
    EXPECT_EQ(colourAt(memo, lineTwo + 6), std::nullopt) << "a hot spot without end marker";

    const QPoint onPage = pointOnChar(memo, 10);
    QTest::mouseMove(memo.viewport(), onPage);
    EXPECT_EQ(memo.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, onPage);
    // This click lands at the second hot spot, whose text "B" is expected as the second entry in
    // clicks.
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, pointOnChar(memo, 22));

    const QPoint outside = pointOnChar(memo, 1);
    QTest::mouseMove(memo.viewport(), outside);
    EXPECT_EQ(memo.viewport()->cursor().shape(), Qt::IBeamCursor);
    // A click outside every hot spot must add nothing to clicks.
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, outside);

    EXPECT_EQ(clicks, (QStringList{QStringLiteral("Home page"), QStringLiteral("B")}));
}

TEST_F(ColMemoTest, HotSpotTextUnderlinesAndHidesItsMarkers)
{
    THotSpot hs;
    hs.SetActive(true);
    hs.SetMarkerColor(QColor(9, 9, 9));
    memo.SetHotSpot(hs);
    // Marker at 0, "go" at 1..2, marker at 3.
    memo.SetText(QStringLiteral("\x1ego\x1f"));
    ASSERT_TRUE(formatAt(memo, 1));
    EXPECT_TRUE(formatAt(memo, 1)->fontUnderline());
    for (int marker : {0, 3}) {
        ASSERT_TRUE(formatAt(memo, marker)) << marker;
        // The markers get the same foreground and background colour, so they cannot be seen.
        EXPECT_EQ(formatAt(memo, marker)->background().color(), QColor(9, 9, 9));
        EXPECT_EQ(formatAt(memo, marker)->foreground().color(), QColor(9, 9, 9));
    }
}

TEST_F(ColMemoTest, ProgramMemosFindNoHotSpots)
{
    SetupSourceViewerMemo(memo);
    // The text includes NUL characters, and a hot spot must still not be found in it.
    memo.SetText(QString::fromUtf16(u"a\0b\0c", 5));
    QTest::mouseMove(memo.viewport(), pointOnChar(memo, 2));
    EXPECT_NE(memo.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(memo.objectName(), QStringLiteral("SourceBox"));
}

TEST_F(ColMemoTest, SelectedTextKeepsTheSelectionColours)
{
    tagRule({QStringLiteral("<b;>")});
    // Tags span 2..4 and 8..10.
    memo.SetText(QStringLiteral("x <b> y <b>"));
    EXPECT_EQ(colourAt(memo, 3), kRed);

    memo.SetSelStart(2);
    memo.SetSelLength(5);
    // Selecting 2..6 removes the overlay from the selected part of the first tag. The tag at 9 is
    // outside the selection and stays red.
    for (int pos = 2; pos < 7; ++pos)
        EXPECT_EQ(colourAt(memo, pos), std::nullopt) << pos;
    EXPECT_EQ(colourAt(memo, 9), kRed);

    // What a person sees: the selected tag shows the selection colours, not red.
    const QImage image = memo.viewport()->grab().toImage();
    QTextCursor c(memo.document());
    c.setPosition(3);
    // The rectangle is widened by one 'b' advance so it covers the glyph at 3 and not just the
    // caret line.
    const QRect glyph = memo.cursorRect(c).adjusted(1, 0, memo.fontMetrics().horizontalAdvance(u'b'), 0);
    const QColor highlight = memo.palette().color(QPalette::Highlight);
    int highlightPixels = 0;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x) {
            const QColor px = image.pixelColor(x, y);
            // No strongly red pixel may appear inside the selected glyph.
            EXPECT_FALSE(px.red() > 200 && px.green() < 60 && px.blue() < 60) << x << "," << y;
            highlightPixels += px == highlight;
        }
    EXPECT_GT(highlightPixels, 0);

    memo.SetSelLength(0);
    // Removing the selection brings the tag's colour back.
    EXPECT_EQ(colourAt(memo, 3), kRed);
}

TEST_F(ColMemoTest, ScrollingColoursWhatBecomesVisible)
{
    tagRule({QStringLiteral("<b;>")});
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("line %1 <b> text").arg(i);
    memo.SetLines(lines);
    const QTextDocument *doc = memo.document();
    const int lastTag = doc->findBlockByNumber(2999).position() + 10;
    EXPECT_EQ(colourAt(memo, 8), kRed);
    EXPECT_EQ(colourAt(memo, lastTag), std::nullopt);

    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    EXPECT_EQ(colourAt(memo, lastTag), kRed);
    // Scrolling down also removes the overlay from lines that leave the view.
    EXPECT_EQ(colourAt(memo, 8), std::nullopt);

    // A line cut by the bottom edge is coloured as well.
    memo.verticalScrollBar()->setValue(1000);
    const int height = memo.viewport()->height();
    bool checked = false;
    for (QTextBlock b = memo.firstVisibleBlock(); b.isValid(); b = b.next()) {
        const QRectF r = memo.blockBoundingGeometry(b).translated(memo.contentOffset());
        // Finds the block that straddles the viewport's lower edge.
        if (r.top() < height && r.bottom() > height) {
            EXPECT_EQ(colourAt(memo, b.position() + b.text().indexOf(u'<')), kRed);
            checked = true;
            break;
        }
    }
    EXPECT_TRUE(checked) << "no line crosses the bottom edge";
}

TEST_F(ColMemoTest, TypingRecoloursTheCaretLineAndKeepsTheOthers)
{
    tagRule({QStringLiteral("<i;>;blue"), QStringLiteral("<b;>")});
    memo.SetText(QStringLiteral("<b> one\n\nthree"));
    memo.setFocus();
    memo.SetSelStart(8);
    QTest::keyClicks(&memo, QStringLiteral("<i>"));
    EXPECT_EQ(memo.Lines()[1], QStringLiteral("<i>"));
    EXPECT_EQ(colourAt(memo, 9), kBlue);
    EXPECT_EQ(colourAt(memo, 1), kRed);
    // Typing must not move text onto other lines.
    EXPECT_EQ(memo.Lines()[2], QStringLiteral("three"));

    // Deleting the closing bracket uncolours the tag again.
    QTest::keyClick(&memo, Qt::Key_Backspace);
    EXPECT_EQ(colourAt(memo, 9), std::nullopt);
    EXPECT_EQ(colourAt(memo, 1), kRed);
}

TEST_F(ColMemoTest, TypingOneCharacterPassesOverTheCaretLineOnly)
{
    tagRule({QStringLiteral("<b;>")});
    memo.SetText(QStringLiteral("<b> one\ntwo"));
    memo.setFocus();
    memo.SetSelStart(5);
    struct Row
    {
        const char *name;
        std::function<void()> act;
        bool lineOnly;
    };
    // The rows run in order against the same text, each starting where the last one left the
    // caret.
    const Row rows[] = {
        {"a typed character", [&] { QTest::keyClick(&memo, Qt::Key_X); }, true},
        {"Enter", [&] { QTest::keyClick(&memo, Qt::Key_Return); }, false},
        {"a deletion", [&] { QTest::keyClick(&memo, Qt::Key_Backspace); }, false},
        {"a paste of two characters", [&] { memo.SetSelText(QStringLiteral("yz")); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        memo.passes.clear();
        row.act();
        ASSERT_FALSE(memo.passes.empty());
        // Only the first pass of each action is checked: typing one character starts with a
        // caret-line-only pass, and the other actions start with a full pass.
        EXPECT_EQ(memo.passes.front(), row.lineOnly);
    }
}

TEST_F(ColMemoTest, KeyMaxHeightFindsSpansThatBeginAboveTheView)
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("line %1").arg(i);
    lines[200] = QStringLiteral("<!-- opened");
    lines[204] = QStringLiteral("closed -->");
    memo.SetLines(lines);
    const int inside = memo.document()->findBlockByNumber(203).position();
    for (int height : {1, 4}) {
        SCOPED_TRACE(height);
        TDrawRules rules;
        TColorRule *r = rules.Add();
        r->SetKeyMaxHeight(height);
        r->SetKeyBegEndLst({QStringLiteral("<!--;-->;teal")});
        memo.SetColorRules(rules);
        // The bar first goes to 202 and then to 203, so the value really changes on each iteration
        // and a pass runs with the new rules.
        memo.verticalScrollBar()->setValue(202);
        memo.verticalScrollBar()->setValue(203);
        ASSERT_EQ(memo.firstVisibleBlock().blockNumber(), 203);
        EXPECT_EQ(colourAt(memo, inside),
                  height == 1 ? std::nullopt : std::optional<QColor>(QColor(0, 128, 128)));
    }
}

TEST_F(ColMemoTest, TypingKeepsTheColoursOfTheLinesScannedAboveTheCaretLine)
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("line %1").arg(i);
    lines[198] = QStringLiteral("<!-- opened");
    lines[204] = QStringLiteral("closed -->");
    memo.SetLines(lines);
    TDrawRules rules;
    TColorRule *r = rules.Add();
    r->SetKeyMaxHeight(4);
    r->SetKeyBegEndLst({QStringLiteral("<!--;-->;teal")});
    memo.SetColorRules(rules);
    memo.verticalScrollBar()->setValue(201);
    const QColor teal(0, 128, 128);
    const int line202 = memo.document()->findBlockByNumber(202).position();
    ASSERT_EQ(colourAt(memo, line202), teal);

    // The caret line's pass scans from line 200 and misses the comment's start; the lines
    // above the caret line keep what the last full pass gave them.
    memo.setFocus();
    memo.SetSelStart(memo.document()->findBlockByNumber(203).position());
    memo.passes.clear();
    QTest::keyClick(&memo, Qt::Key_X);
    // A single typed character causes exactly one pass, covering the caret line only.
    ASSERT_EQ(memo.passes, std::vector<bool>{true});
    EXPECT_EQ(colourAt(memo, line202), teal);
}

TEST_F(ColMemoTest, ScrollEventsFireBeforeTheirPass)
{
    memo.SetWordWrap(false);
    // With wrapping off, the 500-character first line gives a horizontal scroll range as well as a
    // vertical one.
    memo.SetText(QString(500, u'x') + QStringLiteral("\n").repeated(300));
    int vertical = 0;
    int horizontal = 0;
    memo.OnVScroll = [&](TColorMemo *sender) {
        EXPECT_EQ(sender, &memo);
        ++vertical;
    };
    memo.OnHScroll = [&](TColorMemo *) { ++horizontal; };
    memo.passes.clear();
    memo.verticalScrollBar()->setValue(10);
    memo.horizontalScrollBar()->setValue(10);
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(horizontal, 1);
    // Each scroll gives one event and one full pass.
    EXPECT_EQ(memo.passes, (std::vector<bool>{false, false})) << "one full pass a scroll";
}

TEST_F(ColMemoTest, ALongLineCarriesFormatsOnlyAroundTheView)
{
    tagRule({QStringLiteral("<b;>")});
    memo.SetWordWrap(false);
    // Each piece is 6 characters, so the line holds 120000 characters. Tags start at multiples of
    // 6, and the last tag is at 119994.
    memo.SetText(QStringLiteral("<b>xx ").repeated(20000));
    const QTextBlock line = memo.document()->firstBlock();
    EXPECT_EQ(colourAt(memo, 0), kRed);
    // Position 60000 is a tag's '<' in the middle of the line, far outside the view, so it carries
    // no format.
    EXPECT_EQ(colourAt(memo, 60000), std::nullopt);
    // Formats are kept only near the view, so one long line does not collect one range per tag.
    EXPECT_LT(line.layout()->formats().size(), 2000);

    memo.horizontalScrollBar()->setValue(memo.horizontalScrollBar()->maximum());
    EXPECT_EQ(colourAt(memo, 119994), kRed);
    EXPECT_EQ(colourAt(memo, 0), std::nullopt);
    EXPECT_LT(line.layout()->formats().size(), 2000);

    memo.setFocus();
    memo.SetSelStart(119994);
    QTest::keyClick(&memo, Qt::Key_X);
    EXPECT_EQ(colourAt(memo, 119995), kRed);
    // The typed X pushes the tag one place right, and the overlay follows it.
    EXPECT_EQ(colourAt(memo, 119994), std::nullopt);

    // Wrapped, scrolling down through the line leaves no formats behind.
    memo.SetWordWrap(true);
    QScrollBar *bar = memo.verticalScrollBar();
    for (int step = 1; step <= 8; ++step) {
        // Steps through the wrapped line in eighths of the scroll range, checking the format count
        // at each step.
        bar->setValue(bar->maximum() * step / 8);
        EXPECT_LT(line.layout()->formats().size(), 2000) << step;
    }
    EXPECT_EQ(colourAt(memo, 119995), kRed);
    EXPECT_EQ(colourAt(memo, 0), std::nullopt);
}

TEST_F(ColMemoTest, OddTextsShowAndEditWithoutFailing)
{
    struct Row
    {
        const char *name;
        QString text;
        int tagAt; // a character inside a tag, or -1
    };
    // Carriage returns become line feeds. In the CR row the tag's 'b' ends up at 3; in the NUL row
    // the tag runs 1..4 with a NUL inside it.
    const Row rows[] = {
        {"empty", QString(), -1},
        {"line ends of a carriage return alone", QStringLiteral("a\r<b>\r\rc\r"), 3},
        {"NUL characters", QString::fromUtf16(u"\0<b\0>\0\n\0", 8), 2},
        {"only line breaks", QStringLiteral("\r\n\n\r"), -1},
        {"a tag left open at the end", QStringLiteral("<b"), -1},
    };
    tagRule({QStringLiteral("<b;>")});
    memo.SetRedrawAlways(true);
    memo.SetWantTabs(true);
    memo.setFocus();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        memo.SetText(row.text);
        // A lone carriage return never survives SetText.
        EXPECT_FALSE(memo.Text().contains(u'\r'));
        if (row.tagAt >= 0) {
            EXPECT_EQ(colourAt(memo, row.tagAt), kRed);
        }
        memo.viewport()->grab();
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&memo, QStringLiteral("<b>"));
        // Return and then Backspace remove the new line again, so the text still ends with the
        // typed "<b>".
        QTest::keyClick(&memo, Qt::Key_Return);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        memo.selectAll();
        memo.viewport()->grab();
        EXPECT_TRUE(memo.Text().endsWith(QStringLiteral("<b>")));
    }
}

TEST_F(ColMemoTest, NavigationKeyCollapsesTheSelectionAtItsEnd)
{
    memo.SetText(QStringLiteral("abcdefgh"));
    memo.setFocus();
    memo.SetSelStart(2);
    memo.SetSelLength(3);
    QTest::keyClick(&memo, Qt::Key_Right);
    EXPECT_EQ(memo.SelLength(), 0);
    // The selection covers 2..4; the test expects the caret at 6, one place past the selection's
    // end.
    EXPECT_EQ(memo.SelStart(), 6);
}

TEST_F(ColMemoTest, TabsSplitAColouredStretch)
{
    tagRule({QStringLiteral("<;>")});
    memo.SetWantTabs(true);
    memo.SetText(QStringLiteral("<a\tb>"));
    EXPECT_EQ(colourAt(memo, 1), kRed);
    // The tab at 2 is left uncoloured between the two red pieces of the stretch.
    EXPECT_EQ(colourAt(memo, 2), std::nullopt);
    EXPECT_EQ(colourAt(memo, 3), kRed);
}

TEST_F(ColMemoTest, CommentOfHigherZOrderCoversTags)
{
    memo.SetColorRules(*MetaBlockColorRules());
    memo.SetText(QStringLiteral("<!-- <meta x> --> <meta y>"));
    // Position 7 lies inside the comment's "<meta x>" and takes the comment colour; position 20
    // lies in the "<meta y>" that follows the comment.
    EXPECT_EQ(colourAt(memo, 7), QColor(0, 128, 128));
    EXPECT_EQ(colourAt(memo, 20), QColor(128, 0, 128));
}

TEST_F(ColMemoTest, ProgramRuleSetsColourWhatTheirWindowsShow)
{
    const std::optional<QColor> none;
    const QColor teal(0, 128, 128), green(0, 128, 0), purple(128, 0, 128), navy(0, 0, 128);
    struct Probe
    {
        const char *what;
        std::optional<QColor> colour;
    };
    struct Row
    {
        const char *name;
        std::function<std::unique_ptr<TDrawRules>()> rules;
        QString text;
        // Probes check one character past the start of each piece, which is inside the piece.
        std::vector<Probe> probes; // each names the first occurrence of a piece of the text
    };
    const QString source = QStringLiteral("<form action=\"a\"><INPUT name=\"q\" Value=\"v\"><option>x</option>"
                                          "<textarea>t</textarea> \"free\" <FORMS>");
    const QString meta = QStringLiteral("<!-- <META c> --> <meta name=\"d\"> <LINK REV=x> <LINKS> <HTML LANG=e> "
                                        "<html lang=e> <head> <Title> <META <HEAD>>");
    const Row rows[] = {
        {"page-source viewer",
         SourceViewerColorRules,
         source,
         {{"<form", kRed},
          {"action=", kBlue},
          {"Value=", kBlue},
          {"<INPUT", kRed},
          {"<option", kBlue},
          {"</option", kBlue},
          {"t</", kRed},
          {"\"free", none},
          {"<FORMS", kRed}}},
        {"META block",
         MetaBlockColorRules,
         meta,
         {{"<META c", teal},
          {"<meta", purple},
          {"\"d\"", green},
          {"<LINK REV", navy},
          {"<LINKS", none},
          {"<HTML", navy},
          {"<html", none},
          {"<head", navy},
          {"<Title", navy},
          {"<HEAD>>", navy}}},
        {"META document: the tag rule comes last",
         MetaSourceColorRules,
         meta,
         {{"<META c", teal}, {"<meta", purple}, {"<head", navy}, {"<HEAD>>", purple}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        memo.SetColorRules(*row.rules());
        memo.SetText(row.text);
        for (const Probe &p : row.probes) {
            SCOPED_TRACE(p.what);
            // indexOf finds the first occurrence, so pieces such as "<meta" must not appear
            // earlier in the text.
            const int at = static_cast<int>(row.text.indexOf(QString::fromLatin1(p.what)));
            ASSERT_GE(at, 0);
            EXPECT_EQ(colourAt(memo, at + 1), p.colour);
        }
    }
}

TEST_F(ColMemoTest, EventDrawRulesColourWhatOnDrawSupplies)
{
    TDrawRules rules;
    rules.Add()->SetKeyDrawingType(dtEventDraw);
    memo.SetColorLimMax(2);
    memo.OnDraw = [](const TColorRule &, QStringView fromPos, std::span<TKeyDescr> a, int &count) {
        const int at = static_cast<int>(fromPos.indexOf(u'!'));
        if (at < 0)
            return;
        // The span starts at the '!' (3) and is cut at the end of the text (6), so 3..5 are green
        // and 2 is not.
        a[0] = {at, at + 500, QColor(0, 128, 0), 0, 0}; // runs past the text: cut at its end
        count = 1;
    };
    memo.SetColorRules(rules);
    memo.SetText(QStringLiteral("abc!de"));
    EXPECT_EQ(colourAt(memo, 2), std::nullopt);
    EXPECT_EQ(colourAt(memo, 3), QColor(0, 128, 0));
    EXPECT_EQ(colourAt(memo, 5), QColor(0, 128, 0));
}

TEST_F(ColMemoTest, OnDrawKeyDrawsKeywordsInPlaceOfTheMemo)
{
    memo.SetColorRules(*SourceViewerColorRules());
    QStringList drawn;
    memo.OnDrawKey = [&](QPainter &canvas, const QString &key, const QRect &rect, const QColor &fontColour) {
        drawn << key;
        EXPECT_EQ(canvas.pen().color(), kBlue);
        EXPECT_EQ(fontColour, memo.palette().color(QPalette::Text));
        EXPECT_GT(rect.width(), 0);
    };
    memo.SetText(QStringLiteral("x name=\"a\" Value=\"b\""));
    // No overlay at the 'n' of "name=": the handler draws the keyword instead.
    EXPECT_EQ(colourAt(memo, 2), std::nullopt);
    // Grabbing the viewport forces a paint, and that paint is what calls OnDrawKey.
    memo.viewport()->grab();
    EXPECT_TRUE(drawn.contains(QStringLiteral("name=")));
    EXPECT_TRUE(drawn.contains(QStringLiteral("Value=")));
}

TEST_F(ColMemoTest, RedrawAlwaysColoursTheCaretLineInTheTextColour)
{
    tagRule({QStringLiteral("<;>")});
    memo.SetRedrawAlways(true);
    memo.SetText(QStringLiteral("ab <c> d"));
    memo.SetSelStart(4);
    EXPECT_EQ(colourAt(memo, 0), memo.palette().color(QPalette::Text));
    EXPECT_EQ(colourAt(memo, 4), kRed) << "the rule collected later wins at equal priority";
    EXPECT_EQ(colourAt(memo, 7), std::nullopt);
}

TEST_F(ColMemoTest, MemoCallsLoadSaveAndReplaceText)
{
    // The byte \xe9 decodes to é. Both CRLF and bare LF end a line, and saving writes CRLF after
    // every line.
    memo.LoadLinesFromBytes(QByteArray("one\r\ntw\xe9\nthree\r\n"));
    EXPECT_EQ(memo.Lines(),
              (QStringList{QStringLiteral("one"), QStringLiteral("tw\u00e9"), QStringLiteral("three")}));
    EXPECT_EQ(memo.LinesToBytes(), QByteArray("one\r\ntw\xe9\r\nthree\r\n"));

    memo.SetSelStart(4);
    memo.SetSelLength(3);
    EXPECT_EQ(memo.SelText(), QStringLiteral("tw\u00e9"));
    memo.SetSelText(QStringLiteral("2\r\n2b"));
    // The CRLF in the replacement becomes a single line feed.
    EXPECT_EQ(memo.Text(), QStringLiteral("one\n2\n2b\nthree"));

    memo.AddLine(QStringLiteral("four"));
    EXPECT_EQ(memo.Lines().size(), 5);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("memo.txt"));
    ASSERT_TRUE(memo.SaveToFile(path));
    memo.Clear();
    EXPECT_TRUE(memo.Lines().isEmpty());
    memo.AddLine(QStringLiteral("first"));
    EXPECT_EQ(memo.Text(), QStringLiteral("first"));
    ASSERT_TRUE(memo.LoadFromFile(path));
    EXPECT_EQ(memo.Text(), QStringLiteral("one\n2\n2b\nthree\nfour"));
    // Loading a missing file returns false.
    EXPECT_FALSE(memo.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))));
}

QString longHtmlPage()
{
    QString html = QStringLiteral("<html><head><title>Submit</title></head><body>\n");
    for (int i = 0; i < 400; ++i) {
        // After every fifth paragraph a FORM block follows, so any screenful contains both plain
        // and form lines.
        html += QStringLiteral("<p>Paragraph %1 of plain words.</p>\n").arg(i);
        if (i % 5 == 0)
            html += QStringLiteral("<FORM action=\"/add%1\" method=\"post\">\n"
                                   "  <INPUT type=\"text\" name=\"url\" value=\"\">\n"
                                   "  <select name=\"cat\"><option value=\"1\">One</option></select>\n"
                                   "</FORM>\n")
                        .arg(i);
    }
    return html + QStringLiteral("</body></html>\n");
}

QString artefactDir()
{
    // Images are written to the directory named by the environment variable, or to ./artifacts
    // when it is unset.
    QString dir = qEnvironmentVariable("TALLIX_ARTIFACT_DIR");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("artifacts"));
    QDir().mkpath(dir);
    return dir;
}

TEST_F(ColMemoTest, RenderedPageShowsTagsInTheTagColour)
{
    SetupSourceViewerMemo(memo);
    memo.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
    memo.resize(900, 700);
    memo.SetText(longHtmlPage());
    memo.verticalScrollBar()->setValue(40);

    const QImage image = memo.viewport()->grab().toImage();
    const QString png = QDir(artefactDir()).filePath(QStringLiteral("colormemo-source-viewer.png"));
    ASSERT_TRUE(image.save(png)) << png.toStdString();

    auto countPixels = [&](int from, int to, auto test) {
        int n = 0;
        for (int pos = from; pos < to; ++pos) {
            QTextCursor c(memo.document());
            c.setPosition(pos);
            // Each character's caret rectangle is widened by one 'M' advance so it covers the
            // glyph, then clamped to the image below.
            const QRect r = memo.cursorRect(c).adjusted(0, 0, memo.fontMetrics().horizontalAdvance(u'M'), 0);
            for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
                for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
                    n += test(image.pixelColor(x, y));
        }
        return n;
    };
    auto reddish = [](const QColor &c) { return c.red() > 170 && c.green() < 110 && c.blue() < 110; };
    auto bluish = [](const QColor &c) { return c.blue() > 170 && c.red() < 110 && c.green() < 110; };

    int formTags = 0;
    int plainLines = 0;
    for (QTextBlock b = memo.firstVisibleBlock(); b.isValid(); b = b.next()) {
        const QRectF r = memo.blockBoundingGeometry(b).translated(memo.contentOffset());
        // Blocks cut by the viewport's lower edge are left out, so every counted glyph is fully
        // drawn.
        if (r.bottom() > memo.viewport()->height())
            break;
        const QString t = b.text();
        if (t.startsWith(QStringLiteral("<FORM"))) {
            ++formTags;
            const int nameAt = t.indexOf(QStringLiteral("action="));
            SCOPED_TRACE(t.toStdString());
            // The five characters "<FORM" must show red pixels, and "action=" must show blue ones.
            EXPECT_GT(countPixels(b.position(), b.position() + 5, reddish), 20);
            EXPECT_GT(countPixels(b.position() + nameAt, b.position() + nameAt + 7, bluish), 20);
        } else if (t.startsWith(QStringLiteral("<p>"))) {
            ++plainLines;
            // Plain paragraph lines must contain no red pixel at all.
            EXPECT_EQ(countPixels(b.position(), b.position() + static_cast<int>(t.size()), reddish), 0);
        }
    }
    EXPECT_GT(formTags, 0);
    EXPECT_GT(plainLines, 0);
}

} // namespace
