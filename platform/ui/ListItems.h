#pragma once

#include <QStringList>

#include <functional>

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
// Deletes the selected line of a list of saved names. Warns when none is selected (and returns
// false). The remaining names are written first (writeList), so a failed write leaves the list and
// the entry as they were; then the entry's file goes (fileOf gives "" for a name that cannot form a
// path), then the line, and its neighbour is selected.
bool DeleteSelectedEntry(QListWidget *list, const std::function<void(const QStringList &)> &writeList,
                         const std::function<QString(const QString &)> &fileOf);
