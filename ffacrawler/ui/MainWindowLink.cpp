/*
 * Finds top-level windows by object name and reaches into the main window's controls through their
 * object names. ShowHelp brings the main window to the front, switches its notebook to the seventh
 * tab and loads a help page into its help view. MainLoaded reads the text of that window's
 * loaded-file label. Each lookup that finds nothing makes the function return early or return an
 * empty string.
 */
#include "ffacrawler/ui/MainWindowLink.h"

#include "platform/ui/HtmlView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

namespace MainWindowLink {

QWidget *TopLevel(const QString &objectName)
{
    const auto windows = QApplication::topLevelWidgets();
    // A linear scan in which the first window with a matching name wins, so any later window with
    // the same name is never returned.
    for (QWidget *window : windows)
        if (window->objectName() == objectName)
            return window;
    return nullptr;
}

void ShowHelp(const QString &folder, const QString &page)
{
    QWidget *main = TopLevel(QStringLiteral("Tallix"));
    if (!main)
        return;
    main->show();
    main->raise();
    main->activateWindow();
    if (auto *notebook = main->findChild<QTabWidget *>(QStringLiteral("TabbedNotebook1")))
        notebook->setCurrentIndex(6);
    if (auto *help = main->findChild<HtmlView *>(QStringLiteral("Help1")))
        help->LoadFromFile(QDir::toNativeSeparators(folder + QStringLiteral("/help/") + page));
}

QString MainLoaded()
{
    QWidget *main = TopLevel(QStringLiteral("Tallix"));
    auto *loaded = main ? main->findChild<QLabel *>(QStringLiteral("Loaded")) : nullptr;
    return loaded ? loaded->text() : QString();
}

} // namespace MainWindowLink
