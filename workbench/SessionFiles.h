#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Session and tag-set names become file names. One check guards every such path.
namespace SessionFiles {

// Longest name a user may type. Every character of a safe name is one the 8-bit code page holds,
// which UTF-8 writes in at most 3 bytes; 80 such characters and a 4-character extension (".vqr" of
// the session, ".htm" of its report) take at most 244 bytes, within the 255 bytes a file name may
// have on every common file system.
constexpr int kMaxNameLength = 80;

// Refuses an empty name, "." and "..", control characters, any of / \ : * ? " < > | ] and a leading
// or trailing blank (a "]" would end the INI section header that carries the name), and characters
// that 8-bit (code page 1252) text cannot hold.
bool IsSafeName(const QString &name);

// folder + "/" + name + extension, or an empty string when the name is unsafe or the path would
// leave the folder.
QString PathIn(const QString &folder, const QString &name, const QString &extension);

// The 32 keys of a session file, in the order the run reads them.
const QStringList &SessionKeys();
// The same keys in the order a save writes them.
const QStringList &SaveKeys();

// Writes the values (absent keys as empty values) into the section named after the session, in
// SaveKeys order, as one file replacement; other content of the file stays. Throws EFileError.
void WriteSession(const QString &fileName, const QString &sessionName, const QHash<QString, QString> &values);
// The 32 values of the session's section; an absent file or key reads as empty text.
QHash<QString, QString> ReadSession(const QString &fileName, const QString &sessionName);

} // namespace SessionFiles
