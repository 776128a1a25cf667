/*
 * Drives the extractor sheet of the main window end to end against a loopback HTTP server that
 * serves hand-written form pages. ExtractorTest writes a batch list and a scrambled engine
 * database into a copied program folder, makes it the current directory and starts the program. A
 * test then types a URL into Edit1 and clicks Get (Startda), and checks the derived fields, the
 * rows of ListView1, the message boxes that Dialogs records and the idle state that follows.
 * Assertions come straight after get(), so they rely on the click returning only once the fetch
 * and its boxes are done. For the same reason, answers for those boxes are queued before the
 * click.
 */
#include "platform/ui/Dialogs.h"
#include "platform/HttpCli.h"
#include "platform/ui/ListItems.h"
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
#include <QDeadlineTimer>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace EngineRecord;

QString record(const QString &name, const QString &siteUrl)
{
    QStringList fields(kFieldCount);
    fields[Site_Url] = siteUrl;
    fields[cgi_url] = QStringLiteral("http://%1.example.invalid/add").arg(name.toLower());
    fields[Method] = QStringLiteral("POST");
    return BuildLine(name, fields);
}

// Produces the bytes that data.vqc is written with: the lines joined by TextLines::Join, then
// scrambled.
QByteArray scrambled(const QStringList &lines) { return ByteScrambler::Encode(TextLines::Join(lines)); }

// These seven option texts make a category list that the program reads as the Cat1 scheme, as the
// tests below expect.
const QByteArray kSevenOptions = "<option>Business<option>Computers<option>Education<option>Entertainment"
                                 "<option>Government<option>Personal<option>Miscellaneous";

// A submission form posting to add.cgi with a URL, title and e-mail field, one hidden pair and a category
// list made of the given options.
QByteArray formPage(const QByteArray &options, const QByteArray &selectName = "catagory")
{
    // The hidden value "7 x" comes out in the tests as "&id=7". The submit button reuses the name
    // url, yet the url field is still read as "url".
    return "<html><body>\r\n<form method=\"post\" action=\"add.cgi\">\r\n"
           "<input type=text name=\"url\" size=40>\r\n<input name=Title>\r\n<input name=email>\r\n"
           "<input type=hidden name=id value=\"7 x\">\r\n"
           "<select name=" +
           selectName + ">" + options +
           "</select>\r\n<input type=submit name=url value=Add>\r\n</form>\r\n</body></html>\r\n";
}

// A value of a form-encoded body as the target's form handler reads it.
QString formValue(const QByteArray &body, const QByteArray &name)
{
    // The pair is taken by value because replace() changes it in place. '+' becomes a space before
    // percent-decoding, as in form encoding.
    for (QByteArray pair : body.split('&'))
        if (pair.startsWith(name + '='))
            return QUrl::fromPercentEncoding(pair.mid(name.size() + 1).replace('+', ' '));
    // This sentinel cannot equal any expected value, so a missing pair fails the comparison.
    return QStringLiteral("<no pair>");
}

class ExtractorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must be listening before any test asks it for a URL.
        ASSERT_TRUE(server.listen());
        Dialogs::ClearShown();
        // The batch list has one entry, ffa-net. The "Already Exists" row of the refusal test
        // relies on it.
        folder.Write(QStringLiteral("data/batch.vqr"), "[count]\r\ncount=1\r\n[batchlist]\r\nffa-net=\r\n");
    }
    // Destroys the program while the program folder and the server still exist.
    void TearDown() override { program.reset(); }

    void start(const QStringList &engines = {
                   record(QStringLiteral("Alpha"), QStringLiteral("http://alpha.example.com/"))})
    {
        // The database is written and the current directory set before StartTestProgram, which
        // reads data/ relative to that directory.
        folder.Write(QStringLiteral("data/data.vqc"), scrambled(engines));
        QDir::setCurrent(folder.Path());
        program = StartTestProgram();
        // Drops any boxes shown while the program started, so captions() sees only the ones caused
        // by the test.
        Dialogs::ClearShown();
    }
    TTallix &w() { return *program->Tallix; }
    QString field(int f) { return w().FieldEdit(f)->text(); }
    // Text in column 1 of top-level item r of ListView1.
    QString row(int r) { return w().ListView1->topLevelItem(r)->text(1); }
    // The busy indicator is detected by "lime" in Panel10's style sheet.
    bool indicatorLime() { return w().Panel10->styleSheet().contains(QStringLiteral("lime")); }
    void get(const QString &url)
    {
        // The URL is set and Get clicked; the fetch and any boxes it causes happen inside the
        // click.
        w().Edit1->setText(url);
        w().Startda->click();
    }
    QStringList captions()
    {
        QStringList out;
        for (const Dialogs::Shown &box : Dialogs::ShownBoxes())
            out << box.caption;
        return out;
    }
    // The state every path must end in: Get enabled, Abort disabled and the indicator not lime.
    void expectIdle()
    {
        EXPECT_TRUE(w().Startda->isEnabled());
        EXPECT_FALSE(w().Stopda->isEnabled());
        EXPECT_FALSE(indicatorLime());
    }

    LoopbackHttpServer server;
    ProgramFolderCopy folder;
    std::unique_ptr<Program> program;
};

} // namespace

