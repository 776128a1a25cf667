/*
 * Checks the crawler's search-string numbering and encoding, its result-page parsing and its reach
 * bookkeeping as plain functions. It then runs whole searches through the crawler window against a
 * loopback HTTP server. `CrawlerQueryTest` binds a new crawler database, sets term lists, clicks
 * Start and waits on `Http2`'s `OnRequestDone` signal. It then compares the request targets the
 * server saw, the found-URL lists and the counter panels. Two last cases read the search host and
 * proxy from the program's ini file.
 */
#include "ffacrawler/ResultPage.h"
#include "ffacrawler/SearchReach.h"
#include "ffacrawler/SearchStrings.h"
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/HttpCli.h"
#include "platform/IniFile.h"
#include "platform/ui/ListItems.h"
#include "workbench/ui/Program.h"

#include "tests/ffacrawler/CrawlerFixture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds one term list the way the crawler splits a term box's text into entries.
QStringList lines(const char *text) { return SearchStrings::TermEntries(QString::fromLatin1(text)); }

} // namespace

// The lists hold 2, 1, 1 and 3 entries, so there are 6 strings, numbered from 1 with the last list
// varied fastest. Number 1 takes a, c, d, x and number 3 takes a, c, d, z. Number 4 moves the
// first list to b and restarts the last at x. Numbers outside 1 to 6 give an empty string with
// `ok` false.
TEST(SearchStringTest, NumbersCombinationsWithTheLastListVariedFastest)
{
    const std::array<QStringList, 4> lists = {lines("a\nb"), lines("c"), lines("d"), lines("x\ny\nz")};
    struct Row
    {
        qint64 number;
        const char *expected; // empty: no such string
    };
    const Row rows[] = {
        {1, "%22a%22+%22c%22+%22d%22+%22x%22"},
        {3, "%22a%22+%22c%22+%22d%22+%22z%22"},
        {4, "%22b%22+%22c%22+%22d%22+%22x%22"},
        {6, "%22b%22+%22c%22+%22d%22+%22z%22"},
        {0, ""},
        {7, ""},
        {-1, ""},
    };
    EXPECT_EQ(SearchStrings::StringCount(lists), 6);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.number);
        bool ok = false;
        EXPECT_EQ(SearchStrings::Build(lists, row.number, &ok), QString::fromLatin1(row.expected));
        EXPECT_EQ(ok, *row.expected != '\0');
    }
}

// An empty text gives a list with no entries, so the product count is 0. Each term is quoted with
// %22 and form-encoded: space becomes +, and &, #, +, = and % become %26, %23, %2B, %3D and %25.
// The terms are joined with +.
TEST(SearchStringTest, EachTermIsEncodedAsAFormValue)
{
    const std::array<QStringList, 4> lists = {lines("free links"), lines("a&b"), lines(""), lines("x")};
    EXPECT_EQ(SearchStrings::StringCount(lists), 0); // an empty list has no entries
    const std::array<QStringList, 4> typed = {lines("free links"), lines("a&b"), lines("\n"),
                                              lines("#1+2=3%")};
    EXPECT_EQ(SearchStrings::Build(typed, 1),
              QStringLiteral("%22free+links%22+%22a%26b%22+%22%22+%22%231%2B2%3D3%25%22"));
}

