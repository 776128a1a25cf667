// The record editor of the "Engine Database" page and the ignore list of the "Step2 Session" page.
#include "workbench/ui/MainWindow.h"

#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/ListItems.h"
#include "platform/TextLines.h"
#include "workbench/DatabaseChoice.h"
#include "workbench/EngineFiles.h"
#include "workbench/EngineRecord.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <functional>

namespace {

// Runs a handler when the keyboard moves the current line of a list, as a click on the line does.
// Lines the program selects itself do not count.
class KeySelectionFilter : public QObject
{
public:
    KeySelectionFilter(QListWidget *list, std::function<void()> onSelect)
        : QObject(list), m_list(list), m_onSelect(std::move(onSelect))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_list || event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            break;
        default:
            return false;
        }
        const int before = m_list->currentRow();
        // The list moves first, so the handler sees the new line.
        static_cast<QObject *>(m_list)->event(event);
        if (m_list->currentRow() != before && m_list->currentItem())
            m_onSelect();
        return true;
    }

private:
    QListWidget *m_list;
    std::function<void()> m_onSelect;
};

const QString kNoItem = QStringLiteral("No Item");

// First line equal to name without regard to case, or -1.
int indexOfText(const QStringList &lines, const QString &name)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Where a sorted list box puts a new line: after the lines that sort before it or equal to it.
int sortedPosition(const QStringList &lines, const QString &name, const EngineDatabase &order)
{
    const auto at =
        std::upper_bound(lines.cbegin(), lines.cend(), name,
                         [&order](const QString &a, const QString &b) { return order.Compare(a, b) < 0; });
    return static_cast<int>(at - lines.cbegin());
}

int insertSorted(QListWidget *list, const QString &name, const EngineDatabase &order)
{
    const int at = sortedPosition(ListTexts(list), name, order);
    list->insertItem(at, name);
    return at;
}

// Both names lead to one file (also when it is missing).
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity nameCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity nameCase = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(fa.absoluteFilePath()).compare(QDir::cleanPath(fb.absoluteFilePath()), nameCase) ==
           0;
}

// What in a text would cut a database line short, or "" when nothing does.
QString lineCutter(const QString &text)
{
    if (text.contains(u'\r') || text.contains(u'\n'))
        return QStringLiteral("a line break");
    // Reading a database file ends the text at a NUL.
    if (text.contains(QChar(u'\0')))
        return QStringLiteral("a null character");
    return QString();
}

} // namespace

void TTallix::connectEditorHandlers()
{
    connect(KeyList, &QListWidget::itemClicked, this, Guarded(this, &TTallix::KeyListClick));
    new KeySelectionFilter(KeyList, [this] { FailureGuard::Run([this] { KeyListClick(); }); });
    connect(BaseAdd, &QPushButton::clicked, this, Guarded(this, &TTallix::BaseAddClick));
    connect(BaseClear, &QPushButton::clicked, this, Guarded(this, &TTallix::BaseClearClick));
    connect(BaseDelete, &QPushButton::clicked, this, Guarded(this, &TTallix::BaseDeleteClick));
    connect(BitBtn4, &QPushButton::clicked, this, Guarded(this, &TTallix::BitBtn4Click));
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded(this, &TTallix::SpeedButton1Click));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded(this, &TTallix::SpeedButton2Click));
}

// ---- Record editor ----

void TTallix::KeyListClick()
{
    ShowSelectedEngine();
    try {
        ShowSchemeCategories();
    } catch (const Exception &) {
        // A missing scheme leaves the category list as the read left it.
    }
    RefreshRecordListView();
}

