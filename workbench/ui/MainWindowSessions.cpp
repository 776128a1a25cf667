// Pages "Step1 Site Info" and "Step2 Session": sessions, the submit list and the database choice.
#include "workbench/ui/MainWindow.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/FieldColours.h"
#include "platform/IniFile.h"
#include "platform/TextLines.h"
#include "platform/ui/TypingLimit.h"
#include "workbench/DatabaseChoice.h"
#include "workbench/EngineFiles.h"
#include "workbench/EngineRecord.h"
#include "workbench/NameListFile.h"
#include "workbench/SessionFiles.h"
#include "platform/ui/ListItems.h"
#include "platform/ui/WidgetNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// A radio button that reports every mouse release, whichever button, after it has handled it.
class ReleaseReportingRadioButton : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;
    // Called after the base class has handled the release, so the button's checked state is
    // already up to date. An empty function is skipped.
    std::function<void()> onRelease;

protected:
    // This runs on every release, including one that does not change the check. That lets Custom
    // open its file dialog again while it is already checked, which a toggled signal would not do.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QRadioButton::mouseReleaseEvent(event);
        if (onRelease)
            onRelease();
    }
};

// The one style sheet shared by the session lists, built once when the program starts.
const QString kLimeOnBlack = LimeOnBlackStyle(QStringLiteral("QListWidget"));

// The line with the focus; a list that has lines always has one.
int currentLine(const QListWidget *list)
{
    if (list->count() == 0)
        return -1;
    // Any current row outside the list, including -1, gives the first line. For example, 3 lines
    // with currentRow -1 give 0.
    const int row = list->currentRow();
    return row >= 0 && row < list->count() ? row : 0;
}

// Makes the path absolute, removes "." and ".." parts and doubled separators, and uses the
// platform's separators; the result is used for the Loaded label.
QString fullPath(const QString &file)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
}

// keys[i] belongs to edits[i], so both arrays must keep the same 15 entries in the same order.
// "key1" to "key16" map to Key[0] to Key[15]. For example, "key7" gives Key[6], while "key0",
// "key17" or "keyx" give null. Callers treat null as the category box.
QLineEdit *sessionEdit(const TTallix::SessionControls &c, const QString &key)
{
    static const QStringList keys = {
        QStringLiteral("url"),         QStringLiteral("title"),    QStringLiteral("email"),
        QStringLiteral("description"), QStringLiteral("name"),     QStringLiteral("last"),
        QStringLiteral("company"),     QStringLiteral("address1"), QStringLiteral("address2"),
        QStringLiteral("country"),     QStringLiteral("city"),     QStringLiteral("state"),
        QStringLiteral("phone"),       QStringLiteral("fax"),      QStringLiteral("zip")};
    QLineEdit *const edits[] = {c.urllist, c.title,   c.email,    c.Description, c.name,
                                c.LastN,   c.Company, c.Address1, c.Address2,    c.Country,
                                c.City,    c.State,   c.Phone,    c.Fax,         c.Zip};
    const qsizetype at = keys.indexOf(key);
    if (at >= 0)
        return edits[at];
    // None of the listed keys starts with "key", so checking the list first never hides a keyword.
    if (key.startsWith(QLatin1String("key"))) {
        bool ok = false;
        const int n = key.mid(3).toInt(&ok);
        if (ok && n >= 1 && n <= 16)
            return c.Key[static_cast<size_t>(n - 1)];
    }
    return nullptr;
}

} // namespace

