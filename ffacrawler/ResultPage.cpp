#include "ffacrawler/ResultPage.h"

#include "platform/TextLines.h"

namespace ResultPage {

namespace {

// Takes the pieces between the two markers one after another, cutting each span out of the text
// so that the next search starts afresh; a cut may join a new marker from the text around it.
// The text is rebuilt once rather than shifted at every cut, which would make a page of many
// pieces quadratic.
template <typename Take> void scanPieces(QString &text, const QString &open, const QString &close, Take take)
{
    QString kept;         // the text before the cursor, with the spans cut so far removed
    qsizetype cursor = 0; // first character of text not yet in kept
    const qsizetype overlap = open.size() - 1;
    for (;;) {
        // A marker joined by the last cut starts in kept's last characters and ends past the cursor.
        const QString tail = kept.right(overlap);
        const QString joint = tail + text.mid(cursor, overlap);
        const qsizetype joined = joint.indexOf(open, 0, Qt::CaseInsensitive);
        qsizetype keptStart = -1; // where the span starts in kept, when it starts there
        qsizetype pieceStart = -1;
        qsizetype start = -1;
        if (joined >= 0 && joined < tail.size()) {
            keptStart = kept.size() - tail.size() + joined;
            pieceStart = cursor + joined + open.size() - tail.size();
        } else {
            start = text.indexOf(open, cursor, Qt::CaseInsensitive);
            if (start >= 0)
                pieceStart = start + open.size();
        }
        const qsizetype end = pieceStart < 0 ? -1 : text.indexOf(close, pieceStart, Qt::CaseInsensitive);
        if (end < 0) {
            text = kept.append(QStringView(text).mid(cursor));
            return;
        }
        take(text.mid(pieceStart, end - pieceStart));
        if (keptStart >= 0)
            kept.truncate(keptStart);
        else
            kept.append(QStringView(text).mid(cursor, start - cursor));
        cursor = end + close.size();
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
