// Layout of the main window's top bar and of the pages "About", "Engine Database" and "Help".
#include "workbench/ui/MainWindow.h"

#include "platform/ui/ElidedLabel.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/ListItems.h"
#include "platform/ui/TypingLimit.h"
#include "workbench/EngineRecord.h"
#include "workbench/RecordRows.h"
#include "platform/ui/WidgetNames.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>


void TTallix::buildTopBar()
{
    // Website shows lime text on black, and the clock sits in a framed box at the right of the
    // bar.
    Panel1 = named(new QFrame(this), "Panel1");
    auto *bar = new QHBoxLayout(Panel1);
    Label6 = named(new QLabel(QStringLiteral("Submitting Url:"), Panel1), "Label6");
    Website = named(new QLabel(Panel1), "Website");
    Website->setStyleSheet(QStringLiteral("QLabel { color: lime; background: black; padding: 2px; }"));
    ProPanel1 = named(new QFrame(Panel1), "ProPanel1");
    ProPanel1->setFrameShape(QFrame::StyledPanel);
    auto *clockLayout = new QHBoxLayout(ProPanel1);
    clockLayout->setContentsMargins(4, 0, 4, 0);
    Clock = named(new QLabel(ProPanel1), "Clock");
    clockLayout->addWidget(Clock);
    bar->addWidget(Label6);
    bar->addWidget(Website, 1);
    bar->addWidget(ProPanel1);

    // The timer is owned by the window and fires once a second.
    ClockTimer = new QTimer(this);
    ClockTimer->setInterval(1000);
    const auto tick = [this] {
        // The default locale formats a short date followed by a long time, separated by one space.
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        Clock->setText(locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                       locale.toString(now.time(), QLocale::LongFormat));
    };
    connect(ClockTimer, &QTimer::timeout, this, tick);
    // Called once right away so the clock is not blank for the first second.
    tick();
    ClockTimer->start();
}

void TTallix::buildAboutPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    Image1 = named(new QLabel(page), "Image1");
    // Scaled contents, a 1×1 minimum and the Ignored policy let the picture stretch or shrink with
    // the page instead of fixing the page's size.
    Image1->setScaledContents(true);
    Image1->setMinimumSize(1, 1);
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(Image1, 1);
    NameList = named(new QListWidget(page), "NameList");
    ValueList = named(new QListWidget(page), "ValueList");
    // Never shown; they only hold the pattern table as two parallel lists, which
    // connectExtractorHandlers seeds and ParseSubmitForm reads.
    NameList->hide();
    ValueList->hide();
    TabbedNotebook1->addTab(page, QStringLiteral("About"));
}

