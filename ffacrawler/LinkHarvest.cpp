#include "ffacrawler/LinkHarvest.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"
#include "platform/HttpClientBase.h"

namespace LinkHarvest {
namespace {

const QString kAnchor = QStringLiteral("<A HREF=");

// Page text is compared with only a to z folded, never by locale rules.
QChar asciiUpper(QChar ch) { return ch >= u'a' && ch <= u'z' ? QChar(ch.unicode() - 'a' + 'A') : ch; }

// Searched in place: the scan looks for the next anchor once per link, and upper-casing a copy of
// a long page each time would make a page of many links quadratic.
qsizetype indexOfAnchor(const QString &text)
{
    const qsizetype length = kAnchor.size();
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + length <= text.size();
         at = text.indexOf(u'<', at + 1)) {
        qsizetype i = 1;
        while (i < length && asciiUpper(text[at + i]) == kAnchor[i])
            ++i;
        if (i == length)
            return at;
    }
    return -1;
}

} // namespace

QString ChunkText(const QByteArray &chunk)
{
    const qsizetype nul = chunk.indexOf('\0');
    return Ansi::toUnicode(nul < 0 ? chunk : chunk.left(nul));
}

qint64 SizeLimit(const QString &limitText)
{
    const QString text = limitText + QStringLiteral("000");
    bool ok = false;
    const qint64 limit = text.toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return limit;
}

bool HasFormEnd(const QString &chunkText)
{
    return Ansi::AsciiUpper(chunkText).contains(QStringLiteral("</FORM>"));
}

bool IsIgnored(const QString &link, const QStringList &ignore)
{
    for (const QString &entry : ignore) {
        if (!entry.isEmpty() && link.contains(entry))
            return true;
    }
    return false;
}

bool Takes(const QString &link, const Filters &filters, const QString &queuedText, const QString &crawledText)
{
    return Takes(
        link, filters, [&] { return queuedText; }, [&] { return crawledText; });
}

bool Takes(const QString &link, const Filters &filters, const std::function<QString()> &queuedText,
           const std::function<QString()> &crawledText)
{
    const QString path = HttpClientBase::SplitUrl(link).path;
    const QString upperPath = Ansi::AsciiUpper(path);
    for (const QString &entry : filters.extract) {
        if (entry.isEmpty() || !upperPath.contains(Ansi::AsciiUpper(entry)))
            continue;
        return link.contains(QStringLiteral("http://")) && !IsIgnored(link, filters.ignore) &&
               link.size() < kMaxLinkLength && path.contains(u'.') && !queuedText().contains(link) &&
               !crawledText().contains(link);
    }
    return false;
}

void Scan(QString &buffer, const ScanHooks &hooks)
{
    // The scan only cuts the buffer's front, so an end mark it lacks stays lacking until a hook
    // runs; searching again for each unfinished link would make such a page quadratic.
    bool quoteEnds = true;
    bool bracketEnds = true;
    for (qsizetype anchor = indexOfAnchor(buffer); anchor >= 0; anchor = indexOfAnchor(buffer)) {
        buffer.remove(0, anchor + kAnchor.size());
        if (hooks.advance)
            hooks.advance(indexOfAnchor(buffer) + 1);

        qsizetype end = -1;
        if (buffer.size() > 2 && buffer.startsWith(u'"')) {
            buffer.remove(0, 1);
            end = quoteEnds ? buffer.indexOf(u'"') : -1;
            quoteEnds = end >= 0;
        } else {
            end = bracketEnds ? buffer.indexOf(u'>') : -1;
            bracketEnds = end >= 0;
        }
        if (end < 0)
            continue;
        const QString link = buffer.left(end);

        if (hooks.yield)
            hooks.yield();
        if (hooks.found)
            hooks.found(link);
        quoteEnds = bracketEnds = true;
        // Resume at the link's last character; a nested event may have emptied the buffer meanwhile.
        buffer.remove(0, qMax<qsizetype>(end - 1, 0));
    }
}

} // namespace LinkHarvest
