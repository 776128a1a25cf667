/*
 * Runs one HTTP request at a time over its own TCP or TLS socket. start resets the per-request
 * state, and the phase then moves from Connecting, through an optional proxy tunnel or TLS
 * handshake, to Header and Body. Every end of a request, whether success, failure, timeout or
 * cancel, goes through finish. finish drops the socket and queues deliverDone, which emits
 * OnDocEnd if a document began and then OnRequestDone with the phase already Idle. A serial number
 * that grows with each request lets queued calls, reading loops and nested blocking loops tell the
 * current request from stale ones. Socket slots hold a SocketSignal so that a socket ended inside
 * its own signal is deleted only later.
 */
#include "platform/HttpClientBase.h"

#include "platform/Ansi.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace {

// Reported with status 404 by CancelRequest and by runBlocking when its wait is cut short.
const QString kAbortedReason = QStringLiteral("Connection aborted on request");
const QString kBusyMessage = QStringLiteral("HTTP component is busy");
// One read per consume call, so running(serial) is checked again between blocks.
constexpr qint64 kReadBlock = 64 * 1024;

// The reserved top-level name "invalid" and every name below it (a trailing dot allowed).
bool isInvalidName(const QString &host)
{
    // Examples: "invalid", "INVALID", "a.b.invalid." are caught; "notinvalid" is not, since the
    // suffix needs its dot.
    QStringView name(host);
    if (name.endsWith(u'.'))
        name.chop(1);
    return name.compare(u"invalid", Qt::CaseInsensitive) == 0 ||
           name.endsWith(u".invalid", Qt::CaseInsensitive);
}

} // namespace

// FailureText falls back to these names when a transport error has no text.
QString httpErrorCodeName(HttpErrorCode code)
{
    switch (code) {
    case HttpErrorCode::None:
        return QStringLiteral("None");
    case HttpErrorCode::InvalidRequest:
        return QStringLiteral("InvalidRequest");
    case HttpErrorCode::HostNotFound:
        return QStringLiteral("HostNotFound");
    case HttpErrorCode::ConnectionRefused:
        return QStringLiteral("ConnectionRefused");
    case HttpErrorCode::ConnectionFailed:
        return QStringLiteral("ConnectionFailed");
    case HttpErrorCode::ConnectionClosed:
        return QStringLiteral("ConnectionClosed");
    case HttpErrorCode::Timeout:
        return QStringLiteral("Timeout");
    case HttpErrorCode::Aborted:
        return QStringLiteral("Aborted");
    case HttpErrorCode::ProtocolError:
        return QStringLiteral("ProtocolError");
    case HttpErrorCode::HeaderTooLarge:
        return QStringLiteral("HeaderTooLarge");
    case HttpErrorCode::BodyTooLarge:
        return QStringLiteral("BodyTooLarge");
    case HttpErrorCode::TlsError:
        return QStringLiteral("TlsError");
    case HttpErrorCode::ProxyError:
        return QStringLiteral("ProxyError");
    case HttpErrorCode::SinkError:
        return QStringLiteral("SinkError");
    }
    return QStringLiteral("Unknown");
}

// The message is kept both as a QString and as the std::runtime_error text.
HttpErrorBase::HttpErrorBase(const QString &message, int status, HttpErrorCode code)
    : std::runtime_error(message.toStdString()), m_message(message), m_status(status), m_code(code)
{
}

// Sockets that ended while a signal of theirs was on the stack. QtNetwork goes on inside a socket
// after its signal returns, and a handler that lets events run would run a deleteLater at once.
struct HttpClientBase::SocketKeeper
{
    int depth = 0; // socket slots of the client on the stack
    // QPointer, so a socket deleted by other means in the meantime is skipped.
    QList<QPointer<QTcpSocket>> ended;
};

// Held by every slot a socket calls; the outermost one releases the sockets that ended meanwhile.
class HttpClientBase::SocketSignal
{
public:
    // The copied shared_ptr keeps the keeper alive even if the client is deleted while this slot
    // is still on the stack.
    explicit SocketSignal(const std::shared_ptr<SocketKeeper> &keeper) : m_keeper(keeper)
    {
        ++m_keeper->depth;
    }
    ~SocketSignal()
    {
        // Only the outermost socket slot releases the sockets; nested ones just unwind.
        if (--m_keeper->depth > 0)
            return;
        // The emitting socket still runs when this slot returns; deleteLater waits for it.
        const QList<QPointer<QTcpSocket>> ended = std::exchange(m_keeper->ended, {});
        for (const QPointer<QTcpSocket> &socket : ended) {
            if (socket)
                socket->deleteLater();
        }
    }
    SocketSignal(const SocketSignal &) = delete;
    SocketSignal &operator=(const SocketSignal &) = delete;

private:
    std::shared_ptr<SocketKeeper> m_keeper;
};

