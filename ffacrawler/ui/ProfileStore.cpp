/*
 * Binds the profile window's controls to a record-file store shown in Panel2 and runs the window's
 * buttons against that store. Each record is keyed by the combo's current text, which the store
 * asks for through the OnKey callback. Saving first checks the name and the profile's numbers,
 * then posts the record and closes and reopens the file. If another program changed the file
 * meanwhile, the overwrite callback asks whether to replace it or divert the profiles elsewhere,
 * and the store reopens wherever the profiles went. After a save, the crawler window's string
 * labels take the new values.
 */
#include "ffacrawler/ui/ProfileWindow.h"

#include "ffacrawler/ui/MainWindowLink.h"
#include "ffacrawler/ProfileNumbers.h"
#include "platform/Ansi.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"
#include "recordfile/ui/RDBView.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void TCustomQ::connectProfileStore()
{
    CRDB1 = new TRDBView(this);
    CRDB1->setObjectName(QStringLiteral("CRDB1"));
    CRDB1->SetReadOnly(false);
    CRDB1->SetSaveOnClose(false);
    CRDB1->SetCompression(false);
    CRDB1->SetAutoEdit(false);
    CRDB1->SetCacheSize(65536);
    CRDB1->SetExpandedFileNames(true);
    CRDB1->SetUseGrepMatch(false);
    CRDB1->SetAggressiveUpdate(false);
    CRDB1->SetExcludeTag(-999);
    CRDB1->SetDateTimeFormatStr(QStringLiteral("c"));
    // Both callbacks capture this; the destructor resets them only after the file has been closed,
    // because closing may still call the overwrite callback.
    CRDB1->OnKey = [this](TRDB &sender, TKey &key) { CRDB1Key(sender, key); };
    CRDB1->BeforeOverWrite = [this](TRDB &sender, bool &ok) { CRDB1BeforeOverWrite(sender, ok); };
    CRDB1->SetPanel(Panel2);
    CRDB1->Loaded();
    // Nothing is stored until the store is bound and a profile saved.
    Button5->setEnabled(false);

    connect(CkeyList, &QComboBox::activated, this, Guarded(this, &TCustomQ::CkeyListClick));
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TCustomQ::Button1Click));
    connect(Button3, &QPushButton::clicked, this, Guarded(this, &TCustomQ::Button3Click));
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &TCustomQ::Button2Click));
    connect(Button6, &QPushButton::clicked, this, Guarded(this, &TCustomQ::Button6Click));
    connect(Button5, &QPushButton::clicked, this, Guarded(this, &TCustomQ::Button5Click));
}

TCustomQ::~TCustomQ()
{
    // Closed while the window is whole: writing the profiles back may ask about the file.
    try {
        // An empty file name closes the store. A failure is only logged, since an exception
        // leaving the destructor would end the program.
        CRDB1->SetFileName(QString());
    } catch (const std::exception &error) {
        qWarning("Closing the profile file failed: %s", error.what());
    }
    CRDB1->BeforeOverWrite = nullptr;
    CRDB1->OnKey = nullptr;
}

void TCustomQ::BindProfileStore(const QString &fileName)
{
    CRDB1->SetFileName(fileName);
    // The "default" profile is loaded when the file holds it; otherwise the store stays on
    // whatever record opening left current.
    if (CRDB1->FindKey(QByteArrayLiteral("default")))
        CRDB1->Refresh();
    listProfiles();
    CkeyList->setCurrentIndex(CRDB1->CurrentIndex());
}

void TCustomQ::listProfiles()
{
    QStringList names;
    CRDB1->ListKeys(names);
    CkeyList->clear();
    CkeyList->addItems(names);
    // Delete is offered only while the file holds at least one profile.
    Button5->setEnabled(!names.isEmpty());
}

// The store takes a record's key from the combo's text, so a profile is stored under whatever name
// is shown there, whether typed or chosen.
void TCustomQ::CRDB1Key(TRDB &, TKey &Key) { Key = rdb::MakeKey(CkeyList->currentText()); }

void TCustomQ::CRDB1BeforeOverWrite(TRDB &Sender, bool &OK)
{
    // The file name the store would divert to. It is remembered only when the answer is No, so
    // that Button2Click reopens the diverted file rather than the original.
    const QString kept = Sender.DivertedFileName();
    OK = Dialogs::Ask(
        this, QStringLiteral("Profile File Changed"),
        QStringLiteral("The profile file %1 was changed or removed by another program while this window had "
                       "it open.\n\n"
                       "Yes: write the profiles of this window in its place.\n"
                       "No: keep it as it is, and save the profiles of this window as %2.")
            .arg(QDir::toNativeSeparators(Sender.FileName()), QDir::toNativeSeparators(kept)));
    m_profilesKeptAs = OK ? QString() : kept;
}

