#include "platform/HttpCli.h"
#include "platform/StHttpCli.h"
#include "tests/support/LoopbackHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Reply = LoopbackHttpServer::Reply;

const QByteArray kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// A self-signed test certificate for localhost and 127.0.0.1, made for these tests only.
const QByteArray kTestCertificate = "-----BEGIN CERTIFICATE-----\n"
                                    "MIIBmzCCAUGgAwIBAgIUEzJmtKVz0hY+nm8RfHJbiYLXGYQwCgYIKoZIzj0EAwIw\n"
                                    "FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxNjEyMzUyOVoYDzIxMjYxMTIy\n"
                                    "MTIzNTI5WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO\n"
                                    "PQMBBwNCAAQEnly0f8QT6nrvURmoHtV1GMgDdIPqEMd2yBpRGqVTJr13unSpAC45\n"
                                    "z94w2dSr2oXvrQnPPx5VzlSP9oWXjyCvo28wbTAdBgNVHQ4EFgQUsEkVRpQo+W2x\n"
                                    "pd4YeaW33V1lRVowHwYDVR0jBBgwFoAUsEkVRpQo+W2xpd4YeaW33V1lRVowGgYD\n"
                                    "VR0RBBMwEYIJbG9jYWxob3N0hwR/AAABMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZI\n"
                                    "zj0EAwIDSAAwRQIhAMS1gIaUubkvc/l4/LIUfG32rnPPahWGpTqH4vPGf86EAiAH\n"
                                    "9t8qT1Juspz5hFnrpmYbyjJFh0rzKHMCCl6JngBDaQ==\n"
                                    "-----END CERTIFICATE-----\n";
const QByteArray kTestKey = "-----BEGIN PRIVATE KEY-----\n"
                            "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgBV6OoQDGB72SmK3T\n"
                            "zGL1q5cj96PkTiYcH6Z/gL8LrUihRANCAAQEnly0f8QT6nrvURmoHtV1GMgDdIPq\n"
                            "EMd2yBpRGqVTJr13unSpAC45z94w2dSr2oXvrQnPPx5VzlSP9oWXjyCv\n"
                            "-----END PRIVATE KEY-----\n";

// Delivers what is already queued, so a second OnRequestDone would show up.
void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Runs one asynchronous request and checks the completion contract: OnRequestDone never inside
    // the starting call, then exactly once.
    void runAsync(HttpClientBase &client, bool post = false)
    {
        QSignalSpy done(&client, &HttpClientBase::OnRequestDone);
        if (post)
            client.PostStreamAsync();
        else
            client.FetchAsync();
        EXPECT_EQ(done.count(), 0) << "completion inside the starting call";
        ASSERT_TRUE(done.count() > 0 || done.wait(30000)) << "no completion";
        drainEvents();
        EXPECT_EQ(done.count(), 1);
        EXPECT_EQ(done.first().first().toInt(), static_cast<int>(client.LastError()));
        EXPECT_FALSE(client.Busy());
    }

    LoopbackHttpServer server;
};

TEST_F(HttpClientTest, GetRequestIsSentInTheFixedLayout)
{
    THttpCli client;
    client.SetURL(server.url("/cgi-bin/add.cgi?title=A+B&url=http://x.test/&k=%41"));
    client.SetReference(QStringLiteral("http://site.test/"));
    runAsync(client);
    ASSERT_EQ(server.requestCount(), 1);
    const QByteArray expected = "GET /cgi-bin/add.cgi?title=A+B&url=http://x.test/&k=%41 HTTP/1.0\r\n"
                                "Accept: " +
                                kAccept +
                                "\r\n"
                                "Referer: http://site.test/\r\n"
                                "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                "Host: " +
                                server.hostPort().toLatin1() + "\r\n\r\n";
    EXPECT_EQ(server.requests().first().raw, expected);
    EXPECT_EQ(client.ResponseStatus(), 200);
    EXPECT_EQ(client.ResponseReason(), QStringLiteral("OK"));
}

TEST_F(HttpClientTest, PostOfTheStreamIsSentWithTypeAndLength)
{
    TSTHttpCli client;
    QBuffer body;
    body.open(QIODevice::ReadWrite);
    client.SetRequestBody(&body);
    client.SetURL(server.url("/add"));
    client.SetReference(QStringLiteral("http://site.test/"));
    client.SetStream(QStringLiteral("title=Caf\u00e9+Bar&email=a@b.test&x=1%2"));
    runAsync(client, true);
    ASSERT_EQ(server.requestCount(), 1);
    const QByteArray payload = "title=Caf\xe9+Bar&email=a@b.test&x=1%2";
    const QByteArray expected = "POST /add HTTP/1.0\r\n"
                                "Accept: " +
                                kAccept +
                                "\r\n"
                                "Referer: http://site.test/\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                "Host: " +
                                server.hostPort().toLatin1() +
                                "\r\n"
                                "Content-Length: " +
                                QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
    EXPECT_EQ(server.requests().first().raw, expected);
    EXPECT_EQ(body.data(), payload) << "the stream is written into RequestBody";
}

