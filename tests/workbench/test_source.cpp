/*
 * Tests the source viewer that the main window opens from its source button. Each test points a
 * loopback HTTP server at a path, fills in the engine's name and site URL, and clicks the button.
 * It then checks the viewer's text box, status panel, Abort button and the message boxes that
 * Dialogs records. The fixture starts a fresh program for each test from a copied program folder,
 * and it clears recorded boxes both before and after start-up so that only boxes raised by the
 * test's own clicks are counted. Slow and hanging replies, hooks on the HTTP client's signals and
 * zero-delay timers let a test act while a fetch is still running, and the checks after each click
 * assume the click returns once the fetch has ended.
 */
#include "colormemo/ui/ColorMemo.h"
#include "colormemo/ColorRuleSets.h"
#include "platform/ui/Dialogs.h"
#include "platform/HttpCli.h"
#include "workbench/ui/MainWindow.h"
#include "workbench/EngineRecord.h"
#include "workbench/ui/Program.h"
#include "workbench/ui/SourceViewer.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Calls a function whenever the watched widget's enabled state changes.
class EnabledWatch : public QObject
{
public:
    // No parent is set, so the caller keeps the watch alive for as long as changes should be
    // reported, as the stack variable in the first test does.
    EnabledWatch(QWidget *widget, std::function<void()> onChange) : m_onChange(std::move(onChange))
    {
        widget->installEventFilter(this);
    }
    // Returning false lets the event go on to the widget. EnabledChange arrives after the state
    // has changed, so isEnabled() inside the callback already gives the new state.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            m_onChange();
        return false;
    }

private:
    std::function<void()> m_onChange;
};

// Positions are document-wide and are turned into offsets within the block by subtracting the
// block's start. For example, in a block starting at 0, pos 5 falls in a range with start 5 and
// length 6 because 5 <= 5 < 11. When several ranges cover pos, the last one listed wins, and
// nullopt means no range covers it.
std::optional<QColor> colourAt(const TColorMemo &memo, int pos)
{
    const QTextBlock b = memo.document()->findBlock(pos);
    std::optional<QColor> found;
    for (const auto &f : b.layout()->formats())
        if (f.start <= pos - b.position() && pos - b.position() < f.start + f.length)
            found = f.format.foreground().color();
    return found;
}

// Makes a 200 reply that asks for the body in 50-byte chunks 40 ms apart, so a fetch stays in
// progress long enough for a test to act mid-download. pageLines(100) is 1590 bytes and so takes
// 32 chunks.
LoopbackHttpServer::Reply slowReply(const QByteArray &body)
{
    LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::text(200, "OK", body);
    reply.bodyChunkBytes = 50;
    reply.chunkDelayMs = 40;
    return reply;
}

QByteArray pageLines(int count)
{
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += "<p>line " + QByteArray::number(i) + "</p>\r\n";
    return body;
}

class SourceViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // server.url() is used by every test, so the fixture stops at once if the server cannot
        // listen.
        ASSERT_TRUE(server.listen());
        Dialogs::ClearShown();
    }
    // This ends the program before the other members go. Tests that reset it themselves leave a
    // null pointer, which reset accepts.
    void TearDown() override { program.reset(); }

    void start()
    {
        // A started program leaves its reports folder current; every start begins in the program folder.
        QDir::setCurrent(folder.Path());
        // The second ClearShown drops any boxes raised while the program was starting up.
        program = StartTestProgram();
        Dialogs::ClearShown();
    }
    // win() and viewer() dereference the program, so they are valid only after start().
    TTallix &win() { return *program->Tallix; }
    TSource &viewer() { return *program->Source; }
    // Panel 1 holds the changing status text, while panel 0 holds the fixed "Status:" label.
    QString status() { return viewer().StatusPanels[1]->text(); }

    // Fills the main window's name and site URL fields. The tests expect the viewer's label and
    // the requested address to follow these two fields.
    void showEngine(const QString &name, const QString &url)
    {
        win().Site_Name->setText(name);
        win().FieldEdit(EngineRecord::Site_Url)->setText(url);
    }
    // The button is looked up by object name on each call.
    void clickSource() { win().findChild<QPushButton *>(QStringLiteral("VSource"))->click(); }
    QStringList boxTexts()
    {
        QStringList texts;
        for (const Dialogs::Shown &box : Dialogs::ShownBoxes())
            texts << box.text;
        return texts;
    }

    LoopbackHttpServer server;
    // start() makes this folder current, and the proxy test rewrites kvn.ini in it between program
    // starts.
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

