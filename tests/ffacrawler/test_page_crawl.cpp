/*
 * Tests the crawler's link harvesting and the page side of its window. The unit tests call
 * LinkHarvest's Takes, IsIgnored, Scan and ChunkText and ProfileNumbers::SizeLimit directly. Scan
 * is compared with plainScan, a straightforward reference reading, on crafted and random pages,
 * and the count Scan returns is used to bound its work. The fixture tests start a
 * LoopbackHttpServer, queue a URL in FoundUrls and let ResumeCrawl fetch it; SubStopClick then
 * stops further fetches while the page in flight still completes. Results are read from the
 * window's lists, labels, progress bars, hang-guard timer and engine database.
 */
#include "ffacrawler/LinkHarvest.h"
#include "ffacrawler/ProfileNumbers.h"
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/Ansi.h"
#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/HttpCli.h"
#include "platform/IniFile.h"
#include "platform/ui/ListItems.h"
#include "workbench/EngineDatabase.h"
#include "workbench/EngineFiles.h"
#include "workbench/EngineRecord.h"
#include "workbench/SubmitFormParser.h"
#include "workbench/ui/Program.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WidgetCounters.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <random>

namespace {

// The first list holds the extract entries and the second the ignore entries. These are the same
// extract entries as the profile's Memo3 defaults, followed by ignore entries taken from Memo1's
// defaults.
LinkHarvest::Filters defaultFilters()
{
    return {{"links.shtm", "link.shtm", "links.htm", "link.htm", "ffa.htm", "ffa.shtm"},
            {">", "?", "=", "&", ">", "%", "#", "+", ".exe", ".gif", ".jpg", ".zip", ".rar", ".asp", ".cgi",
             ".pl", ".mid", "mailto:"}};
}

TEST(LinkHarvestTest, LinksAreJudgedByTheExtractAndIgnoreLists)
{
    // Two queued links joined by a line break. A candidate that occurs anywhere inside the queued
    // or crawled text is refused, e.g. ".../ffa.htm" is part of ".../ffa.html".
    const QString queued = "http://queued.example.com/links.htm\nhttp://b.example.com/ffa.html";
    const QString crawled = "http://crawled.example.com/pages/link.htm";
    const QString longLink = "http://a.example.com/" + QString(100 - 21 - 9, u'x') + "links.htm";
    struct Row
    {
        const char *name;
        QString link;
        bool taken;
    };
    const Row rows[] = {
        {"absolute link to an extract page", "http://a.example.com/links.htm", true},
        {"path compared upper-cased", "http://a.example.com/LINKS.HTM", true},
        {"host takes no part", "http://links.htm.example.com/index.html", false},
        {"query part is ignored", "http://a.example.com/cgi-bin/links.htm?x", false},
        {"equals sign is ignored", "http://a.example.com/links.htm=1", false},
        {"ampersand is ignored", "http://a.example.com/a&b/links.htm", false},
        {"relative link", "/ffa.htm", false},
        {"scheme compared with case", "HTTP://a.example.com/ffa.htm", false},
        {"already queued", "http://queued.example.com/links.htm", false},
        {"substring of a queued link", "http://b.example.com/ffa.htm", false},
        {"substring of a crawled link", "http://crawled.example.com/pages/link.htm", false},
        {"99 characters", longLink.left(99 - 9) + "links.htm", true},
        {"100 characters", longLink, false},
        {"no extract entry in the path", "http://a.example.com/index.html", false},
    };
    ASSERT_EQ(longLink.size(), 100);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LinkHarvest::Takes(row.link, defaultFilters(), queued, crawled), row.taken)
            << row.link.toStdString();
    }
}

TEST(LinkHarvestTest, EmptyListEntriesMatchNothing)
{
    const QString link = "http://a.example.com/links.htm";
    // An empty extract entry matches no link, and an empty ignore entry ignores none. IsIgnored
    // matches with letter case here: "links" ignores the link but "LINKS" does not.
    EXPECT_FALSE(LinkHarvest::Takes(link, {{""}, {}}, QString(), QString()));
    EXPECT_TRUE(LinkHarvest::Takes(link, {{"links.htm"}, {""}}, QString(), QString()));
    EXPECT_FALSE(LinkHarvest::IsIgnored(link, {"", "LINKS"}));
    EXPECT_TRUE(LinkHarvest::IsIgnored(link, {"", "links"}));
}

