#pragma once

#include <QEventLoop>

// Lets pending window events run during a long scan, at most once per interval of the pace clock
// (PaceClock): a pump per item makes a scan's cost that of the event loop times the items, and its
// results depend on timing.
class EventPump
{
public:
    static constexpr int kDefaultIntervalMs = 50;

    explicit EventPump(int intervalMs = kDefaultIntervalMs);
    // Whether the interval has passed since the last pump (or since construction).
    bool Due() const;
    // Runs pending events now and starts the interval again.
    void Run(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // Runs them only when the interval has passed.
    void RunIfDue(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

private:
    qint64 m_lastMs;
    int m_intervalMs;
};
