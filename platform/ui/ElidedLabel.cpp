/*
 * Draws the label's text elided to its present width, keeps the tooltip equal to the full text,
 * and builds size hints from the font so that the layout decides the width.
 */
#include "platform/ui/ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(text, parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored horizontally lets the layout shrink the label below its text, and fixed vertically
    // keeps it one line high.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString ElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // The smallest width still fits an ellipsis within the margins.
    return {fontMetrics().horizontalAdvance(QStringLiteral("...")) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::updateToolTip()
{
    // Compared first so that an unchanged tooltip is not set again on every paint.
    if (toolTip() != text())
        setToolTip(text());
}

bool ElidedLabel::event(QEvent *event)
{
    // The text may have changed since the last paint, whoever set it.
    if (event->type() == QEvent::ToolTip)
        updateToolTip();
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    updateToolTip();
    QPainter painter(this);
    // Draws ShownText itself instead of QLabel's painting, which would draw the whole text.
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}
