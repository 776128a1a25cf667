/*
 * Times event pumps in PaceClock milliseconds: Due compares the time since the last Run with the
 * interval, and Run stamps the time after the events have run.
 */
#include "platform/ui/EventPump.h"

#include "platform/ui/PaceClock.h"

#include <QCoreApplication>

EventPump::EventPump(int intervalMs) : m_lastMs(PaceClock::NowMs()), m_intervalMs(intervalMs) {}

bool EventPump::Due() const { return PaceClock::NowMs() - m_lastMs >= m_intervalMs; }

void EventPump::Run(QEventLoop::ProcessEventsFlags flags)
{
    QCoreApplication::processEvents(flags);
    m_lastMs = PaceClock::NowMs();
}

void EventPump::RunIfDue(QEventLoop::ProcessEventsFlags flags)
{
    if (Due())
        Run(flags);
}