TEST(LinkHarvestTest, AnExtractedPathMustHoldADot)
{
    // "links" matches the folder in "/links/", but the path holds no dot, so the link is refused.
    const LinkHarvest::Filters filters{{"links"}, {}};
    EXPECT_FALSE(LinkHarvest::Takes("http://a.example.com/links/", filters, QString(), QString()));
    EXPECT_TRUE(LinkHarvest::Takes("http://a.example.com/links/a.htm", filters, QString(), QString()));
}

// Anchors are found in any letter case. A quoted value ends at the next quote, and an unquoted one
// runs up to the next '>', attributes included. A quoted value needs more than two characters
// after "href=", so `"a` is read unquoted, finds no '>' and gives nothing. After every row no "<A
// HREF=" is left in the buffer.
TEST(LinkHarvestTest, ScanFindsEveryCompleteAnchor)
{
    struct Row
    {
        const char *name;
        QString text;
        QStringList links;
    };
    const Row rows[] = {
        {"quoted", R"(<a href="http://a.example.com/links.htm">A</a>)", {"http://a.example.com/links.htm"}},
        {"unquoted up to the tag end",
         "<A HREF=http://a.example.com/ffa.htm>A</A>",
         {"http://a.example.com/ffa.htm"}},
        {"unquoted with attributes",
         "<a href=http://a.example.com/ffa.htm target=_top>",
         {"http://a.example.com/ffa.htm target=_top"}},
        {"mixed case, two links", R"(<a HrEf="x1.htm">1</a> <A href="x2.htm">2</a>)", {"x1.htm", "x2.htm"}},
        {"no end in the buffer", R"(<a href="http://a.example.com/links)", {}},
        {"short quoted rest", R"(<a href="a)", {}},
        {"end missing, later link complete", R"(<a href=x <a href="y.htm">)", {"x <a href=\"y.htm\""}},
        {"no anchor", "<p>plain</p>", {}},
        {"anchor cut short at the end", R"(<a href="x.htm"> <a hre)", {"x.htm"}},
        {"anchor ends the buffer", "<p><a href=", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString buffer = row.text;
        QStringList found;
        LinkHarvest::Scan(buffer, {{}, {}, [&](const QString &link) { found << link; }});
        EXPECT_EQ(found, row.links);
        EXPECT_FALSE(buffer.toUpper().contains("<A HREF="));
    }
}

TEST(LinkHarvestTest, ScanReportsTheDistanceToTheNextAnchor)
{
    // The first anchor's value starts at 8 and the second anchor starts at 21, so the step is 21 −
    // 8 + 1 = 14. The last anchor has no next one and reports 0.
    QString buffer = R"(<a href="a.htm">x</a><a href="b.htm">)";
    QList<qsizetype> steps;
    LinkHarvest::Scan(buffer, {[&](qsizetype step) { steps << step; }, {}, {}});
    EXPECT_EQ(steps, (QList<qsizetype>{14, 0}));
}

TEST(LinkHarvestTest, ScanGoesOnWithWhatANestedEventLeft)
{
    QString buffer = R"(<a href="a.htm">x</a><a href="b.htm">)";
    QStringList found;
    // The hook clears the buffer after the first link is found. The scan carries on with the
    // emptied buffer, so b.htm is never reported.
    LinkHarvest::Scan(buffer, {{}, [&] { buffer.clear(); }, [&](const QString &link) { found << link; }});
    EXPECT_EQ(found, QStringList{"a.htm"});
    EXPECT_TRUE(buffer.isEmpty());
}

// An end mark missing when a link was skipped may come with a nested event; a later link that ends
// with it is found.
TEST(LinkHarvestTest, AnEndThatANestedEventBringsIsFound)
{
    QString buffer = R"(<a href=x <a href="a.htm" <a href=y)";
    QStringList found;
    // x finds no '>' and is skipped. Once a.htm is found, the hook appends a '>', and the later
    // unquoted anchor y ends at that mark.
    LinkHarvest::Scan(buffer, {{}, [&] { buffer += u'>'; }, [&](const QString &link) { found << link; }});
    EXPECT_EQ(found, (QStringList{"a.htm", "y"}));
}

TEST(LinkHarvestTest, ManyUnfinishedAnchorsAreSkippedInOnePass)
{
    // 40 000 anchors without an end come before the one complete quoted link, which is the only
    // one found.
    QString buffer = QStringLiteral("<a href=x").repeated(40000) + QStringLiteral("<a href=\"last.htm\"");
    QStringList found;
    LinkHarvest::Scan(buffer, {{}, {}, [&](const QString &link) { found << link; }});
    EXPECT_EQ(found, QStringList{QStringLiteral("last.htm")});
}

// What the scan finds, read plainly: every anchor's end is looked for afresh from the anchor on.
struct PlainScan
{
    QStringList links;
    QList<qsizetype> steps;
    QString left;
};

PlainScan plainScan(const QString &text)
{
    // The anchor is searched in the upper-cased copy while values are cut from the original, so
    // both must keep the same indices.
    const QString upper = Ansi::AsciiUpper(text);
    const QString anchor = QStringLiteral("<A HREF=");
    PlainScan result;
    qsizetype pos = 0;
    for (qsizetype at = upper.indexOf(anchor, pos); at >= 0; at = upper.indexOf(anchor, pos)) {
        pos = at + anchor.size();
        const qsizetype next = upper.indexOf(anchor, pos);
        result.steps << (next < 0 ? 0 : next - pos + 1);
        // Read as quoted only when more than two characters follow the anchor.
        const bool quoted = text.size() - pos > 2 && text[pos] == u'"';
        if (quoted)
            ++pos;
        const qsizetype end = text.indexOf(quoted ? u'"' : u'>', pos);
        // With no end mark nothing is found, and the next search starts just after this anchor.
        if (end < 0)
            continue;
        result.links << text.mid(pos, end - pos);
        // The next anchor search resumes one character before the end mark but never behind the
        // value's start. For an empty quoted value end equals pos, so pos stays where it is.
        pos = qMax(end - 1, pos);
    }
    result.left = text.mid(pos);
    return result;
}

// examined is the count returned by Scan, which the page tests use to bound its work.
struct ScanResult
{
    PlainScan found;
    qsizetype examined = 0;
};

// The scan with the hooks the crawler window gives it; yieldEvery > 0 lets events run (none come)
// after every so many links.
ScanResult scan(const QString &text, int yieldEvery = 0)
{
    ScanResult result;
    QString buffer = text;
    LinkHarvest::ScanHooks hooks;
    hooks.advance = [&](qsizetype step) { result.found.steps << step; };
    hooks.found = [&](const QString &link) { result.found.links << link; };
    if (yieldEvery > 0) {
        // due asks for a yield just before every yieldEvery-th link. With 3 that is when 2, 5, 8,
        // … links have been found. yield does nothing, so the results must match a run without
        // yields.
        hooks.due = [&] { return (result.found.links.size() + 1) % yieldEvery == 0; };
        hooks.yield = [] {};
    }
    result.examined = LinkHarvest::Scan(buffer, hooks);
    // Scan changes the buffer, so what it leaves is compared with plainScan's left text.
    result.found.left = buffer;
    return result;
}

void expectSame(const PlainScan &a, const PlainScan &b)
{
    EXPECT_EQ(a.links, b.links);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.left, b.left);
}

// Pages that once made the scan search to the buffer's end again for each link found, beside pages
// of other shapes that a scan could trip over.
TEST(LinkHarvestTest, ScanLooksAtEachPartOfAHostilePageAFewTimesOnly)
{
    // Each page's small form repeats its piece 500 times and its large form 2000 times. Both must
    // match plainScan, cost at most five examinations per character, and the fourfold page may
    // cost at most five times the small one. The small page must also examine more than 500, so a
    // scan that skipped the pieces would fail.
    struct Row
    {
        const char *name;
        const char *head;
        const char *piece; // repeated count times
        const char *tail;
    };
    const Row rows[] = {
        {"links whose end never comes between quoted links", "", R"(<a href="q.htm" <a href=x )", ""},
        {"the same in capitals, without blanks", "", R"(<A HREF="q.htm"<A HREF=x)", ""},
        {"quoted links after one whose end never comes", "<a href=x ", R"(<a href="q.htm">)", ""},
        {"anchors whose end never comes", "", "<a href=x", R"(<a href="last.htm")"},
        {"anchors cut short", "", "<a hre<<A HREF", ""},
        {"one quoted link holding every anchor", R"(<a href=")", "<a href=x> ", R"(")"},
        {"quotes left open between links to their tag end", "", R"(<a href="x <a href=q.htm>)", ""},
        {"quoted links, each closed", "", R"(<a href="q.htm">x</a>)", ""},
    };
    // Builds a page from the head, count copies of the piece, and the tail.
    const auto page = [](const Row &row, int count) {
        return QString::fromLatin1(row.head) + QString::fromLatin1(row.piece).repeated(count) +
               QString::fromLatin1(row.tail);
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString small = page(row, 500);
        const QString large = page(row, 2000);
        const ScanResult few = scan(small);
        const ScanResult many = scan(large);
        expectSame(few.found, plainScan(small));
        expectSame(many.found, plainScan(large));
        EXPECT_GT(few.examined, 500);
        EXPECT_LE(few.examined, 5 * small.size());
        EXPECT_LE(many.examined, 5 * large.size());
        // Four times the page costs about four times the work; searching to the end again for each
        // link costs sixteen times.
        EXPECT_LE(many.examined, 5 * few.examined);
    }
}

// Pages of the pieces that decide where links end, in random orders: the scan finds what the plain
// reading finds, whether or not events run between links.
TEST(LinkHarvestTest, ScanFindsWhatAPlainReadingFinds)
{
    static const char *const pieces[] = {"<a href=", "<A HREF=\"", "<a hre", "<", "\"",
                                         "\"\"",     ">",          "x",      " "};
    // A fixed seed makes every round's text the same on each run, so a failure can be replayed.
    std::mt19937 random(33);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Each page has 0 to 39 pieces, picked at random.
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += QString::fromLatin1(pieces[random() % std::size(pieces)]);
        SCOPED_TRACE(text.toStdString());
        const PlainScan plain = plainScan(text);
        expectSame(scan(text).found, plain);
        expectSame(scan(text, 1).found, plain);
        expectSame(scan(text, 3).found, plain);
        // Stops after the first failing round; its text is already shown by SCOPED_TRACE.
        if (HasFailure())
            break;
    }
}

TEST(ProfileNumbersTest, SizeLimitIsTheTextInThousandsOfBytes)
{
    // "200" gives 200 000 bytes. Empty text and "2OO", written with letter O's, give no limit.
    EXPECT_EQ(ProfileNumbers::SizeLimit("200"), 200000);
    EXPECT_EQ(ProfileNumbers::SizeLimit(""), std::nullopt);
    EXPECT_EQ(ProfileNumbers::SizeLimit("2OO"), std::nullopt);
}

TEST(LinkHarvestTest, ChunkTextStopsAtTheFirstNul)
{
    // Bytes after the first NUL are dropped, and byte E9 decodes to U+00E9, whose UTF-8 form is
    // the expected C3 A9. The form end is matched in any case but needs its closing '>'.
    EXPECT_EQ(LinkHarvest::ChunkText(QByteArray("ab\xE9\0cd", 6)), QString::fromUtf8("ab\xC3\xA9"));
    EXPECT_TRUE(LinkHarvest::HasFormEnd("x</FoRm>y"));
    EXPECT_FALSE(LinkHarvest::HasFormEnd("x</form y"));
}

} // namespace

