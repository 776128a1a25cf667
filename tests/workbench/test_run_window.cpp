/*
 * Runs the real program window against a loopback HTTP server and checks what a submission run
 * shows: counters, bars, lamp, buttons, log lines, submit list and report. It also checks how many
 * requests stay in flight under fast, held, hanging and dropped hosts. The fixture writes a
 * program folder with two sessions and a ByteScrambler-encoded engine database, and scripts a
 * reply for each engine path. start() then launches the program and fills the submit list. Held
 * replies let a test release answers one at a time or all together, and Timer1Timer is called
 * directly to give watchdog ticks.
 */
#include "platform/TextLines.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListItems.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ProgramFolder.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/EngineRequest.h"
#include "workbench/SubmissionRun.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ui/Program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One scripted engine; result is the text expected after "Result =" in its log line.
struct EngineRow
{
    const char *name;
    const char *path;
    bool post;
    LoopbackHttpServer::Reply reply;
    const char *result;
};

class RunWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears boxes left by an earlier test, since several tests count the boxes shown. An
        // empty exclude.tmp makes the ignore list readable and empty, and the "ghost" session of a
        // later test has no file.
        Dialogs::ClearShown();
        ASSERT_TRUE(server.listen());
        folder.Write(QStringLiteral("data/exclude.tmp"), "");
        writeSession(QStringLiteral("mysite"), QStringLiteral("http://www.mysite.example/"));
        writeSession(QStringLiteral("other"), QStringLiteral("http://www.other.example/"));
    }
    void TearDown() override
    {
        program.reset();
        answering.reset();
    }

    // A session file is a bracketed name followed by key=value pairs, each ending in CRLF, written
    // as Latin-1.
    void writeSession(const QString &name, const QString &url)
    {
        folder.Write(
            QStringLiteral("data/session/%1.vqr").arg(name),
            ("[" + name + "]\r\nurl=" + url + "\r\ntitle=My Site\r\nemail=me@mysite.example\r\n").toLatin1());
    }

    void writeEngines(const std::vector<EngineRow> &rows)
    {
        QStringList lines;
        for (const EngineRow &row : rows) {
            QStringList f(EngineRecord::kFieldCount);
            f[EngineRecord::Site_Url] = QStringLiteral("http://www.engine.example/");
            f[EngineRecord::cgi_url] = server.url(QString::fromLatin1(row.path));
            f[EngineRecord::Title_Name] = QStringLiteral("title");
            f[EngineRecord::Url_Name] = QStringLiteral("url");
            f[EngineRecord::Method] = row.post ? QStringLiteral("POST") : QStringLiteral("GET");
            lines.append(EngineRecord::BuildLine(QString::fromLatin1(row.name), f));
            // Scripts the plain path, which covers POST requests.
            server.setReply(QByteArray(row.path), row.reply);
            // A GET is scripted by its exact target too: its query holds the session's URL.
            EngineRequest::SessionValues values;
            values.insert(QStringLiteral("title"), QStringLiteral("My Site"));
            values.insert(QStringLiteral("url"), QStringLiteral("http://www.mysite.example/"));
            server.setReply(EngineRequest::GetUrl(QString::fromLatin1(row.path),
                                                  EngineRequest::BuildQuery(f, values, nullptr))
                                .toLatin1(),
                            row.reply);
        }
        // The engine list is written encoded, with one record for each row in row order.
        folder.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(TextLines::Join(lines)));
    }

    // Replaces any program already started. Batch and report are switched off so a test sends only
    // engines unless it turns them on, and the submit list gets exactly the given names.
    void start(const QStringList &sessions)
    {
        // A program started before left the reports folder as the current directory.
        QDir::setCurrent(folder.Path());
        program = StartTestProgram();
        win().Batch->setChecked(false);
        win().GenReport->setChecked(false);
        win().SubList->clear();
        win().SubList->addItems(sessions);
    }

    TTallix &win() { return *program->Tallix; }
    template <typename T> T *child(const char *name)
    {
        return win().findChild<T *>(QString::fromLatin1(name));
    }
    QStringList logLines() { return win().Memo3->toPlainText().split(u'\n'); }
    bool waitIdle(int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        // Waits at most 20 ms for events, so the state is checked again soon even when nothing
        // arrives; the return value says whether Idle was reached before the deadline.
        while (win().Run->state() != SubmissionRun::State::Idle && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return win().Run->state() == SubmissionRun::State::Idle;
    }
    // The lamp colour is read from a dynamic property of the SubInd label, with values such as
    // "lime", "yellow" and "red".
    QString lamp() { return child<QLabel>("SubInd")->property("lamp").toString(); }

    // n POST engines "e000", "e001" ... served at /e000, /e001 ..., each answered as reply(i) says.
    void writeFarm(int n, const std::function<LoopbackHttpServer::Reply(int)> &reply)
    {
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            const QString name = engineName(i);
            QStringList f(EngineRecord::kFieldCount);
            f[EngineRecord::Site_Url] = QStringLiteral("http://www.engine.example/");
            f[EngineRecord::cgi_url] = server.url(u'/' + name);
            f[EngineRecord::Title_Name] = QStringLiteral("title");
            f[EngineRecord::Method] = QStringLiteral("POST");
            lines.append(EngineRecord::BuildLine(name, f));
            server.setReply((u'/' + name).toLatin1(), reply(i));
        }
        folder.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(TextLines::Join(lines)));
    }
    // Pads to three digits, so 7 gives "e007", and names sort in index order up to 999.
    static QString engineName(int i) { return QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0')); }
    void setCount(const char *count) { win().Speed->setCurrentText(QString::fromLatin1(count)); }
    int inFlight() { return static_cast<int>(win().Run->InFlight().size()); }

    // What the event loop sees between handlers: the most in flight, and how often fewer were in
    // flight than the run may have with engines left.
    struct Pace
    {
        // The most in flight the run reported at any sample.
        int peak = 0;
        // The most open connections the server had when a request arrived.
        int serverPeak = 0;
        int starved = 0;
    };
    Pace pace;
    void watchPace()
    {
        // Uses the server as the context object, so the connection lasts until it is disconnected
        // by hand, which the parallel-count test does after each row.
        QObject::connect(&server, &LoopbackHttpServer::requestReceived, &server,
                         [this] { pace.serverPeak = std::max(pace.serverPeak, server.openConnections()); });
    }
    void samplePace()
    {
        const SubmissionRun &run = *win().Run;
        pace.peak = std::max(pace.peak, static_cast<int>(run.InFlight().size()));
        if (run.state() == SubmissionRun::State::Running && run.NextIndex() < run.EngineCount() &&
            static_cast<int>(run.InFlight().size()) < run.ParallelCount())
            ++pace.starved;
    }
    bool waitFor(const std::function<bool()> &done, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            // Samples before each wait, so pace records the state every time control is back in
            // the event loop between handlers.
            samplePace();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return done();
    }
    bool waitIdlePaced(int ms = 60000)
    {
        return waitFor([this] { return win().Run->state() == SubmissionRun::State::Idle; }, ms);
    }

    // The watchdog's ticks come only from the test (Timer1Timer): its timer still goes on and off with
    // the run, but no tick of its own comes within a test's life.
    void takeOverWatchdog() { win().Timer1->setInterval(3600 * 1000); }
    // Still reports whether the run switched the watchdog on, even when its interval is an hour.
    bool watchdogOn() { return win().Timer1->isActive(); }

    // From now on every held answer goes out: those waiting and each one as its request comes in.
    std::unique_ptr<QObject> answering;
    void answerEverything()
    {
        // Replacing the object drops the connection of a previous call, and resetting it stops the
        // answering. The direct call releases the answers already held.
        answering = std::make_unique<QObject>();
        QObject::connect(&server, &LoopbackHttpServer::requestReceived, answering.get(),
                         [this] { server.releaseHeld(); });
        server.releaseHeld();
    }

    LoopbackHttpServer server;
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

// A reply that closes the connection before any byte is sent; the run records it as "Connection
// failed".
LoopbackHttpServer::Reply dropped()
{
    LoopbackHttpServer::Reply r;
    r.closeAfterBytes = 0;
    return r;
}

LoopbackHttpServer::Reply hanging()
{
    LoopbackHttpServer::Reply r = LoopbackHttpServer::Reply::hanging();
    return r;
}

// A 200 OK whose header is sent after the given delay in milliseconds.
LoopbackHttpServer::Reply okAfter(int ms)
{
    LoopbackHttpServer::Reply r = LoopbackHttpServer::Reply::text(200, "OK", "thanks");
    r.headerDelayMs = ms;
    return r;
}

// "200 OK", once the test releases it.
LoopbackHttpServer::Reply heldOk() { return okAfter(0).held(); }

} // namespace

