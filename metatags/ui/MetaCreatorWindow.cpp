/*
 * Builds and runs the META tag creator window: one tab to edit tag sets and pick tags, one to view
 * the built block and the document it goes into, and a help tab. Each tag set is saved as its own
 * .tag file under data/meta, its name kept in SesList and in the meta.vqr name list; fieldControl
 * maps each file key to its widget so Fields and SetFields move values between controls and
 * TagSet. Button1Click builds the block into Memo2, then injects it into the document already in
 * SourceBox or starts a download whose file, held in m_download, is shared by FetchDocument,
 * HttpgetRequestDone, releaseDownload and the destructor. All data paths hang off Path2's text,
 * which must be set before any file is used.
 */
#include "metatags/ui/MetaCreatorWindow.h"

#include "colormemo/ui/ColorMemo.h"
#include "colormemo/ui/MemoPresets.h"
#include "metatags/MetaBlock.h"
#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/FieldColours.h"
#include "platform/ui/HtmlView.h"
#include "platform/HttpCli.h"
#include "platform/ui/ListItems.h"
#include "platform/ui/MemoText.h"
#include "platform/TextLines.h"
#include "platform/ui/TypingLimit.h"
#include "platform/ui/WidgetNames.h"
#include "workbench/NameListFile.h"
#include "workbench/ProxySettings.h"
#include "workbench/SessionFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One style built once and applied to every line edit, combo, list and comment memo made here.
const QString kLimeOnBlack = LimeOnBlackStyle(QStringLiteral("*"));
// File-dialog filter shared by opening and saving HTML documents; the last entry lets any file be
// chosen.
const QString kHtmlFilter =
    QStringLiteral("HTML (html,htm) (*.htm*);;(shtml,shtm) (*.shtm*);;All files (*.*) (*)");

// Creates a named, styled line edit; a limit of 0 or less leaves typing unbounded, as for
// Session_Name.
QLineEdit *edit(QWidget *parent, const char *name, int limit)
{
    auto *e = named(new QLineEdit(parent), name);
    if (limit > 0)
        LimitTyping(e, limit);
    e->setStyleSheet(kLimeOnBlack);
    return e;
}

// Creates an editable named combo whose typed text is never added to its items; index -1 and
// cleared text make it start blank, so an untouched field reads as empty text.
QComboBox *combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = named(new QComboBox(parent), name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    c->setStyleSheet(kLimeOnBlack);
    return c;
}

// Lists the numbers from `from` to `to` inclusive as text, e.g. numbers(1, 31) gives "1" through
// "31"; from greater than to gives an empty list.
QStringList numbers(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(QString::number(i));
    return out;
}

// Radio buttons of one group cannot all be unchecked while they exclude each other.
void uncheck(QRadioButton *radio)
{
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    // Exclusivity is restored so that later clicks on one radio button of the group uncheck the
    // other again.
    radio->setAutoExclusive(true);
}

} // namespace

TMeta_Creator::TMeta_Creator(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Meta_Creator"));
    setWindowTitle(QStringLiteral("Meta_Creator"));
    resize(760, 560);

    auto *layout = new QVBoxLayout(this);
    TabbedNotebook1 = named(new QTabWidget(this), "TabbedNotebook1");
    layout->addWidget(TabbedNotebook1);
    TabbedNotebook1->addTab(buildCreationPage(), QStringLiteral("Meta tag creation"));
    TabbedNotebook1->addTab(buildViewerPage(), QStringLiteral("Meta tag Viewer"));
    // Created without a parent; addTab places it in the tab widget, which then owns it.
    Help1 = named(new HtmlView, "Help1");
    TabbedNotebook1->addTab(Help1, QStringLiteral("Help"));

    Path2 = named(new QLineEdit(this), "Path2");
    Path2->hide();

    // The HTTP client must exist before connectHandlers, which connects its signals along with
    // those of every widget built above.
    Httpget = named(new THttpCli(this), "Httpget");
    connectHandlers();
}

TMeta_Creator::~TMeta_Creator()
{
    // The response sink is cleared before the download file is closed, removed and freed, so the
    // client no longer refers to it.
    Httpget->SetResponseSink(nullptr);
    releaseDownload(true);
}

