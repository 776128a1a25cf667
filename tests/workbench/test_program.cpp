// The whole program end to end: start-up on a damaged folder, the launchers, and closing the main
// window while transfers of every window are still on their way.
#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "metatags/ui/MetaCreatorWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/HtmlView.h"
#include "platform/IniFile.h"
#include "platform/ui/ListItems.h"
#include "platform/TextLines.h"
#include "recordfile/ui/RDBView.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRecord.h"
#include "workbench/NameListFile.h"
#include "workbench/ui/Program.h"
#include "workbench/SubmissionRun.h"

#include "tests/support/CloseInLoop.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/StrictAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Flattens every box that Dialogs recorded into one "caption: text" string per box, in the order
// shown, so whole-list comparisons check order as well as wording and failure messages can print
// them joined by newlines; a box captioned "Brevane Tallix" with text "Cannot open file X" becomes
// "Brevane Tallix: Cannot open file X".
QStringList captions()
{
    QStringList out;
    for (const auto &box : Dialogs::ShownBoxes())
        out.append(box.caption + QStringLiteral(": ") + box.text);
    return out;
}

// Each test owns a loopback HTTP server, a fresh copy of the program folder and the program
// itself; the test starts the program with StartTestProgram, and TearDown resets it before the
// fixture's members are destroyed.
class ProgramTest : public ::testing::Test
{
protected:
    // Boxes recorded by an earlier test are cleared, and the server's default reply hangs, so no
    // transfer in these tests ends because it got an answer.
    void SetUp() override
    {
        Dialogs::ClearShown();
        ASSERT_TRUE(server.listen());
        server.setDefaultReply(LoopbackHttpServer::Reply::hanging());
    }
    // A test that already reset the program leaves an empty pointer here, and resetting it again
    // does nothing.
    void TearDown() override { program.reset(); }

    // Valid only between StartTestProgram and the reset of program; calling it afterwards
    // dereferences a null pointer.
    TTallix &win() { return *program->Tallix; }
    QString native(const char *relative) const
    {
        // Box texts spell paths with the platform's separators, so paths compared against them are
        // converted the same way.
        return QDir::toNativeSeparators(folder.File(QString::fromLatin1(relative)));
    }

    // Runs the event loop as the program's entry does: work starts from inside the loop, the main
    // window is closed once the server holds `requests` requests, and the loop must end by itself.
    // Returns false when the main window is still open or the loop had to be ended from outside: the
    // server never answers, and the transfers' own time limits (the spider's page timer at 30 s the
    // first) lie beyond the wait, so only the close can end them in time.
    bool runAndCloseOnRequests(const std::function<void()> &startWork, int requests)
    {
        // Owns this run's connection and timers, so when the function returns they are
        // disconnected or dropped; without it, lambdas that capture these locals by reference
        // could fire during a later exec().
        QObject scope;
        bool closing = false;
        bool timedOut = false;
        QObject::connect(&server, &LoopbackHttpServer::requestReceived, &scope, [&](int) {
            // Checked on every received request; the closing flag makes the close be scheduled
            // once even when more requests arrive after the threshold is reached.
            if (closing || server.requestCount() < requests)
                return;
            closing = true;
            // The close is posted to the loop instead of being done inside the server's signal, so
            // it runs from the event loop just as a user's close would.
            QTimer::singleShot(0, &win(), [this] {
                Dialogs::ClearShown(); // what the work asked before the close is not the close's
                win().close();
            });
        });
        // Posted rather than called, so the work starts from inside exec(); a blocking starter
        // then holds this loop with its own waiting until the close reaches it.
        QTimer::singleShot(0, &scope, startWork);
        // The 25 s guard lies below the spider's 30 s page timer, so a transfer's own time limit
        // can never be what ends the loop; when the guard fires, exec() returns 1 and the result
        // is false.
        QTimer::singleShot(25000, &scope, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        QApplication::exec();
        // True only when the loop ended without the guard and the main window is hidden.
        return !timedOut && !win().isVisible();
    }

    // Ends the program and waits until every connection it held to the server is gone.
    bool endProgram()
    {
        // Destroying the program must drop every connection it held; qWaitFor keeps processing
        // events for up to 30 s until the server counts none open, and returns false otherwise.
        program.reset();
        return QTest::qWaitFor([this] { return server.openConnections() == 0; }, 30000);
    }

    // One engine per path, each answered (or not) by the server.
    void writeEngines(const QStringList &paths)
    {
        // Each path becomes an engine named "engine" plus the path without its slash, so "/e1"
        // becomes "engine1", whose cgi_url points at that server path; a post to that engine
        // therefore arrives as a request for "/e1".
        QStringList lines;
        for (const QString &path : paths) {
            // Starts with kFieldCount empty strings, so every field that is not set below stays
            // empty.
            QStringList f(EngineRecord::kFieldCount);
            f[EngineRecord::Site_Url] = QStringLiteral("http://www.engine.example/");
            f[EngineRecord::cgi_url] = server.url(path);
            f[EngineRecord::Url_Name] = QStringLiteral("url");
            f[EngineRecord::Method] = QStringLiteral("POST");
            lines.append(EngineRecord::BuildLine(QStringLiteral("engine") + path.mid(1), f));
        }
        // The lines are encoded with ByteScrambler before writing, the form in which the engine
        // database is read at start-up.
        folder.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(TextLines::Join(lines)));
    }

