/*
 * Reads the three numbers of a search profile from their typed texts. Each goes through one range
 * check that trims the text and rejects anything that is not a whole number within its bounds, and
 * the result is then scaled to bytes or milliseconds. Problem runs the same readers in a fixed
 * order and reports only the first failure.
 */
#include "ffacrawler/ProfileNumbers.h"

#include <limits>

namespace ProfileNumbers {
namespace {

std::optional<qint64> wholeNumber(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    // Empty text, a fraction or a value beyond 64 bits leaves ok false, so it is refused.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

QString mustBe(const QString &field, qint64 high)
{
    return QStringLiteral("\"%1\" must be a whole number from 1 to %2.").arg(field).arg(high);
}

} // namespace

std::optional<qint64> SizeLimit(const QString &text)
{
    const auto kb = wholeNumber(text, 1, kMaxSizeKb);
    // At most 2000000 x 1000 = 2000000000 bytes, so the product cannot overflow.
    return kb ? std::optional<qint64>(*kb * 1000) : std::nullopt;
}

std::optional<int> TimeOutMs(const QString &text)
{
    const auto seconds = wholeNumber(text, 1, kMaxTimeOutSec);
    return seconds ? std::optional<int>(static_cast<int>(*seconds * 1000)) : std::nullopt;
}

std::optional<qint32> StringNumber(const QString &text)
{
    const auto number = wholeNumber(text, 1, std::numeric_limits<qint32>::max());
    return number ? std::optional<qint32>(static_cast<qint32>(*number)) : std::nullopt;
}

QString Problem(const QString &sizeText, const QString &timeOutText, const QString &stringText,
                const QString &stringField)
{
    if (!SizeLimit(sizeText))
        return mustBe(QStringLiteral("Load Max Size: Kb"), kMaxSizeKb);
    if (!TimeOutMs(timeOutText))
        return mustBe(QStringLiteral("Time out: sec"), kMaxTimeOutSec);
    if (!StringNumber(stringText))
        return mustBe(stringField, std::numeric_limits<qint32>::max());
    return QString();
}

QString ProblemCaption() { return QStringLiteral("Invalid Profile Value"); }

} // namespace ProfileNumbers