// The Ses edits created here are needed by sessionEdit, SiteAddClick and SesListClick, and by
// connectSessionHandlers, which connects Session_Name.
void TTallix::buildSiteInfoPage()
{
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    Panel2 = named(new QFrame(page), "Panel2");
    auto *topBar = new QHBoxLayout(Panel2);
    topBar->setContentsMargins(0, 0, 0, 0);
    SiteAdd = namedButton(Panel2, "SiteAdd", QStringLiteral("Add/Edit"));
    SiteAdd->setToolTip(QStringLiteral("Add/Modifiy Session database"));
    SiteClear = namedButton(Panel2, "SiteClear", QStringLiteral("Clear"));
    SiteClear->setToolTip(QStringLiteral("Clear all input boxes."));
    SiteDel = namedButton(Panel2, "SiteDel", QStringLiteral("Delete"));
    SiteDel->setToolTip(QStringLiteral("Delete selected session."));
    ProxySet = namedButton(Panel2, "ProxySet", QStringLiteral("Proxy Setup"));
    Meta = namedButton(Panel2, "Meta", QStringLiteral("MetaTags"));
    SiteHelp = namedButton(Panel2, "SiteHelp", QStringLiteral("Help"));
    for (QPushButton *b : {SiteAdd, SiteClear, SiteDel, ProxySet, Meta})
        topBar->addWidget(b);
    topBar->addStretch();
    topBar->addWidget(SiteHelp);
    outer->addWidget(Panel2);

    auto *layout = new QHBoxLayout;
    PageControl1 = named(new QTabWidget(page), "PageControl1");
    // The proxy panel shares the tabs' row and stretch; while hidden, the layout gives its room to
    // PageControl1.
    Panel22 = buildProxyPanel(page);
    Panel22->hide();
    auto *listGroup = new QGroupBox(QStringLiteral("Saved Sessions"), page);
    auto *listLayout = new QVBoxLayout(listGroup);
    SesList = named(new QListWidget(listGroup), "SesList");
    SesList->setSelectionMode(QAbstractItemView::SingleSelection);
    SesList->setStyleSheet(kLimeOnBlack);
    listLayout->addWidget(SesList);
    layout->addWidget(listGroup, 1);
    layout->addWidget(PageControl1, 3);
    layout->addWidget(Panel22, 3);
    outer->addLayout(layout, 1);

    // A limit of zero or less leaves typing unlimited; every call on this page passes a positive
    // limit.
    const auto edit = [](QWidget *parent, const char *objectName, int limit) {
        auto *e = named(new QLineEdit(parent), objectName);
        if (limit > 0)
            LimitTyping(e, limit);
        return e;
    };
    const auto blueNote = [](QWidget *parent, const QString &text) {
        auto *note = new QLabel(text, parent);
        note->setStyleSheet(QStringLiteral("color: blue;"));
        note->setWordWrap(true);
        return note;
    };

    TabSheet1 = named(new QWidget, "TabSheet1");
    auto *contact = new QFormLayout(TabSheet1);
    Ses.Session_Name = edit(TabSheet1, "Session_Name", SessionFiles::kMaxNameLength);
    contact->addRow(QStringLiteral("Session Name:"), Ses.Session_Name);
    // The rows are added in table order, so the form shows the fields in this order. Each target
    // pointer receives the edit made for its row.
    const struct
    {
        QLineEdit **target;
        const char *objectName;
        const char *label;
    } contactEdits[] = {{&Ses.email, "email", "Email:"},
                        {&Ses.name, "name", "First Name:"},
                        {&Ses.LastN, "LastN", "Last Name:"},
                        {&Ses.Company, "Company", "Company:"},
                        {&Ses.Address1, "Address1", "Address1:"},
                        {&Ses.Address2, "Address2", "Address2:"},
                        {&Ses.Country, "Country", "Country:"},
                        {&Ses.City, "City", "City:"},
                        {&Ses.State, "State", "State/Prov:"},
                        {&Ses.Phone, "Phone", "Phone:"},
                        {&Ses.Fax, "Fax", "Fax:"},
                        {&Ses.Zip, "Zip", "Postal Code:"}};
    for (const auto &row : contactEdits) {
        *row.target = edit(TabSheet1, row.objectName, 60);
        contact->addRow(QString::fromLatin1(row.label), *row.target);
    }
    Ses.email->setToolTip(QStringLiteral("Use a valid email address or some submissions will fail."));
    contact->addRow(blueNote(
        TabSheet1,
        QStringLiteral("Note:   If you are going to spider a url you do not need to enter a session name!")));
    PageControl1->addTab(TabSheet1, QStringLiteral("Step1/1   Contact Info"));

    TabSheet2 = named(new QWidget, "TabSheet2");
    auto *description = new QVBoxLayout(TabSheet2);
    auto *siteGroup = new QGroupBox(QStringLiteral("Site Info"), TabSheet2);
    auto *siteForm = new QFormLayout(siteGroup);
    Ses.urllist = edit(siteGroup, "urllist", 100);
    Ses.urllist->setToolTip(
        QStringLiteral("Enter the URL that you want to submit.\nExample: http://www.example.com/"));
    siteForm->addRow(QStringLiteral("Site_Url:"), Ses.urllist);
    Ses.title = edit(siteGroup, "title", 60);
    Ses.title->setToolTip(QStringLiteral("This is your sales pitch."));
    siteForm->addRow(QStringLiteral("Title:"), Ses.title);
    // Editable with NoInsert: a typed category stays as the edit text without joining the list.
    // SiteAddClick saves currentText, so it is saved as typed. Index -1 below starts the box
    // empty.
    Ses.catagory = named(new QComboBox(siteGroup), "catagory");
    Ses.catagory->setEditable(true);
    Ses.catagory->setInsertPolicy(QComboBox::NoInsert);
    Ses.catagory->setToolTip(QStringLiteral("Secect a catagory that best describes your site."));
    Ses.catagory->addItems(
        {QStringLiteral("Miscellaneous"),  QStringLiteral("Automotive"),     QStringLiteral("Business"),
         QStringLiteral("Communications"), QStringLiteral("Community"),      QStringLiteral("Computers"),
         QStringLiteral("Consumer"),       QStringLiteral("Education"),      QStringLiteral("Employment"),
         QStringLiteral("Entertainment"),  QStringLiteral("Finance"),        QStringLiteral("Government"),
         QStringLiteral("Health"),         QStringLiteral("Internet"),       QStringLiteral("Manufacturing"),
         QStringLiteral("Media"),          QStringLiteral("Medical"),        QStringLiteral("Miscellaneous"),
         QStringLiteral("News"),           QStringLiteral("Opportunities"),  QStringLiteral("Personal"),
         QStringLiteral("Politics"),       QStringLiteral("Publishing"),     QStringLiteral("Recreation"),
         QStringLiteral("Reference"),      QStringLiteral("Religion"),       QStringLiteral("Sci-Tech"),
         QStringLiteral("Services"),       QStringLiteral("Transportation"), QStringLiteral("Travel"),
         QStringLiteral("Web_Stuff")});
    Ses.catagory->setCurrentIndex(-1);
    siteForm->addRow(QStringLiteral("Category:"), Ses.catagory);
    Ses.Description = edit(siteGroup, "Description", 150);
    Ses.Description->setToolTip(QStringLiteral("A detailed description about your product or services."));
    siteForm->addRow(QStringLiteral("Description:"), Ses.Description);
    description->addWidget(siteGroup);
    auto *keyGroup = new QGroupBox(QStringLiteral("Keywords"), TabSheet2);
    auto *keyGrid = new QGridLayout(keyGroup);
    // Edit k goes to grid row k/4 and column k%4. For example, k = 5 is "Key6" at row 1, column 1,
    // stored in Key[5], which sessionEdit finds for "key6".
    for (int k = 0; k < 16; ++k) {
        const QByteArray keyName = "Key" + QByteArray::number(k + 1);
        QLineEdit *key = edit(keyGroup, keyName.constData(), 150);
        Ses.Key[static_cast<size_t>(k)] = key;
        keyGrid->addWidget(key, k / 4, k % 4);
    }
    description->addWidget(keyGroup);
    description->addWidget(blueNote(
        TabSheet2,
        QStringLiteral("Note:   If you are going to spider a url you only need to select a category, every "
                       "thing              else will be filled in as the spider extracts the info from "
                       "the meta tags.")));
    description->addStretch();
    PageControl1->addTab(TabSheet2, QStringLiteral("Step1/2  Site Description"));
    buildSpiderSheet();

    TabbedNotebook1->addTab(page, QStringLiteral("Step1 Site Info"));
}

