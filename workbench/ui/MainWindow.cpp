/*
 * The program's main window: the constructor lays out a top bar over a seven-page notebook and
 * connects every button and handler group, and FormCreate then reads help, engine database,
 * sessions, reports folder, category table, pictures and ignore list from folders under the
 * current directory. Each start-up step runs under FailureGuard, so one failure is reported and
 * the later steps still load. SetWindows hands over the companion windows that the Meta and
 * crawler buttons show. Closing asks the crawler about unsaved records, stops any run and the
 * timers once, then ends the application. Engine records pass between the engine database and the
 * editor controls as EngineRecord lines, with one slot per record field.
 */
#include "workbench/ui/MainWindow.h"

#include "ffacrawler/ui/CrawlerWindow.h"
#include "ffacrawler/ui/ProfileWindow.h"
#include "metatags/ui/MetaCreatorWindow.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/FileListBox.h"
#include "platform/ui/HtmlView.h"
#include "platform/IniFile.h"
#include "platform/ui/ListItems.h"
#include "platform/TextLines.h"
#include "workbench/EngineFiles.h"
#include "workbench/NameListFile.h"
#include "workbench/EngineRecord.h"
#include "workbench/RecordRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TTallix::TTallix(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Tallix"));
    setWindowTitle(QStringLiteral("Tallix English"));
    resize(800, 600);

    auto *layout = new QVBoxLayout(this);
    buildTopBar();
    layout->addWidget(Panel1);

    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    // The stretch of 1 gives the notebook all spare height, so the top bar keeps its own size.
    layout->addWidget(TabbedNotebook1, 1);

    // The pages are built in tab order; showHelp selects index 6, which is the help page only
    // while each build call adds one tab and buildHelpPage comes seventh.
    buildAboutPage();
    buildSiteInfoPage();
    buildSessionPage();
    buildSubmitPage();
    buildResultsPage();
    buildEngineDatabasePage();
    buildHelpPage();

    connect(Help1, &HtmlView::OnHotSpotClick, this, &TTallix::Help1HotSpotClick);
    connect(SiteHelp, &QPushButton::clicked, this, Guarded(this, &TTallix::SiteHelpClick));
    connect(SessionHelp, &QPushButton::clicked, this, Guarded(this, &TTallix::SessionHelpClick));
    connect(SubHelp, &QPushButton::clicked, this, Guarded(this, &TTallix::SubHelpClick));
    connect(ResHelp, &QPushButton::clicked, this, Guarded(this, &TTallix::ResHelpClick));
    connect(BaseHelp, &QPushButton::clicked, this, Guarded(this, &TTallix::BaseHelpClick));
    connect(Meta, &QPushButton::clicked, this, Guarded(this, &TTallix::MetaClick));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded(this, &TTallix::BitBtn2Click));
    connectReportHandlers();
    connectSessionHandlers();
    connectRunHandlers();
    connectEditorHandlers();
    connectSourceHandlers();
    connectExtractorHandlers();
    connectSpiderHandlers();
    connectUpdateHandlers();
}

TTallix::~TTallix() = default;

// Any of these may be null: MetaClick and BitBtn2Click then return at once, closeEvent asks no
// crawler, and BitBtn2Click binds no profile store without customQ.
void TTallix::SetWindows(TUpdateBox *updateBox, TSource *source, TMeta_Creator *meta, TFFA_Crawler *crawler,
                         TCustomQ *customQ)
{
    m_updateBox = updateBox;
    m_source = source;
    m_meta = meta;
    m_crawler = crawler;
    m_customQ = customQ;
}

// The relative part is appended to the folder with no separator added, so it must start with one:
// folder "C:/app" and "\\data\\data.vqc" give "C:/app/data/data.vqc", then native separators.
QString TTallix::DataPath(const QString &relative) const
{
    QString rel = relative;
    rel.replace(u'\\', u'/');
    return QDir::toNativeSeparators(m_programFolder + rel);
}

