#include "ffacrawler/LinkHarvest.h"

#include "platform/Ansi.h"
#include "platform/HttpClientBase.h"

namespace LinkHarvest {
namespace {

const QString kAnchor = QStringLiteral("<A HREF=");

// Page text is compared with only a to z folded, never by locale rules.
QChar asciiUpper(QChar ch) { return ch >= u'a' && ch <= u'z' ? QChar(ch.unicode() - 'a' + 'A') : ch; }

const QString kHttp = QStringLiteral("http://");

// Searched in place: the scan looks for the next anchor once per link, and upper-casing a copy of
// a long page each time would make a page of many links quadratic.
qsizetype indexOfAnchor(const QString &text, qsizetype from = 0)
{
    const qsizetype length = kAnchor.size();
    for (qsizetype at = text.indexOf(u'<', from); at >= 0 && at + length <= text.size();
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
    return Takes(link, filters, [&](const QString &candidate) {
        return queuedText().contains(candidate) || crawledText().contains(candidate);
    });
}

bool Takes(const QString &link, const Filters &filters, const std::function<bool(const QString &)> &known)
{
    const QString path = HttpClientBase::SplitUrl(link).path;
    const QString upperPath = Ansi::AsciiUpper(path);
    for (const QString &entry : filters.extract) {
        if (entry.isEmpty() || !upperPath.contains(Ansi::AsciiUpper(entry)))
            continue;
        return link.contains(kHttp) && !IsIgnored(link, filters.ignore) && link.size() < kMaxLinkLength &&
               path.contains(u'.') && !known(link);
    }
    return false;
}

void KnownLinks::Add(const QString &line)
{
    for (qsizetype at = line.indexOf(kHttp); at >= 0; at = line.indexOf(kHttp, at + 1))
        ++m_tails[line.mid(at)][line.left(at)];
}

void KnownLinks::Remove(const QString &line)
{
    for (qsizetype at = line.indexOf(kHttp); at >= 0; at = line.indexOf(kHttp, at + 1)) {
        const auto tail = m_tails.find(line.mid(at));
        if (tail == m_tails.end())
            continue;
        const auto head = tail->find(line.left(at));
        if (head != tail->end() && --*head <= 0)
            tail->erase(head);
        if (tail->isEmpty())
            m_tails.erase(tail);
    }
}

bool KnownLinks::Contains(const QString &link) const
{
    const qsizetype at = link.indexOf(kHttp);
    if (at < 0)
        return false;
    // The link lies in a line when the line holds its part from "http://" on at one of its own
    // "http://", preceded by the link's part before it.
    const QString tail = link.mid(at);
    const QStringView head = QStringView(link).first(at);
    for (auto it = m_tails.lowerBound(tail); it != m_tails.end() && it.key().startsWith(tail); ++it)
        for (auto line = it->cbegin(); line != it->cend(); ++line)
            if (line.key().endsWith(head))
                return true;
    return false;
}

void Scan(QString &buffer, const ScanHooks &hooks)
{
    // The scan moves a position through the buffer and cuts the buffer only before a yield, where
    // a nested event may look at it; cutting the front for every link would make a page of many
    // links quadratic. An end mark the buffer lacks stays lacking until a yield, so an unfinished
    // link is not searched for again.
    qsizetype pos = 0;
    bool quoteEnds = true;
    bool bracketEnds = true;
    for (qsizetype anchor = indexOfAnchor(buffer, pos); anchor >= 0; anchor = indexOfAnchor(buffer, pos)) {
        pos = anchor + kAnchor.size();
        if (hooks.advance) {
            const qsizetype next = indexOfAnchor(buffer, pos);
            hooks.advance(next < 0 ? 0 : next - pos + 1);
        }

        qsizetype end = -1;
        if (buffer.size() - pos > 2 && buffer[pos] == u'"') {
            ++pos;
            end = quoteEnds ? buffer.indexOf(u'"', pos) : -1;
            quoteEnds = end >= 0;
        } else {
            end = bracketEnds ? buffer.indexOf(u'>', pos) : -1;
            bracketEnds = end >= 0;
        }
        if (end < 0)
            continue;
        const QString link = buffer.mid(pos, end - pos);
        // Resume at the link's last character.
        pos = qMax(end - 1, pos);

        if (hooks.yield && (!hooks.due || hooks.due())) {
            buffer.remove(0, pos);
            pos = 0;
            hooks.yield();
            // A nested event may have emptied the buffer or cut it shorter.
            pos = qMin(pos, buffer.size());
            quoteEnds = bracketEnds = true;
        }
        if (hooks.found)
            hooks.found(link);
        quoteEnds = bracketEnds = true;
    }
    buffer.remove(0, pos);
}

} // namespace LinkHarvest