// The crawler window's page side against a loopback server.
namespace {

// One FFA form whose seven category options give the Cat1 scheme; extra is placed before the form.
QByteArray ffaPage(const QByteArray &extra = {})
{
    return "<html><body>" + extra +
           "<form method=post action=/cgi-bin/add.cgi><input type=text name=url><input type=text name=email>"
           "<select name=catagory><option>Business<option>Computers<option>Education<option>Entertainment"
           "<option>Government<option>Personal<option>Miscellaneous</select></form></body></html>";
}

// The server sends the body in pieces of chunkBytes with delayMs between them, so the client sees
// several reads of one page.
LoopbackHttpServer::Reply chunked(const QByteArray &body, int chunkBytes, int delayMs = 20)
{
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::text(200, "OK", body);
    reply.bodyChunkBytes = chunkBytes;
    reply.chunkDelayMs = delayMs;
    return reply;
}

// Links the default lists take, each to a page of origin.
QByteArray linksPage(const QByteArray &origin, int count)
{
    QByteArray page;
    for (int i = 0; i < count; ++i)
        page += "<a href=\"" + origin + "/l/" + QByteArray::number(i) + "/links.htm\">link</a>\r\n";
    return page;
}

// Small forms that are read and not stored: their categories match no scheme.
QByteArray formsPage(int count)
{
    QByteArray page;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<form method=post action=add" + n +
                ".cgi><input name=url><input type=hidden name=n value=" + n +
                "><select name=catagory><option value=" + n + ">Topic " + n + "</select></form>\r\n";
    }
    return page;
}

class PageCrawlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server listens on the loopback interface and server.url gives addresses on it.
        ASSERT_TRUE(server.listen());
        win().Pathtxt->setText(folder.Path());
        // Left unchecked for the single-page tests; the whole-crawl test checks it before
        // starting.
        win().EngContact->setChecked(false);
    }

    TFFA_Crawler &win() { return *program->FFA_Crawler; }
    TCustomQ &profile() { return *program->CustomQ; }

    // Fetches one page as the crawl does and waits for its completion.
    void crawl(const QString &path)
    {
        // The spy is created before the request, so a completion that arrives early is still
        // recorded.
        QSignalSpy done(win().Http1, &THttpCli::OnRequestDone);
        win().FoundUrls->addItem(server.url(path));
        win().ResumeCrawl();
        win().SubStopClick(); // nothing further is fetched; the page in flight is still handled
        // A busy machine may take long over a large page; this only bounds a hang.
        ASSERT_TRUE(done.wait(120000));
    }
    // The page guard stays out of the way of a long page on a busy machine.
    void holdTheGuardOff() { win().Timer1->setInterval(3600 * 1000); }

    ProgramFolderCopy folder;
    std::unique_ptr<Program> program = StartTestProgram();
    LoopbackHttpServer server;
};

TEST_F(PageCrawlTest, APageLargerThanTheLimitIsCutAndStillHarvested)
{
    // SizeLimit turns "1" into a 1000-byte limit.
    profile().Ckb->setText("1"); // 1000 bytes
    const QByteArray link = "<a href=\"" + server.url("/links.htm").toLatin1() + "\">links</a>";
    struct Row
    {
        const char *name;
        int size;
        bool cut;
    };
    const Row rows[] = {{"exactly the limit", 1000, false}, {"over the limit", 3000, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        win().FoundUrls->clear();
        win().Richedit1->clear();
        // The body starts with the link and is padded with blanks to exactly size bytes.
        const QByteArray body = (link + QByteArray(row.size, ' ')).left(row.size);
        server.setReply("/page.htm", chunked(body, 500));
        crawl("/page.htm");
        const qint64 received = win().Http1->ReceivedBytes();
        // The size is checked per 500-byte piece, so a cut page has more than 1000 bytes but less
        // than its full size. The status bar shows the byte count received. The link at the page's
        // start is still queued, and Bcount counts it.
        if (row.cut) {
            EXPECT_GT(received, 1000);
            EXPECT_LT(received, row.size);
            EXPECT_EQ(win().StatusBar1Text->text(), "To long have to move on: " + QString::number(received));
        } else {
            EXPECT_EQ(received, row.size);
            EXPECT_EQ(win().StatusBar1Text->text(), "Loading: 1000");
        }
        EXPECT_EQ(ListTexts(win().FoundUrls), QStringList{server.url("/links.htm")});
        EXPECT_EQ(win().Bcount->text(), "1");
    }
}

// Start reads the size limit while Ckb holds "1". "2OO" typed afterwards shows no box, and the
// 1000-byte limit still cuts the page. With no search strings, Start asks nothing.
TEST_F(PageCrawlTest, ASizeLimitTypedDuringTheRunThatIsNoNumberKeepsTheLimitCheckedAtStart)
{
    profile().Ckb->setText("1");
    profile().Csec->setText("30");
    win().Panel10->setText("1");
    win().SubStartClick(); // no search strings: nothing is asked, the limit of 1000 bytes holds
    win().SubStopClick();
    profile().Ckb->setText("2OO");
    Dialogs::ClearShown();
    const QByteArray link = "<a href=\"" + server.url("/links.htm").toLatin1() + "\">x</a>";
    server.setReply("/page.htm", chunked(link + QByteArray(3000, ' '), 500));
    crawl("/page.htm");
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_LT(win().Http1->ReceivedBytes(), 3000 + link.size());
    EXPECT_TRUE(win().StatusBar1Text->text().startsWith("To long have to move on: "));
    EXPECT_EQ(ListTexts(win().FoundUrls), QStringList{server.url("/links.htm")});
}

// The first chunk is exactly the form, ending in a mixed-case form end mark. With the extractor
// off the page ends there: not all of the blanks arrive, the form is stored, and the link in it is
// not queued.
TEST_F(PageCrawlTest, WithTheExtractorOffAPageEndsAfterItsFirstForm)
{
    win().ExOn_Off->setChecked(false);
    const QByteArray form = ffaPage("<a href=\"" + server.url("/links.htm").toLatin1() + "\">x</a>")
                                .replace("</form>", "</FoRm>");
    const QByteArray body = form + QByteArray(4000, ' ');
    server.setReply("/ffa.htm", chunked(body, static_cast<int>(form.size()), 50));
    crawl("/ffa.htm");
    EXPECT_LT(win().Http1->ReceivedBytes(), body.size());
    EXPECT_EQ(win().Engines().Count(), 1);
    EXPECT_EQ(win().Panel11->text(), "1");
    EXPECT_EQ(win().FoundUrls->count(), 0);
}

TEST_F(PageCrawlTest, AHangingPageIsStoppedByTheHangGuardAndCountedAsRejected)
{
    // Nothing else ends a page that never answers: the client's own time limit is minutes away.
    server.setReply("/hang.htm", LoopbackHttpServer::Reply::hanging());
    // A 200 ms guard aborts the hanging request. The page is counted in Panel12 and Panel5 and
    // listed in Richedit1, and the status bar still shows the connect message.
    win().Timer1->setInterval(200);
    crawl("/hang.htm");
    EXPECT_EQ(win().Http1->LastError(), HttpErrorCode::Aborted);
    EXPECT_FALSE(win().Timer1->isActive());
    EXPECT_EQ(win().Panel12->text(), "1");
    EXPECT_EQ(win().Panel5->text(), "1");
    EXPECT_EQ(ListTexts(win().Richedit1), QStringList{server.url("/hang.htm")});
    EXPECT_EQ(win().StatusBar1Text->text(), "Connecting: " + server.url("/hang.htm"));
}

TEST_F(PageCrawlTest, StartWhileAPageLoadsLeavesItsHangGuardAlone)
{
    // Each Stop and Start while the page hangs must leave the running guard alone. Its remaining
    // time may only fall, never jump back toward the full 20 s.
    server.setReply("/hang.htm", LoopbackHttpServer::Reply::hanging());
    profile().Csec->setText("30");
    win().Panel10->setText("1");
    // Shorter than Start's time-out, long enough never to fire here; to the millisecond, so that a
    // guard started again shows more time left than it had.
    win().Timer1->setInterval(20000);
    win().Timer1->setTimerType(Qt::PreciseTimer);
    QSignalSpy done(win().Http1, &THttpCli::OnRequestDone);
    win().FoundUrls->addItem(server.url("/hang.htm"));
    win().ResumeCrawl();
    ASSERT_TRUE(win().Timer1->isActive());
    int left = win().Timer1->remainingTime();
    // Waits until more than 100 ms have run, so a restarted guard would show clearly more time
    // left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return win().Timer1->remainingTime() < 20000 - 100; }, 20000));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return win().Timer1->remainingTime() < left; }, 20000));
        left = win().Timer1->remainingTime();
        win().SubStopClick();
        win().SubStartClick();
        EXPECT_TRUE(win().Timer1->isActive());
        EXPECT_EQ(win().Timer1->interval(), 20000);
        EXPECT_LE(win().Timer1->remainingTime(), left) << "the page's guard was started again";
    }
    // The guard's tick, given now.
    win().Timer1Timer();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(win().Http1->LastError(), HttpErrorCode::Aborted);

    // The time-out given by Start serves the next page.
    win().SubStopClick();
    server.setReply("/next.htm", LoopbackHttpServer::Reply::text(200, "OK", "<p>x</p>"));
    crawl("/next.htm");
    // Start's Csec value of "30" seconds gives the 30 000 ms interval used by the next page.
    EXPECT_EQ(win().Timer1->interval(), 30000);
}