TEST_F(HttpClientTest, PostWithoutReferenceOrBodySendsNeither)
{
    THttpCli client;
    client.SetURL(server.url("/empty"));
    runAsync(client, true);
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_FALSE(request.hasHeader("Referer"));
    EXPECT_EQ(request.header("Content-Length"), "0");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(HttpClientTest, RequestThroughProxyUsesAbsoluteTargetAndBasicAuthorization)
{
    struct Row
    {
        const char *name;
        QString user;
        bool post;
        QByteArray expected; // %PORT% stands for nothing: the origin keeps its default port
    };
    const QList<Row> rows = {
        {"get with user", QStringLiteral("bob"), false,
         "GET http://www.site.test/page.cgi?a=1 HTTP/1.0\r\n"
         "Accept: " +
             kAccept +
             "\r\n"
             "User-Agent: Mozilla/3.0 (compatible)\r\n"
             "Host: www.site.test\r\n"
             "Proxy-Authorization: Basic Ym9iOnMzY3JldA==\r\n\r\n"},
        {"post without user", QString(), true,
         "POST http://www.site.test/page.cgi?a=1 HTTP/1.0\r\n"
         "Accept: " +
             kAccept +
             "\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "User-Agent: Mozilla/3.0 (compatible)\r\n"
             "Host: www.site.test\r\n"
             "Content-Length: 3\r\n\r\nq=1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        TSTHttpCli client;
        client.SetURL(QStringLiteral("http://www.site.test/page.cgi?a=1"));
        client.SetProxy(QStringLiteral("127.0.0.1"));
        client.SetProxyPort(QString::number(server.port()));
        client.SetProxyUsername(row.user);
        client.SetProxyPassword(QStringLiteral("s3cret"));
        client.SetStream(QStringLiteral("q=1"));
        runAsync(client, row.post);
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests().first().raw, row.expected);
        EXPECT_EQ(client.ResponseStatus(), 200);
    }
}

TEST_F(HttpClientTest, HttpsThroughProxyOpensATunnelFirst)
{
    server.setDefaultReply(Reply::text(407, "Proxy Authentication Required", ""));
    THttpCli client;
    client.SetURL(QStringLiteral("https://secure.site.test/form"));
    client.SetProxy(QStringLiteral("127.0.0.1"));
    client.SetProxyPort(QString::number(server.port()));
    client.SetProxyUsername(QStringLiteral("bob"));
    client.SetProxyPassword(QStringLiteral("s3cret"));
    runAsync(client);
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.requestLine, "CONNECT secure.site.test:443 HTTP/1.0");
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic Ym9iOnMzY3JldA==");
    EXPECT_EQ(client.LastError(), HttpErrorCode::ProxyError);
    EXPECT_EQ(client.ResponseStatus(), 407);
}

TEST_F(HttpClientTest, NoCacheAddsPragmaAndOtherPortsShowInHost)
{
    THttpCli client;
    client.SetNoCache(true);
    client.SetURL(server.url(QString()));
    runAsync(client);
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.requestLine, "GET / HTTP/1.0");
    EXPECT_EQ(request.headerNames(), (QList<QByteArray>{"Accept", "Pragma", "User-Agent", "Host"}));
    EXPECT_EQ(request.header("Pragma"), "no-cache");
    EXPECT_EQ(request.header("Host"), server.hostPort().toLatin1());
}

TEST_F(HttpClientTest, EveryOutcomeEndsInExactlyOneQueuedCompletion)
{
    const QByteArray bigHeader = "HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n";
    struct Row
    {
        const char *name;
        std::function<void(LoopbackHttpServer &, HttpClientBase &)> setUp;
        HttpErrorCode error;
        int status;
    };
    const QList<Row> rows = {
        {"success", [](LoopbackHttpServer &s, HttpClientBase &c) { c.SetURL(s.url("/ok")); },
         HttpErrorCode::None, 200},
        {"not found",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             s.setReply("/missing", Reply::text(404, "Not Found", "<html>gone</html>"));
             c.SetURL(s.url("/missing"));
         },
         HttpErrorCode::None, 404},
        {"refused",
         [](LoopbackHttpServer &, HttpClientBase &c) {
             c.SetURL(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
         },
         HttpErrorCode::ConnectionRefused, 0},
        {"unknown host",
         [](LoopbackHttpServer &, HttpClientBase &c) {
             c.SetURL(QStringLiteral("http://nonexistent.invalid/"));
         },
         HttpErrorCode::HostNotFound, 0},
        {"reserved name in capitals with a trailing dot",
         [](LoopbackHttpServer &, HttpClientBase &c) {
             c.SetURL(QStringLiteral("http://Nonexistent.INVALID./"));
         },
         HttpErrorCode::HostNotFound, 0},
        {"cancel before header",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             Reply hang = LoopbackHttpServer::Reply::hanging();
             s.setReply("/hang", hang);
             QObject::connect(&s, &LoopbackHttpServer::requestReceived, &c, [&c] {
                 QSignalSpy done(&c, &HttpClientBase::OnRequestDone);
                 c.CancelRequest();
                 EXPECT_EQ(done.count(), 0) << "completion inside CancelRequest";
             });
             c.SetURL(s.url("/hang"));
         },
         HttpErrorCode::Aborted, 404},
        {"cancel after header",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             QObject::connect(&c, &HttpClientBase::OnHeaderEnd, &c, [&c] {
                 EXPECT_EQ(c.ResponseStatus(), 200);
                 c.CancelRequest();
             });
             c.SetURL(s.url("/ok"));
         },
         HttpErrorCode::Aborted, 404},
        {"timeout",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             Reply hang = LoopbackHttpServer::Reply::hanging();
             s.setReply("/hang", hang);
             c.SetTimeoutMs(200);
             c.SetURL(s.url("/hang"));
         },
         HttpErrorCode::Timeout, 0},
        {"header too large",
         [bigHeader](LoopbackHttpServer &s, HttpClientBase &c) {
             Reply big;
             big.raw = bigHeader;
             s.setReply("/big", big);
             c.SetURL(s.url("/big"));
         },
         HttpErrorCode::HeaderTooLarge, 0},
        {"body over the cap with length",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             s.setReply("/large", Reply::text(200, "OK", QByteArray(5000, 'x')));
             c.SetMaxBodyBytes(1000);
             c.SetURL(s.url("/large"));
         },
         HttpErrorCode::BodyTooLarge, 200},
        {"body over the cap without length",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             Reply r = Reply::text(200, "OK", QByteArray(5000, 'x'));
             r.contentLength = false;
             r.bodyChunkBytes = 400;
             s.setReply("/large", r);
             c.SetMaxBodyBytes(1000);
             c.SetURL(s.url("/large"));
         },
         HttpErrorCode::BodyTooLarge, 200},
        {"dropped inside the body",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             Reply r;
             r.body = QByteArray(1000, 'x');
             r.closeAfterBytes = 60;
             s.setReply("/drop", r);
             c.SetURL(s.url("/drop"));
         },
         HttpErrorCode::ConnectionClosed, 200},
        {"dropped at once",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             Reply r;
             r.closeAfterBytes = 0;
             s.setReply("/drop", r);
             c.SetURL(s.url("/drop"));
         },
         HttpErrorCode::ConnectionClosed, 0},
        {"not http",
         [](LoopbackHttpServer &s, HttpClientBase &c) {
             Reply r;
             r.raw = "SSH-2.0-something\r\n\r\n";
             s.setReply("/ssh", r);
             c.SetURL(s.url("/ssh"));
         },
         HttpErrorCode::ProtocolError, 0},
        {"other protocol",
         [](LoopbackHttpServer &, HttpClientBase &c) { c.SetURL(QStringLiteral("ftp://127.0.0.1/file")); },
         HttpErrorCode::InvalidRequest, 0},
        {"empty url", [](LoopbackHttpServer &, HttpClientBase &c) { c.SetURL(QString()); },
         HttpErrorCode::InvalidRequest, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        THttpCli client;
        row.setUp(server, client);
        runAsync(client);
        EXPECT_EQ(client.LastError(), row.error) << httpErrorCodeName(client.LastError()).toStdString();
        EXPECT_EQ(client.ResponseStatus(), row.status);
        if (row.error == HttpErrorCode::Aborted) {
            EXPECT_EQ(client.ResponseReason(), QStringLiteral("Connection aborted on request"));
        }
    }
}

