/*
 * Provides the spider's text-level rules as free functions over plain strings. Tag and keyword
 * searches run on an ASCII upper-cased copy, while values are cut from the original text at the
 * offsets found in that copy. A chunk becomes text through ChunkText, its links are pulled by
 * TakeLinks, which leaves an unfinished tail in the caller's buffer for the next chunk, each link
 * is made absolute by Resolve, and Refused and InsideStart decide whether it is followed. Filter
 * and InsideStart share folderOf, so both read the start folder the same way.
 */
#include "workbench/SpiderPage.h"

#include "platform/Ansi.h"
#include "platform/HttpClientBase.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace SpiderPage {

namespace {

const QString kHref = QStringLiteral("HREF=");

// The path part of the filter: "" (the whole host), "/", "/dir" or "/a/b".
QString folderOf(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // Examples: "/a/b/page.html" has its last '/' at 4 and gives "/a/b"; "/dir" gives "/dir";
    // "/page.html" gives "" because of its '.'; "/" gives "/".
    const qsizetype last = path.lastIndexOf(u'/');
    if (last > 0)
        return u'/' + path.mid(1, last - 1);
    if (last < 0 || path.contains(u'.'))
        return QString();
    return path;
}

QString schemeOf(const UrlParts &parts)
{
    return parts.protocol == QLatin1String("https") ? QStringLiteral("https://") : QStringLiteral("http://");
}

QString siteOf(const UrlParts &parts)
{
    // An IPv6 host holds ':' and is bracketed so the port separator stays unambiguous: ::1 with
    // port 8080 gives [::1]:8080.
    const QString host = parts.host.contains(u':') ? u'[' + parts.host + u']' : parts.host;
    return parts.port.isEmpty() ? host : host + u':' + parts.port;
}

QString effectivePort(const UrlParts &parts)
{
    if (!parts.port.isEmpty())
        return parts.port;
    // Any protocol other than https counts as port 80, so an http address with no port and one
    // with port 80 compare equal in InsideStart.
    return parts.protocol == QLatin1String("https") ? QStringLiteral("443") : QStringLiteral("80");
}

// The value in a META tag's remainder: after CONTENT=, an opening quote dropped, up to the
// first quote or ">".
QString contentValue(const QString &rest)
{
    const qsizetype content = Ansi::AsciiUpper(rest).indexOf(QLatin1String("CONTENT="));
    if (content < 0)
        return QString();
    // 8 is the length of "CONTENT=".
    QString value = rest.mid(content + 8);
    if (value.startsWith(u'"'))
        value.remove(0, 1);
    const qsizetype quote = value.indexOf(u'"');
    const qsizetype bracket = value.indexOf(u'>');
    qsizetype end = quote;
    // Ends at whichever of quote and '>' comes first: CONTENT="a b"> gives "a b" and CONTENT=x>
    // gives "x"; with neither, the whole rest is returned.
    if (end < 0 || (bracket >= 0 && bracket < end))
        end = bracket;
    return end < 0 ? value : value.left(end);
}

} // namespace

QString ChunkText(const QByteArray &chunk)
{
    // Bytes after a NUL are dropped, so a chunk holding binary data yields only its leading bytes.
    const qsizetype nul = chunk.indexOf('\0');
    QString text = Ansi::toUnicode(nul < 0 ? chunk : chunk.left(nul));
    text.remove(u'\n');
    text.remove(u'\r');
    return text;
}

QString Prefix(const QString &host)
{
    QString name = host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? QString() : name.left(dot);
}

QString Filter(const QString &startUrl)
{
    const UrlParts parts = HttpClientBase::SplitUrl(startUrl);
    return siteOf(parts) + folderOf(parts.path);
}

std::optional<QString> Title(const QString &pageText)
{
    const QString upper = Ansi::AsciiUpper(pageText);
    const qsizetype open = upper.indexOf(QLatin1String("<TITLE>"));
    if (open < 0)
        return std::nullopt;
    const qsizetype from = open + 7;
    const qsizetype close = upper.indexOf(QLatin1String("</TITLE>"));
    // close < from also covers close == -1, so a missing end tag gives an empty title rather than
    // no title.
    if (close < from)
        return QString();
    return pageText.mid(from, close - from);
}

