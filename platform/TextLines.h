#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The line rules of the program's text files: a line ends at CR LF, a lone CR or a lone LF; a NUL
// byte ends the text; a final line break adds no empty line. Lines are written each followed by
// CR LF. File content is 8-bit text (code page 1252).
namespace TextLines {

QStringList Split(const QByteArray &text);
QByteArray Join(const QStringList &lines);

// Throws EFileError "Cannot open file %s" when the file cannot be read.
QByteArray ReadFile(const QString &fileName);
// Whole-file write through a temporary file and a rename; throws EFileError
// "Cannot create file %s" and leaves the old file whole on failure.
void WriteFile(const QString &fileName, const QByteArray &content);

QStringList LoadLines(const QString &fileName);
void SaveLines(const QString &fileName, const QStringList &lines);

} // namespace TextLines