// Empty text, letters, trailing junk and a value too large for the 2147483647 limit all throw
// `Exception` instead of giving a number.
TEST(SearchStringTest, NumbersThatAreNotNumbersAreReported)
{
    EXPECT_EQ(SearchStrings::ToNumber(QStringLiteral("30000")), 30000);
    for (const char *text : {"", "abc000", "1x", "99999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SearchStrings::ToNumber(QString::fromLatin1(text)), Exception);
    }
}

// A "<p><a href=" marker, in any letter case, starts a hit running to the next '>'. A "<td><a
// href=" marker followed by an image starts a further result page, made absolute with `base`. A
// piece counts as known when its text occurs anywhere in any of the four queues, so "/search?q=ol"
// is dropped because queue 0 holds "x/search?q=old". A marker with no closing '>' adds nothing.
// The last two rows show that text on both sides of a cut marker joins into a new marker.
TEST(ResultPageTest, FindsFurtherPagesAndHitsOnce)
{
    struct Row
    {
        const char *name;
        const char *page;
        ResultPage::Queues queues;
        QStringList resultPages;
        QStringList hits;
    };
    const QString base = QStringLiteral("http://s.example.invalid");
    const Row rows[] = {
        {"hits and a further page",
         "<P><A HREF=http://a.example.invalid/links.htm>A</a> "
         "<td><a href=/search?q=ffa&start=10><img src=n.gif>"
         "<p><a href=http://b.example.invalid/ffa.htm>B</a>",
         {},
         {base + QStringLiteral("/search?q=ffa&start=10")},
         {QStringLiteral("http://a.example.invalid/links.htm"),
          QStringLiteral("http://b.example.invalid/ffa.htm")}},
        {"the same piece twice is taken once",
         "<td><a href=/search?q=p2><img src=x><td><a href=/search?q=p2><img src=x>"
         "<p><a href=http://h.example.invalid/>1</a><p><a href=http://h.example.invalid/>2</a>",
         {},
         {base + QStringLiteral("/search?q=p2")},
         {QStringLiteral("http://h.example.invalid/")}},
        {"pieces already in the queues are left out",
         "<td><a href=/search?q=old><img src=x><p><a href=http://h.example.invalid/ffa>",
         {QString(), QStringLiteral("http://s.example.invalid/search?q=old\r\n"),
          QStringLiteral("http://h.example.invalid/ffa.htm\r\n"), QString()},
         {},
         {}},
        {"a piece inside a queued page name is a duplicate",
         "<td><a href=/search?q=ol><img src=x>",
         {QStringLiteral("x/search?q=old\r\n"), QString(), QString(), QString()},
         {},
         {}},
        {"an unclosed marker adds nothing", "<td><a href=/search?q=open <p><a href=http://x", {}, {}, {}},
        {"no markers", "<html>nothing here</html>", {}, {}, {}},
        {"a cut span joins the text around it into a marker",
         "<p><a <p><a href=x>href=y>",
         {},
         {},
         {QStringLiteral("x"), QStringLiteral("y")}},
        {"a cut result page joins a hit marker",
         "<p><a <td><a href=/search?q=z><img src=href=h>",
         {},
         {base + QStringLiteral("/search?q=z")},
         {QStringLiteral("h")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ResultPage::Found found = ResultPage::Parse(QString::fromLatin1(row.page), base, row.queues);
        EXPECT_EQ(found.resultPages, row.resultPages);
        EXPECT_EQ(found.hits, row.hits);
    }
}

TEST(ResultPageTest, APageOfManyHitsIsReadInOnePass)
{
    QString page;
    // The 40000 markers with an empty address add no hit; only the final one does.
    for (int i = 0; i < 40000; ++i)
        page += QStringLiteral("<p><a href=>");
    page += QStringLiteral("<p><a href=http://h.example.invalid/>");
    const ResultPage::Found found = ResultPage::Parse(page, QStringLiteral("http://s.example.invalid"), {});
    EXPECT_EQ(found.hits, QStringList{QStringLiteral("http://h.example.invalid/")});
}

TEST(ResultPageTest, BodyLinesAreJoinedByCrLf)
{
    // LF, CRLF and lone CR all become CRLF.
    EXPECT_EQ(ResultPage::BodyText("a\nb\r\nc\rd"), QStringLiteral("a\r\nb\r\nc\r\nd"));
}

// `Reset` clears the answered search of an earlier run. After it, `NoneReached` is true only when
// at least one search was asked and none got an answer. `LastFailure` then holds the text of the
// final failure, "failure 3" in the all-failed row.
TEST(SearchReachTest, OnlyARunThatAskedAndGotNoAnswerAtAllCountsAsNotReached)
{
    struct Row
    {
        const char *name;
        QList<bool> answers; // one per search asked: whether an answer came back
        bool noneReached;
    };
    const Row rows[] = {
        {"nothing asked", {}, false},
        {"every search failed", {false, false, false}, true},
        {"one answer among failures", {false, true, false}, false},
        {"every search answered", {true, true}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SearchReach reach;
        reach.Ended(true, QString()); // a search of an earlier run, answered
        reach.Reset();
        int n = 0;
        for (const bool answered : row.answers) {
            reach.Asked();
            reach.Ended(answered, answered ? QString() : QStringLiteral("failure %1").arg(++n));
        }
        EXPECT_EQ(reach.NoneReached(), row.noneReached);
        if (row.noneReached) {
            EXPECT_EQ(reach.LastFailure(), QStringLiteral("failure %1").arg(n));
        }
    }
    EXPECT_EQ(SearchReach::Headline(QStringLiteral("search.example.invalid")),
              QStringLiteral("Search engine search.example.invalid not reached"));
}

namespace {

// The crawler bound to a new database, its search host a loopback server.
class CrawlerQueryTest : public CrawlerFixture
{
protected:
    // The server must be listening before the crawler is pointed at it.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        StartWithSearchHost(server);
    }

    void newDatabase()
    {
        // The file name is queued for the save dialog that "New" opens; once a database is bound,
        // Start becomes enabled.
        Dialogs::QueueFileName(folder.File(QStringLiteral("data/custom/run.cqv")));
        crawler().FileNew->click();
        ASSERT_TRUE(crawler().SubStart->isEnabled());
    }

    // Clicks Start and waits for the result pages the run asks for.
    void startAndWaitForResults(int results)
    {
        // The spy is attached before Start, so the first completion cannot be missed; each further
        // completion gets up to 30 s.
        QSignalSpy done(crawler().Http2, &THttpCli::OnRequestDone);
        crawler().SubStart->click();
        while (done.count() < results)
            ASSERT_TRUE(done.wait(30000)) << "result page " << done.count() + 1;
    }

    // A URL on the loopback server, used to plant hits that point back at it.
    QString hit(const char *path) const { return server.url(QString::fromLatin1(path)); }

    LoopbackHttpServer server;
};

} // namespace

// With no database bound only New and Open are usable; Start, Stop and Save stay disabled.
TEST_F(CrawlerQueryTest, StartsOnlyOnceADatabaseIsBound)
{
    EXPECT_FALSE(crawler().SubStart->isEnabled());
    EXPECT_FALSE(crawler().SubStop->isEnabled());
    EXPECT_FALSE(crawler().FileSave->isEnabled());
    EXPECT_TRUE(crawler().FileNew->isEnabled());
    EXPECT_TRUE(crawler().OpenPro->isEnabled());
    EXPECT_EQ(crawler().windowTitle(), QStringLiteral("FFA_Crawler"));
}

TEST_F(CrawlerQueryTest, FinishesAtOnceWhenNoStringIsLeft)
{
    struct Row
    {
        const char *name;
        const char *t1;
        const char *start;
    };
    // An empty Terms1 gives 0 strings, and start number 2 is past the single string a, b, c, d;
    // both finish at once without a request.
    const Row rows[] = {{"an empty term list", "", "1"}, {"a start number past the total", "a", "2"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setTerms(row.t1, "b", "c", "d");
        profile().Cstring->setText(QString::fromLatin1(row.start));
        newDatabase();
        crawler().SubStart->click();
        EXPECT_EQ(crawler().UrlAddr->text(),
                  QStringLiteral("All Done crawling please try another custom search"));
        EXPECT_FALSE(crawler().SubStop->isEnabled());
        EXPECT_TRUE(crawler().SubStart->isEnabled());
        EXPECT_TRUE(crawler().FileSave->isEnabled());
        EXPECT_EQ(server.requestCount(), 0);
    }
}

TEST_F(CrawlerQueryTest, QueriesTheStringAndQueuesWhatTheResultPageFinds)
{
    setTerms("free", "links", "ffa", "page");
    newDatabase();
    const QByteArray page = "<html><p><a href=" + hit("/links.htm").toLatin1() +
                            ">x</a><td><a href=/search?q=FFA+more&start=10><img src=next.gif></html>";
    server.setDefaultReply(LoopbackHttpServer::Reply::text(200, "OK", page));
    startAndWaitForResults(1);

    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().target,
              "/search?q=FFA+%22free%22+%22links%22+%22ffa%22+%22page%22&hl=en&as_qdr=all&start=0&sa=N");
    EXPECT_FALSE(server.requests().first().hasHeader("Pragma"));
    EXPECT_EQ(ListTexts(crawler().FoundUrls), QStringList{hit("/links.htm")});
    EXPECT_EQ(ListTexts(crawler().Richedit1), QStringList{hit("/links.htm")});
    // The further page is queued as a full server URL, while the hit goes to both `FoundUrls` and
    // `Richedit1`.
    EXPECT_EQ(ListTexts(crawler().AltaUrls),
              QStringList{server.url(QStringLiteral("/search?q=FFA+more&start=10"))});
    EXPECT_EQ(crawler().Bcount->text(), QStringLiteral("1"));
    EXPECT_EQ(crawler().Panel14->text(), QStringLiteral("1"));
    EXPECT_EQ(crawler().Panel6->text(), QStringLiteral("1"));
    EXPECT_EQ(crawler().Panel10->text(), QStringLiteral("1"));
    // Links wait to be crawled, so the further result page is not asked for yet.
    EXPECT_TRUE(crawler().Paused);
    EXPECT_TRUE(crawler().SubStop->isEnabled());
    EXPECT_FALSE(crawler().FileNew->isEnabled());
    crawler().SubStop->click();
    EXPECT_TRUE(crawler().SubStart->isEnabled());
}

TEST_F(CrawlerQueryTest, WithoutContactOnlyWhenNeededFurtherPagesFollowAtOnce)
{
    setTerms("free", "links", "ffa", "page");
    newDatabase();
    // With `EngContact` off, a further result page is asked for at once instead of waiting for the
    // hits to be crawled.
    crawler().EngContact->setChecked(false);
    server.setDefaultReply(LoopbackHttpServer::Reply::text(
        200, "OK", "<p><a href=" + hit("/ffa.htm").toLatin1() + "><td><a href=/search?q=n2><img src=x>"));
    server.setReply("/search?q=n2", LoopbackHttpServer::Reply::text(200, "OK", "no more"));
    startAndWaitForResults(2);

    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(1).target, "/search?q=n2");
    EXPECT_EQ(crawler().Panel6->text(), QStringLiteral("2"));
    // `Panel6` counts the result pages asked (two here), while `Panel14` stays 0 where it showed 1
    // with contact on.
    EXPECT_EQ(crawler().Panel14->text(), QStringLiteral("0"));
    // During the further pages of string 1 the next number is shown.
    EXPECT_EQ(crawler().Panel10->text(), QStringLiteral("2"));
    EXPECT_FALSE(crawler().Paused);
    crawler().SubStop->click();
}

TEST_F(CrawlerQueryTest, QueriesEachStringFromTheStartNumberOnceThenFinishes)
{
    setTerms("a\nb", "c", "d", "x\ny\nz");
    // Six strings from number 3 give the four requests for 3, 4, 5 and 6, in that order, and then
    // "All Done".
    profile().Cstring->setText(QStringLiteral("3"));
    newDatabase();
    server.setDefaultReply(LoopbackHttpServer::Reply::text(200, "OK", "<html>no hits</html>"));
    startAndWaitForResults(4);

    const QByteArray tail = "&hl=en&as_qdr=all&start=0&sa=N";
    const QList<QByteArray> expected = {"/search?q=FFA+%22a%22+%22c%22+%22d%22+%22z%22" + tail,
                                        "/search?q=FFA+%22b%22+%22c%22+%22d%22+%22x%22" + tail,
                                        "/search?q=FFA+%22b%22+%22c%22+%22d%22+%22y%22" + tail,
                                        "/search?q=FFA+%22b%22+%22c%22+%22d%22+%22z%22" + tail};
    ASSERT_EQ(server.requestCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(server.requests().at(i).target, expected[i]);
    EXPECT_EQ(crawler().UrlAddr->text(),
              QStringLiteral("All Done crawling please try another custom search"));
    EXPECT_FALSE(crawler().SubStop->isEnabled());
    // `Panel10` ends at the last string, 6, and `Panel6` at the four pages asked.
    EXPECT_EQ(crawler().Panel10->text(), QStringLiteral("6"));
    EXPECT_EQ(crawler().Panel6->text(), QStringLiteral("4"));
}

TEST_F(CrawlerQueryTest, StopLetsTheResultPageInFlightBeReadAndAsksNothingMore)
{
    setTerms("a", "b", "c", "d\ne");
    newDatabase();
    crawler().EngContact->setChecked(false);
    const auto reply = LoopbackHttpServer::Reply::text(
        200, "OK", "<p><a href=" + hit("/links.htm").toLatin1() + "><td><a href=/search?q=n2><img src=x>");
    // The first reply is held, so Stop is clicked while the search is in flight; later replies are
    // not held.
    server.setDefaultReply(reply.held());
    QSignalSpy done(crawler().Http2, &THttpCli::OnRequestDone);
    crawler().SubStart->click();
    crawler().SubStop->click();
    ASSERT_TRUE(server.waitForRequests(1));
    server.setDefaultReply(reply);
    server.releaseHeld();
    ASSERT_TRUE(done.wait(30000));
    // The result in flight is still read, but no second completion follows within 400 ms.
    EXPECT_FALSE(done.wait(400));

    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(ListTexts(crawler().FoundUrls), QStringList{hit("/links.htm")});
    // The further page found is queued and never asked for.
    EXPECT_EQ(crawler().AltaUrls->count(), 1);
    EXPECT_FALSE(crawler().SubStop->isEnabled());
    EXPECT_TRUE(crawler().SubStart->isEnabled());
}

// Start checks the profile's numbers and the crawler's `Panel10` before sending anything. A bad
// value shows one "Invalid Profile Value" box, no request is made, Stop stays disabled and
// `Timer2` is not started. All rows share one bound database because each is refused before a run
// begins.
TEST_F(CrawlerQueryTest, StartWithAProfileNumberThatCannotServeIsRefusedBeforeAnyRequest)
{
    struct Row
    {
        const char *name;
        const char *ckb;
        const char *csec;
        const char *current;
        const char *message;
    };
    const Row rows[] = {
        {"size", "abc", "30", "1", "\"Load Max Size: Kb\" must be a whole number from 1 to 2000000."},
        {"time-out", "200", "ten", "1", "\"Time out: sec\" must be a whole number from 1 to 86400."},
        {"no time-out", "200", "0", "1", "\"Time out: sec\" must be a whole number from 1 to 86400."},
        // The profile editor's Save copies the start number unconverted.
        {"current string", "200", "30", "one",
         "\"Current String\" must be a whole number from 1 to 2147483647."},
    };
    setTerms("a", "b", "c", "d");
    newDatabase();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Dialogs::ClearShown();
        profile().Ckb->setText(QString::fromLatin1(row.ckb));
        profile().Csec->setText(QString::fromLatin1(row.csec));
        crawler().Panel10->setText(QString::fromLatin1(row.current));
        crawler().SubStart->click();
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes().first().caption, QStringLiteral("Invalid Profile Value"));
        EXPECT_EQ(Dialogs::ShownBoxes().first().text, QString::fromLatin1(row.message));
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_FALSE(crawler().SubStop->isEnabled());
        EXPECT_FALSE(crawler().Timer2->isActive());
    }
}

TEST_F(CrawlerQueryTest, CustomizeShowsTheProfileWindowWithItsStringCount)
{
    setTerms("a\nb", "c", "d", "e\nf\ng");
    // Set to 0 first, so the 6 seen after Customize (2 × 1 × 1 × 3) must be computed by it.
    profile().Label5->setText(QStringLiteral("0"));
    crawler().Customize->click();
    EXPECT_TRUE(profile().isVisible());
    EXPECT_EQ(profile().Label5->text(), QStringLiteral("6"));
}

TEST(CrawlerSearchHostTest, TheShippedSettingIsTheReservedDefaultAndAPortMayFollow)
{
    ProgramFolderCopy folder;
    EXPECT_EQ(IniFile(folder.File(QStringLiteral("kvn.ini")))
                  .ReadString(QStringLiteral("Crawler"), QStringLiteral("SearchHost"), QString()),
              QStringLiteral("search.example.invalid"));
    const auto program = StartTestProgram();
    TFFA_Crawler &crawler = *program->FFA_Crawler;
    // With `Pathtxt` at the folder copy, values written to `kvn.ini` after start-up show in the
    // next `SearchAddress` call.
    crawler.Pathtxt->setText(folder.Path());
    EXPECT_EQ(crawler.SearchAddress(), QStringLiteral("http://search.example.invalid"));
    const struct
    {
        const char *value;
        const char *address;
    } rows[] = {
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {" search.test:81 ", "http://search.test:81"},
        {"", "http://search.example.invalid"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value);
        IniFile(folder.File(QStringLiteral("kvn.ini")))
            .WriteString(QStringLiteral("Crawler"), QStringLiteral("SearchHost"),
                         QString::fromLatin1(row.value));
        EXPECT_EQ(crawler.SearchAddress(), QString::fromLatin1(row.address));
    }
}

// The further page is asked once for string d and once again for string e. Its own link to itself
// is not queued again within the same string, which gives exactly four requests.
TEST_F(CrawlerQueryTest, AFurtherPageIsQueuedOncePerSearchString)
{
    setTerms("a", "b", "c", "d\ne");
    newDatabase();
    crawler().EngContact->setChecked(false);
    // Every page, the further page itself too, links to the same further page.
    server.setDefaultReply(
        LoopbackHttpServer::Reply::text(200, "OK", "<td><a href=/search?q=pq7><img src=x>"));
    startAndWaitForResults(4);

    ASSERT_EQ(server.requestCount(), 4);
    EXPECT_TRUE(server.requests().at(0).target.contains("%22d%22"));
    EXPECT_EQ(server.requests().at(1).target, "/search?q=pq7");
    EXPECT_TRUE(server.requests().at(2).target.contains("%22e%22"));
    EXPECT_EQ(server.requests().at(3).target, "/search?q=pq7");
    EXPECT_EQ(crawler().UrlAddr->text(),
              QStringLiteral("All Done crawling please try another custom search"));
}

TEST_F(CrawlerQueryTest, AStepWhileTheSearchIsInFlightWaitsForItsResult)
{
    setTerms("a", "b", "c", "d\ne");
    newDatabase();
    const auto reply =
        LoopbackHttpServer::Reply::text(200, "OK", "<p><a href=" + hit("/links.htm").toLatin1() + ">");
    // The first reply is held so that `NextQueryStep` is called while that search is still
    // running.
    server.setDefaultReply(reply.held());
    QSignalSpy done(crawler().Http2, &THttpCli::OnRequestDone);
    crawler().SubStart->click();
    ASSERT_TRUE(server.waitForRequests(1));
    // As a page completion would, while the first search is still running: string 2 is not used up.
    crawler().NextQueryStep();
    // The step changes nothing while the search is in flight: one page asked, string 2 still next,
    // the run still going.
    EXPECT_EQ(crawler().Panel6->text(), QStringLiteral("1"));
    EXPECT_EQ(crawler().NextStringNumber, 2);
    EXPECT_TRUE(crawler().SubStop->isEnabled());

    server.setDefaultReply(reply);
    server.releaseHeld();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(ListTexts(crawler().FoundUrls), QStringList{hit("/links.htm")});
    // The result's own step asks string 2.
    ASSERT_TRUE(done.wait(30000));
    // The second request is for string 2, the one ending in e.
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(server.requests().at(1).target.contains("%22e%22"));
    EXPECT_EQ(crawler().Panel6->text(), QStringLiteral("2"));
    crawler().SubStop->click();
}

TEST(CrawlerProxyTest, BothClientsTakeTheMainWindowProxyWhenItIsOn)
{
    struct Row
    {
        const char *name;
        QByteArray ini;
        const char *host;
    };
    // With KeyProxy=1 both HTTP clients take host, port, user name and password from the ini. With
    // KeyProxy=0 they have no host, port 80 and no credentials, even though the ini still names a
    // host.
    const Row rows[] = {
        {"on",
         "[Proxy]\r\nKeyProxy=1\r\nProxyHost=proxy.example.invalid\r\nProxyPort=3128\r\n"
         "ProxyUserName=agent\r\nProxyPassword=pw\r\n",
         "proxy.example.invalid"},
        {"off", "[Proxy]\r\nKeyProxy=0\r\nProxyHost=proxy.example.invalid\r\nProxyPort=3128\r\n", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProgramFolderCopy folder;
        // Written before the program starts, so these values are the ones read at start-up.
        folder.Write(QStringLiteral("kvn.ini"), row.ini);
        const auto program = StartTestProgram();
        const bool on = *row.host != '\0';
        for (THttpCli *http : {program->FFA_Crawler->Http1, program->FFA_Crawler->Http2}) {
            EXPECT_EQ(http->Proxy(), QString::fromLatin1(row.host));
            EXPECT_EQ(http->ProxyPort(), on ? QStringLiteral("3128") : QStringLiteral("80"));
            EXPECT_EQ(http->ProxyUsername(), on ? QStringLiteral("agent") : QString());
            EXPECT_EQ(http->ProxyPassword(), on ? QStringLiteral("pw") : QString());
        }
    }
}