    void writeSession(const QString &name)
    {
        // The section header is the session's own name, followed by its url and title.
        folder.Write(QStringLiteral("data/session/%1.vqr").arg(name),
                     ("[" + name + "]\r\nurl=http://www.mysite.example/\r\ntitle=My Site\r\n").toLatin1());
    }

public:
    // Each starter begins one kind of transfer (the rows below name them by member pointer).
    void startSubmissionRun()
    {
        // With Batch unchecked, only the engines from data.vqc are posted for "mysite"; three
        // engines in the row test give the 3 requests its row waits for.
        win().Batch->setChecked(false);
        win().SubList->clear();
        win().SubList->addItem(QStringLiteral("mysite"));
        win().SubStart->click();
    }
    void startSpider()
    {
        win().SiteUrl->setText(server.url(QStringLiteral("/site/")));
        // One Yes is queued for each question expected before the spider starts; the ASSERT then
        // fails if any queued answer was left unused, meaning a question did not appear.
        Dialogs::QueueAnswer(QMessageBox::Yes); // contact info incomplete: go on
        if (win().Ses.catagory->currentText().isEmpty())
            Dialogs::QueueAnswer(QMessageBox::Yes); // no category: go on
        win().MapButton->click();
        ASSERT_EQ(Dialogs::PendingAnswers(), 0);
    }
    void startCrawler()
    {
        // Opens the crawler before its profile window is filled; the queued file name answers the
        // save dialog of FileNew, and only then is the crawl started.
        win().BitBtn2->click();
        TCustomQ &profile = *program->CustomQ;
        profile.Terms1->setPlainText(QStringLiteral("free"));
        profile.Terms2->setPlainText(QStringLiteral("links"));
        profile.Bonus1->setPlainText(QStringLiteral("ffa"));
        profile.Bonus2->setPlainText(QStringLiteral("page"));
        profile.Csec->setText(QStringLiteral("30"));
        Dialogs::QueueFileName(folder.File(QStringLiteral("data/custom/closing.cqv")));
        program->FFA_Crawler->FileNew->click();
        program->FFA_Crawler->SubStart->click();
    }
    void startMetaDownload()
    {
        win().Meta->click();
        TMeta_Creator &meta = *program->Meta_Creator;
        // Selects the online-document source, so Button1 fetches the page at the server's
        // /doc.htm.
        meta.SelectDoc->setChecked(true);
        meta.OnlineDoc->setChecked(true);
        meta.urllist->setText(server.url(QStringLiteral("/doc.htm")));
        meta.Button1->click();
    }
    // The blocking ones: each returns only once its transfer has ended.
    void startExtractor()
    {
        // Blocks until its transfer ends, so in the combined test it cannot come before the
        // asynchronous starters.
        win().Edit1->setText(server.url(QStringLiteral("/form.htm")));
        win().Startda->click();
    }
    // Also blocking; the update host comes from kvn.ini, which the tests point at the server.
    void startUpdate() { win().UpdateButton->click(); }
    // Two batches before the engines: the close comes during the first post.
    void startBatchPosts()
    {
        // Converted to bytes because the batch list is assembled as raw bytes.
        const QByteArray action = server.url(QStringLiteral("/batch")).toLatin1();
        QByteArray list = "[count]\r\ncount=2\r\ncount2=0\r\n[batchlist]\r\nNetwork=\r\n"
                          "[batchsites]\r\nnet=\r\nnet2=\r\n";
        // Two batch entries, net and net2, each posting to the server's /batch; the row waits for
        // only 1 request, so the close arrives during the first post and the second batch and the
        // engines must never go out.
        for (const char *name : {"net", "net2"}) {
            list += QByteArray("[") + name + "]\r\nsite=http://www.example.com/" + name +
                    "/\r\ncgiur=" + action + "\r\nurl=url\r\n";
            folder.Write(QStringLiteral("data/%1.vqc").arg(QString::fromLatin1(name)), "2\r\n");
        }
        folder.Write(QStringLiteral("data/batch.vqr"), list);
        win().SubList->clear();
        win().SubList->addItem(QStringLiteral("mysite"));
        win().Batch->setChecked(true);
        win().SubStart->click();
    }
    void startSourceViewer()
    {
        // The page to view comes from the Site_Url field, here set to the server's /source.htm.
        win().FieldEdit(EngineRecord::Site_Url)->setText(server.url(QStringLiteral("/source.htm")));
        win().VSource->click();
    }

protected:
    // Destroyed in reverse order: program first, then the folder copy, then the server.
    LoopbackHttpServer server;
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

// Opens the META creator, the crawler and its profile window, then closes the main window from
// inside the loop; the 1000-request threshold is never reached, so only that close can end the
// loop before the guard fires.
TEST_F(ProgramTest, ClosingTheMainWindowEndsTheLoopWhileOtherWindowsAreOpen)
{
    program = StartTestProgram();
    // Start-up on the intact folder copy must show no box; any boxes that do appear are printed
    // with the failure.
    ASSERT_TRUE(captions().isEmpty()) << captions().join(u'\n').toStdString();
    EXPECT_TRUE(runAndCloseOnRequests(
        [this] {
            win().Meta->click();
            win().BitBtn2->click();
            program->FFA_Crawler->Customize->click();
            ASSERT_TRUE(program->Meta_Creator->isVisible());
            ASSERT_TRUE(program->CustomQ->isVisible());
            win().close();
        },
        1000));
    EXPECT_FALSE(win().isVisible());
    EXPECT_TRUE(captions().isEmpty()) << captions().join(u'\n').toStdString();
}

// The second window ignores every close, yet closing the main window must still end the program,
// and that window must be asked to close exactly once.
TEST_F(ProgramTest, AWindowThatRefusesItsCloseCannotKeepTheProgramWithoutItsMainWindow)
{
    // A window that turns its close down, as one with a question answered Cancel would.
    class Refusing : public QWidget
    {
    public:
        int closes = 0;

    protected:
        void closeEvent(QCloseEvent *event) override
        {
            // Counts each close request and ignores it, so the window would stay open if nothing
            // else ended the program.
            ++closes;
            event->ignore();
        }
    };
    program = StartTestProgram();
    Refusing other;
    other.show();
    win().show();
    StrictAnswers strict;
    EXPECT_TRUE(CloseEndsTheProgram(win()));
    EXPECT_FALSE(win().isVisible());
    EXPECT_EQ(other.closes, 1) << "the other windows are asked to close";
}

TEST_F(ProgramTest, ClosingWithATransferInFlightEndsQuietly)
{
    // Three engines, so the submission row's 3 requests are one post per engine.
    writeEngines({QStringLiteral("/e1"), QStringLiteral("/e2"), QStringLiteral("/e3")});
    writeSession(QStringLiteral("mysite"));
    // An empty ignore list, so none of the three engines is left out of the run.
    folder.Write(QStringLiteral("data/exclude.tmp"), "");
    const struct Row
    {
        const char *name;
        void (ProgramTest::*start)();
        int requests;
    } rows[] = {
        {"submission run", &ProgramTest::startSubmissionRun, 3},
        {"site spider", &ProgramTest::startSpider, 1},
        {"crawler", &ProgramTest::startCrawler, 1},
        {"META download", &ProgramTest::startMetaDownload, 1},
        {"auto extractor", &ProgramTest::startExtractor, 1},
        {"database update", &ProgramTest::startUpdate, 1},
        {"page-source viewer", &ProgramTest::startSourceViewer, 1},
        {"batch posts", &ProgramTest::startBatchPosts, 1},
    };
    IniFile kvn(folder.File(QStringLiteral("kvn.ini")));
    // Points both the update host and the crawler's search host at the loopback server, so those
    // transfers also hang there.
    kvn.WriteString(QStringLiteral("Update"), QStringLiteral("Host"), server.hostPort());
    kvn.WriteString(QStringLiteral("Crawler"), QStringLiteral("SearchHost"), server.hostPort());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The previous start made the reports folder current.
        QDir::setCurrent(folder.Path());
        Dialogs::ClearShown();
        // Each row counts only its own requests.
        server.clearRequests();
        // Each row starts a fresh program, so a close in one row cannot carry over into the next.
        program = StartTestProgram();
        ASSERT_TRUE(captions().isEmpty()) << captions().join(u'\n').toStdString();

        // Calls the row's starter through its member pointer on this fixture.
        EXPECT_TRUE(runAndCloseOnRequests([this, &row] { (this->*row.start)(); }, row.requests));
        EXPECT_TRUE(captions().isEmpty()) << captions().join(u'\n').toStdString();
        // Nothing more goes out once the window is closed.
        EXPECT_EQ(server.requestCount(), row.requests);
        // Checked for every row, not only the submission run: after the close the run holds no
        // transfer in flight and is back to Idle.
        EXPECT_TRUE(win().Run->InFlight().empty());
        EXPECT_EQ(win().Run->state(), SubmissionRun::State::Idle);
        // Every connection of this row must be gone before the next row's program talks to the
        // same server.
        EXPECT_TRUE(endProgram());
    }
}

