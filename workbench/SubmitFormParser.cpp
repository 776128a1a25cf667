#include "workbench/SubmitFormParser.h"

#include "platform/Ansi.h"
#include "platform/HttpClientBase.h"
#include "workbench/EngineRecord.h"

#include <utility>

namespace {

// A page of this FFA network shows its form on one host and takes submissions on another.
const QString kFfaNetworkHost = QStringLiteral("ffa-links.example");
const QString kFfaNetworkPostHost = QStringLiteral("post.ffa-links.example");

const QString kCatagoryRole = QStringLiteral("catagory");

// The text contains key + value, or key + a double quote + value.
bool hasSetting(const QString &upper, const QString &key, const QString &value)
{
    return upper.contains(key + value) || upper.contains(key + u'"' + value);
}

// The name or value after the first marker ("NAME=", "ALUE=", "ACTION="): one leading double
// quote skipped, then up to a double quote, blank or ">". Single quotes are kept. Empty when the
// marker is absent.
QString readAfter(const QString &tag, const QString &upper, const QString &marker)
{
    const qsizetype at = upper.indexOf(marker);
    if (at < 0)
        return QString();
    qsizetype begin = at + marker.size();
    if (begin < tag.size() && tag[begin] == u'"')
        ++begin;
    qsizetype end = begin;
    while (end < tag.size() && tag[end] != u'"' && tag[end] != u' ' && tag[end] != u'>')
        ++end;
    return tag.mid(begin, end - begin);
}

bool allPresent(const QString &text, const QStringList &names)
{
    for (const QString &name : names)
        if (!text.contains(name, Qt::CaseSensitive))
            return false;
    return true;
}

const QStringList &thirtyNames()
{
    static const QStringList names = {
        QStringLiteral("Automotive"),     QStringLiteral("Business"),      QStringLiteral("Communications"),
        QStringLiteral("Community"),      QStringLiteral("Computers"),     QStringLiteral("Consumer"),
        QStringLiteral("Education"),      QStringLiteral("Employment"),    QStringLiteral("Entertainment"),
        QStringLiteral("Finance"),        QStringLiteral("Government"),    QStringLiteral("Health"),
        QStringLiteral("Internet"),       QStringLiteral("Manufacturing"), QStringLiteral("Media"),
        QStringLiteral("Medical"),        QStringLiteral("Miscellaneous"), QStringLiteral("News"),
        QStringLiteral("Opportunities"),  QStringLiteral("Personal"),      QStringLiteral("Politics"),
        QStringLiteral("Publishing"),     QStringLiteral("Recreation"),    QStringLiteral("Reference"),
        QStringLiteral("Religion"),       QStringLiteral("Sci-Tech"),      QStringLiteral("Services"),
        QStringLiteral("Transportation"), QStringLiteral("Travel"),        QStringLiteral("Web_Stuff")};
    return names;
}

const QStringList &tenNames()
{
    static const QStringList names = {QStringLiteral("Business"),   QStringLiteral("Computers"),
                                      QStringLiteral("Education"),  QStringLiteral("Entertainment"),
                                      QStringLiteral("Government"), QStringLiteral("Personal"),
                                      QStringLiteral("Health"),     QStringLiteral("Recreation"),
                                      QStringLiteral("Web Stuff"),  QStringLiteral("Miscellaneous")};
    return names;
}

const QStringList &sevenNames()
{
    static const QStringList names = {QStringLiteral("Business"),     QStringLiteral("Computers"),
                                      QStringLiteral("Education"),    QStringLiteral("Entertainment"),
                                      QStringLiteral("Government"),   QStringLiteral("Personal"),
                                      QStringLiteral("Miscellaneous")};
    return names;
}

} // namespace

