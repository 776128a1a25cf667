#include "platform/HttpClientBase.h"

#include "platform/Ansi.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

const QString kAbortedReason = QStringLiteral("Connection aborted on request");
const QString kBusyMessage = QStringLiteral("HTTP component is busy");
constexpr qint64 kReadBlock = 64 * 1024;
constexpr qint64 kMaxChunkLine = 1024;

bool hasLineBreakOrNul(const QString &text)
{
    for (QChar ch : text)
        if (ch == u'\r' || ch == u'\n' || ch == u'\0')
            return true;
    return false;
}

// The target goes out as the user's 8-bit text; only what would break the request line is escaped.
QByteArray encodeTarget(const QString &target)
{
    const QByteArray bytes = Ansi::fromUnicode(target);
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            out += '%';
            out += QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// Port text to a number; an absent port takes the default.
bool parsePort(const QString &text, quint16 defaultPort, quint16 *port)
{
    if (text.isEmpty()) {
        *port = defaultPort;
        return true;
    }
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value == 0 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

QString hostForHeader(const QString &host) { return host.contains(u':') ? u'[' + host + u']' : host; }

QByteArray headerLine(const char *name, const QString &value)
{
    return QByteArray(name) + ": " + Ansi::fromUnicode(value);
}

// Index just past the blank line that ends a header, or -1. Both CRLF and bare LF lines are accepted.
qsizetype headerEnd(const QByteArray &buffer)
{
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

QList<QByteArray> headerLines(const QByteArray &header)
{
    QList<QByteArray> lines;
    for (QByteArray line : header.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// "HTTP/x.y SSS Reason"; the reason may be absent.
bool parseStatusLine(const QByteArray &line, int *status, QByteArray *reason)
{
    if (!line.startsWith("HTTP/"))
        return false;
    const qsizetype sp = line.indexOf(' ');
    if (sp < 0)
        return false;
    const QByteArray rest = line.mid(sp + 1);
    const QByteArray code = rest.left(3);
    if (code.size() != 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (rest.size() > 3 && rest[3] != ' ')
        return false;
    *status = code.toInt();
    *reason = rest.size() > 4 ? rest.mid(4) : QByteArray();
    return true;
}

} // namespace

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

HttpErrorBase::HttpErrorBase(const QString &message, int status, HttpErrorCode code)
    : std::runtime_error(message.toStdString()), m_message(message), m_status(status), m_code(code)
{
}

// Sockets that ended while a signal of theirs was on the stack. QtNetwork goes on inside a socket
// after its signal returns, and a handler that lets events run would run a deleteLater at once.
struct HttpClientBase::SocketKeeper
{
    int depth = 0; // socket slots of the client on the stack
    QList<QPointer<QTcpSocket>> ended;
};

// Held by every slot a socket calls; the outermost one releases the sockets that ended meanwhile.
class HttpClientBase::SocketSignal
{
public:
    explicit SocketSignal(const std::shared_ptr<SocketKeeper> &keeper) : m_keeper(keeper)
    {
        ++m_keeper->depth;
    }
    ~SocketSignal()
    {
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

HttpClientBase::HttpClientBase(ErrorRaiser raiser, QObject *parent)
    : QObject(parent), m_raiseError(raiser), m_keeper(std::make_shared<SocketKeeper>())
{
}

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

    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        parts.user = colon < 0 ? userInfo : userInfo.left(colon);
        parts.password = colon < 0 ? QString() : userInfo.mid(colon + 1);
    }
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close > 0) {
            parts.host = authority.mid(1, close - 1);
            if (authority.mid(close + 1).startsWith(u':'))
                parts.port = authority.mid(close + 2);
            return parts;
        }
    }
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
    const Outcome outcome = m_outcome;
    if (outcome.error != HttpErrorCode::None)
        raise(outcome.errorText, outcome.status, outcome.error);
    if (outcome.status >= 400)
        raise(outcome.reason, outcome.status, HttpErrorCode::None);
}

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
    if (!prepareRequest(post, &problem)) {
        finish(HttpErrorCode::InvalidRequest, problem);
        return;
    }
    if (timeoutMs > 0)
        m_requestTimer.start(timeoutMs, this);
    connectSocket();
}

bool HttpClientBase::prepareRequest(bool post, QString *problem)
{
    const UrlParts url = SplitUrl(m_url);
    if (m_url.trimmed().isEmpty()) {
        *problem = QStringLiteral("No URL given");
        return false;
    }
    if (url.protocol != u"http" && url.protocol != u"https") {
        *problem = QStringLiteral("Unsupported protocol: %1").arg(url.protocol);
        return false;
    }
    m_https = url.protocol == u"https";
    if (url.host.isEmpty()) {
        *problem = QStringLiteral("No host in URL");
        return false;
    }
    const quint16 defaultPort = m_https ? 443 : 80;
    if (!parsePort(url.port, defaultPort, &m_originPort)) {
        *problem = QStringLiteral("Invalid port in URL");
        return false;
    }
    const QString target = url.path.isEmpty() ? QStringLiteral("/") : url.path;
    for (const QString *value : {&m_url, &m_reference, &m_agent, &m_accept, &m_contentTypePost, &m_proxy,
                                 &m_proxyPort, &m_proxyUsername, &m_proxyPassword}) {
        if (hasLineBreakOrNul(*value)) {
            *problem = QStringLiteral("Line break or NUL in the request");
            return false;
        }
    }
    if (url.host.contains(u':')) {
        m_originHost = url.host; // IPv6 literal
    } else {
        const QByteArray aceHost = QUrl::toAce(url.host);
        if (aceHost.isEmpty() || aceHost.contains(' ')) {
            *problem = QStringLiteral("Invalid host name: %1").arg(url.host);
            return false;
        }
        m_originHost = QString::fromLatin1(aceHost);
    }

    m_viaProxy = !m_proxy.trimmed().isEmpty();
    if (m_viaProxy) {
        // Users sometimes type the proxy as an address; only its host counts.
        m_connectHost = m_proxy.contains(QStringLiteral("://")) ? SplitUrl(m_proxy).host : m_proxy.trimmed();
        if (!parsePort(m_proxyPort.trimmed(), 80, &m_connectPort)) {
            *problem = QStringLiteral("Invalid proxy port: %1").arg(m_proxyPort);
            return false;
        }
    } else {
        m_connectHost = m_originHost;
        m_connectPort = m_originPort;
    }

    QString hostHeader = hostForHeader(m_originHost);
    if (m_originPort != defaultPort)
        hostHeader += u':' + QString::number(m_originPort);
    QByteArray proxyAuthorization;
    if (m_viaProxy && !m_proxyUsername.isEmpty())
        proxyAuthorization = "Proxy-Authorization: Basic " +
                             Ansi::fromUnicode(m_proxyUsername + u':' + m_proxyPassword).toBase64();

    QByteArray body;
    if (post && m_requestBody && m_requestBody->isReadable())
        body = m_requestBody->readAll();

    const bool absoluteTarget = m_viaProxy && !m_https;
    QByteArray requestTarget = encodeTarget(target);
    if (absoluteTarget)
        requestTarget = (QStringLiteral("http://") + hostHeader).toLatin1() + requestTarget;

    QList<QByteArray> lines;
    lines << (post ? "POST " : "GET ") + requestTarget + " HTTP/1.0";
    lines << headerLine("Accept", m_accept);
    if (m_noCache)
        lines << "Pragma: no-cache";
    if (!m_reference.isEmpty())
        lines << headerLine("Referer", m_reference);
    if (post)
        lines << headerLine("Content-Type", m_contentTypePost);
    lines << headerLine("User-Agent", m_agent);
    lines << "Host: " + hostHeader.toLatin1();
    if (post)
        lines << "Content-Length: " + QByteArray::number(body.size());
    if (absoluteTarget && !proxyAuthorization.isEmpty())
        lines << proxyAuthorization;

    m_commandLines.clear();
    m_request.clear();
    for (const QByteArray &line : lines) {
        m_commandLines.append(Ansi::toUnicode(line));
        m_request += line + "\r\n";
    }
    m_request += "\r\n";
    m_request += body;

    m_tunnelRequest.clear();
    if (m_viaProxy && m_https) {
        const QByteArray authority =
            hostForHeader(m_originHost).toLatin1() + ':' + QByteArray::number(m_originPort);
        m_tunnelRequest = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n" +
                          headerLine("User-Agent", m_agent) + "\r\n";
        if (!proxyAuthorization.isEmpty())
            m_tunnelRequest += proxyAuthorization + "\r\n";
        m_tunnelRequest += "\r\n";
    }
    return true;
}

void HttpClientBase::connectSocket()
{
    if (m_https) {
        auto *ssl = new QSslSocket(this);
        ssl->setPeerVerifyName(m_originHost);
        connect(ssl, &QSslSocket::encrypted, this, &HttpClientBase::onEncrypted);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            const SocketSignal inSignal(m_keeper);
            QStringList texts;
            for (const QSslError &e : errors)
                texts << e.errorString();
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
    if (running(serial) && m_closePending) {
        m_closePending = false;
        remoteClosed();
    } else if (m_socket && m_socket->bytesAvailable() > 0) {
        // A request started by a handler while this loop ran has data waiting.
        QMetaObject::invokeMethod(this, &HttpClientBase::onReadyRead, Qt::QueuedConnection);
    }
}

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

bool HttpClientBase::consume(const QByteArray &data)
{
    switch (m_phase) {
    case Phase::Tunnel:
        m_inbox += data;
        return consumeTunnelReply();
    case Phase::Header: {
        const quint64 serial = m_serial;
        QPointer<HttpClientBase> self(this);
        if (!m_headerBegun && !data.isEmpty()) {
            m_headerBegun = true;
            emit OnHeaderBegin();
            if (!self || !running(serial))
                return false;
        }
        m_inbox += data;
        return consumeHeader();
    }
    case Phase::Body:
        return consumeBody(data);
    default:
        // Nothing is expected before the request went out.
        finish(HttpErrorCode::ProtocolError, QStringLiteral("Unexpected data before the request"));
        return false;
    }
}

bool HttpClientBase::consumeTunnelReply()
{
    const qsizetype end = headerEnd(m_inbox);
    if (end < 0) {
        if (m_inbox.size() > m_maxHeaderBytes) {
            finish(HttpErrorCode::HeaderTooLarge, QStringLiteral("Proxy reply header too large"));
            return false;
        }
        return true;
    }
    const QList<QByteArray> lines = headerLines(m_inbox.left(end));
    int status = 0;
    QByteArray reason;
    if (lines.isEmpty() || !parseStatusLine(lines.first(), &status, &reason)) {
        finish(HttpErrorCode::ProxyError, QStringLiteral("Proxy reply is not HTTP"));
        return false;
    }
    if (status < 200 || status > 299) {
        m_status = status;
        m_reason = Ansi::toUnicode(reason);
        finish(HttpErrorCode::ProxyError,
               QStringLiteral("Proxy refused the tunnel: %1 %2").arg(status).arg(m_reason));
        return false;
    }
    // A proxy talks no further before the handshake; anything left over would be garbage.
    m_inbox.clear();
    m_phase = Phase::Handshake;
    auto *ssl = static_cast<QSslSocket *>(m_socket);
    ssl->startClientEncryption();
    return true;
}

bool HttpClientBase::consumeHeader()
{
    const quint64 serial = m_serial;
    QPointer<HttpClientBase> self(this);
    for (;;) {
        const qsizetype end = headerEnd(m_inbox);
        if (end < 0 ? m_inbox.size() > m_maxHeaderBytes : end > m_maxHeaderBytes) {
            finish(HttpErrorCode::HeaderTooLarge, QStringLiteral("Response header too large"));
            return false;
        }
        if (end < 0)
            return true;
        QList<QByteArray> lines = headerLines(m_inbox.left(end));
        QByteArray rest = m_inbox.mid(end);
        m_inbox.clear();
        int status = 0;
        QByteArray reason;
        if (lines.isEmpty() || !parseStatusLine(lines.first(), &status, &reason)) {
            finish(HttpErrorCode::ProtocolError, QStringLiteral("Response is not HTTP"));
            return false;
        }
        if (status >= 100 && status < 200) {
            // An interim answer; the real one follows.
            m_inbox = rest;
            continue;
        }
        m_status = status;
        m_reason = Ansi::toUnicode(reason);
        lines.removeFirst();
        m_headerLines = lines;
        for (const QByteArray &line : std::as_const(lines)) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (m_contentLength >= 0 && length != m_contentLength)) {
                    finish(HttpErrorCode::ProtocolError, QStringLiteral("Invalid Content-Length"));
                    return false;
                }
                m_contentLength = length;
            } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                m_chunked = true;
            }
        }
        if (m_chunked)
            m_contentLength = -1;
        for (const QByteArray &line : std::as_const(lines)) {
            emit OnHeaderData(line);
            if (!self || !running(serial))
                return false;
        }
        emit OnHeaderEnd();
        if (!self || !running(serial))
            return false;
        m_phase = Phase::Body;
        m_docBegun = true;
        emit OnDocBegin();
        if (!self || !running(serial))
            return false;
        if (m_contentLength > m_maxBodyBytes) {
            finish(HttpErrorCode::BodyTooLarge, QStringLiteral("Response body too large"));
            return false;
        }
        if (m_contentLength == 0) {
            finish(HttpErrorCode::None, QString());
            return false;
        }
        return rest.isEmpty() ? true : consumeBody(rest);
    }
}

