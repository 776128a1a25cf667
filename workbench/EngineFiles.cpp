/*
 * Wraps TextLines file reading and writing with ByteScrambler, so engine databases go to disk
 * scrambled and come back as plain lines.
 */
#include "workbench/EngineFiles.h"

#include "platform/TextLines.h"
#include "workbench/ByteScrambler.h"

#include <QFileInfo>

namespace EngineFiles {

QStringList LoadScrambledLines(const QString &fileName)
{
    return TextLines::Split(ByteScrambler::Decode(TextLines::ReadFile(fileName)));
}

void SaveScrambledText(const QString &fileName, const QByteArray &plainText)
{
    TextLines::WriteFile(fileName, ByteScrambler::Encode(plainText));
}

void ScrambleFileInPlace(const QString &source, const QString &target)
{
    // The source is read in full before the target is written, so both may name the same file.
    TextLines::WriteFile(target, ByteScrambler::Encode(TextLines::ReadFile(source)));
}

bool IsScrambledCustomName(const QString &fileName)
{
    return QFileInfo(fileName).fileName().endsWith(QLatin1String(".cqv"), Qt::CaseInsensitive);
}

} // namespace EngineFiles
