#pragma once

#include <QtGlobal>

// Takes the pace clock over for its lifetime (see PaceClock): it starts where the steady clock stands
// and then stands still, or moves on by a set step at every reading. Paced work then counts its own
// steps instead of the machine's milliseconds. One at a time.
class ManualClock
{
public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    // Every reading first moves the clock on by ms: time passes as the work looks at it.
    void SetStepPerReading(qint64 ms) { m_stepMs = ms; }

private:
    qint64 m_nowMs;
    qint64 m_stepMs = 0;
};
