/*
 * Tests the batch-submission part of the workbench: BatchSites' reading of the batch list and the
 * page lists, its building of the form body, and the main window's SubmitBatches run end to end
 * against a loopback HTTP server. Each BatchWindowTest starts a fresh program over a copy of the
 * program folder. It fixes the report clock and the session values and resets the counters, the
 * progress bars and the log. It then writes batch.vqr and the <name>.vqc page lists into that copy
 * before calling SubmitBatches. Tests that read the report call ReportBegin first, and the last
 * test checks the batch data shipped with the program.
 */
#include "workbench/BatchSites.h"

#include "platform/ui/Dialogs.h"
#include "platform/HttpCli.h"
#include "platform/IniFile.h"
#include "platform/TextLines.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/ui/Program.h"
#include "workbench/ReportWriter.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Builds a page list in its scrambled form: one distinct URL line per page, joined and then
// encoded, so a list built for 40 pages counts as 40 once unscrambled.
QByteArray scrambledList(int pages)
{
    QStringList lines;
    for (int i = 0; i < pages; ++i)
        lines << QStringLiteral("http://ffa%1.example.org/links.html").arg(i);
    return ByteScrambler::Encode(TextLines::Join(lines));
}

// These are the session values that batch variables are looked up in. "name" is named by no batch
// section, so it must never reach a body, and the & in the description checks that values are
// form-encoded.
QHash<QString, QString> sessionValues()
{
    return {{QStringLiteral("title"), QStringLiteral("My Site")},
            {QStringLiteral("url"), QStringLiteral("http://www.example.com/")},
            {QStringLiteral("email"), QStringLiteral("me@example.com")},
            {QStringLiteral("catagory"), QStringLiteral("Computers")},
            {QStringLiteral("description"), QStringLiteral("Best & cheap")},
            {QStringLiteral("name"), QStringLiteral("not sent")}};
}

// A batch section posting every variable to action.
QByteArray batchSection(const char *name, const QString &site, const QString &action)
{
    // Each of title, url, email, catagory and description maps a session value to the form field
    // named after the =, so the catagory value goes out as category and the description value as
    // desc. cattype picks the category scheme, and hdd is a tail added after the pairs.
    return QByteArray("[") + name + "]\r\nsite=" + site.toLatin1() + "\r\ncgiur=" + action.toLatin1() +
           "\r\ntitle=title\r\nurl=url\r\nemail=email\r\ncatagory=category\r\ndescription=desc\r\n"
           "cattype=Cat1\r\npagename=main page\r\nhdd=&submit=Add Link\r\n";
}

// The pairs come in the order title, url, category, email, desc, then pagename and the hdd tail.
// Spaces become + and & becomes %26, while the URL's colon and slashes stay as they are.
const QByteArray kFullBody =
    "title=My+Site&url=http://www.example.com/&category=Computers&email=me@example.com"
    "&desc=Best+%26+cheap&pagename=main+page&submit=Add+Link";

