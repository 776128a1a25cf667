#pragma once

#include <QtGlobal>

#include <functional>

// The clock that paces the windows' upkeep during long work: how often an event pump lets events run
// and how often a paced bar paints. Milliseconds on the steady clock, unless another clock was set: a
// test sets one of its own, so that the pace follows the work it counts rather than the machine's speed.
namespace PaceClock {

// Milliseconds since an arbitrary start; never goes back.
qint64 NowMs();
// Reads this clock from now on; an empty function gives the steady clock back.
void Set(std::function<qint64()> clock);

} // namespace PaceClock