TEST_F(HttpClientTest, LineBreaksNeverReachTheWire)
{
    struct Row
    {
        const char *name;
        std::function<void(HttpClientBase &)> inject;
    };
    const QList<Row> rows = {
        {"url", [this](HttpClientBase &c) { c.SetURL(server.url("/a\r\nX-Evil: 1")); }},
        {"url nul",
         [this](HttpClientBase &c) {
             c.SetURL(server.url(QStringLiteral("/a") + QChar(0) + QStringLiteral("b")));
         }},
        {"referer", [](HttpClientBase &c) { c.SetReference(QStringLiteral("http://x/\nX-Evil: 1")); }},
        {"agent", [](HttpClientBase &c) { c.SetAgent(QStringLiteral("A\rB")); }},
        {"proxy user",
         [this](HttpClientBase &c) {
             c.SetProxy(QStringLiteral("127.0.0.1"));
             c.SetProxyPort(QString::number(server.port()));
             c.SetProxyUsername(QStringLiteral("bob\r\nX: y"));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        THttpCli client;
        client.SetURL(server.url("/a"));
        row.inject(client);
        runAsync(client);
        EXPECT_EQ(client.LastError(), HttpErrorCode::InvalidRequest);
    }
    drainEvents();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HttpClientTest, BlanksAndControlsInTheTargetAreEscaped)
{
    THttpCli client;
    client.SetURL(server.url("/a b\tc"));
    runAsync(client);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().requestLine, "GET /a%20b%09c HTTP/1.0");
}

TEST_F(HttpClientTest, EventsComeInOrderAndTheSinkIsWrittenBeforeEachChunk)
{
    Reply slow = Reply::text(200, "OK", QByteArray("0123456789").repeated(30));
    slow.bodyChunkBytes = 100;
    slow.chunkDelayMs = 5;
    server.setReply("/slow", slow);

    THttpCli client;
    QBuffer sink;
    sink.open(QIODevice::ReadWrite);
    client.SetResponseSink(&sink);
    client.SetURL(server.url("/slow"));
    QStringList events;
    QObject::connect(&client, &HttpClientBase::OnCommand, [&](const QString &line) {
        events << QStringLiteral("command ") + line.section(u':', 0, 0).section(u' ', 0, 0);
    });
    QObject::connect(&client, &HttpClientBase::OnHeaderBegin,
                     [&] { events << QStringLiteral("header begin"); });
    QObject::connect(&client, &HttpClientBase::OnHeaderData, [&](const QByteArray &line) {
        events << QStringLiteral("header ") + QString::fromLatin1(line);
    });
    QObject::connect(&client, &HttpClientBase::OnHeaderEnd, [&] { events << QStringLiteral("header end"); });
    QObject::connect(&client, &HttpClientBase::OnDocBegin, [&] { events << QStringLiteral("doc begin"); });
    QObject::connect(&client, &HttpClientBase::OnDocData, [&](const QByteArray &chunk) {
        if (events.isEmpty() || events.last() != u"doc data")
            events << QStringLiteral("doc data");
        EXPECT_EQ(sink.size(), client.ReceivedBytes());
        EXPECT_TRUE(sink.data().endsWith(chunk));
    });
    QObject::connect(&client, &HttpClientBase::OnDocEnd, [&] { events << QStringLiteral("doc end"); });
    QObject::connect(&client, &HttpClientBase::OnRequestDone, [&] { events << QStringLiteral("done"); });
    runAsync(client);

    EXPECT_EQ(events,
              (QStringList{"command GET", "command Accept", "command User-Agent", "command Host",
                           "header begin", "header Content-Type: text/html", "header Content-Length: 300",
                           "header end", "doc begin", "doc data", "doc end", "done"}));
    EXPECT_EQ(sink.data(), slow.body);
    EXPECT_EQ(client.ReceivedBytes(), 300);
}

TEST_F(HttpClientTest, ChunkedBodiesAreDecoded)
{
    Reply chunked;
    chunked.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n";
    chunked.keepOpen = true;
    server.setReply("/chunked", chunked);
    THttpCli client;
    QBuffer sink;
    sink.open(QIODevice::ReadWrite);
    client.SetResponseSink(&sink);
    client.SetURL(server.url("/chunked"));
    runAsync(client);
    EXPECT_EQ(client.LastError(), HttpErrorCode::None);
    EXPECT_EQ(sink.data(), "hello, world");
}

TEST_F(HttpClientTest, EmptyReasonAndInterimAnswersAreHandled)
{
    Reply r;
    r.raw = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 404\r\nContent-Length: 0\r\n\r\n";
    server.setReply("/bare", r);
    THttpCli client;
    client.SetURL(server.url("/bare"));
    runAsync(client);
    EXPECT_EQ(client.LastError(), HttpErrorCode::None);
    EXPECT_EQ(client.ResponseStatus(), 404);
    EXPECT_TRUE(client.ResponseReason().isEmpty());
}

TEST_F(HttpClientTest, HttpsToAPlainServerIsATlsFailure)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // A plain server answers the handshake with clear text.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, [&plain] {
        QTcpSocket *socket = plain.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->write("HTTP/1.0 400 Bad Request\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    THttpCli client;
    client.SetURL(QStringLiteral("https://127.0.0.1:%1/").arg(plain.serverPort()));
    runAsync(client);
    EXPECT_EQ(client.LastError(), HttpErrorCode::TlsError)
        << httpErrorCodeName(client.LastError()).toStdString();
    EXPECT_EQ(client.ResponseStatus(), 0);
}

class HttpsClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        certificate = QSslCertificate(kTestCertificate);
        ASSERT_FALSE(certificate.isNull());
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(QSslKey(kTestKey, QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setTlsConfiguration(configuration);
        ASSERT_TRUE(server.listen());
        savedDefault = QSslConfiguration::defaultConfiguration();
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(savedDefault); }

    QSslCertificate certificate;
    QSslConfiguration savedDefault;
    LoopbackHttpServer server;
};

TEST_F(HttpsClientTest, TrustedCertificateCarriesTheRequest)
{
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    server.setReply("/secure", LoopbackHttpServer::Reply::text(200, "OK", "sealed"));
    THttpCli client;
    QBuffer sink;
    sink.open(QIODevice::ReadWrite);
    client.SetResponseSink(&sink);
    client.SetURL(server.url("/secure?a=1"));
    EXPECT_NO_THROW(client.FetchBlocking());
    EXPECT_EQ(client.LastError(), HttpErrorCode::None);
    EXPECT_EQ(sink.data(), "sealed");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().requestLine, "GET /secure?a=1 HTTP/1.0");
}

