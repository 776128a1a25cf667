#pragma once

#include <QLabel>

// A one-line label whose text stays whole (other windows read and compare it) while a text too long
// for the label is drawn elided; the tooltip always shows the whole text. Its width follows the room
// the layout gives it, never the length of the text, so a long path or status does not widen the
// window.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);

    Qt::TextElideMode ElideMode() const { return m_mode; }
    // The text as it is drawn in the label's present width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateToolTip();

    Qt::TextElideMode m_mode;
};