// Five engines with mixed replies. 200, 302 Found and 200 "Document follows" count as OK, giving 3
// successful; 404 and a dropped connection give 2 failed. During the run the lamp is lime and the
// editing controls are disabled; afterwards it is red, Start is enabled and the watchdog timer is
// off. Each log line is numbered by the engine's position from 1.
TEST_F(RunWindowTest, ARunOverAMixedDatabaseCountsLogsAndEmptiesTheSubmitList)
{
    const std::vector<EngineRow> rows = {
        {"a_ok", "/a", true, LoopbackHttpServer::Reply::text(200, "OK", "thanks"), "OK"},
        {"b_missing", "/b", false, LoopbackHttpServer::Reply::text(404, "Not Found", ""), "Not Found"},
        {"c_drop", "/c", false, dropped(), "Connection failed"},
        {"d_found", "/d", true, LoopbackHttpServer::Reply::text(302, "Found", ""), "OK"},
        {"e_other", "/e", false, LoopbackHttpServer::Reply::text(200, "Document follows", ""), "OK"},
    };
    writeEngines(rows);
    start({QStringLiteral("mysite")});
    child<QPushButton>("SubStart")->click();
    EXPECT_EQ(lamp(), QStringLiteral("lime"));
    EXPECT_FALSE(child<QRadioButton>("Drovin")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("BaseAdd")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("SpeedButton1")->isEnabled());
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(server.requestCount(), 5);
    EXPECT_EQ(child<QLabel>("Successfull")->text(), QStringLiteral("3"));
    EXPECT_EQ(child<QLabel>("Failed")->text(), QStringLiteral("2"));
    EXPECT_EQ(child<QLabel>("Posting_to")->text(), QStringLiteral("5"));
    // The bar stops at its maximum, so it shows min(5, maximum).
    EXPECT_EQ(child<QProgressBar>("Bar2")->value(), std::min(5, child<QProgressBar>("Bar2")->maximum()));
    EXPECT_EQ(win().SubList->count(), 0);
    EXPECT_EQ(lamp(), QStringLiteral("red"));
    EXPECT_TRUE(child<QPushButton>("SubStart")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("SubStop")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("Drovin")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("BaseAdd")->isEnabled());
    EXPECT_FALSE(win().Timer1->isActive());
    EXPECT_EQ(win().Website->text(), QStringLiteral("http://www.mysite.example/"));

    const QStringList log = logLines();
    // The log is capped, so it may hold fewer lines than the run wrote.
    EXPECT_LE(log.size(), 18);
    EXPECT_EQ(log.last(), QStringLiteral("All Submissions Finished"));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        SCOPED_TRACE(rows[static_cast<size_t>(i)].name);
        EXPECT_TRUE(log.contains(QStringLiteral("%1. Submission Finished  Result = %2")
                                     .arg(i + 1)
                                     .arg(QString::fromLatin1(rows[static_cast<size_t>(i)].result))))
            << win().Memo3->toPlainText().toStdString();
    }
    for (const auto &request : server.requests())
        if (request.method == "POST") {
            // POST bodies carry the title and then the url from the session, with the space
            // encoded as '+'.
            EXPECT_TRUE(request.body.startsWith("title=My+Site&url=http://www.mysite.example/"));
        }
}