TEST_F(SourceViewerTest, APageIsShownWithTheStatusOfEachStep)
{
    const QByteArray body = "<html>\r\n<form action=x>\r\n</html>\r\n";
    server.setReply("/form", LoopbackHttpServer::Reply::text(200, "OK", body));
    start();
    showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/form")));

    // What the status panel says as Abort is switched and as each client event has been handled.
    QStringList statuses;
    EnabledWatch watch(viewer().Abort, [&] {
        statuses << (viewer().Abort->isEnabled() ? QStringLiteral("Abort on: ")
                                                 : QStringLiteral("Abort off: ")) +
                        status();
    });
    const auto record = [&] { statuses << status(); };
    QObject::connect(viewer().HttpGet, &THttpCli::OnCommand, viewer().HttpGet, record);
    QObject::connect(viewer().HttpGet, &THttpCli::OnDocData, viewer().HttpGet, record);
    QObject::connect(viewer().HttpGet, &THttpCli::OnRequestDone, viewer().HttpGet, record);

    clickSource();

    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << boxTexts().join(u'|').toStdString();
    EXPECT_TRUE(viewer().isVisible());
    EXPECT_EQ(viewer().windowTitle(), QStringLiteral("Source"));
    // Equal cache keys show the viewer uses the same icon as the main window.
    EXPECT_EQ(viewer().windowIcon().cacheKey(), win().windowIcon().cacheKey());
    EXPECT_EQ(viewer().Label2->text(), QStringLiteral("alpha"));
    // Lines() gives the lines without their CRLF endings and with no trailing empty line.
    EXPECT_EQ(viewer().SourceBox->Lines(),
              (QStringList{QStringLiteral("<html>"), QStringLiteral("<form action=x>"),
                           QStringLiteral("</html>")}));
    EXPECT_EQ(viewer().StatusPanels[0]->text(), QStringLiteral("Status:"));
    // The first two entries are Abort turning on and the command event, at least one data event
    // follows, and the last two are request done and Abort turning off. The body is 34 bytes, so
    // the data status reads "Loading Source (34)".
    ASSERT_GE(statuses.size(), 5);
    EXPECT_EQ(statuses.first(), QStringLiteral("Abort on: Contacting.. alpha"));
    EXPECT_EQ(statuses.at(1), QStringLiteral("Connected..."));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Loading Source (%1)").arg(body.size())));
    EXPECT_EQ(statuses.at(statuses.size() - 2), QStringLiteral("Done..OK"));
    EXPECT_EQ(statuses.last(), QStringLiteral("Abort off: Done..OK"));
    EXPECT_EQ(status(), QStringLiteral("Done..OK"));

    ASSERT_EQ(server.requestCount(), 1);
    const LoopbackHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.requestLine, QByteArray("GET /form HTTP/1.0"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible)"));
    EXPECT_EQ(request.header("Accept"),
              QByteArray("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
    EXPECT_FALSE(request.hasHeader("Pragma"));
}

TEST_F(SourceViewerTest, AFailedFetchShowsWhatArrivedThenTheFailureBox)
{
    // Listening takes a free port and closing it leaves nothing there, so a connection to that
    // port is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    server.setReply("/missing", LoopbackHttpServer::Reply::text(404, "Not Found", "<h1>Gone</h1>\r\n"));
    server.setReply("/broken", LoopbackHttpServer::Reply::text(500, "Server Error", "<p>oops</p>\r\n"));

    struct Row
    {
        const char *name;
        QString url;
        QStringList shown;
        QString message; // empty: the client's own text, whatever it is
        QString status;  // empty: "Failed.." and the client's own failure text
    };
    // Only the 404 and 500 rows reach the loopback server. The refused row and the non-HTTP row
    // never do, and the non-HTTP row's status is built from the client's own error text.
    const Row rows[] = {
        {"404 page",
         server.url(QStringLiteral("/missing")),
         {QStringLiteral("<h1>Gone</h1>")},
         QStringLiteral("Not Found"),
         QStringLiteral("Failed..404 Not Found")},
        {"500 page",
         server.url(QStringLiteral("/broken")),
         {QStringLiteral("<p>oops</p>")},
         QStringLiteral("Server Error"),
         QStringLiteral("Failed..500 Server Error")},
        {"refused connection", refusedUrl, {}, QString(), QStringLiteral("Failed..Connection refused")},
        {"not an http address", QStringLiteral("ftp://127.0.0.1/file"), {}, QString(), QString()},
    };
    start();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Dialogs::ClearShown();
        // Leftover text makes even the rows that receive nothing change the box, because it must
        // end up empty. If the text never changed, boxesWhenShown would stay -1 and fail.
        viewer().SourceBox->SetText(QStringLiteral("left from before"));
        showEngine(QStringLiteral("alpha"), row.url);
        // The source must be in the box before the failure box comes up.
        qsizetype boxesWhenShown = -1;
        const auto connection = QObject::connect(viewer().SourceBox, &QPlainTextEdit::textChanged,
                                                 [&] { boxesWhenShown = Dialogs::ShownBoxes().size(); });

        clickSource();
        // The lambda captures this iteration's local, so it must not run after the loop moves on.
        QObject::disconnect(connection);

        EXPECT_EQ(viewer().SourceBox->Lines(), row.shown);
        EXPECT_EQ(boxesWhenShown, 0);
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        const Dialogs::Shown box = Dialogs::ShownBoxes().first();
        EXPECT_EQ(box.caption, QStringLiteral("Brevane Tallix"));
        EXPECT_EQ(box.icon, Dialogs::Icon::Error);
        EXPECT_FALSE(box.text.isEmpty());
        if (!row.message.isEmpty()) {
            EXPECT_EQ(box.text, row.message);
        }
        // A failure never reads as "Done..".
        if (row.status.isEmpty()) {
            EXPECT_EQ(status(), QStringLiteral("Failed..") + viewer().HttpGet->LastErrorText());
        } else {
            EXPECT_EQ(status(), row.status);
        }
        // "Failed.." is 8 characters, so a longer status means some failure text follows it.
        EXPECT_TRUE(status().size() > 8);
        EXPECT_FALSE(viewer().Abort->isEnabled());
    }
    EXPECT_EQ(server.requestCount(), 2) << "only the http pages were asked for";
}

TEST_F(SourceViewerTest, AbortDuringASlowDownloadShowsWhatArrivedThenTheAbortError)
{
    const QByteArray body = pageLines(100);
    server.setReply("/slow", slowReply(body));
    start();
    showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/slow")));
    // Abort is clicked through a zero-delay timer once at least 100 bytes are in, so the click
    // comes from the event loop and not from inside the data handler.
    QObject::connect(viewer().HttpGet, &THttpCli::OnDocData, viewer().Abort, [this] {
        if (viewer().HttpGet->ReceivedBytes() >= 100)
            QTimer::singleShot(0, viewer().Abort, &QPushButton::click);
    });

    clickSource();

    const qint64 arrived = viewer().HttpGet->ReceivedBytes();
    EXPECT_GE(arrived, 100);
    // Fewer bytes than the whole body shows the abort came before the download ended.
    EXPECT_LT(arrived, body.size());
    // The box should hold exactly the bytes received so far, with CRLF turned into newlines and
    // one trailing newline dropped.
    QByteArray expected = body.left(arrived);
    expected.replace("\r\n", "\n");
    EXPECT_EQ(viewer().SourceBox->Text().toLatin1(),
              expected.endsWith('\n') ? expected.chopped(1) : expected);
    ASSERT_EQ(boxTexts(), QStringList{QStringLiteral("Connection aborted on request")});
    EXPECT_EQ(status(), QStringLiteral("Failed..Connection aborted on request"));
    EXPECT_FALSE(viewer().Abort->isEnabled());
}

TEST_F(SourceViewerTest, ASecondClickDuringAFetchIsRefusedAndTheFetchGoesOn)
{
    const QByteArray body = pageLines(20);
    server.setReply("/slow", slowReply(body));
    server.setReply("/other", LoopbackHttpServer::Reply::text(200, "OK", "other\r\n"));
    start();
    showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/slow")));
    bool abortOnAfterRefusal = false;
    bool clickedAgain = false;
    // Only the first data event acts. The second click is deferred to the event loop so it lands
    // while the slow fetch is still running.
    QObject::connect(viewer().HttpGet, &THttpCli::OnDocData, viewer().Abort, [&] {
        if (clickedAgain)
            return;
        clickedAgain = true;
        QTimer::singleShot(0, &win(), [&] {
            showEngine(QStringLiteral("beta"), server.url(QStringLiteral("/other")));
            clickSource();
            // This is read right after the refused click, while the first fetch should still be
            // running.
            abortOnAfterRefusal = viewer().Abort->isEnabled();
        });
    });

    clickSource();

    ASSERT_TRUE(clickedAgain);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("HTTP component is busy")});
    EXPECT_TRUE(abortOnAfterRefusal);
    // Only /slow was fetched, and beta's /other was never requested. The label still shows alpha
    // and the box holds all 20 lines.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(viewer().SourceBox->Lines().size(), 20);
    EXPECT_EQ(viewer().SourceBox->Lines().first(), QStringLiteral("<p>line 0</p>"));
    EXPECT_EQ(viewer().Label2->text(), QStringLiteral("alpha"));
    EXPECT_EQ(status(), QStringLiteral("Done..OK"));
    EXPECT_FALSE(viewer().Abort->isEnabled());
}