TEST_F(ProgramTest, ClosingWithEveryWindowBusyAtOnceEndsQuietly)
{
    writeEngines({QStringLiteral("/e1"), QStringLiteral("/e2")});
    writeSession(QStringLiteral("mysite"));
    IniFile kvn(folder.File(QStringLiteral("kvn.ini")));
    kvn.WriteString(QStringLiteral("Update"), QStringLiteral("Host"), server.hostPort());
    kvn.WriteString(QStringLiteral("Crawler"), QStringLiteral("SearchHost"), server.hostPort());
    program = StartTestProgram();
    // The asynchronous transfers first, then a blocking one that holds the loop until the close.
    EXPECT_TRUE(runAndCloseOnRequests(
        [this] {
            startSubmissionRun();
            startSpider();
            startCrawler();
            startMetaDownload();
            startUpdate();
        },
        6));
    EXPECT_TRUE(captions().isEmpty()) << captions().join(u'\n').toStdString();
    EXPECT_TRUE(endProgram());
    // Nothing half-received is left behind: neither the update archive nor the META download.
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("data/tallix.vqc"))));
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("reports/temp.txt"))));
}

TEST_F(ProgramTest, ADamagedProgramFolderIsReportedAtStartAndNeverCrashes)
{
    const struct Row
    {
        const char *name;
        const char *removed;  // a file or folder taken away ...
        const char *garbage;  // ... or filled with bytes that are no such file
        const char *expected; // the failure box text, empty when start-up goes on silently
        bool engines;         // engines were listed before the failure
        bool icon;            // the window icon was loaded
    } rows[] = {
        {"missing engine database", "data/data.vqc", nullptr, "Cannot open file %1", false, true},
        {"missing logo", "lmrlogo.bmp", nullptr, "Cannot open file %1", true, true},
        {"damaged logo", nullptr, "lmrlogo.bmp", "Cannot open file %1", true, true},
        {"missing icon", "lmrico.ico", nullptr, "Cannot open file %1", true, false},
        {"missing ignore list", "data/exclude.tmp", nullptr, "", true, true},
        {"missing session list", "data/session/session.vqr", nullptr, "", true, true},
        {"missing category table", "data/catagory.vqr", nullptr, "", true, true},
        {"missing batch list", "data/batch.vqr", nullptr, "", true, true},
        {"missing settings", "kvn.ini", nullptr, "", true, true},
        {"missing reports folder", "reports", nullptr, "", true, true},
        {"damaged engine database", nullptr, "data/data.vqc", "", true, true},
        {"damaged session list", nullptr, "data/session/session.vqr", "", true, true},
    };
    // A fixed formula fills the 4096 junk bytes, so every run writes the same garbage.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(static_cast<char>((i * 7919) & 0xff));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProgramFolderCopy damaged;
        // A row sets exactly one of removed and garbage; the other is null.
        const char *file = row.removed ? row.removed : row.garbage;
        // The reports row names a folder, which a file removal would not delete, so folders are
        // removed recursively.
        if (row.removed && QFileInfo(damaged.File(QString::fromLatin1(file))).isDir())
            QDir(damaged.File(QString::fromLatin1(file))).removeRecursively();
        else if (row.removed)
            damaged.Remove(QString::fromLatin1(file));
        else
            damaged.Write(QString::fromLatin1(file), junk);
        Dialogs::ClearShown();
        program = StartTestProgram();

        // An empty expected text means start-up must show no box at all.
        if (*row.expected == '\0') {
            EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << captions().join(u'\n').toStdString();
        } else {
            // Exactly one box: its caption is the program name and its text is the row's pattern
            // with the damaged path, e.g. "Cannot open file " followed by the native path of
            // data/data.vqc.
            ASSERT_EQ(Dialogs::ShownBoxes().size(), 1) << captions().join(u'\n').toStdString();
            EXPECT_EQ(Dialogs::ShownBoxes()[0].caption, QStringLiteral("Brevane Tallix"));
            EXPECT_EQ(Dialogs::ShownBoxes()[0].text,
                      QString::fromLatin1(row.expected)
                          .arg(QDir::toNativeSeparators(damaged.File(QString::fromLatin1(file)))));
        }
        // KeyList is filled only when engines were listed before the failure; per its row, the
        // damaged engine database still lists some.
        EXPECT_EQ(win().KeyList->count() > 0, row.engines);
        EXPECT_EQ(!win().windowIcon().isNull(), row.icon);
        EXPECT_TRUE(win().isVisible());
        // The crawler window must carry the same icon as the main window, also in the row where
        // the icon file is missing.
        EXPECT_EQ(program->FFA_Crawler->windowIcon().cacheKey(), win().windowIcon().cacheKey());

        // The other windows still open from a partly set-up main window.
        Dialogs::ClearShown();
        win().Meta->click();
        EXPECT_TRUE(program->Meta_Creator->isVisible());
        win().BitBtn2->click();
        EXPECT_TRUE(program->FFA_Crawler->isVisible());
        // The crawler takes its folder from the damaged copy, not from the fixture's own folder.
        EXPECT_EQ(program->FFA_Crawler->Pathtxt->text(), damaged.Path());
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << captions().join(u'\n').toStdString();
        program.reset();
    }
}

