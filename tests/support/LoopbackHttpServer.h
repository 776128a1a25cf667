#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// A scripted HTTP server for tests and benchmarks. It listens on one loopback address (127.0.0.1 by
// default; 127.0.0.2, 127.0.0.3 ... work as well, to spread many connections over hosts), on a port
// the system picks, and runs on the thread that owns it (the test's event loop drives it).
//
// Each request is read whole (header, then Content-Length bytes of body), recorded, and answered by
// the Reply scripted for its target: first the exact target, then its path without the query, then
// the default reply. A proxy-style absolute target ("http://host:port/path") is matched by its path,
// a CONNECT target ("host:port") by itself. One request per connection; the server closes after the
// answer unless the reply says keepOpen. With setTlsConfiguration it serves https instead.
//
// A reply with holdAfterBytes >= 0 is held: that many bytes of it go out at once and the rest waits until
// the test releases it (releaseHeld), however long that takes. A test that needs "no answer has come back
// yet" holds the answers instead of delaying them, so no machine is slow enough to break it.
//
//     LoopbackHttpServer server;
//     ASSERT_TRUE(server.listen());
//     server.setReply("/form", LoopbackHttpServer::Reply::text(302, "Found", ""));
//     client.SetURL(server.url("/form?x=1"));
//     ...
//     ASSERT_TRUE(server.waitForRequests(1));
//     EXPECT_EQ(server.requests().first().requestLine, "GET /form?x=1 HTTP/1.0");
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray statusLine; // sent as it stands instead of "HTTP/1.0 <status> <reason>" when set
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool contentLength = true; // add "Content-Length: <body size>"
        QByteArray raw;         // when set, the whole response as it stands (status, headers, body ignored)
        int headerDelayMs = 0;  // wait this long after the request before answering
        int bodyChunkBytes = 0; // > 0: send the body in pieces of this size ...
        int chunkDelayMs = 0;   // ... with this pause before each piece
        qint64 closeAfterBytes = -1; // >= 0: drop the connection after this many response bytes (0: at once)
        bool hang = false;           // read the request, never answer, keep the connection open
        bool keepOpen = false;       // keep the connection open after the answer
        qint64 holdAfterBytes = -1;  // >= 0: send this many response bytes, the rest once released

        static Reply text(int status, const QByteArray &reason, const QByteArray &body);
        // Reads the request and never answers.
        static Reply hanging();
        // This reply, sent only once the test releases it.
        Reply held() const;
    };

    struct Request
    {
        QByteArray raw; // everything received: header block and body
        QByteArray requestLine;
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order received, names as sent
        QByteArray body;
        QHostAddress localAddress;

        // Value of the first header of that name (any case); empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        QList<QByteArray> headerNames() const;
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Serve https with this certificate and key; call before listen.
    void setTlsConfiguration(const QSslConfiguration &configuration);
    // Only loopback addresses are accepted.
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    QHostAddress address() const;
    quint16 port() const;
    QString hostPort() const;               // "127.0.0.1:43817"
    QString url(const QString &path) const; // "http://127.0.0.1:43817" + path ("https://" with TLS)

    void setReply(const QByteArray &target, const Reply &reply);
    void setDefaultReply(const Reply &reply);

    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return static_cast<int>(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }
    int openConnections() const { return static_cast<int>(m_buffers.size()); }
    // Runs the event loop until at least count requests were recorded or the time is up.
    bool waitForRequests(int count, int timeoutMs = 30000);

    // Answers held back for the test, oldest first; those whose connection has closed are not counted.
    int heldCount();
    // Sends the rest of the n oldest held answers (every one when n < 0); returns how many went out.
    int releaseHeld(int n = -1);

signals:
    void requestReceived(int index);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply);
    void sendPieces(QTcpSocket *socket, QList<QByteArray> pieces, int delayMs, bool close);
    void dropClosedHeld();
    const Reply &replyFor(const QByteArray &target) const;

    void setUpServer(QTcpServer *server);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    QHash<QByteArray, Reply> m_replies;
    Reply m_defaultReply;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_answered;

    struct Held
    {
        QPointer<QTcpSocket> socket;
        QList<QByteArray> pieces; // what is left of the answer
        int delayMs = 0;
        bool close = true;
    };
    QList<Held> m_held;
};