TEST_F(ExtractorTest, TheSheetStartsIdleWithThePatternTable)
{
    start();
    EXPECT_EQ(w().Label25->text(), QStringLiteral("URL:"));
    EXPECT_EQ(w().Edit1->text(), QStringLiteral("http://"));
    EXPECT_EQ(w().Startda->text(), QStringLiteral("Get"));
    EXPECT_EQ(w().Stopda->text(), QStringLiteral("Abort"));
    expectIdle();
    // Also checks that the HTTP client carries the object name HTTP9.
    EXPECT_EQ(w().findChild<THttpCli *>(QStringLiteral("HTTP9")), w().HTTP9);
    // The pattern table has 33 name/value rows. Rows 15 and 18 both map to the value "catagory".
    ASSERT_EQ(w().NameList->count(), 33);
    ASSERT_EQ(w().ValueList->count(), 33);
    EXPECT_EQ(w().NameList->item(2)->text(), QStringLiteral("Q"));
    EXPECT_EQ(w().ValueList->item(15)->text(), QStringLiteral("catagory"));
    EXPECT_EQ(w().NameList->item(18)->text(), QStringLiteral("CATEGORY"));
    EXPECT_EQ(w().ValueList->item(18)->text(), QStringLiteral("catagory"));
    EXPECT_EQ(w().NameList->item(32)->text(), QStringLiteral("ADDRESS"));
}