// Pages built to stall a crawler: each is harvested whole, with the same links and records on every
// run. How long the window takes over them is a benchmark's figure (bench/pages.sh).
TEST_F(PageCrawlTest, HostilePagesGiveTheSameResultEveryRun)
{
    const QByteArray manyLinks = linksPage(server.url("").toLatin1(), 30000);
    const QByteArray category = "<select name=catagory><option>Business<option>Computers<option>Education"
                                "<option>Entertainment<option>Government<option>Personal<option>Miscellaneous"
                                "</select>";
    QByteArray storableForms;
    for (int i = 0; i < 3000; ++i)
        storableForms += "<form method=post action=add" + QByteArray::number(i) + ".cgi><input name=url>" +
                         category + "</form>\r\n";
    const QByteArray plainForms = formsPage(3000);
    struct Row
    {
        const char *name;
        QByteArray body;
        int links;
        int records;
    };
    const Row rows[] = {
        {"30 000 links", manyLinks, 30000, 0},
        {"3 000 forms, the first stored", storableForms, 0, 1},
        {"3 000 forms, none storable", plainForms, 0, 0},
    };
    // A 5000 limit gives 5 000 000 bytes, so none of these pages is cut and the full body size
    // must arrive.
    profile().Ckb->setText("5000");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // 64 KiB pieces with no delay between them.
        server.setReply("/hostile.htm", chunked(row.body, 64 * 1024, 0));
        QList<QStringList> runs;
        // Two runs from cleared lists and database; their queued links and record lines must be
        // equal.
        for (int run = 0; run < 2; ++run) {
            win().FoundUrls->clear();
            win().Richedit1->clear();
            win().KeyList->clear();
            win().Engines().Clear();
            holdTheGuardOff();
            crawl("/hostile.htm");
            EXPECT_EQ(win().Http1->LastError(), HttpErrorCode::None);
            EXPECT_EQ(win().Http1->ReceivedBytes(), row.body.size());
            EXPECT_EQ(win().FoundUrls->count(), row.links);
            EXPECT_EQ(win().Bcount->text(), QString::number(row.links));
            EXPECT_EQ(win().Engines().Count(), row.records);
            runs << ListTexts(win().FoundUrls) + win().Engines().Lines();
        }
        EXPECT_TRUE(runs[0] == runs[1]);
    }
}

