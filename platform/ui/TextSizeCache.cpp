#include "platform/ui/TextSizeCache.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>

TextSizeCache::TextSizeCache(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view)
{
    view->setItemDelegate(this);
    view->installEventFilter(this);
    // Lines that leave the list leave the cache; a list emptied empties it.
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, model](const QModelIndex &parent, int first, int last) {
                for (int row = first; row <= last; ++row)
                    m_sizes.remove(model->index(row, 0, parent).data(Qt::DisplayRole).toString());
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_sizes.clear(); });
}

QSize TextSizeCache::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (const auto known = m_sizes.constFind(text); known != m_sizes.cend())
        return *known;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    m_sizes.insert(text, size);
    return size;
}

bool TextSizeCache::eventFilter(QObject *watched, QEvent *event)
{
    // The delegate's own filter takes the widgets it watches for editors; the view's keys and focus
    // stay the view's.
    if (watched != m_view)
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sizes.clear();
    return false;
}