void TTallix::buildSessionPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *choice = new QHBoxLayout;
    EngineCk = named(new QRadioButton(QStringLiteral("Search Engines"), page), "EngineCk");
    Drovin = named(new QRadioButton(QStringLiteral("Classifieds/FFA's"), page), "Drovin");
    Drovin->setToolTip(QStringLiteral("Loads FFA database."));
    RadioButton1 = named(new QRadioButton(QStringLiteral("All Engines"), page), "RadioButton1");
    // connectSessionHandlers static_casts Custom back to ReleaseReportingRadioButton, so it must
    // be built as this type.
    Custom = named(new ReleaseReportingRadioButton(QStringLiteral("Custom Database"), page), "Custom");
    Custom->setToolTip(QStringLiteral("Loads your own custom database."));
    Drovin->setChecked(true);
    // Hidden and never focused, but its checked state is still read by BatchClick and set by the
    // database choice handlers.
    Batch = named(new QCheckBox(QStringLiteral("Include batch  Submissions"), page), "Batch");
    Batch->setChecked(true);
    Batch->setFocusPolicy(Qt::NoFocus);
    Batch->hide();
    // ReportBegin reads this once at the start of each run.
    GenReport = named(new QCheckBox(QStringLiteral("Generate Reports"), page), "GenReport");
    GenReport->setChecked(true);
    for (QWidget *w : std::initializer_list<QWidget *>{EngineCk, RadioButton1, Drovin, Custom, GenReport})
        choice->addWidget(w);
    choice->addStretch();
    layout->addLayout(choice);

    PageControl3 = named(new QTabWidget(page), "PageControl3");
    TabSheet8 = named(new QWidget, "TabSheet8");
    auto *sessionsLayout = new QHBoxLayout(TabSheet8);
    auto *savedGroup = new QGroupBox(QStringLiteral("Saved Sessions"), TabSheet8);
    auto *savedLayout = new QVBoxLayout(savedGroup);
    SesList2 = named(new QListWidget(savedGroup), "SesList2");
    SesList2->setToolTip(QStringLiteral("List of saved sessions."));
    savedLayout->addWidget(SesList2);
    auto *submitGroup = new QGroupBox(QStringLiteral("Sessions to submit"), TabSheet8);
    auto *submitLayout = new QVBoxLayout(submitGroup);
    SubList = named(new QListWidget(submitGroup), "SubList");
    SubList->setToolTip(QStringLiteral("List of sessions to submit"));
    submitLayout->addWidget(SubList);
    // Extended selection lets the transfer buttons move several sessions at once.
    for (QListWidget *list : {SesList2, SubList}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setStyleSheet(kLimeOnBlack);
    }
    SpeedButton3 = named(new QPushButton(TabSheet8), "SpeedButton3");
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    SpeedButton3->setToolTip(QStringLiteral("Move selected session to sessions to submit box."));
    SpeedButton4 = named(new QPushButton(TabSheet8), "SpeedButton4");
    SpeedButton4->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    SpeedButton4->setToolTip(QStringLiteral("Remove selected session from submissions to submit box."));
    auto *transfer = new QVBoxLayout;
    transfer->addStretch();
    transfer->addWidget(SpeedButton3);
    transfer->addWidget(SpeedButton4);
    transfer->addStretch();
    sessionsLayout->addWidget(savedGroup);
    sessionsLayout->addLayout(transfer);
    sessionsLayout->addWidget(submitGroup);
    PageControl3->addTab(TabSheet8, QStringLiteral("Session Selection"));

    auto *selection = new QWidget;
    auto *selectionLayout = new QHBoxLayout(selection);
    auto *engineGroup = new QGroupBox(QStringLiteral("Engine Submit List"), selection);
    auto *engineLayout = new QVBoxLayout(engineGroup);
    EngineList = named(new QListWidget(engineGroup), "EngineList");
    EngineList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    engineLayout->addWidget(EngineList);
    auto *excludeGroup = new QGroupBox(QStringLiteral("Engine Ignore List"), selection);
    auto *excludeLayout = new QVBoxLayout(excludeGroup);
    ExcludeList = named(new QListWidget(excludeGroup), "ExcludeList");
    ExcludeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    excludeLayout->addWidget(ExcludeList);
    auto *moves = new QVBoxLayout;
    SpeedButton1 = namedButton(selection, "SpeedButton1", QStringLiteral(">"));
    SpeedButton2 = namedButton(selection, "SpeedButton2", QStringLiteral("<"));
    moves->addStretch();
    moves->addWidget(SpeedButton1);
    moves->addWidget(SpeedButton2);
    moves->addStretch();
    auto *batchGroup = new QGroupBox(QStringLiteral("Batch List"), selection);
    auto *batchLayout = new QVBoxLayout(batchGroup);
    // BatchClick fills ListBox3 with the batch names and Bcount with the engine count.
    ListBox3 = named(new QListWidget(batchGroup), "ListBox3");
    batchLayout->addWidget(ListBox3);
    auto *countGroup = new QGroupBox(QStringLiteral("Engine Count"), selection);
    auto *countLayout = new QVBoxLayout(countGroup);
    Bcount = named(new QLabel(QStringLiteral("0"), countGroup), "Bcount");
    countLayout->addWidget(Bcount);
    selectionLayout->addWidget(engineGroup);
    selectionLayout->addLayout(moves);
    selectionLayout->addWidget(excludeGroup);
    auto *batchColumn = new QVBoxLayout;
    batchColumn->addWidget(batchGroup, 1);
    batchColumn->addWidget(countGroup);
    selectionLayout->addLayout(batchColumn);
    PageControl3->addTab(selection, QStringLiteral("Search Engine Selection"));
    layout->addWidget(PageControl3, 1);

    SessionHelp = namedButton(page, "SessionHelp", QStringLiteral("Help"));
    layout->addWidget(SessionHelp, 0, Qt::AlignRight);
    TabbedNotebook1->addTab(page, QStringLiteral("Step2 Session"));
}