// Three hanging engines are all in flight before Stop. Start stays disabled until the run is Idle,
// all three fail as stopped, and only the session that ran is removed.
TEST_F(RunWindowTest, StopEndsTheSessionAndLeavesTheOthersOnTheList)
{
    writeEngines({{"a", "/a", false, hanging(), ""},
                  {"b", "/b", false, hanging(), ""},
                  {"c", "/c", false, hanging(), ""}});
    start({QStringLiteral("mysite"), QStringLiteral("other")});
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(server.waitForRequests(3));
    child<QPushButton>("SubStop")->click();
    EXPECT_FALSE(child<QPushButton>("SubStart")->isEnabled());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(child<QLabel>("Failed")->text(), QStringLiteral("3"));
    EXPECT_EQ(win().SubList->count(), 1);
    EXPECT_EQ(win().SubList->item(0)->text(), QStringLiteral("other"));
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("1. Submission Finished  Result = Submission stopped \"Aborted\"")));
    EXPECT_EQ(lamp(), QStringLiteral("red"));
    EXPECT_TRUE(child<QPushButton>("SubStart")->isEnabled());
}

TEST_F(RunWindowTest, PauseWaitsWithEnginesLeftAndTheWatchdogEndsHungRequestsAfterResume)
{
    writeEngines({{"a", "/a", false, hanging(), ""},
                  {"b", "/b", false, hanging(), ""},
                  {"c", "/c", false, hanging(), ""}});
    start({QStringLiteral("mysite")});
    // Three Slower clicks step the count 25, 10, 5, 1; the fourth leaves it at 1, the lower end,
    // so a single request is in flight at a time.
    for (int i = 0; i < 3; ++i)
        child<QPushButton>("Slower")->click();
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("1"));
    child<QPushButton>("Slower")->click();
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("1"));
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(server.waitForRequests(1));

    // Pause lights the yellow lamp, lets Start resume, disables Stop and stops the watchdog timer.
    // The one aborted request fails while the run stays Paused with its session on the list.
    child<QPushButton>("SubPause")->click();
    EXPECT_EQ(lamp(), QStringLiteral("yellow"));
    EXPECT_TRUE(child<QPushButton>("SubStart")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("SubStop")->isEnabled());
    EXPECT_FALSE(win().Timer1->isActive());
    EXPECT_TRUE(waitFor([this] { return child<QLabel>("Failed")->text() == QStringLiteral("1"); }));
    EXPECT_EQ(win().Run->state(), SubmissionRun::State::Paused);
    EXPECT_EQ(win().SubList->count(), 1);

    child<QPushButton>("SubStart")->click();
    EXPECT_EQ(lamp(), QStringLiteral("lime"));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_TRUE(win().Timer1->isActive());
    // The watchdog's ticks are given by hand instead of waiting a minute.
    for (int tick = 0; tick < 61; ++tick)
        win().Timer1Timer();
    ASSERT_TRUE(server.waitForRequests(3));
    for (int tick = 0; tick < 61; ++tick)
        win().Timer1Timer();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(child<QLabel>("Failed")->text(), QStringLiteral("3"));
    const QStringList log = logLines();
    EXPECT_TRUE(
        log.contains(QStringLiteral("1. Submission Finished  Result = Submission Paused \"Aborted\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("2. Submission Finished  Result = Request_Timeout")));
    EXPECT_TRUE(log.contains(QStringLiteral("3. Submission Finished  Result = Request_Timeout")));
    EXPECT_EQ(win().LastStatus, 408);
    EXPECT_EQ(win().SubList->count(), 0);
}

// An empty submit list shows one box and sends nothing.
TEST_F(RunWindowTest, StartRefusesAnEmptySubmitList)
{
    writeEngines({{"a", "/a", false, LoopbackHttpServer::Reply::text(200, "OK", ""), "OK"}});
    start({});
    child<QPushButton>("SubStart")->click();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().first().caption, QStringLiteral("No Session"));
    EXPECT_EQ(Dialogs::ShownBoxes().first().text, QStringLiteral("You have no sessions to submit"));
    EXPECT_EQ(server.requestCount(), 0);
}

// Closing ends the run at once, with nothing left in flight, and no box appears once the pending
// events run.
TEST_F(RunWindowTest, ClosingTheWindowDuringARunEndsEveryRequestQuietly)
{
    writeEngines({{"a", "/a", false, hanging(), ""}, {"b", "/b", false, hanging(), ""}});
    start({QStringLiteral("mysite")});
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(server.waitForRequests(2));
    win().close();
    EXPECT_EQ(win().Run->state(), SubmissionRun::State::Idle);
    EXPECT_TRUE(win().Run->InFlight().empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

// The ghost session has no file, so only mysite and other send: 2 engines × 2 sessions = 4
// requests. The first two carry mysite's URL and the last two carry other's. The Website field and
// the counters show the last session only.
TEST_F(RunWindowTest, EachSessionIsSentWithItsOwnValuesAndAMissingOneIsSkipped)
{
    writeEngines({{"a", "/a", true, LoopbackHttpServer::Reply::text(200, "OK", ""), "OK"},
                  {"b", "/b", true, LoopbackHttpServer::Reply::text(200, "OK", ""), "OK"}});
    start({QStringLiteral("mysite"), QStringLiteral("ghost"), QStringLiteral("other")});
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(server.requestCount(), 4);
    const auto requests = server.requests();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QByteArray url = i < 2 ? "url=http://www.mysite.example/" : "url=http://www.other.example/";
        EXPECT_TRUE(requests[i].body.contains(url)) << requests[i].body.toStdString();
    }
    EXPECT_EQ(win().SubList->count(), 0);
    EXPECT_EQ(win().Website->text(), QStringLiteral("http://www.other.example/"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Session \"ghost\" not found: skipped")));
    EXPECT_EQ(child<QProgressBar>("Bar1")->maximum(), win().Run->BarMax());
    EXPECT_EQ(child<QLabel>("Successfull")->text(), QStringLiteral("2")) << "counters are per session";
}

// On an idle page the count reads 25, only Start is enabled, and the one-second watchdog timer is
// not running.
TEST_F(RunWindowTest, TheSubmitPageStartsIdleWithItsCaptionsAndHints)
{
    writeEngines({{"a", "/a", false, LoopbackHttpServer::Reply::text(200, "OK", ""), "OK"}});
    start({});
    QStringList captions;
    for (const QLabel *label : child<QPushButton>("SubStart")->parentWidget()->findChildren<QLabel *>())
        captions << label->text();
    for (const char *caption : {"Posting to:", "Submitting:", "Successful:", "Failed:", "Posting to: Progress",
                                "Submitted: Progress", "Successful", "Failed"}) {
        SCOPED_TRACE(caption);
        EXPECT_TRUE(captions.contains(QString::fromLatin1(caption)));
    }
    EXPECT_EQ(child<QPushButton>("Slower")->toolTip(),
              QStringLiteral("Decrease the number of sites being posted to."));
    EXPECT_EQ(child<QPushButton>("Faster")->toolTip(),
              QStringLiteral("Increase the number of sites being posted to."));
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("25"));
    EXPECT_TRUE(child<QPushButton>("SubStart")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("SubPause")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("SubStop")->isEnabled());
    EXPECT_FALSE(child<QTimer>("Timer1")->isActive());
    EXPECT_EQ(child<QTimer>("Timer1")->interval(), 1000);
}

