/*
 * Serves pace-clock readings: NowMs calls the function Set stored, kept in a static built on first
 * use, or else reads the steady clock.
 */
#include "platform/ui/PaceClock.h"

#include <chrono>
#include <utility>

namespace {

std::function<qint64()> &setClock()
{
    static std::function<qint64()> clock;
    return clock;
}

} // namespace

qint64 PaceClock::NowMs()
{
    if (const auto &clock = setClock())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PaceClock::Set(std::function<qint64()> clock) { setClock() = std::move(clock); }