void TCustomQ::CkeyListClick()
{
    // Only a name the store finds is loaded; an unknown name leaves the controls unchanged, though
    // the string count is refreshed either way.
    if (CRDB1->FindKey(rdb::MakeKey(CkeyList->currentText())))
        CRDB1->Refresh();
    UpdateStringCount();
}

void TCustomQ::Button1Click()
{
    CRDB1->BeginInsert();
    // The name is emptied so that the new profile must be given a name before Save.
    CkeyList->setEditText(QString());
}

void TCustomQ::Button3Click() { CRDB1->BeginEdit(); }

bool TCustomQ::confirmDefaultOverwrite(const QString &name)
{
    // The store matches keys without regard to case unless its container says otherwise, so
    // "Default" would replace "default" as surely as "default" itself.
    const TKey key = rdb::MakeKey(name);
    // Only a name equal to "default" under the store's case rule needs confirmation. For example,
    // "Default" in a case-insensitive store still asks.
    if (rdb::CompareKeys(key, TKey("default"), CRDB1->CaseSensitive()) != 0)
        return true;
    QString stored = name;
    // Finds how the matching key is spelled in the file so the warning can name it. Typing
    // "DEFAULT" over a stored "default" appends " (the profile "default")"; with no file, or with
    // the same spelling, nothing is appended.
    if (CRDB1->FileAssigned()) {
        QList<TKey> keys;
        CRDB1->ListKeys(keys);
        for (const TKey &each : keys)
            if (rdb::CompareKeys(each, key, CRDB1->CaseSensitive()) == 0)
                stored = rdb::KeyToText(each);
    }
    const QString which = stored == name ? QString() : QStringLiteral(" (the profile \"%1\")").arg(stored);
    return Dialogs::Ask(this, QStringLiteral("Default Overwrite WARNING!!"),
                        QStringLiteral("You are about to overwrite your default settings") + which +
                            QStringLiteral(".\n Do you wish to continue  ?"));
}

void TCustomQ::Button2Click()
{
    const QString name = CkeyList->currentText();
    // This runs before the empty-name check; an empty name never compares equal to "default", so
    // it falls through to that warning.
    if (!confirmDefaultOverwrite(name))
        return;
    if (name.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("No Custom Name Entered"),
                      QStringLiteral("You have not entered custom name to save in the Custom List Box"));
        return;
    }
    // The file keeps 8-bit names: another character would become "?", and two such names one key.
    if (!Ansi::CanEncode(name)) {
        Dialogs::Warn(this, QStringLiteral("Invalid Custom Name"),
                      QStringLiteral("The name \"%1\" holds characters that the profile file cannot keep.\n"
                                     "Please choose another name.")
                          .arg(name));
        return;
    }
    // A profile whose numbers the crawler cannot use is not stored.
    if (CRDB1->EditMode()) {
        const QString problem =
            ProfileNumbers::Problem(Ckb->text(), Csec->text(), Cstring->text(), QStringLiteral("String #:"));
        if (!problem.isEmpty()) {
            Dialogs::Warn(this, ProfileNumbers::ProblemCaption(), problem);
            return;
        }
    }
    CRDB1->PostChanges();
    CRDB1->SaveIndex();
    // Closing writes the container from the working files; reopening makes the profile durable at once.
    // Profiles kept beside a file that another program changed are reopened where they went.
    const QString fileName = CRDB1->FileName();
    // Cleared before closing, because the close may call CRDB1BeforeOverWrite, which sets it on
    // No. The reopen then goes to the diverted file instead of the old name.
    m_profilesKeptAs.clear();
    CRDB1->SetFileName(QString());
    CRDB1->SetFileName(m_profilesKeptAs.isEmpty() ? fileName : m_profilesKeptAs);
    // Rebuilt after the reopen so that the combo lists the keys of the file actually open.
    listProfiles();
    // The refill may change the combo's text; the saved name stays on screen.
    CkeyList->setEditText(name);
    // Reloads the saved profile from the reopened file, so the controls show what was stored.
    if (CRDB1->FindKey(rdb::MakeKey(name)))
        CRDB1->Refresh();
    // The crawler's current-string and string-count labels are found by object name; without a
    // crawler window, nothing changes.
    if (QWidget *crawler = MainWindowLink::TopLevel(QStringLiteral("FFA_Crawler"))) {
        if (auto *current = crawler->findChild<QLabel *>(QStringLiteral("Panel10")))
            current->setText(Cstring->text());
        if (auto *count = crawler->findChild<QLabel *>(QStringLiteral("Panel13")))
            count->setText(Label5->text());
    }
}

void TCustomQ::Button6Click() { CRDB1->CancelChanges(); }

void TCustomQ::Button5Click()
{
    CRDB1->DeleteCurrent();
    // The list is rebuilt after the delete, and the combo follows whichever record the store made
    // current.
    listProfiles();
    CkeyList->setCurrentIndex(CRDB1->CurrentIndex());
}
