/*
 * Converts between the program's 8-bit text files and lists of lines: Split and Join carry the
 * line rules, ReadFile and WriteFile do the file access, and LoadLines and SaveLines chain the
 * two.
 */
#include "platform/TextLines.h"

#include "platform/Ansi.h"
#include "platform/Exception.h"

#include <QFile>
#include <QSaveFile>

namespace TextLines {

QStringList Split(const QByteArray &text)
{
    QStringList lines;
    // Only the bytes before the first NUL count; without a NUL the whole array is scanned.
    qsizetype end = text.indexOf('\0');
    if (end < 0)
        end = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(Ansi::toUnicode(text.mid(start, i - start)));
            // CR LF counts as one break, because skipping the LF keeps it from ending an empty
            // line; for the bytes a CR LF b LF this gives two lines, a and b.
            if (c == '\r' && i + 1 < end && text[i + 1] == '\n')
                ++i;
            start = ++i;
            continue;
        }
        ++i;
    }
    // A last line without a break is kept, while a trailing break leaves start equal to end and
    // adds nothing.
    if (start < end)
        lines.append(Ansi::toUnicode(text.mid(start, end - start)));
    return lines;
}

QByteArray Join(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += Ansi::fromUnicode(line);
        out += "\r\n";
    }
    return out;
}

QByteArray ReadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file %1").arg(fileName));
    return file.readAll();
}

void WriteFile(const QString &fileName, const QByteArray &content)
{
    QSaveFile file(fileName);
    // A failed open, a short write or a failed commit throws before the file is replaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw EFileError(QStringLiteral("Cannot create file %1").arg(fileName));
}

QStringList LoadLines(const QString &fileName)
{
    return Split(ReadFile(fileName));
}

void SaveLines(const QString &fileName, const QStringList &lines)
{
    WriteFile(fileName, Join(lines));
}

} // namespace TextLines
