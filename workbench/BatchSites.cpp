/*
 * Reads batch site entries from a batch list INI file, builds each site's form body from session
 * values, and counts the pages in a site's page list. Sections gathers section names, ReadSite
 * reads one section into a Site, and Body and Host work on that Site. Read errors from the INI
 * file become empty values or left-out parts. CountPages reports its failures as text in
 * PageCount::problem.
 */
#include "workbench/BatchSites.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"
#include "platform/HttpClientBase.h"
#include "platform/IniFile.h"
#include "platform/TextLines.h"
#include "workbench/ByteScrambler.h"
#include "workbench/EngineRequest.h"
#include "workbench/SessionFiles.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace BatchSites {

namespace {

// Only spaces are changed; other characters pass through as they are.
QString plusForBlanks(QString text)
{
    text.replace(u' ', u'+');
    return text;
}

// If reading the section throws, out is left as it was.
void appendSection(const IniFile &batchList, const QString &name, QStringList &out)
{
    try {
        out += batchList.ReadSection(name);
    } catch (const std::exception &) {
    }
}

} // namespace

QStringList Sections(const IniFile &batchList)
{
    QStringList sections;
    appendSection(batchList, QStringLiteral("batchsites"), sections);
    // A count/count2 value that is missing, unreadable or not positive means [batchsites2] is not
    // read.
    int count2 = 0;
    try {
        count2 = batchList.ReadInteger(QStringLiteral("count"), QStringLiteral("count2"), 0);
    } catch (const std::exception &) {
    }
    if (count2 > 0)
        appendSection(batchList, QStringLiteral("batchsites2"), sections);
    return sections;
}

Site ReadSite(const IniFile &batchList, const QString &section)
{
    // A key that is missing or cannot be read becomes an empty string.
    const auto read = [&](const char *key) {
        try {
            return batchList.ReadString(section, QString::fromLatin1(key), QString());
        } catch (const std::exception &) {
            return QString();
        }
    };
    Site s;
    s.section = section;
    s.site = read("site");
    s.cgiur = read("cgiur");
    s.title = read("title");
    s.url = read("url");
    s.email = read("email");
    s.catagory = read("catagory");
    s.description = read("description");
    s.cattype = read("cattype");
    s.pagename = read("pagename");
    s.hdd = read("hdd");
    return s;
}

QString Host(const Site &site) { return HttpClientBase::SplitUrl(site.site).host; }

// Field names come from the site entry and only have their blanks turned into plus signs. Values
// come from the session through EncodeValue. For example, a title "Site Title" with url "u" gives
// "Site+Title=<title>&u=<url>". If the site has no title, the body starts with "&".
QByteArray Body(const Site &site, const QHash<QString, QString> &session, const IniFile *categoryTable)
{
    QString body;
    const auto pair = [&](const QString &name, const QString &encodedValue) {
        body += u'&' + plusForBlanks(name) + u'=' + encodedValue;
    };
    const auto value = [&](const char *key) {
        return EngineRequest::EncodeValue(session.value(QString::fromLatin1(key)));
    };

    if (!site.title.isEmpty())
        body = plusForBlanks(site.title) + u'=' + value("title");
    if (!site.url.isEmpty())
        pair(site.url, value("url"));
    if (!site.catagory.isEmpty() && categoryTable) {
        // A category that cannot be looked up leaves its pair out; the post still goes.
        try {
            // The category is looked up in section [Sub<cattype>] under the session's catagory
            // value.
            const QString category = categoryTable->ReadString(
                QStringLiteral("Sub") + site.cattype, session.value(QStringLiteral("catagory")), QString());
            pair(site.catagory, EngineRequest::EncodeValue(category));
        } catch (const std::exception &) {
        }
    }
    if (!site.email.isEmpty())
        pair(site.email, value("email"));
    if (!site.description.isEmpty())
        pair(site.description, value("description"));
    // pagename is sent as given, with blanks as plus signs, and is not passed through EncodeValue.
    if (!site.pagename.isEmpty())
        pair(QStringLiteral("pagename"), plusForBlanks(site.pagename));
    // hdd is added raw at the end, with no "&" and no name.
    if (!site.hdd.isEmpty())
        body += plusForBlanks(site.hdd);
    return Ansi::fromUnicode(body);
}

PageCount CountPages(const QString &dataFolder, const QString &section)
{
    PageCount count;
    // A section name holding ".." is refused before any path is built. An empty result from PathIn
    // is refused the same way.
    const QString path = section.contains(QLatin1String(".."))
                             ? QString()
                             : SessionFiles::PathIn(dataFolder, section, QStringLiteral(".vqc"));
    if (path.isEmpty()) {
        count.problem = QStringLiteral("the batch name \"%1\" is not a file name").arg(section);
        return count;
    }
    if (!QFileInfo(path).isFile()) {
        count.problem = QStringLiteral("no page list %1").arg(path);
        return count;
    }
    QByteArray bytes;
    try {
        bytes = TextLines::ReadFile(path);
    } catch (const Exception &e) {
        count.problem = e.Message();
        return count;
    }
    const QStringList plain = TextLines::Split(bytes);
    if (plain.isEmpty()) {
        count.problem = QStringLiteral("the page list %1 is empty").arg(path);
        return count;
    }
    const auto capped = [&](qint64 pages) {
        if (pages > kMaxPages) {
            count.pages = kMaxPages;
            count.problem = QStringLiteral("the page list %1 holds %2 pages; %3 are counted")
                                .arg(path)
                                .arg(pages)
                                .arg(kMaxPages);
        } else {
            count.pages = static_cast<int>(pages);
        }
    };
    // A single line of digits is a page count, not a list. A count too long for qint64 sets ok to
    // false, so kMaxPages+1 is passed to capped, which sets pages to kMaxPages and records the
    // problem.
    if (plain.size() < 2) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        const QString line = plain.first().trimmed();
        if (digits.match(line).hasMatch()) {
            bool ok = false;
            const qint64 pages = line.toLongLong(&ok);
            capped(ok ? pages : qint64(kMaxPages) + 1);
            return count;
        }
    }
    // A scrambled list. Its bytes may hold no line break, or a NUL before the first one, so a
    // single "line" that is not a count is tried as a list too; a list has two lines or more.
    const QStringList pages = TextLines::Split(ByteScrambler::Decode(bytes));
    // A file whose plain text already has two or more lines is counted by its decoded lines,
    // whatever their number.
    if (plain.size() < 2 && pages.size() < 2) {
        count.problem = QStringLiteral("the page list %1 holds no page count").arg(path);
        return count;
    }
    capped(pages.size());
    return count;
}

} // namespace BatchSites