TEST_F(RunWindowTest, TheWindowKeepsItsParallelCountWithFastAndSlowHosts)
{
    // Slow hosts are hosts that answer only while the run has its whole count waiting for them: a run
    // that let a slot go unused would wait for them for ever.
    enum class Hosts { AnswerAtOnce, AnswerTogether, AnswerOneAtATime };
    struct Row
    {
        const char *name;
        int engines;
        const char *count;
        Hosts hosts;
    };
    // Each row gives the engine count, the count chosen in the combo box as text, and how the
    // hosts release their held answers.
    const Row rows[] = {
        {"hosts answering at once, 300 at 50", 300, "50", Hosts::AnswerAtOnce},
        {"hosts answering together once 25 wait, 150 at 25", 150, "25", Hosts::AnswerTogether},
        {"hosts answering one at a time while 100 wait, 200 at 100", 200, "100", Hosts::AnswerOneAtATime},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int count = QByteArray(row.count).toInt();
        const bool held = row.hosts != Hosts::AnswerAtOnce;
        server.clearRequests();
        writeFarm(row.engines, [&](int) { return held ? heldOk() : okAfter(0); });
        start({QStringLiteral("mysite")});
        setCount(row.count);
        pace = {};
        watchPace();
        QObject hosts;
        // Once count answers are waiting, the together row releases all of them (-1) and the
        // one-at-a-time row releases one. So PeakInFlight must equal the count exactly, and the
        // server must have seen at least that many open connections.
        QObject::connect(&server, &LoopbackHttpServer::requestReceived, &hosts, [&] {
            if (!held)
                return;
            // Once every engine has started, the last ones answer as they come.
            if (win().Run->NextIndex() >= win().Run->EngineCount())
                server.releaseHeld();
            else if (server.heldCount() >= count)
                server.releaseHeld(row.hosts == Hosts::AnswerOneAtATime ? 1 : -1);
        });
        child<QPushButton>("SubStart")->click();
        ASSERT_TRUE(waitIdlePaced());
        EXPECT_EQ(child<QLabel>("Successfull")->text(), QString::number(row.engines));
        EXPECT_EQ(pace.starved, 0) << "a completion's refill was lost";
        // Answers at once come in while the next engines start, so the count is never needed.
        if (held) {
            EXPECT_EQ(win().Run->PeakInFlight(), count);
            EXPECT_GE(pace.serverPeak, count);
        }
        EXPECT_EQ(child<QLabel>("Panel21")->text(), QString::fromLatin1(row.count));
        // Drops every requestReceived connection whose context is the server, including
        // watchPace's, so handlers do not pile up over the rows.
        server.disconnect(&server, &LoopbackHttpServer::requestReceived, nullptr, nullptr);
        program.reset();
    }
}