// The creation tab: the saved-tag list on the left with stretch 1 and, with stretch 3, the button
// bar above the three step sheets.
QWidget *TMeta_Creator::buildCreationPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);

    auto *saved = new QGroupBox(QStringLiteral("Saved Tags"), page);
    auto *savedLayout = new QVBoxLayout(saved);
    SesList = named(new QListWidget(saved), "SesList");
    // Single selection, as SesListClick loads the first selected entry only.
    SesList->setSelectionMode(QAbstractItemView::SingleSelection);
    SesList->setStyleSheet(kLimeOnBlack);
    savedLayout->addWidget(SesList);
    layout->addWidget(saved, 1);

    auto *right = new QVBoxLayout;
    Panel2 = named(new QWidget(page), "Panel2");
    auto *bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(0, 0, 0, 0);
    SiteAdd = namedButton(Panel2, "SiteAdd", QStringLiteral("Add/Edit"));
    MetaClear = namedButton(Panel2, "MetaClear", QStringLiteral("Clear"));
    SiteDel = namedButton(Panel2, "SiteDel", QStringLiteral("Delete"));
    SiteOpen = namedButton(Panel2, "SiteOpen", QStringLiteral("Import  Session"));
    for (QPushButton *b : {SiteAdd, MetaClear, SiteDel, SiteOpen})
        bar->addWidget(b);
    bar->addStretch();
    right->addWidget(Panel2);

    PageControl1 = named(new QTabWidget(page), "PageControl1");
    PageControl1->addTab(buildCommonTagsSheet(), QStringLiteral("Step1 Common Tags"));
    PageControl1->addTab(buildAdvancedTagsSheet(), QStringLiteral("Step2 Advanced Tags"));
    PageControl1->addTab(buildCreationSheet(), QStringLiteral("Step3 Meta Tag Creation"));
    right->addWidget(PageControl1, 1);
    layout->addLayout(right, 3);
    return page;
}

QWidget *TMeta_Creator::buildCommonTagsSheet()
{
    TabSheet1 = named(new QWidget, "TabSheet1");
    auto *layout = new QVBoxLayout(TabSheet1);
    auto *nameForm = new QFormLayout;
    // Session_Name has no typing limit; its text is both the set's name and the base of its file
    // name.
    Session_Name = edit(TabSheet1, "Session_Name", 0);
    nameForm->addRow(QStringLiteral("Tag Names"), Session_Name);
    layout->addLayout(nameForm);

    auto *common = new QGroupBox(QStringLiteral("Common Tags"), TabSheet1);
    auto *form = new QFormLayout(common);
    title = edit(common, "title", 60);
    form->addRow(QStringLiteral("Title"), title);
    Description = edit(common, "Description", 150);
    form->addRow(QStringLiteral("Description"), Description);
    Key1 = edit(common, "Key1", 150);
    form->addRow(QStringLiteral("Keywords:"), Key1);
    // The comment memo's lines become the HTML comments written after the head.
    Comment = named(new QPlainTextEdit(common), "Comment");
    Comment->setStyleSheet(kLimeOnBlack);
    form->addRow(QStringLiteral("Comments"), Comment);
    layout->addWidget(common, 1);

    // InfoLabel carries the fetch status lines written by FetchDocument and downloadFailed.
    InfoLabel = named(new QLabel(TabSheet1), "InfoLabel");
    layout->addWidget(InfoLabel);
    return TabSheet1;
}

