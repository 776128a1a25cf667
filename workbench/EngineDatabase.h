#pragma once

#include <QByteArray>
#include <QCollator>
#include <QString>
#include <QStringList>

// A list of engine record lines. Sorted mode (the default) keeps the lines in the order of the
// system locale's collation without regard to case, ties broken by byte order; adding a line equal
// to one present (letter case aside) does nothing. Unsorted mode keeps insertion order; switching
// sorted mode on re-sorts (dropping nothing).
class EngineDatabase
{
public:
    EngineDatabase();

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);

    qsizetype Count() const { return m_lines.size(); }
    bool IsEmpty() const { return m_lines.isEmpty(); }
    const QString &Strings(qsizetype index) const;
    void SetStrings(qsizetype index, const QString &line);
    const QStringList &Lines() const { return m_lines; }

    // Returns the index of the line, or -1 when an equal line was already there (sorted mode).
    qsizetype Add(const QString &line);
    void Delete(qsizetype index);
    void Clear();
    // Empties the list, then adds each line in order.
    void SetLines(const QStringList &lines);

    // Engine name of line index: its text before the first "=".
    QString Names(qsizetype index) const;
    // First line in list order whose name equals name without regard to case; -1 when none.
    qsizetype IndexOfName(const QString &name) const;
    // The record of that line (text after "="); empty when the name is not present.
    QString Values(const QString &name) const;
    QStringList AllNames() const;
    // The engine names sorted as a sorted list box sorts them (same collation, equal names kept).
    // Differs from AllNames() where one name begins another ("A" and "A B": "A B=" sorts first).
    QStringList SortedNames() const;

    // Each line followed by CR LF, as 8-bit text.
    QByteArray Text() const;
    void SetText(const QByteArray &text);

    int Compare(const QString &a, const QString &b) const;

private:
    qsizetype findInsert(const QString &line, bool &found) const;

    QStringList m_lines;
    bool m_sorted = true;
    QCollator m_collator;
};
