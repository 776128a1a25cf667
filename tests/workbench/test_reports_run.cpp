// A whole run with the classifieds chosen: batch posts, engine posts, the report, browsing and printing.
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/HtmlView.h"
#include "platform/HttpCli.h"
#include "platform/TextLines.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/Program.h"
#include "workbench/SubmissionRun.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds one engine database line holding only the fields a POST submission needs. Every other
// field of the record stays empty. BuildLine joins the name and the field list into the line form
// that writeTwoEngines scrambles and stores.
QString engine(const QString &name, const QString &action)
{
    // A QStringList built with a count holds that many empty strings, so every EngineRecord field
    // index below is in range.
    QStringList fields(EngineRecord::kFieldCount);
    fields[EngineRecord::Site_Url] = QStringLiteral("http://www.example.com/");
    fields[EngineRecord::cgi_url] = action;
    fields[EngineRecord::Title_Name] = QStringLiteral("t");
    fields[EngineRecord::Url_Name] = QStringLiteral("u");
    fields[EngineRecord::Cat_Type] = QStringLiteral("Cat1");
    fields[EngineRecord::Method] = QStringLiteral("POST");
    return EngineRecord::BuildLine(name, fields);
}

// The classifieds database holds the engines "alpha" and "beta", served at /alpha and /beta; none is ignored.
void writeTwoEngines(const ProgramFolderCopy &folder, const LoopbackHttpServer &server)
{
    // The engine database is stored scrambled, one joined line per engine, alpha first. The action
    // URLs point at the loopback server, so no real host is contacted.
    folder.Write(QStringLiteral("data/data.vqc"),
                 ByteScrambler::Encode(
                     TextLines::Join({engine(QStringLiteral("alpha"), server.url(QStringLiteral("/alpha"))),
                                      engine(QStringLiteral("beta"), server.url(QStringLiteral("/beta")))})));
    // Written empty so the exclusion file exists but names no engine.
    folder.Write(QStringLiteral("data/exclude.tmp"), "");
}

} // namespace