// Held answers cannot come back while Start runs, so the number in flight right after the click is
// what one start step started: 25 of 26, or all 10 of 10. The chosen count stays 25 in both.
TEST_F(RunWindowTest, AListShorterThanTheCountStartsWholeAndTheUsersCountStays)
{
    for (const int engines : {26, 10}) {
        SCOPED_TRACE(engines);
        server.clearRequests();
        writeFarm(engines, [](int) { return heldOk(); });
        start({QStringLiteral("mysite")});
        child<QPushButton>("SubStart")->click();
        // No answer can be back: all started in the one step.
        ASSERT_EQ(inFlight(), std::min(25, engines)) << "all start at once";
        EXPECT_EQ(win().Run->NextIndex(), std::min(25, engines));
        EXPECT_TRUE(server.waitForRequests(std::min(25, engines)));
        answerEverything();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(child<QLabel>("Successfull")->text(), QString::number(engines));
        EXPECT_EQ(win().Run->PeakInFlight(), std::min(25, engines));
        EXPECT_EQ(win().Speed->currentText(), QStringLiteral("25"));
        EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("25"));
        program.reset();
        answering.reset();
    }
}

// Engines 3, 13, …, 193 hang: 20 of 200. The other 180 succeed while the 20 hold their own slots,
// so with every engine started the 20 are all that is in flight. Tick count is still 0 because no
// tick has been given. Sixty ticks end nothing and the 61st times out all 20.
TEST_F(RunWindowTest, HangingHostsHoldOnlyTheirOwnSlots)
{
    // Every tenth host never answers; the others answer at once.
    writeFarm(200, [](int i) { return i % 10 == 3 ? hanging() : okAfter(0); });
    start({QStringLiteral("mysite")});
    // No second passes for the watchdog until the test gives its ticks.
    takeOverWatchdog();
    watchPace();
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(waitFor([this] { return child<QLabel>("Successfull")->text() == QStringLiteral("180"); }))
        << "the healthy engines finish while the hanging ones wait for the watchdog; done: "
        << child<QLabel>("Successfull")->text().toStdString();
    EXPECT_EQ(pace.starved, 0);
    EXPECT_EQ(inFlight(), 20);
    EXPECT_EQ(win().Run->NextIndex(), 200);
    EXPECT_TRUE(watchdogOn());
    EXPECT_EQ(win().Run->TickCount(), 0);
    for (int tick = 0; tick < 60; ++tick)
        win().Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(inFlight(), 20) << "ended before more than 60 ticks";
    win().Timer1Timer();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(child<QLabel>("Failed")->text(), QStringLiteral("20"));
    EXPECT_EQ(child<QLabel>("Successfull")->text(), QStringLiteral("180"));
    EXPECT_FALSE(watchdogOn());
}

