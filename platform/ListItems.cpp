#include "platform/ListItems.h"

#include <QListWidget>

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