// A long page read in the shown window: the bars follow it at a human pace rather than painting for
// every form or link, each queued link is measured once, and the window ends as it always has.
TEST_F(PageCrawlTest, AShownWindowFollowsALongPageAtAHumanPace)
{
    struct Row
    {
        const char *name;
        QByteArray body;
        int links;
    };
    const Row rows[] = {{"10 000 links", linksPage(server.url("").toLatin1(), 10000), 10000},
                        {"3 000 forms", formsPage(3000), 0}};
    profile().Ckb->setText("5000");
    win().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win()));
    // The style counts how often FoundUrls measures its items. restore is declared after style and
    // so is destroyed first, putting back the default style before the counter goes away.
    MeasureCounter style;
    win().FoundUrls->setStyle(&style);
    const auto restore = qScopeGuard([this] { win().FoundUrls->setStyle(nullptr); });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        win().FoundUrls->clear();
        win().Richedit1->clear();
        QCoreApplication::processEvents();
        style.measured = 0;
        // Counts the paints of each progress bar during this row only.
        PaintCounter extractor(win().Extractor);
        PaintCounter parsing(win().Parsing);
        server.setReply("/long.htm", chunked(row.body, 16 * 1024, 0));
        holdTheGuardOff();
        QElapsedTimer clock;
        clock.start();
        crawl("/long.htm");
        QCoreApplication::processEvents();
        // Whole seconds, rounded down; the +10 below leaves room for a run under one second.
        const qint64 seconds = clock.elapsed() / 1000;

        // A few paints a second at most; a bar set directly paints for each form or link.
        EXPECT_LE(extractor.paints, 10 * seconds + 10);
        EXPECT_LE(parsing.paints, 10 * seconds + 10);
        // Each queued link is measured about once, with 10 to spare.
        EXPECT_LE(style.measured, row.links + 10);
        EXPECT_EQ(win().FoundUrls->count(), row.links);
        EXPECT_EQ(win().Bcount->text(), QString::number(row.links));
        if (row.links > 0) {
            // The last queued link ends as the current row.
            EXPECT_EQ(win().FoundUrls->currentRow(), row.links - 1);
        } else {
            // The form bar ends full on the page's last form.
            const QStringList pieces = SubmitFormParser::SubmitForms(Ansi::toUnicode(row.body));
            ASSERT_FALSE(pieces.isEmpty());
            EXPECT_EQ(win().Parsing->maximum(), SubmitFormParser::FormLine(pieces.last()).size());
            EXPECT_EQ(win().Parsing->value(), win().Parsing->maximum());
        }
        EXPECT_LE(win().Extractor->value(), win().Extractor->maximum());
    }
}