// Each instance owns a temporary folder that is removed with it. Write's ASSERT_TRUE leaves only
// Write on failure, and the calling test keeps running.
class TempFolder
{
public:
    QString File(const QString &name) const { return m_dir.path() + u'/' + name; }
    void Write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace

// Sections lists the keys of [batchsites] and adds those of [batchsites2] only when count2 under
// [count] reads as a number above zero. A batch list that cannot be read gives no sections.
TEST(BatchSitesTest, SecondListsCountOnlyWhenCount2IsPositive)
{
    const struct
    {
        const char *name;
        QByteArray count;
        QStringList expected;
    } rows[] = {
        {"count2 0", "[count]\r\ncount2=0\r\n", {QStringLiteral("a"), QStringLiteral("b")}},
        {"count2 absent", "", {QStringLiteral("a"), QStringLiteral("b")}},
        {"count2 not a number", "[count]\r\ncount2=x\r\n", {QStringLiteral("a"), QStringLiteral("b")}},
        {"count2 3",
         "[count]\r\ncount2=3\r\n",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder per row keeps one row's file from being read by the next.
        TempFolder dir;
        dir.Write(QStringLiteral("batch.vqr"),
                  row.count + "[batchsites]\r\na=\r\nb=\r\n[batchsites2]\r\nc=\r\n");
        EXPECT_EQ(BatchSites::Sections(IniFile(dir.File(QStringLiteral("batch.vqr")))), row.expected);
    }
    EXPECT_TRUE(BatchSites::Sections(IniFile(QStringLiteral("/nonexistent/batch.vqr"))).isEmpty());
}

TEST(BatchSitesTest, BodyCarriesTheSetPairsInOrder)
{
    TempFolder dir;
    dir.Write(QStringLiteral("catagory.vqr"),
              "[SubCat1]\r\nComputers=Computers\r\n[SubCat2]\r\nArts=Fine Arts\r\n");
    // cattype Cat1 selects [SubCat1], where Computers maps to Computers. Cat2 selects [SubCat2],
    // which has no Computers entry, so that row gets an empty category value.
    const IniFile categories(dir.File(QStringLiteral("catagory.vqr")));
    BatchSites::Site full;
    full.title = QStringLiteral("title");
    full.url = QStringLiteral("url");
    full.email = QStringLiteral("email");
    full.catagory = QStringLiteral("category");
    full.description = QStringLiteral("desc");
    full.cattype = QStringLiteral("Cat1");
    full.pagename = QStringLiteral("main page");
    full.hdd = QStringLiteral("&submit=Add Link");

    // noTitle and otherScheme each differ from full in one field. bare sets only url, naming its
    // field u, and every pair whose variable is empty is left out.
    BatchSites::Site noTitle = full;
    noTitle.title.clear();
    BatchSites::Site otherScheme = full;
    otherScheme.cattype = QStringLiteral("Cat2");
    BatchSites::Site bare;
    bare.url = QStringLiteral("u");

    const struct
    {
        const char *name;
        BatchSites::Site site;
        const IniFile *table;
        QByteArray expected;
    } rows[] = {
        {"every pair", full, &categories, kFullBody},
        {"no title: the body begins with &", noTitle, &categories,
         "&url=http://www.example.com/&category=Computers&email=me@example.com&desc=Best+%26+cheap"
         "&pagename=main+page&submit=Add+Link"},
        {"category missing from the scheme: empty value", otherScheme, &categories,
         "title=My+Site&url=http://www.example.com/&category=&email=me@example.com&desc=Best+%26+cheap"
         "&pagename=main+page&submit=Add+Link"},
        {"no category table: the pair is left out", full, nullptr,
         "title=My+Site&url=http://www.example.com/&email=me@example.com&desc=Best+%26+cheap"
         "&pagename=main+page&submit=Add+Link"},
        {"only a url variable", bare, &categories, "&u=http://www.example.com/"},
    };
    // A dropped first pair still leaves the & that would have joined it, which is why the no-title
    // and url-only bodies begin with &. A null table drops the category pair outright, unlike an
    // empty value from a scheme that lacks the name.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BatchSites::Body(row.site, sessionValues(), row.table), row.expected);
    }
}

TEST(BatchSitesTest, PageListsGiveCountsOrZeroWithAReason)
{
    // A list whose scrambled bytes read as one plain line is still a list.
    QByteArray oneLineList;
    // Searches page counts from 2 upward for a list whose scrambled bytes happen to split into
    // fewer than two lines. Such a list shows that CountPages unscrambles rather than reading
    // those bytes as a count line.
    for (int pages = 2; pages < 400 && oneLineList.isEmpty(); ++pages) {
        const QByteArray candidate = scrambledList(pages);
        if (TextLines::Split(candidate).size() < 2)
            oneLineList = candidate;
    }
    ASSERT_FALSE(oneLineList.isEmpty());
    // The hit is counted from its decoded lines because the loop's ++pages runs once more after
    // the hit, which leaves pages one past the list's size.
    const int oneLinePages = TextLines::Split(ByteScrambler::Decode(oneLineList)).size();

    const struct
    {
        const char *name;
        const char *section;
        QByteArray content; // not written when null
        int pages;
        bool problem;
    } rows[] = {
        {"a count line", "net", "250\r\n", 250, false},
        {"a count without line break", "net", "7", 7, false},
        {"a count with blanks", "net", " 12 \r\n", 12, false},
        {"zero", "net", "0\r\n", 0, false},
        {"a scrambled list", "net", scrambledList(40), 40, false},
        {"a scrambled list that reads as one plain line", "net", oneLineList, oneLinePages, false},
        {"missing", "net", QByteArray(), 0, true},
        {"empty", "net", QByteArray(""), 0, true},
        {"not a number", "net", "lots\r\n", 0, true},
        {"negative", "net", "-5\r\n", 0, true},
        {"huge count is capped", "net", "99999999999999999999999\r\n", BatchSites::kMaxPages, true},
        {"count above the cap", "net", "1000001\r\n", BatchSites::kMaxPages, true},
        {"a path in the name", "sub/net", "5\r\n", 0, true},
        {"a parent in the name", "..net", "5\r\n", 0, true},
        {"a back-slash in the name", "sub\\net", "5\r\n", 0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder dir;
        const QString section = QString::fromLatin1(row.section);
        // A default QByteArray is null and leaves the file unwritten for the missing row.
        // QByteArray("") is empty but not null, so the empty row writes a zero-byte file.
        if (!row.content.isNull())
            dir.Write(QStringLiteral("net.vqc"), row.content);
        // CountPages reads <section>.vqc in the given folder and trims blanks from a count. Names
        // holding a slash, a back-slash or .. are refused with a problem even though net.vqc
        // exists. A count above the cap, such as 1000001, comes back as kMaxPages with a problem.
        const BatchSites::PageCount count = BatchSites::CountPages(dir.Path(), section);
        EXPECT_EQ(count.pages, row.pages);
        // Only whether a problem is reported is checked, not its wording; the text is printed on a
        // mismatch.
        EXPECT_EQ(!count.problem.isEmpty(), row.problem) << count.problem.toStdString();
    }
}

class BatchWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptying the record of message boxes lets each test's ShownBoxes check see only its own.
        Dialogs::ClearShown();
        ASSERT_TRUE(server.listen());
        program = StartTestProgram();
        // A fixed clock makes the report's time-of-submission line predictable.
        win().Report->SetClock([] { return QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)); });
        win().SessionValues = sessionValues();
        win().SessionName = QStringLiteral("shop");
        // A range of 0 to 1000 lets the bars hold the values the tests expect, such as 251 after a
        // 250-page batch.
        for (QProgressBar *bar : {win().Bar1, win().Bar2, win().Bar3, win().Bar4})
            bar->setRange(0, 1000);
        // The counters are labels read back through number(), so each starts from the text 0. The
        // log and the status fields are cleared so that every check starts from this run.
        for (QLabel *counter : {win().Posting_to, win().Submitted, win().Successfull, win().Failed})
            counter->setText(QStringLiteral("0"));
        win().Memo3->clear();
        win().LastStatus = 0;
        win().ResultText.clear();
    }
    // The program is released here, before the fixture's members are destroyed, so it goes while
    // the folder copy and the server still exist.
    void TearDown() override { program.reset(); }
    TTallix &win() { return *program->Tallix; }

    // Writes the program's data/batch.vqr as a [count] section, a [batchlist] naming Network, the
    // batch-site sections and then the batch sections. Callers pass each part with its own CRLF
    // line ends.
    void writeBatchList(const QByteArray &count, const QByteArray &sites, const QByteArray &sections)
    {
        folder.Write(QStringLiteral("data/batch.vqr"),
                     "[count]\r\n" + count + "[batchlist]\r\nNetwork=\r\n" + sites + sections);
    }
    // One batch "net" posting to the loopback server, with a page list of 250.
    void oneBatch(const QString &action)
    {
        writeBatchList("count=250\r\ncount2=0\r\n", "[batchsites]\r\nnet=\r\n",
                       batchSection("net", QStringLiteral("http://www.example.com/ffa/"), action));
        // The page list gives the same 250 as count=250, so the list and the batch list agree.
        folder.Write(QStringLiteral("data/net.vqc"), "250\r\n");
    }
    // Memo3 is the visible log, and each logged line becomes one entry, so a blank line shows as "
    // ".
    QStringList log() const { return program->Tallix->Memo3->toPlainText().split(u'\n'); }
    // Counters live in label text, and toInt gives 0 for text that is not a number.
    int number(const QLabel *label) const { return label->text().toInt(); }

    LoopbackHttpServer server;
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

