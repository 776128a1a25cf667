#pragma once

#include "platform/HttpClientBase.h"

#include <QHash>
#include <QString>
#include <QStringList>

class IniFile;

// One submission: an engine's form filled with a session's values, and the judgement of the answer.
// Plain functions over an engine record's 37 fields (EngineRecord order) and the session's values
// (keys "url", "title", ... as in a session file); nothing here touches the network.
namespace EngineRequest {

using SessionValues = QHash<QString, QString>;

// The form query. Pairs are appended in the form's fixed order, each only when its guard field is
// not empty; the first pair (title) has no leading "&". Values are percent-encoded as a browser
// would encode a form (blank as "+"); names and the Hidden pairs keep their text, blanks as "+".
// The category value comes from section "Sub" + the record's Cat_Type of the category table, keyed
// by the session's "catagory" (empty when absent); a table that cannot be read leaves the pair out.
QString BuildQuery(const QStringList &fields, const SessionValues &session, const IniFile *categoryTable);

// A value as it goes into the query: its Windows-1252 bytes with %, &, =, +, #, control bytes,
// 0x7F and every byte from 0x80 written as %XX, and each blank as "+".
QString EncodeValue(const QString &value);

// The address of a GET: the query after a "?" when the action holds none, glued on when the action
// ends in "?" or "&", otherwise joined with "&".
QString GetUrl(const QString &actionUrl, const QString &query);

// What one response header means for the submission.
struct Judgement
{
    bool ok = false;
    QString result; // "OK", or the reason phrase, or "HTTP <status>" when the phrase is empty
    int status = 0;
};
// 200 to 299, 302 and 303 succeed; anything else fails.
Judgement Judge(int status, const QString &reason);

// The result of a request that ended with no header: "No DNS" after a failed name lookup,
// "Request_Timeout" after the client's own time-out, else "Connection failed".
QString FailureText(HttpErrorCode code);

inline const QString kOk = QStringLiteral("OK");
inline const QString kTimeout = QStringLiteral("Request_Timeout");
inline const QString kNoDns = QStringLiteral("No DNS");
inline const QString kConnectionFailed = QStringLiteral("Connection failed");

} // namespace EngineRequest
