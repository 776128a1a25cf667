/*
 * Tests the engine request layer from query text to wire bytes. EngineRequest::BuildQuery turns an
 * engine's field list and a session's values into a form query, mapping the category through a
 * category table. EngineRequest::GetUrl joins that query onto a GET action, and
 * EngineRequest::Judge turns a status line into a verdict. WireRun drives a SubmissionRun with an
 * EngineRequestSender against a LoopbackHttpServer, so each request is checked as the server
 * received it, and the result the host recorded is checked too. The last two tests read the
 * shipped data folder and check that the category table and every shipped target agree on scheme
 * names.
 */
#include "tests/workbench/test_run_host.h"

#include "platform/IniFile.h"
#include "platform/TextLines.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "workbench/EngineFiles.h"
#include "workbench/EngineRecord.h"
#include "workbench/EngineRequest.h"
#include "workbench/EngineRequestSender.h"
#include "workbench/SubmissionRun.h"
#include "workbench/SubmitFormParser.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Each value holds characters that form encoding must handle: a space, '&', '%', a non-ASCII 'é',
// '+', '#', '=' and a newline. kExpectedQuery shows the results: a space becomes '+', '&' becomes
// %26, 'é' becomes %E9 and a newline becomes %0A. '@', ':' and '/' pass through.
EngineRequest::SessionValues sessionValues()
{
    EngineRequest::SessionValues v;
    v.insert(QStringLiteral("url"), QStringLiteral("http://www.site.example/a b"));
    v.insert(QStringLiteral("title"), QStringLiteral("Cats & Dogs"));
    v.insert(QStringLiteral("email"), QStringLiteral("me@site.example"));
    v.insert(QStringLiteral("description"), QStringLiteral("100% caf\u00e9 + more #1 a=b"));
    v.insert(QStringLiteral("catagory"), QStringLiteral("Arts"));
    v.insert(QStringLiteral("key1"), QStringLiteral("first"));
    v.insert(QStringLiteral("key2"), QStringLiteral("line\nbreak"));
    return v;
}

// Builds a full field list whose names map onto the session keys. Key1_Name + 1 is the field after
// the first keyword name and carries the second one. The hidden text starts with '&' and its space
// is encoded too, giving "&mode=add+now&x=1" at the end of the query. The name "kw one" is sent as
// "kw+one".
QStringList fieldsFor(const QString &cgi, bool post)
{
    QStringList f(EngineRecord::kFieldCount);
    f[EngineRecord::Site_Url] = QStringLiteral("http://www.engine.example/add.html");
    f[EngineRecord::cgi_url] = cgi;
    f[EngineRecord::Title_Name] = QStringLiteral("title");
    f[EngineRecord::Url_Name] = QStringLiteral("url");
    f[EngineRecord::Email_Name] = QStringLiteral("email");
    f[EngineRecord::Desc_Name] = QStringLiteral("desc");
    f[EngineRecord::Catagory_Name] = QStringLiteral("cat");
    f[EngineRecord::Cat_Type] = QStringLiteral("Cat1");
    f[EngineRecord::Hidden] = QStringLiteral("&mode=add now&x=1");
    f[EngineRecord::Method] = post ? QStringLiteral("POST") : QStringLiteral("GET");
    f[EngineRecord::Key1_Name] = QStringLiteral("kw one");
    f[EngineRecord::Key1_Name + 1] = QStringLiteral("kw2");
    return f;
}

// Pair order is title, url, category, email, description, keywords, then the hidden pairs. The
// category "Arts" goes out as "Fine+Arts!", the value CategoryFile files under SubCat1 for the
// Cat1 scheme, with '!' left unencoded.
const QString kExpectedQuery =
    QStringLiteral("title=Cats+%26+Dogs&url=http://www.site.example/a+b&cat=Fine+Arts!&email=me@site.example"
                   "&desc=100%25+caf%E9+%2B+more+%231+a%3Db&kw+one=first&kw2=line%0Abreak&mode=add+now&x=1");

