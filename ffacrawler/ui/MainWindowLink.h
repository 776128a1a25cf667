#pragma once

#include <QString>

class QWidget;

// The crawler's windows reach the main window and each other through the controls' object names,
// since the main window's library sits above theirs.
namespace MainWindowLink {

// The top-level window of that object name ("Tallix", "FFA_Crawler", "CustomQ"), or nullptr.
QWidget *TopLevel(const QString &objectName);

// Shows the main window in front on its "Help" page with folder + "\help\" + page in its help view.
void ShowHelp(const QString &folder, const QString &page);

// The main window's label naming its loaded engine database file ("" without a main window).
QString MainLoaded();

} // namespace MainWindowLink