// Sixty held engines. Releasing the first 25 starts the next 25, so NextIndex is 50. Pause aborts
// those 25 as failures; Resume starts the 10 left at once, as 10 is under the count of 25. The
// totals are 25 + 10 = 35 successful and 25 failed.
TEST_F(RunWindowTest, ResumeNearTheEndStartsEveryEngineLeftAtOnce)
{
    writeFarm(60, [](int) { return heldOk(); });
    start({QStringLiteral("mysite")});
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(server.waitForRequests(25));
    // The first 25 answer, the next 25 are in flight: 10 engines are left.
    ASSERT_EQ(server.releaseHeld(25), 25);
    ASSERT_TRUE(waitFor([this] { return win().Run->NextIndex() == 50 && inFlight() == 25; }));
    ASSERT_TRUE(server.waitForRequests(50));
    child<QPushButton>("SubPause")->click();
    ASSERT_TRUE(waitFor([this] { return inFlight() == 0; }));
    EXPECT_EQ(win().Run->state(), SubmissionRun::State::Paused);
    EXPECT_EQ(child<QLabel>("Failed")->text(), QStringLiteral("25"));
    EXPECT_EQ(child<QLabel>("Successfull")->text(), QStringLiteral("25"));

    child<QPushButton>("SubStart")->click();
    EXPECT_EQ(inFlight(), 10) << "every engine left starts at once";
    EXPECT_EQ(win().Run->NextIndex(), 60);
    answerEverything();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(child<QLabel>("Successfull")->text(), QStringLiteral("35"));
    EXPECT_EQ(child<QLabel>("Failed")->text(), QStringLiteral("25"));
    EXPECT_EQ(win().SubList->count(), 0);
}

// The count goes from 25 to 50 and then, by two Slower clicks, to 10, with 50 out. After answer k,
// max(10, 50 - k) are in flight and NextIndex is 50 + max(0, k - 40). At k = 45 that gives 10 in
// flight and NextIndex 55.
TEST_F(RunWindowTest, SlowerAndFasterDuringARunChangeTheNumberInFlight)
{
    writeFarm(400, [](int) { return heldOk(); });
    start({QStringLiteral("mysite")});
    child<QPushButton>("SubStart")->click();
    EXPECT_EQ(inFlight(), 25);
    child<QPushButton>("Faster")->click();
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("50"));
    EXPECT_EQ(inFlight(), 50) << "Faster starts the new slots at once";
    ASSERT_TRUE(server.waitForRequests(50));
    child<QPushButton>("Slower")->click();
    child<QPushButton>("Slower")->click();
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("10"));
    EXPECT_EQ(inFlight(), 50) << "the requests out at the larger count are not cancelled";
    // One answer at a time: nothing starts until fewer than ten are in flight, then ten stay in flight.
    for (int answered = 1; answered <= 70; ++answered) {
        SCOPED_TRACE(answered);
        ASSERT_TRUE(waitFor([this] { return server.heldCount() > 0; }));
        ASSERT_EQ(server.releaseHeld(1), 1);
        ASSERT_TRUE(waitFor([&] { return win().Run->DoneCount() == answered; }));
        ASSERT_EQ(inFlight(), std::max(10, 50 - answered));
        ASSERT_EQ(win().Run->NextIndex(), 50 + std::max(0, answered - 40));
    }
    child<QPushButton>("SubStop")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(win().Run->PeakInFlight(), 50);
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("10")) << "the user's count stays";
}