QWidget *TMeta_Creator::buildAdvancedTagsSheet()
{
    TabSheet2 = named(new QWidget, "TabSheet2");
    auto *form = new QFormLayout(TabSheet2);
    Author = edit(TabSheet2, "Author", 60);
    form->addRow(QStringLiteral("Author:"), Author);
    Copyright = edit(TabSheet2, "Copyright", 60);
    form->addRow(QStringLiteral("Copyright:"), Copyright);
    Creator = edit(TabSheet2, "Creator", 60);
    form->addRow(QStringLiteral("Creator:"), Creator);
    Publisher = edit(TabSheet2, "Publisher", 60);
    form->addRow(QStringLiteral("Publisher:"), Publisher);
    Ownere = edit(TabSheet2, "Ownere", 60);
    form->addRow(QStringLiteral("Owner (email):"), Ownere);

    // The advanced fields are editable combos: the items are suggestions and any typed text is
    // saved and built as it stands.
    Distribution = combo(TabSheet2, "Distribution", {QStringLiteral("Global"), QStringLiteral("Local")});
    form->addRow(QStringLiteral("Distribution:"), Distribution);
    Rating = combo(TabSheet2, "Rating",
                   {QStringLiteral("General"), QStringLiteral("Mature"), QStringLiteral("14 years"),
                    QStringLiteral("Restricted")});
    form->addRow(QStringLiteral("Rating:"), Rating);
    Revisit = combo(TabSheet2, "Revisit",
                    {QStringLiteral("7 Days"), QStringLiteral("14 Days"), QStringLiteral("30 Days"),
                     QStringLiteral("60 Days")});
    form->addRow(QStringLiteral("Revisit:"), Revisit);
    // EDay, EDate, EMonth and EYear give the parts of the Expires date that BuildMetaBlock joins
    // into one line.
    EDay = combo(TabSheet2, "EDay",
                 {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wen"), QStringLiteral("Thu"),
                  QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")});
    form->addRow(QStringLiteral("Expires Day:"), EDay);
    EDate = combo(TabSheet2, "EDate", numbers(1, 31));
    form->addRow(QStringLiteral("Date:"), EDate);
    EMonth =
        combo(TabSheet2, "EMonth",
              {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
               QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
               QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")});
    form->addRow(QStringLiteral("Month:"), EMonth);
    EYear = combo(TabSheet2, "EYear", numbers(1999, 2010));
    form->addRow(QStringLiteral("Year:"), EYear);
    // 22 charset names in all: two, then ISO-8859-1 through ISO-8859-9, then eleven more.
    QStringList charsets = {QStringLiteral("GB2312"), QStringLiteral("US-ASCII")};
    for (int i = 1; i <= 9; ++i)
        charsets.append(QStringLiteral("ISO-8859-%1").arg(i));
    charsets << QStringLiteral("ISO-2022-JP") << QStringLiteral("ISO-2022-JP-2")
             << QStringLiteral("ISO-2022-KR") << QStringLiteral("SHIFT_JIS") << QStringLiteral("EUC-KR")
             << QStringLiteral("BIG5") << QStringLiteral("KOI8-R") << QStringLiteral("KSC_5601")
             << QStringLiteral("HZ-GB-2312") << QStringLiteral("JIS_X0208") << QStringLiteral("UTF-8");
    Charset = combo(TabSheet2, "Charset", charsets);
    form->addRow(QStringLiteral("Charset:"), Charset);
    Language = combo(TabSheet2, "Language",
                     {QStringLiteral("en-CA"), QStringLiteral("en-GB"), QStringLiteral("en-US"),
                      QStringLiteral("fr"), QStringLiteral("de")});
    form->addRow(QStringLiteral("Language:"), Language);
    Robots = combo(TabSheet2, "Robots",
                   {QStringLiteral("NoIndex"), QStringLiteral("All"), QStringLiteral("Index"),
                    QStringLiteral("NoFollow")});
    form->addRow(QStringLiteral("Robots:"), Robots);
    return TabSheet2;
}

QWidget *TMeta_Creator::buildCreationSheet()
{
    // The build sheet: the choice of a document to inject into, and the check boxes that pick
    // which tags the block carries.
    TabSheet6 = named(new QWidget, "TabSheet6");
    auto *layout = new QVBoxLayout(TabSheet6);

    auto *inject =
        new QGroupBox(QStringLiteral("Inject Meta Tags into html doc or just Meta Tags"), TabSheet6);
    auto *injectLayout = new QGridLayout(inject);
    SelectDoc = named(new QCheckBox(QStringLiteral("Inject Document Yes/No"), inject), "SelectDoc");
    injectLayout->addWidget(SelectDoc, 0, 0, 1, 2);
    OnlineDoc = named(new QRadioButton(QStringLiteral("Document Online        Url:"), inject), "OnlineDoc");
    // Both source choices and their inputs stay disabled until SelectDoc is checked;
    // SelectDocClick, OnlineDocClick and LoadDocClick switch them.
    OnlineDoc->setEnabled(false);
    injectLayout->addWidget(OnlineDoc, 1, 0);
    urllist = edit(inject, "urllist", 100);
    // The URL field starts with the scheme already typed, and its text is saved with the tag set
    // under "url".
    urllist->setText(QStringLiteral("http://"));
    urllist->setEnabled(false);
    injectLayout->addWidget(urllist, 1, 1);
    LoadDoc = named(new QRadioButton(QStringLiteral("Load Document From File"), inject), "LoadDoc");
    LoadDoc->setEnabled(false);
    injectLayout->addWidget(LoadDoc, 2, 0);
    FileDoc = namedButton(inject, "FileDoc", QStringLiteral("Select an html document to inject"));
    FileDoc->setEnabled(false);
    injectLayout->addWidget(FileDoc, 2, 1);
    layout->addWidget(inject);

    auto *select = new QGroupBox(QStringLiteral("Select Meta tags to use"), TabSheet6);
    auto *grid = new QGridLayout(select);
    const struct
    {
        // Each entry gives the member to fill, its object name and its caption.
        QCheckBox **target;
        const char *name;
        const char *caption;
    } checks[] = {{&DescriptionCk, "DescriptionCk", "Description"},
                  {&KeywordsCk, "KeywordsCk", "Keywords"},
                  {&AuthorCk, "AuthorCk", "Author"},
                  {&CreatorCk, "CreatorCk", "Creator"},
                  {&RobotsCk, "RobotsCk", "Robots"},
                  {&CopyrightCk, "CopyrightCk", "Copyright"},
                  {&PublisherCk, "PublisherCk", "Publisher"},
                  {&DistributionCk, "DistributionCk", "Distribution"},
                  {&RatingCk, "RatingCk", "Rating"},
                  {&CharsetCk, "CharsetCk", "Charset"},
                  {&OwnerCk, "OwnerCk", "Owner (email)"},
                  {&LanguageCk, "LanguageCk", "Language"},
                  {&ExpiresCk, "ExpiresCk", "Expires"},
                  {&RevisitCk, "RevisitCk", "Revisit"}};
    int at = 0;
    for (const auto &check : checks) {
        *check.target = named(new QCheckBox(QString::fromLatin1(check.caption), select), check.name);
        // Three boxes per row: entry 7 lands at row 2, column 1, and the 14 boxes fill rows 0 to
        // 4.
        grid->addWidget(*check.target, at / 3, at % 3);
        ++at;
    }
    Button1 = namedButton(select, "Button1", QStringLiteral("Build Meta Tags"));
    // With at now 14 the button goes to row 14/3 + 1 = 5, spanning all three columns below the
    // last row of boxes.
    grid->addWidget(Button1, at / 3 + 1, 0, 1, 3);
    layout->addWidget(select);
    layout->addStretch();
    return TabSheet6;
}

// The viewer tab: the block in Memo2 above the document in SourceBox, which gets twice the height,
// with SaveAs, Abort and the status label under the document.
QWidget *TMeta_Creator::buildViewerPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *blockGroup = new QGroupBox(QStringLiteral("Meta Tag Viewer"), page);
    auto *blockLayout = new QVBoxLayout(blockGroup);
    Memo2 = new TColorMemo(blockGroup);
    SetupMetaBlockMemo(*Memo2);
    blockLayout->addWidget(Memo2);
    layout->addWidget(blockGroup, 1);

    auto *documentGroup = new QGroupBox(QStringLiteral("Meta tag Injected document Viewer"), page);
    auto *documentLayout = new QVBoxLayout(documentGroup);
    SourceBox = new TColorMemo(documentGroup);
    SetupMetaSourceMemo(*SourceBox);
    documentLayout->addWidget(SourceBox, 1);
    auto *bar = new QHBoxLayout;
    FileSave = namedButton(documentGroup, "FileSave", QStringLiteral("SaveAs"));
    // SaveAs is the default button; Abort is enabled by Button1Click when a download starts and
    // disabled again when it ends or fails.
    FileSave->setDefault(true);
    Abort = namedButton(documentGroup, "Abort", QStringLiteral("Abort"));
    Abort->setEnabled(false);
    // Label11 shows the download's progress: Connecting, Connected, Downloading with a byte count,
    // Done or Failed.
    Label11 = named(new QLabel(documentGroup), "Label11");
    bar->addWidget(FileSave);
    bar->addWidget(Abort);
    bar->addWidget(new QLabel(QStringLiteral("Status:"), documentGroup));
    bar->addWidget(Label11, 1);
    documentLayout->addLayout(bar);
    layout->addWidget(documentGroup, 2);
    return page;
}

void TMeta_Creator::connectHandlers()
{
    // Each slot reaches its handler through Guarded, the three HTTP client signals that drive the
    // download included.
    connect(SiteAdd, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::SiteAddClick));
    connect(SesList, &QListWidget::itemClicked, this, Guarded(this, &TMeta_Creator::SesListClick));
    connect(MetaClear, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::MetaClearClick));
    connect(SiteDel, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::SiteDelClick));
    connect(SiteOpen, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::SiteOpenClick));
    connect(SelectDoc, &QCheckBox::toggled, this, Guarded(this, &TMeta_Creator::SelectDocClick));
    connect(OnlineDoc, &QRadioButton::toggled, this, Guarded(this, &TMeta_Creator::OnlineDocClick));
    connect(LoadDoc, &QRadioButton::toggled, this, Guarded(this, &TMeta_Creator::LoadDocClick));
    connect(FileDoc, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::FileDocClick));
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::Button1Click));
    connect(Abort, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::AbortClick));
    connect(FileSave, &QPushButton::clicked, this, Guarded(this, &TMeta_Creator::FileSaveClick));
    connect(Httpget, &THttpCli::OnHeaderBegin, this, Guarded(this, &TMeta_Creator::HttpgetHeaderBegin));
    connect(Httpget, &THttpCli::OnDocData, this, Guarded(this, &TMeta_Creator::HttpgetDocData));
    connect(Httpget, &THttpCli::OnRequestDone, this, Guarded(this, &TMeta_Creator::HttpgetRequestDone));
}