TEST_F(BatchWindowTest, ASuccessfulBatchPostsTheSessionAndCountsItsPages)
{
    server.setReply("/add", LoopbackHttpServer::Reply::text(302, "Found", ""));
    oneBatch(server.url(QStringLiteral("/add")));
    // A stale referrer is set on HTTP2 first, and the request check below shows that the batch
    // post sends no Referer.
    win().HTTP2->SetReference(QStringLiteral("http://stale.example.com/"));
    win().ReportBegin();
    win().SubmitBatches();

    ASSERT_EQ(server.requestCount(), 1);
    // There is one POST per batch, not one per page: the 250 pages are counted from the page list,
    // not posted.
    const LoopbackHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.requestLine, "POST /add HTTP/1.0");
    EXPECT_EQ(request.body, kFullBody);
    EXPECT_FALSE(request.hasHeader("Referer"));
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible)");

    const QStringList expectedLog = {
        QStringLiteral("Getting batch info."),
        QStringLiteral("Contacting: www.example.com"),
        QStringLiteral(" "),
        QStringLiteral("Getting current batch information from : www.example.com"),
        QStringLiteral(" "),
        QStringLiteral("Submission to all www.example.com pages succeeded."),
        QStringLiteral("There are currently 250 sites submitted in this batch"),
        QStringLiteral(" "),
        QStringLiteral("Finished batch submissions"),
        QStringLiteral("There are currently 250 sites submitted to in all batches"),
        QStringLiteral(" "),
        QStringLiteral("Starting database submissions")};
    EXPECT_EQ(log(), expectedLog);

    const QString when = ReportWriter::DateTimeText(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)));
    const QStringList expectedReport = {
        QStringLiteral("<b><font color=\"#0000FF\">Starting Batch Submission</font></b>"),
        QStringLiteral("<hr><font color=\"#008000\"><b> Contacting </b></font>www.example.com<br>"),
        QStringLiteral("<center><b>Getting current batch information from : </b><font color=\"#0000FF\">"
                       "www.example.com</font></center><br>"),
        QStringLiteral("<br><br>Submission to all <font color=\"#0000FF\">www.example.com</font> pages "
                       "<font color=\"#0000FF\">succeeded.</font>"),
        QStringLiteral("<br>Time of submission was: ") + when,
        QStringLiteral("<br>There are currently 250 sites submitted in this batch"),
        QStringLiteral("<br><b><center>Finished batch submissions</b></center>"),
        QStringLiteral("<br>There are currently 250 sites submitted to in all batches"),
        QStringLiteral(
            "<hr><br><b><center><font color=\"#0000FF\"> Starting database submissions</font></center></b>")};
    // mid(4) skips the lines that ReportBegin wrote, so the comparison starts at the batch run.
    EXPECT_EQ(win().Report->Lines().mid(4), expectedReport);

    // A success counts every page of the batch as posted to, submitted and successful at once.
    EXPECT_EQ(number(win().Posting_to), 250);
    EXPECT_EQ(number(win().Submitted), 250);
    EXPECT_EQ(number(win().Successfull), 250);
    EXPECT_EQ(number(win().Failed), 0);
    EXPECT_EQ(win().Bar1->value(), 250);
    EXPECT_EQ(win().Bar2->value(), 250);
    EXPECT_EQ(win().Bar3->value(), 251);
    EXPECT_EQ(win().BatchPageTotal, 250);
    EXPECT_EQ(win().BatchPageCount, 250);
    EXPECT_EQ(win().LastStatus, 0);
    EXPECT_TRUE(win().ResultText.isEmpty());
    EXPECT_TRUE(win().SubPause->isEnabled());
    EXPECT_TRUE(win().SubStop->isEnabled());
    // After the run, pause and stop are enabled, StartReady is set and no message box has been
    // shown.
    EXPECT_TRUE(win().StartReady);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(BatchWindowTest, TheAnswerDecidesWhetherAllPagesSucceedOrFail)
{
    // Listening and then closing again yields a local port that nothing answers on, for the
    // refused row.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/add").arg(closed.serverPort());
    closed.close();

    LoopbackHttpServer::Reply hang = LoopbackHttpServer::Reply::hanging();
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        QString action; // empty: the loopback server
        bool ok;
    } rows[] = {
        {"302", LoopbackHttpServer::Reply::text(302, "Found", ""), {}, true},
        {"303", LoopbackHttpServer::Reply::text(303, "See Other", ""), {}, true},
        {"200 OK", LoopbackHttpServer::Reply::text(200, "OK", "thanks"), {}, true},
        {"200 with no phrase", LoopbackHttpServer::Reply::text(200, "", "thanks"), {}, true},
        {"404 with a phrase", LoopbackHttpServer::Reply::text(404, "Not Found", ""), {}, false},
        {"404 with no phrase", LoopbackHttpServer::Reply::text(404, "", ""), {}, false},
        {"403", LoopbackHttpServer::Reply::text(403, "Forbidden", ""), {}, false},
        {"301", LoopbackHttpServer::Reply::text(301, "Moved Permanently", ""), {}, false},
        {"500", LoopbackHttpServer::Reply::text(500, "Internal Server Error", ""), {}, false},
        {"a server that never answers", hang, {}, false},
        {"nobody listening", {}, refused, false},
        {"an address that is not http", {}, QStringLiteral("ftp://127.0.0.1/add"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Only a post that can get no answer waits for the time-out; the others have all the time a
        // busy machine needs.
        win().BatchTimeoutMs = row.reply.hang ? 400 : 60000;
        server.setReply("/add", row.reply);
        oneBatch(row.action.isEmpty() ? server.url(QStringLiteral("/add")) : row.action);
        // Memo3 and the success and fail counters are reset per row. Posting_to and Submitted are
        // not reset, and they are not checked here.
        win().Memo3->clear();
        for (QLabel *counter : {win().Successfull, win().Failed})
            counter->setText(QStringLiteral("0"));
        win().ReportBegin();
        win().SubmitBatches();
        // A hanging reply must end by the batch time-out, which is set on both the blocking wait
        // and the connect step.
        if (row.reply.hang) {
            EXPECT_EQ(win().HTTP2->LastError(), HttpErrorCode::Timeout);
            EXPECT_EQ(win().HTTP2->BlockingTimeoutMs(), 400);
            EXPECT_EQ(win().HTTP2->ConnectTimeoutMs(), 400);
        }

        const QStringList lines = log();
        // " Cant Find Host" is logged for every failure, whatever its cause, and never for a
        // success. Only 200, 302 and 303 count as success, so 301 fails too.
        EXPECT_EQ(lines.contains(QStringLiteral(" Cant Find Host")), !row.ok);
        EXPECT_EQ(number(win().Successfull), row.ok ? 250 : 0);
        EXPECT_EQ(number(win().Failed), row.ok ? 0 : 250);
        const QStringList report = win().Report->Lines();
        if (row.ok) {
            EXPECT_TRUE(lines.contains(QStringLiteral("Submission to all www.example.com pages succeeded.")));
        } else {
            EXPECT_TRUE(lines.contains(QStringLiteral("Submission to all www.example.com pages failed.")));
            EXPECT_TRUE(lines.contains(
                QStringLiteral("www.example.com Server may be busy or down for maintenance.")));
            EXPECT_TRUE(report.contains(QStringLiteral(
                "<br><br>Submission to all www.example.com pages <font color=\"#FF0000\"> failed.</font>")));
            EXPECT_TRUE(report.contains(QStringLiteral("<br><font color=\"#0000FF\">www.example.com</font> "
                                                       "Server may be busy or down for maintenance.")));
            EXPECT_EQ(win().Bar4->value(), 251);
        }
        EXPECT_EQ(win().LastStatus, 0);
        EXPECT_TRUE(win().ResultText.isEmpty());
        EXPECT_TRUE(win().SubPause->isEnabled());
        EXPECT_TRUE(win().SubStop->isEnabled());
        // Whatever the outcome, HTTP2 is idle again before the next row posts.
        EXPECT_FALSE(win().HTTP2->Busy());
    }
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(BatchWindowTest, TwoBatchesAddUpAndTheSecondListsNeedCount2)
{
    server.setReply("/one", LoopbackHttpServer::Reply::text(302, "Found", ""));
    server.setReply("/two", LoopbackHttpServer::Reply::text(404, "Not Found", ""));
    const QByteArray sections =
        batchSection("one", QStringLiteral("http://one.example.com/"), server.url(QStringLiteral("/one"))) +
        batchSection("two", QStringLiteral("http://two.example.org/"), server.url(QStringLiteral("/two")));
    folder.Write(QStringLiteral("data/one.vqc"), "250\r\n");
    folder.Write(QStringLiteral("data/two.vqc"), scrambledList(3));

    writeBatchList("count=250\r\ncount2=0\r\n", "[batchsites]\r\none=\r\n[batchsites2]\r\ntwo=\r\n",
                   sections);
    // With count2=0 only the first list is read, so only /one is posted and the total stays 250.
    win().SubmitBatches();
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(win().BatchPageTotal, 250);

    server.clearRequests();
    for (QLabel *counter : {win().Posting_to, win().Submitted, win().Successfull, win().Failed})
        counter->setText(QStringLiteral("0"));
    // count2=3 brings in [batchsites2], whose page list holds 3 scrambled lines, and the posts go
    // in list order.
    writeBatchList("count=250\r\ncount2=3\r\n", "[batchsites]\r\none=\r\n[batchsites2]\r\ntwo=\r\n",
                   sections);
    win().ReportBegin();
    win().SubmitBatches();
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].requestLine, "POST /one HTTP/1.0");
    EXPECT_EQ(server.requests()[1].requestLine, "POST /two HTTP/1.0");
    // Totals add up across batches (250 + 3 = 253), while BatchPageCount holds only the last
    // batch's pages. The 404 on /two makes its 3 pages fail.
    EXPECT_EQ(win().BatchPageTotal, 253);
    EXPECT_EQ(win().BatchPageCount, 3);
    EXPECT_EQ(number(win().Posting_to), 253);
    EXPECT_EQ(number(win().Submitted), 253);
    EXPECT_EQ(number(win().Successfull), 250);
    EXPECT_EQ(number(win().Failed), 3);
    const QStringList report = win().Report->Lines();
    EXPECT_TRUE(report.contains(QStringLiteral("<br>There are currently 250 sites submitted in this batch")));
    EXPECT_TRUE(report.contains(QStringLiteral("<br>There are currently 3 sites submitted in this batch")));
    EXPECT_TRUE(
        report.contains(QStringLiteral("<br>There are currently 253 sites submitted to in all batches")));
    EXPECT_TRUE(log().contains(QStringLiteral("Submission to all two.example.org pages failed.")));
}

