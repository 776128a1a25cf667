/*
 * Accepts loopback connections, buffers each socket's bytes until a full header block and its
 * Content-Length body have arrived, records the parsed Request and answers it with the Reply that
 * replyFor picks. answer turns a Reply into a list of byte pieces (the head, then the body whole
 * or in chunks) and trims them for closeAfterBytes. It then either hands them to sendPieces, which
 * writes one piece per timer turn, or writes the first holdAfterBytes bytes and parks the rest in
 * m_held until releaseHeld. m_buffers has one entry per open socket and m_answered marks sockets
 * whose single request has been read; the disconnect handler clears both. setUpServer can swap in
 * a TLS server, which has to happen before listen.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Cap on the bytes buffered while no blank line has ended the header; past it the connection is
// aborted.
constexpr qsizetype kMaxRequestHeader = 1024 * 1024;

// Returns the offset just past the blank line that ends the header, accepting CRLF or bare LF
// endings, or -1 when none has arrived yet. E.g. "GET / HTTP/1.0\r\n\r\n" finds CRLF at 14 and
// gives 14 + 4 = 18.
qsizetype headerEnd(const QByteArray &buffer)
{
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    // CRLF wins only when it starts before any bare LF pair, so a request that mixes both ends at
    // the earlier blank line.
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

QByteArray pathOf(const QByteArray &target)
{
    QByteArray path = target;
    // A target that starts with '/' is never taken as absolute, even when its query holds "://".
    const qsizetype scheme = path.startsWith('/') ? -1 : path.indexOf("://");
    if (scheme >= 0) { // absolute target, as sent to a proxy
        const qsizetype slash = path.indexOf('/', scheme + 3);
        path = slash >= 0 ? path.mid(slash) : QByteArray("/");
    }
    const qsizetype query = path.indexOf('?');
    return query >= 0 ? path.left(query) : path;
}

} // namespace

// Sets only hang, so onReadyRead records the request and returns without answering or closing.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::hanging()
{
    Reply reply;
    reply.hang = true;
    return reply;
}

// A copy with holdAfterBytes 0, so answer writes nothing at once and parks every piece for
// releaseHeld.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::held() const
{
    Reply reply = *this;
    reply.holdAfterBytes = 0;
    return reply;
}

// Only Content-Type is added here; Content-Length is added later by answer, because contentLength
// defaults to true.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::text(int status, const QByteArray &reason,
                                                          const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = body;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    return reply;
}

// Linear scan in arrival order, so the first of several same-named headers wins; use hasHeader to
// tell an absent header from one sent with an empty value.
QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Names keep the case they were sent in, and a header sent more than once appears more than once.
QList<QByteArray> LoopbackHttpServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names.append(h.first);
    return names;
}

// Starts as a plain TCP server with a 200 html default reply; setTlsConfiguration may replace the
// server before listen.
LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent)
{
    m_defaultReply = Reply::text(200, "OK", "<html><body>ok</body></html>");
    setUpServer(new QTcpServer(this));
}

// Deletes any previous server, so setting up TLS drops the plain one. The high pending-connection
// and backlog limits leave room for many connections arriving at once.
void LoopbackHttpServer::setUpServer(QTcpServer *server)
{
    delete m_server;
    m_server = server;
    m_server->setMaxPendingConnections(4096);
    m_server->setListenBacklogSize(1024);
    // A TLS server hands a connection over once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::onNewConnection);
    // onNewConnection drains the whole pending queue on each call, so a second signal for the same
    // connection finds nothing and does no harm.
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

// Setting m_tls makes url build https addresses.
void LoopbackHttpServer::setTlsConfiguration(const QSslConfiguration &configuration)
{
    auto *server = new QSslServer(this);
    server->setSslConfiguration(configuration);
    setUpServer(server);
    m_tls = true;
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Detaches each open socket from this object before aborting it, so the disconnected handler
    // does not touch the maps while the server is being destroyed. keys() returns a copy, so the
    // loop is not disturbed.
    for (QTcpSocket *socket : m_buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool LoopbackHttpServer::listen(const QHostAddress &address, quint16 port)
{
    // Refuses any non-loopback address without touching the server and returns false.
    if (!address.isLoopback())
        return false;
    return m_server->listen(address, port);
}

QHostAddress LoopbackHttpServer::address() const { return m_server->serverAddress(); }

quint16 LoopbackHttpServer::port() const { return m_server->serverPort(); }

// Reads the bound address and port, so it means something only after a successful listen; a port
// of 0 passed to listen shows up here as the port the system chose.
QString LoopbackHttpServer::hostPort() const { return address().toString() + u':' + QString::number(port()); }

QString LoopbackHttpServer::url(const QString &path) const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostPort() + path;
}

void LoopbackHttpServer::setReply(const QByteArray &target, const Reply &reply)
{
    // Replaces any earlier reply for the same target. Keys are compared byte for byte, so the
    // query and letter case matter on the first lookup.
    m_replies.insert(target, reply);
}

void LoopbackHttpServer::setDefaultReply(const Reply &reply) { m_defaultReply = reply; }

// Runs short nested event loops, each ending on the next requestReceived or after at most 50 ms,
// until enough requests are recorded or the deadline passes. The count is checked again at the
// end, so a request that arrives on the last turn still counts.
bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount() < count && !deadline.hasExpired()) {
        QEventLoop loop;
        // Each turn is the remaining time capped at 50 ms and at least 1 ms. E.g. 120 ms left
        // gives a 50 ms turn, and 3 ms left gives a 3 ms turn.
        QTimer::singleShot(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime())), &loop,
                           &QEventLoop::quit);
        // The connection dies with the loop object at the end of each turn, so connections do not
        // pile up across turns.
        connect(this, &LoopbackHttpServer::requestReceived, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return requestCount() >= count;
}

void LoopbackHttpServer::dropClosedHeld()
{
    // The QPointer becomes null once a disconnected socket has been deleted; a socket that is
    // still alive but no longer connected is dropped as well.
    m_held.removeIf([](const Held &held) {
        return !held.socket || held.socket->state() != QAbstractSocket::ConnectedState;
    });
}

int LoopbackHttpServer::heldCount()
{
    dropClosedHeld();
    return static_cast<int>(m_held.size());
}

// Releases from the front, oldest first; a negative n releases every one. Each release goes
// through sendPieces, which writes the first remaining piece now and the rest on timers, then
// closes if the reply asked for it.
int LoopbackHttpServer::releaseHeld(int n)
{
    dropClosedHeld();
    int released = 0;
    while (!m_held.isEmpty() && (n < 0 || released < n)) {
        const Held held = m_held.takeFirst();
        sendPieces(held.socket, held.pieces, held.delayMs, held.close);
        ++released;
    }
    return released;
}

// Tries the exact target, then pathOf(target), then the default. It returns a reference into
// m_replies or to m_defaultReply, which a later setReply or setDefaultReply can invalidate, so
// onReadyRead copies it at once.
const LoopbackHttpServer::Reply &LoopbackHttpServer::replyFor(const QByteArray &target) const
{
    auto it = m_replies.constFind(target);
    if (it != m_replies.constEnd())
        return *it;
    it = m_replies.constFind(pathOf(target));
    if (it != m_replies.constEnd())
        return *it;
    return m_defaultReply;
}

void LoopbackHttpServer::onNewConnection()
{
    // The empty buffer marks the socket as open for openConnections. Its disconnected handler
    // forgets the socket and deletes it later, which also nulls its QPointer in m_held.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_answered.remove(socket);
            socket->deleteLater();
        });
    }
}

// Called on every readyRead for a socket. It accumulates bytes until the header and body are
// complete, parses them into a Request, records it and then answers, holds, hangs or closes as the
// reply says.
void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray &buffer = *it;
    // Only the first request on a connection is parsed; later bytes are read and thrown away so
    // they do not sit unread in the socket.
    if (m_answered.contains(socket)) {
        socket->readAll(); // one request per connection
        return;
    }
    buffer += socket->readAll();
    const qsizetype end = headerEnd(buffer);
    // No blank line yet, so keep buffering until the header cap is reached.
    if (end < 0) {
        if (buffer.size() > kMaxRequestHeader)
            socket->abort();
        return;
    }

    Request request;
    // Splits on LF and chops a trailing CR, so CRLF and bare-LF requests parse the same way.
    QList<QByteArray> lines = buffer.left(end).split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    request.requestLine = lines.value(0);
    // value() gives an empty method or target when the request line has too few parts.
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips lines that have no colon or that start with one.
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon);
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append(qMakePair(name, value));
        // The last Content-Length seen wins, and a value that is not a number gives 0.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // A CONNECT request is complete with its header alone. Any other method waits until length
    // bytes follow the header and is parsed again on a later readyRead.
    if (request.method != "CONNECT" && buffer.size() - end < length)
        return; // body still coming
    // Any bytes past the body are discarded when the buffer is cleared.
    request.body = buffer.mid(end, request.method == "CONNECT" ? 0 : length);
    request.raw = buffer.left(end) + request.body;
    request.localAddress = socket->localAddress();
    buffer.clear();
    m_answered.insert(socket);

    m_requests.append(request);
    // A copy, so a requestReceived handler that changes the scripted replies cannot leave this
    // reference dangling.
    const Reply reply = replyFor(request.target);
    // Held before the test hears of the request, so that it may release the answer at once.
    if (reply.holdAfterBytes >= 0 && !reply.hang)
        answer(socket, reply);
    // The index of the request just appended.
    emit requestReceived(requestCount() - 1);

    // Held replies were already answered above; hanging ones are never answered, and their
    // connection stays open.
    if (reply.hang || reply.holdAfterBytes >= 0)
        return;
    // A closeAfterBytes of 0 closes the connection without writing anything, and headerDelayMs is
    // ignored.
    if (reply.closeAfterBytes == 0) {
        socket->disconnectFromHost();
        return;
    }
    // The delayed answer uses the socket as its context, so it is dropped if the socket is deleted
    // first.
    if (reply.headerDelayMs > 0)
        QTimer::singleShot(reply.headerDelayMs, socket, [this, socket, reply] { answer(socket, reply); });
    else
        answer(socket, reply);
}

// Builds the head from raw, or from the status line, headers and Content-Length. It then splits
// the response into pieces, applies closeAfterBytes and holdAfterBytes, and sends or parks what
// remains.
void LoopbackHttpServer::answer(QTcpSocket *socket, const Reply &reply)
{
    QByteArray head;
    QByteArray body;
    if (!reply.raw.isNull()) {
        head = reply.raw;
    } else {
        // E.g. status 404 with reason "Not Found" gives "HTTP/1.0 404 Not Found", and a null
        // reason gives "HTTP/1.0 404".
        head = reply.statusLine.isNull() ? "HTTP/1.0 " + QByteArray::number(reply.status) +
                                               (reply.reason.isNull() ? "" : " " + reply.reason)
                                         : reply.statusLine;
        head += "\r\n";
        for (const auto &h : reply.headers)
            head += h.first + ": " + h.second + "\r\n";
        // Content-Length counts the whole body as given, whatever chunking or cutting follows.
        if (reply.contentLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "\r\n";
        body = reply.body;
    }

    QList<QByteArray> pieces{head};
    // E.g. a 10-byte body with bodyChunkBytes 4 gives pieces of 4, 4 and 2 bytes after the head.
    if (reply.bodyChunkBytes > 0) {
        for (qsizetype at = 0; at < body.size(); at += reply.bodyChunkBytes)
            pieces.append(body.mid(at, reply.bodyChunkBytes));
    } else if (!body.isEmpty()) {
        pieces.append(body);
    }
    bool close = !reply.keepOpen;
    // Keeps only the first closeAfterBytes bytes across the pieces and forces a close. E.g. 30
    // with a 20-byte head and two 8-byte pieces gives pieces of 20, 8 and 2 bytes.
    if (reply.closeAfterBytes > 0) {
        qint64 left = reply.closeAfterBytes;
        QList<QByteArray> cut;
        for (const QByteArray &piece : pieces) {
            if (left <= 0)
                break;
            cut.append(piece.left(left));
            left -= cut.last().size();
        }
        pieces = cut;
        close = true;
    }
    // The pause applies only when chunking was asked for; otherwise the remaining pieces follow on
    // zero-delay timers.
    const int delayMs = reply.bodyChunkBytes > 0 ? reply.chunkDelayMs : 0;
    // Writes the first holdAfterBytes bytes now, splitting a piece where the count ends, and parks
    // the rest together with its delay and close choice. E.g. holding after 5 bytes of a 20-byte
    // head sends 5 bytes and keeps the other 15 as the first held piece.
    if (reply.holdAfterBytes >= 0) {
        QList<QByteArray> now;
        qint64 left = reply.holdAfterBytes;
        while (!pieces.isEmpty() && left > 0) {
            now.append(pieces.first().left(left));
            left -= now.last().size();
            pieces.first().remove(0, now.last().size());
            if (pieces.first().isEmpty())
                pieces.removeFirst();
        }
        for (const QByteArray &piece : std::as_const(now))
            socket->write(piece);
        m_held.append(Held{socket, pieces, delayMs, close});
        return;
    }
    sendPieces(socket, pieces, delayMs, close);
}

// Writes one piece per call and schedules itself for the next after delayMs, passing the remaining
// list by value. It stops quietly once the socket is no longer connected and closes after the last
// piece when close is set. The timer's context is the socket, so deleting the socket ends the
// chain.
void LoopbackHttpServer::sendPieces(QTcpSocket *socket, QList<QByteArray> pieces, int delayMs, bool close)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Reached when a held reply is released with nothing left to send, or when a reply was cut to
    // nothing; only the close is still owed.
    if (pieces.isEmpty()) {
        if (close)
            socket->disconnectFromHost();
        return;
    }
    socket->write(pieces.takeFirst());
    if (pieces.isEmpty()) {
        if (close)
            socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(delayMs, socket, [this, socket, pieces, delayMs, close] {
        sendPieces(socket, pieces, delayMs, close);
    });
}
