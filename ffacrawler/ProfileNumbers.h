#pragma once

#include <QString>

#include <optional>

// The numbers of a search profile, checked before they are used: a page size limit that is no
// number fails every chunk of every page, and a time-out of 0 stops every page at once.
namespace ProfileNumbers {

inline constexpr qint64 kMaxSizeKb = 2000000;   // 2 GB
inline constexpr qint64 kMaxTimeOutSec = 86400; // a day

// "Load Max Size: Kb" in bytes (the text with "000" appended), when it is a whole number from 1 to
// kMaxSizeKb.
std::optional<qint64> SizeLimit(const QString &text);
// "Time out: sec" in milliseconds, when it is a whole number from 1 to kMaxTimeOutSec.
std::optional<int> TimeOutMs(const QString &text);
// A search string number, when it is a whole number from 1 up.
std::optional<qint32> StringNumber(const QString &text);

// The one message for the first value that is not valid, naming its field; empty when all are.
// stringField names the field the string number was read from.
QString Problem(const QString &sizeText, const QString &timeOutText, const QString &stringText,
                const QString &stringField);

// The caption of the message.
QString ProblemCaption();

} // namespace ProfileNumbers
