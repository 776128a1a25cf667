// The response as it comes in: the proxy's answer to CONNECT, the header, and the body, plain or chunked.
#include "platform/HttpClientBase.h"

#include "platform/Ansi.h"

#include <QPointer>
#include <QSslSocket>

namespace {

// Turns the bytes a socket delivers into a parsed HTTP response, driven by m_phase: consume routes
// each read to the proxy's CONNECT reply, the header or the body. Tunnel and header text collect
// in m_inbox until a blank line ends them. Body bytes pass through deliverChunk, which counts
// them, writes them to m_responseSink when set and emits OnDocData. Each method returns true to
// ask for more data and false once finish has run or a slot stopped the request. After each emit,
// a QPointer and the serial taken beforehand are checked, because a slot may delete the object or
// end the request; kMaxChunkLine caps a chunk-size line still lacking its line break.
constexpr qint64 kMaxChunkLine = 1024;

// Index just past the blank line that ends a header, or -1. Both CRLF and bare LF lines are accepted.
qsizetype headerEnd(const QByteArray &buffer)
{
    // Looks for a line feed followed by a second line feed or by CR LF; "a\r\n\r\nb" matches at
    // the line feed at index 2 and returns 5, the index of 'b'.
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
    // Splitting on LF and dropping a trailing CR handles both line endings; empty lines, including
    // the final blank one, are dropped.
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
    // The first blank separates the version from the rest; "HTTP/1.1 200 OK" gives 200 and "OK",
    // while "HTTP/1.1 204" gives 204 and an empty reason.
    const qsizetype sp = line.indexOf(' ');
    if (sp < 0)
        return false;
    const QByteArray rest = line.mid(sp + 1);
    const QByteArray code = rest.left(3);
    if (code.size() != 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // The fourth character must be a blank, so "HTTP/1.1 2000" is rejected instead of being read
    // as 200.
    if (rest.size() > 3 && rest[3] != ' ')
        return false;
    *status = code.toInt();
    *reason = rest.size() > 4 ? rest.mid(4) : QByteArray();
    return true;
}

} // namespace

bool HttpClientBase::consume(const QByteArray &data)
{
    switch (m_phase) {
    case Phase::Tunnel:
        m_inbox += data;
        return consumeTunnelReply();
    case Phase::Header: {
        const quint64 serial = m_serial;
        QPointer<HttpClientBase> self(this);
        // OnHeaderBegin fires once per response, on the first non-empty read in the header phase.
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
        // Until the blank line arrives, the reply may grow only up to m_maxHeaderBytes.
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
    // Any non-2xx answer ends the request; status and reason are kept so the caller can show what
    // the proxy said.
    if (status < 200 || status > 299) {
        m_status = status;
        m_reason = Ansi::toUnicode(reason);
        finish(HttpErrorCode::ProxyError,
               QStringLiteral("Proxy refused the tunnel: %1 %2").arg(status).arg(m_reason));
        return false;
    }
    // A proxy talks no further before the handshake; anything left over would be garbage.
    m_inbox.clear();
    // The TLS handshake runs next; response data is expected only after it, in the Header phase.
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
        // Before the end is found, the whole buffer counts against the limit; once it is found,
        // only the header does, so body bytes that arrived with it are not counted.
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
        // An interim 1xx reply such as "100 Continue" is dropped, and parsing restarts on the
        // bytes that followed it.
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
            // Lines with no name before ':' still reach OnHeaderData but are ignored here.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                // Non-numeric or negative lengths fail, as does a later Content-Length that
                // differs from one already stored.
                if (!ok || length < 0 || (m_contentLength >= 0 && length != m_contentLength)) {
                    finish(HttpErrorCode::ProtocolError, QStringLiteral("Invalid Content-Length"));
                    return false;
                }
                m_contentLength = length;
            } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                m_chunked = true;
            }
        }
        // Chunked framing overrides any Content-Length; -1 marks the length as unknown for the
        // checks below and for consumeBody.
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
        // A declared length above the limit fails before any body byte is read; an unknown length
        // is checked piece by piece in deliverChunk.
        if (m_contentLength > m_maxBodyBytes) {
            finish(HttpErrorCode::BodyTooLarge, QStringLiteral("Response body too large"));
            return false;
        }
        // An empty body finishes right after OnDocBegin.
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
        // A negative m_contentLength means no length was given, so the body runs until the
        // connection ends and is never finished here.
        if (m_contentLength >= 0) {
            // With 10 bytes announced, 7 received and 5 arriving, left is 3 and the last 2 bytes
            // are dropped.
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
            // The prepended line feed lets an empty trailer, just "\r\n", count as the blank line:
            // "\n\r\n" gives 3.
            const qsizetype end = headerEnd("\n" + m_inbox);
            if (end < 0) {
                if (m_inbox.size() > m_maxHeaderBytes) {
                    finish(HttpErrorCode::HeaderTooLarge, QStringLiteral("Chunk trailer too large"));
                    return false;
                }
                return true;
            }
            // Trailer fields are skipped unread; the response is complete once their blank line
            // arrives.
            finish(HttpErrorCode::None, QString());
            return false;
        }
        // A negative m_chunkLeft means a size line comes next.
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
            // Extensions after ';' are dropped and the size is read as hex, so "1a;x=y" gives 26.
            const qsizetype semicolon = sizeText.indexOf(';');
            if (semicolon >= 0)
                sizeText.truncate(semicolon);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                finish(HttpErrorCode::ProtocolError, QStringLiteral("Invalid chunk size"));
                return false;
            }
            // Size zero marks the last chunk; only the trailer follows.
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
            // Takes at most what the chunk still needs; a chunk split across reads is delivered in
            // several pieces.
            const QByteArray piece = m_inbox.left(m_chunkLeft);
            m_inbox.remove(0, piece.size());
            m_chunkLeft -= piece.size();
            if (!deliverChunk(piece))
                return false;
            continue;
        }
        // End of a chunk's data: its line break.
        const qsizetype eol = m_inbox.indexOf('\n');
        // Up to two bytes without a line feed may be a "\r" still waiting for its "\n", so wait
        // for more.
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
    // The limit is checked before writing, so the sink never receives more than m_maxBodyBytes.
    if (m_receivedBytes + chunk.size() > m_maxBodyBytes) {
        finish(HttpErrorCode::BodyTooLarge, QStringLiteral("Response body too large"));
        return false;
    }
    // A short write is an error; with no sink, the data goes out only through OnDocData.
    if (m_responseSink && m_responseSink->write(chunk) != chunk.size()) {
        finish(HttpErrorCode::SinkError,
               QStringLiteral("Cannot write the response: %1").arg(m_responseSink->errorString()));
        return false;
    }
    m_receivedBytes += chunk.size();
    const quint64 serial = m_serial;
    QPointer<HttpClientBase> self(this);
    emit OnDocData(chunk);
    // False when a slot deleted the object or ended the request.
    return self && running(serial);
}
