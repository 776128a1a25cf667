#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <stdexcept>

class QEventLoop;
class QTcpSocket;
class QTimerEvent;

// Why a request ended. Carried by OnRequestDone (as int), LastError() and the HTTP errors.
enum class HttpErrorCode {
    None = 0,          // the response arrived whole (its status may still be an error status)
    InvalidRequest,    // bad URL, protocol other than http/https, CR/LF/NUL in the target or a header value
    HostNotFound,      // name lookup failed (target host, or the proxy host when one is set)
    ConnectionRefused, // nobody listens at the address
    ConnectionFailed,  // any other socket failure before or during the transfer
    ConnectionClosed,  // the peer closed before the response was complete
    Timeout,           // connect time-out or whole-request time-out
    Aborted,           // CancelRequest
    ProtocolError,     // the response is not HTTP or its header is malformed
    HeaderTooLarge,    // response header over MaxHeaderBytes
    BodyTooLarge,      // response body over MaxBodyBytes
    TlsError,          // certificate or handshake failure (never ignored)
    ProxyError,        // the proxy refused the CONNECT tunnel
    SinkError,         // writing to ResponseSink failed
};

QString httpErrorCodeName(HttpErrorCode code);

// Pieces of an address as SplitUrl finds them. Path keeps its leading "/" and is empty when the
// address has none; protocol is lower-case and "http" when the address names none.
struct UrlParts
{
    QString protocol;
    QString user;
    QString password;
    QString host;
    QString port; // as written; empty when absent
    QString path;
};

// Common base of the HTTP errors of the client classes. Message() is the reason phrase (or, when no
// response arrived, a description of the failure); Status() is the response status (0 when none).
class HttpErrorBase : public std::runtime_error
{
public:
    HttpErrorBase(const QString &message, int status, HttpErrorCode code);
    QString Message() const { return m_message; }
    int Status() const { return m_status; }
    HttpErrorCode Code() const { return m_code; }

private:
    QString m_message;
    int m_status;
    HttpErrorCode m_code;
};

// HTTP/1.0 client over one socket per request; the shared engine of THttpCli and TSTHttpCli.
//
// Wire format (fixed): request line "METHOD target HTTP/1.0", then in this order
//   Accept, Pragma: no-cache (NoCache only), Referer (when Reference is not empty),
//   Content-Type (POST only), User-Agent, Host, Content-Length (POST only),
//   Proxy-Authorization: Basic (only through a proxy with a ProxyUsername).
// Through a proxy the target is the absolute URI; https goes through a CONNECT tunnel and the inner
// request is sent as to the origin. No redirect is followed and no cookie is kept.
//
// Events, all on the thread that owns the client:
//   OnCommand for each request line just before it is sent; OnHeaderBegin at the first response byte;
//   OnHeaderData for each header line after the status line; OnHeaderEnd once the header is read
//   (ResponseStatus and ResponseReason valid); OnDocBegin, then OnDocData for each body chunk after
//   the chunk went to ResponseSink; OnDocEnd (queued, only after OnDocBegin) and OnRequestDone.
// OnRequestDone comes exactly once for every request that started, whatever its outcome, also after
// CancelRequest, and always through the event queue: never inside the call that started or
// cancelled the request. The client is idle again (may start the next request) inside OnRequestDone.
// After a failure LastError() says why (a failed name lookup is HostNotFound); when no response header
// arrived, ResponseStatus is 0 and ResponseReason holds the failure text.
// Starting fails only when the client is busy: the client's HTTP error "HTTP component is busy" is
// raised and nothing else changes. Every other failure (bad URL, unknown host, refused...) is a
// started request that ends with an error code.
//
// Ownership: the caller owns the client (usually through a QObject parent) and the devices set as
// ResponseSink and RequestBody; the client only keeps guarded pointers to them, so a device deleted
// mid-transfer is simply no longer written. The client may be released with deleteLater() from any of
// its own signals. Deleting it (delete or deleteLater) while a request runs ends the transfer at once
// and silently: no further signal, no OnRequestDone. A blocking call on a client deleted while it
// waits returns by raising the HTTP error with code Aborted.
// Handlers may let events run (processEvents, a nested loop); a request may be cancelled, the client
// deleted or the next request started meanwhile. A socket that ended while one of its signals is on
// the stack is only released once the outermost of them returned.
class HttpClientBase : public QObject
{
    Q_OBJECT

public:
    ~HttpClientBase() override;