// The raiser is called for every error a blocking or busy call reports and must not return.
HttpClientBase::HttpClientBase(ErrorRaiser raiser, QObject *parent)
    : QObject(parent), m_raiseError(raiser), m_keeper(std::make_shared<SocketKeeper>())
{
}

// Sockets waiting in ended are children of the client; detaching them keeps them from dying with
// it while their signal still runs, and the SocketSignal still on the stack calls deleteLater on
// them. Quitting the blocking loop lets runBlocking see that the client is gone.
HttpClientBase::~HttpClientBase()
{
    dropSocket();
    // Deleted inside a socket's signal: the slot still on the stack releases the sockets it kept.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_keeper->ended)) {
        if (socket)
            socket->setParent(nullptr);
    }
    if (m_blockingLoop)
        m_blockingLoop->quit();
}

void HttpClientBase::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    // Disconnected before abort, so the signals abort itself emits never reach the client.
    socket->disconnect(this);
    socket->abort();
    if (m_keeper->depth > 0)
        m_keeper->ended.append(socket);
    else
        delete socket; // none of its signals is running: it only ever calls the client's slots
}

UrlParts HttpClientBase::SplitUrl(const QString &url)
{
    static const QRegularExpression kPathStart(QStringLiteral("[/?#]"));
    UrlParts parts;
    QString rest = url.trimmed();
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    const qsizetype firstDelimiter = rest.indexOf(kPathStart);
    if (scheme > 0 && (firstDelimiter < 0 || scheme < firstDelimiter)) {
        parts.protocol = rest.left(scheme).toLower();
        rest = rest.mid(scheme + 3);
    } else {
        parts.protocol = QStringLiteral("http");
    }
    qsizetype authorityEnd = rest.indexOf(kPathStart);
    if (authorityEnd < 0)
        authorityEnd = rest.size();
    QString authority = rest.left(authorityEnd);
    parts.path = rest.mid(authorityEnd);
    if (!parts.path.isEmpty() && !parts.path.startsWith(u'/'))
        parts.path.prepend(u'/');

    // The last '@' splits, so in "a@b@host" the user is "a@b"; the password starts after the first
    // ':' of the user part.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        parts.user = colon < 0 ? userInfo : userInfo.left(colon);
        parts.password = colon < 0 ? QString() : userInfo.mid(colon + 1);
    }
    // Without a closing bracket, the address falls through to the colon split below; a port is
    // taken only when ':' follows the ']' directly.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close > 0) {
            parts.host = authority.mid(1, close - 1);
            if (authority.mid(close + 1).startsWith(u':'))
                parts.port = authority.mid(close + 2);
            return parts;
        }
    }
    // The port stays text: empty when there is no colon, or when the authority ends in ':'.
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon >= 0) {
        parts.host = authority.left(colon);
        parts.port = authority.mid(colon + 1);
    } else {
        parts.host = authority;
    }
    return parts;
}

void HttpClientBase::FetchAsync() { start(false, m_asyncTimeoutMs); }

// The busy check comes before preparePost, so preparePost never runs while a request is in
// progress.
void HttpClientBase::PostStreamAsync()
{
    if (Busy())
        m_raiseError(kBusyMessage, m_status, HttpErrorCode::None);
    preparePost();
    start(true, m_asyncTimeoutMs);
}

void HttpClientBase::FetchBlocking() { runBlocking(false); }

void HttpClientBase::PostBlocking()
{
    if (Busy())
        m_raiseError(kBusyMessage, m_status, HttpErrorCode::None);
    preparePost();
    runBlocking(true);
}