TEST(ReportRunTest, AClassifiedsRunPostsTheBatchesThenTheEnginesAndLeavesABrowsableReport)
{
    // Resets the record of dialogs so the later ShownBoxes().isEmpty() checks only see boxes
    // raised by this test.
    Dialogs::ClearShown();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // 302 is judged a success, so every batch page counts as posted. The 404 reason holds angle
    // brackets so the report can be checked for HTML escaping, as "Not &lt;Found&gt;" further
    // down.
    server.setReply("/batch", LoopbackHttpServer::Reply::text(302, "Found", ""));
    server.setReply("/alpha", LoopbackHttpServer::Reply::text(200, "OK", "thanks"));
    server.setReply("/beta", LoopbackHttpServer::Reply::text(404, "Not <Found>", ""));

    ProgramFolderCopy folder;
    writeTwoEngines(folder, server);
    folder.Write(QStringLiteral("data/batch.vqr"),
                 "[count]\r\ncount=25\r\n[batchlist]\r\nNetwork=\r\n[batchsites]\r\nnet=\r\n[net]\r\n"
                 "site=http://www.example.org/ffa/\r\ncgiur=" +
                     server.url(QStringLiteral("/batch")).toLatin1() +
                     "\r\ntitle=title\r\nurl=url\r\nhdd=&submit=Add Link\r\n");
    // The page count of the "net" site, matching count=25 above.
    folder.Write(QStringLiteral("data/net.vqc"), "25\r\n");
    folder.Write(QStringLiteral("data/session/shop.vqr"),
                 "[shop]\r\nurl=http://www.example.com/\r\ntitle=My Site\r\ncatagory=Computers\r\n");
    // [List] names the one session "shop", whose values come from shop.vqr.
    folder.Write(QStringLiteral("data/session/session.vqr"), "[List]\r\n0=shop\r\n[Session]\r\nCount=0\r\n");

    std::unique_ptr<Program> program = StartTestProgram();
    TTallix &w = *program->Tallix;
    // Both radio clicks must leave Batch checked. The assertion stops the test otherwise, because
    // every count below includes the batch pages.
    w.findChild<QRadioButton *>(QStringLiteral("EngineCk"))->click();
    w.findChild<QRadioButton *>(QStringLiteral("Drovin"))->click();
    ASSERT_TRUE(w.Batch->isChecked());
    // Two entries means both engines were read from the scrambled database.
    ASSERT_EQ(w.KeyList->count(), 2);
    w.SubList->addItem(QStringLiteral("shop"));

    w.findChild<QPushButton *>(QStringLiteral("SubStart"))->click();
    // A run is over when the session list is emptied and Start is enabled again. The wait
    // processes events for up to 60 s, which lets the posts run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SubList->count() == 0 && w.SubStart->isEnabled(); }, 60000));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());

    // The batch goes first, on its own; the engines follow.
    const QList<LoopbackHttpServer::Request> requests = server.requests();
    // One batch post plus one post per engine. A second batch post or a repeated engine would
    // raise the count.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].requestLine, "POST /batch HTTP/1.0");
    EXPECT_EQ(requests[0].body, "title=My+Site&url=http://www.example.com/&submit=Add+Link");
    // Engine posts carry their Site_Url as Referer, and the batch post carries none.
    EXPECT_FALSE(requests[0].hasHeader("Referer"));
    // The two engines may be posted in either order, so their targets are sorted before comparing.
    QStringList engines = {QString::fromLatin1(requests[1].target), QString::fromLatin1(requests[2].target)};
    engines.sort();
    EXPECT_EQ(engines, (QStringList{QStringLiteral("/alpha"), QStringLiteral("/beta")}));
    // The 25 batch pages stay counted once the engines run.
    EXPECT_EQ(w.Posting_to->text(), QStringLiteral("27"));
    // The number of whichever engine completed last.
    EXPECT_TRUE(w.Submitted->text() == QStringLiteral("26") || w.Submitted->text() == QStringLiteral("27"));
    // 25 batch pages plus alpha's 200 make 26 successes. beta's 404 is the one failure, and 25 + 2
    // gives the 27 shown in Posting_to.
    EXPECT_EQ(w.Successfull->text(), QStringLiteral("26"));
    EXPECT_EQ(w.Failed->text(), QStringLiteral("1"));

    // The report file is named after the session, shop.htm.
    const QStringList lines = TextLines::Split(folder.Read(QStringLiteral("reports/shop.htm")));
    ASSERT_GE(lines.size(), 18);
    EXPECT_EQ(lines[0], QStringLiteral("<title>Tallix English</title>"));
    EXPECT_EQ(lines[4], QStringLiteral("<center><b>Submission report for <font color=\"#0000FF\">shop: </b>"
                                       "http://www.example.com/</font></center>"));
    EXPECT_EQ(lines[5], QStringLiteral("<b><font color=\"#0000FF\">Starting Batch Submission</font></b>"));
    // The separator between the batch part and the engine part. It must come after the batch
    // heading at index 5, or the engine lines would precede the batch.
    const qsizetype batchEnd = lines.indexOf(QStringLiteral(
        "<hr><br><b><center><font color=\"#0000FF\"> Starting database submissions</font></center></b>"));
    ASSERT_GT(batchEnd, 5);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("<br><br>Submission to all <font color=\"#0000FF\">www.example.org</font>"
                       " pages <font color=\"#0000FF\">succeeded.</font>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<br>There are currently 25 sites submitted in this batch")));
    // The two lines right after the separator hold one engine each, in either order.
    const QStringList engineLines = lines.mid(batchEnd + 1, 2);
    ASSERT_EQ(engineLines.size(), 2);
    EXPECT_TRUE(std::any_of(engineLines.begin(), engineLines.end(), [](const QString &l) {
        return l.endsWith(QStringLiteral(": alpha Status: OK"));
    }));
    EXPECT_TRUE(std::any_of(engineLines.begin(), engineLines.end(), [](const QString &l) {
        return l.endsWith(QStringLiteral(": beta Status: Not &lt;Found&gt;"));
    }));
    // Everything after the two engine lines is the fixed footer, so no further engine or batch
    // line may follow them.
    EXPECT_EQ(lines.mid(batchEnd + 3),
              (QStringList{QStringLiteral("<hr>Thank you for using Tallix English"),
                           QStringLiteral("<br><b>Submission software by Ombrel</b>"),
                           QStringLiteral("</body></html>")}));

    // Shown at the end of the run, listed at once, browsable and printable.
    EXPECT_TRUE(w.Lite1->CurrentFile().endsWith(QStringLiteral("reports/shop.htm")));
    ASSERT_EQ(w.reports->count(), 1);
    // Clearing the view first means the text checked below can only come from the forward button
    // loading the report again.
    w.Lite1->Clear();
    w.findChild<QPushButton *>(QStringLiteral("FarwardButton"))->click();
    EXPECT_EQ(w.Label20->text(), QStringLiteral("shop.htm"));
    EXPECT_TRUE(w.Lite1->toPlainText().contains(QStringLiteral("alpha Status: OK")));
    // PrintToFile sends the print to a file in the test folder instead of a printer. A PDF file
    // begins with the bytes "%PDF".
    w.PrintToFile = folder.File(QStringLiteral("report.pdf"));
    w.findChild<QPushButton *>(QStringLiteral("PrintR"))->click();
    EXPECT_TRUE(folder.Read(QStringLiteral("report.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    // Closes the program while the server and folder it used still exist.
    program.reset();
}

TEST(ReportRunTest, ClickingFasterDuringTheBatchPostsNeitherFreesPauseAndStopNorLosesCountedPages)
{
    Dialogs::ClearShown();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // held() keeps the /second answer back until releaseHeld(), which opens a window in the middle
    // of the batch posts.
    server.setReply("/first", LoopbackHttpServer::Reply::text(302, "Found", ""));
    server.setReply("/second", LoopbackHttpServer::Reply::text(302, "Found", "").held());
    server.setReply("/alpha", LoopbackHttpServer::Reply::text(200, "OK", "thanks"));
    server.setReply("/beta", LoopbackHttpServer::Reply::text(404, "Not Found", ""));

    ProgramFolderCopy folder;
    writeTwoEngines(folder, server);
    // Builds one batch site section named `name` whose form posts to `path` on the loopback
    // server.
    const auto section = [&](const char *name, const char *path) {
        return QByteArray("[") + name + "]\r\nsite=http://" + name + ".example.org/\r\ncgiur=" +
               server.url(QString::fromLatin1(path)).toLatin1() + "\r\ntitle=title\r\n";
    };
    // count=35 is the two sites' page counts, 25 for net1 and 10 for net2.
    folder.Write(QStringLiteral("data/batch.vqr"), "[count]\r\ncount=35\r\n[batchlist]\r\nNetwork=\r\n"
                                                   "[batchsites]\r\nnet1=\r\nnet2=\r\n" +
                                                       section("net1", "/first") + section("net2", "/second"));
    folder.Write(QStringLiteral("data/net1.vqc"), "25\r\n");
    folder.Write(QStringLiteral("data/net2.vqc"), "10\r\n");
    folder.Write(QStringLiteral("data/session/shop.vqr"), "[shop]\r\nurl=http://www.example.com/\r\ntitle=Shop\r\n");

    std::unique_ptr<Program> program = StartTestProgram();
    TTallix &w = *program->Tallix;
    w.findChild<QRadioButton *>(QStringLiteral("EngineCk"))->click();
    w.findChild<QRadioButton *>(QStringLiteral("Drovin"))->click();
    ASSERT_TRUE(w.Batch->isChecked());
    w.SubList->addItem(QStringLiteral("shop"));

    // While the second batch waits for its answer, the first one's pages are counted already.
    bool clicked = false;
    bool pauseOrStopFree = false;
    QString successfulMeanwhile;
    // Request index 1 is the second batch post, /second, whose answer is held. Within that window
    // the handler clicks Faster, records whether Pause or Stop became usable, and reads the
    // success counter. It then releases the reply, so the run can go on.
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &server, [&](int index) {
        if (index != 1)
            return;
        clicked = true;
        w.findChild<QPushButton *>(QStringLiteral("Faster"))->click();
        pauseOrStopFree = w.SubPause->isEnabled() || w.SubStop->isEnabled();
        successfulMeanwhile = w.Successfull->text();
        server.releaseHeld();
    });
    w.findChild<QPushButton *>(QStringLiteral("SubStart"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SubList->count() == 0 && w.SubStart->isEnabled(); }, 60000));

    ASSERT_TRUE(clicked);
    EXPECT_FALSE(pauseOrStopFree) << "the batch posts cannot be interrupted";
    // The 25 pages of net1 are already counted while net2's answer is still outstanding.
    EXPECT_EQ(successfulMeanwhile, QStringLiteral("25"));
    // 35 batch pages plus two engines make 37, and 35 plus alpha make 36 successes. beta's 404 is
    // the single failure.
    EXPECT_EQ(w.Posting_to->text(), QStringLiteral("37"));
    EXPECT_EQ(w.Successfull->text(), QStringLiteral("36"));
    EXPECT_EQ(w.Failed->text(), QStringLiteral("1"));
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    program.reset();
}