TEST_F(ProgramTest, AFailedStartStepNeverCostsTheUsersListsOrSubmitsAnIgnoredEngine)
{
    const struct Row
    {
        const char *name;
        const char *removed;
        const char *box; // the failure box, "" when start-up goes on silently
        QStringList listedAtStart;
        QStringList ignoredAfter; // the ignore list once engine2 was ignored
        QList<QByteArray> submitted;
    } rows[] = {
        {"help page",
         "help/help.htm",
         "Can't locate file: %1",
         {"engine2", "engine3"},
         {"engine1", "engine2", "OldName"},
         {"/e3"}},
        {"engine database",
         "data/data.vqc",
         "Cannot open file %1",
         {},
         {"engine1", "engine2", "OldName"},
         {"/e3"}},
        {"logo",
         "lmrlogo.bmp",
         "Cannot open file %1",
         {"engine2", "engine3"},
         {"engine1", "engine2", "OldName"},
         {"/e3"}},
        {"icon",
         "lmrico.ico",
         "Cannot open file %1",
         {"engine2", "engine3"},
         {"engine1", "engine2", "OldName"},
         {"/e3"}},
        {"reports folder", "reports", "", {"engine2", "engine3"}, {"engine1", "engine2", "OldName"}, {"/e3"}},
        {"ignore list",
         "data/exclude.tmp",
         "",
         {"engine1", "engine2", "engine3"},
         {"engine2"},
         {"/e1", "/e3"}},
    };
    // Every post is answered with a 302 and an empty body, so the run's posts get replies and the
    // run can reach Idle.
    server.setDefaultReply(LoopbackHttpServer::Reply::text(302, "Found", ""));
    QStringList engines;
    for (const char *path : {"/e1", "/e2", "/e3"}) {
        QStringList f(EngineRecord::kFieldCount);
        f[EngineRecord::Site_Url] = QStringLiteral("http://www.engine.example/");
        f[EngineRecord::cgi_url] = server.url(QString::fromLatin1(path));
        f[EngineRecord::Url_Name] = QStringLiteral("url");
        f[EngineRecord::Method] = QStringLiteral("POST");
        // The digit after "/e" becomes the name, so "/e2" makes "engine2".
        engines.append(EngineRecord::BuildLine(QStringLiteral("engine") + QChar::fromLatin1(path[2]), f));
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProgramFolderCopy user;
        user.Write(QStringLiteral("data/data.vqc"), ByteScrambler::Encode(TextLines::Join(engines)));
        user.Write(QStringLiteral("data/engines.vqc"), ByteScrambler::Encode(TextLines::Join(engines)));
        user.Write(QStringLiteral("data/session/session.vqr"),
                   "[List]\r\n0=Acme\r\n1=Beta\r\n[Session]\r\nCount=1\r\n");
        for (const char *name : {"Acme", "Beta"})
            user.Write(QStringLiteral("data/session/%1.vqr").arg(QLatin1String(name)),
                       QByteArray("[") + name + "]\r\nurl=http://www." + name + ".example/\r\n");
        // The ignore list names engine1 and OldName, which is no engine, so engine2 and engine3
        // are listed whenever the list was read; OldName must survive each later write of the
        // file.
        user.Write(QStringLiteral("data/exclude.tmp"), "engine1\r\nOldName\r\n");
        const QString removed = user.File(QString::fromLatin1(row.removed));
        // The reports row removes a folder; every other row removes a single file.
        if (QFileInfo(removed).isDir())
            QDir(removed).removeRecursively();
        else
            QFile::remove(removed);
        Dialogs::ClearShown();
        server.clearRequests();
        program = StartTestProgram();

        if (*row.box == '\0') {
            EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << captions().join(u'\n').toStdString();
            // When no box appears, start-up put the removed item back, e.g. an empty ignore list
            // or the reports folder.
            EXPECT_TRUE(QFileInfo::exists(removed));
        } else {
            ASSERT_EQ(Dialogs::ShownBoxes().size(), 1) << captions().join(u'\n').toStdString();
            // The pattern is filled with the removed path in native form, e.g. "Can't locate file:
            // " and the path of help/help.htm.
            EXPECT_EQ(Dialogs::ShownBoxes()[0].text,
                      QString::fromLatin1(row.box).arg(QDir::toNativeSeparators(removed)));
        }
        // The later steps ran: the user's lists are loaded.
        EXPECT_EQ(ListTexts(win().SesList), QStringList({"Acme", "Beta"}));
        EXPECT_EQ(ListTexts(win().SesList2), QStringList({"Acme", "Beta"}));
        // Without the ignore list, all three engines are listed; with it, engine1 is left out; the
        // engine-database row expects no engines listed at start.
        EXPECT_EQ(ListTexts(win().KeyList), row.listedAtStart);
        EXPECT_EQ(ListTexts(win().EngineList), row.listedAtStart);
        EXPECT_GT(win().ListBox3->count(), 0);
        EXPECT_GT(win().Cat_Type->count(), 0);

        // A new session joins the earlier ones.
        Dialogs::ClearShown();
        win().Ses.Session_Name->setText(QStringLiteral("New"));
        win().Ses.urllist->setText(QStringLiteral("http://www.new.example/"));
        win().SiteAdd->click();
        // The session list is rewritten with the new name appended, so Acme and Beta stay in front
        // of New.
        EXPECT_EQ(NameListFile(user.File(QStringLiteral("data/session/session.vqr"))).Read(),
                  QStringList({"Acme", "Beta", "New"}));

        // One more engine is ignored; the earlier names stay in the file.
        win().EngineCk->click();
        // Only engine2 ends up selected, so SpeedButton1 adds exactly that name to the ignore
        // list.
        for (int i = 0; i < win().EngineList->count(); ++i)
            win().EngineList->item(i)->setSelected(win().EngineList->item(i)->text() ==
                                                   QLatin1String("engine2"));
        win().SpeedButton1->click();
        // Rows that kept the ignore list expect engine1, engine2 and OldName; the row that removed
        // it expects engine2 alone.
        EXPECT_EQ(TextLines::Split(user.Read(QStringLiteral("data/exclude.tmp"))), row.ignoredAfter);
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << captions().join(u'\n').toStdString();

        // The run submits to none of the ignored engines.
        win().SubList->clear();
        win().SubList->addItem(QStringLiteral("New"));
        win().SubStart->click();
        // Waits up to 60 s for the run to reach Idle, sleeping in 20 ms waits for events so the
        // replies can be handled.
        QDeadlineTimer deadline(60000);
        while (win().Run->state() != SubmissionRun::State::Idle && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Without Idle, the requests below could still be growing, so the test stops here.
        ASSERT_EQ(win().Run->state(), SubmissionRun::State::Idle);
        QList<QByteArray> submitted;
        for (const auto &request : server.requests())
            submitted.append(request.target);
        // Posts may reach the server in any order, so the targets are sorted before being compared
        // with the sorted expectation.
        std::sort(submitted.begin(), submitted.end());
        // Ignored engines are never posted: only /e3 when the ignore list held engine1 and
        // engine2, /e1 and /e3 when it held engine2 alone.
        EXPECT_EQ(submitted, row.submitted);
        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << captions().join(u'\n').toStdString();
        program.reset();
    }
}

TEST_F(ProgramTest, LaunchersRepeatEveryStepAndStopAtTheFirstFailure)
{
    // A one-entry META session list, so the first launch must show exactly "shop".
    folder.Write(QStringLiteral("data/meta/meta.vqr"), "[List]\r\n0=shop\r\n");
    program = StartTestProgram();
    TMeta_Creator &meta = *program->Meta_Creator;
    win().Meta->click();
    EXPECT_EQ(ListTexts(meta.SesList), QStringList{QStringLiteral("shop")});
    EXPECT_TRUE(meta.Help1->CurrentFile().endsWith(QStringLiteral("help/meta.htm")));
    EXPECT_EQ(meta.windowIcon().cacheKey(), win().windowIcon().cacheKey());
    meta.close();

    // A missing help page: the list is re-read, then the creator stays hidden.
    folder.Write(QStringLiteral("data/meta/meta.vqr"), "[List]\r\n0=shop\r\n1=blog\r\n");
    folder.Remove(QStringLiteral("help/meta.htm"));
    win().Meta->click();
    EXPECT_EQ(ListTexts(meta.SesList), (QStringList{QStringLiteral("shop"), QStringLiteral("blog")}));
    EXPECT_FALSE(meta.isVisible());
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text, QStringLiteral("Can't locate file: ") + native("help/meta.htm"));

    // The crawler: folder, window, then the profile store bound to the folder's container.
    win().BitBtn2->click();
    EXPECT_TRUE(program->FFA_Crawler->isVisible());
    EXPECT_EQ(program->FFA_Crawler->Pathtxt->text(), folder.Path());
    // The first crawler launch binds the profile store to setting.set in the program folder and
    // creates that file.
    EXPECT_EQ(QDir::toNativeSeparators(program->CustomQ->CRDB1->FileName()), native("setting.set"));
    EXPECT_TRUE(QFile::exists(folder.File(QStringLiteral("setting.set"))));

    // A container that cannot be opened leaves the crawler shown, unbound, with the failure box.
    program->FFA_Crawler->close();
    // Clearing the binding makes the next launch bind again, this time to a file that is no
    // container.
    program->CustomQ->CRDB1->SetFileName(QString());
    folder.Write(QStringLiteral("setting.set"), "not a container");
    Dialogs::ClearShown();
    win().BitBtn2->click();
    EXPECT_TRUE(program->FFA_Crawler->isVisible());
    // The crawler is still shown, and exactly one box reports the container failure.
    EXPECT_EQ(Dialogs::ShownBoxes().size(), 1) << captions().join(u'\n').toStdString();
}