TEST_F(HttpsClientTest, UntrustedCertificateIsRefusedAndReported)
{
    THttpCli client;
    client.SetURL(server.url("/secure"));
    try {
        client.FetchBlocking();
        ADD_FAILURE() << "untrusted certificate accepted";
    } catch (const EHttpException &e) {
        EXPECT_EQ(e.Code(), HttpErrorCode::TlsError);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            << e.Message().toStdString();
    }
    drainEvents();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HttpClientTest, CancelRightAfterTheStartStillCompletesOnceLater)
{
    THttpCli client;
    client.SetURL(server.url("/ok"));
    QSignalSpy done(&client, &HttpClientBase::OnRequestDone);
    client.FetchAsync();
    client.CancelRequest();
    client.CancelRequest();
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(client.Busy()) << "busy until the completion is delivered";
    ASSERT_TRUE(done.wait(30000));
    drainEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(client.LastError(), HttpErrorCode::Aborted);
    EXPECT_EQ(client.ResponseStatus(), 404);

    client.CancelRequest(); // idle: nothing to end
    drainEvents();
    EXPECT_EQ(done.count(), 1);
}

TEST_F(HttpClientTest, StreamPostsWithoutABodyDeviceDoNotPileUp)
{
    TSTHttpCli client;
    client.SetURL(server.url("/add"));
    for (const QString &stream : {QStringLiteral("a=1"), QStringLiteral("b=22")}) {
        SCOPED_TRACE(stream.toStdString());
        client.SetStream(stream);
        runAsync(client, true);
    }
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(0).body, "a=1");
    EXPECT_EQ(server.requests().at(1).body, "b=22");
}