TEST_F(BatchWindowTest, AMissingPageListCountsNothingAndTheRunGoesOn)
{
    server.setReply("/add", LoopbackHttpServer::Reply::text(302, "Found", ""));
    oneBatch(server.url(QStringLiteral("/add")));
    // With the page list gone the post still goes out, but the batch counts 0 pages and the log
    // names the problem. The run then finishes as usual.
    folder.Remove(QStringLiteral("data/net.vqc"));
    win().SubmitBatches();
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(win().BatchPageTotal, 0);
    EXPECT_EQ(number(win().Posting_to), 0);
    EXPECT_EQ(number(win().Successfull), 0);
    const QStringList lines = log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("Batch net: no page list"));
    })) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("There are currently 0 sites submitted in this batch")));
    EXPECT_TRUE(win().SubPause->isEnabled());
    EXPECT_TRUE(win().SubStop->isEnabled());
}

TEST_F(BatchWindowTest, NoBatchListPostsNothing)
{
    // Without a batch list nothing is posted, and the log holds only the run's opening and closing
    // lines with a total of 0.
    folder.Remove(QStringLiteral("data/batch.vqr"));
    win().SubmitBatches();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(log(), (QStringList{QStringLiteral("Getting batch info."), QStringLiteral(" "),
                                  QStringLiteral("Finished batch submissions"),
                                  QStringLiteral("There are currently 0 sites submitted to in all batches"),
                                  QStringLiteral(" "), QStringLiteral("Starting database submissions")}));
}

