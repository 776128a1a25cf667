#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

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
inline QChar AsciiUpper(QChar ch)
{
    const char16_t u = ch.unicode();
    return QChar(u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u);
}
// The same tests without an upper-cased copy: upper is compared with the text's AsciiUpper form.
bool StartsWithUpper(QStringView text, QStringView upper);
bool EqualsUpper(QStringView text, QStringView upper);
// Where upper occurs in the AsciiUpper form of text from `from` on; -1 when it does not (or when
// upper is empty).
qsizetype IndexOfUpper(QStringView text, QStringView upper, qsizetype from = 0);
} // namespace Ansi