QString TTallix::EditorRecordProblem() const
{
    const QString name = Site_Name->text();
    if (name.contains(u'='))
        return QStringLiteral("The Site_Name can not hold \"=\".");
    if (const QString cutter = lineCutter(name); !cutter.isEmpty())
        return QStringLiteral("The Site_Name can not hold %1.").arg(cutter);
    // A "|" would shift every later field, a line break would split the database line.
    const QStringList fields = EditorFields();
    for (int i = 0; i < EngineRecord::kFieldCount && i < fields.size(); ++i) {
        const QString &field = EngineRecord::FieldNames()[static_cast<size_t>(i)];
        if (fields[i].contains(u'|'))
            return QStringLiteral("The field %1 can not hold \"|\".").arg(field);
        if (const QString cutter = lineCutter(fields[i]); !cutter.isEmpty())
            return QStringLiteral("The field %1 can not hold %2.").arg(field, cutter);
    }
    return QString();
}

void TTallix::BaseAddClick()
{
    QString name = Site_Name->text();
    if (name.contains(u' ')) {
        name.replace(u' ', u'_');
        Site_Name->setText(name);
    }
    if (name.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("No Session Name"),
                      QStringLiteral("You have no Site_Name to save."));
        return;
    }
    const QString action = FieldEdit(EngineRecord::cgi_url)->text();
    for (const QString &batchName : ListTexts(ListBox3)) {
        // An empty batch name would match every page.
        if (!batchName.isEmpty() && action.contains(batchName, Qt::CaseSensitive)) {
            Dialogs::Warn(this, QStringLiteral("Already Exists"),
                          QStringLiteral("This page is already included in the batch submissions."));
            return;
        }
    }
    const QString problem = EditorRecordProblem();
    if (!problem.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("Invalid Record"), problem);
        return;
    }

    if (indexOfText(ListTexts(KeyList), name) < 0) {
        AddEngineRecord();
        insertSorted(EngineList, name, m_engineDatabase);
        KeyList->setCurrentRow(insertSorted(KeyList, name, m_engineDatabase));
        return;
    }
    if (!Dialogs::Ask(this, QStringLiteral("Duplicate Name"),
                      QStringLiteral("This Name already exists.\nDo you wish to modify it  ?")))
        return;
    // The record is found by its name, never by its line in the list: ignored engines are not listed.
    const qsizetype position = m_engineDatabase.IndexOfName(name);
    if (position >= 0)
        ReplaceEngineRecord(position);
    else
        AddEngineRecord();
    const int row = indexOfText(ListTexts(KeyList), name);
    if (row >= 0)
        KeyList->setCurrentRow(row);
}

void TTallix::BaseClearClick() { ClearEngineFields(); }

void TTallix::BaseDeleteClick()
{
    const QList<int> selected = SelectedRows(KeyList);
    if (selected.isEmpty()) {
        Dialogs::Warn(this, kNoItem, QStringLiteral("You have not selected an item to Delete"));
        return;
    }
    const int position = selected.first();
    const int count = KeyList->count();
    const QString name = KeyList->item(position)->text();

    const qsizetype record = m_engineDatabase.IndexOfName(name);
    if (record >= 0)
        m_engineDatabase.Delete(record);
    const int submitRow = indexOfText(ListTexts(EngineList), name);
    if (submitRow >= 0)
        delete EngineList->takeItem(submitRow);
    delete KeyList->takeItem(position);

    if (KeyList->count() == 0) {
        // Nothing left to show: the editor is emptied instead.
        ClearEngineFields();
    } else {
        KeyList->setCurrentRow(position == count - 1 ? position - 1 : position);
        ShowSelectedEngine();
    }
    // The category list goes with the record now shown, not the one deleted.
    try {
        ShowSchemeCategories();
    } catch (const Exception &) {
        // A missing scheme leaves the category list as the read left it.
    }
    RefreshRecordListView();
    BatchClick();
}