// Each turn runs a fresh local loop and saves the outer one, so nested blocking calls each wait
// for their own serial; a loop that returns 0 without this request's outcome simply starts again.
// The raiser is copied because the client may be deleted while the loop runs.
void HttpClientBase::runBlocking(bool post)
{
    start(post, m_blockingTimeoutMs);
    const quint64 serial = m_serial;
    const ErrorRaiser raise = m_raiseError;
    QPointer<HttpClientBase> self(this);
    while (self && m_outcome.serial != serial) {
        QEventLoop loop;
        QEventLoop *outer = m_blockingLoop;
        const quint64 outerSerial = m_blockingSerial;
        m_blockingLoop = &loop;
        m_blockingSerial = serial;
        const int code = loop.exec();
        if (self) {
            m_blockingLoop = outer;
            m_blockingSerial = outerSerial;
        }
        // Once the application is quitting, every local loop returns at once without serving
        // events: end the transfer rather than spin.
        if (self && m_outcome.serial != serial && (code != 0 || QCoreApplication::closingDown())) {
            CancelRequest();
            raise(kAbortedReason, 404, HttpErrorCode::Aborted);
        }
    }
    if (!self)
        raise(kAbortedReason, 404, HttpErrorCode::Aborted);
    // Copied before raising: a transport error comes first, then an HTTP status of 400 or above
    // with its reason phrase and code None.
    const Outcome outcome = m_outcome;
    if (outcome.error != HttpErrorCode::None)
        raise(outcome.errorText, outcome.status, outcome.error);
    if (outcome.status >= 400)
        raise(outcome.reason, outcome.status, HttpErrorCode::None);
}

// Does nothing once finished or idle; otherwise status 404 and the reason are set before finish,
// and finish keeps that reason because the status is no longer 0. OnRequestDone still follows,
// queued.
void HttpClientBase::CancelRequest()
{
    if (m_phase == Phase::Idle || m_phase == Phase::Finished)
        return;
    m_status = 404;
    m_reason = kAbortedReason;
    finish(HttpErrorCode::Aborted, kAbortedReason);
}

void HttpClientBase::start(bool post, int timeoutMs)
{
    if (Busy())
        m_raiseError(kBusyMessage, m_status, HttpErrorCode::None);

    // A new serial makes queued deliveries and reading loops of earlier requests stale.
    ++m_serial;
    m_phase = Phase::Connecting;
    m_status = 0;
    m_reason.clear();
    m_headerLines.clear();
    m_receivedBytes = 0;
    m_error = HttpErrorCode::None;
    m_errorText.clear();
    m_inbox.clear();
    m_headerBegun = false;
    m_docBegun = false;
    m_contentLength = -1;
    m_chunked = false;
    m_chunkLeft = -1;
    m_chunkTrailer = false;
    m_closePending = false;
    m_tlsErrors.clear();

    QString problem;
    // A rejected request or an .invalid host finishes with no socket; its OnRequestDone still
    // comes later through the queued delivery.
    if (!prepareRequest(post, &problem)) {
        finish(HttpErrorCode::InvalidRequest, problem);
        return;
    }
    // Names under .invalid never resolve: answer as a failed lookup instead of asking a name server.
    if (isInvalidName(m_connectHost)) {
        finish(HttpErrorCode::HostNotFound, QStringLiteral("Host not found: %1").arg(m_connectHost));
        return;
    }
    // A timeout of 0 or less means no overall time limit.
    if (timeoutMs > 0)
        m_requestTimer.start(timeoutMs, this);
    connectSocket();
}

void HttpClientBase::connectSocket()
{
    if (m_https) {
        auto *ssl = new QSslSocket(this);
        // Checked against the origin host, so through a proxy the certificate is verified for the
        // site rather than the proxy.
        ssl->setPeerVerifyName(m_originHost);
        connect(ssl, &QSslSocket::encrypted, this, &HttpClientBase::onEncrypted);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            const SocketSignal inSignal(m_keeper);
            QStringList texts;
            for (const QSslError &e : errors)
                texts << e.errorString();
            // Only recorded here; the socket error that follows reports these texts.
            m_tlsErrors = texts.join(QStringLiteral("; "));
        });
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
    }
    // The proxy is ours to speak; never let a system or application proxy step in.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QAbstractSocket::connected, this, &HttpClientBase::onConnected);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpClientBase::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpClientBase::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpClientBase::onSocketError);
    // The connect timer acts only while the phase is still Connecting.
    if (m_connectTimeoutMs > 0)
        m_connectTimer.start(m_connectTimeoutMs, this);
    if (m_https && !m_viaProxy)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_connectHost, m_connectPort);
    else
        m_socket->connectToHost(m_connectHost, m_connectPort);
}

