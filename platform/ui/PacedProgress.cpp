/*
 * Mirrors a bar's range and value and paints them at most once per interval: changed calls Show
 * when the interval has passed, else arms the timer for the remainder.
 */
#include "platform/ui/PacedProgress.h"

#include "platform/ui/PaceClock.h"

#include <QProgressBar>

#include <climits>

PacedProgress::PacedProgress(QProgressBar *bar, int intervalMs)
    : QObject(bar), m_bar(bar), m_minimum(bar->minimum()), m_maximum(bar->maximum()), m_value(bar->value()),
      m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PacedProgress::Show);
}

void PacedProgress::SetValue(int value)
{
    // Only a 0..0 range, QProgressBar's busy bar, lets values outside it through.
    if (value == m_value || ((value > m_maximum || value < m_minimum) && (m_maximum != 0 || m_minimum != 0)))
        return;
    m_value = value;
    changed();
}

void PacedProgress::SetMaximum(int maximum)
{
    const int minimum = qMin(m_minimum, maximum);
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = qMax(minimum, maximum);
    // In qint64 so minimum - 1 cannot overflow; e.g. range 5..10 with value 20 resets it to 4.
    if (qint64(m_value) < qint64(m_minimum) - 1 || m_value > m_maximum)
        m_value = m_minimum == INT_MIN ? INT_MIN : m_minimum - 1;
    changed();
}

void PacedProgress::Show()
{
    m_timer.stop();
    m_shownMs = PaceClock::NowMs();
    m_bar->setRange(m_minimum, m_maximum);
    if (m_value < m_minimum)
        m_bar->reset();
    else
        m_bar->setValue(m_value);
}

void PacedProgress::changed()
{
    const qint64 sinceShown = PaceClock::NowMs() - m_shownMs;
    // Negative m_shownMs means never shown: the first change paints at once.
    if (m_shownMs < 0 || sinceShown >= m_intervalMs)
        Show();
    else if (!m_timer.isActive())
        m_timer.start(int(m_intervalMs - sinceShown));
}
