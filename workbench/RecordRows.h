#pragma once

#include <QString>
#include <QStringList>

// The 38 rows of a record list view: row 0 holds the engine name, the others one EngineRecord
// field each, in the view's own order (contact fields first, keywords last).
namespace RecordRows {

inline constexpr int kRowCount = 38;
inline constexpr int kNameRow = 0;

// Fixed caption of the row ("Site_Name", "Site_Url", "Cgi_Url", "Name", ... "Keyword16").
QString Caption(int row);
// The 38 captions in row order.
QStringList Captions();
// The EngineRecord field a row shows; -1 for the name row.
int FieldOfRow(int row);
// The row that shows an EngineRecord field.
int RowOfField(int field);

// The record line of 38 row values: name "=" then the 37 fields in record order, each followed by
// "|"; every blank becomes "+", line breaks are dropped and a "|" inside a value is dropped.
QString LineFromRows(const QStringList &rows);
// The 38 row values of a record (the text after "="), the name row left empty.
QStringList RowsFromRecord(const QString &record);

} // namespace RecordRows
