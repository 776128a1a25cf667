#include "ffacrawler/ui/CrawlerWindow.h"

#include "ffacrawler/ui/MainWindowLink.h"
#include "ffacrawler/SearchStrings.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"
#include "platform/Exception.h"
#include "platform/TextLines.h"
#include "workbench/EngineDatabase.h"
#include "workbench/EngineFiles.h"
#include "workbench/EngineRecord.h"
#include "workbench/RecordRows.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString kFilter = QStringLiteral("Database files (*.VQR *.CQV *.vqr *.cqv)");

QString customFolder(const QString &programFolder)
{
    return QDir::toNativeSeparators(programFolder + QStringLiteral("/data/custom/"));
}

// The name stored for a chosen name: one whose only ".VQR" ends it is kept as ".cqv".
QString storedName(const QString &chosen)
{
    const QString upper = chosen.toUpper();
    const qsizetype first = upper.indexOf(QLatin1String(".VQR"));
    if (first >= 0 && first == upper.size() - 4)
        return chosen.left(first) + QStringLiteral(".cqv");
    return chosen;
}

constexpr int kMethodRow = 20;

} // namespace

void TFFA_Crawler::showProfileCounts()
{
    TCustomQ *profile = Profile();
    if (!profile)
        throw Exception(QStringLiteral("The search profile window is missing"));
    const qint64 count = profile->StringCount();
    // Wider than the status panel: shown across the whole bar until the next status.
    showStatus1Whole(QStringLiteral("Search string count for this profile is: ") + QString::number(count) +
                     QStringLiteral(" strings"));
    SetCounter(Panel13, count);
    Panel10->setText(profile->Cstring->text());
    SetCounter(Panel11, KeyList->count());
    NextStringNumber = SearchStrings::ToNumber(Panel10->text());
}

void TFFA_Crawler::FileNewClick()
{
    const QString chosen = QDir::toNativeSeparators(
        Dialogs::SaveFileName(this, QStringLiteral("Save As"), customFolder(Pathtxt->text()), kFilter));
    if (chosen.isEmpty())
        return;
    QString name = chosen;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".cqv");
    name = storedName(name);
    // The dialog confirmed the name it showed; another database under the stored name would be
    // emptied without a word.
    if (name != chosen && QFileInfo::exists(name) &&
        !Dialogs::Ask(this, QStringLiteral("Confirm Save As"),
                      QDir::toNativeSeparators(name) +
                          QStringLiteral(" already exists.\nDo you want to replace it?")))
        return;
    if (!AskToSaveRecords())
        return;
    // The file first: when it cannot be created, the records stay in memory for the file still
    // bound, and a Save then writes them back rather than an empty list.
    TextLines::WriteFile(name, QByteArray());
    m_engines->Clear();
    markSaved();
    Loaded->setText(name);
    KeyList->clear();
    // The last run's address or end message belongs to the database just left.
    UrlAddr->clear();
    showProfileCounts();
    SubStart->setEnabled(true);
}

void TFFA_Crawler::OpenProClick()
{
    // Native separators, as the main window's Loaded shows its file.
    const QString name = QDir::toNativeSeparators(
        Dialogs::OpenFileName(this, QStringLiteral("Open"), customFolder(Pathtxt->text()), kFilter));
    if (name.isEmpty())
        return;
    if (MainWindowLink::MainLoaded() == name) {
        Dialogs::Warn(this, QStringLiteral("Database in use"),
                      QStringLiteral("The database you have selected is in use by the drovan."));
        return;
    }
    if (!AskToSaveRecords())
        return;
    QStringList lines;
    if (EngineFiles::IsScrambledCustomName(name))
        LoadScrambledList(name, lines);
    else
        lines = TextLines::LoadLines(name);
    m_engines->SetLines(lines);
    markSaved();

    Loaded->setText(name);
    showDatabaseNames();
    UrlAddr->clear();
    FileSave->setEnabled(true);
    SubStart->setEnabled(true);
    showProfileCounts();
}

