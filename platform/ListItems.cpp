/*
 * Small helpers that read and replace a QListWidget's lines and set up a QTreeWidget as a
 * two-column name/value view.
 */
#include "platform/ListItems.h"

#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

QStringList ListTexts(const QListWidget *list)
{
    QStringList out;
    out.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

void SetListTexts(QListWidget *list, const QStringList &lines)
{
    list->clear();
    list->addItems(lines);
}

QList<int> SelectedRows(const QListWidget *list)
{
    QList<int> rows;
    for (const QListWidgetItem *item : list->selectedItems())
        rows.append(list->row(item));
    // selectedItems follows no row order, so the rows are sorted to run top to bottom;
    // SelectedTexts relies on this.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList SelectedTexts(const QListWidget *list)
{
    QStringList texts;
    for (const int row : SelectedRows(list))
        texts.append(list->item(row)->text());
    return texts;
}

void SetupNameValueView(QTreeWidget *view, const QStringList &captions)
{
    view->setColumnCount(2);
    view->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    view->setColumnWidth(0, 75);
    view->setColumnWidth(1, 320);
    view->setRootIsDecorated(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Old rows are removed first; each new item is created with the view as parent, which owns it.
    view->clear();
    for (const QString &caption : captions)
        new QTreeWidgetItem(view, {caption, QString()});
}