std::optional<QString> MetaValue(const QString &pageText, const QString &upperName)
{
    const QString upper = Ansi::AsciiUpper(pageText);
    const QString quoted = u'"' + upperName + u'"';
    if (!upper.contains(QLatin1String("<META NAME=") + quoted))
        return std::nullopt;
    // The value is looked for after the first occurrence of the quoted word anywhere in the
    // upper-cased page; CONTENT= is then searched in everything that follows it.
    const qsizetype at = upper.indexOf(quoted);
    return contentValue(pageText.mid(at + quoted.size()));
}

std::array<QString, 16> SplitKeywords(const QString &value)
{
    std::array<QString, 16> keys;
    QString rest = value;
    for (QString &key : keys) {
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0) {
            key = rest;
            rest.clear();
        } else {
            key = rest.left(comma);
            rest = rest.mid(comma + 1);
        }
        // Example: "a, b,c" gives "a", then the rest " b,c" loses its blank and gives "b" and "c";
        // a rest of " x" (two characters) keeps its blank. Fields past the last item stay empty.
        if (rest.size() > 2 && rest.startsWith(u' '))
            rest.remove(0, 1);
    }
    return keys;
}

QStringList TakeLinks(QString &linkText)
{
    const QString upper = Ansi::AsciiUpper(linkText);
    QStringList links;
    qsizetype from = 0;
    qsizetype unfinished = -1;
    for (;;) {
        const qsizetype at = upper.indexOf(kHref, from);
        if (at < 0)
            break;
        const qsizetype start = at + kHref.size();
        qsizetype linkStart = start;
        qsizetype end = -1;
        // A quoted value needs more than two characters after HREF=; it then ends at the closing
        // quote, an unquoted value at '>'. HREF="a.htm"> yields a.htm.
        if (linkText.size() - start > 2 && linkText.at(start) == u'"') {
            linkStart = start + 1;
            end = linkText.indexOf(u'"', linkStart);
        } else {
            end = linkText.indexOf(u'>', start);
        }
        if (end < 0) {
            // The last HREF= without an end may be finished by the next chunk.
            if (upper.indexOf(kHref, start) < 0)
                unfinished = at;
            from = start;
            continue;
        }
        links.append(linkText.mid(linkStart, end - linkStart));
        from = end + 1;
    }
    // With nothing unfinished, the last four characters (one less than "HREF=") are kept unless
    // the scan already used them, so an HREF= split across chunks is found whole next time: a
    // 100-character text whose last link ended at 80 keeps characters 96 to 99.
    if (unfinished >= 0)
        linkText = linkText.size() - unfinished <= kMaxCarry ? linkText.mid(unfinished) : QString();
    else
        linkText = linkText.mid(std::max(from, linkText.size() - (kHref.size() - 1)));
    return links;
}

QString Resolve(const QString &rawLink, const QString &pageUrl)
{
    QString link = rawLink;
    const qsizetype blank = link.indexOf(QRegularExpression(QStringLiteral("[ \\t]")));
    if (blank >= 0)
        link.truncate(blank);
    if (link == QLatin1String("/"))
        link.clear();
    // Leading dots are removed only from links of two or more characters, so "../x" becomes "/x"
    // and is then taken from the site root; a lone "." stays.
    if (link.size() > 1) {
        qsizetype dots = 0;
        while (dots < link.size() && link.at(dots) == u'.')
            ++dots;
        link.remove(0, dots);
    }

    // Only links of two or more characters are made absolute; an empty link, or one that was just
    // "/", stays as it is.
    if (link.size() > 1) {
        const UrlParts page = HttpClientBase::SplitUrl(pageUrl);
        const QString site = schemeOf(page) + siteOf(page);
        if (link.startsWith(u'/')) {
            link.prepend(site);
        } else if (!link.contains(QLatin1String("://"))) {
            const QString &path = page.path;
            const qsizetype last = path.lastIndexOf(u'/');
            QString folder;
            if (last > 0)
                folder = path.mid(1, last - 1);
            else if (path.size() > 1 && path.startsWith(u'/'))
                folder = path.mid(1);
            if (folder.isEmpty() || folder.contains(u'.'))
                link = site + u'/' + link;
            else
                link = site + u'/' + folder + u'/' + link;
        }
    }

    if (link.size() > 1) {
        if (link.endsWith(u'/'))
            link.chop(1);
        // Each marker truncates at its first occurrence, so a link ending in /dir/index.html ends
        // in /dir; the trailing '/' was chopped before, so the cut result has none.
        for (const QLatin1String file : {QLatin1String("/index."), QLatin1String("/default.")}) {
            const qsizetype at = link.indexOf(file);
            if (at >= 0)
                link.truncate(at);
        }
    }
    return link;
}