// Every widget connected here must already exist, so both page builders must have run first.
void TTallix::connectSessionHandlers()
{
    connect(SiteAdd, &QPushButton::clicked, this, Guarded(this, &TTallix::SiteAddClick));
    connect(SiteClear, &QPushButton::clicked, this, Guarded(this, &TTallix::SiteClearClick));
    connect(SiteDel, &QPushButton::clicked, this, Guarded(this, &TTallix::SiteDelClick));
    connect(SesList, &QListWidget::itemClicked, this, Guarded(this, &TTallix::SesListClick));
    connect(Ses.Session_Name, &QLineEdit::textChanged, this, Guarded(this, &TTallix::Session_NameChange));

    // A radio button's handler runs when it becomes checked, never for the one already checked.
    const auto whenChecked = [this](QRadioButton *button, void (TTallix::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            // Unchecking is ignored, so moving from Drovin to EngineCk runs only EngineCkClick.
            // These handlers are not wrapped by Guarded, so FailureGuard::Run does that job here.
            if (checked)
                FailureGuard::Run([this, handler] { (this->*handler)(); });
        });
    };
    whenChecked(EngineCk, &TTallix::EngineCkClick);
    whenChecked(Drovin, &TTallix::DrovinClick);
    whenChecked(RadioButton1, &TTallix::RadioButton1Click);
    // onRelease runs after every mouse release on Custom, so CustomMouseUp opens the file dialog
    // even when Custom is already checked.
    static_cast<ReleaseReportingRadioButton *>(Custom)->onRelease = [this] {
        FailureGuard::Run([this] { CustomMouseUp(); });
    };
    connect(Batch, &QCheckBox::toggled, this, Guarded(this, &TTallix::BatchClick));
    // activated fires only on a user's choice, not on the clear, addItems or setEditText calls in
    // FillSchemeNames.
    connect(Cat_Type, &QComboBox::activated, this, Guarded(this, &TTallix::Cat_TypeClick));

    connect(SpeedButton3, &QPushButton::clicked, this, Guarded(this, &TTallix::SpeedButton3Click));
    connect(SpeedButton4, &QPushButton::clicked, this, Guarded(this, &TTallix::SpeedButton4Click));
}