TEST_F(ExtractorTest, UnusableUrlsAreRefusedBeforeAnythingChanges)
{
    struct Row
    {
        const char *url;
        const char *caption;
        const char *text;
    };
    const Row rows[] = {
        {"http://", "Url Incomplete", "The url you have entered is invalid."},
        {"http://localhost/form", "Url Incomplete", "The url you have entered is invalid."},
        {"a.b/c", "Url Incomplete", "The url you have entered is invalid."},
        {"http://www.ffa-net.example/other.html", "Already Exists",
         "This page is already included in the batch submissions."},
    };
    start();
    // Sentinel values that any change made by a refused Get would overwrite.
    w().ListView1->topLevelItem(0)->setText(1, QStringLiteral("kept"));
    w().Site_Name->setText(QStringLiteral("kept"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.url);
        Dialogs::ClearShown();
        get(QString::fromLatin1(r.url));
        ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
        EXPECT_EQ(Dialogs::ShownBoxes().first().caption, QString::fromLatin1(r.caption));
        EXPECT_EQ(Dialogs::ShownBoxes().first().text, QString::fromLatin1(r.text));
        EXPECT_EQ(Dialogs::ShownBoxes().first().icon, Dialogs::Icon::Exclamation);
        EXPECT_EQ(w().Site_Name->text(), QStringLiteral("kept"));
        EXPECT_EQ(row(0), QStringLiteral("kept"));
        expectIdle();
    }
    // No request reached the server, so every refusal came before a fetch.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ExtractorTest, AUsableFormIsShownAndYesAddsItThroughAdd)
{
    server.setReply("/links/ffa.html", LoopbackHttpServer::Reply::text(200, "OK", formPage(kSevenOptions)));
    start();
    const QString url = server.url(QStringLiteral("/links/ffa.html"));
    bool limeWhileFetching = false;
    // Samples the state while data is arriving: the indicator is lime, Get is disabled and Abort
    // is enabled.
    QObject::connect(w().HTTP9, &THttpCli::OnDocData, w().HTTP9, [&] {
        limeWhileFetching = indicatorLime() && !w().Startda->isEnabled() && w().Stopda->isEnabled();
    });
    // The answer is queued before the click because the question box is shown inside it.
    Dialogs::QueueAnswer(QMessageBox::Yes);
    get(url);

    EXPECT_TRUE(limeWhileFetching);
    ASSERT_EQ(Dialogs::ShownBoxes().size(), 1);
    const Dialogs::Shown box = Dialogs::ShownBoxes().first();
    EXPECT_EQ(box.caption, QStringLiteral("Add to database"));
    EXPECT_EQ(box.text,
              QStringLiteral("The site meets the submission requirements.\nDo you wish to add it  ?"));
    EXPECT_EQ(box.icon, Dialogs::Icon::Question);

    const QString action = QStringLiteral("http://%1/links/add.cgi").arg(server.hostPort());
    EXPECT_EQ(w().Site_Name->text(), QStringLiteral("127"));
    EXPECT_EQ(field(Site_Url), url);
    // The relative action add.cgi resolves against /links/ffa.html to /links/add.cgi on the same
    // host and port.
    EXPECT_EQ(field(cgi_url), action);
    EXPECT_EQ(field(Url_Name), QStringLiteral("url"));
    EXPECT_EQ(field(Title_Name), QStringLiteral("Title"));
    EXPECT_EQ(field(Email_Name), QStringLiteral("email"));
    EXPECT_EQ(field(Catagory_Name), QStringLiteral("catagory"));
    EXPECT_EQ(field(EngineRecord::Hidden), QStringLiteral("&id=7"));
    EXPECT_TRUE(w().Post->isChecked());
    EXPECT_EQ(w().Cat_Type->currentText(), QStringLiteral("Cat1"));
    // The category list follows the recognised scheme (the shipped table's Cat1 section).
    EXPECT_TRUE(w().Cat_List->toPlainText().startsWith(QStringLiteral("Business\nComputers\n")));
    // Memo2 holds the option texts one per line. Dropping the first "<option>" (8 characters) and
    // turning each later one into a newline gives "Business\nComputers\n…Miscellaneous".
    EXPECT_EQ(w().Memo2->toPlainText(), QString::fromLatin1(kSevenOptions)
                                            .remove(0, 8)
                                            .replace(QStringLiteral("<option>"), QStringLiteral("\n")));

    EXPECT_EQ(row(0), QStringLiteral("127"));
    EXPECT_EQ(row(2), action);
    EXPECT_EQ(row(15), QStringLiteral("url"));
    EXPECT_EQ(row(19), QStringLiteral("Cat1"));
    EXPECT_EQ(row(20), QStringLiteral("POST"));
    EXPECT_EQ(row(21), QStringLiteral("&id=7"));
    expectIdle();

    // Answering Yes put engine 127 into KeyList and into the database, with the resolved action as
    // its cgi url.
    EXPECT_TRUE(ListTexts(w().KeyList).contains(QStringLiteral("127")));
    EXPECT_EQ(SplitRecord(w().Engines().Values(QStringLiteral("127")))[cgi_url], action);
    ASSERT_EQ(server.requestCount(), 1);
    // The page is fetched with an HTTP/1.0 GET that names only the path.
    EXPECT_EQ(server.requests().first().requestLine, QByteArray("GET /links/ffa.html HTTP/1.0"));
}

// Forms as sites write them: quoted, single-quoted and bare attributes in any case, XHTML options
// with values and texts on their own lines, actions holding "http" in their path.
TEST_F(ExtractorTest, FormsWrittenAsSitesWriteThemGiveUsableRecords)
{
    const QByteArray xhtmlOptions =
        "\r\n  <option selected=\"selected\" value=\"\">Business</option>\r\n"
        "  <option value='2'>\r\n    Computers\r\n  </option>\r\n  <option value=3>Education</option>\r\n"
        "  <option>Entertainment</option>\r\n  <option value=\"5\">Government</option>\r\n"
        "  <option value=\"6\">Personal</option>\r\n  <option value=\"7\">Miscellaneous</option>\r\n";
    struct Row
    {
        const char *name;
        const char *path;
        QByteArray page;
        const char *action; // on the server
        bool post;
    };
    // The rows cover these cases. "../cgi-bin/httpd.cgi" from /links/ffa.html resolves to
    // /cgi-bin/httpd.cgi. method "get" leaves Post unchecked. Options that span several lines and
    // carry values are still read as Cat1. "add.cgi" beside the one-segment /ffa.htm resolves to
    // /add.cgi.
    const Row rows[] = {
        {"single-quoted", "/links/ffa.html",
         "<form method='post' action='add.cgi'><input type='text' name='url'>"
         "<input type='hidden' name='id' value='7'><select name='catagory'>" +
             kSevenOptions + "</select></form>",
         "/links/add.cgi", true},
        {"bare and blanks around =", "/links/ffa.html",
         "<FORM METHOD = POST ACTION = ../cgi-bin/httpd.cgi><INPUT TYPE = text NAME = url>"
         "<INPUT TYPE = HIDDEN NAME = id VALUE = 7><SELECT NAME = catagory>" +
             kSevenOptions + "</SELECT></FORM>",
         "/cgi-bin/httpd.cgi", true},
        {"XHTML on a one-segment path", "/ffa.htm",
         "<form method=\"get\" action=\"/cgi-bin/httpd.cgi\">\r\n<input type=\"text\" name=\"url\" />\r\n"
         "<input type=\"hidden\" name=\"id\" value=\"7\" />\r\n<select name=\"catagory\">" +
             xhtmlOptions + "</select>\r\n</form>",
         "/cgi-bin/httpd.cgi", false},
        {"relative to a one-segment path", "/ffa.htm",
         "<form method=\"POST\" action=\"add.cgi\"><input name=\"url\"><input type=hidden name=id value=7>"
         "<select name=\"catagory\">" +
             xhtmlOptions + "</select></form>",
         "/add.cgi", true},
    };
    // One program serves every row. The question is answered No each time, so no row adds an
    // engine that could affect the next.
    start();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Dialogs::ClearShown();
        server.setReply(QByteArray(r.path), LoopbackHttpServer::Reply::text(
                                                200, "OK", "<html><body>" + r.page + "</body></html>"));
        Dialogs::QueueAnswer(QMessageBox::No);
        get(server.url(QString::fromLatin1(r.path)));
        EXPECT_EQ(captions(), QStringList{QStringLiteral("Add to database")});
        EXPECT_EQ(field(cgi_url), server.url(QString::fromLatin1(r.action)));
        EXPECT_EQ(w().Post->isChecked(), r.post);
        EXPECT_EQ(field(Url_Name), QStringLiteral("url"));
        EXPECT_EQ(field(EngineRecord::Hidden), QStringLiteral("&id=7"));
        EXPECT_EQ(field(Catagory_Name), QStringLiteral("catagory"));
        EXPECT_EQ(w().Cat_Type->currentText(), QStringLiteral("Cat1"));
        expectIdle();
    }
}