    QString URL() const { return m_url; }
    void SetURL(const QString &url) { m_url = url; }
    QString Proxy() const { return m_proxy; }
    void SetProxy(const QString &host) { m_proxy = host; }
    QString ProxyPort() const { return m_proxyPort; }
    void SetProxyPort(const QString &port) { m_proxyPort = port; }
    QString ProxyUsername() const { return m_proxyUsername; }
    void SetProxyUsername(const QString &name) { m_proxyUsername = name; }
    QString ProxyPassword() const { return m_proxyPassword; }
    void SetProxyPassword(const QString &password) { m_proxyPassword = password; }
    QString Reference() const { return m_reference; }
    void SetReference(const QString &referer) { m_reference = referer; }
    bool NoCache() const { return m_noCache; }
    void SetNoCache(bool on) { m_noCache = on; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    QString Agent() const { return m_agent; }
    void SetAgent(const QString &agent) { m_agent = agent; }
    QString Accept() const { return m_accept; }
    void SetAccept(const QString &accept) { m_accept = accept; }
    QString ContentTypePost() const { return m_contentTypePost; }
    void SetContentTypePost(const QString &type) { m_contentTypePost = type; }

    // Body of each response goes here (from its current position), chunk by chunk; may be null.
    QIODevice *ResponseSink() const { return m_responseSink; }
    void SetResponseSink(QIODevice *sink) { m_responseSink = sink; }
    // A POST sends this device's bytes from its current position to its end; null sends no body.
    QIODevice *RequestBody() const { return m_requestBody; }
    void SetRequestBody(QIODevice *body) { m_requestBody = body; }

    int ResponseStatus() const { return m_status; }
    QString ResponseReason() const { return m_reason; }
    QList<QByteArray> ResponseHeaderLines() const { return m_headerLines; }
    qint64 ReceivedBytes() const { return m_receivedBytes; }
    HttpErrorCode LastError() const { return m_error; }
    QString LastErrorText() const { return m_errorText; }
    // Why the last request did not bring a page, for a person to read: the failure text when the
    // transfer failed ("Connection refused", "Host not found: x"), else status and reason when the
    // status is 400 or more ("502 Bad Gateway"); empty when the page arrived whole.
    QString FailureText() const;
    bool Busy() const { return m_phase != Phase::Idle; }

    int ConnectTimeoutMs() const { return m_connectTimeoutMs; }
    void SetConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    // Whole-request limits; 0 means none.
    int TimeoutMs() const { return m_asyncTimeoutMs; }
    void SetTimeoutMs(int ms) { m_asyncTimeoutMs = ms; }
    int BlockingTimeoutMs() const { return m_blockingTimeoutMs; }
    void SetBlockingTimeoutMs(int ms) { m_blockingTimeoutMs = ms; }
    qint64 MaxHeaderBytes() const { return m_maxHeaderBytes; }
    void SetMaxHeaderBytes(qint64 bytes) { m_maxHeaderBytes = bytes; }
    qint64 MaxBodyBytes() const { return m_maxBodyBytes; }
    void SetMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }

    // Start a GET / a POST of RequestBody and return at once.
    void FetchAsync();
    void PostStreamAsync();
    // Run the request while pumping events; raise the client's HTTP error when it failed or the
    // status is 400 or more (also after CancelRequest: 404 "Connection aborted on request").
    void FetchBlocking();
    void PostBlocking();
    // Ends the running request with status 404 and reason "Connection aborted on request";
    // its OnRequestDone follows through the event queue. Nothing happens on an idle client.
    void CancelRequest();

    static UrlParts SplitUrl(const QString &url);

