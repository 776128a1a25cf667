/*
 * Builds the search-profile window. A name combo with six buttons sits above two columns: crawler
 * options (size and time-out limits, URL terms to extract and to ignore) and search engine options
 * (starting string number, string count and four keyword lists). Any edit to a keyword list
 * recounts the search strings the four lists yield and shows the count in Label5. The constructor
 * creates the controls, wires the keyword lists and Help, attaches the profile store to them, and
 * then takes the main window's icon.
 */
#include "ffacrawler/ui/ProfileWindow.h"

#include "ffacrawler/ui/MainWindowLink.h"
#include "ffacrawler/SearchStrings.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/TightLayout.h"
#include "platform/ui/WidgetNames.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPlainTextEdit *termMemo(QWidget *parent, const char *name, const QStringList &lines = {})
{
    // Without wrapping, each line of the memo is one term. With a line spacing of 16 px and a
    // frame of 1 px, the minimum height is 16·2 + 2 + 8 = 42 px.
    auto *memo = named(new QPlainTextEdit(parent), name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Two lines at least; the window grows them when it grows.
    memo->setMinimumHeight(memo->fontMetrics().lineSpacing() * 2 + 2 * memo->frameWidth() + 8);
    memo->setPlainText(lines.join(u'\n'));
    return memo;
}

QGroupBox *group(const QString &title, QWidget *parent, QWidget *content)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = tight(new QVBoxLayout(box));
    layout->addWidget(content);
    // The content was created on the outer group, so it is reparented to sit inside this box's
    // frame.
    content->setParent(box);
    return box;
}

// Links from link-exchange pages and FFA networks lead only to more of the same.
const QStringList kIgnoredByDefault = {
    QStringLiteral(">"),
    QStringLiteral("?"),
    QStringLiteral("="),
    QStringLiteral("&"),
    QStringLiteral(">"),
    QStringLiteral("%"),
    QStringLiteral("#"),
    QStringLiteral("+"),
    QStringLiteral(".exe"),
    QStringLiteral(".gif"),
    QStringLiteral(".jpg"),
    QStringLiteral(".zip"),
    QStringLiteral(".rar"),
    QStringLiteral(".asp"),
    QStringLiteral(".cgi"),
    QStringLiteral(".pl"),
    QStringLiteral(".mid"),
    QStringLiteral("mailto:"),
    QStringLiteral("linkexchange.example"),
    QStringLiteral("ffanetwork.example"),
    QStringLiteral("linkswap.example"),
    QStringLiteral("freelinks.example"),
    QStringLiteral("ffa-pages.example"),
    QStringLiteral("linkring"),
    QStringLiteral("ffanet"),
    QStringLiteral("bannerswap"),
    QStringLiteral("linktrade"),
};

// The initial lines of Memo3, one term per line.
const QStringList kExtractedByDefault = {
    QStringLiteral("links.shtm"), QStringLiteral("link.shtm"), QStringLiteral("links.htm"),
    QStringLiteral("link.htm"),   QStringLiteral("ffa.htm"),   QStringLiteral("ffa.shtm"),
};

} // namespace