// ---- Sessions ----

QString TTallix::SessionFileName(const QString &sessionName) const
{
    // An empty result means the name cannot form a file name; SiteAddClick and SesListClick test
    // for it.
    return SessionFiles::PathIn(DataPath(QStringLiteral("\\data\\session")), sessionName,
                                QStringLiteral(".vqr"));
}

void TTallix::LoadSessionList()
{
    // m_sessionListRead tells SiteAddClick that SesList already holds the file's names.
    SetListTexts(SesList, NameListFile(DataPath(QStringLiteral("\\data\\session\\session.vqr"))).ReadWhole());
    m_sessionListRead = true;
}

// The checks go in order: reserved name, empty name, then a name that cannot form a path, each
// with its own warning. The session file is written before the name list, and the on-screen lists
// change last.
void TTallix::SiteAddClick()
{
    const QString sessionName = Ses.Session_Name->text();
    if (NameListFile::IsReservedName(sessionName)) {
        Dialogs::Warn(this, QStringLiteral("Invalid Session Name"),
                      QStringLiteral("Sorry that name is being used by this program"));
        return;
    }
    if (sessionName.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("No Session Name"),
                      QStringLiteral("You have no Session_Name to save."));
        return;
    }
    const QString file = SessionFileName(sessionName);
    if (file.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("Char not allowd"),
                      QStringLiteral("Sorry you can not use that char!"));
        return;
    }

    // The list is written whole from SesList: it must hold what the file holds.
    if (!m_sessionListRead) {
        LoadSessionList();
        SetListTexts(SesList2, ListTexts(SesList));
    }
    const NameListFile list(DataPath(QStringLiteral("\\data\\session\\session.vqr")));
    QStringList names = ListTexts(SesList);
    // The file is asked for as many names as SesList holds, for example Names(3) with 3 lines. An
    // empty SesList means the name is new without reading the file.
    const bool exists = !names.isEmpty() && list.Names(static_cast<int>(names.size())).contains(sessionName);
    if (exists) {
        if (!Dialogs::Ask(this, QStringLiteral("Modify Session Name"),
                          QStringLiteral("Session name already exists.\nDo you wish to modify it  ?")))
            return;
    } else {
        // Only the local copy grows here; SesList gets the name once both files are written.
        names.append(sessionName);
    }

    QHash<QString, QString> values;
    for (const QString &key : SessionFiles::SaveKeys()) {
        const QLineEdit *source = sessionEdit(Ses, key);
        // Any save key without a line edit takes the category box's text.
        values.insert(key, source ? source->text() : Ses.catagory->currentText());
    }
    // The folder may have been removed while the program runs: it is made again, as the reports
    // folder is, so that the save does not fail on it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    SessionFiles::WriteSession(file, sessionName, values);
    ++m_sessionsSaved;
    list.Write(names);
    // The lists follow the file only once it is written, so the three copies never disagree.
    if (!exists)
        SesList->addItem(sessionName);
    // SesList2 is rewritten even for a modified session, so it mirrors SesList.
    SetListTexts(SesList2, names);
}

