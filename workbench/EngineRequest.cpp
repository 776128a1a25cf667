/*
 * Turns an engine record's fields and a session's values into a form query or a GET address, and
 * turns a response into a result text. BuildQuery gathers pairs through two lambdas: pair always
 * adds a leading "&", and guarded adds a pair only when the record names its field. Values go
 * through EncodeValue; names and the Hidden text only swap blanks for "+".
 */
#include "workbench/EngineRequest.h"

#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "workbench/EngineRecord.h"

#include <exception>

namespace EngineRequest {

namespace {

QString plusForBlanks(QString text)
{
    text.replace(u' ', u'+');
    return text;
}

QString field(const QStringList &fields, int index)
{
    return index < fields.size() ? fields[index] : QString();
}

} // namespace

QString EncodeValue(const QString &value)
{
    // Example: "a b&é" gives "a+b%26%E9", since é is the Windows-1252 byte 0xE9.
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = Ansi::fromUnicode(value);
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ') {
            out.append('+');
        } else if (b < 0x20 || b >= 0x7F || b == '%' || b == '&' || b == '=' || b == '+' || b == '#') {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        } else {
            out.append(c);
        }
    }
    return QString::fromLatin1(out);
}

QString BuildQuery(const QStringList &fields, const SessionValues &session, const IniFile *categoryTable)
{
    using namespace EngineRecord;
    QString query;
    const auto pair = [&](int nameField, const QString &value) {
        query += u'&' + plusForBlanks(field(fields, nameField)) + u'=' + EncodeValue(value);
    };
    const auto guarded = [&](int nameField, const char *key) {
        if (!field(fields, nameField).isEmpty())
            pair(nameField, session.value(QString::fromLatin1(key)));
    };

    // The title pair opens the query without an "&". When the title field name is empty, the query
    // starts with the next pair's "&".
    if (!field(fields, Title_Name).isEmpty())
        query = plusForBlanks(field(fields, Title_Name)) + u'=' +
                EncodeValue(session.value(QStringLiteral("title")));
    // The URL pair is keyed on the action: a form without a URL field name still gets "&=" + URL.
    if (!field(fields, cgi_url).isEmpty())
        pair(Url_Name, session.value(QStringLiteral("url")));
    // Needs both a category field name and a table. The session key is spelled "catagory".
    if (!field(fields, Catagory_Name).isEmpty() && categoryTable) {
        // The category lookup never stops the request: an unreadable table leaves the pair out.
        try {
            const QString value =
                categoryTable->ReadString(QStringLiteral("Sub") + field(fields, Cat_Type),
                                          session.value(QStringLiteral("catagory")), QString());
            pair(Catagory_Name, value);
        } catch (const std::exception &) {
        }
    }
    guarded(Your_Name, "name");
    guarded(Email_Name, "email");
    guarded(Desc_Name, "description");
    guarded(Last_name, "last");
    guarded(Company_Name, "company");
    guarded(Address1_name, "address1");
    guarded(Address2_Name, "address2");
    guarded(City_Name, "city");
    guarded(State_Name, "state");
    guarded(Zip_Name, "zip");
    guarded(Phone_Name, "phone");
    guarded(Fax_Name, "fax");
    guarded(Country_Name, "country");
    // Key fields 1 to 16 take the session keys key1 to key16.
    for (int k = 0; k < 16; ++k)
        if (!field(fields, Key1_Name + k).isEmpty())
            pair(Key1_Name + k, session.value(QStringLiteral("key%1").arg(k + 1)));
    // The Hidden text is appended with no separator of its own, so any "&" between it and the
    // earlier pairs must be part of the field text.
    if (!field(fields, Hidden).isEmpty())
        query += plusForBlanks(field(fields, Hidden));
    return query;
}

QString GetUrl(const QString &actionUrl, const QString &query)
{
    if (!actionUrl.contains(u'?'))
        return actionUrl + u'?' + query;
    // Example: "f.cgi?a=1" with "t=x" gives "f.cgi?a=1&t=x"; "f.cgi?" with the same query gives
    // "f.cgi?t=x".
    if (actionUrl.endsWith(u'?') || actionUrl.endsWith(u'&'))
        return actionUrl + query;
    // A query that already starts with "&" needs no second one.
    if (query.startsWith(u'&') || query.isEmpty())
        return actionUrl + query;
    return actionUrl + u'&' + query;
}

Judgement Judge(int status, const QString &reason)
{
    Judgement j;
    j.status = status;
    // Among redirects, only 302 and 303 succeed; 301 and 307 count as failures.
    j.ok = (status >= 200 && status <= 299) || status == 302 || status == 303;
    if (j.ok)
        j.result = kOk;
    else
        j.result = reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : reason;
    return j;
}

QString FailureText(HttpErrorCode code)
{
    switch (code) {
    case HttpErrorCode::HostNotFound:
        return kNoDns;
    case HttpErrorCode::Timeout:
        return kTimeout;
    // Every code other than these two reports a failed connection.
    default:
        return kConnectionFailed;
    }
}

} // namespace EngineRequest
