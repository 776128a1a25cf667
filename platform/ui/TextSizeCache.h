#pragma once

#include <QHash>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The item delegate of a list of plain one-line texts that measures each text once. A list view
// measures every line again whenever a line is added or removed, and measuring a line lays out its
// text; for a list of thousands of addresses that costs more than everything else the window does.
// The sizes are those the standard delegate gives; they are measured again after a change of the
// view's font or style. Installs itself on the view.
class TextSizeCache : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TextSizeCache(QAbstractItemView *view);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_view;
    mutable QHash<QString, QSize> m_sizes;
};