TEST_F(HttpClientTest, NextRequestMayStartInsideTheCompletion)
{
    THttpCli client;
    client.SetURL(server.url("/one"));
    int completions = 0;
    QObject::connect(&client, &HttpClientBase::OnRequestDone, &client, [&] {
        if (++completions == 1) {
            client.SetURL(server.url("/two"));
            client.FetchAsync();
        }
    });
    QSignalSpy done(&client, &HttpClientBase::OnRequestDone);
    client.FetchAsync();
    ASSERT_TRUE(done.wait(30000));
    if (done.count() < 2) {
        ASSERT_TRUE(done.wait(30000));
    }
    drainEvents();
    EXPECT_EQ(completions, 2);
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(1).target, "/two");
}

TEST_F(HttpClientTest, BusyClientRefusesASecondRequest)
{
    Reply hang = LoopbackHttpServer::Reply::hanging();
    server.setReply("/hang", hang);
    THttpCli client;
    client.SetURL(server.url("/hang"));
    QSignalSpy done(&client, &HttpClientBase::OnRequestDone);
    client.FetchAsync();
    try {
        client.FetchAsync();
        ADD_FAILURE() << "no busy error";
    } catch (const EHttpException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP component is busy"));
    }
    EXPECT_TRUE(client.Busy());
    ASSERT_TRUE(server.waitForRequests(1));
    client.CancelRequest();
    ASSERT_TRUE(done.wait(30000));
    drainEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpClientTest, BlockingFetchReturnsTheBodyAndKeepsEventsFlowing)
{
    // The answer goes out only when a timer of the test has run: the blocking call gets it only
    // while events flow.
    server.setReply("/late", Reply::text(200, "OK", "late body").held());
    THttpCli client;
    QBuffer sink;
    sink.open(QIODevice::ReadWrite);
    client.SetResponseSink(&sink);
    client.SetURL(server.url("/late"));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (server.releaseHeld() > 0)
            ++ticks;
    });
    timer.start(10);
    QSignalSpy done(&client, &HttpClientBase::OnRequestDone);
    client.FetchBlocking();
    EXPECT_EQ(done.count(), 1) << "the completion has run when the blocking call returns";
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(sink.data(), "late body");
}

TEST_F(HttpClientTest, BlockingCallsRaiseTheirOwnClassesHttpError)
{
    server.setReply("/missing", Reply::text(404, "Not Found", "gone"));
    server.setReply("/error", Reply::text(500, "Internal Server Error", ""));
    {
        THttpCli client;
        client.SetURL(server.url("/missing"));
        try {
            client.FetchBlocking();
            ADD_FAILURE() << "no error";
        } catch (const EHttpException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Not Found"));
            EXPECT_EQ(e.Status(), 404);
        }
    }
    {
        TSTHttpCli client;
        client.SetURL(server.url("/error"));
        client.SetStream(QStringLiteral("a=1"));
        bool caughtOwnClass = false;
        try {
            client.PostBlocking();
        } catch (const EHttpException &) {
            ADD_FAILURE() << "caught as the other client's class";
        } catch (const ESTHttpException &e) {
            caughtOwnClass = true;
            EXPECT_EQ(e.Status(), 500);
            EXPECT_EQ(e.Message(), QStringLiteral("Internal Server Error"));
        }
        EXPECT_TRUE(caughtOwnClass);
    }
}

TEST_F(HttpClientTest, BlockingPostCancelledAtTheHeaderRaisesTheAbort)
{
    server.setReply("/moved", Reply::text(302, "Found", "elsewhere"));
    THttpCli client;
    QBuffer body;
    body.setData("name=x");
    body.open(QIODevice::ReadOnly);
    client.SetRequestBody(&body);
    client.SetURL(server.url("/moved"));
    int judged = 0;
    QObject::connect(&client, &HttpClientBase::OnHeaderEnd, [&] {
        judged = client.ResponseStatus();
        client.CancelRequest();
    });
    try {
        client.PostBlocking();
        ADD_FAILURE() << "no error";
    } catch (const EHttpException &e) {
        EXPECT_EQ(e.Status(), 404);
        EXPECT_EQ(e.Message(), QStringLiteral("Connection aborted on request"));
        EXPECT_EQ(e.Code(), HttpErrorCode::Aborted);
    }
    EXPECT_EQ(judged, 302);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().body, "name=x");
}

TEST_F(HttpClientTest, BlockingFailuresTellALookupFailureApart)
{
    server.setReply("/large", Reply::text(200, "OK", QByteArray(5000, 'x')));
    struct Row
    {
        const char *name;
        QString url;
        HttpErrorCode code;
        int status;
    };
    const QList<Row> rows = {
        {"unknown host", QStringLiteral("http://nonexistent.invalid/"), HttpErrorCode::HostNotFound, 0},
        {"refused", QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()),
         HttpErrorCode::ConnectionRefused, 0},
        {"body over the cap", server.url("/large"), HttpErrorCode::BodyTooLarge, 200},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        THttpCli client;
        client.SetMaxBodyBytes(1000);
        client.SetURL(row.url);
        try {
            client.FetchBlocking();
            ADD_FAILURE() << "no error";
        } catch (const EHttpException &e) {
            EXPECT_EQ(e.Code(), row.code);
            EXPECT_EQ(e.Status(), row.status);
            EXPECT_EQ(e.Message(), client.LastErrorText());
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_NE(e.Message(), QStringLiteral("OK"));
        }
    }
}