TEST_F(ExtractorTest, ACategorySelectSpeltEitherWayIsReadWithItsScheme)
{
    start();
    for (const char *name : {"catagory", "category", "Category", "CATEGORY"}) {
        SCOPED_TRACE(name);
        Dialogs::ClearShown();
        // Moving Cat_Type away first shows that Cat1 is detected again for each spelling rather
        // than left over.
        w().Cat_Type->setCurrentIndex(2);
        server.setReply("/links/ffa.html",
                        LoopbackHttpServer::Reply::text(200, "OK", formPage(kSevenOptions, name)));
        Dialogs::QueueAnswer(QMessageBox::No);
        get(server.url(QStringLiteral("/links/ffa.html")));
        EXPECT_EQ(captions(), QStringList{QStringLiteral("Add to database")});
        // The category field keeps the select's exact spelling.
        EXPECT_EQ(field(Catagory_Name), QString::fromLatin1(name));
        EXPECT_EQ(w().Cat_Type->currentText(), QStringLiteral("Cat1"));
        expectIdle();
    }
}

TEST_F(ExtractorTest, TheVerdictFollowsTheUrlFieldAndTheCategoryScheme)
{
    struct Row
    {
        const char *name;
        QByteArray page;
        QStringList captions;
    };
    // A form without a category select still gets the question, and so does one answered with
    // status 500. A category list of no known scheme shows no box at all. A form without a url
    // field gets "Requirements not met."
    const Row rows[] = {
        {"no category variable",
         "<form method=post action=/add><input name=url></form>",
         {"Add to database"}},
        {"a category with a known scheme", formPage(kSevenOptions), {"Add to database"}},
        {"a category with no known scheme", formPage("<option>Cars<option>Boats"), {}},
        {"no url field", "<form method=post action=/add><input name=link></form>", {"Requirements not met."}},
        {"an error status with a form",
         "<form method=get action=/add><input name=url></form>",
         {"Add to database"}},
    };
    start();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The status comes from the row name, so only the "error" row is served with 500.
        const int status = QByteArray(r.name).contains("error") ? 500 : 200;
        server.setReply("/page.html", LoopbackHttpServer::Reply::text(status, "Any", r.page));
        Dialogs::ClearShown();
        const int engines = w().KeyList->count();
        get(server.url(QStringLiteral("/page.html")));
        EXPECT_EQ(captions(), r.captions);
        // The questions are answered No: nothing is added.
        EXPECT_EQ(w().KeyList->count(), engines);
        // The url name shows in row 15 unless the requirements were not met, in which case the row
        // is empty.
        EXPECT_EQ(row(15), r.captions.contains(QStringLiteral("Requirements not met."))
                               ? QString()
                               : QStringLiteral("url"));
        expectIdle();
    }
}

