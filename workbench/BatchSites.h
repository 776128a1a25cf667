#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class IniFile;

// The batch sites of the batch list file (data/batch.vqr) and their page lists: which sections to
// post, what each post carries and how many pages a batch stands for. Nothing here touches the
// network or a window.
namespace BatchSites {

// One batch section of the list file; absent keys are empty.
struct Site
{
    QString section;
    QString site;  // the batch's own address; its host names the batch
    QString cgiur; // the form action the post goes to
    QString title;
    QString url;
    QString email;
    QString catagory;
    QString description;
    QString cattype;
    QString pagename;
    QString hdd; // further form pairs, appended as they stand
};

// Key names of "batchsites", then of "batchsites2" when "count2" of section "count" is above 0.
// A part that cannot be read is left out.
QStringList Sections(const IniFile &batchList);
Site ReadSite(const IniFile &batchList, const QString &section);
// Host part of the site's address.
QString Host(const Site &site);

// The POST body: title pair first with no "&", then "&"-introduced pairs for url, category (its
// value from section "Sub" + cattype of the category table, keyed by the session's category),
// email, description, "pagename", then hdd as it stands. A pair whose variable name is empty is not
// sent. Session values are form-encoded as the engine requests encode them (blank as "+"); names,
// the pagename value and hdd keep their text with blanks as "+". 8-bit text.
QByteArray Body(const Site &site, const QHash<QString, QString> &session, const IniFile *categoryTable);

// Pages of one batch, from data/<section>.vqc: a single line holding a decimal count, or a
// scrambled list whose lines are the pages. problem is empty when the list was read as it should
// be; otherwise it says why pages is 0 (or capped).
struct PageCount
{
    int pages = 0;
    QString problem;
};
PageCount CountPages(const QString &dataFolder, const QString &section);

// One batch never stands for more pages than this.
inline constexpr int kMaxPages = 1000000;

} // namespace BatchSites
