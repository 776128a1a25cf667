#pragma once

#include <QStringList>

class QListWidget;

// A list box's lines as text, and replacing them.
QStringList ListTexts(const QListWidget *list);
void SetListTexts(QListWidget *list, const QStringList &lines);