void TFFA_Crawler::FileSaveClick()
{
    const QString name = Loaded->text();
    if (EngineFiles::IsScrambledCustomName(name))
        SaveScrambledList(name);
    else
        TextLines::WriteFile(name, m_engines->Text());
    markSaved();
}

void TFFA_Crawler::markSaved()
{
    m_unsavedRecords = 0;
    m_savedLines = m_engines->Lines();
}

bool TFFA_Crawler::AskToSaveRecords(QWidget *parent)
{
    if (m_unsavedRecords == 0)
        return true;
    const bool one = m_unsavedRecords == 1;
    const QString text =
        QStringLiteral("%1 %2 found by the crawler %3 not saved in %4.\nDo you want to save %5?")
            .arg(QString::number(m_unsavedRecords),
                 one ? QStringLiteral("record") : QStringLiteral("records"),
                 one ? QStringLiteral("is") : QStringLiteral("are"), Loaded->text(),
                 one ? QStringLiteral("it") : QStringLiteral("them"));
    switch (Dialogs::MessageBox(parent ? parent : this, QStringLiteral("Records Not Saved"), text,
                                Dialogs::Icon::Question,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        FileSaveClick();
        return true;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TFFA_Crawler::dropUnsavedRecords()
{
    m_engines->SetLines(m_savedLines);
    m_unsavedRecords = 0;
    // The rows may show a record just dropped.
    showDatabaseNames();
    SetCounter(Panel11, KeyList->count());
}

void TFFA_Crawler::showDatabaseNames()
{
    KeyList->clear();
    KeyList->addItems(m_engines->AllNames());
    ClearEngineFields();
    if (KeyList->count() > 0) {
        KeyList->setCurrentRow(0);
        ShowSelectedEngine();
    }
}

void TFFA_Crawler::closeEvent(QCloseEvent *event)
{
    if (m_closingWithProgram) {
        event->accept();
        return;
    }
    bool goOn = false;
    if (!FailureGuard::Run([&] { goOn = AskToSaveRecords(); }) || !goOn) {
        event->ignore();
        return;
    }
    // Answered No: from now on the window shows what the file holds.
    if (m_unsavedRecords > 0)
        dropUnsavedRecords();
    event->accept();
}

void TFFA_Crawler::KeyListClick() { ShowSelectedEngine(); }

void TFFA_Crawler::ShowSelectedEngine()
{
    const QListWidgetItem *item = KeyList->currentItem();
    if (!item || !item->isSelected())
        return;
    ShowEngineRecord(item->text());
}

void TFFA_Crawler::ShowEngineRecord(const QString &name)
{
    QStringList rows = RecordRows::RowsFromRecord(m_engines->Values(name));
    const QListWidgetItem *selected = KeyList->currentItem();
    rows[RecordRows::kNameRow] = selected ? selected->text() : QString();
    for (int row = 0; row < RecordRows::kRowCount; ++row)
        SetRowValue(row, rows.at(row));
    ListView1->viewport()->update();
}

void TFFA_Crawler::AddEngineRecord()
{
    m_engines->SetSorted(true);
    QStringList rows;
    for (int row = 0; row < RecordRows::kRowCount; ++row)
        rows << RowValue(row);
    if (m_engines->Add(RecordRows::LineFromRows(rows)) >= 0)
        ++m_unsavedRecords;
}

void TFFA_Crawler::ClearEngineFields() { clearEngineFieldsFor(QString()); }

void TFFA_Crawler::clearEngineFieldsFor(const QString &name)
{
    // Each row goes straight to its end value: the view measures the first row again whenever it
    // changes, which for every form of a long page is the form's largest cost in the window.
    for (int row = 0; row < RecordRows::kRowCount; ++row)
        if (row != kMethodRow)
            SetRowValue(row, row == RecordRows::kNameRow ? name : QString());
    ListView1->viewport()->update();
}

void TFFA_Crawler::LoadScrambledList(const QString &fileName, QStringList &target)
{
    target = EngineFiles::LoadScrambledLines(fileName);
}

void TFFA_Crawler::SaveScrambledList(const QString &fileName)
{
    EngineFiles::SaveScrambledText(fileName, m_engines->Text());
}