TEST(ReportRunTest, ClosingTheWindowDuringABatchPostEndsTheBatchesAtOnce)
{
    Dialogs::ClearShown();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // A hanging reply never answers, and as the default it applies to every path, engines and
    // batch alike.
    LoopbackHttpServer::Reply hanging = LoopbackHttpServer::Reply::hanging();
    server.setDefaultReply(hanging);

    ProgramFolderCopy folder;
    folder.Write(QStringLiteral("data/data.vqc"),
                 ByteScrambler::Encode(TextLines::Join({engine(QStringLiteral("alpha"), server.url("/alpha"))})));
    folder.Write(QStringLiteral("data/exclude.tmp"), "");
    const auto section = [&](const char *name) {
        return QByteArray("[") + name + "]\r\nsite=http://" + name + ".example.org/\r\ncgiur=" +
               server.url(QStringLiteral("/batch")).toLatin1() + "\r\ntitle=title\r\n";
    };
    // Two batch sites of one page each, both posting to /batch. A second request would show that
    // the batch went on after the close.
    folder.Write(QStringLiteral("data/batch.vqr"), "[count]\r\ncount=2\r\n[batchlist]\r\nNetwork=\r\n"
                                                   "[batchsites]\r\nnet1=\r\nnet2=\r\n" +
                                                       section("net1") + section("net2"));
    folder.Write(QStringLiteral("data/net1.vqc"), "1\r\n");
    folder.Write(QStringLiteral("data/net2.vqc"), "1\r\n");
    folder.Write(QStringLiteral("data/session/shop.vqr"), "[shop]\r\ntitle=Shop\r\n");

    std::unique_ptr<Program> program = StartTestProgram();
    TTallix &w = *program->Tallix;
    w.findChild<QRadioButton *>(QStringLiteral("EngineCk"))->click();
    w.findChild<QRadioButton *>(QStringLiteral("Drovin"))->click();
    ASSERT_TRUE(w.Batch->isChecked());
    // Long enough to tell a post ended by the close from one ended by its time-out.
    w.BatchTimeoutMs = 30000;
    w.SubList->addItem(QStringLiteral("shop"));
    // Closes the window as soon as the first request reaches the server, which is the first batch
    // post.
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &w, [&w] { w.close(); });

    // No wait follows the click. The checks expect that when click() returns, the close has
    // already aborted HTTP2's post and left the run Idle.
    w.findChild<QPushButton *>(QStringLiteral("SubStart"))->click();
    EXPECT_EQ(w.HTTP2->LastError(), HttpErrorCode::Aborted)
        << "the post in progress is ended, not waited for";
    EXPECT_EQ(server.requestCount(), 1) << "no further batch is posted once the window closed";
    EXPECT_EQ(w.Run->state(), SubmissionRun::State::Idle);
    program.reset();
}