void TMeta_Creator::FormCreate(const QWidget *mainWindow)
{
    // Only when the main window carries a proxy panel are its settings applied to the HTTP client;
    // otherwise the client is left as it is.
    if (const auto proxy = ProxySettings::OnPanel(mainWindow))
        proxy->ApplyTo(*Httpget);
}

// ---- Tag sets ----

QString TMeta_Creator::programPath(const QString &relative) const
{
    // Appends the relative part to the program folder held in Path2 and turns the separators into
    // the platform's own.
    return QDir::toNativeSeparators(Path2->text() + relative);
}

QString TMeta_Creator::tagSetFile(const QString &name) const
{
    // Callers take an empty result as a name that cannot form a file name, as SiteAddClick's
    // character warning and SesListClick show.
    return SessionFiles::PathIn(programPath(QStringLiteral("/data/meta")), name, QStringLiteral(".tag"));
}

// meta.vqr holds the list of saved tag-set names, next to the .tag files themselves.
QString TMeta_Creator::nameListFile() const { return programPath(QStringLiteral("/data/meta/meta.vqr")); }

void TMeta_Creator::writeNameList(const QStringList &names) const
{
    // Hands the whole list, in its order, to NameListFile for writing.
    NameListFile(nameListFile()).Write(names);
}

QWidget *TMeta_Creator::fieldControl(const QString &key) const
{
    // The 19 pairs cover each key of TagSetFile::Keys(); "url" maps to urllist, so the document
    // URL is saved with the set.
    const std::pair<const char *, QWidget *> controls[] = {{"url", urllist},
                                                           {"title", title},
                                                           {"author", Author},
                                                           {"description", Description},
                                                           {"copyright", Copyright},
                                                           {"creator", Creator},
                                                           {"publisher", Publisher},
                                                           {"distribution", Distribution},
                                                           {"rating", Rating},
                                                           {"revisit", Revisit},
                                                           {"day", EDay},
                                                           {"date", EDate},
                                                           {"month", EMonth},
                                                           {"year", EYear},
                                                           {"charset", Charset},
                                                           {"key1", Key1},
                                                           {"owner", Ownere},
                                                           {"language", Language},
                                                           {"robots", Robots}};
    for (const auto &[name, control] : controls)
        if (key == QLatin1String(name))
            return control;
    // A key without a control gives null, which both qobject_cast tests in Fields and SetFields
    // pass over.
    return nullptr;
}

