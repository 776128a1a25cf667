/*
 * Shows failures in an error box titled with the application name, and wraps every event dispatch
 * of the application in FailureGuard::Run.
 */
#include "platform/ui/FailureGuard.h"

#include "platform/ui/Dialogs.h"

namespace FailureGuard {

void ShowFailure(const QString &message)
{
    Dialogs::MessageBox(nullptr, QApplication::applicationName(), message, Dialogs::Icon::Error, QMessageBox::Ok);
}

} // namespace FailureGuard

TallixApplication::TallixApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Brevane Tallix"));
}

bool TallixApplication::notify(QObject *receiver, QEvent *event)
{
    bool result = false;
    // A dispatch that threw reports false, leaving its event unhandled.
    FailureGuard::Run([&] { result = QApplication::notify(receiver, event); });
    return result;
}
