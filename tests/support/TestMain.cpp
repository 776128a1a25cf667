#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test executable gets the program's application object, offscreen, with message boxes
// and file dialogs answered by the tests instead of shown.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The proxy password's key file goes to a private temporary folder, never the user's own.
    QTemporaryDir keyDir;
    if (qEnvironmentVariableIsEmpty("TALLIX_SECRET_KEY_FILE"))
        qputenv("TALLIX_SECRET_KEY_FILE", keyDir.filePath(QStringLiteral("secret.key")).toLocal8Bit());
    TallixApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // as in the program: only the main window's close quits
    Dialogs::SetTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
