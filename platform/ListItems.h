#pragma once

#include <QStringList>

class QListWidget;
class QTreeWidget;

// A list box's lines as text, and replacing them.
QStringList ListTexts(const QListWidget *list);
void SetListTexts(QListWidget *list, const QStringList &lines);
// Rows of the selected lines, top to bottom.
QList<int> SelectedRows(const QListWidget *list);
// Texts of the selected lines, top to bottom.
QStringList SelectedTexts(const QListWidget *list);
// A read-only two-column "Name"/"Value" list view with one row per caption, values empty.
void SetupNameValueView(QTreeWidget *view, const QStringList &captions);