TagSet TMeta_Creator::Fields() const
{
    TagSet set;
    for (const QString &key : TagSetFile::Keys()) {
        const QWidget *control = fieldControl(key);
        // Line edits give their text, combos their current text, which for these editable boxes
        // includes typed text not in the items.
        if (const auto *e = qobject_cast<const QLineEdit *>(control))
            set.values.insert(key, e->text());
        else if (const auto *c = qobject_cast<const QComboBox *>(control))
            set.values.insert(key, c->currentText());
    }
    // The comment goes through MemoLines, so a trailing line break does not become an extra empty
    // comment line.
    set.comment = MemoLines::Split(MemoText(*Comment));
    return set;
}

void TMeta_Creator::SetFields(const TagSet &set)
{
    for (const QString &key : TagSetFile::Keys()) {
        QWidget *control = fieldControl(key);
        // For combos setEditText shows a stored value even when it is not one of the items; a key
        // missing from the set empties its control.
        if (auto *e = qobject_cast<QLineEdit *>(control))
            e->setText(set.value(key));
        else if (auto *c = qobject_cast<QComboBox *>(control))
            c->setEditText(set.value(key));
    }
    // Joining puts an empty final line back as a trailing break.
    Comment->setPlainText(MemoLines::Join(set.comment));
}

