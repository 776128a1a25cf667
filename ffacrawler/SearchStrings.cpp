/*
 * Turns the four typed term lists into numbered search strings. TermEntries splits each text into
 * entries, StringCount multiplies their sizes, and Build reads a number as one digit per list,
 * with the last list as the lowest digit.
 */
#include "ffacrawler/SearchStrings.h"

#include "platform/Exception.h"
#include "workbench/EngineRequest.h"

namespace SearchStrings {

QStringList TermEntries(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // A final line break leaves one empty last piece, which is dropped so it is not counted as an
    // entry.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

qint64 StringCount(const std::array<QStringList, 4> &lists)
{
    qint64 total = 1;
    for (const QStringList &list : lists)
        total *= list.size();
    return total;
}

QString Build(const std::array<QStringList, 4> &lists, qint64 number, bool *ok)
{
    const qint64 total = StringCount(lists);
    if (ok)
        *ok = number >= 1 && number <= total;
    if (number < 1 || number > total)
        return {};
    // Example with list sizes 2, 2, 1, 2 and number 6: rest 5; list 3 takes entry 1 and rest
    // becomes 2; list 2 takes entry 0 and rest stays 2; list 1 takes entry 0 and rest becomes 1;
    // list 0 takes entry 1.
    qint64 rest = number - 1;
    std::array<QString, 4> terms;
    for (int i = 3; i >= 0; --i) {
        const qint64 size = lists[static_cast<size_t>(i)].size();
        // A raw "&" would split the query and a raw "#" end the request target.
        terms[static_cast<size_t>(i)] =
            EngineRequest::EncodeValue(lists[static_cast<size_t>(i)].at(rest % size));
        rest /= size;
    }
    return QStringLiteral("%22") + terms[0] + QStringLiteral("%22+%22") + terms[1] +
           QStringLiteral("%22+%22") + terms[2] + QStringLiteral("%22+%22") + terms[3] +
           QStringLiteral("%22");
}

qint32 ToNumber(const QString &text)
{
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace SearchStrings
