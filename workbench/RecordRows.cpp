/*
 * Maps the 38 view rows to EngineRecord fields through one table, and uses that table in both
 * directions. Captions are 22 fixed texts followed by generated keyword names. The table also
 * drives the conversion between row values and a record line, through BuildLine and SplitRecord.
 */
#include "workbench/RecordRows.h"

#include "workbench/EngineRecord.h"

#include <array>

namespace RecordRows {

namespace {

using namespace EngineRecord;

// Row 0 has no field, shown by -1. Rows 1 to 21 show the contact and form fields, and rows 22 to
// 37 show the fields Key1_Name to Key1_Name + 15.
constexpr std::array<int, kRowCount> kFields = {
    -1,
    Site_Url,
    cgi_url,
    Your_Name,
    Last_name,
    Email_Name,
    Company_Name,
    Address1_name,
    Address2_Name,
    Country_Name,
    City_Name,
    State_Name,
    Zip_Name,
    Phone_Name,
    Fax_Name,
    Url_Name,
    Title_Name,
    Desc_Name,
    Catagory_Name,
    Cat_Type,
    Method,
    Hidden,
    Key1_Name,
    Key1_Name + 1,
    Key1_Name + 2,
    Key1_Name + 3,
    Key1_Name + 4,
    Key1_Name + 5,
    Key1_Name + 6,
    Key1_Name + 7,
    Key1_Name + 8,
    Key1_Name + 9,
    Key1_Name + 10,
    Key1_Name + 11,
    Key1_Name + 12,
    Key1_Name + 13,
    Key1_Name + 14,
    Key1_Name + 15,
};

// These captions cover rows 0 to 21 only; Caption numbers every later row.
constexpr std::array<const char *, 22> kCaptions = {
    "Site_Name", "Site_Url",    "Cgi_Url",  "Name",     "Last Name", "Email",  "Company", "Address1",
    "Address2",  "Country",     "City",     "State",    "Zip",       "Phone",  "Fax",     "URL",
    "Title",     "Description", "Category", "Cat_Type", "Method",    "Hidden",
};

} // namespace

QString Caption(int row)
{
    if (row < 0 || row >= kRowCount)
        return {};
    if (row < static_cast<int>(kCaptions.size()))
        return QString::fromLatin1(kCaptions[static_cast<size_t>(row)]);
    // Row 22 gives 22 - 22 + 1, which is "Keyword1", and row 37 gives "Keyword16".
    return QStringLiteral("Keyword%1").arg(row - static_cast<int>(kCaptions.size()) + 1);
}

QStringList Captions()
{
    QStringList captions;
    for (int row = 0; row < kRowCount; ++row)
        captions.append(Caption(row));
    return captions;
}

int FieldOfRow(int row) { return row < 0 || row >= kRowCount ? -1 : kFields[static_cast<size_t>(row)]; }

// This is a linear search that returns the first match. A field shown by no row gives -1, while -1
// itself finds the name row 0.
int RowOfField(int field)
{
    for (int row = 0; row < kRowCount; ++row)
        if (kFields[static_cast<size_t>(row)] == field)
            return row;
    return -1;
}

QString LineFromRows(const QStringList &rows)
{
    // Fields no row shows stay empty. Row 0 is skipped, and a list shorter than 38 leaves the
    // later fields empty.
    QStringList fields(kFieldCount);
    // A "|" taken from a page would shift every later field of the stored line.
    for (int row = 1; row < kRowCount && row < rows.size(); ++row)
        fields[FieldOfRow(row)] = QString(rows.at(row)).remove(u'|');
    // An empty list gives an empty name.
    QString line = BuildLine(rows.value(kNameRow), fields);
    // This applies to the whole line, the name included.
    line.replace(u' ', u'+');
    line.remove(u'\n');
    line.remove(u'\r');
    return line;
}

QStringList RowsFromRecord(const QString &record)
{
    const QStringList fields = SplitRecord(record);
    QStringList rows(kRowCount);
    for (int row = 1; row < kRowCount; ++row)
        rows[row] = fields.value(FieldOfRow(row));
    return rows;
}

} // namespace RecordRows