TEST_F(RunWindowTest, TheReportListsTheEnginesInTheLogsCompletionOrder)
{
    // Answers at scattered delays, so completions arrive while log lines are written.
    writeFarm(200, [](int i) { return okAfter((i * 37) % 23); });
    start({QStringLiteral("mysite")});
    win().GenReport->setChecked(true);
    setCount("50");
    // Every completion line, in the order the log got it (the log keeps only its last lines).
    QStringList logged;
    QObject::connect(win().Memo3, &QPlainTextEdit::textChanged, &win(), [this, &logged] {
        for (QTextBlock block = win().Memo3->document()->firstBlock(); block.isValid(); block = block.next())
            if (block.text().contains(QStringLiteral("Submission Finished")) && !logged.contains(block.text()))
                logged.append(block.text());
    });
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(logged.size(), 200);
    QStringList fromLog;
    for (const QString &line : logged)
        fromLog.append(engineName(line.section(u'.', 0, 0).toInt() - 1));
    QStringList fromReport;
    for (const QString &line : TextLines::Split(folder.Read(QStringLiteral("reports/mysite.htm"))))
        if (line.startsWith(QStringLiteral("<br>")) && line.contains(QStringLiteral(" Status: ")))
            fromReport.append(line.section(QStringLiteral(": "), -2, -2).section(u' ', 0, 0));
    EXPECT_EQ(fromReport, fromLog);
}

TEST_F(RunWindowTest, AReportsFolderRemovedWhileTheProgramRunsIsMadeAgainForTheReport)
{
    // The report must be written to reports/mysite.htm even though that folder was deleted after
    // the program started.
    writeFarm(2, [](int) { return LoopbackHttpServer::Reply::text(200, "OK", "thanks"); });
    start({QStringLiteral("mysite")});
    win().GenReport->setChecked(true);
    ASSERT_TRUE(QDir(folder.File(QStringLiteral("reports"))).removeRecursively());
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(folder.Read(QStringLiteral("reports/mysite.htm")).contains("Status: "));
}

TEST_F(RunWindowTest, ALongStartStepLetsTimersRunEveryFewEnginesAndTheEditorEndsOnTheLastEngine)
{
    // 300 engines at 300: one start step starts them all. No answer comes back before the test lets it.
    writeFarm(300, [](int) { return heldOk(); });
    start({QStringLiteral("mysite")});
    setCount("300");
    // Every look at the pace clock takes a millisecond: the step lets events run by the work it has
    // done, whatever the machine's speed.
    ManualClock clock;
    clock.SetStepPerReading(1);
    // A timer due at every turn of the event loop notes how many engines started since its last turn.
    int startedAtLastTurn = 0;
    int mostInARow = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const int started = win().Run->NextIndex();
        mostInARow = std::max(mostInARow, started - startedAtLastTurn);
        startedAtLastTurn = started;
    });
    turn.start();
    child<QPushButton>("SubStart")->click();
    turn.stop();
    // Counts the engines started after the timer's last turn, which no turn measured.
    mostInARow = std::max(mostInARow, win().Run->NextIndex() - startedAtLastTurn);
    EXPECT_EQ(win().Run->NextIndex(), 300) << "all start in one step";
    EXPECT_EQ(inFlight(), 300);
    EXPECT_EQ(win().Run->PeakInFlight(), 300);
    // Each engine started looks at the clock at least once; the pump runs every 15 ms of it.
    EXPECT_LE(mostInARow, 15) << "engines started in a row without letting a timer run";
    ASSERT_TRUE(server.waitForRequests(300));
    answerEverything();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(child<QLabel>("Successfull")->text(), QStringLiteral("300"));
    // The key list and the record editor end on e299, the last engine started.
    EXPECT_EQ(win().KeyList->currentItem()->text(), engineName(299));
    EXPECT_EQ(win().Site_Name->text(), engineName(299)) << "the record editor shows the last engine started";
    EXPECT_EQ(win().FieldEdit(EngineRecord::cgi_url)->text(), server.url(u'/' + engineName(299)));
}