TEST_F(ExtractorTest, APageThatCouldNotBeFetchedIsReportedWithTheReason)
{
    // Listening and then closing yields a local port with nothing behind it, so a connection to it
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/form.html").arg(closed.serverPort());
    closed.close();
    // A proxy that cannot reach the site answers for it; the site's own port is closed, so only the
    // proxy can have answered.
    LoopbackHttpServer proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.setDefaultReply(
        LoopbackHttpServer::Reply::text(502, "Bad Gateway", "<html><body>No route</body></html>"));
    LoopbackHttpServer::Reply dropped = LoopbackHttpServer::Reply::text(200, "OK", QByteArray(400, ' '));
    // The body is 400 bytes but the server closes after 100, so the connection ends partway
    // through the body.
    dropped.closeAfterBytes = 100;
    server.setReply("/dropped.html", dropped);
    server.setReply("/missing.html",
                    LoopbackHttpServer::Reply::text(404, "Not Found", "<form><input name=link></form>"));

    struct Row
    {
        const char *name;
        QString url;
        bool viaProxy;
        QString reason;
    };
    start();
    const Row rows[] = {
        {"refused port", refused, false, QStringLiteral("Connection refused")},
        {"proxy answering 502", refused, true, QStringLiteral("502 Bad Gateway")},
        {"error status with a page", server.url(QStringLiteral("/missing.html")), false,
         QStringLiteral("404 Not Found")},
        {"connection dropped in the body", server.url(QStringLiteral("/dropped.html")), false,
         QStringLiteral("Connection closed before the body was complete")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Dialogs::ClearShown();
        // The proxy port is set on every row but only matters when the proxy host is set, which is
        // the 502 row only.
        w().HTTP9->SetProxy(r.viaProxy ? QStringLiteral("127.0.0.1") : QString());
        w().HTTP9->SetProxyPort(QString::number(proxy.port()));
        get(r.url);
        ASSERT_EQ(captions(), QStringList{QStringLiteral("Page not fetched")});
        EXPECT_EQ(Dialogs::ShownBoxes().first().text,
                  QStringLiteral("The page could not be fetched: ") + r.reason);
        // A failed fetch leaves the site URL field and row 1 empty.
        EXPECT_TRUE(field(Site_Url).isEmpty());
        EXPECT_TRUE(row(1).isEmpty());
        expectIdle();
    }
    // Only the proxy row went through the proxy.
    EXPECT_EQ(proxy.requestCount(), 1);
}

TEST_F(ExtractorTest, TheSamePageListedUnderItsNameStopsBeforeFetching)
{
    server.setDefaultReply(LoopbackHttpServer::Reply::text(200, "OK", formPage(kSevenOptions)));
    struct Row
    {
        const char *name;
        QStringList engines; // {name, site url} pairs
        bool fetched;
        const char *derived;
    };
    // Port 1 differs from the server's port, yet the same host and path still count as the same
    // page.
    const QString samePage = QStringLiteral("http://127.0.0.1:1/form.html");
    const QString otherPage = QStringLiteral("http://127.0.0.1/other.html");
    // When "127" is taken by another page, the new site is named "1271". A site whose name only
    // contains 127 also leads to "1271".
    const Row rows[] = {
        {"same host and path", {"127", samePage}, false, ""},
        {"same page under a numbered name", {"127", otherPage, "1271", samePage}, false, ""},
        {"another page under the name", {"127", otherPage}, true, "1271"},
        {"the name inside another name", {"x127x", samePage}, true, "1271"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QStringList lines;
        // Engines are read in {name, site url} pairs; a trailing unpaired entry would be skipped.
        for (qsizetype i = 0; i + 1 < r.engines.size(); i += 2)
            lines << record(r.engines[i], r.engines[i + 1]);
        // Each row needs its own database, so the program is restarted after clearing the request
        // log. That makes requestCount() count only this row's fetches.
        program.reset();
        server.clearRequests();
        start(lines);
        get(server.url(QStringLiteral("/form.html")));
        EXPECT_EQ(server.requestCount(), r.fetched ? 1 : 0);
        if (r.fetched) {
            EXPECT_EQ(captions(), QStringList{QStringLiteral("Add to database")});
            EXPECT_EQ(w().Site_Name->text(), QString::fromLatin1(r.derived));
        } else {
            EXPECT_EQ(captions(), QStringList{QStringLiteral("Cannot add to database")});
            EXPECT_EQ(Dialogs::ShownBoxes().first().text,
                      QStringLiteral("The site already exists in the database."));
            // Even without a fetch, the site URL field is filled and KeyList selects the engine
            // that already holds the page.
            EXPECT_EQ(field(Site_Url), samePage);
            EXPECT_EQ(w().KeyList->currentItem()->text(), w().Site_Name->text());
            EXPECT_TRUE(row(0).isEmpty());
        }
        expectIdle();
    }
}

TEST_F(ExtractorTest, TheFetchEndsWithTheFormAfterAUrlField)
{
    const QByteArray form = "<form method=post action=/add><input name=url></form>";
    // The body is the form followed by twenty form-lengths of 'x', sent one form-length every 250
    // ms.
    LoopbackHttpServer::Reply reply =
        LoopbackHttpServer::Reply::text(200, "OK", form + QByteArray(form.size() * 20, 'x'));
    reply.bodyChunkBytes = static_cast<int>(form.size());
    reply.chunkDelayMs = 250;
    server.setReply("/slow.html", reply);
    start();
    get(server.url(QStringLiteral("/slow.html")));
    // The whole body is 21 form-lengths. Receiving less shows that the client stopped once the
    // form with its url field had closed.
    EXPECT_LT(w().HTTP9->ReceivedBytes(), form.size() * 21) << "the fetch went on after the form";
    EXPECT_EQ(field(Url_Name), QStringLiteral("url"));
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Add to database")});
    expectIdle();
}

TEST_F(ExtractorTest, AbortParsesWhatHasArrived)
{
    struct Row
    {
        const char *name;
        QByteArray first;
        QStringList captions;
    };
    const Row rows[] = {
        {"a url field arrived", "<form method=post action=/add><input name=url>", {"Add to database"}},
        {"nothing usable arrived", "<html><body><p>Welcome", {"Requirements not met."}},
    };
    start();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        LoopbackHttpServer::Reply reply =
            LoopbackHttpServer::Reply::text(200, "OK", r.first + QByteArray(4000, ' '));
        reply.bodyChunkBytes = static_cast<int>(r.first.size());
        reply.chunkDelayMs = 300;
        server.setReply("/abort.html", reply);
        Dialogs::ClearShown();
        // The click is posted with a zero-delay timer, so Abort runs after the data handler
        // returns but while the fetch is still waiting for the next chunk.
        const auto pressAbort = QObject::connect(w().HTTP9, &THttpCli::OnDocData, w().Stopda, [this] {
            QTimer::singleShot(0, w().Stopda, &QPushButton::click);
        });
        get(server.url(QStringLiteral("/abort.html")));
        // Disconnecting keeps the next row from pressing Abort through this row's connection.
        QObject::disconnect(pressAbort);
        // Anything short of the full body shows that the abort ended the fetch. The parse then
        // used only what had arrived: a url field leads to the add question, and its absence to
        // "Requirements not met."
        EXPECT_LT(w().HTTP9->ReceivedBytes(), r.first.size() + 4000) << "the fetch went on after the abort";
        EXPECT_EQ(captions(), r.captions);
        expectIdle();
    }
}

TEST_F(ExtractorTest, EveryFormWithAUrlFieldIsReadIntoTheSameFields)
{
    // The middle form has no url field and is ignored, so its "name" input does not fill
    // Your_Name. Both url forms feed the same fields: the last one sets the action and the method,
    // and their hidden pairs are joined in page order.
    const QByteArray page = "<form method=get action=/first><input name=url><input name=title>"
                            "<input type=hidden name=a value=1></form>"
                            "<form><input name=name></form>"
                            "<form method=post action=/second><input name=newurl><input name=email>"
                            "<input type=hidden name=b value=2></FORM>";
    server.setReply("/two.html", LoopbackHttpServer::Reply::text(200, "OK", page));
    start();
    get(server.url(QStringLiteral("/two.html")));
    EXPECT_EQ(field(cgi_url), server.url(QStringLiteral("/second")));
    EXPECT_TRUE(w().Post->isChecked());
    EXPECT_EQ(field(Url_Name), QStringLiteral("newurl"));
    EXPECT_EQ(field(Title_Name), QStringLiteral("title"));
    EXPECT_EQ(field(Email_Name), QStringLiteral("email"));
    EXPECT_TRUE(field(Your_Name).isEmpty());
    EXPECT_EQ(field(EngineRecord::Hidden), QStringLiteral("&a=1&b=2"));
}

TEST_F(ExtractorTest, ClosingTheMainWindowDuringTheFetchEndsItQuietly)
{
    server.setReply("/hang.html", LoopbackHttpServer::Reply::hanging());
    start();
    w().Edit1->setText(server.url(QStringLiteral("/hang.html")));
    // The window is closed as soon as the hanging request reaches the server.
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &w(), [this] { w().close(); });

    // The close quits the application, so the click runs inside the application's own loop as in
    // the program.
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    // The previous setting is restored by the scope guard however the test ends.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const auto restore =
        qScopeGuard([quitOnLastWindow] { QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow); });
    bool clicked = false;
    // The click is posted, so it runs inside QCoreApplication::exec() below and not before it.
    QTimer::singleShot(0, &w(), [&] {
        w().Startda->click();
        clicked = true;
    });
    // Only the close can end the fetch before its time-out, a minute away.
    QTimer guard;
    guard.setSingleShot(true);
    // If the close does not end the loop within 30 s, this exits with 1 and fails the exec()
    // check.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);

    // clicked shows that the click returned. The empty captions show that closing mid-fetch raised
    // no box.
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(captions().isEmpty()) << captions().join(u'|').toStdString();
    expectIdle();
}