TEST(ReportRunTest, SlowerAndTheWatchdogInTheFirstLogLineWaitForTheSessionHeadAndTheBatchPosts)
{
    Dialogs::ClearShown();
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setReply("/batch", LoopbackHttpServer::Reply::text(302, "Found", ""));
    server.setReply("/alpha", LoopbackHttpServer::Reply::text(200, "OK", "thanks"));
    server.setReply("/beta", LoopbackHttpServer::Reply::text(404, "Not Found", ""));

    ProgramFolderCopy folder;
    writeTwoEngines(folder, server);
    folder.Write(QStringLiteral("data/batch.vqr"),
                 "[count]\r\ncount=25\r\n[batchlist]\r\nNetwork=\r\n[batchsites]\r\nnet=\r\n[net]\r\n"
                 "site=http://www.example.org/ffa/\r\ncgiur=" +
                     server.url(QStringLiteral("/batch")).toLatin1() + "\r\ntitle=title\r\n");
    folder.Write(QStringLiteral("data/net.vqc"), "25\r\n");
    // Two sessions, shop and blog, each with only a URL. The expectations below hold for both
    // reports.
    for (const char *name : {"shop", "blog"})
        folder.Write(QStringLiteral("data/session/%1.vqr").arg(QLatin1String(name)),
                     QByteArray("[") + name + "]\r\nurl=http://www." + name + ".example/\r\n");

    std::unique_ptr<Program> program = StartTestProgram();
    TTallix &w = *program->Tallix;
    w.findChild<QRadioButton *>(QStringLiteral("EngineCk"))->click();
    w.findChild<QRadioButton *>(QStringLiteral("Drovin"))->click();
    ASSERT_TRUE(w.Batch->isChecked());
    w.SubList->addItems({QStringLiteral("shop"), QStringLiteral("blog")});

    // The first change of the log after Start stands for events let run by the first log line.
    bool fired = false;
    int requestsMeanwhile = -1;
    // Runs only on the first change of Memo3 after Start. It clicks Slower, calls the timer
    // handler directly, and records how many engine requests are in flight at that point, which is
    // expected to be zero.
    QObject::connect(w.Memo3, &QPlainTextEdit::textChanged, &w, [&] {
        if (fired)
            return;
        fired = true;
        w.findChild<QPushButton *>(QStringLiteral("Slower"))->click();
        w.Timer1Timer();
        requestsMeanwhile = static_cast<int>(w.Run->InFlight().size());
    });
    w.findChild<QPushButton *>(QStringLiteral("SubStart"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SubList->count() == 0 && w.SubStart->isEnabled(); }, 60000));
    ASSERT_TRUE(fired);
    EXPECT_EQ(requestsMeanwhile, 0) << "no engine starts inside the first log line";
    // One Slower click moves the speed box to "10".
    EXPECT_EQ(w.Speed->currentText(), QStringLiteral("10"));

    // The counters of the last session add up: 25 batch pages and two engines, one of them failed.
    EXPECT_EQ(w.Posting_to->text(), QStringLiteral("27"));
    EXPECT_EQ(w.Successfull->text(), QStringLiteral("26"));
    EXPECT_EQ(w.Failed->text(), QStringLiteral("1"));
    // The progress bar counts the same 27 posts as Posting_to, 25 batch pages and two engines.
    EXPECT_EQ(w.Bar2->value(), 27);

    for (const char *name : {"shop", "blog"}) {
        SCOPED_TRACE(name);
        const QStringList lines =
            TextLines::Split(folder.Read(QStringLiteral("reports/%1.htm").arg(QLatin1String(name))));
        ASSERT_GE(lines.size(), 9);
        EXPECT_TRUE(lines[4].startsWith(QStringLiteral("<center><b>Submission report for ")))
            << "the session head comes first";
        EXPECT_EQ(lines[5],
                  QStringLiteral("<b><font color=\"#0000FF\">Starting Batch Submission</font></b>"));
        const qsizetype batchEnd = lines.indexOf(QStringLiteral(
            "<hr><br><b><center><font color=\"#0000FF\"> Starting database submissions</font></center></b>"));
        ASSERT_GT(batchEnd, 5);
        // Both engine lines after the batch lines, and no engine line anywhere before.
        EXPECT_EQ(lines.filter(QStringLiteral(" Status: ")).size(), 2);
        EXPECT_TRUE(lines[batchEnd + 1].contains(QStringLiteral(" Status: ")));
        EXPECT_TRUE(lines[batchEnd + 2].contains(QStringLiteral(" Status: ")));
    }
    program.reset();
}
