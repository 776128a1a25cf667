// The "Auto Extractor" sheet of the Engine Database page, and the main window's form parser.
#include "workbench/ui/MainWindow.h"

#include "platform/Ansi.h"
#include "platform/ui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/FieldColours.h"
#include "platform/HttpCli.h"
#include "platform/ui/ListItems.h"
#include "workbench/EngineRecord.h"
#include "workbench/SubmitFormParser.h"
#include "platform/ui/WidgetNames.h"

#include <QBuffer>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Index of the one row of ListView1 whose value StartdaClick does not blank before a fetch, and
// which it puts back after the record view is refreshed when no form action was found.
constexpr int kMethodRow = 20;

// Both needles are upper case because HTTP9DocData upper-cases each chunk before searching. A
// match on either one means the form's URL field has begun to arrive, which allows the fetch to
// stop at the next "</FORM>".
const QString kUrlField = QStringLiteral("NAME=URL");
const QString kQuotedUrlField = QStringLiteral("NAME=\"URL");

} // namespace

// Needs ListView1 to have a parent, and NameList and ValueList to exist already. The URL row goes
// to the top of the sheet only when the sheet's layout is a box layout.
void TTallix::connectExtractorHandlers()
{
    QWidget *sheet = ListView1->parentWidget();
    auto *row = new QHBoxLayout;
    Label25 = named(new QLabel(QStringLiteral("URL:"), sheet), "Label25");
    Edit1 = named(new QLineEdit(QStringLiteral("http://"), sheet), "Edit1");
    Edit1->setStyleSheet(LimeOnBlackStyle(QStringLiteral("QLineEdit")));
    Startda = namedButton(sheet, "Startda", QStringLiteral("Get"));
    Stopda = namedButton(sheet, "Stopda", QStringLiteral("Abort"));
    // Abort stays disabled until StartdaClick starts a fetch.
    Stopda->setEnabled(false);
    Panel10 = named(new QFrame(sheet), "Panel10");
    Panel10->setFrameShape(QFrame::Panel);
    Panel10->setFixedSize(16, 16);
    // The indicator starts red, meaning no fetch is running.
    setFetchIndicator(false);
    row->addWidget(Label25);
    row->addWidget(Edit1, 1);
    row->addWidget(Startda);
    row->addWidget(Stopda);
    row->addWidget(Panel10);
    if (auto *sheetLayout = qobject_cast<QBoxLayout *>(sheet->layout()))
        sheetLayout->insertLayout(0, row);

    Memo2 = named(new QPlainTextEdit(sheet), "Memo2");
    // Memo2 is never shown; ParseSubmitForm writes the form's options into it, one per line.
    Memo2->hide();

    // The window is the client's QObject parent, so the client is destroyed with the window.
    HTTP9 = named(new THttpCli(this), "HTTP9");
    HTTP9->SetNoCache(false);

    // The window's own copy of the pattern table.
    if (NameList->count() == 0 && ValueList->count() == 0) {
        // The table is seeded only when both lists are empty, so entries already present are kept.
        // Each pattern puts its name and its role at the same row index of the two lists.
        for (const SubmitFormParser::Pattern &pattern : SubmitFormParser::DefaultPatterns()) {
            NameList->addItem(pattern.name);
            ValueList->addItem(pattern.role);
        }
    }

    connect(Startda, &QPushButton::clicked, this, Guarded(this, &TTallix::StartdaClick));
    connect(Stopda, &QPushButton::clicked, this, Guarded(this, &TTallix::StopdaClick));
    // Each chunk HTTP9 delivers during a fetch goes to HTTP9DocData, which can end the fetch
    // early.
    connect(HTTP9, &HttpClientBase::OnDocData, this,
            [this](const QByteArray &chunk) { FailureGuard::Run([&] { HTTP9DocData(chunk); }); });
}

void TTallix::setFetchIndicator(bool fetching)
{
    // Green means a fetch is running and red means idle.
    Panel10->setStyleSheet(fetching ? QStringLiteral("QFrame { background: lime; }")
                                    : QStringLiteral("QFrame { background: red; }"));
}

// ---- Form parser ----

void TTallix::FindSubmitForms(const QByteArray &page)
{
    // Each qualifying piece is passed to ParseSubmitForm in turn with the URL given to HTTP9 by
    // StartdaClick. Where several pieces qualify, a later piece's values replace earlier ones in
    // the fields it sets, while hidden values pile up.
    const QString text = Ansi::toUnicode(page);
    for (const QStringView piece : SubmitFormParser::Pieces(text))
        if (SubmitFormParser::Qualifies(piece))
            ParseSubmitForm(piece.toString(), HTTP9->URL());
}

