#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading and writing engine database files, plain or through the ByteScrambler.
namespace EngineFiles {

// Throws EFileError "Cannot open file %s".
QStringList LoadScrambledLines(const QString &fileName);
// Throws EFileError "Cannot create file %s"; the old file stays whole on failure.
void SaveScrambledText(const QString &fileName, const QByteArray &plainText);
void ScrambleFileInPlace(const QString &source, const QString &target);

// The name ends in ".cqv", in any case (scrambled custom database).
bool IsScrambledCustomName(const QString &fileName);

} // namespace EngineFiles