TEST_F(SourceViewerTest, TheProxyIsTakenOnlyAsTheProgramStarts)
{
    LoopbackHttpServer proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.setDefaultReply(LoopbackHttpServer::Reply::text(200, "OK", "via proxy\r\n"));
    server.setReply("/page", LoopbackHttpServer::Reply::text(200, "OK", "direct\r\n"));
    // The ini section turns the proxy on with host, port, user name and password.
    const QByteArray proxyOn =
        "[Proxy]\r\nKeyProxy=1\r\nProxyHost=127.0.0.1\r\nProxyPort=" + QByteArray::number(proxy.port()) +
        "\r\nProxyUserName=user\r\nProxyPassword=secret\r\n";

    struct Row
    {
        const char *name;
        bool onAtStart;
        bool switchedOnLater;
        const char *shown;
    };
    const Row rows[] = {
        {"off", false, false, "direct"},
        {"switched on after start-up", false, true, "direct"},
        {"on at start-up", true, false, "via proxy"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row ends the previous program and writes kvn.ini before starting a new one.
        program.reset();
        server.clearRequests();
        proxy.clearRequests();
        folder.Write(QStringLiteral("kvn.ini"),
                     row.onAtStart ? proxyOn : QByteArray("[Proxy]\r\nKeyProxy=0\r\n"));
        start();
        // Turning the proxy on through the window after start-up must still leave the fetch going
        // direct, as the row's expected text says.
        if (row.switchedOnLater) {
            win().RadioButton2->click();
            win().HttpProxy->setText(QStringLiteral("127.0.0.1"));
            win().HttpPort->setText(QString::number(proxy.port()));
            ASSERT_TRUE(win().RadioButton2->isChecked());
        }
        showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/page")));

        clickSource();

        EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << boxTexts().join(u'|').toStdString();
        EXPECT_EQ(viewer().SourceBox->Lines(), QStringList{QString::fromLatin1(row.shown)});
        if (row.onAtStart) {
            ASSERT_EQ(proxy.requestCount(), 1);
            // Through the proxy, the request target is the absolute URL, and Basic credentials are
            // built from the ini's user name and password.
            EXPECT_EQ(proxy.requests().first().target, server.url(QStringLiteral("/page")).toLatin1());
            EXPECT_EQ(proxy.requests().first().header("Proxy-Authorization"),
                      "Basic " + QByteArray("user:secret").toBase64());
            EXPECT_EQ(server.requestCount(), 0);
        } else {
            EXPECT_EQ(proxy.requestCount(), 0);
            EXPECT_EQ(server.requestCount(), 1);
        }
    }
}

TEST_F(SourceViewerTest, TheSourceIsColouredByTheViewersRules)
{
    // In Text() the '<' of <form is at 5, position 7 is inside <form, position 1 is plain text,
    // and <option> starts at 21.
    server.setReply("/form",
                    LoopbackHttpServer::Reply::text(200, "OK", "text <form action=x>\r\n<option>\r\n"));
    start();
    showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/form")));

    clickSource();

    const TColorMemo &box = *viewer().SourceBox;
    ASSERT_EQ(box.Lines().size(), 2);
    const auto rules = SourceViewerColorRules();
    // Item 1's default key colour is the colour expected on the <form tag.
    const QColor tagColour = rules->Items(1)->DefKeyColor();
    EXPECT_EQ(colourAt(box, 5), tagColour) << "the < of <form";
    EXPECT_EQ(colourAt(box, 7), tagColour) << "inside <form";
    EXPECT_EQ(colourAt(box, 1), std::nullopt) << "plain text";
    const int option = static_cast<int>(box.Text().indexOf(QStringLiteral("<option>")));
    EXPECT_EQ(colourAt(box, option + 1), QColor(Qt::blue));
    EXPECT_FALSE(box.WordWrap());
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(SourceViewerTest, AnEngineWithoutASiteUrlGetsAMessageInsteadOfARequest)
{
    start();
    // A URL of spaces only counts as no URL, so the viewer stays hidden and Abort stays off.
    showEngine(QStringLiteral("alpha"), QStringLiteral("   "));

    clickSource();

    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    EXPECT_EQ(Dialogs::ShownBoxes().first().caption, QStringLiteral("Source"));
    EXPECT_EQ(Dialogs::ShownBoxes().first().text, QStringLiteral("The engine has no site URL to fetch."));
    EXPECT_FALSE(viewer().isVisible());
    EXPECT_FALSE(viewer().Abort->isEnabled());
}

TEST_F(SourceViewerTest, CloseHidesTheViewerAndTheFetchGoesOn)
{
    server.setReply("/slow", slowReply(pageLines(10)));
    start();
    showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/slow")));
    // Button1 is clicked once, as the command goes out. The single-shot connection stops later
    // command events from clicking it again.
    QObject::connect(viewer().HttpGet, &THttpCli::OnCommand, viewer().Button1, &QPushButton::click,
                     Qt::SingleShotConnection);

    clickSource();

    EXPECT_FALSE(viewer().isVisible());
    // All ten lines still arrive after the hide, and no box comes up.
    EXPECT_EQ(viewer().SourceBox->Lines().size(), 10);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(SourceViewerTest, TheViewerMayGoAwayDuringAFetch)
{
    LoopbackHttpServer::Reply hanging = LoopbackHttpServer::Reply::hanging();
    // A hanging reply never finishes, so only what the test does can end the fetch early.
    server.setReply("/hang", hanging);
    start();
    showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/hang")));
    // The viewer is destroyed from a zero-delay timer after the request reaches the server, not
    // inside the server's signal.
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &win(),
                     [this] { QTimer::singleShot(0, &win(), [this] { program->Source.reset(); }); });

    // Only the viewer's going can end the fetch before its time-out, a minute away.
    bool hung = false;
    QTimer hangGuard;
    hangGuard.setSingleShot(true);
    QObject::connect(&hangGuard, &QTimer::timeout, [&] { hung = true; });
    // The guard only sets a flag; the check afterwards fails if 30 seconds passed before the click
    // returned.
    hangGuard.start(30000);
    clickSource();

    EXPECT_FALSE(hung) << "the fetch outlived its viewer";
    // Source must be null after the click, showing the viewer really went away.
    EXPECT_FALSE(program->Source);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty());
}

TEST_F(SourceViewerTest, ClosingTheMainWindowDuringAFetchEndsItQuietly)
{
    LoopbackHttpServer::Reply hanging = LoopbackHttpServer::Reply::hanging();
    server.setReply("/hang", hanging);
    start();
    showEngine(QStringLiteral("alpha"), server.url(QStringLiteral("/hang")));
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &win(), [this] { win().close(); });

    // The close quits the application, so the click runs inside the application's own loop as it
    // does in the program, where only the main window's close ends it.
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    // With automatic quitting off, exec() returns only through an explicit exit, either from the
    // main window's close or from the guard's exit(1).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const auto restore =
        qScopeGuard([quitOnLastWindow] { QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow); });
    bool clicked = false;
    // The click is queued so that it runs inside exec()'s loop.
    QTimer::singleShot(0, &win(), [&] {
        clickSource();
        clicked = true;
    });
    // Only the close can end the fetch before its time-out, a minute away.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    // A result of 0 means the close ended the loop, while 1 would mean the guard fired.
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(Dialogs::ShownBoxes().isEmpty()) << boxTexts().join(u'|').toStdString();
    EXPECT_FALSE(viewer().Abort->isEnabled());
    // This ends the program while automatic quitting is still off; the scope guard restores the
    // setting afterwards.
    program.reset();
}
