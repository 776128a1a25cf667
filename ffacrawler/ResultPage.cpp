#include "ffacrawler/ResultPage.h"

#include "platform/TextLines.h"

namespace ResultPage {

namespace {

// Takes the pieces between the two markers one after another, cutting each span out of the text
// so that the next search starts afresh.
template <typename Take> void scanPieces(QString &text, const QString &open, const QString &close, Take take)
{
    for (;;) {
        const qsizetype start = text.indexOf(open, 0, Qt::CaseInsensitive);
        if (start < 0)
            return;
        const qsizetype pieceStart = start + open.size();
        const qsizetype end = text.indexOf(close, pieceStart, Qt::CaseInsensitive);
        if (end < 0)
            return;
        take(text.mid(pieceStart, end - pieceStart));
        text.remove(start, end + close.size() - start);
    }
}

} // namespace

QString ListText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

Found Parse(const QString &page, const QString &searchAddress, Queues queues)
{
    Found found;
    QString text = page;
    scanPieces(text, QStringLiteral("<td><a href=/search?q="), QStringLiteral("><img src="),
               [&](const QString &piece) {
                   if (queues.altaDups.contains(piece) || queues.altaUrls.contains(piece))
                       return;
                   const QString url = searchAddress + QStringLiteral("/search?q=") + piece;
                   found.resultPages << url;
                   queues.altaDups += url + QStringLiteral("\r\n");
                   queues.altaUrls += url + QStringLiteral("\r\n");
               });
    scanPieces(text, QStringLiteral("<p><a href="), QStringLiteral(">"), [&](const QString &piece) {
        if (queues.richedit.contains(piece) || queues.foundUrls.contains(piece))
            return;
        found.hits << piece;
        queues.richedit += piece + QStringLiteral("\r\n");
        queues.foundUrls += piece + QStringLiteral("\r\n");
    });
    return found;
}

QString BodyText(const QByteArray &body) { return TextLines::Split(body).join(QStringLiteral("\r\n")); }

} // namespace ResultPage
