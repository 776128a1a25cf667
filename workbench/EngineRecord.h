#pragma once

#include <QString>
#include <QStringList>

#include <array>

// One submission target as a text line: name "=" then 37 fields, each followed by "|".
// No quoting: the name holds no "=", no field holds "|".
namespace EngineRecord {

inline constexpr int kFieldCount = 37;

// Field positions (0-based) in record order; names are those of the record editor's controls.
enum Field {
    Site_Url,
    cgi_url,
    Title_Name,
    Url_Name,
    Email_Name,
    Desc_Name,
    Catagory_Name,
    Cat_Type,
    Your_Name,
    Hidden,
    Last_name,
    Company_Name,
    Address1_name,
    Address2_Name,
    City_Name,
    State_Name,
    Zip_Name,
    Phone_Name,
    Fax_Name,
    Method,
    Key1_Name,
    Key16_Name = Key1_Name + 15,
    Country_Name
};

// The control name of each field, in record order ("Method" at its place).
const std::array<QString, kFieldCount> &FieldNames();

// name=f1|f2|...|f37| ; fields taken exactly as they stand (missing ones empty).
QString BuildLine(const QString &name, const QStringList &fields);
// Always 37 values: the text before each "|" in turn; once no "|" is left, the rest are empty.
// Text after the 37th "|" is ignored.
QStringList SplitRecord(const QString &record);

// Text before the first "=" (empty when there is none), and the text after it.
QString NameOf(const QString &line);
QString RecordOf(const QString &line);

// "POST" exactly (same case) means POST; anything else is GET.
bool IsPost(const QString &method);

} // namespace EngineRecord