TEST_F(BatchWindowTest, AHostileHostIsEscapedInTheReportButRawInTheLog)
{
    server.setReply("/add", LoopbackHttpServer::Reply::text(302, "Found", ""));
    writeBatchList(
        "count=1\r\n", "[batchsites]\r\nnet=\r\n",
        batchSection("net", QStringLiteral("http://a<b>&\"c/"), server.url(QStringLiteral("/add"))));
    folder.Write(QStringLiteral("data/net.vqc"), "1\r\n");
    win().ReportBegin();
    win().SubmitBatches();
    // The plain-text log shows the host as is, while the report escapes each of <, >, & and ".
    EXPECT_TRUE(log().contains(QStringLiteral("Contacting: a<b>&\"c")));
    EXPECT_TRUE(win().Report->Lines().contains(
        QStringLiteral("<hr><font color=\"#008000\"><b> Contacting </b></font>a&lt;b&gt;&amp;&quot;c<br>")));
}

TEST(BatchSitesTest, ShippedBatchListPointsAtReservedHostsAndMatchesItsCounts)
{
    // Reads the data shipped in the program folder itself, not a copy.
    const QString data = ProgramFolderCopy::ShippedFolder() + QStringLiteral("/data");
    const IniFile batchList(data + QStringLiteral("/batch.vqr"));
    const QStringList sections = BatchSites::Sections(batchList);
    ASSERT_EQ(sections, (QStringList{QStringLiteral("samplebatch"), QStringLiteral("sampleads")}));
    const char *countKeys[] = {"count", "count2"};
    for (int i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(sections[i].toStdString());
        const BatchSites::Site site = BatchSites::ReadSite(batchList, sections[i]);
        // Every shipped cgiur points at a host under .invalid, a name reserved never to resolve.
        EXPECT_TRUE(HttpClientBase::SplitUrl(site.cgiur).host.endsWith(QStringLiteral(".invalid")));
        const BatchSites::PageCount count = BatchSites::CountPages(data, sections[i]);
        EXPECT_TRUE(count.problem.isEmpty());
        EXPECT_GT(count.pages, 0);
        // The first section's page list must match count and the second's must match count2. A
        // default of -1 makes a missing key fail.
        EXPECT_EQ(batchList.ReadInteger(QStringLiteral("count"), QString::fromLatin1(countKeys[i]), -1),
                  count.pages);
    }
    // The scrambled list reads as several lines even before unscrambling, as older readers expect.
    EXPECT_GE(TextLines::Split(TextLines::ReadFile(data + QStringLiteral("/sampleads.vqc"))).size(), 2);
}