void TTallix::FormCreate()
{
    // Every data path hangs on the directory the program was started from, not on where its
    // executable lies.
    m_programFolder = QDir::currentPath();
    // Each step on its own: a missing help page, database or picture is reported, and the steps
    // after it still read the user's lists, so that no later save rewrites a list from nothing.
    const auto step = [](auto &&work) { FailureGuard::Run(work); };
    step([this] { LoadProxySettings(); });
    step([this] { Help1->LoadFromFile(DataPath(QStringLiteral("\\help\\help.htm"))); });
    Speed->setCurrentIndex(3);

    step([this] {
        const QString database = DataPath(QStringLiteral("\\data\\data.vqc"));
        LoadScrambledList(database, m_engineDatabase);
        Loaded->setText(QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(database).absoluteFilePath())));
        KeyList->clear();
        KeyList->addItems(m_engineDatabase.SortedNames());
        // The editor is emptied first, so an empty database leaves no earlier text; otherwise the
        // first name is selected, which ShowSelectedEngine needs, as it throws when no row is
        // current.
        ClearEngineFields();
        if (KeyList->count() > 0) {
            KeyList->setCurrentRow(0);
            ShowSelectedEngine();
        }
    });

    step([this] { LoadSessionList(); });
    // Runs even when the database step failed, copying whatever KeyList then holds.
    SetListTexts(EngineList, ListTexts(KeyList));
    step([this] {
        // A missing reports folder is made: the reports of the first run go there.
        const QString folder = DataPath(QStringLiteral("\\reports\\"));
        if (!QFileInfo::exists(folder))
            QDir().mkpath(folder);
        reports->SetDirectory(folder);
    });
    SetListTexts(SesList2, ListTexts(SesList));

    step([this] {
        // If opening the table throws, the two calls after it in this step are skipped.
        CategoryTable = std::make_unique<IniFile>(DataPath(QStringLiteral("\\data\\catagory.vqr")));
        ShowSchemeCategories();
        FillSchemeNames();
    });
    step([this] { BatchClick(); });

    step([this] {
        const QString logo = DataPath(QStringLiteral("\\lmrlogo.bmp"));
        QPixmap picture;
        // A picture that fails to load is turned into an exception so the step's guard reports it.
        if (!picture.load(logo))
            throw EFileError(QStringLiteral("Cannot open file %1").arg(logo));
        Image1->setPixmap(picture);
    });
    step([this] {
        const QString iconFile = DataPath(QStringLiteral("\\lmrico.ico"));
        const QIcon icon(iconFile);
        // QIcon reports no load error of its own, so the file is checked to exist as a regular
        // file as well.
        if (!QFileInfo(iconFile).isFile() || icon.isNull())
            throw EFileError(QStringLiteral("Cannot open file %1").arg(iconFile));
        setWindowIcon(icon);
    });

    step([this] { LoadIgnoreList(); });
}

void TTallix::LoadIgnoreList()
{
    const QString file = DataPath(QStringLiteral("\\data\\exclude.tmp"));
    // A missing list is not an error: it counts as empty and an empty file is written at the end.
    const bool missing = !QFileInfo::exists(file);
    // A list that exists but cannot be read stops here, before anything takes it for empty.
    QStringList ignored;
    if (!missing) {
        QFile list(file);
        if (!list.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("Cannot open file %1: %2").arg(file, list.errorString()));
        ignored = TextLines::Split(list.readAll());
    }
    // The ignore list is a sorted list box, sorted like the engine lists.
    std::stable_sort(ignored.begin(), ignored.end(),
                     [this](const QString &a, const QString &b) { return m_engineDatabase.Compare(a, b) < 0; });
    // Names that compare equal keep their order from the file, since the sort is stable.
    SetListTexts(ExcludeList, ignored);
    DropIgnoredEngines();
    // Set only after the list was read or found missing; a file that cannot be opened throws
    // before this and leaves the flag as it was.
    m_ignoreListRead = true;
    // Nothing is ignored yet: the empty list is made for the next start.
    if (missing)
        TextLines::WriteFile(file, QByteArray());
}

void TTallix::FormClose()
{
    // m_closed makes the work run once, and closeEvent also skips the crawler question after it is
    // set.
    if (m_closed)
        return;
    m_closed = true;
    // Requests still in flight end quietly before anything they report to goes away.
    AbortRun();
    Timer1->stop();
    ClockTimer->stop();
    // The category table is released only after both timers have stopped.
    CategoryTable.reset();
}