void TMeta_Creator::SiteAddClick()
{
    // The checks run in order: a name the program reserves, an empty name, then a name that forms
    // no path; each warns and saves nothing.
    const QString name = Session_Name->text();
    if (NameListFile::IsReservedName(name)) {
        Dialogs::Warn(this, QStringLiteral("Invalid Tag Name"),
                      QStringLiteral("Sorry that name is being used by this program"));
        return;
    }
    if (name.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("No Tag Name"), QStringLiteral("You have no Tag to save."));
        return;
    }
    const QString file = tagSetFile(name);
    if (file.isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("Invalid Tag Name"),
                      QStringLiteral("Sorry you can not use that char!"));
        return;
    }

    // The names shown in SesList are the list that is extended and written back.
    QStringList names = ListTexts(SesList);
    // Whether the name exists is asked of the name-list file, given the count of entries shown;
    // with an empty list the name counts as new without reading the file.
    const bool exists =
        !names.isEmpty() && NameListFile(nameListFile()).Names(static_cast<int>(names.size())).contains(name);
    if (exists) {
        if (!Dialogs::Ask(this, QStringLiteral("Modify Session Tag Name"),
                          QStringLiteral("Tag name already exists.\nDo you wish to modify it  ?")))
            return;
    } else {
        // A new name goes to the end; an existing one keeps its place and its set is overwritten
        // once the user agrees.
        names.append(name);
    }
    // The tag file is written first; if that write throws, neither the name list nor SesList
    // changes.
    TagSetFile::Write(file, name, Fields());
    writeNameList(names);
    // The list shows the name only once both files hold it.
    if (!exists)
        SesList->addItem(name);
}

void TMeta_Creator::SesListClick()
{
    // Only the first selected row is loaded; with none selected nothing changes.
    const QList<int> selected = SelectedRows(SesList);
    if (selected.isEmpty())
        return;
    const QString name = SesList->item(selected.first())->text();
    Comment->clear();
    // Session_Name takes the clicked name, so a later Add/Edit saves under it.
    Session_Name->setText(name);
    // A name that cannot form a path (a damaged list) loads as a missing file does.
    const QString file = tagSetFile(name);
    TagSet set;
    // Matches what Read gives for a missing file: empty fields and one empty comment line.
    if (file.isEmpty())
        set.comment = QStringList{QString()};
    else
        set = TagSetFile::Read(file, name);
    SetFields(set);
}

// An empty TagSet empties every mapped field and, as MemoLines::Join of no lines is empty, the
// comment memo.
void TMeta_Creator::MetaClearClick() { SetFields(TagSet()); }

void TMeta_Creator::SiteDelClick()
{
    // DeleteSelectedEntry gets a writer for the remaining names and the mapping from name to tag
    // file; when it reports no deletion the fields stay as they are.
    if (!DeleteSelectedEntry(
            SesList, [this](const QStringList &names) { writeNameList(names); },
            [this](const QString &name) { return tagSetFile(name); }))
        return;
    // After a deletion the fields are cleared, then reloaded from an entry that is still selected,
    // if there is one.
    MetaClearClick();
    if (SesList->count() > 0)
        SesListClick();
}

void TMeta_Creator::SiteOpenClick()
{
    // The session folder also holds the list of session names, which is no session.
    const QString list = QStringLiteral("session.vqr");
    const QString file =
        Dialogs::OpenFileName(this, QStringLiteral("Open"), programPath(QStringLiteral("/data/session/")),
                              QStringLiteral("Database files (*.VQR *.vqr)"), {list});
    if (file.isEmpty())
        return;
    // The name check ignores case, so SESSION.VQR is turned away too.
    if (QFileInfo(file).fileName().compare(list, Qt::CaseInsensitive) == 0) {
        Dialogs::Warn(this, QStringLiteral("Not a Session"),
                      QStringLiteral("session.vqr is the list of your session names, not a session. "
                                     "Please choose a session file."));
        return;
    }
    MetaClearClick();
    // The session's file name up to its first dot becomes the tag name shown; nothing is saved
    // until Add/Edit.
    const TagSetFile::ImportedSession imported = TagSetFile::ImportSession(file);
    Session_Name->setText(imported.name);
    SetFields(imported.set);
}

// ---- The block and the document ----