TEST_F(ProgramTest, TheMainWindowCarriesItsNamedControlsAndCaptions)
{
    program = StartTestProgram();
    // Each of these object names must resolve to a child widget of the main window; the failure
    // message names the missing control.
    for (const char *name :
         {"Panel1",   "Website",    "ProPanel1",   "Clock",    "TabbedNotebook1", "Image1",
          "NameList", "ValueList",  "SesList",     "SesList2", "SubList",         "ListBox3",
          "Bcount",   "EngineList", "ExcludeList", "reports",  "Lite1",           "KeyList",
          "Loaded",   "Cat_List",   "Help1",       "Speed"}) {
        EXPECT_NE(win().findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    }
    const struct
    {
        const char *name;
        const char *caption;
    } rows[] = {
        {"Label6", "Submitting Url:"},
        {"Meta", "MetaTags"},
        {"SiteHelp", "Help"},
        {"SessionHelp", "Help"},
        {"SubHelp", "Help"},
        {"ResHelp", "Help"},
        {"BaseHelp", "Help"},
        {"VSource", "Source"},
        {"BitBtn2", "Crawler"},
        {"UpdateButton", "DB Update"},
        {"EngineCk", "Search Engines"},
        {"Drovin", "Classifieds/FFA's"},
        {"RadioButton1", "All Engines"},
        {"Custom", "Custom Database"},
        {"Batch", "Include batch  Submissions"},
        {"GenReport", "Generate Reports"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto *control = win().findChild<QWidget *>(QString::fromLatin1(row.name));
        auto *button = qobject_cast<QAbstractButton *>(control);
        auto *label = qobject_cast<QLabel *>(control);
        // Each captioned control is a button or a label, and its text must match exactly,
        // including the two spaces in "Include batch  Submissions".
        ASSERT_TRUE(button || label);
        EXPECT_EQ(button ? button->text() : label->text(), QString::fromLatin1(row.caption));
    }
    // Checks the start-up states: reports on, the batch box hidden, the name and value lists
    // hidden, and the clock already showing text.
    EXPECT_TRUE(win().GenReport->isChecked());
    EXPECT_TRUE(win().Batch->isHidden());
    EXPECT_TRUE(win().NameList->isHidden());
    EXPECT_TRUE(win().ValueList->isHidden());
    EXPECT_FALSE(win().Clock->text().isEmpty());
}

TEST_F(ProgramTest, StartingInAForeignFolderTakesEveryPathFromIt)
{
    QTemporaryDir elsewhere;
    // The current folder is an empty temporary one, so every program file is missing there.
    QDir::setCurrent(elsewhere.path());
    program = StartTestProgram();
    // Each missing file is reported; the reports folder is made.
    const auto at = [&elsewhere](const char *relative) {
        return QDir::toNativeSeparators(elsewhere.path() + QLatin1String(relative));
    };
    // Five boxes, in this order: help page, engine database, logo, icon, then the ignore list that
    // cannot be created; a missing reports folder is made silently.
    EXPECT_EQ(captions(), QStringList({"Brevane Tallix: Can't locate file: " + at("/help/help.htm"),
                                       "Brevane Tallix: Cannot open file " + at("/data/data.vqc"),
                                       "Brevane Tallix: Cannot open file " + at("/lmrlogo.bmp"),
                                       "Brevane Tallix: Cannot open file " + at("/lmrico.ico"),
                                       "Brevane Tallix: Cannot create file " + at("/data/exclude.tmp")}));
    EXPECT_TRUE(QFileInfo(elsewhere.path() + QStringLiteral("/reports")).isDir());
    // The program's folder is the current folder at start, not the fixture's copy.
    EXPECT_EQ(win().ProgramFolder(), elsewhere.path());
    EXPECT_EQ(win().KeyList->count(), 0);

    // The launchers look there too: no META help page, and the profile container is made there.
    Dialogs::ClearShown();
    // The META launcher looks for its help page in the same foreign folder and stops with one box.
    win().Meta->click();
    EXPECT_FALSE(program->Meta_Creator->isVisible());
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes()[0].text,
              QStringLiteral("Can't locate file: ") +
                  QDir::toNativeSeparators(elsewhere.path() + QStringLiteral("/help/meta.htm")));
    win().BitBtn2->click();
    EXPECT_EQ(program->FFA_Crawler->Pathtxt->text(), elsewhere.path());
    // The crawler also takes its folder from there and creates its profile container in it.
    EXPECT_TRUE(QFile::exists(elsewhere.path() + QStringLiteral("/setting.set")));
    program.reset();
    // Restores the fixture's folder as current once the program is gone, before the temporary
    // folder is deleted when elsewhere leaves scope.
    QDir::setCurrent(folder.Path());
}