void TTallix::buildEngineDatabasePage()
{
    using namespace EngineRecord;
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);

    auto *left = new QVBoxLayout;
    auto *engineGroup = new QGroupBox(QStringLiteral("Engine List"), page);
    auto *engineLayout = new QVBoxLayout(engineGroup);
    KeyList = named(new QListWidget(engineGroup), "KeyList");
    // Rows keep the order in which they are added.
    KeyList->setSortingEnabled(false);
    // Wide enough for usual engine and category names; both lists grow with the window.
    const int listWidth = KeyList->fontMetrics().horizontalAdvance(QStringLiteral("Classified_Corner_Ads")) +
                          KeyList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * KeyList->frameWidth() + 8;
    // For example, a 150-pixel sample text with a 16-pixel scroll bar and a 1-pixel frame gives
    // 150 + 16 + 2 + 8 = 176 pixels.
    KeyList->setMinimumWidth(listWidth);
    engineLayout->addWidget(KeyList);
    // Long texts are cut in the middle, so both the start and the end stay visible.
    Loaded = named(new ElidedLabel(QStringLiteral("Loaded"), Qt::ElideMiddle, engineGroup), "Loaded");
    engineLayout->addWidget(Loaded);
    left->addWidget(engineGroup, 2);
    auto *catGroup = new QGroupBox(QStringLiteral("Category List"), page);
    auto *catLayout = new QVBoxLayout(catGroup);
    Cat_List = named(new QPlainTextEdit(catGroup), "Cat_List");
    Cat_List->setReadOnly(true);
    Cat_List->setLineWrapMode(QPlainTextEdit::NoWrap);
    Cat_List->setMinimumWidth(listWidth);
    catLayout->addWidget(Cat_List);
    left->addWidget(catGroup, 1);
    // The left column gets stretch 2 against the right's 5, so about two sevenths of any extra
    // width.
    layout->addLayout(left, 2);

    auto *right = new QVBoxLayout;
    PageControl2 = named(new QTabWidget(page), "PageControl2");
    right->addWidget(PageControl2, 1);

    // Creates the edit for one record field, names it from FieldNames at the field's index, and
    // stores it in that slot of m_fields.
    const auto addEdit = [this](QFormLayout *form, int field, const QString &caption) {
        auto *edit = new QLineEdit;
        edit->setObjectName(FieldNames()[static_cast<size_t>(field)]);
        m_fields[static_cast<size_t>(field)] = edit;
        form->addRow(caption, edit);
        return edit;
    };

    auto *description = new QWidget;
    auto *descForm = new QFormLayout(description);
    Site_Name = named(new QLineEdit(description), "Site_Name");
    descForm->addRow(QStringLiteral("Site Name:"), Site_Name);
    auto *methodRow = new QHBoxLayout;
    Post = named(new QRadioButton(QStringLiteral("POST"), description), "Post");
    Get = named(new QRadioButton(QStringLiteral("GET"), description), "Get");
    // POST is the default; ParseSubmitForm changes the method only when a form has an action.
    Post->setChecked(true);
    methodRow->addWidget(Post);
    methodRow->addWidget(Get);
    methodRow->addStretch();
    descForm->addRow(QStringLiteral("Method Type:"), methodRow);
    addEdit(descForm, Site_Url, QStringLiteral("Site_Url:"));
    addEdit(descForm, cgi_url, QStringLiteral("Action \"cgi url\":"));
    addEdit(descForm, Title_Name, QStringLiteral("Title Var:"));
    addEdit(descForm, Url_Name, QStringLiteral("Url Var:"));
    addEdit(descForm, Desc_Name, QStringLiteral("Description Var:"));
    addEdit(descForm, Catagory_Name, QStringLiteral("Category Var:"));
    Cat_Type = named(new QComboBox(description), "Cat_Type");
    // The combo is editable, but typed text never becomes an item. ParseSubmitForm picks an item
    // by index, and StartdaClick reads the current text.
    Cat_Type->setEditable(true);
    Cat_Type->setInsertPolicy(QComboBox::NoInsert);
    descForm->addRow(QStringLiteral("Catagory Type:"), Cat_Type);
    addEdit(descForm, EngineRecord::Hidden, QStringLiteral("Hidden Values:"));
    PageControl2->addTab(description, QStringLiteral("Description"));

    auto *contact = new QWidget;
    auto *contactForm = new QFormLayout(contact);
    addEdit(contactForm, Your_Name, QStringLiteral("First Name Var:"));
    addEdit(contactForm, Last_name, QStringLiteral("Last Name Var:"));
    addEdit(contactForm, Email_Name, QStringLiteral("Email Var:"));
    addEdit(contactForm, Company_Name, QStringLiteral("Company Var:"));
    addEdit(contactForm, Address1_name, QStringLiteral("Address1 Var:"));
    addEdit(contactForm, Address2_Name, QStringLiteral("Address2 Var:"));
    addEdit(contactForm, Country_Name, QStringLiteral("Country Var:"));
    addEdit(contactForm, City_Name, QStringLiteral("City Var:"));
    addEdit(contactForm, State_Name, QStringLiteral("State Var:"));
    addEdit(contactForm, Zip_Name, QStringLiteral("Zip Var:"));
    addEdit(contactForm, Phone_Name, QStringLiteral("Phone Var:"));
    addEdit(contactForm, Fax_Name, QStringLiteral("Fax Var:"));
    PageControl2->addTab(contact, QStringLiteral("Contact"));

    auto *keywords = new QWidget;
    auto *keyLayout = new QVBoxLayout(keywords);
    auto *keyGroup = new QGroupBox(QStringLiteral("Keyword Variables"), keywords);
    auto *keyGrid = new QGridLayout(keyGroup);
    // Sixteen keyword edits fill two columns of eight. Keyword k goes in row k % 8, with its label
    // in column (k / 8) * 2 and its edit beside it. For example, k = 9 gives row 1, label "10" in
    // column 2 and the edit in column 3. Field indices are taken as Key1_Name + k.
    for (int k = 0; k < 16; ++k) {
        auto *edit = new QLineEdit(keyGroup);
        edit->setObjectName(FieldNames()[static_cast<size_t>(Key1_Name + k)]);
        // Each keyword edit accepts at most 150 characters.
        LimitTyping(edit, 150);
        m_fields[static_cast<size_t>(Key1_Name + k)] = edit;
        keyGrid->addWidget(new QLabel(QString::number(k + 1), keyGroup), k % 8, (k / 8) * 2);
        keyGrid->addWidget(edit, k % 8, (k / 8) * 2 + 1);
    }
    keyLayout->addWidget(keyGroup);
    keyLayout->addStretch();
    PageControl2->addTab(keywords, QStringLiteral("Keywords"));

    auto *extractor = new QWidget;
    auto *extractorLayout = new QVBoxLayout(extractor);
    ListView1 = named(new QTreeWidget(extractor), "ListView1");
    // The view shows one row per caption. StartdaClick reads and writes column 1 as the row's
    // value.
    SetupNameValueView(ListView1, RecordRows::Captions());
    extractorLayout->addWidget(ListView1);
    PageControl2->addTab(extractor, QStringLiteral("Auto Extractor"));

    auto *buttons = new QGridLayout;
    BaseAdd = namedButton(page, "BaseAdd", QStringLiteral("Add"));
    BaseClear = namedButton(page, "BaseClear", QStringLiteral("Clear"));
    BaseDelete = namedButton(page, "BaseDelete", QStringLiteral("Delete"));
    BitBtn4 = namedButton(page, "BitBtn4", QStringLiteral("Save"));
    VSource = namedButton(page, "VSource", QStringLiteral("Source"));
    BitBtn2 = namedButton(page, "BitBtn2", QStringLiteral("Crawler"));
    UpdateButton = namedButton(page, "UpdateButton", QStringLiteral("DB Update"));
    BaseHelp = namedButton(page, "BaseHelp", QStringLiteral("Help"));
    // Two rows of four, so the page needs no more than the window's width.
    int column = 0;
    for (QPushButton *b : {BaseAdd, BaseClear, BaseDelete, BitBtn4, VSource, BitBtn2, UpdateButton, BaseHelp}) {
        // The index fills rows left to right. The fifth button (index 4), for example, lands in
        // row 1, column 0.
        buttons->addWidget(b, column / 4, column % 4);
        ++column;
    }
    right->addLayout(buttons);
    layout->addLayout(right, 5);

    TabbedNotebook1->addTab(page, QStringLiteral("Engine Database"));
}

void TTallix::buildHelpPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    Help1 = named(new HtmlView(page), "Help1");
    // Set before any HTML is loaded, so links in every help page shown later are green.
    Help1->document()->setDefaultStyleSheet(QStringLiteral("a { color: green; }"));
    layout->addWidget(Help1);
    TabbedNotebook1->addTab(page, QStringLiteral("Help"));
}
