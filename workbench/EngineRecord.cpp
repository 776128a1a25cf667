/*
 * Builds and splits engine record lines and takes them apart at "=". FieldNames gives the control
 * name for each of the 37 positions that the Field enum indexes in SplitRecord's output.
 */
#include "workbench/EngineRecord.h"

namespace EngineRecord {

const std::array<QString, kFieldCount> &FieldNames()
{
    // Filled once, on the first call. The first 20 names are fixed, Key1_Name to Key16_Name take
    // positions 20 to 35, and Country_Name takes the last position, 36.
    static const std::array<QString, kFieldCount> names = [] {
        std::array<QString, kFieldCount> n;
        const char *const fixed[] = {"Site_Url",      "cgi_url",      "Title_Name",   "Url_Name",
                                     "Email_Name",    "Desc_Name",    "Catagory_Name", "Cat_Type",
                                     "Your_Name",     "Hidden",       "Last_name",    "Company_Name",
                                     "Address1_name", "Address2_Name", "City_Name",   "State_Name",
                                     "Zip_Name",      "Phone_Name",   "Fax_Name",     "Method"};
        for (int i = 0; i < 20; ++i)
            n[static_cast<size_t>(i)] = QString::fromLatin1(fixed[i]);
        for (int k = 1; k <= 16; ++k)
            n[static_cast<size_t>(Key1_Name + k - 1)] = QStringLiteral("Key%1_Name").arg(k);
        n[Country_Name] = QStringLiteral("Country_Name");
        return n;
    }();
    return names;
}

QString BuildLine(const QString &name, const QStringList &fields)
{
    QString line = name + u'=';
    // Every field gets a closing "|" even when it is empty, so the line always carries 37 bars.
    // Example: name "E" with fields a and b gives "E=a|b|" followed by 35 more bars.
    for (int i = 0; i < kFieldCount; ++i) {
        if (i < fields.size())
            line += fields[i];
        line += u'|';
    }
    return line;
}

QStringList SplitRecord(const QString &record)
{
    QStringList values;
    values.reserve(kFieldCount);
    qsizetype pos = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const qsizetype bar = record.indexOf(u'|', pos);
        // A missing bar appends an empty value and leaves pos unchanged, so every later search
        // fails as well.
        if (bar < 0) {
            values.append(QString());
            continue;
        }
        values.append(record.mid(pos, bar - pos));
        pos = bar + 1;
    }
    return values;
}

QString NameOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString RecordOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

bool IsPost(const QString &method)
{
    return method == QLatin1String("POST");
}

} // namespace EngineRecord