TEST_F(RunWindowTest, TheBarsOfAFinishedRunOfTwoSessionsAreFull)
{
    struct Row
    {
        const char *name;
        bool batch;
    };
    // With the batch option on, the batch list announces 5 pages and its page list counts 7.
    const Row rows[] = {{"engines only", false}, {"batch posts first", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts a new program after rewriting the folder's files.
        program.reset();
        server.clearRequests();
        writeFarm(10, [](int) { return LoopbackHttpServer::Reply::text(200, "OK", "thanks"); });
        // An ignored engine is neither sent nor counted.
        folder.Write(QStringLiteral("data/exclude.tmp"), "e003\r\n");
        server.setReply("/batch", LoopbackHttpServer::Reply::text(302, "Found", ""));
        folder.Write(QStringLiteral("data/batch.vqr"),
                     "[count]\r\ncount=5\r\n[batchlist]\r\nNetwork=\r\n[batchsites]\r\nnet=\r\n[net]\r\n"
                     "site=http://www.example.org/ffa/\r\ncgiur=" +
                         server.url(QStringLiteral("/batch")).toLatin1() + "\r\ntitle=title\r\n");
        folder.Write(QStringLiteral("data/net.vqc"), "7\r\n");
        start({QStringLiteral("mysite"), QStringLiteral("other")});
        win().Batch->setChecked(row.batch);
        ASSERT_EQ(win().KeyList->count(), 9);
        child<QPushButton>("SubStart")->click();
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(win().SubList->count(), 0);
        const int pages = row.batch ? 7 : 0;
        // Each session sends its 9 engines, plus one batch post when the batch option is on: 2 × 9
        // + 2 = 20.
        EXPECT_EQ(server.requestCount(), 2 * 9 + (row.batch ? 2 : 0));
        EXPECT_EQ(child<QLabel>("Successfull")->text(), QString::number(9 + pages));
        for (const char *name : {"Bar1", "Bar2", "Bar3"}) {
            SCOPED_TRACE(name);
            const QProgressBar *bar = child<QProgressBar>(name);
            // The maximum is the last session's 9 engines plus the 7 counted pages when batch is
            // on, so 16; every bar ends full.
            EXPECT_EQ(bar->maximum(), 9 + pages);
            EXPECT_EQ(bar->value(), bar->maximum()) << "a finished run's bar is full";
        }
        EXPECT_EQ(child<QProgressBar>("Bar4")->value(), 0);
    }
}

TEST_F(RunWindowTest, AnIgnoreListThatCannotBeReadRefusesTheRunUntilItCanBe)
{
    writeFarm(3, [](int) { return LoopbackHttpServer::Reply::text(200, "OK", "thanks"); });
    folder.Remove(QStringLiteral("data/exclude.tmp"));
    // A folder in the file's place cannot be read, whoever runs the program.
    ASSERT_TRUE(QDir(folder.Path()).mkpath(QStringLiteral("data/exclude.tmp")));
    start({QStringLiteral("mysite")});
    ASSERT_EQ(win().KeyList->count(), 3) << "nothing could be dropped from the engine list";
    Dialogs::ClearShown();

    child<QPushButton>("SubStart")->click();
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    const Dialogs::Shown box = Dialogs::ShownBoxes().first();
    EXPECT_EQ(box.caption, QStringLiteral("Ignore List Unreadable"));
    EXPECT_EQ(box.icon, Dialogs::Icon::Exclamation);
    EXPECT_TRUE(box.text.contains(QStringLiteral("no submission is started"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(folder.File(QStringLiteral("data/exclude.tmp"))) +
                                  QStringLiteral(": ")))
        << "the box names the file and the system's reason: " << box.text.toStdString();
    EXPECT_EQ(win().Run->state(), SubmissionRun::State::Idle);
    EXPECT_EQ(win().SubList->count(), 1);
    EXPECT_TRUE(child<QPushButton>("SubStart")->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0);

    // Mended, the list is read at the next Start and its engine is left out.
    ASSERT_TRUE(QDir(folder.File(QStringLiteral("data/exclude.tmp"))).removeRecursively());
    // Once the folder is replaced by a file listing e001, the next Start reads it: two requests go
    // out, none to /e001, and the exclude list shows e001.
    folder.Write(QStringLiteral("data/exclude.tmp"), "e001\r\n");
    Dialogs::ClearShown();
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
    EXPECT_EQ(server.requestCount(), 2);
    for (const auto &request : server.requests())
        EXPECT_NE(request.target, "/e001");
    EXPECT_EQ(ListTexts(win().ExcludeList), QStringList{QStringLiteral("e001")});
}
