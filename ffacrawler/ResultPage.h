#pragma once

#include <QString>
#include <QStringList>

// Reading a web search result page: links to its further result pages and its hits.
namespace ResultPage {

// The whole text of a list as the duplicate tests see it: each line followed by CR LF.
QString ListText(const QStringList &lines);

// What one page adds to the queues.
struct Found
{
    QStringList resultPages; // searchAddress + "/search?q=" + piece, for AltaUrls and AltaDups
    QStringList hits;        // hit URLs as written, for FoundUrls and Richedit1
};

// The queues as the page finds them; a piece already inside one of the texts (a substring test on
// each list's whole text, including what this page added before it) is not added again.
struct Queues
{
    QString altaDups;
    QString altaUrls;
    QString richedit;
    QString foundUrls;
};

// Scans the page text: each "<td><a href=/search?q=" ... "><img src=" span gives a further result
// page, each "<p><a href=" ... ">" span a hit (markers found without regard to case).
Found Parse(const QString &page, const QString &searchAddress, Queues queues);

// The text of a result page body as the parse reads it: the body's 8-bit lines joined by CR LF.
QString BodyText(const QByteArray &body);

} // namespace ResultPage
