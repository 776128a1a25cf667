// The "(Option) Deep Promote Spider" tab: crawls the user's own site folder, one session per page.
#include "workbench/ui/MainWindow.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"
#include "platform/HttpCli.h"
#include "platform/ui/ListItems.h"
#include "workbench/SpiderPage.h"
#include "platform/ui/WidgetNames.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A page that has not ended by then is skipped, so one hanging page cannot hold the whole site.
constexpr int kSpiderPageTimeoutMs = 30000;

// A page's text is read for its head; past this size its later chunks are searched for links only.
constexpr qsizetype kPageTextLimit = 1024 * 1024;

// Where a new address goes in the sorted list: after every line that sorts before or equal to it.
int sortedPlace(const QListWidget *list, const QString &text)
{
    // Binary search for the first line that sorts after the text, so the list must already be in
    // this same order. Example: with lines "a", "B", "c" and text "b", mid 1 gives "B", which is
    // equal ignoring case and lower by exact compare, so low becomes 2; mid 2 gives "c", which is
    // higher, so high becomes 2 and the result is 2.
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int mid = (low + high) / 2;
        const QString line = list->item(mid)->text();
        int order = line.compare(text, Qt::CaseInsensitive);
        // The exact, case-sensitive compare breaks ties between lines that differ only in case, so
        // the order is total and repeated inserts land in one fixed spot.
        if (order == 0)
            order = line.compare(text);
        // Moving past equal lines makes this an upper bound, so an address equal to an existing
        // line goes after it.
        if (order <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace

void TTallix::buildSpiderSheet()
{
    TabSheet6 = named(new QWidget, "TabSheet6");
    auto *layout = new QVBoxLayout(TabSheet6);

    auto *note =
        new QLabel(QStringLiteral("Note: Please make sure you have all the contact info filled out "
                                  "and have selected a default category before spidering the url."),
                   TabSheet6);
    note->setObjectName(QStringLiteral("SpiderNote"));
    note->setStyleSheet(QStringLiteral("color: blue;"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel(QStringLiteral("URL:"), TabSheet6));
    SiteUrl = named(new QLineEdit(TabSheet6), "SiteUrl");
    addressRow->addWidget(SiteUrl, 1);
    MapButton = namedButton(TabSheet6, "MapButton", QStringLiteral("Get"));
    MapAbort = namedButton(TabSheet6, "MapAbort", QStringLiteral("Abort"));
    MapAbort->setEnabled(false);
    Panel36 = named(new QLabel(TabSheet6), "Panel36");
    Panel36->setFixedSize(16, 16);
    Panel36->setFrameShape(QFrame::Panel);
    Panel36->setFrameShadow(QFrame::Sunken);
    // Panel36 has to exist before the lamp is styled. Red shows the spider is idle, and lime shows
    // a run is in progress.
    setSpiderLamp(false);
    addressRow->addWidget(MapButton);
    addressRow->addWidget(MapAbort);
    addressRow->addWidget(Panel36);
    layout->addLayout(addressRow);

    auto *statusGroup = new QGroupBox(QStringLiteral("Status"), TabSheet6);
    auto *statusLayout = new QVBoxLayout(statusGroup);
    MapStat = named(new QPlainTextEdit(statusGroup), "MapStat");
    MapStat->setLineWrapMode(QPlainTextEdit::NoWrap);
    MapStat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box fits one text line plus its frame and 8 pixels of padding, since MapStatChange keeps
    // only the newest line.
    MapStat->setFixedHeight(MapStat->fontMetrics().lineSpacing() + 2 * MapStat->frameWidth() + 8);
    statusLayout->addWidget(MapStat);
    layout->addWidget(statusGroup);

    auto *foundGroup = new QGroupBox(QStringLiteral("Urls Found"), TabSheet6);
    auto *foundLayout = new QVBoxLayout(foundGroup);
    SiteList = named(new QListWidget(foundGroup), "SiteList");
    foundLayout->addWidget(SiteList);
    // SiteToCr is the hidden queue of addresses still to fetch. SiteList shows every address found
    // in the run.
    SiteToCr = named(new QListWidget(foundGroup), "SiteToCr");
    SiteToCr->hide();
    layout->addWidget(foundGroup, 1);

    PageControl1->addTab(TabSheet6, QStringLiteral("(Option) Deep Promote Spider"));
}

void TTallix::connectSpiderHandlers()
{
    // This needs buildSpiderSheet to have run first, because it connects MapButton, MapAbort and
    // MapStat.
    HttpMap = new THttpCli(this);
    HttpMap->setObjectName(QStringLiteral("HttpMap"));
    HttpMap->SetAgent(QStringLiteral("Mozilla/3.0 (compatible)"));
    connect(HttpMap, &THttpCli::OnDocBegin, this, Guarded(this, &TTallix::HttpMapDocBegin));
    // The chunk handler is wrapped by hand so the chunk is passed on inside FailureGuard::Run.
    connect(HttpMap, &THttpCli::OnDocData, this,
            [this](const QByteArray &chunk) { FailureGuard::Run([&] { HttpMapDocData(chunk); }); });
    connect(HttpMap, &THttpCli::OnDocEnd, this, Guarded(this, &TTallix::HttpMapDocEnd));
    connect(HttpMap, &THttpCli::OnRequestDone, this, Guarded(this, &TTallix::HttpMapRequestDone));
    SpiderTimer = new QTimer(this);
    SpiderTimer->setObjectName(QStringLiteral("SpiderTimer"));
    // The timer is single-shot: SpiderNextUrl starts it for each page and spiderPageDone stops it.
    SpiderTimer->setSingleShot(true);
    SpiderTimer->setInterval(kSpiderPageTimeoutMs);
    connect(SpiderTimer, &QTimer::timeout, this, Guarded(this, &TTallix::spiderPageTimedOut));
    connect(MapButton, &QPushButton::clicked, this, Guarded(this, &TTallix::MapButtonClick));
    connect(MapAbort, &QPushButton::clicked, this, Guarded(this, &TTallix::MapAbortClick));
    connect(MapStat, &QPlainTextEdit::textChanged, this, Guarded(this, &TTallix::MapStatChange));
}

void TTallix::setSpiderLamp(bool running)
{
    Panel36->setStyleSheet(running ? QStringLiteral("background-color: lime;")
                                   : QStringLiteral("background-color: red;"));
}

void TTallix::spiderStatus(const QString &line) { MapStat->appendPlainText(line); }

void TTallix::MapStatChange()
{
    // setPlainText below emits textChanged again, and this flag stops that from recursing.
    if (m_mapStatTrimming)
        return;
    {
        m_mapStatTrimming = true;
        const auto trimmed = qScopeGuard([this] { m_mapStatTrimming = false; });
        const QString text = MapStat->toPlainText();
        const qsizetype lineEnd = text.indexOf(u'\n');
        // Each change drops the first line, so after an append only the newest line is left.
        // Example: "Contacting...\nConnected..." becomes "Connected...". Empty text or a single
        // line has no newline and stays as it is.
        if (lineEnd >= 0)
            MapStat->setPlainText(text.mid(lineEnd + 1));
    }
    // Every status line runs pending events here, so clicks, timer ticks and network data can
    // re-enter the spider in the middle of a step.
    QApplication::processEvents();
}

void TTallix::MapButtonClick()
{
    if (SiteUrl->text().isEmpty()) {
        Dialogs::Warn(this, QStringLiteral("No Url"), QStringLiteral("You have no Url to spider"));
        return;
    }
    // Any empty field among the eleven contact fields counts as missing.
    bool contactMissing = false;
    for (const QLineEdit *e : {Ses.email, Ses.name, Ses.LastN, Ses.Company, Ses.Address1, Ses.City, Ses.State,
                               Ses.Phone, Ses.Fax, Ses.Zip, Ses.Country})
        contactMissing = contactMissing || e->text().isEmpty();
    if (contactMissing &&
        !Dialogs::Ask(
            this, QStringLiteral("Missing Field"),
            QStringLiteral("You have not completed the Contact Info.\n Do you want to continue  ?"))) {
        // Declining sends the user to the contact tab to fill in the missing fields.
        PageControl1->setCurrentWidget(TabSheet1);
        return;
    }
    if (Ses.catagory->currentText().isEmpty() &&
        !Dialogs::Ask(this, QStringLiteral("Missing Field"),
                      QStringLiteral("You have not selected a Category.\n Do you want to continue  ?")))
        return;

    const QString startUrl = SiteUrl->text();
    // Bumping the run number marks pages of earlier runs as uncounted and stops their link loops.
    ++m_spiderRun;
    m_spiderAdded = 0;
    m_spiderSkipped = 0;
    m_spiderStartUrl = startUrl;
    SiteList->clear();
    SiteToCr->addItem(startUrl);
    SiteList->addItem(startUrl);
    // The prefix taken from the host names the sessions. The filter built from the start address
    // is used to refuse links.
    SpiderPrefix = SpiderPage::Prefix(HttpClientBase::SplitUrl(startUrl).host);
    SpiderFilter = SpiderPage::Filter(startUrl);
    setSpiderLamp(true);
    MapAbort->setEnabled(true);
    MapButton->setEnabled(false);
    MapStat->clear();
    spiderStatus(QStringLiteral("Contacting... Please wait"));
    // A page of an aborted run still on its way saves its own session first, then starts this run.
    if (!m_spiderPageOpen)
        SpiderNextUrl();
}

void TTallix::SpiderNextUrl()
{
    // An empty queue ends the run, whether every page was crawled or the queue was cleared by an
    // abort.
    if (SiteToCr->count() == 0) {
        setSpiderLamp(false);
        MapButton->setEnabled(true);
        MapAbort->setEnabled(false);
        // Pages that were found but gave no session are counted apart, so the sessions add up.
        QString done = QStringLiteral("All Done...") + QString::number(m_spiderAdded) +
                       QStringLiteral(" Urls Found and added to your Sessions");
        if (m_spiderSkipped > 0)
            done += QStringLiteral(", ") + QString::number(m_spiderSkipped) + QStringLiteral(" Urls Skipped");
        spiderStatus(done);
        return;
    }
    // The queue is taken from the front and new links are added at the back, so pages are crawled
    // in the order they were found.
    const QString address = SiteToCr->item(0)->text();
    HttpMap->SetURL(address);
    SpiderLinkText.clear();
    // A page without body tags must not hand its title to the next one.
    SpiderPageText.clear();
    m_spiderChunks.clear();
    // Session fields are reset before this page's title, description and keywords fill them.
    ClearSessionPage(true);
    Ses.urllist->setText(address);
    delete SiteToCr->takeItem(0);
    Ses.Session_Name->setText(SpiderPage::SessionName(SpiderPrefix, ListTexts(SesList)));

    // Tagging the page with the current run lets later steps tell whether the run was aborted or
    // restarted meanwhile.
    m_spiderPageRun = m_spiderRun;
    m_spiderDoneWaiting = false;
    m_spiderPageOpen = true;
    m_spiderTimedOut = false;
    try {
        HttpMap->FetchAsync();
    } catch (...) {
        // If the fetch cannot start, the page is marked closed so a later Get can start a run, and
        // the timer is never started.
        m_spiderPageOpen = false;
        throw;
    }
    SpiderTimer->start();
}

void TTallix::spiderPageTimedOut()
{
    // A tick that arrives after the page has ended does nothing.
    if (!m_spiderPageOpen)
        return;
    // The flag makes spiderPageDone skip its own skip line, because this one already logged the
    // page.
    m_spiderTimedOut = true;
    spiderStatus(QStringLiteral("Timed out after %1 s, skipped: ").arg(SpiderTimer->interval() / 1000) +
                 HttpMap->URL());
    HttpMap->CancelRequest();
}

void TTallix::HttpMapDocBegin() { spiderStatus(QStringLiteral("Connected... to ") + HttpMap->URL()); }

void TTallix::HttpMapDocData(const QByteArray &chunk)
{
    // A chunk that arrives while another is being read, through the events run by a status line,
    // is queued here. The outer loop then reads it in arrival order.
    m_spiderChunks.append(chunk);
    if (m_spiderReading)
        return;
    {
        m_spiderReading = true;
        // The guard resets the reading flag and drops unread chunks even if reading throws.
        const auto read = qScopeGuard([this] {
            m_spiderReading = false;
            m_spiderChunks.clear();
        });
        while (!m_spiderChunks.isEmpty())
            spiderReadChunk(m_spiderChunks.takeFirst());
    }
    // A request end that came during the read was put off, and is handled now that all of the text
    // is read.
    if (m_spiderDoneWaiting) {
        m_spiderDoneWaiting = false;
        spiderPageDone();
    }
}

void TTallix::spiderReadChunk(const QByteArray &chunk)
{
    const QString text = SpiderPage::ChunkText(chunk);
    SpiderLinkText += text;
    // Page text stops growing once it reaches the limit, but the last chunk can push it past. Link
    // text keeps growing, and TakeLinks removes what it has consumed.
    if (SpiderPageText.size() < kPageTextLimit)
        SpiderPageText += text;

    // Each chunk scans all the text gathered so far again, so fields are rewritten whenever their
    // tag is found.
    if (const auto pageTitle = SpiderPage::Title(SpiderPageText)) {
        Ses.title->setText(*pageTitle);
        spiderStatus(QStringLiteral("Extracting Title.."));
    }
    if (const auto description = SpiderPage::MetaValue(SpiderPageText, QStringLiteral("DESCRIPTION")))
        Ses.Description->setText(*description);
    if (const auto keywords = SpiderPage::MetaValue(SpiderPageText, QStringLiteral("KEYWORDS"))) {
        spiderStatus(QStringLiteral("Extracting Keywords.."));
        const std::array<QString, 16> keys = SpiderPage::SplitKeywords(*keywords);
        // The split always gives 16 keywords, one for each of the first 16 Key fields.
        for (size_t k = 0; k < keys.size(); ++k)
            Ses.Key[k]->setText(keys[k]);
    }

    // What the chunk leaves unfinished stays in SpiderLinkText for the next one.
    for (const QString &rawLink : SpiderPage::TakeLinks(SpiderLinkText)) {
        if (m_spiderPageRun != m_spiderRun)
            break;
        spiderTakeLink(rawLink);
    }
    if (SpiderPage::ClearsPageText(SpiderPageText))
        SpiderPageText.clear();
}

void TTallix::spiderTakeLink(const QString &rawLink)
{
    // Relative links are resolved against the address of the page being read.
    const QString link = SpiderPage::Resolve(rawLink, HttpMap->URL());
    const QStringList found = ListTexts(SiteList);
    // The duplicate check is an exact, case-sensitive match against every address found in this
    // run.
    const qsizetype duplicate = found.indexOf(link);
    if (duplicate >= 0)
        spiderStatus(QStringLiteral("Checking for possible duplicate Urls.. Item: ") +
                     QString::number(duplicate));
    Website->setText(SpiderFilter);
    // A status line lets events run: an abort or a new start meanwhile ends this page's links.
    if (duplicate >= 0 || m_spiderPageRun != m_spiderRun || SpiderPage::Refused(link, SpiderFilter) ||
        !SpiderPage::InsideStart(link, m_spiderStartUrl))
        return;
    // The visible list stays sorted, while the queue keeps the order the links were found in.
    SiteList->insertItem(sortedPlace(SiteList, link), link);
    SiteToCr->addItem(link);
    spiderStatus(QStringLiteral("Extracting Urls..") + QString::number(SiteList->count()));
}

void TTallix::HttpMapDocEnd()
{
    // The spider attaches no sink; one attached from elsewhere is let go, not kept for the next page.
    if (HttpMap->ResponseSink())
        HttpMap->SetResponseSink(nullptr);
}

void TTallix::HttpMapRequestDone()
{
    // Status lines let events run while a chunk is read: the page is saved once its text is read.
    if (m_spiderReading) {
        // The page is finished later, by HttpMapDocData, once its read loop ends.
        m_spiderDoneWaiting = true;
        return;
    }
    spiderPageDone();
}

void TTallix::spiderPageDone()
{
    // The timer is stopped first so it cannot fire for the next page.
    SpiderTimer->stop();
    {
        // The open flag is cleared even if saving throws, before SpiderNextUrl looks at it again.
        const auto closed = qScopeGuard([this] { m_spiderPageOpen = false; });
        // Error pages, redirects, failed, cut and cancelled pages are not the site's pages.
        const int status = HttpMap->ResponseStatus();
        // A page of a run aborted before it ended counts for no run.
        const bool counted = m_spiderPageRun == m_spiderRun;
        bool added = false;
        if (m_spiderTimedOut) {
            // Logged when the time-out fired.
        } else if (status < 200 || status > 299 || HttpMap->LastError() != HttpErrorCode::None) {
            const QString reason = HttpMap->ResponseReason();
            spiderStatus(QStringLiteral("Skipped (%1): ")
                             .arg(status > 0 ? QString::number(status) + u' ' + reason : reason) +
                         HttpMap->URL());
        } else {
            spiderStatus(QStringLiteral("Adding Url To Session List..."));
            // A page counts as added only if SiteAddClick really saved a session, which is judged
            // by the saved count changing.
            const quint64 savedBefore = m_sessionsSaved;
            SiteAddClick();
            added = m_sessionsSaved != savedBefore;
        }
        if (counted)
            ++(added ? m_spiderAdded : m_spiderSkipped);
    }
    // When a new run was started during this page, MapButtonClick left the first fetch to this
    // call.
    SpiderNextUrl();
}

void TTallix::MapAbortClick()
{
    // Bumping the run number stops the current page's link loop and leaves that page uncounted.
    ++m_spiderRun;
    HttpMap->CancelRequest();
    MapButton->setEnabled(true);
    MapAbort->setEnabled(false);
    // With the queue empty, the next SpiderNextUrl, run when the open page ends, turns the lamp
    // off and writes the done line.
    SiteToCr->clear();
}
