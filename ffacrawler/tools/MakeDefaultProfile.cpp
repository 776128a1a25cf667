// Developer tool: writes the search profile "default" that ships in the program folder's
// setting.set, through the profile window and its record-file view, as a user would save it.
// usage: tallix_default_profile <setting.set>
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TallixApplication app(argc, argv);
    Dialogs::SetTestMode(true);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: tallix_default_profile <setting.set>\n";
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    QFile::remove(file);
    {
        TCustomQ profiles;
        // The form's own limits, filters and start number, which New clears.
        const QString maxKb = profiles.Ckb->text();
        const QString timeOut = profiles.Csec->text();
        const QString extract = profiles.Memo3->toPlainText();
        const QString ignore = profiles.Memo1->toPlainText();
        const QString first = profiles.Cstring->text();
        profiles.BindProfileStore(file);
        profiles.Button1->click();
        profiles.Ckb->setText(maxKb);
        profiles.Csec->setText(timeOut);
        profiles.Memo3->setPlainText(extract);
        profiles.Memo1->setPlainText(ignore);
        profiles.Cstring->setText(first);
        profiles.CkeyList->setEditText(QStringLiteral("default"));
        // Every term of each list is quoted in the search, so a few short ones give a useful number
        // of strings (2 x 2 x 1 x 2 = 8).
        profiles.Terms1->setPlainText(QStringLiteral("free for all\nffa"));
        profiles.Terms2->setPlainText(QStringLiteral("links\nlink page"));
        profiles.Bonus1->setPlainText(QStringLiteral("add your link"));
        profiles.Bonus2->setPlainText(QStringLiteral("submit\nadd url"));
        Dialogs::QueueAnswer(QMessageBox::Yes); // "You are about to overwrite your default settings."
        profiles.Button2->click();
    }
    for (const Dialogs::Shown &box : Dialogs::ShownBoxes())
        if (box.caption != QLatin1String("Default Overwrite WARNING!!")) {
            err << box.caption << ": " << box.text << "\n";
            return 1;
        }
    if (!QFile::exists(file)) {
        err << "no profile written to " << file << "\n";
        return 1;
    }
    return 0;
}