bool HttpClientBase::consumeBody(QByteArray data)
{
    if (!m_chunked) {
        if (m_contentLength >= 0) {
            const qint64 left = m_contentLength - m_receivedBytes;
            if (data.size() > left)
                data.truncate(left); // anything past the announced length is not ours
        }
        if (!data.isEmpty() && !deliverChunk(data))
            return false;
        if (m_contentLength >= 0 && m_receivedBytes >= m_contentLength) {
            finish(HttpErrorCode::None, QString());
            return false;
        }
        return true;
    }

    // Chunked framing, for servers that send it even to an HTTP/1.0 request.
    m_inbox += data;
    for (;;) {
        if (m_chunkTrailer) {
            const qsizetype end = headerEnd("\n" + m_inbox);
            if (end < 0) {
                if (m_inbox.size() > m_maxHeaderBytes) {
                    finish(HttpErrorCode::HeaderTooLarge, QStringLiteral("Chunk trailer too large"));
                    return false;
                }
                return true;
            }
            finish(HttpErrorCode::None, QString());
            return false;
        }
        if (m_chunkLeft < 0) {
            const qsizetype eol = m_inbox.indexOf('\n');
            if (eol < 0) {
                if (m_inbox.size() > kMaxChunkLine) {
                    finish(HttpErrorCode::ProtocolError, QStringLiteral("Invalid chunk size"));
                    return false;
                }
                return true;
            }
            QByteArray sizeText = m_inbox.left(eol).trimmed();
            m_inbox.remove(0, eol + 1);
            const qsizetype semicolon = sizeText.indexOf(';');
            if (semicolon >= 0)
                sizeText.truncate(semicolon);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                finish(HttpErrorCode::ProtocolError, QStringLiteral("Invalid chunk size"));
                return false;
            }
            if (size == 0) {
                m_chunkTrailer = true;
                continue;
            }
            m_chunkLeft = size;
            continue;
        }
        if (m_chunkLeft > 0) {
            if (m_inbox.isEmpty())
                return true;
            const QByteArray piece = m_inbox.left(m_chunkLeft);
            m_inbox.remove(0, piece.size());
            m_chunkLeft -= piece.size();
            if (!deliverChunk(piece))
                return false;
            continue;
        }
        // End of a chunk's data: its line break.
        const qsizetype eol = m_inbox.indexOf('\n');
        if (eol < 0 && m_inbox.size() <= 2)
            return true;
        if (eol < 0 || !m_inbox.left(eol).trimmed().isEmpty()) {
            finish(HttpErrorCode::ProtocolError, QStringLiteral("Bad chunk end"));
            return false;
        }
        m_inbox.remove(0, eol + 1);
        m_chunkLeft = -1;
    }
}

bool HttpClientBase::deliverChunk(const QByteArray &chunk)
{
    if (m_receivedBytes + chunk.size() > m_maxBodyBytes) {
        finish(HttpErrorCode::BodyTooLarge, QStringLiteral("Response body too large"));
        return false;
    }
    if (m_responseSink && m_responseSink->write(chunk) != chunk.size()) {
        finish(HttpErrorCode::SinkError,
               QStringLiteral("Cannot write the response: %1").arg(m_responseSink->errorString()));
        return false;
    }
    m_receivedBytes += chunk.size();
    const quint64 serial = m_serial;
    QPointer<HttpClientBase> self(this);
    emit OnDocData(chunk);
    return self && running(serial);
}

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