    static constexpr int kDefaultConnectTimeoutMs = 30000;
    static constexpr int kDefaultAsyncTimeoutMs = 300000;
    static constexpr int kDefaultBlockingTimeoutMs = 60000;
    static constexpr qint64 kDefaultMaxHeaderBytes = 64 * 1024;
    static constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;

signals:
    void OnCommand(const QString &line);
    void OnHeaderBegin();
    void OnHeaderData(const QByteArray &line);
    void OnHeaderEnd();
    void OnDocBegin();
    void OnDocData(const QByteArray &chunk);
    void OnDocEnd();
    void OnRequestDone(int error);

protected:
    using ErrorRaiser = void (*)(const QString &message, int status, HttpErrorCode code);
    HttpClientBase(ErrorRaiser raiser, QObject *parent);

    // Called before every POST starts; a subclass may fill RequestBody here.
    virtual void preparePost() {}

    void timerEvent(QTimerEvent *event) override;

private:
    enum class Phase { Idle, Connecting, Tunnel, Handshake, Header, Body, Finished };
    struct SocketKeeper;
    class SocketSignal;
    struct Outcome
    {
        quint64 serial = 0;
        HttpErrorCode error = HttpErrorCode::None;
        int status = 0;
        QString reason;
        QString errorText;
    };

    void start(bool post, int timeoutMs);
    void runBlocking(bool post);
    bool prepareRequest(bool post, QString *problem);
    void connectSocket();
    void onConnected();
    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void sendRequest();
    // Each returns false once the request is no longer this one (ended, or client deleted).
    bool consume(const QByteArray &data);
    bool consumeTunnelReply();
    bool consumeHeader();
    bool consumeBody(QByteArray data);
    bool deliverChunk(const QByteArray &chunk);
    void remoteClosed();
    void finish(HttpErrorCode code, const QString &text);
    void dropSocket();
    void deliverDone(quint64 serial);
    bool running(quint64 serial) const;

    ErrorRaiser m_raiseError;

    QString m_url;
    QString m_proxy;
    QString m_proxyPort = QStringLiteral("80");
    QString m_proxyUsername;
    QString m_proxyPassword;
    QString m_reference;
    bool m_noCache = false;
    int m_tag = 0;
    QString m_agent = QStringLiteral("Mozilla/3.0 (compatible)");
    QString m_accept = QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    QString m_contentTypePost = QStringLiteral("application/x-www-form-urlencoded");
    QPointer<QIODevice> m_responseSink;
    QPointer<QIODevice> m_requestBody;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_asyncTimeoutMs = kDefaultAsyncTimeoutMs;
    int m_blockingTimeoutMs = kDefaultBlockingTimeoutMs;
    qint64 m_maxHeaderBytes = kDefaultMaxHeaderBytes;
    qint64 m_maxBodyBytes = kDefaultMaxBodyBytes;

    // Response and outcome of the current (or last) request.
    int m_status = 0;
    QString m_reason;
    QList<QByteArray> m_headerLines;
    qint64 m_receivedBytes = 0;
    HttpErrorCode m_error = HttpErrorCode::None;
    QString m_errorText;

    // Transfer state.
    Phase m_phase = Phase::Idle;
    quint64 m_serial = 0;
    QTcpSocket *m_socket = nullptr;
    QString m_connectHost;
    quint16 m_connectPort = 0;
    QString m_originHost;
    quint16 m_originPort = 0;
    bool m_https = false;
    bool m_viaProxy = false;
    QByteArray m_tunnelRequest;
    QByteArray m_request;
    QList<QString> m_commandLines;
    QByteArray m_inbox;
    bool m_headerBegun = false;
    bool m_docBegun = false;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    qint64 m_chunkLeft = -1; // bytes left in the current chunk; -1 while a size line is awaited
    bool m_chunkTrailer = false;
    quint64 m_readingSerial = 0; // the request whose read loop runs now; 0 when none
    bool m_closePending = false;
    QString m_tlsErrors;
    QBasicTimer m_connectTimer;
    QBasicTimer m_requestTimer;
    QEventLoop *m_blockingLoop = nullptr;
    quint64 m_blockingSerial = 0;
    Outcome m_outcome;
    // Shared with the socket slots on the stack, so it outlives a client deleted inside one of them.
    std::shared_ptr<SocketKeeper> m_keeper;
};
