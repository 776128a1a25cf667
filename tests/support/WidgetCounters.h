#pragma once

#include <QEvent>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The application style, counting how often it measures a line of an item view. Set it on a view
// (setStyle) and let it outlive the view, or set the view's style back before it goes.
class MeasureCounter : public QProxyStyle
{
public:
    int measured = 0;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type == CT_ItemViewItem)
            ++const_cast<MeasureCounter *>(this)->measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};