void HttpClientBase::onConnected()
{
    const SocketSignal inSignal(m_keeper);
    m_connectTimer.stop();
    if (m_phase != Phase::Connecting)
        return;
    // Through a proxy, the tunnel request goes first; HTTPS with no proxy waits for the handshake;
    // plain HTTP sends at once.
    if (!m_tunnelRequest.isEmpty()) {
        m_phase = Phase::Tunnel;
        m_socket->write(m_tunnelRequest);
    } else if (m_https) {
        m_phase = Phase::Handshake; // connectToHostEncrypted goes on with the handshake
    } else {
        sendRequest();
    }
}

void HttpClientBase::onEncrypted()
{
    const SocketSignal inSignal(m_keeper);
    if (m_phase == Phase::Handshake)
        sendRequest();
}

// A handler of OnCommand may cancel, start another request or delete the client, so each emit is
// followed by a check; the whole request is then written in one call.
void HttpClientBase::sendRequest()
{
    const quint64 serial = m_serial;
    QPointer<HttpClientBase> self(this);
    for (const QString &line : std::as_const(m_commandLines)) {
        emit OnCommand(line);
        if (!self || !running(serial))
            return;
    }
    m_phase = Phase::Header;
    m_socket->write(m_request);
}

bool HttpClientBase::running(quint64 serial) const
{
    return serial == m_serial && m_phase != Phase::Idle && m_phase != Phase::Finished;
}

// m_readingSerial keeps a single reading loop per request: a nested call for the same request
// returns, and one for a newer request reads its own socket.
void HttpClientBase::onReadyRead()
{
    const SocketSignal inSignal(m_keeper);
    // Handlers may let events run; data arriving meanwhile is read by the loop already running for
    // this request. A request started meanwhile reads its own socket at once.
    const quint64 serial = m_serial;
    if (m_readingSerial == serial)
        return;
    const quint64 outerSerial = std::exchange(m_readingSerial, serial);
    QPointer<HttpClientBase> self(this);
    while (running(serial) && m_socket && m_socket->bytesAvailable() > 0) {
        if (!consume(m_socket->read(kReadBlock)))
            break;
    }
    if (!self)
        return;
    m_readingSerial = outerSerial;
    // A close that came while this loop ran (m_closePending) is handled only now, after every
    // block already read.
    if (running(serial) && m_closePending) {
        m_closePending = false;
        remoteClosed();
    } else if (m_socket && m_socket->bytesAvailable() > 0) {
        // A request started by a handler while this loop ran has data waiting.
        QMetaObject::invokeMethod(this, &HttpClientBase::onReadyRead, Qt::QueuedConnection);
    }
}

// When no read loop is running, data still buffered is read first, so a body ended by the close is
// complete before remoteClosed judges it.
void HttpClientBase::onDisconnected()
{
    const SocketSignal inSignal(m_keeper);
    if (m_phase == Phase::Idle || m_phase == Phase::Finished)
        return;
    const quint64 serial = m_serial;
    if (m_readingSerial == serial) {
        m_closePending = true;
        return;
    }
    // Its handlers may end the request, start the next one or delete the client.
    QPointer<HttpClientBase> self(this);
    onReadyRead();
    if (self && running(serial))
        remoteClosed();
}

void HttpClientBase::onSocketError()
{
    const SocketSignal inSignal(m_keeper);
    if (!m_socket || m_phase == Phase::Idle || m_phase == Phase::Finished)
        return;
    switch (m_socket->error()) {
    // A remote close is treated as an ordinary end, so a body without a length still succeeds.
    case QAbstractSocket::RemoteHostClosedError:
        onDisconnected();
        return;
    case QAbstractSocket::HostNotFoundError:
        finish(HttpErrorCode::HostNotFound, QStringLiteral("Host not found: %1").arg(m_connectHost));
        return;
    case QAbstractSocket::ConnectionRefusedError:
        finish(HttpErrorCode::ConnectionRefused, QStringLiteral("Connection refused"));
        return;
    case QAbstractSocket::SocketTimeoutError:
        finish(HttpErrorCode::Timeout, QStringLiteral("Connection timed out"));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        finish(HttpErrorCode::TlsError,
               QStringLiteral("TLS failure: %1")
                   .arg(m_tlsErrors.isEmpty() ? m_socket->errorString() : m_tlsErrors));
        return;
    default:
        finish(HttpErrorCode::ConnectionFailed, m_socket->errorString());
        return;
    }
}