void TMeta_Creator::SelectDocClick()
{
    // Every toggle unchecks both source radios, so the source is chosen afresh each time injection
    // is switched on; turning it off also disables the URL field and the file button.
    const bool on = SelectDoc->isChecked();
    uncheck(OnlineDoc);
    uncheck(LoadDoc);
    OnlineDoc->setEnabled(on);
    LoadDoc->setEnabled(on);
    if (!on) {
        urllist->setEnabled(false);
        FileDoc->setEnabled(false);
    }
}

void TMeta_Creator::OnlineDocClick()
{
    // toggled fires on unchecking too; only the radio being checked acts, enabling its own input
    // and disabling the other's.
    if (!OnlineDoc->isChecked())
        return;
    urllist->setEnabled(true);
    FileDoc->setEnabled(false);
}

void TMeta_Creator::LoadDocClick()
{
    // As in OnlineDocClick, only checking acts.
    if (!LoadDoc->isChecked())
        return;
    urllist->setEnabled(false);
    FileDoc->setEnabled(true);
}

void TMeta_Creator::FileDocClick()
{
    // Picking a file only loads it into SourceBox; the block goes in when Build Meta Tags runs
    // with LoadDoc checked, and a cancelled dialog leaves the shown document alone.
    const QString file = Dialogs::OpenFileName(this, QStringLiteral("Open"),
                                               programPath(QStringLiteral("/data/html")), kHtmlFilter);
    if (file.isEmpty())
        return;
    SourceBox->LoadLinesFromBytes(TextLines::ReadFile(file));
}

void TMeta_Creator::Button1Click()
{
    // The block memo is emptied and the viewer shown first, index 1 being the viewer page added
    // second.
    Memo2->Clear();
    TabbedNotebook1->setCurrentIndex(1);
    MetaTagChoice choice;
    choice.language = LanguageCk->isChecked();
    choice.keywords = KeywordsCk->isChecked();
    choice.description = DescriptionCk->isChecked();
    choice.author = AuthorCk->isChecked();
    choice.copyright = CopyrightCk->isChecked();
    choice.creator = CreatorCk->isChecked();
    choice.publisher = PublisherCk->isChecked();
    choice.distribution = DistributionCk->isChecked();
    choice.rating = RatingCk->isChecked();
    choice.robots = RobotsCk->isChecked();
    choice.revisit = RevisitCk->isChecked();
    choice.expires = ExpiresCk->isChecked();
    choice.charset = CharsetCk->isChecked();
    choice.owner = OwnerCk->isChecked();
    // Fields are read now, so unsaved edits in the form go into the block.
    Memo2->SetLines(BuildMetaBlock(Fields(), choice));

    // OnlineDoc downloads first and injects when the request ends; LoadDoc injects at once into
    // what SourceBox holds; with neither checked, as when SelectDoc is off, only the block is
    // shown.
    if (OnlineDoc->isChecked()) {
        // SaveAs stays disabled until downloadFailed or HttpgetRequestDone enables it again, or
        // FetchDocument fails to create its file.
        Label11->setText(QStringLiteral("Connecting...."));
        Abort->setEnabled(true);
        FileSave->setEnabled(false);
        FetchDocument();
    } else if (LoadDoc->isChecked()) {
        InjectTags();
    }
}

void TMeta_Creator::FetchDocument()
{
    // The download file has a fixed name in the current directory, not under Path2.
    const QString path = QDir::current().absoluteFilePath(kDownloadFile);
    // The running download keeps its file; the block built meanwhile is injected when it ends.
    if (m_download || Httpget->Busy())
        throw EFileError(QStringLiteral("Cannot create file ") + QDir::toNativeSeparators(path));
    // A new file every time, never through whatever was left under that name (a link included).
    QFile::remove(path);
    auto file = std::make_unique<QFile>(path);
    // NewOnly makes the open fail if a file exists under the name, which after the removal above
    // means one was created in between.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Nothing runs that could end the downloading state, so SaveAs must not stay disabled.
        Abort->setEnabled(false);
        FileSave->setEnabled(true);
        throw EFileError(QStringLiteral("Cannot create file ") + QDir::toNativeSeparators(path));
    }
    // From here m_download marks a download in progress; HttpgetRequestDone, the failure path
    // below and the destructor release it.
    m_download = std::move(file);
    Httpget->SetURL(urllist->text());
    // The file is handed to the client as the place the response goes.
    Httpget->SetResponseSink(m_download.get());
    try {
        Httpget->FetchAsync();
    } catch (const EHttpException &error) {
        Httpget->SetResponseSink(nullptr);
        releaseDownload(true);
        // The client's reason text is preferred; the exception's message is used only when the
        // client gave none.
        downloadFailed(Httpget->ResponseReason().isEmpty() ? error.Message() : Httpget->ResponseReason());
        return;
    }
    // The fetch runs asynchronously, so the size shown is what the file holds when FetchAsync
    // returns.
    InfoLabel->setText(QStringLiteral("Status: Recevied ") + QString::number(m_download->size()) +
                       QStringLiteral(" bytes"));
}