// A temporary category table with one mapping. dir is declared before ini, so it is built first
// and the initializer can take a path from it. The table file lives only as long as the object.
class CategoryFile
{
public:
    CategoryFile() : ini(dir.filePath(QStringLiteral("catagory.vqr")))
    {
        ini.WriteString(QStringLiteral("SubCat1"), QStringLiteral("Arts"), QStringLiteral("Fine Arts!"));
    }
    QTemporaryDir dir;
    IniFile ini;
};

// Passes the fields through BuildLine and then RecordOf, so the engine carries the record a
// database line would give.
SubmissionEngine engineOf(const QString &name, const QStringList &fields)
{
    return {name, EngineRecord::RecordOf(EngineRecord::BuildLine(name, fields))};
}

// One headless run of a single session over the given engines through the real HTTP client.
struct WireRun
{
    // host and sender are declared before run, so both exist when run takes them in its
    // constructor.
    explicit WireRun(const IniFile *table) : sender(table), run(host, sender) {}

    // Queues one session, identity 1, over the given engines and starts the run. Events are then
    // processed until the run is Idle or the time-out passes. A failed ASSERT here ends only go(),
    // and the calling test goes on to its later checks.
    void go(std::vector<SubmissionEngine> engines, int timeoutMs = 60000)
    {
        SubmissionSession session;
        session.name = QStringLiteral("site");
        session.identity = 1;
        session.values = sessionValues();
        session.engines = std::move(engines);
        host.sessions.push_back(session);
        ASSERT_EQ(run.Start(), SubmissionRun::StartOutcome::Started);
        QDeadlineTimer deadline(timeoutMs);
        while (run.state() != SubmissionRun::State::Idle && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(run.state(), SubmissionRun::State::Idle);
    }

    TestRunHost host;
    EngineRequestSender sender;
    SubmissionRun run;
};

} // namespace

TEST(EngineRequestTest, TheQueryEncodesValuesAndKeepsNamesAndHiddenPairs)
{
    CategoryFile table;
    EXPECT_EQ(EngineRequest::BuildQuery(fieldsFor(QStringLiteral("http://h.invalid/cgi"), true),
                                        sessionValues(), &table.ini),
              kExpectedQuery);
}

