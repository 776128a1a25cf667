/*
 * Helpers over list widgets: reading and replacing their lines, getting the selected rows in
 * order, setting up a two-column name/value view, and deleting the selected saved entry.
 */
#include "platform/ui/ListItems.h"

#include "platform/ui/Dialogs.h"

#include <QFile>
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
    // Sorted so that callers get rows top to bottom, whatever order selectedItems gives.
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
    view->clear();
    for (const QString &caption : captions)
        new QTreeWidgetItem(view, {caption, QString()});
}

bool DeleteSelectedEntry(QListWidget *list, const std::function<void(const QStringList &)> &writeList,
                         const std::function<QString(const QString &)> &fileOf)
{
    const QList<int> selected = SelectedRows(list);
    if (selected.isEmpty()) {
        Dialogs::Warn(list->window(), QStringLiteral("No Item"),
                      QStringLiteral("You have not selected an item to Delete"));
        return false;
    }
    // With several lines selected, only the topmost is deleted.
    const int row = selected.first();
    const QString name = list->item(row)->text();
    // The row to select afterwards is the same row, which then holds the next line, or the one
    // above when the last line goes; deleting row 4 of 5 rows keeps row 3.
    const int keep = row == list->count() - 1 ? row - 1 : row;
    QStringList names = ListTexts(list);
    names.removeAt(row);

    writeList(names);
    const QString file = fileOf(name);
    if (!file.isEmpty())
        QFile::remove(file);

    delete list->takeItem(row);
    // An emptied list gets no current row.
    if (list->count() > 0)
        list->setCurrentRow(keep);
    return true;
}