// Closes and drops the download file, deleting it from disk when remove is true; with no file held
// it does nothing, so a second call has no effect.
void TMeta_Creator::releaseDownload(bool remove)
{
    if (!m_download)
        return;
    m_download->close();
    if (remove)
        m_download->remove();
    m_download.reset();
}

void TMeta_Creator::HttpgetHeaderBegin() { Label11->setText(QStringLiteral("Connected")); }

void TMeta_Creator::HttpgetDocData()
{
    // Shows the client's received-byte count each time document data arrives.
    Label11->setText(QStringLiteral("Downloading: ") + QString::number(Httpget->ReceivedBytes()) +
                     QStringLiteral(" bytes"));
}

// The shared failure ending: both labels get the reason, Abort is disabled and SaveAs enabled
// again.
void TMeta_Creator::downloadFailed(const QString &reason)
{
    InfoLabel->setText(QStringLiteral("Status: Failed : ") + reason);
    Label11->setText(QStringLiteral("Failed : ") + reason);
    Abort->setEnabled(false);
    FileSave->setEnabled(true);
}

void TMeta_Creator::HttpgetRequestDone()
{
    // No held file means no download of this window is running, so the signal is ignored.
    if (!m_download)
        return;
    const QString path = m_download->fileName();
    // The sink is detached before the file is closed or removed.
    Httpget->SetResponseSink(nullptr);
    // No answer at all (no host, an address the client cannot fetch, a refused connection): there
    // is no document to inject, and the one on screen stays.
    if (Httpget->ResponseStatus() == 0 && Httpget->LastError() != HttpErrorCode::None) {
        releaseDownload(true);
        downloadFailed(Httpget->ResponseReason());
        return;
    }
    // Any answer with a status, an error page included, is taken as the document.
    m_download->close();
    Label11->setText(QStringLiteral("Done"));
    Abort->setEnabled(false);
    FileSave->setEnabled(true);
    {
        // Removed also when it cannot be read.
        const auto release = qScopeGuard([this] { releaseDownload(true); });
        // The path was kept before the guard, since releaseDownload resets m_download; the file is
        // read into SourceBox and then deleted.
        SourceBox->LoadLinesFromBytes(TextLines::ReadFile(path));
    }
    // Injection uses whatever block Memo2 holds when the download ends.
    InjectTags();
}

// Only asks the client to cancel; this handler changes no label or button itself.
void TMeta_Creator::AbortClick() { Httpget->CancelRequest(); }

void TMeta_Creator::InjectTags()
{
    // The block is read back from Memo2's lines, so edits made in the viewer are injected too.
    const QStringList block = Memo2->Lines();
    if (block.isEmpty()) {
        Dialogs::Inform(this, QStringLiteral("You need to make some meta tags First."));
        return;
    }
    QStringList document = SourceBox->Lines();
    // LanguageCk tells InjectMetaBlock whether the block starts with its own HTML line, as
    // BuildMetaBlock writes one only when language is chosen.
    if (!InjectMetaBlock(document, block, LanguageCk->isChecked())) {
        // The document is left unchanged when no HTML tag with a head close after it is found.
        Dialogs::Inform(this, QStringLiteral("You must have a missing or incorrect <head> or </head> Tag."));
        return;
    }
    // On success the memo is replaced by the spliced lines.
    SourceBox->SetLines(document);
}

void TMeta_Creator::FileSaveClick()
{
    QString file = Dialogs::SaveFileName(this, QStringLiteral("Save As"),
                                         programPath(QStringLiteral("/data/html")), kHtmlFilter);
    if (file.isEmpty())
        return;
    // A name without a dot gets ".htm", e.g. "page" becomes "page.htm", while "page.v1" is kept as
    // it is.
    if (!QFileInfo(file).fileName().contains(u'.'))
        file += QStringLiteral(".htm");
    // Writes the bytes SourceBox makes of its lines through TextLines::WriteFile.
    TextLines::WriteFile(file, SourceBox->LinesToBytes());
}