TEST_F(PageCrawlTest, AFetchRefusedWhilePageIsLoadingLeavesThatPageAlone)
{
    // 40-byte pieces 30 ms apart keep the page loading while the second fetch is asked for.
    server.setReply("/ffa.htm", chunked(ffaPage(), 40, 30));
    QSignalSpy done(win().Http1, &THttpCli::OnRequestDone);
    win().FoundUrls->addItem(server.url("/ffa.htm"));
    win().ResumeCrawl();
    win().FoundUrls->addItem(server.url("/next.htm"));
    // The fetch is refused while the first page loads. It shows "Http Error!!", raises Panel5 to
    // 2, empties FoundUrls and adds the second URL to Richedit1, while UrlAddr still shows the
    // first page.
    win().CrawlNextUrl();
    EXPECT_EQ(win().StatusBar2Text->text(), "Http Error!!");
    EXPECT_EQ(win().Panel5->text(), "2");
    EXPECT_EQ(win().FoundUrls->count(), 0);
    EXPECT_EQ(ListTexts(win().Richedit1), (QStringList{server.url("/ffa.htm"), server.url("/next.htm")}));
    EXPECT_EQ(win().UrlAddr->text(), server.url("/ffa.htm"));

    win().SubStopClick();
    // The first page then completes and is stored. Panel12 stays 0, and only one request ever
    // reached the server.
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(win().Engines().Count(), 1);
    EXPECT_EQ(win().Panel12->text(), "0");
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(PageCrawlTest, AWholeCrawlStoresTheFormOfAFoundPage)
{
    // Sends the search to the loopback server. The four one-term lists give exactly one search
    // string.
    IniFile(folder.File("kvn.ini")).WriteString("Crawler", "SearchHost", server.hostPort());
    profile().Terms1->setPlainText("free");
    profile().Terms2->setPlainText("links");
    profile().Bonus1->setPlainText("ffa");
    profile().Bonus2->setPlainText("page");
    profile().Cstring->setText("1");
    win().EngContact->setChecked(true);
    // A 50 ms Timer2 keeps the crawl's own timing short for the test.
    win().Timer2->setInterval(50);
    const QString database = folder.File("data/custom/crawl.cqv");
    Dialogs::QueueFileName(database);
    win().FileNewClick();

    server.setReply("/search",
                    LoopbackHttpServer::Reply::text(
                        200, "OK", "<p><a href=" + server.url("/ffa.htm").toLatin1() + ">FFA</a>"));
    server.setReply(
        "/ffa.htm",
        LoopbackHttpServer::Reply::text(
            200, "OK", ffaPage("<a href=\"" + server.url("/links.htm").toLatin1() + "\">more</a>")));
    server.setReply("/links.htm", LoopbackHttpServer::Reply::text(200, "OK", "<p>no form here</p>"));

    // The search result links to ffa.htm. That page's form is stored and its link to links.htm, a
    // page with no form, is crawled before the run ends with the finished message.
    win().SubStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !win().Running(); }, 60000));
    EXPECT_EQ(win().UrlAddr->text(), "All Done crawling please try another custom search");
    EXPECT_EQ(win().Panel5->text(), "2");
    EXPECT_EQ(win().Panel11->text(), "1");
    EXPECT_EQ(win().Panel12->text(), "1");
    // A search hit enters the list when it is queued and again when it is fetched.
    EXPECT_EQ(ListTexts(win().Richedit1),
              (QStringList{server.url("/ffa.htm"), server.url("/ffa.htm"), server.url("/links.htm")}));

    win().FileSaveClick();
    // The saved file is scrambled, holds one record named "127" for the loopback host, and its
    // action is resolved on the server.
    const QStringList saved = EngineFiles::LoadScrambledLines(database);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(EngineRecord::NameOf(saved[0]), "127");
    const QStringList fields = EngineRecord::SplitRecord(EngineRecord::RecordOf(saved[0]));
    EXPECT_EQ(fields[EngineRecord::Site_Url], server.url("/ffa.htm"));
    EXPECT_EQ(fields[EngineRecord::cgi_url], server.url("/cgi-bin/add.cgi"));
    EXPECT_EQ(fields[EngineRecord::Cat_Type], "Cat1");
    for (const LoopbackHttpServer::Request &request : server.requests()) {
        if (!request.target.startsWith("/search")) {
            EXPECT_EQ(request.header("Pragma"), "no-cache") << request.target.toStdString();
        }
    }
}

} // namespace