// Qt::Window makes this a separate top-level window even with a parent, which is how
// MainWindowLink::TopLevel finds it by "CustomQ".
TCustomQ::TCustomQ(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CustomQ"));
    setWindowTitle(QStringLiteral("CustomQ"));
    resize(486, 426);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    // The profile name on its own row, wide enough for usual names; the buttons below it.
    Panel1 = named(new QWidget(this), "Panel1");
    auto *top = new QVBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Custom List"), Panel1));
    CkeyList = named(new QComboBox(Panel1), "CkeyList");
    CkeyList->setEditable(true);
    CkeyList->setInsertPolicy(QComboBox::NoInsert);
    // A typed name only names a profile. When editing ends, the combo would match the text against
    // its list without regard to case, put the line in place of what was typed and report the line
    // as chosen, loading that profile over the values typed; only a line chosen from the list loads.
    disconnect(CkeyList->lineEdit(), &QLineEdit::editingFinished, CkeyList, nullptr);
    // About 24 average-width characters of name fit before the combo is squeezed.
    CkeyList->setMinimumWidth(CkeyList->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 24);
    nameRow->addWidget(CkeyList, 1);
    top->addLayout(nameRow);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    top->addLayout(bar);
    const auto button = [this, bar](const char *name, const QString &caption) {
        auto *b = named(new QPushButton(caption, Panel1), name);
        // As wide as the caption needs, so six fit the window's width.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(caption) + 24);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        bar->addWidget(b);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("New"));
    Button3 = button("Button3", QStringLiteral("Edit"));
    Button2 = button("Button2", QStringLiteral("Save"));
    Button6 = button("Button6", QStringLiteral("Cancel"));
    Button5 = button("Button5", QStringLiteral("Delete"));
    Button4 = button("Button4", QStringLiteral("Help"));
    layout->addWidget(Panel1);

    // Created in the panel's control order, which the profile store's field layout follows.
    Panel2 = named(new QWidget(this), "Panel2");
    auto *columns = new QHBoxLayout(Panel2);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(6);

    auto *left = new QGroupBox(QStringLiteral("Crawler Options"), Panel2);
    auto *leftLayout = tight(new QVBoxLayout(left));
    auto *timeOut = new QGroupBox(QStringLiteral("Time Out Options"), left);
    auto *timeOutLayout = tight(new QGridLayout(timeOut));
    timeOutLayout->addWidget(new QLabel(QStringLiteral("Load Max Size: Kb"), timeOut), 0, 0);
    // The defaults are 200 KB and 30 seconds. They are plain text, and ProfileNumbers checks them
    // only when a profile is saved.
    Ckb = named(new QLineEdit(QStringLiteral("200"), timeOut), "Ckb");
    timeOutLayout->addWidget(Ckb, 0, 1);
    timeOutLayout->addWidget(new QLabel(QStringLiteral("Time out: sec"), timeOut), 1, 0);
    Csec = named(new QLineEdit(QStringLiteral("30"), timeOut), "Csec");
    timeOutLayout->addWidget(Csec, 1, 1);
    leftLayout->addWidget(timeOut);
    Memo3 = termMemo(left, "Memo3", kExtractedByDefault);
    leftLayout->addWidget(group(QStringLiteral("Extract Urls Containing"), left, Memo3));
    Memo1 = termMemo(left, "Memo1", kIgnoredByDefault);
    leftLayout->addWidget(group(QStringLiteral("Ignore Urls Containing"), left, Memo1));
    columns->addWidget(left, 1);

    auto *right = new QGroupBox(QStringLiteral("Search Engine Options"), Panel2);
    auto *rightLayout = tight(new QVBoxLayout(right));
    auto *start = new QGroupBox(QStringLiteral("Starting Points"), right);
    auto *startLayout = tight(new QHBoxLayout(start));
    startLayout->addWidget(new QLabel(QStringLiteral("String #:"), start));
    Cstring = named(new QLineEdit(QStringLiteral("1"), start), "Cstring");
    startLayout->addWidget(Cstring);
    // Starts at "0" and holds the string count whenever UpdateStringCount runs; Button2Click
    // copies it to the crawler.
    Label5 = named(new QLabel(QStringLiteral("0"), start), "Label5");
    startLayout->addWidget(Label5);
    rightLayout->addWidget(start);
    Bonus2 = termMemo(right, "Bonus2");
    rightLayout->addWidget(group(QStringLiteral("And 3 Keywords"), right, Bonus2));
    Bonus1 = termMemo(right, "Bonus1");
    rightLayout->addWidget(group(QStringLiteral("And 2 Keywords"), right, Bonus1));
    Terms2 = termMemo(right, "Terms2");
    rightLayout->addWidget(group(QStringLiteral("And 1 Keywords"), right, Terms2));
    Terms1 = termMemo(right, "Terms1");
    rightLayout->addWidget(group(QStringLiteral("Boolean Keywords Main"), right, Terms1));
    columns->addWidget(right, 1);
    layout->addWidget(Panel2, 1);

    // Every keyword list recounts on each keystroke, so Label5 always matches the lists' text.
    connect(Terms1, &QPlainTextEdit::textChanged, this, Guarded(this, &TCustomQ::Terms1Change));
    connect(Terms2, &QPlainTextEdit::textChanged, this, Guarded(this, &TCustomQ::Terms2Change));
    connect(Bonus1, &QPlainTextEdit::textChanged, this, Guarded(this, &TCustomQ::Bonus1Change));
    connect(Bonus2, &QPlainTextEdit::textChanged, this, Guarded(this, &TCustomQ::Bonus2Change));
    connect(Button4, &QPushButton::clicked, this, Guarded(this, &TCustomQ::Button4Click));
    // The store is attached only after every control exists, because it works on Panel2 and its
    // controls. FormCreate runs last.
    connectProfileStore();
    FormCreate();
}

std::array<QStringList, 4> TCustomQ::TermLists() const
{
    // The order is Main, And 1, And 2, And 3, which is the reverse of the on-screen order (And 3
    // is shown first). SearchStrings depends on this order, not on the layout.
    return {
        SearchStrings::TermEntries(Terms1->toPlainText()), SearchStrings::TermEntries(Terms2->toPlainText()),
        SearchStrings::TermEntries(Bonus1->toPlainText()), SearchStrings::TermEntries(Bonus2->toPlainText())};
}

qint64 TCustomQ::StringCount() const { return SearchStrings::StringCount(TermLists()); }

void TCustomQ::UpdateStringCount() { Label5->setText(QString::number(StringCount())); }

QList<QWidget *> TCustomQ::ProfileControls() const
{
    // The same order in which the controls are created in Panel2; the two must be kept in step.
    return {Ckb, Csec, Memo3, Memo1, Cstring, Bonus2, Bonus1, Terms2, Terms1};
}

void TCustomQ::FormCreate()
{
    // Without a main window, the window keeps its default icon.
    if (QWidget *main = MainWindowLink::TopLevel(QStringLiteral("Tallix")))
        setWindowIcon(main->windowIcon());
}

// All four lists share one handler body, since any of them changes the count.
void TCustomQ::Terms1Change() { UpdateStringCount(); }
void TCustomQ::Terms2Change() { UpdateStringCount(); }
void TCustomQ::Bonus1Change() { UpdateStringCount(); }
void TCustomQ::Bonus2Change() { UpdateStringCount(); }

void TCustomQ::Button4Click()
{
    QWidget *crawler = MainWindowLink::TopLevel(QStringLiteral("FFA_Crawler"));
    auto *path = crawler ? crawler->findChild<QLineEdit *>(QStringLiteral("Pathtxt")) : nullptr;
    // The folder comes from the crawler's Pathtxt. Without a crawler, the folder is empty and the
    // path becomes "/help/settings.htm" in native separators.
    MainWindowLink::ShowHelp(path ? path->text() : QString(), QStringLiteral("settings.htm"));
}
