#pragma once

#include <QString>
#include <QStringList>

// A list of names kept in an INI file: section "List" holds keys "0", "1", ... with the names in
// list order, and key "Count" of section "Session" the last index (written, never read). Serves the
// session list and the META tag-set list.
class NameListFile
{
public:
    explicit NameListFile(QString fileName);

    const QString &FileName() const { return m_fileName; }

    // As many names as section "List" has entries; name i is the value of key i (empty when absent).
    QStringList Read() const;
    // As Read, but a file that exists and cannot be read throws EFileError "Cannot open file %s"
    // instead of reading as an empty list, which a later Write would make real.
    QStringList ReadWhole() const;
    // The values of keys "0" to count - 1 of section "List", each empty when absent.
    QStringList Names(int count) const;
    // Erases section "List" and writes it again from names, with "Count" set to the last index (left
    // as it was for an empty list). One file replacement: a failure throws EFileError and leaves
    // the old file whole.
    void Write(const QStringList &names) const;

    // "LIST" and "SESSION" in any ASCII case name the file's own sections.
    static bool IsReservedName(const QString &name);

private:
    QString m_fileName;
};
