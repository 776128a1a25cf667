/*
 * Message texts, key construction, ASCII case folding and key collation for the record-file
 * database. FileErrorMessage picks a fixed text by code and fills it through FormatMessage. Both
 * MakeKey overloads end in the same cut and zero-byte check, and CompareKeys uses the same A-Z
 * folding as ToLowerAscii.
 */
#include "recordfile/RDBU.h"

#include "platform/Ansi.h"

namespace rdb {

QString FormatMessage(const char *format, const QString &arg)
{
    QString text = QString::fromLatin1(format);
    text.replace(QLatin1String("%s"), arg);
    return text;
}

// Fixed texts without %s, such as the drive-full one, ignore fileName; code -1 fills the caller's
// own text, and an unknown code such as 7 yields the unidentified text showing 7.
QString FileErrorMessage(int code, const QString &text, const QString &fileName)
{
    switch (code) {
    case -101:
        return FormatMessage(kMsgDriveFull, fileName);
    case -5:
        return FormatMessage(kMsgFileInUse, fileName);
    case -4:
        return FormatMessage(kMsgNoHandles, fileName);
    case -3:
        return FormatMessage(kMsgDriveNotReady, fileName);
    case -2:
        return FormatMessage(kMsgFileNotFound, fileName);
    case -1: {
        QString message = text;
        message.replace(QLatin1String("%s"), fileName);
        return message;
    }
    default:
        return FormatMessage(kMsgUnidentified, QString::number(code));
    }
}

TKey MakeKey(const QByteArray &text)
{
    // The cut comes first, so a zero byte past byte 255 is dropped rather than rejected.
    TKey key = text.left(kMaxKeyLength);
    if (key.contains('\0'))
        throw ERDBBadKey(QString::fromLatin1(kMsgKeyHoldsZero));
    return key;
}

TKey MakeKey(const QString &text) { return MakeKey(Ansi::fromUnicode(text)); }

QString KeyToText(const TKey &key) { return Ansi::toUnicode(key); }

namespace {

inline unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
inline unsigned char upperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

} // namespace

QByteArray ToLowerAscii(const QByteArray &text)
{
    QByteArray out = text;
    for (char &c : out)
        c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    return out;
}

QByteArray ToUpperAscii(const QByteArray &text)
{
    QByteArray out = text;
    for (char &c : out)
        c = static_cast<char>(upperAscii(static_cast<unsigned char>(c)));
    return out;
}

// Example: "abC" and "abc" differ only at index 2, where 'C' and 'c' fold equal; a
// case-insensitive call gives 0, a case-sensitive one gives 67 - 99 = -32. "ABd" against "abc"
// gives 1 either way, because a folded difference outranks any case tie.
int CompareKeys(QByteArrayView a, QByteArrayView b, bool caseSensitive)
{
    const qsizetype n = qMin(a.size(), b.size());
    const auto *pa = reinterpret_cast<const unsigned char *>(a.constData());
    const auto *pb = reinterpret_cast<const unsigned char *>(b.constData());
    // Equal bytes are equal in either case; only differing bytes need folding.
    qsizetype firstCaseDifference = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const int d = int(lowerAscii(pa[i])) - int(lowerAscii(pb[i]));
        if (d != 0)
            return d;
        if (firstCaseDifference < 0)
            firstCaseDifference = i;
    }
    // A shorter prefix sorts first before case is considered, so "AB" sorts below "abc".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    if (!caseSensitive || firstCaseDifference < 0)
        return 0;
    return int(pa[firstCaseDifference]) - int(pb[firstCaseDifference]);
}

} // namespace rdb