// Each row changes one input and checks part of the query. A clearField of -1 clears no field, and
// an empty string skips its check.
TEST(EngineRequestTest, GuardsDecideWhichPairsAreSent)
{
    CategoryFile table;
    struct Row
    {
        const char *name;
        int clearField;
        QString setCategory;
        QString expectedStart;
        QString expectedPart;
    };
    // A missing title name still leaves the leading '&' of the url pair. A missing URL name still
    // sends the value as "&=...". "Nowhere" has no entry under SubCat1, so the category pair is
    // sent empty.
    const Row rows[] = {
        {"without a title name the query begins with &",
         EngineRecord::Title_Name,
         {},
         QStringLiteral("&url="),
         {}},
        {"without a URL name the URL still goes as &=",
         EngineRecord::Url_Name,
         {},
         QStringLiteral("title=Cats+%26+Dogs&=http"),
         {}},
        {"a category missing from the scheme is sent empty",
         -1,
         QStringLiteral("Nowhere"),
         {},
         QStringLiteral("&cat=&email")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList fields = fieldsFor(QStringLiteral("http://h.invalid/cgi"), true);
        if (row.clearField >= 0)
            fields[row.clearField].clear();
        EngineRequest::SessionValues values = sessionValues();
        if (!row.setCategory.isEmpty())
            values.insert(QStringLiteral("catagory"), row.setCategory);
        const QString query = EngineRequest::BuildQuery(fields, values, &table.ini);
        if (!row.expectedStart.isEmpty()) {
            EXPECT_TRUE(query.startsWith(row.expectedStart)) << query.toStdString();
        }
        if (!row.expectedPart.isEmpty()) {
            EXPECT_TRUE(query.contains(row.expectedPart)) << query.toStdString();
        }
    }
}

TEST(EngineRequestTest, AGetQueryJoinsTheActionAddress)
{
    struct Row
    {
        const char *action;
        const char *query;
        const char *url;
    };
    // The join rule by case: without '?' in the action, '?' is added. An action ending in '?' or
    // '&' takes the query as it is. An action with a query takes '&' first, and a query that
    // already starts with '&' is not given a second one.
    const Row rows[] = {
        {"http://h.invalid/cgi", "a=1&b=2", "http://h.invalid/cgi?a=1&b=2"},
        {"http://h.invalid/cgi?", "a=1", "http://h.invalid/cgi?a=1"},
        {"http://h.invalid/cgi?x=0&", "a=1", "http://h.invalid/cgi?x=0&a=1"},
        {"http://h.invalid/cgi?x=0", "a=1", "http://h.invalid/cgi?x=0&a=1"},
        {"http://h.invalid/cgi?x=0", "&a=1", "http://h.invalid/cgi?x=0&a=1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(EngineRequest::GetUrl(QString::fromLatin1(row.action), QString::fromLatin1(row.query)),
                  QString::fromLatin1(row.url));
    }
}

TEST(EngineRequestTest, TheStatusDecidesTheJudgement)
{
    struct Row
    {
        int status;
        const char *reason;
        bool ok;
        const char *result;
    };
    // 200, 204, 302 and 303 all count as success and read "OK" whatever the reason phrase. 301
    // fails with its phrase. An empty phrase falls back to "HTTP <status>", as with 404.
    const Row rows[] = {
        {200, "OK", true, "OK"},        {200, "Document follows", true, "OK"},
        {204, "", true, "OK"},          {302, "Moved Temporarily", true, "OK"},
        {303, "See Other", true, "OK"}, {301, "Moved Permanently", false, "Moved Permanently"},
        {404, "", false, "HTTP 404"},   {500, "Internal Server Error", false, "Internal Server Error"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.status);
        const auto j = EngineRequest::Judge(row.status, QString::fromLatin1(row.reason));
        EXPECT_EQ(j.ok, row.ok);
        EXPECT_EQ(j.result, QString::fromLatin1(row.result));
        EXPECT_EQ(j.status, row.status);
    }
}

// alpha posts to /post and beta gets /get, both through the real client and both with the same
// query.
TEST(EngineRequestTest, APostAndAGetGoOutExactlyAsTheFormWouldSendThem)
{
    CategoryFile table;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    WireRun wire(&table.ini);
    wire.go({engineOf(QStringLiteral("alpha"), fieldsFor(server.url(QStringLiteral("/post")), true)),
             engineOf(QStringLiteral("beta"), fieldsFor(server.url(QStringLiteral("/get")), false))});
    ASSERT_EQ(server.requestCount(), 2);
    const QByteArray query = kExpectedQuery.toLatin1();
    for (const auto &request : server.requests()) {
        const bool post = request.method == "POST";
        SCOPED_TRACE(post ? "POST" : "GET");
        // A POST sends the query as a form body with its length, and a GET appends it to the path.
        // Both use HTTP/1.0 with the headers in the fixed order that headerNames() checks.
        if (post) {
            EXPECT_EQ(request.requestLine, "POST /post HTTP/1.0");
            EXPECT_EQ(request.body, query);
            EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
            EXPECT_EQ(request.header("Content-Length"), QByteArray::number(query.size()));
            EXPECT_EQ(request.headerNames(), (QList<QByteArray>{"Accept", "Referer", "Content-Type",
                                                                "User-Agent", "Host", "Content-Length"}));
        } else {
            EXPECT_EQ(request.requestLine, "GET /get?" + query + " HTTP/1.0");
            EXPECT_TRUE(request.body.isEmpty());
            EXPECT_EQ(request.headerNames(), (QList<QByteArray>{"Accept", "Referer", "User-Agent", "Host"}));
        }
        // Each engine's Site_Url goes out as Referer, and Host is the loopback address and port
        // that was dialled.
        EXPECT_EQ(request.header("Referer"), "http://www.engine.example/add.html");
        EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible)");
        EXPECT_EQ(request.header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
        EXPECT_EQ(request.header("Host"), server.hostPort().toLatin1());
    }
    EXPECT_EQ(wire.host.resultOf(QStringLiteral("alpha")), QStringLiteral("OK"));
    EXPECT_EQ(wire.host.resultOf(QStringLiteral("beta")), QStringLiteral("OK"));
}

TEST(EngineRequestTest, ThroughAProxyWithAUserNameTheRequestCarriesTheProxyLogin)
{
    LoopbackHttpServer proxy;
    ASSERT_TRUE(proxy.listen());
    // No category table is given, and the category field is cleared below, so no table lookup is
    // needed.
    WireRun wire(nullptr);
    // The proxy source is a callable returning the settings. Here it points at a loopback server
    // with a user name, so every request goes to that server.
    wire.sender.SetProxySource([&] {
        RequestProxy p;
        p.on = true;
        p.host = QStringLiteral("127.0.0.1");
        p.port = QString::number(proxy.port());
        p.userName = QStringLiteral("user");
        p.password = QStringLiteral("s3cret");
        return p;
    });
    QStringList post = fieldsFor(QStringLiteral("http://form.engine.invalid/cgi-bin/add.cgi"), true);
    post[EngineRecord::Catagory_Name].clear();
    QStringList get = post;
    get[EngineRecord::Method] = QStringLiteral("GET");
    get[EngineRecord::cgi_url] = QStringLiteral("http://other.engine.invalid/find");
    wire.go({engineOf(QStringLiteral("alpha"), post), engineOf(QStringLiteral("beta"), get)});
    ASSERT_EQ(proxy.requestCount(), 2);
    // The expected query is built the same way, with no table, so the POST body and the GET query
    // can be compared byte for byte.
    const QByteArray query = EngineRequest::BuildQuery(post, sessionValues(), nullptr).toLatin1();
    for (const auto &request : proxy.requests()) {
        SCOPED_TRACE(request.method.toStdString());
        // Through a proxy the request line carries the absolute URL, and Host names the target's
        // host, not the proxy's.
        if (request.method == "POST") {
            EXPECT_EQ(request.requestLine, "POST http://form.engine.invalid/cgi-bin/add.cgi HTTP/1.0");
            EXPECT_EQ(request.header("Host"), "form.engine.invalid");
            EXPECT_EQ(request.body, query);
        } else {
            EXPECT_EQ(request.requestLine, "GET http://other.engine.invalid/find?" + query + " HTTP/1.0");
            EXPECT_EQ(request.header("Host"), "other.engine.invalid");
        }
        // The login is user:password in Base64 after "Basic ", sent as the last header.
        EXPECT_EQ(request.header("Proxy-Authorization"), "Basic " + QByteArray("user:s3cret").toBase64());
        EXPECT_EQ(request.header("Referer"), "http://www.engine.example/add.html");
        EXPECT_EQ(request.headerNames().last(), "Proxy-Authorization");
    }
    EXPECT_EQ(wire.host.resultOf(QStringLiteral("alpha")), QStringLiteral("OK"));
    EXPECT_EQ(wire.host.resultOf(QStringLiteral("beta")), QStringLiteral("OK"));
}

TEST(EngineRequestTest, EachEngineIsJudgedByItsOwnAnswer)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // Binds a free local port and closes it at once, which gives an address with nothing listening
    // on it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();

    struct Row
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        QString url; // empty: the server's /<name>
        const char *result;
    };
    LoopbackHttpServer::Reply noPhrase = LoopbackHttpServer::Reply::text(404, "", "gone");
    // A status line without a reason phrase, which Judge turns into "HTTP 404".
    noPhrase.statusLine = "HTTP/1.0 404";
    LoopbackHttpServer::Reply dropped;
    // closeAfterBytes = 0 closes the connection before any byte of the answer, so no status line
    // arrives.
    dropped.closeAfterBytes = 0;
    // 200000 bytes in 1000-byte chunks every 50 ms take about 10 s to arrive. The expected result
    // is still "OK".
    LoopbackHttpServer::Reply slowBody = LoopbackHttpServer::Reply::text(200, "OK", QByteArray(200000, 'x'));
    slowBody.bodyChunkBytes = 1000;
    slowBody.chunkDelayMs = 50;
    const Row rows[] = {
        {"ok", LoopbackHttpServer::Reply::text(200, "OK", "fine"), {}, "OK"},
        {"other", LoopbackHttpServer::Reply::text(200, "Document follows", ""), {}, "OK"},
        {"found", LoopbackHttpServer::Reply::text(302, "Found", ""), {}, "OK"},
        {"seeother", LoopbackHttpServer::Reply::text(303, "See Other", ""), {}, "OK"},
        {"nophrase", noPhrase, {}, "HTTP 404"},
        {"broken",
         LoopbackHttpServer::Reply::text(500, "Internal Server Error", ""),
         {},
         "Internal Server Error"},
        {"noheader", dropped, {}, "Connection failed"},
        {"slowbody", slowBody, {}, "OK"},
        {"refused", {}, QStringLiteral("http://127.0.0.1:%1/x").arg(refusedPort), "Connection failed"},
        {"nodns", {}, QStringLiteral("http://engine.tallix.invalid/x"), "No DNS"},
    };
    std::vector<SubmissionEngine> engines;
    for (const Row &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        QStringList fields(EngineRecord::kFieldCount);
        fields[EngineRecord::cgi_url] = row.url.isEmpty() ? server.url(u'/' + name) : row.url;
        fields[EngineRecord::Method] = QStringLiteral("GET");
        // Scripted by the exact target: the query holds the session's URL.
        server.setReply(
            EngineRequest::GetUrl(u'/' + name, EngineRequest::BuildQuery(fields, sessionValues(), nullptr))
                .toLatin1(),
            row.reply);
        engines.push_back(engineOf(name, fields));
    }
    WireRun wire(nullptr);
    wire.run.SetSpeedIndex(14);
    wire.go(engines);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wire.host.resultOf(QString::fromLatin1(row.name)), QString::fromLatin1(row.result));
    }
    // ok, other, found, seeother and slowbody succeed, which makes 5. nophrase, broken, noheader,
    // refused and nodns fail, which makes 5.
    EXPECT_EQ(wire.run.Successful(), 5);
    EXPECT_EQ(wire.run.FailedCount(), 5);
    // Zero after the run means no client object is left behind by any outcome, failures included.
    EXPECT_EQ(wire.sender.ClientCount(), 0);
}