void TTallix::closeEvent(QCloseEvent *event)
{
    // The crawler's records not yet saved are asked about before anything goes: Cancel, or a Save
    // that fails, keeps the program running.
    if (m_crawler && !m_closed) {
        bool goOn = false;
        // goOn starts false, so an AskToSaveRecords that throws before answering counts as a
        // refusal, just like Cancel.
        if (!FailureGuard::Run([&] { goOn = m_crawler->AskToSaveRecords(this); }) || !goOn) {
            event->ignore();
            return;
        }
        // Answered once for the whole program: the crawler's own close, which follows, asks nothing.
        m_crawler->CloseWithProgram();
    }
    // A failure inside FormClose is reported but still lets the window close.
    FailureGuard::Run([this] { FormClose(); });
    event->accept();
    // Closing the main window ends the program, whatever other windows are open: each gets its
    // close, and a window that refuses it cannot keep the program running without its main window.
    QTimer::singleShot(0, qApp, [] {
        QCoreApplication::quit();
        QCoreApplication::exit(0);
    });
}

void TTallix::showHelp(const QString &page)
{
    // Switches to the help tab first; the page name is appended to the program's help folder, as
    // "session.htm" becomes the folder plus "\\help\\session.htm".
    TabbedNotebook1->setCurrentIndex(6);
    Help1->LoadFromFile(DataPath(QStringLiteral("\\help\\") + page));
}

void TTallix::SiteHelpClick()
{
    showHelp(QStringLiteral("siteinfo.htm"));
}

void TTallix::SessionHelpClick()
{
    showHelp(QStringLiteral("session.htm"));
}

void TTallix::SubHelpClick()
{
    showHelp(QStringLiteral("submit.htm"));
}

void TTallix::ResHelpClick()
{
    showHelp(QStringLiteral("results.htm"));
}

void TTallix::BaseHelpClick()
{
    showHelp(QStringLiteral("manual.htm"));
}

void TTallix::Help1HotSpotClick(const QUrl &, bool &handled)
{
    // The viewer resolves the clicked link against the program folder; handled stays false so the
    // viewer itself follows it.
    Help1->SetServerRoot(m_programFolder);
    handled = false;
}

void TTallix::MetaClick()
{
    if (!m_meta)
        return;
    // A list that cannot be read is not shown as empty: the creator's next save would make that real.
    const QStringList tagSets = NameListFile(DataPath(QStringLiteral("\\data\\meta\\meta.vqr"))).ReadWhole();
    // The creator gets the same icon FormCreate gave this window, if that step succeeded.
    m_meta->setWindowIcon(windowIcon());
    SetListTexts(m_meta->SesList, tagSets);
    m_meta->Help1->LoadFromFile(DataPath(QStringLiteral("\\help\\meta.htm")));
    // The creator reads the program folder from Path2, as DataPath does, rather than finding it on
    // its own.
    m_meta->Path2->setText(m_programFolder);
    m_meta->show();
    m_meta->raise();
}

void TTallix::BitBtn2Click()
{
    if (!m_crawler)
        return;
    // Set on every click, so the crawler always has the folder before it is shown.
    m_crawler->Pathtxt->setText(m_programFolder);
    m_crawler->show();
    m_crawler->raise();
    if (m_customQ)
        m_customQ->BindProfileStore(DataPath(QStringLiteral("\\setting.set")));
}

// ---- Engine records ----

void TTallix::LoadScrambledList(const QString &fileName, EngineDatabase &target)
{
    // This overload loads the lines into the engine database; the one below just replaces a plain
    // list.
    const QStringList lines = EngineFiles::LoadScrambledLines(fileName);
    target.SetLines(lines);
}

void TTallix::LoadScrambledList(const QString &fileName, QStringList &target)
{
    target = EngineFiles::LoadScrambledLines(fileName);
}

void TTallix::SaveScrambledList(const QString &fileName)
{
    // The whole database text is written scrambled, replacing the file.
    EngineFiles::SaveScrambledText(fileName, m_engineDatabase.Text());
}