TEST_F(HttpClientTest, BlockingCallOnABusyClientRaisesBusy)
{
    Reply hang = LoopbackHttpServer::Reply::hanging();
    server.setReply("/hang", hang);
    TSTHttpCli client;
    client.SetURL(server.url("/hang"));
    bool busySeen = false;
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, &client, [&] {
        try {
            client.FetchBlocking();
        } catch (const ESTHttpException &e) {
            busySeen = e.Message() == QStringLiteral("HTTP component is busy");
        }
        client.CancelRequest();
    });
    EXPECT_THROW(client.FetchBlocking(), ESTHttpException);
    EXPECT_TRUE(busySeen);
}

TEST_F(HttpClientTest, ClientDeletedMidRequestEndsSilently)
{
    Reply slow = Reply::text(200, "OK", QByteArray(2000, 'x'));
    slow.bodyChunkBytes = 100;
    slow.chunkDelayMs = 5;
    server.setReply("/slow", slow);

    auto *client = new THttpCli;
    QPointer<THttpCli> guard(client);
    client->SetURL(server.url("/slow"));
    int done = 0;
    QObject::connect(client, &HttpClientBase::OnRequestDone, [&] { ++done; });
    // Released from inside its own data event, the usual way a window drops a client.
    QObject::connect(client, &HttpClientBase::OnDocData, client, [client] { client->deleteLater(); });
    client->FetchAsync();
    QSignalSpy destroyed(client, &QObject::destroyed);
    ASSERT_TRUE(destroyed.wait(30000));
    drainEvents();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(done, 0);

    auto *direct = new TSTHttpCli;
    direct->SetURL(server.url("/slow"));
    direct->FetchAsync();
    delete direct;
    drainEvents();
}

TEST_F(HttpClientTest, ClientDeletedWhileABlockingCallWaitsRaisesTheAbort)
{
    Reply hang = LoopbackHttpServer::Reply::hanging();
    server.setReply("/hang", hang);
    auto *client = new THttpCli;
    QPointer<THttpCli> guard(client);
    client->SetURL(server.url("/hang"));
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, client, [client] { client->deleteLater(); });
    try {
        client->FetchBlocking();
        ADD_FAILURE() << "no error";
    } catch (const EHttpException &e) {
        EXPECT_EQ(e.Code(), HttpErrorCode::Aborted);
        EXPECT_EQ(e.Status(), 404);
    }
    EXPECT_TRUE(guard.isNull());
}

TEST_F(HttpClientTest, ClientReleasedInsideItsCompletion)
{
    auto *client = new TSTHttpCli;
    client->SetURL(server.url("/ok"));
    QObject::connect(client, &HttpClientBase::OnRequestDone, client, [client] { client->deleteLater(); });
    QSignalSpy destroyed(client, &QObject::destroyed);
    client->FetchAsync();
    ASSERT_TRUE(destroyed.wait(30000));
}

TEST_F(HttpClientTest, SinkDeletedDuringTheTransferIsLeftAlone)
{
    Reply slow = Reply::text(200, "OK", QByteArray(1000, 'x'));
    slow.bodyChunkBytes = 100;
    slow.chunkDelayMs = 5;
    server.setReply("/slow", slow);
    THttpCli client;
    auto *sink = new QBuffer;
    sink->open(QIODevice::ReadWrite);
    client.SetResponseSink(sink);
    client.SetURL(server.url("/slow"));
    QObject::connect(
        &client, &HttpClientBase::OnDocData, &client,
        [&sink] {
            delete sink;
            sink = nullptr;
        },
        Qt::SingleShotConnection);
    runAsync(client);
    EXPECT_EQ(client.LastError(), HttpErrorCode::None);
    EXPECT_EQ(client.ResponseSink(), nullptr);
    EXPECT_EQ(client.ReceivedBytes(), 1000);
}

TEST_F(HttpClientTest, HundredsOfClientsRunAtOnceOverSeveralLoopbackHosts)
{
    constexpr int kHosts = 4;
    constexpr int kClients = 200;
    std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
    for (int h = 0; h < kHosts; ++h) {
        auto s = std::make_unique<LoopbackHttpServer>();
        ASSERT_TRUE(s->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(h + 1))));
        Reply r = Reply::text(200, "OK", QByteArray(2048, 'p'));
        r.headerDelayMs = 20; // keeps them all in flight together
        s->setDefaultReply(r);
        servers.push_back(std::move(s));
    }
    QObject owner;
    int completed = 0;
    int succeeded = 0;
    for (int i = 0; i < kClients; ++i) {
        auto *client = new TSTHttpCli(&owner);
        client->SetTag(i);
        client->SetURL(servers[static_cast<size_t>(i % kHosts)]->url(QStringLiteral("/engine%1").arg(i)));
        QObject::connect(client, &HttpClientBase::OnRequestDone, client, [&, client](int error) {
            ++completed;
            if (error == 0 && client->ResponseStatus() == 200 && client->ReceivedBytes() == 2048)
                ++succeeded;
            client->deleteLater();
        });
        client->FetchAsync();
    }
    QDeadlineTimer deadline(60000);
    while (completed < kClients && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(completed, kClients);
    EXPECT_EQ(succeeded, kClients);
    int served = 0;
    for (const auto &s : servers) {
        EXPECT_GT(s->requestCount(), 0);
        served += s->requestCount();
    }
    EXPECT_EQ(served, kClients);
}