// Site_Url is set to the page URL. Site_Name is derived from that URL with the names already in
// KeyList passed along.
void TTallix::ParseSubmitForm(const QString &piece, const QString &pageUrl)
{
    using namespace EngineRecord;
    Memo2->clear();
    FieldEdit(Site_Url)->setText(pageUrl);
    Site_Name->setText(SubmitFormParser::EngineName(pageUrl, ListTexts(KeyList)));

    // The parser is built from the window's own pattern lists on every call, so any change to
    // NameList or ValueList takes effect on the next parse.
    const SubmitFormParser parser(SubmitFormParser::PatternsFrom(ListTexts(NameList), ListTexts(ValueList)));
    const SubmitFormParser::Form form = parser.Parse(piece, pageUrl);
    // With no action, the method radio buttons and cgi_url keep their values.
    if (form.action) {
        (form.post ? Post : Get)->setChecked(true);
        FieldEdit(cgi_url)->setText(*form.action);
    }
    // A field key for which FieldEdit finds no edit is skipped.
    for (auto it = form.fields.cbegin(); it != form.fields.cend(); ++it)
        if (QLineEdit *edit = FieldEdit(it.key()))
            edit->setText(it.value());
    if (!form.hidden.isEmpty())
        FieldEdit(EngineRecord::Hidden)->setText(FieldEdit(EngineRecord::Hidden)->text() + form.hidden);
    Memo2->setPlainText(form.options.join(u'\n'));

    // A scheme of -1, or any index past the combo's items, keeps the current selection. With 5
    // items, for example, only 0 to 4 are applied.
    if (form.scheme >= 0 && form.scheme < Cat_Type->count())
        Cat_Type->setCurrentIndex(form.scheme);
    try {
        ShowSchemeCategories();
    } catch (const Exception &) {
        // A scheme the category table lacks leaves the list as the read left it.
    }
}

// ---- Auto extractor ----

