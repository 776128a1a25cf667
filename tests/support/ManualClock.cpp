/*
 * Installs a PaceClock reading that advances a stored time by the step; the destructor removes it.
 */
#include "tests/support/ManualClock.h"

#include "platform/ui/PaceClock.h"

ManualClock::ManualClock() : m_nowMs(PaceClock::NowMs())
{
    PaceClock::Set([this] {
        m_nowMs += m_stepMs;
        return m_nowMs;
    });
}

ManualClock::~ManualClock() { PaceClock::Set({}); }