// Lets events run inside a handler, as the program's long handlers do, until enough holds, then a few
// turns more for what that brought about; a hang ends after a generous while.
void letEventsRun(const std::function<bool()> &enough)
{
    QElapsedTimer clock;
    clock.start();
    while (!enough() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

// A large answer whose first 64 KiB come at once; the rest waits for the test, so the request can
// end only by what the test does.
Reply largeReply()
{
    Reply reply = Reply::text(200, "OK", QByteArray(2 * 1024 * 1024, 'x'));
    reply.headers = {{"X-First", "1"}, {"X-Second", "2"}};
    reply.holdAfterBytes = 64 * 1024;
    return reply;
}

TEST_F(HttpClientTest, CancelledByATimerWhileItsDataHandlerLetsEventsRun)
{
    server.setReply("/large", largeReply());
    THttpCli client;
    client.SetURL(server.url("/large"));
    QSignalSpy done(&client, &HttpClientBase::OnRequestDone);
    bool cancelled = false;
    QObject::connect(&client, &HttpClientBase::OnDocData, &client, [&] {
        QTimer::singleShot(20, &client, [&] {
            client.CancelRequest();
            cancelled = true;
        });
        letEventsRun([&] { return cancelled; });
    });
    client.FetchAsync();
    ASSERT_TRUE(done.count() > 0 || done.wait(30000));
    drainEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(client.LastError(), HttpErrorCode::Aborted);
    EXPECT_EQ(client.ResponseStatus(), 404);
    EXPECT_LT(client.ReceivedBytes(), 2 * 1024 * 1024);
    EXPECT_FALSE(client.Busy());
}

// A handler lets events run while a timer ends its request: cancelled, the client deleted, or the
// next request started from the completion. In the OnRequestDone cases the first request is
// cancelled inside a data handler that lets events run, and its completion handler, still inside
// that data event, lets events run itself and acts.
enum class In { HeaderData, DocData, RequestDone };
enum class Act { Cancel, Destroy, Restart };
struct EndCase
{
    const char *name;
    In in;
    Act act;
};
void PrintTo(const EndCase &c, std::ostream *out) { *out << c.name; }

class HandlerLetsEventsRunTest : public HttpClientTest, public ::testing::WithParamInterface<EndCase>
{
};

INSTANTIATE_TEST_SUITE_P(
    HttpClient, HandlerLetsEventsRunTest,
    ::testing::Values(EndCase{"CancelInOnHeaderData", In::HeaderData, Act::Cancel},
                      EndCase{"DeleteInOnHeaderData", In::HeaderData, Act::Destroy},
                      EndCase{"NextRequestAfterOnHeaderData", In::HeaderData, Act::Restart},
                      EndCase{"CancelInOnDocData", In::DocData, Act::Cancel},
                      EndCase{"DeleteInOnDocData", In::DocData, Act::Destroy},
                      EndCase{"NextRequestAfterOnDocData", In::DocData, Act::Restart},
                      EndCase{"NextRequestCancelledInOnRequestDone", In::RequestDone, Act::Cancel},
                      EndCase{"DeleteInOnRequestDone", In::RequestDone, Act::Destroy},
                      EndCase{"BlockingNextRequestInOnRequestDone", In::RequestDone, Act::Restart}),
    [](const ::testing::TestParamInfo<EndCase> &c) { return std::string(c.param.name); });

TEST_P(HandlerLetsEventsRunTest, RequestEndsOnceAndItsSocketOutlivesItsSignals)
{
    const EndCase &row = GetParam();
    server.setReply("/large", largeReply());
    server.setReply("/small", Reply::text(200, "OK", "small"));
    Reply slow = Reply::text(200, "OK", QByteArray(200 * 1024, 's'));
    slow.bodyChunkBytes = 10 * 1024;
    slow.holdAfterBytes = 20 * 1024;
    server.setReply("/slow", slow);
    auto *client = new THttpCli;
    QPointer<THttpCli> alive(client);
    QBuffer sink;
    sink.open(QIODevice::ReadWrite);
    client->SetResponseSink(&sink);
    client->SetURL(server.url("/large"));
    client->SetBlockingTimeoutMs(30000);
    struct Done
    {
        int error;
        int status;
        QString url;
    };
    QList<Done> done;
    bool pumped = false;
    bool nextDoneInsidePump = false;
    QString blockingBody;
    int acted = 0;

    const auto act = [&](Act what) {
        QTimer::singleShot(20, &server, [&, what] {
            ++acted;
            if (!alive)
                return;
            if (what == Act::Destroy)
                delete alive.data();
            else
                alive->CancelRequest();
        });
    };
    const auto pumpOnce = [&](In where) {
        const In pumpIn = row.in == In::RequestDone ? In::DocData : row.in;
        if (pumped || where != pumpIn)
            return;
        pumped = true;
        act(row.in == In::RequestDone ? Act::Cancel : row.act);
        if (row.in == In::RequestDone) {
            // The completion, and what its handler does, run inside this data event.
            letEventsRun([&] { return !done.isEmpty(); });
        } else if (row.act == Act::Restart) {
            letEventsRun([&] { return done.size() == 2; });
            nextDoneInsidePump = done.size() == 2;
        } else {
            letEventsRun([&] { return acted == 1; });
        }
    };
    QObject::connect(client, &HttpClientBase::OnHeaderData, &server, [&] { pumpOnce(In::HeaderData); });
    QObject::connect(client, &HttpClientBase::OnDocData, &server, [&] { pumpOnce(In::DocData); });
    QObject::connect(client, &HttpClientBase::OnRequestDone, &server, [&](int error) {
        done.append({error, alive->ResponseStatus(), alive->URL()});
        if (done.size() != 1)
            return;
        if (row.in != In::RequestDone) {
            if (row.act == Act::Restart) {
                alive->SetURL(server.url("/small"));
                sink.buffer().clear();
                sink.seek(0);
                alive->FetchAsync();
            }
            return;
        }
        switch (row.act) {
        case Act::Cancel:
            alive->SetURL(server.url("/slow"));
            alive->FetchAsync();
            act(Act::Cancel);
            letEventsRun([&] { return acted == 2; });
            break;
        case Act::Destroy:
            act(Act::Destroy);
            letEventsRun([&] { return acted == 2; });
            break;
        case Act::Restart:
            alive->SetURL(server.url("/small"));
            sink.buffer().clear();
            sink.seek(0);
            try {
                alive->FetchBlocking();
                blockingBody = QString::fromLatin1(sink.data());
            } catch (const EHttpException &e) {
                blockingBody = e.Message();
            }
            break;
        }
    });

    client->FetchAsync();
    const qsizetype expected = row.act == Act::Destroy                               ? 0
                               : row.act == Act::Cancel && row.in != In::RequestDone ? 1
                                                                                     : 2;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && (alive ? done.size() < expected || alive->Busy() : !pumped))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    drainEvents();

    const int aborted = static_cast<int>(HttpErrorCode::Aborted);
    switch (row.act) {
    case Act::Cancel:
        ASSERT_EQ(done.size(), row.in == In::RequestDone ? 2 : 1);
        for (const Done &d : done) {
            EXPECT_EQ(d.error, aborted);
            EXPECT_EQ(d.status, 404);
        }
        EXPECT_EQ(done.last().url, server.url(row.in == In::RequestDone ? "/slow" : "/large"));
        EXPECT_EQ(server.requestCount(), done.size());
        break;
    case Act::Destroy:
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(done.size(), row.in == In::RequestDone ? 1 : 0);
        break;
    case Act::Restart:
        ASSERT_EQ(done.size(), 2);
        EXPECT_EQ(done[0].error, aborted);
        EXPECT_EQ(done[0].url, server.url("/large"));
        EXPECT_EQ(done[1].error, 0);
        EXPECT_EQ(done[1].status, 200);
        EXPECT_EQ(done[1].url, server.url("/small"));
        if (row.in == In::RequestDone)
            EXPECT_EQ(blockingBody, "small");
        else
            EXPECT_TRUE(nextDoneInsidePump) << "the next request waited for the old handler";
        EXPECT_EQ(sink.data(), "small");
        EXPECT_EQ(server.requestCount(), 2);
        break;
    }
    delete alive.data();
}

TEST_F(HttpClientTest, OwnTimeLimitEndsTheRequestWhileItsDataHandlerLetsEventsRun)
{
    server.setReply("/large", largeReply());
    THttpCli client;
    client.SetURL(server.url("/large"));
    client.SetTimeoutMs(50);
    QSignalSpy done(&client, &HttpClientBase::OnRequestDone);
    // The rest of the answer is held: only the time limit can end the request.
    QObject::connect(&client, &HttpClientBase::OnDocData, &client,
                     [&] { letEventsRun([&] { return done.count() > 0; }); });
    client.FetchAsync();
    ASSERT_TRUE(done.count() > 0 || done.wait(30000));
    drainEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(client.LastError(), HttpErrorCode::Timeout);
}

TEST(HttpSplitUrl, AddressesSplitIntoTheirParts)
{
    struct Row
    {
        QString url;
        UrlParts expected;
    };
    const QList<Row> rows = {
        {"http://www.site.test/a/b/c.html", {"http", "", "", "www.site.test", "", "/a/b/c.html"}},
        {"http://www.site.test", {"http", "", "", "www.site.test", "", ""}},
        {"https://user:pw@host.test:8443/x?y=1", {"https", "user", "pw", "host.test", "8443", "/x?y=1"}},
        {"HTTP://Host.test:81", {"http", "", "", "Host.test", "81", ""}},
        {"www.site.test/dir", {"http", "", "", "www.site.test", "", "/dir"}},
        {"http://host.test?q=a://b", {"http", "", "", "host.test", "", "/?q=a://b"}},
        {"http://[::1]:8080/v6", {"http", "", "", "::1", "8080", "/v6"}},
        {"http://host.test/cgi?url=http://other.test/",
         {"http", "", "", "host.test", "", "/cgi?url=http://other.test/"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        const UrlParts parts = HttpClientBase::SplitUrl(row.url);
        EXPECT_EQ(parts.protocol, row.expected.protocol);
        EXPECT_EQ(parts.user, row.expected.user);
        EXPECT_EQ(parts.password, row.expected.password);
        EXPECT_EQ(parts.host, row.expected.host);
        EXPECT_EQ(parts.port, row.expected.port);
        EXPECT_EQ(parts.path, row.expected.path);
    }
}

} // namespace

TEST(HttpBlockingTest, QuittingTheApplicationEndsABlockingCall)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    LoopbackHttpServer::Reply hang = LoopbackHttpServer::Reply::hanging();
    server.setDefaultReply(hang);
    THttpCli cli;
    cli.SetURL(server.url(QStringLiteral("/x")));
    // Long enough to tell an end by the quit from an end by the time-out.
    cli.SetBlockingTimeoutMs(20000);
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, qApp, &QCoreApplication::quit);
    HttpErrorCode raised = HttpErrorCode::None;
    QTimer::singleShot(0, [&] {
        try {
            cli.FetchBlocking();
        } catch (const EHttpException &e) {
            raised = e.Code();
        }
    });
    QCoreApplication::exec();
    EXPECT_EQ(raised, HttpErrorCode::Aborted);
}