void TTallix::StartdaClick()
{
    const QString url = Edit1->text();
    if (url.size() < 10 || !url.contains(u'.')) {
        Dialogs::Warn(this, QStringLiteral("Url Incomplete"),
                      QStringLiteral("The url you have entered is invalid."));
        return;
    }
    for (const QString &batchName : ListTexts(ListBox3)) {
        if (!batchName.isEmpty() && url.contains(batchName, Qt::CaseSensitive)) {
            Dialogs::Warn(this, QStringLiteral("Already Exists"),
                          QStringLiteral("This page is already included in the batch submissions."));
            return;
        }
    }

    // Clears the value column of every row except the method row.
    for (int r = 0; r < ListView1->topLevelItemCount(); ++r)
        if (r != kMethodRow)
            ListView1->topLevelItem(r)->setText(1, QString());

    // However the handler ends, the sheet is left idle (unless the window itself went away).
    const QPointer<TTallix> alive(this);
    const auto idle = qScopeGuard([this, alive] {
        if (!alive)
            return;
        Startda->setEnabled(true);
        Stopda->setEnabled(false);
        setFetchIndicator(false);
    });
    // Only Abort is usable while the fetch runs; the guard above restores both buttons on every
    // return path.
    Startda->setEnabled(false);
    Stopda->setEnabled(true);
    ClearEngineFields();
    HTTP9->SetURL(url);

    // The same page listed already under the derived name or a numbered one: nothing to fetch.
    const UrlParts target = HttpClientBase::SplitUrl(url);
    // The name starts as the derived base and, while it clashes with KeyList, becomes base1, base2
    // and so on. For each name, the listed entry equal to it (ignoring case) is loaded, and its
    // page is compared with the target. KeyList is read again on each pass.
    const QString base = SubmitFormParser::BaseName(url);
    QString name = base;
    for (int counter = 1; SubmitFormParser::NameClashes(name, ListTexts(KeyList)); ++counter) {
        const QStringList listed = ListTexts(KeyList);
        for (int i = 0; i < listed.size(); ++i) {
            if (listed[i].compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Selecting and showing the entry loads its record, so its Site_Url can be read from
            // the field.
            KeyList->setCurrentRow(i);
            ShowSelectedEngine();
            const UrlParts known = HttpClientBase::SplitUrl(FieldEdit(EngineRecord::Site_Url)->text());
            // Only host and path are compared, so URLs that differ in any other part count as the
            // same page.
            if (known.host + known.path == target.host + target.path) {
                Dialogs::Warn(this, QStringLiteral("Cannot add to database"),
                              QStringLiteral("The site already exists in the database."));
                return;
            }
            // The listed entry is a different page, so the search moves on to the next numbered
            // name.
            break;
        }
        name = base + QString::number(counter);
    }

    setFetchIndicator(true);
    // Cleared again because ShowSelectedEngine in the loop may have loaded a listed engine's
    // record into the fields.
    ClearEngineFields();
    // Reset so that an early stop needs the URL field to appear in this page, not in a previous
    // one.
    m_formSeen = false;
    auto stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    HTTP9->SetResponseSink(stream.get());
    // Why the page could not be read; an end by the form's close or by "Abort" is no failure.
    QString fetchFailure;
    try {
        // The call blocks until the fetch ends, so handlers such as Abort, the chunk handler or a
        // window close can run inside it.
        HTTP9->FetchBlocking();
    } catch (const EHttpException &e) {
        // Whatever arrived before the error, the end of the form or "Abort" is parsed below.
        if (alive && e.Code() != HttpErrorCode::Aborted)
            fetchFailure = HTTP9->FailureText();
    }
    // If the window was destroyed during the fetch, HTTP9 went with it, so nothing here may be
    // touched.
    if (!alive)
        return;
    // Detached before the buffer is released at stream.reset(), so HTTP9 keeps no pointer to freed
    // memory.
    HTTP9->SetResponseSink(nullptr);
    // The program is ending: nobody is left to answer a verdict on the page it cut off.
    if (m_closed)
        return;
    // This may be only part of the page if the fetch was stopped or failed.
    const QByteArray page = stream->data();
    stream.reset();
    FindSubmitForms(page);

    // An empty Url Var means no parsed form supplied the URL variable. A recorded failure text
    // separates an unread page from a read page that had no such form.
    if (FieldEdit(EngineRecord::Url_Name)->text().isEmpty()) {
        // A page that was never read says nothing about the site's form.
        if (!fetchFailure.isEmpty())
            Dialogs::Warn(this, QStringLiteral("Page not fetched"),
                          QStringLiteral("The page could not be fetched: %1").arg(fetchFailure));
        else
            Dialogs::Warn(this, QStringLiteral("Requirements not met."),
                          QStringLiteral("Site did not meet the submission requirements."));
        ClearEngineFields();
    } else if (FieldEdit(EngineRecord::Catagory_Name)->text().isEmpty() ||
               !Cat_Type->currentText().isEmpty()) {
        // Reached when the form needs no category or a category type is selected. Answering yes
        // clicks BaseAdd, so the normal add path runs.
        ConfirmAddEngine();
    }
    // A category variable with no recognised scheme: the user completes the record and adds it by hand.

    Startda->setEnabled(true);
    Stopda->setEnabled(false);
    // The method row keeps its value unless a form tag set the method.
    const QString method = ListView1->topLevelItem(kMethodRow)->text(1);
    // The refresh rewrites the rows, so the method value was read just before it.
    RefreshRecordListView();
    // An empty action means no form tag set the method, so the earlier value goes back.
    if (FieldEdit(EngineRecord::cgi_url)->text().isEmpty())
        ListView1->topLevelItem(kMethodRow)->setText(1, method);
    BatchClick();
    setFetchIndicator(false);
}

// Ends the running fetch; StartdaClick still parses whatever arrived before it.
void TTallix::StopdaClick() { HTTP9->CancelRequest(); }

void TTallix::HTTP9DocData(const QByteArray &chunk)
{
    // Each test looks only within the current chunk. A chunk holding both a URL field and
    // "</FORM>" sets the flag and stops the fetch in the same call.
    const QString upper = Ansi::AsciiUpper(Ansi::toUnicode(chunk));
    if (upper.contains(kUrlField) || upper.contains(kQuotedUrlField))
        m_formSeen = true;
    if (m_formSeen && upper.contains(QStringLiteral("</FORM>")))
        HTTP9->CancelRequest();
}

void TTallix::ConfirmAddEngine()
{
    // Answering yes reuses BaseAdd's own click handler to add the record.
    if (Dialogs::Ask(this, QStringLiteral("Add to database"),
                     QStringLiteral("The site meets the submission requirements.\nDo you wish to add it  ?")))
        BaseAdd->click();
}