void TTallix::SiteDelClick()
{
    const QString listFile = DataPath(QStringLiteral("\\data\\session\\session.vqr"));
    // The callbacks give DeleteSelectedEntry the name-list writer and the session file path. When
    // it reports false, nothing else changes.
    if (!DeleteSelectedEntry(
            SesList, [&listFile](const QStringList &names) { NameListFile(listFile).Write(names); },
            [this](const QString &name) { return SessionFileName(name); }))
        return;
    SetListTexts(SesList2, ListTexts(SesList));
    // The whole page is cleared, contact fields included. SesListClick then loads the session
    // selected after the delete; with none selected it returns at once.
    ClearSessionPage(false);
    if (SesList->count() > 0)
        SesListClick();
}

void TTallix::SesListClick()
{
    // With several rows selected, only the first is loaded.
    const QList<int> selected = SelectedRows(SesList);
    if (selected.isEmpty())
        return;
    PageControl1->setCurrentWidget(TabSheet2);
    const QString sessionName = SesList->item(selected.first())->text();
    Ses.Session_Name->setText(sessionName);
    // A name that cannot form a path (a damaged list) loads as an empty session.
    const QString file = SessionFileName(sessionName);
    // A key missing from the file gives an empty string, so every field is overwritten. The
    // category goes through setEditText, so a category not in the list still shows.
    const QHash<QString, QString> values =
        file.isEmpty() ? QHash<QString, QString>() : SessionFiles::ReadSession(file, sessionName);
    for (const QString &key : SessionFiles::SaveKeys()) {
        if (QLineEdit *target = sessionEdit(Ses, key))
            target->setText(values.value(key));
        else
            Ses.catagory->setEditText(values.value(key));
    }
}

void TTallix::SiteClearClick() { ClearSessionPage(false); }

// With fromSpider true, only the URL, title, description and keywords are cleared; contact details
// and category stay.
void TTallix::ClearSessionPage(bool fromSpider)
{
    for (QLineEdit *e : {Ses.urllist, Ses.title, Ses.Description})
        e->clear();
    for (QLineEdit *e : Ses.Key)
        e->clear();
    if (fromSpider)
        return;
    for (QLineEdit *e : {Ses.email, Ses.name, Ses.LastN, Ses.Company, Ses.Address1, Ses.Address2, Ses.City,
                         Ses.State, Ses.Phone, Ses.Fax, Ses.Zip, Ses.Country})
        e->clear();
    Ses.catagory->setEditText(QString());
}

// This only warns on each change; the typed slash or backslash stays in the field.
void TTallix::Session_NameChange()
{
    const QString text = Ses.Session_Name->text();
    if (text.contains(u'/') || text.contains(u'\\'))
        Dialogs::Warn(this, QStringLiteral("Char not allowd"),
                      QStringLiteral("Sorry you can not use that char!"));
}

// ---- Database choice ----