// A page recognised by its category list gets every session's category as one of that list's own
// values, and as the session's own category wherever the list holds it.
TEST_F(ExtractorTest, EverySessionCategoryReachesARecognisedPageAsOneOfItsOptions)
{
    // Three option sets, recognised as the Cat1, Cat2 and Cat3 schemes.
    const QByteArray seven[] = {"Business",   "Computers", "Education",    "Entertainment",
                                "Government", "Personal",  "Miscellaneous"};
    const QByteArray ten[] = {"Business", "Computers", "Education",  "Entertainment", "Government",
                              "Personal", "Health",    "Recreation", "Web Stuff",     "Miscellaneous"};
    const QByteArray thirty[] = {
        "Automotive",    "Business",      "Communications", "Community",      "Computers",     "Consumer",
        "Education",     "Employment",    "Entertainment",  "Finance",        "Government",    "Health",
        "Internet",      "Manufacturing", "Media",          "Medical",        "Miscellaneous", "News",
        "Opportunities", "Personal",      "Politics",       "Publishing",     "Recreation",    "Reference",
        "Religion",      "Sci-Tech",      "Services",       "Transportation", "Travel",        "Web_Stuff"};
    struct Page
    {
        const char *path;
        QStringList options;
        const char *scheme;
    };
    const auto page = [](const char *path, const auto &names, const char *scheme) {
        Page p{path, {}, scheme};
        for (const QByteArray &name : names)
            p.options << QString::fromLatin1(name);
        return p;
    };
    const Page pages[] = {page("seven", seven, "Cat1"), page("ten", ten, "Cat2"),
                          page("thirty", thirty, "Cat3")};

    // Starting with no engines leaves KeyList with exactly the three pages added below.
    start({});
    for (const Page &p : pages) {
        SCOPED_TRACE(p.path);
        QByteArray options = "\r\n";
        for (const QString &option : p.options)
            options += "<option value=\"" + option.toLatin1() + "\">" + option.toLatin1() + "</option>\r\n";
        const QByteArray folderPath = QByteArray("/") + p.path;
        // Each page sits in its own folder, so its relative add.cgi resolves to that folder's
        // handler, which answers "Thank you".
        server.setReply(folderPath + "/ffa.html",
                        LoopbackHttpServer::Reply::text(200, "OK", formPage(options)));
        server.setReply(folderPath + "/add.cgi", LoopbackHttpServer::Reply::text(200, "OK", "Thank you"));
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(QMessageBox::Yes);
        get(server.url(QString::fromLatin1(folderPath + "/ffa.html")));
        EXPECT_EQ(captions(), QStringList{QStringLiteral("Add to database")});
        EXPECT_EQ(w().Cat_Type->currentText(), QString::fromLatin1(p.scheme));
    }
    ASSERT_EQ(w().KeyList->count(), 3);

    // One session per category the session page offers, told apart by its URL.
    QStringList categories;
    for (int i = 0; i < w().Ses.catagory->count(); ++i)
        categories << w().Ses.catagory->itemText(i);
    // The session page offers 31 categories, and one session is made for each.
    ASSERT_EQ(categories.size(), 31);
    QStringList sessions;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const QString name = QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0'));
        folder.Write(QStringLiteral("data/session/%1.vqr").arg(name),
                     ("[" + name + "]\r\nurl=http://www." + name + ".example/\r\ntitle=My Site\r\nemail=me@" +
                      name + ".example\r\ncatagory=" + categories[i] + "\r\n")
                         .toLatin1());
        sessions << name;
    }
    server.clearRequests();
    // Batch and report are off and SubList holds only these sessions. The loop waits up to 30 s
    // for the run to go idle with SubList empty.
    w().Batch->setChecked(false);
    w().GenReport->setChecked(false);
    w().SubList->clear();
    w().SubList->addItems(sessions);
    w().SubStart->click();
    QDeadlineTimer deadline(30000);
    while ((w().Run->state() != SubmissionRun::State::Idle || w().SubList->count() > 0) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(w().SubList->count(), 0);
    // Three engines times 31 sessions makes 93 posts, one per engine per session.
    ASSERT_EQ(server.requestCount(), 3 * 31);

    for (const Page &p : pages) {
        SCOPED_TRACE(p.path);
        int received = 0;
        for (const LoopbackHttpServer::Request &request : server.requests()) {
            if (request.target != QByteArray("/") + p.path + "/add.cgi")
                continue;
            ++received;
            const QString url = formValue(request.body, "url");
            const qsizetype session = sessions.indexOf(url.mid(11, 3));
            ASSERT_GE(session, 0) << url.toStdString();
            const QString category = categories[session];
            const QString sent = formValue(request.body, "catagory");
            SCOPED_TRACE(category.toStdString() + " sent as " + sent.toStdString());
            // The sent category must always be one of the page's own options. Where the page lists
            // the session's category, it must be that exact category.
            EXPECT_TRUE(p.options.contains(sent));
            if (p.options.contains(category)) {
                EXPECT_EQ(sent, category);
            }
        }
        // Each page received one post from every session.
        EXPECT_EQ(received, 31);
    }
}
