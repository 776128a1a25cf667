#include "platform/ui/EventPump.h"

#include <QCoreApplication>

EventPump::EventPump(int intervalMs) : m_intervalMs(intervalMs) { m_clock.start(); }

bool EventPump::Due() const { return m_clock.elapsed() >= m_intervalMs; }

void EventPump::Run(QEventLoop::ProcessEventsFlags flags)
{
    QCoreApplication::processEvents(flags);
    m_clock.restart();
}

void EventPump::RunIfDue(QEventLoop::ProcessEventsFlags flags)
{
    if (Due())
        Run(flags);
}
