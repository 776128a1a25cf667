// The request as it goes out: the request line and header, and the proxy's CONNECT.
#include "platform/HttpClientBase.h"

#include "platform/Ansi.h"

#include <QUrl>

namespace {

// Returns true at the first CR, LF or NUL, since any of them in a value could end the request line
// or a header line early and inject extra lines; empty text returns false.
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
        // Only space, control bytes and DEL are escaped as %XX with two upper-case hex digits, so
        // a tab (0x09) becomes "%09" and a space "%20"; bytes 0x80 and above pass through
        // unchanged.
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
    // An absent port takes the default; otherwise only decimal 1 to 65535 is accepted, so "0",
    // "70000" and "8a" fail and leave *port unchanged.
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value == 0 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

// A host containing ':' is treated as an IPv6 literal and bracketed, so "::1" becomes "[::1]".
QString hostForHeader(const QString &host) { return host.contains(u':') ? u'[' + host + u']' : host; }

// The value is converted as is; every caller's values were checked for line breaks by
// prepareRequest beforehand.
QByteArray headerLine(const char *name, const QString &value)
{
    return QByteArray(name) + ": " + Ansi::fromUnicode(value);
}

} // namespace

bool HttpClientBase::prepareRequest(bool post, QString *problem)
{
    // Fills m_request, m_commandLines, m_tunnelRequest and the connect address, or returns false
    // with *problem set; a whitespace-only URL counts as no URL.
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
    // The scheme's default port serves both as the fallback when the URL has none and as the test
    // for whether the Host header names the port.
    const quint16 defaultPort = m_https ? 443 : 80;
    if (!parsePort(url.port, defaultPort, &m_originPort)) {
        *problem = QStringLiteral("Invalid port in URL");
        return false;
    }
    const QString target = url.path.isEmpty() ? QStringLiteral("/") : url.path;
    // The raw settings are checked, not the split pieces, so a CR anywhere in the URL refuses the
    // request.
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
        // Non-ASCII names are converted to their ASCII (ACE) form; an empty result or one
        // containing a space is rejected.
        const QByteArray aceHost = QUrl::toAce(url.host);
        if (aceHost.isEmpty() || aceHost.contains(' ')) {
            *problem = QStringLiteral("Invalid host name: %1").arg(url.host);
            return false;
        }
        m_originHost = QString::fromLatin1(aceHost);
    }

    // A whitespace-only proxy setting means a direct connection.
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

    // For http on port 8080 this gives "example.com:8080"; on port 80 it is just "example.com".
    QString hostHeader = hostForHeader(m_originHost);
    if (m_originPort != defaultPort)
        hostHeader += u':' + QString::number(m_originPort);
    QByteArray proxyAuthorization;
    if (m_viaProxy && !m_proxyUsername.isEmpty())
        proxyAuthorization = "Proxy-Authorization: Basic " +
                             Ansi::fromUnicode(m_proxyUsername + u':' + m_proxyPassword).toBase64();

    QByteArray body;
    // readAll consumes the device from its current position; a null or unreadable device sends an
    // empty body with Content-Length: 0.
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
    // The credentials go to the proxy in the request itself for plain http; for https they go only
    // into the CONNECT, so the origin never receives them.
    if (absoluteTarget && !proxyAuthorization.isEmpty())
        lines << proxyAuthorization;

    m_commandLines.clear();
    m_request.clear();
    for (const QByteArray &line : lines) {
        // The lines are decoded back to text for OnCommand; the body is not included.
        m_commandLines.append(Ansi::toUnicode(line));
        m_request += line + "\r\n";
    }
    m_request += "\r\n";
    m_request += body;

    m_tunnelRequest.clear();
    // The CONNECT authority always carries the port, for example "example.com:443".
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
