#pragma once

#include <QByteArray>
#include <QString>

// Files hold 8-bit text in the Windows code page (1252). Widgets show QString.
// The mapping is a bijection over all 256 byte values: the five bytes that code page 1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same-numbered C1 controls.
namespace Ansi {
QString toUnicode(const QByteArray &bytes);
QByteArray fromUnicode(const QString &text);
// Characters outside the code page become '?'.
char charFromUnicode(QChar ch);
// Every character of text has a byte of its own in the code page (fromUnicode changes nothing).
bool CanEncode(const QString &text);
QChar charToUnicode(unsigned char byte);
// Only the letters a to z upper-cased, so that positions in the result match the text: the folding
// of every test on page text and of the name lists.
QString AsciiUpper(QStringView text);
} // namespace Ansi