QList<SubmitFormParser::Pattern> SubmitFormParser::DefaultPatterns()
{
    static const char *const rows[32][2] = {{"URL", "url"},
                                            {"NEWURL", "url"},
                                            {"Q", "url"},
                                            {"QUERY", "url"},
                                            {"PAGE", "url"},
                                            {"LINKADDR", "url"},
                                            {"EMAIL", "email"},
                                            {"CONTACT_EMAIL", "email"},
                                            {"FROM", "email"},
                                            {"REPLY_EMAIL", "email"},
                                            {"NAME", "name"},
                                            {"CONTACT_NAME", "name"},
                                            {"CONTACT", "name"},
                                            {"REALNAME", "name"},
                                            {"USRNAME", "name"},
                                            {"SECTION", "catagory"},
                                            {"SELECTION", "catagory"},
                                            {"CATAGORY", "catagory"},
                                            {"TITLE", "title"},
                                            {"SITENAME", "title"},
                                            {"URLNAME", "title"},
                                            {"SITETITLE", "title"},
                                            {"DESCRIPTION", "description"},
                                            {"TEL", "phone"},
                                            {"PHONE", "phone"},
                                            {"FAX", "fax"},
                                            {"CITY", "city"},
                                            {"KEYWORDS", "keywords"},
                                            {"ZIP", "zip"},
                                            {"STATE", "state"},
                                            {"COUNTRY", "country"},
                                            {"ADDRESS", "address"}};
    QList<Pattern> patterns;
    for (const auto &row : rows)
        patterns.append({QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
    return patterns;
}

QList<SubmitFormParser::Pattern> SubmitFormParser::PatternsFrom(const QStringList &names,
                                                                const QStringList &roles)
{
    QList<Pattern> patterns;
    for (qsizetype i = 0; i < names.size() && i < roles.size(); ++i)
        patterns.append({names[i], roles[i]});
    return patterns;
}

SubmitFormParser::SubmitFormParser(QList<Pattern> patterns) : m_patterns(std::move(patterns)) {}

int SubmitFormParser::FieldOfRole(const QString &role)
{
    using namespace EngineRecord;
    static const QMap<QString, int> fields = {
        {QStringLiteral("url"), Url_Name},          {QStringLiteral("email"), Email_Name},
        {QStringLiteral("name"), Your_Name},        {QStringLiteral("title"), Title_Name},
        {QStringLiteral("description"), Desc_Name}, {QStringLiteral("phone"), Phone_Name},
        {QStringLiteral("fax"), Fax_Name},          {QStringLiteral("city"), City_Name},
        {QStringLiteral("keywords"), Key1_Name},    {QStringLiteral("zip"), Zip_Name},
        {QStringLiteral("state"), State_Name},      {QStringLiteral("country"), Country_Name},
        {QStringLiteral("address"), Address1_name}};
    return fields.value(role, -1);
}

QStringList SubmitFormParser::CutPage(const QString &page)
{
    static const QString marker = QStringLiteral("</FOR");
    const QString upper = Ansi::AsciiUpper(page);
    QStringList pieces;
    qsizetype begin = 0;
    qsizetype at = upper.indexOf(marker);
    while (at >= 0) {
        pieces.append(page.mid(begin, at - begin));
        begin = at;
        at = upper.indexOf(marker, at + 1);
    }
    pieces.append(page.mid(begin));
    return pieces;
}

bool SubmitFormParser::Qualifies(const QString &piece)
{
    const QString upper = Ansi::AsciiUpper(piece);
    return hasSetting(upper, QStringLiteral("NAME="), QStringLiteral("URL")) ||
           hasSetting(upper, QStringLiteral("NAME="), QStringLiteral("NEWURL"));
}

QStringList SubmitFormParser::SubmitForms(const QString &page)
{
    QStringList forms;
    for (const QString &piece : CutPage(page))
        if (Qualifies(piece))
            forms.append(piece);
    return forms;
}

SubmitFormParser::Form SubmitFormParser::Parse(const QString &piece, const QString &pageUrl,
                                               const Options &options) const
{
    QString text = piece;
    text.remove(u'\n');
    text.remove(u'\r');
    text.remove(QChar(u'\0'));

    Form form;
    tagPass(text, form, pageUrl, options.onTag);
    selectPass(options.selectText ? *options.selectText : text, form.options);
    form.scheme = SchemeOf(form.options);
    return form;
}

void SubmitFormParser::tagPass(const QString &piece, Form &form, const QString &pageUrl,
                               const TagHook &onTag) const
{
    qsizetype at = piece.indexOf(u'<');
    while (at >= 0) {
        const qsizetype close = piece.indexOf(u'>', at + 1);
        const qsizetype end = close < 0 ? piece.size() : close + 1;
        readTag(piece.mid(at, end - at), form, pageUrl);
        if (onTag)
            onTag(end, piece.size());
        at = piece.indexOf(u'<', end);
    }
}

void SubmitFormParser::readTag(const QString &tag, Form &form, const QString &pageUrl) const
{
    const QString upper = Ansi::AsciiUpper(tag);
    const QString nameKey = QStringLiteral("NAME=");
    const QString valueKey = QStringLiteral("ALUE=");

    if (upper.contains(QStringLiteral("METHOD="))) {
        const QString actionKey = QStringLiteral("ACTION=");
        const QString action = upper.contains(actionKey) ? readAfter(tag, upper, actionKey) : QString();
        if (!action.isEmpty()) {
            form.post = hasSetting(upper, QStringLiteral("METHOD="), QStringLiteral("POST"));
            form.action = AbsoluteAction(action, pageUrl);
        }
    }

    if (upper.contains(QStringLiteral("INPUT")) && !upper.contains(QStringLiteral("HIDDEN")) &&
        !hasSetting(upper, QStringLiteral("TYPE="), QStringLiteral("SUBMIT"))) {
        const QString name = readAfter(tag, upper, nameKey);
        for (const Pattern &row : m_patterns) {
            // An empty pattern would match every named input.
            if (row.name.isEmpty() || !hasSetting(upper, nameKey, row.name))
                continue;
            const int field = FieldOfRole(row.role);
            if (field >= 0)
                form.fields.insert(field, name);
        }
    }

    if (hasSetting(upper, QStringLiteral("TYPE="), QStringLiteral("HIDDEN")) && upper.contains(nameKey) &&
        upper.contains(valueKey))
        form.hidden += u'&' + readAfter(tag, upper, nameKey) + u'=' + readAfter(tag, upper, valueKey);

    if (upper.contains(QStringLiteral("TEXTAREA")) && upper.contains(nameKey)) {
        const QString name = readAfter(tag, upper, nameKey);
        const QString upperName = Ansi::AsciiUpper(name);
        for (const Pattern &row : m_patterns) {
            const int field = FieldOfRole(row.role);
            if (field >= 0 && upperName == row.name)
                form.fields.insert(field, name);
        }
    }

    if (upper.contains(QStringLiteral("SELECT NAME="))) {
        const QString name = readAfter(tag, upper, nameKey);
        const QString upperName = Ansi::AsciiUpper(name);
        for (const Pattern &row : m_patterns)
            if (row.role == kCatagoryRole && upperName == row.name)
                form.fields.insert(EngineRecord::Catagory_Name, name);
    }

    if (upper.contains(QStringLiteral("OPTION VALUE=")))
        form.options.append(readAfter(tag, upper, valueKey));
}

void SubmitFormParser::selectPass(const QString &text, QStringList &options)
{
    static const QString selectOpen = QStringLiteral("<SELECT");
    static const QString selectClose = QStringLiteral("</SELECT");
    static const QString plainOption = QStringLiteral("<OPTION>");
    static const QString selectedOption = QStringLiteral("<OPTION SELECTED>");
    const QString upper = Ansi::AsciiUpper(text);

    qsizetype start = upper.indexOf(selectOpen);
    while (start >= 0) {
        const qsizetype close = upper.indexOf(selectClose, start + selectOpen.size());
        const qsizetype end = close < 0 ? text.size() : close + selectClose.size();
        // Positions below run over the whole text; the block is [start, end). Searches stop at the
        // block's end, or a page of many small selects would be searched to its end for each.
        const QStringView upperBlock = QStringView(upper).first(end);
        const QStringView textBlock = QStringView(text).first(end);
        const auto find = [&](const QString &what, qsizetype from) { return upperBlock.indexOf(what, from); };
        const auto findChar = [&](QChar what, qsizetype from) { return textBlock.indexOf(what, from); };

        // Each turn consumes one tag of the block, whatever tag it is, while a plain option lies ahead.
        qsizetype pos = start;
        qsizetype ahead = find(plainOption, pos);
        while (ahead >= 0) {
            pos = findChar(u'>', pos) + 1;
            const qsizetype next = findChar(u'<', pos);
            QString option = text.mid(pos, (next < 0 ? end : next) - pos);
            const qsizetype space = option.indexOf(QStringLiteral("&nbsp;"));
            if (space >= 0)
                option.truncate(space);
            if (!option.isEmpty() && option != u" " && option != u"\r" && option != u"\n" &&
                option != u"\r\n") {
                if (option.startsWith(u' '))
                    option.remove(0, 1);
                if (option.startsWith(u'\r'))
                    option.remove(0, 1);
                if (option.startsWith(u'\n'))
                    option.remove(0, 1);
                options.append(option);
            }
            if (next >= 0)
                pos = next;
            if (ahead < pos)
                ahead = find(plainOption, pos);
        }

        pos = start;
        for (qsizetype at = find(selectedOption, pos); at >= 0; at = find(selectedOption, pos)) {
            pos = at + selectedOption.size();
            const qsizetype next = findChar(u'<', pos);
            options.append(text.mid(pos, (next < 0 ? end : next) - pos));
            if (next >= 0)
                pos = next;
        }

        start = upper.indexOf(selectOpen, end);
    }
}

QString SubmitFormParser::AbsoluteAction(const QString &action, const QString &pageUrl)
{
    // Short actions and absolute ones stay as they are.
    const QString upperAction = Ansi::AsciiUpper(action);
    if (action.size() <= 3 || action.contains(QStringLiteral("http")) ||
        upperAction.startsWith(QStringLiteral("HTTP:")) || upperAction.startsWith(QStringLiteral("HTTPS:")))
        return action;

    const UrlParts page = HttpClientBase::SplitUrl(pageUrl);
    QString host = page.host;
    if (host == kFfaNetworkHost)
        host = kFfaNetworkPostHost;
    else if (host == QStringLiteral("www.") + kFfaNetworkHost)
        host = QStringLiteral("www.") + kFfaNetworkPostHost;
    if (host.contains(u':'))
        host = u'[' + host + u']';
    // The page's port is part of where its form posts.
    const QString origin =
        page.protocol + QStringLiteral("://") + host + (page.port.isEmpty() ? QString() : u':' + page.port);

    if (action.startsWith(u'/'))
        return origin + action;

    QString relative = action;
    if (action.startsWith(QStringLiteral("./"))) {
        relative = action.mid(2);
    } else if (action.startsWith(u'.')) {
        // "../add.cgi" climbs to the host's root.
        QString rest = action.mid(2);
        if (!rest.startsWith(u'/'))
            rest.prepend(u'/');
        return origin + rest;
    }

    // The folder is found in the path alone; a query may hold "/" of its own.
    QString path = page.path;
    for (const QChar mark : {u'?', u'#'})
        if (const qsizetype at = path.indexOf(mark); at >= 0)
            path.truncate(at);
    if (path.isEmpty() || path == u"/")
        return origin + u'/' + relative;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash > 0)
        return origin + path.left(slash + 1) + relative;
    if (slash == 0)
        return origin + path + u'/' + relative;
    return action;
}

QString SubmitFormParser::BaseName(const QString &url)
{
    QString host = HttpClientBase::SplitUrl(url).host;
    if (host.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        host.remove(0, 4);
    const qsizetype dot = host.indexOf(u'.');
    return dot < 0 ? host : host.left(dot);
}

bool SubmitFormParser::NameClashes(const QString &name, const QStringList &engineNames)
{
    return !name.isEmpty() && Ansi::AsciiUpper(engineNames.join(u'\n')).contains(Ansi::AsciiUpper(name));
}

QString SubmitFormParser::EngineName(const QString &url, const QStringList &engineNames)
{
    const QString base = BaseName(url);
    if (base.isEmpty())
        return base;
    const QString listed = Ansi::AsciiUpper(engineNames.join(u'\n'));
    QString name = base;
    for (int counter = 1; listed.contains(Ansi::AsciiUpper(name)); ++counter)
        name = base + QString::number(counter);
    return name;
}

int SubmitFormParser::SchemeOf(const QStringList &options)
{
    const QString text = options.join(u'\n');
    if (allPresent(text, thirtyNames()))
        return 2;
    if (allPresent(text, tenNames()))
        return 1;
    if (allPresent(text, sevenNames()))
        return 0;
    return -1;
}

QString SubmitFormParser::SchemeName(int scheme)
{
    return scheme >= 0 && scheme <= 2 ? QStringLiteral("Cat%1").arg(scheme + 1) : QString();
}

QString SubmitFormParser::FallbackCategory(const QStringList &options)
{
    const QString text = options.join(u'\n');
    for (const QString &value :
         {QStringLiteral("Business"), QStringLiteral("Miscellaneous"), QStringLiteral("Other")})
        if (text.contains(value, Qt::CaseSensitive))
            return value;
    return QString();
}