void TTallix::DropIgnoredEngines()
{
    // KeyList is set to the same kept names, so both lists lose every ignored engine.
    const QStringList kept = DatabaseChoice::WithoutIgnored(ListTexts(EngineList), ListTexts(ExcludeList));
    SetListTexts(EngineList, kept);
    SetListTexts(KeyList, kept);
}

void TTallix::ShowSchemeCategories()
{
    // Without a CategoryTable the category text is emptied.
    const QStringList categories =
        CategoryTable ? CategoryTable->ReadSection(Cat_Type->currentText()) : QStringList();
    Cat_List->setPlainText(categories.join(u'\n'));
}

void TTallix::FillSchemeNames()
{
    // The text is kept across the clear and put back after the scheme names are reloaded.
    const QString text = Cat_Type->currentText();
    Cat_Type->clear();
    if (CategoryTable)
        Cat_Type->addItems(CategoryTable->ReadSection(QStringLiteral("CatType")));
    Cat_Type->setEditText(text);
}

void TTallix::Cat_TypeClick() { ShowSchemeCategories(); }

// The batch file is read even with Batch unchecked, so ListBox3 always shows its names. For
// example, 120 engines and 30 batch targets give 150 when checked and 120 when not.
void TTallix::BatchClick()
{
    const DatabaseChoice::BatchList batches =
        DatabaseChoice::ReadBatchList(DataPath(QStringLiteral("\\data\\batch.vqr")));
    SetListTexts(ListBox3, batches.names);
    const int extra = Batch->isChecked() ? batches.targets : 0;
    Bcount->setText(QString::number(KeyList->count() + extra));
}

// The load happens only while EngineCk is checked.
void TTallix::EngineCkClick()
{
    if (EngineCk->isChecked()) {
        const QString file = DataPath(QStringLiteral("\\data\\engines.vqc"));
        m_engineDatabase.SetSorted(true);
        LoadScrambledList(file, m_engineDatabase);
        LoadedIsMerged = false;
        Loaded->setText(fullPath(file));
        SetListTexts(KeyList, m_engineDatabase.SortedNames());
        SetListTexts(EngineList, m_engineDatabase.SortedNames());
    }
    // Unchecking Batch runs BatchClick through its toggled signal only when the state changes; the
    // explicit call below covers the case where it was already unchecked.
    Batch->setChecked(false);
    // The count includes ignored engines; the run's bar maxima take them off again.
    BatchClick();
    DropIgnoredEngines();
}

// The first engine is selected and shown so that the record editor matches the new database.
// EngineList then copies KeyList before ignored engines are dropped.
void TTallix::DrovinClick()
{
    Batch->setChecked(true);
    const QString file = DataPath(QStringLiteral("\\data\\data.vqc"));
    m_engineDatabase.SetSorted(true);
    LoadScrambledList(file, m_engineDatabase);
    LoadedIsMerged = false;
    Loaded->setText(fullPath(file));
    SetListTexts(KeyList, m_engineDatabase.SortedNames());
    ClearEngineFields();
    if (KeyList->count() > 0) {
        KeyList->setCurrentRow(0);
        ShowSelectedEngine();
    }
    SetListTexts(EngineList, ListTexts(KeyList));
    ShowSchemeCategories();
    FillSchemeNames();
    // The count includes ignored engines; the run's bar maxima take them off again.
    BatchClick();
    DropIgnoredEngines();
}

// The search engines are merged and listed before the second file is read. If that read throws,
// they stay loaded with ignored engines dropped, and the error is passed on.
void TTallix::RadioButton1Click()
{
    QStringList part;
    LoadScrambledList(DataPath(QStringLiteral("\\data\\engines.vqc")), part);
    LoadedIsMerged = true;
    m_engineDatabase.SetSorted(true);
    m_engineDatabase.Clear();
    QStringList names;
    // The lists are sorted like list boxes: a name present in both files stands twice.
    const auto merge = [&](const QStringList &lines) {
        for (const QString &line : lines) {
            names.append(EngineRecord::NameOf(line));
            m_engineDatabase.Add(line);
        }
        // All names so far are sorted again on each merge. Being stable, the sort keeps a name
        // found in both files in load order, the search engine's entry first.
        std::stable_sort(names.begin(), names.end(), [this](const QString &a, const QString &b) {
            return m_engineDatabase.Compare(a, b) < 0;
        });
        SetListTexts(KeyList, names);
        SetListTexts(EngineList, names);
    };
    merge(part);
    try {
        LoadScrambledList(DataPath(QStringLiteral("\\data\\data.vqc")), part);
    } catch (...) {
        // The search engines alone stay loaded; an ignored one must still not be submitted.
        DropIgnoredEngines();
        throw;
    }
    merge(part);
    Batch->setChecked(true);
    // The count includes ignored engines; the run's bar maxima take them off again.
    BatchClick();
    DropIgnoredEngines();
}