void TTallix::BitBtn4Click()
{
    // Merged content written over one of its files would leave the other file's engines in it.
    if (RadioButton1->isChecked() || LoadedIsMerged) {
        Dialogs::Warn(this, QStringLiteral("Overwrite not allowed"),
                      QStringLiteral("Sorry you can not Save while All Engines are selected"));
        return;
    }

    // A file is written in the form it is read in: the shipped databases and ".cqv" files scrambled.
    const auto write = [this](const QString &target) {
        // Until a database has been loaded, Loaded holds its caption, not a file.
        if (!QFileInfo(target).isAbsolute())
            throw EFileError(QStringLiteral("Cannot create file %1").arg(target));
        const bool shipped = sameFile(target, DataPath(QStringLiteral("\\data\\data.vqc"))) ||
                             sameFile(target, DataPath(QStringLiteral("\\data\\engines.vqc")));
        if (shipped || EngineFiles::IsScrambledCustomName(target))
            SaveScrambledList(target);
        else
            TextLines::WriteFile(target, m_engineDatabase.Text());
    };

    if (!Dialogs::Ask(this, QStringLiteral("Save As"),
                      QStringLiteral("Do you want to save this file as a custom database?"))) {
        write(Loaded->text());
        return;
    }

    const QString chosen = Dialogs::SaveFileName(this, QStringLiteral("Save As"),
                                                 DataPath(QStringLiteral("\\data\\custom\\Custom")),
                                                 QStringLiteral("Database files (*.VQR *.CQV *.vqr *.cqv)"));
    if (chosen.isEmpty())
        return;
    QString target = chosen;
    if (!QFileInfo(target).fileName().contains(u'.'))
        target += QStringLiteral(".cqv");
    else if (target.endsWith(QLatin1String(".vqr"), Qt::CaseInsensitive))
        target = target.chopped(4) + QStringLiteral(".cqv");
    // The dialog asked about the name it was given, not about the one written.
    if (target != chosen && QFileInfo::exists(target) &&
        !Dialogs::Ask(this, QStringLiteral("Confirm Save As"),
                      QDir::toNativeSeparators(target) +
                          QStringLiteral(" already exists.\nDo you want to replace it?")))
        return;
    write(target);
    // What is in memory is now that file: a later "Save" answered No, and the crawler's check of the
    // database in use, go by it.
    Loaded->setText(QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(target).absoluteFilePath())));
}

// ---- Ignore list ----

void TTallix::SpeedButton1Click()
{
    const QStringList moved = SelectedTexts(EngineList);
    if (moved.isEmpty()) {
        Dialogs::Warn(this, kNoItem, QStringLiteral("You have not selected an item to Remove"));
        return;
    }
    // The file is written whole from the list: it must hold what the file holds.
    if (!m_ignoreListRead)
        LoadIgnoreList();
    QStringList ignored = ListTexts(ExcludeList);
    for (const QString &name : moved)
        if (indexOfText(ignored, name) < 0)
            ignored.insert(sortedPosition(ignored, name, m_engineDatabase), name);
    // Every line of an ignored name goes, so no copy of it stays to be submitted.
    const QStringList submit = DatabaseChoice::WithoutIgnored(ListTexts(EngineList), moved);

    // The file first: when it cannot be written, the lists keep agreeing with it.
    TextLines::SaveLines(DataPath(QStringLiteral("\\data\\exclude.tmp")), ignored);
    SetListTexts(ExcludeList, ignored);
    SetListTexts(EngineList, submit);
    SetListTexts(KeyList, submit);
}

void TTallix::SpeedButton2Click()
{
    const QStringList moved = SelectedTexts(ExcludeList);
    if (moved.isEmpty()) {
        Dialogs::Warn(this, kNoItem, QStringLiteral("You have not selected an item to Remove"));
        return;
    }
    const QStringList ignored = DatabaseChoice::WithoutIgnored(ListTexts(ExcludeList), moved);
    QStringList submit = ListTexts(EngineList);
    for (const QString &name : moved)
        if (m_engineDatabase.IndexOfName(name) >= 0 && indexOfText(submit, name) < 0)
            submit.insert(sortedPosition(submit, name, m_engineDatabase), name);

    TextLines::SaveLines(DataPath(QStringLiteral("\\data\\exclude.tmp")), ignored);
    SetListTexts(ExcludeList, ignored);
    SetListTexts(EngineList, submit);
    SetListTexts(KeyList, submit);
}
