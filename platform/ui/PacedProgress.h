#pragma once

#include <QObject>
#include <QTimer>

class QProgressBar;

// A progress bar that follows its value at a human pace. QProgressBar repaints itself at once
// whenever a new value moves its bar, so a bar set for every item of a long page costs a paint per
// item. Here the values are kept, with the rules QProgressBar applies to them, and shown at most once
// per interval of the pace clock (PaceClock); a timer shows the last values when the setting stops,
// and Show shows them at once.
// A child of the bar.
class PacedProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultIntervalMs = 250;

    explicit PacedProgress(QProgressBar *bar, int intervalMs = kDefaultIntervalMs);

    // As QProgressBar: a value outside the range is ignored; a range that leaves the value outside
    // resets the value to minimum - 1, which shows an empty bar.
    int Value() const { return m_value; }
    int Maximum() const { return m_maximum; }
    void SetValue(int value);
    void SetMaximum(int maximum);

    // Shows the values now.
    void Show();

private:
    void changed();

    QProgressBar *m_bar;
    int m_minimum;
    int m_maximum;
    int m_value;
    int m_intervalMs;
    qint64 m_shownMs = -1; // pace clock at the last Show; -1 before the first
    QTimer m_timer;
};