void TTallix::ScrambleFileInPlace(const QString &source, const QString &target)
{
    EngineFiles::ScrambleFileInPlace(source, target);
}

QLineEdit *TTallix::FieldEdit(int field) const
{
    // Out-of-range field numbers give null; slots may be null too, as ClearEngineFields checks,
    // and the Method and Cat_Type slots are never read here.
    if (field < 0 || field >= EngineRecord::kFieldCount)
        return nullptr;
    return m_fields[static_cast<size_t>(field)];
}

QStringList TTallix::EditorFields() const
{
    // One string per record field, in field order: Method comes from the Post radio button as
    // "POST" or "GET", Cat_Type from the combo's text, every other field from its line edit.
    QStringList fields;
    for (int i = 0; i < EngineRecord::kFieldCount; ++i) {
        if (i == EngineRecord::Method)
            fields.append(Post->isChecked() ? QStringLiteral("POST") : QStringLiteral("GET"));
        else if (i == EngineRecord::Cat_Type)
            fields.append(Cat_Type->currentText());
        else
            fields.append(m_fields[static_cast<size_t>(i)]->text());
    }
    return fields;
}

void TTallix::ClearEngineFields()
{
    Site_Name->clear();
    for (QLineEdit *edit : m_fields)
        if (edit)
            edit->clear();
    Cat_Type->setEditText(QString());
    // An empty editor defaults to POST.
    Post->setChecked(true);
}

void TTallix::AddEngineRecord()
{
    m_engineDatabase.SetSorted(true);
    m_engineDatabase.Add(EngineRecord::BuildLine(Site_Name->text(), EditorFields()));
}

void TTallix::ReplaceEngineRecord(qsizetype position)
{
    m_engineDatabase.SetSorted(false);
    // position indexes the database's lines; the new line is built from the site name and the
    // editor fields in field order.
    m_engineDatabase.SetStrings(position, EngineRecord::BuildLine(Site_Name->text(), EditorFields()));
    m_engineDatabase.SetSorted(true);
}

void TTallix::ShowEngineRecord(const QString &name)
{
    // Every field index up to kFieldCount is read from values, so SplitRecord must yield at least
    // that many entries.
    const QStringList values = EngineRecord::SplitRecord(m_engineDatabase.Values(name));
    const QListWidgetItem *selected = KeyList->currentItem();
    // The site name shown comes from KeyList's current item, not from name, so the two agree only
    // when name is the selected entry.
    Site_Name->setText(selected ? selected->text() : QString());
    for (int i = 0; i < EngineRecord::kFieldCount; ++i) {
        if (i == EngineRecord::Method)
            continue;
        if (i == EngineRecord::Cat_Type)
            Cat_Type->setEditText(values[i]);
        else if (m_fields[static_cast<size_t>(i)]->text() != values[i])
            // A run shows every engine it starts; a field with the same text is not laid out again.
            m_fields[static_cast<size_t>(i)]->setText(values[i]);
    }
    // Method is set last from its stored text: IsPost picks Post, anything else picks Get.
    if (EngineRecord::IsPost(values[EngineRecord::Method]))
        Post->setChecked(true);
    else
        Get->setChecked(true);
    PumpEvents();
}

void TTallix::ShowSelectedEngine()
{
    // Throws EListError when no row is current, as in an empty KeyList.
    const int row = KeyList->currentRow();
    if (row < 0 || row >= KeyList->count())
        throw EListError::outOfBounds(-1);
    ShowEngineRecord(KeyList->item(row)->text());
}

void TTallix::RefreshRecordListView()
{
    const QStringList fields = EditorFields();
    // Updates are held off while all rows change, so the tree repaints once.
    ListView1->setUpdatesEnabled(false);
    for (int r = 0; r < RecordRows::kRowCount; ++r) {
        const int field = RecordRows::FieldOfRow(r);
        // Each row shows the editor's value for its field, or the site name where the row maps to
        // no field; ListView1 must already hold kRowCount top-level items.
        ListView1->topLevelItem(r)->setText(1, field < 0 ? Site_Name->text() : fields[field]);
    }
    ListView1->setUpdatesEnabled(true);
}