// Only a body with neither Content-Length nor chunked encoding may end with the connection; every
// other phase is a failure, told apart by where it stopped.
void HttpClientBase::remoteClosed()
{
    switch (m_phase) {
    case Phase::Body:
        if (m_contentLength < 0 && !m_chunked)
            finish(HttpErrorCode::None, QString());
        else
            finish(HttpErrorCode::ConnectionClosed,
                   QStringLiteral("Connection closed before the body was complete"));
        return;
    case Phase::Header:
        if (m_inbox.isEmpty())
            finish(HttpErrorCode::ConnectionClosed, QStringLiteral("Connection closed without a response"));
        else
            finish(HttpErrorCode::ConnectionClosed,
                   QStringLiteral("Connection closed inside the response header"));
        return;
    case Phase::Tunnel:
        finish(HttpErrorCode::ProxyError, QStringLiteral("Proxy closed the connection"));
        return;
    case Phase::Connecting:
    case Phase::Handshake:
        finish(HttpErrorCode::ConnectionFailed, QStringLiteral("Connection closed"));
        return;
    case Phase::Idle:
    case Phase::Finished:
        return;
    }
}

// The request timer ends any running phase; timers of the base class are passed on.
void HttpClientBase::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_connectTimer.timerId()) {
        m_connectTimer.stop();
        if (m_phase == Phase::Connecting)
            finish(HttpErrorCode::Timeout, QStringLiteral("Connection timed out"));
    } else if (event->timerId() == m_requestTimer.timerId()) {
        m_requestTimer.stop();
        if (m_phase != Phase::Idle && m_phase != Phase::Finished)
            finish(HttpErrorCode::Timeout, QStringLiteral("Request timed out"));
    } else {
        QObject::timerEvent(event);
    }
}

// Runs once per request because of the phase guard. The error text becomes the reason only when no
// status line arrived (status 0), so a received reason phrase is kept. Delivery is queued so that
// handlers never run inside the socket code that ended the request.
void HttpClientBase::finish(HttpErrorCode code, const QString &text)
{
    if (m_phase == Phase::Idle || m_phase == Phase::Finished)
        return;
    m_connectTimer.stop();
    m_requestTimer.stop();
    dropSocket();
    m_inbox.clear();
    m_request.clear();
    m_error = code;
    m_errorText = text;
    if (code != HttpErrorCode::None && m_status == 0)
        m_reason = text;
    m_phase = Phase::Finished;
    const quint64 serial = m_serial;
    QMetaObject::invokeMethod(
        this, [this, serial] { deliverDone(serial); }, Qt::QueuedConnection);
}

// Example: status 503 with reason "Service Unavailable" gives "503 Service Unavailable"; a
// transport error takes precedence, and a status below 400 gives empty text.
QString HttpClientBase::FailureText() const
{
    if (m_error != HttpErrorCode::None)
        return m_errorText.isEmpty() ? httpErrorCodeName(m_error) : m_errorText;
    if (m_status >= 400)
        return m_reason.isEmpty() ? QString::number(m_status) : QString::number(m_status) + u' ' + m_reason;
    return QString();
}

// A stale serial, or a request that is no longer finished, is ignored. If an OnDocEnd handler
// starts a new request, the serial changes and this delivery stops before OnRequestDone. Only the
// blocking loop waiting for this serial is quit.
void HttpClientBase::deliverDone(quint64 serial)
{
    if (serial != m_serial || m_phase != Phase::Finished)
        return;
    QPointer<HttpClientBase> self(this);
    if (m_docBegun) {
        m_docBegun = false;
        emit OnDocEnd();
        if (!self || serial != m_serial)
            return;
    }
    // Idle before the event, so its handler may start the next request.
    m_phase = Phase::Idle;
    m_outcome = Outcome{serial, m_error, m_status, m_reason, m_errorText};
    emit OnRequestDone(static_cast<int>(m_outcome.error));
    if (self && m_blockingLoop && m_blockingSerial == serial)
        m_blockingLoop->quit();
}
