#pragma once

#include <QStringList>

class QListWidget;

// A list box's lines as text, and replacing them.
QStringList ListTexts(const QListWidget *list);
void SetListTexts(QListWidget *list, const QStringList &lines);
// Rows of the selected lines, top to bottom.
QList<int> SelectedRows(const QListWidget *list);
// Texts of the selected lines, top to bottom.
QStringList SelectedTexts(const QListWidget *list);