bool Refused(const QString &link, const QString &filter)
{
    static const QLatin1String kMarkers[] = {
        QLatin1String("JAVASCRIPT:"), QLatin1String("#"),    QLatin1String(">"),    QLatin1String("<"),
        QLatin1String("MAILTO:"),     QLatin1String("@"),    QLatin1String("="),    QLatin1String(".CGI"),
        QLatin1String(".PL"),         QLatin1String(".GIF"), QLatin1String(".JPG"), QLatin1String(".EXE"),
        QLatin1String(".TAR"),        QLatin1String(".ZIP"), QLatin1String(".RAR"), QLatin1String("?"),
        QLatin1String("FTP:"),        QLatin1String(";"),    QLatin1String(".VQR"), QLatin1String(".VQD")};
    // The filter test compares case as it stands, while the markers are matched on the upper-cased
    // copy and so in any case.
    if (!link.contains(filter) || link.size() > 99)
        return true;
    const QString upper = Ansi::AsciiUpper(link);
    for (const QLatin1String marker : kMarkers)
        if (upper.contains(marker))
            return true;
    return false;
}

bool InsideStart(const QString &link, const QString &startUrl)
{
    // Only absolute addresses pass; relative ones must go through Resolve first.
    if (!link.contains(QLatin1String("://")))
        return false;
    const UrlParts target = HttpClientBase::SplitUrl(link);
    const UrlParts start = HttpClientBase::SplitUrl(startUrl);
    const auto web = [](const UrlParts &p) {
        return p.protocol == QLatin1String("http") || p.protocol == QLatin1String("https");
    };
    // Host compares without case and ports by their effective value; any user part in the target
    // refuses it whatever the host.
    if (!web(target) || !web(start) || target.host.compare(start.host, Qt::CaseInsensitive) != 0 ||
        effectivePort(target) != effectivePort(start) || !target.user.isEmpty())
        return false;
    // The server resolves dot steps, so a path that textually stays inside may still climb out.
    for (const QString &step : target.path.split(u'/')) {
        // Each step is percent-decoded first, so "%2e%2e" counts as "..".
        const QString decoded = QUrl::fromPercentEncoding(step.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return false;
    }
    const QString folder = folderOf(start.path);
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return true;
    // Matching the folder itself or folder + "/" keeps /ab out of a start folder /a.
    return target.path == folder || target.path.startsWith(folder + u'/');
}

bool ClearsPageText(const QString &pageText)
{
    const QString upper = Ansi::AsciiUpper(pageText);
    return upper.contains(QLatin1String("<A")) || upper.contains(QLatin1String("<F")) ||
           upper.contains(QLatin1String("<B"));
}

QString SessionName(const QString &prefix, const QStringList &names)
{
    const QString text = Ansi::AsciiUpper(names.join(u'\n'));
    const QString upperPrefix = Ansi::AsciiUpper(prefix);
    int n = 1;
    // Example: prefix "shop" with names "shop1" and "SHOP2" gives "shop3". The test is a substring
    // search over all names joined, so a name "shop10" already counts as holding "shop1".
    while (text.contains(upperPrefix + QString::number(n)))
        ++n;
    return prefix + QString::number(n);
}

} // namespace SpiderPage
