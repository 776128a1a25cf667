#include "platform/Dialogs.h"
#include "platform/TextLines.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "workbench/Brevane.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/EngineRequest.h"
#include "workbench/Program.h"
#include "workbench/SubmissionRun.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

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
        Dialogs::ClearShown();
        ASSERT_TRUE(server.listen());
        folder.Write(QStringLiteral("data/exclude.tmp"), "");
        writeSession(QStringLiteral("mysite"), QStringLiteral("http://www.mysite.example/"));
        writeSession(QStringLiteral("other"), QStringLiteral("http://www.other.example/"));
    }
    void TearDown() override { program.reset(); }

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
        folder.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(TextLines::Join(lines)));
    }

    void start(const QStringList &sessions)
    {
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
    bool waitIdle(int ms = 8000)
    {
        QDeadlineTimer deadline(ms);
        while (win().Run->state() != SubmissionRun::State::Idle && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return win().Run->state() == SubmissionRun::State::Idle;
    }
    QString lamp() { return child<QLabel>("SubInd")->property("lamp").toString(); }

    LoopbackHttpServer server;
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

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

} // namespace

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
            EXPECT_TRUE(request.body.startsWith("title=My+Site&url=http://www.mysite.example/"));
        }
}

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
    for (int i = 0; i < 3; ++i)
        child<QPushButton>("Slower")->click();
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("1"));
    child<QPushButton>("Slower")->click();
    EXPECT_EQ(child<QLabel>("Panel21")->text(), QStringLiteral("1"));
    child<QPushButton>("SubStart")->click();
    ASSERT_TRUE(server.waitForRequests(1));

    child<QPushButton>("SubPause")->click();
    EXPECT_EQ(lamp(), QStringLiteral("yellow"));
    EXPECT_TRUE(child<QPushButton>("SubStart")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("SubStop")->isEnabled());
    EXPECT_FALSE(win().Timer1->isActive());
    QDeadlineTimer deadline(3000);
    while (child<QLabel>("Failed")->text() != QStringLiteral("1") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(child<QLabel>("Failed")->text(), QStringLiteral("1"));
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