TEST(EngineRequestTest, AHangingHostIsEndedByTheWatchdog)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    LoopbackHttpServer::Reply hang = LoopbackHttpServer::Reply::hanging();
    QStringList fields(EngineRecord::kFieldCount);
    fields[EngineRecord::Method] = QStringLiteral("POST");
    server.setReply("/hang", hang);
    server.setReply("/ok", LoopbackHttpServer::Reply::text(200, "OK", ""));
    fields[EngineRecord::cgi_url] = server.url(QStringLiteral("/hang"));
    const SubmissionEngine hung = engineOf(QStringLiteral("hung"), fields);
    fields[EngineRecord::cgi_url] = server.url(QStringLiteral("/ok"));
    const SubmissionEngine fine = engineOf(QStringLiteral("fine"), fields);

    WireRun wire(nullptr);
    SubmissionSession session = makeSession(QStringLiteral("s"), 0, 1);
    session.engines = {hung, fine};
    wire.host.sessions.push_back(session);
    wire.run.Start();
    // Both requests must reach the server before the hung one can be timed out by hand.
    ASSERT_TRUE(server.waitForRequests(2));
    QDeadlineTimer settleTime(30000);
    // Waits until the first result is recorded, which can only be fine's, since /hang never
    // answers.
    while (!settleTime.hasExpired() && wire.host.finished.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(wire.host.resultOf(QStringLiteral("fine")), QStringLiteral("OK"));
    // Only the hung request is still in flight.
    ASSERT_EQ(wire.run.InFlight().size(), 1u);
    // A settable clock: ticks are given by hand instead of waiting a minute.
    for (int tick = 0; tick < 61; ++tick)
        wire.run.Tick();
    QDeadlineTimer deadline(30000);
    while (wire.run.state() != SubmissionRun::State::Idle && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // After 61 ticks the watchdog ends the hung request. Its result is Request_Timeout, with
    // status 408 as the run's last status.
    EXPECT_EQ(wire.host.resultOf(QStringLiteral("hung")), QStringLiteral("Request_Timeout"));
    EXPECT_EQ(wire.run.LastStatus(), 408);
    EXPECT_EQ(wire.run.state(), SubmissionRun::State::Idle);
}

namespace {

// The names each category scheme must list, in the table's order. Spellings must match the table
// exactly, such as "Web Stuff" in the ten-name scheme and "Web_Stuff" in the thirty-name one,
// because the lists are compared whole.
const QStringList kSevenNames = {QStringLiteral("Business"),     QStringLiteral("Computers"),
                                 QStringLiteral("Education"),    QStringLiteral("Entertainment"),
                                 QStringLiteral("Government"),   QStringLiteral("Personal"),
                                 QStringLiteral("Miscellaneous")};
const QStringList kTenNames = {QStringLiteral("Business"),   QStringLiteral("Computers"),
                               QStringLiteral("Education"),  QStringLiteral("Entertainment"),
                               QStringLiteral("Government"), QStringLiteral("Personal"),
                               QStringLiteral("Health"),     QStringLiteral("Recreation"),
                               QStringLiteral("Web Stuff"),  QStringLiteral("Miscellaneous")};
const QStringList kThirtyNames = {
    QStringLiteral("Automotive"),     QStringLiteral("Business"),      QStringLiteral("Communications"),
    QStringLiteral("Community"),      QStringLiteral("Computers"),     QStringLiteral("Consumer"),
    QStringLiteral("Education"),      QStringLiteral("Employment"),    QStringLiteral("Entertainment"),
    QStringLiteral("Finance"),        QStringLiteral("Government"),    QStringLiteral("Health"),
    QStringLiteral("Internet"),       QStringLiteral("Manufacturing"), QStringLiteral("Media"),
    QStringLiteral("Medical"),        QStringLiteral("Miscellaneous"), QStringLiteral("News"),
    QStringLiteral("Opportunities"),  QStringLiteral("Personal"),      QStringLiteral("Politics"),
    QStringLiteral("Publishing"),     QStringLiteral("Recreation"),    QStringLiteral("Reference"),
    QStringLiteral("Religion"),       QStringLiteral("Sci-Tech"),      QStringLiteral("Services"),
    QStringLiteral("Transportation"), QStringLiteral("Travel"),        QStringLiteral("Web_Stuff")};

// Resolves a path inside the data folder shipped with the program, not inside a test copy.
QString shippedFile(const char *relative)
{
    return ProgramFolderCopy::ShippedFolder() + u'/' + QString::fromLatin1(relative);
}

// The category value of a query as the target's form handler reads it back.
QString sentValue(const QString &query, const QString &name)
{
    // '+' is turned into a space before percent-decoding, so a sent "%2B" still comes back as '+'.
    // Without a matching pair the result is "<no pair>", which no scheme lists, so the contains
    // check below fails.
    for (const QString &pair : query.split(u'&')) {
        if (pair.startsWith(name + u'=')) {
            QString value = pair.mid(name.size() + 1);
            value.replace(u'+', u' ');
            return QUrl::fromPercentEncoding(value.toLatin1());
        }
    }
    return QStringLiteral("<no pair>");
}

} // namespace

// The shipped table: each of the three schemes the recogniser files pages under lists exactly that
// set's names, and every category a session can carry goes to such a page as one of them, as itself
// where the page offers it.
TEST(EngineRequestTest, TheShippedCategoryTableSendsEverySessionCategoryAsANameOfItsScheme)
{
    const IniFile table(shippedFile("data/catagory.vqr"));
    // The first three CatType entries must be Cat1 to Cat3, in that order.
    ASSERT_GE(table.ReadSection(QStringLiteral("CatType")).size(), 3);
    EXPECT_EQ(table.ReadSection(QStringLiteral("CatType")).mid(0, 3),
              (QStringList{QStringLiteral("Cat1"), QStringLiteral("Cat2"), QStringLiteral("Cat3")}));
    const QStringList sessionCategories = QStringList{QStringLiteral("Miscellaneous")} + kThirtyNames;
    struct Scheme
    {
        const char *name;
        const QStringList &names;
        int recognised;
    };
    // recognised is the index SchemeOf must give for each listed set: 0, 1 and 2.
    const Scheme schemes[] = {{"Cat1", kSevenNames, 0}, {"Cat2", kTenNames, 1}, {"Cat3", kThirtyNames, 2}};
    for (const Scheme &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        const QStringList listed = table.ReadSection(QString::fromLatin1(scheme.name));
        EXPECT_EQ(listed, scheme.names);
        EXPECT_EQ(SubmitFormParser::SchemeOf(listed), scheme.recognised);
        // An engine form whose only category field is "section" and whose scheme is the current
        // one. Each session category is then mapped through the shipped table.
        QStringList f(EngineRecord::kFieldCount);
        f[EngineRecord::cgi_url] = QStringLiteral("http://h.invalid/add");
        f[EngineRecord::Catagory_Name] = QStringLiteral("section");
        f[EngineRecord::Cat_Type] = QString::fromLatin1(scheme.name);
        for (const QString &category : sessionCategories) {
            SCOPED_TRACE(category.toStdString());
            EngineRequest::SessionValues values;
            values.insert(QStringLiteral("catagory"), category);
            const QString sent =
                sentValue(EngineRequest::BuildQuery(f, values, &table), QStringLiteral("section"));
            // Whatever the category, the value sent must be a name the page's scheme offers. A
            // category the scheme lists must be sent unchanged.
            EXPECT_TRUE(scheme.names.contains(sent)) << sent.toStdString();
            if (scheme.names.contains(category)) {
                EXPECT_EQ(sent, category);
            }
        }
    }
}

// Every target shipped with the program that has a category list names a scheme the table holds.
TEST(EngineRequestTest, EveryShippedTargetNamesASchemeOfTheCategoryTable)
{
    const IniFile table(shippedFile("data/catagory.vqr"));
    const QStringList schemes = table.ReadSection(QStringLiteral("CatType"));
    struct Target
    {
        QString where;
        QString categoryName;
        QString scheme;
    };
    QList<Target> targets;
    // The two shipped engine databases plus every file in the custom folder.
    QStringList databases = {shippedFile("data/data.vqc"), shippedFile("data/engines.vqc")};
    QDirIterator custom(shippedFile("data/custom"), QDir::Files);
    while (custom.hasNext())
        databases << custom.next();
    for (const QString &file : databases) {
        // .vqc files and custom files with a scrambled name are read through the descrambler.
        // Other files are read as plain lines.
        const bool scrambled =
            EngineFiles::IsScrambledCustomName(file) || file.endsWith(QStringLiteral(".vqc"));
        for (const QString &line :
             scrambled ? EngineFiles::LoadScrambledLines(file) : TextLines::LoadLines(file)) {
            const QStringList f = EngineRecord::SplitRecord(EngineRecord::RecordOf(line));
            targets.append({file + u' ' + EngineRecord::NameOf(line), f[EngineRecord::Catagory_Name],
                            f[EngineRecord::Cat_Type]});
        }
    }
    // Batch sites carry their category field name and scheme as "catagory" and "cattype" keys in
    // their own sections.
    const IniFile batches(shippedFile("data/batch.vqr"));
    for (const char *list : {"batchsites", "batchsites2"})
        for (const QString &site : batches.ReadSection(QString::fromLatin1(list)))
            targets.append({QStringLiteral("batch ") + site,
                            batches.ReadString(site, QStringLiteral("catagory"), QString()),
                            batches.ReadString(site, QStringLiteral("cattype"), QString())});
    // At least ten targets must have been read, so the check below cannot pass merely because
    // nothing was loaded.
    EXPECT_GE(targets.size(), 10);
    for (const Target &target : targets) {
        SCOPED_TRACE(target.where.toStdString());
        // Only targets with a category name or a scheme are checked. A target with both empty
        // sends no category.
        if (!target.categoryName.isEmpty() || !target.scheme.isEmpty()) {
            EXPECT_TRUE(schemes.contains(target.scheme)) << target.scheme.toStdString();
        }
    }
}
