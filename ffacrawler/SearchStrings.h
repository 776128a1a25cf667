#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The search strings of a search profile: every combination of one entry from each of the four
// term lists, numbered from 1 with the first list varied slowest and the last fastest.
namespace SearchStrings {

// The entries of a term list typed one a line: an empty line between terms is an entry, the empty
// line after a final line break is not, and an empty text has none.
QStringList TermEntries(const QString &text);

// The product of the entry counts (0 when any list is empty).
qint64 StringCount(const std::array<QStringList, 4> &lists);

// String number n as "%22t1%22+%22t2%22+%22b1%22+%22b2%22", each term percent-encoded as a form
// value is (blanks as "+").
// When no combination has that number the result is empty and ok (when given) is set false.
QString Build(const std::array<QStringList, 4> &lists, qint64 number, bool *ok = nullptr);

// A decimal number typed in a control; raises Exception "'<text>' is not a valid integer value"
// when the text is not one or does not fit 32 bits.
qint32 ToNumber(const QString &text);

} // namespace SearchStrings