void TTallix::CustomMouseUp()
{
    const QString file = Dialogs::OpenFileName(this, QStringLiteral("Open"),
                                               DataPath(QStringLiteral("\\data\\custom\\custom.vqr")),
                                               QStringLiteral("Database files (*.VQR *.CQV *.vqr *.cqv)"));
    // A cancelled dialog keeps the loaded database and only drops ignored engines.
    if (file.isEmpty()) {
        DropIgnoredEngines();
        return;
    }
    // The file name decides whether the file is read as scrambled or as plain text lines.
    const QStringList lines = EngineFiles::IsScrambledCustomName(file)
                                  ? EngineFiles::LoadScrambledLines(file)
                                  : TextLines::Split(TextLines::ReadFile(file));
    m_engineDatabase.SetSorted(true);
    m_engineDatabase.SetLines(lines);
    LoadedIsMerged = false;
    Loaded->setText(QDir::toNativeSeparators(file));
    SetListTexts(KeyList, m_engineDatabase.SortedNames());
    ClearEngineFields();
    if (KeyList->count() > 0) {
        KeyList->setCurrentRow(0);
        ShowSelectedEngine();
    }
    Batch->setChecked(false);
    SetListTexts(EngineList, ListTexts(KeyList));
    ShowSchemeCategories();
    FillSchemeNames();
    // The count includes ignored engines; the run's bar maxima take them off again.
    BatchClick();
    DropIgnoredEngines();
}

// ---- Submit list ----

void TTallix::SpeedButton3Click()
{
    // This is negative only when SesList2 is empty.
    const int current = currentLine(SesList2);
    if (current < 0) {
        Dialogs::Warn(this, QStringLiteral("No Item"),
                      QStringLiteral("You have not selected an item to Transfer"));
        return;
    }
    const QList<int> selected = SelectedRows(SesList2);
    // The question is about a line that is added: the current one, unless it is left out of a
    // selection, then the first selected one.
    const int asked = selected.isEmpty() || selected.contains(current) ? current : selected.first();
    // For example, with rows 2 and 4 selected and current row 3, the question is about row 2; with
    // current row 4, about row 4; with nothing selected, about the current row.
    const QString askedName = SesList2->item(asked)->text();
    for (int i = 0; i < SubList->count(); ++i) {
        if (SubList->item(i)->text() != askedName)
            continue;
        // The question is asked once for each copy of the name already in SubList; any "no" adds
        // nothing.
        if (!Dialogs::Ask(
                this, QStringLiteral("Duplicate Session Name"),
                QStringLiteral("Session name already exists.\n Do you wish to add the same url  ?\n\" Tip  "
                               "Duplicate submissions\n will often get rejected.\"")))
            return;
    }
    // The warning comes when more than 50 sessions are selected, or when the submit list already
    // holds more than 50.
    if (selected.size() > 50 || SubList->count() > 50) {
        if (!Dialogs::Ask(
                this, QStringLiteral("Spam Warning!"),
                QStringLiteral("Warning!!.\n Submitting large batches can be concidered spaming\n\"Tip: "
                               "Try spacing out your submission in smaller batches.\"\n Do you wish to "
                               "continue adding sessions  ?")))
            return;
    }
    // With nothing selected, only the current line is added.
    if (selected.isEmpty()) {
        SubList->addItem(askedName);
        return;
    }
    for (const int row : selected)
        SubList->addItem(SesList2->item(row)->text());
}

void TTallix::SpeedButton4Click()
{
    // If lines exist but none is selected, nothing is removed and no warning is shown.
    if (currentLine(SubList) < 0) {
        Dialogs::Warn(this, QStringLiteral("No Item"),
                      QStringLiteral("You have not selected an item to Remove"));
        return;
    }
    const QList<int> selected = SelectedRows(SubList);
    // Taking rows from the back keeps the rows still to be taken at their indices, as long as the
    // rows come in rising order.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        delete SubList->takeItem(*it);
}
