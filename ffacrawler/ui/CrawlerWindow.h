#pragma once

#include "ffacrawler/LinkHarvest.h"
#include "ffacrawler/SearchReach.h"
#include "platform/ui/EventPump.h"
#include "workbench/SubmitFormParser.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class EngineDatabase;
class PacedProgress;
class QBuffer;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class TCustomQ;
class THttpCli;

// The FFA crawler window.
class TFFA_Crawler : public QWidget
{
    Q_OBJECT
public:
    explicit TFFA_Crawler(QWidget *parent = nullptr);
    ~TFFA_Crawler() override;

    // The program folder, given by the main window (hidden).
    QLineEdit *Pathtxt = nullptr;

    // -- window, crawl control, search queries and custom databases --
    // The search side (web search requests, result pages, run states) and the custom database
    // (New, Open, Save, the name list and the record rows). Search values are read live from the
    // search-profile window's controls.
public Q_SLOTS:
    // Once, from the constructor: the main window's icon and, when its proxy option is on, its
    // proxy values for both clients.
    void FormCreate();
    void SubStartClick();
    void SubStopClick();
    void CustomizeClick();
    void SiteHelpClick();
    void Http2Command();
    void Http2DocBegin();
    void Http2DocData();
    void Http2RequestDone();
    void FileNewClick();
    void OpenProClick();
    void FileSaveClick();
    void KeyListClick();

public:
    // Decides the next search request or finishes the run.
    void NextQueryStep();
    // Enters the running state and starts Http2 on its URL.
    void StartQueryRequest();
    // SearchString := string number n of the profile (unchanged when there is none).
    void BuildSearchString(qint64 n);
    // Moves the first line of AltaUrls into Http2's URL.
    void TakeNextResultPage();

    void ShowSelectedEngine();
    void ShowEngineRecord(const QString &name);
    // Builds a record line from the rows (blanks as "+", no line breaks) and adds it, sorted.
    void AddEngineRecord();
    // Empties every row value but Method's.
    void ClearEngineFields();
    void LoadScrambledList(const QString &fileName, QStringList &target);
    void SaveScrambledList(const QString &fileName);

    // The crawler runs while SubStop is enabled.
    bool Running() const;
    void EnterRunning();
    void EnterStopped();
    // The second panel of StatusBar1 (page side) and of StatusBar2 (search side).
    void SetStatus1(const QString &text);
    void SetStatus2(const QString &text);
    // Counter panels hold decimal numbers.
    static qint64 Counter(const QLabel *panel);
    static void SetCounter(QLabel *panel, qint64 value);
    static void AddToCounter(QLabel *panel, qint64 step);

    // The record rows of ListView1 (0 = Site_Name; see RecordRows).
    QString RowValue(int row) const;
    void SetRowValue(int row, const QString &value);

    // The search-profile window whose controls hold the values in force.
    TCustomQ *Profile() const;
    // The same, raising when the window is missing: the crawl cannot go on without its values.
    TCustomQ &ProfileInForce() const;
    void SetProfile(TCustomQ *profile) { m_profile = profile; }
    // "http://" + the search endpoint's host (kvn.ini, section "Crawler", key "SearchHost").
    QString SearchAddress() const;
    // The host alone, e.g. for telling result pages from found pages.
    QString SearchHost() const;

    ::EngineDatabase &Engines() { return *m_engines; }

    // Records harvested since the last New, Open or Save that succeeded.
    qsizetype UnsavedRecords() const { return m_unsavedRecords; }
    // With records not saved, asks whether to save them in the bound file (a box on parent, or on
    // this window): Yes saves as "Save" does (a failure raises, and they stay unsaved), No leaves
    // them. Returns false for Cancel, true otherwise (also when nothing is unsaved).
    bool AskToSaveRecords(QWidget *parent = nullptr);
    // The program is ending and its close has asked about the records already: from now on the
    // window's close asks nothing.
    void CloseWithProgram() { m_closingWithProgram = true; }

    // Top bar.
    QWidget *Panel2 = nullptr;
    QToolButton *FileNew = nullptr;
    QToolButton *OpenPro = nullptr;
    QToolButton *FileSave = nullptr;
    QToolButton *SubStart = nullptr;
    QToolButton *SubStop = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *UrlAddr = nullptr;
    QToolButton *SiteHelp = nullptr;
    // Left: the custom database.
    QListWidget *KeyList = nullptr;
    QLabel *Loaded = nullptr;
    QTreeWidget *ListView1 = nullptr;
    // Right: queue, counters, progress, options.
    QListWidget *FoundUrls = nullptr;
    QLabel *Bcount = nullptr;  // "Links to Crawl"
    QLabel *Panel5 = nullptr;  // "Crawled"
    QLabel *Panel13 = nullptr; // "String Count"
    QLabel *Panel10 = nullptr; // "Current String"
    QLabel *Panel6 = nullptr;  // "Engine Queries"
    QLabel *Panel14 = nullptr; // "Quries left"
    QLabel *Panel11 = nullptr; // "Links Saved"
    QLabel *Panel12 = nullptr; // "Rejected"
    QProgressBar *Extractor = nullptr;
    QProgressBar *Parsing = nullptr;
    QCheckBox *EngContact = nullptr;
    QCheckBox *ExOn_Off = nullptr;
    QToolButton *Customize = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QStatusBar *StatusBar2 = nullptr;
    QLabel *StatusBar1Text = nullptr;
    QLabel *StatusBar2Text = nullptr;
    // Hidden work lists.
    QWidget *HiddenPanel = nullptr;
    QListWidget *AltaUrls = nullptr;
    QListWidget *AltaDups = nullptr;
    QListWidget *Richedit1 = nullptr; // every page URL ever queued or fetched
    QPlainTextEdit *Memo2 = nullptr;
    QListWidget *NameList = nullptr;
    QListWidget *ValueList = nullptr;
    THttpCli *Http1 = nullptr; // pages found
    THttpCli *Http2 = nullptr; // result pages
    QTimer *Timer1 = nullptr;  // page hang guard
    QTimer *Timer2 = nullptr;  // link-queue poll

    // Window state.
    QString HarvestBuffer;
    QString SearchString;
    qint32 NextStringNumber = 0;
    bool Paused = false;
    std::unique_ptr<QBuffer> PageStream;
    std::unique_ptr<QBuffer> QueryStream;
    QStringList FormBlock;
    std::unique_ptr<QBuffer> FormBuffer;

protected:
    // The close box hides the window; records not saved are asked about first: No drops them,
    // Cancel (or a Save that fails) keeps the window open. Once the program ends, it just closes.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void connectQueryHandlers();
    // ClearEngineFields, with name as the name row's value.
    void clearEngineFieldsFor(const QString &name);
    // Status text and counters of New and Open from the profile's values.
    void showProfileCounts();
    void setRunButtons(bool running);
    // The end of a run: "All Done", or that no search reached the search engine.
    void showRunEnd();

    // What the bound file holds: the database as the last New, Open or Save left it.
    void markSaved();
    // Back to that, with the name list, the rows and "Links Saved" following.
    void dropUnsavedRecords();
    // KeyList := the database's names; the rows are cleared and show the first record, if any.
    void showDatabaseNames();
    // UrlAddr := text, shown from its start.
    void showInUrlAddr(const QString &text);
    // SetStatus1, with the text also shown across the whole of StatusBar1 (the panel alone is too
    // narrow for a sentence) until the next status.
    void showStatus1Whole(const QString &text);

    std::unique_ptr<::EngineDatabase> m_engines;
    qsizetype m_unsavedRecords = 0;
    bool m_closingWithProgram = false;
    QStringList m_savedLines;
    TCustomQ *m_profile = nullptr;
    // Whether the searches since Start reached the search engine.
    SearchReach m_searchReach;
    // -- end window, crawl control, search queries and custom databases --

    // -- page crawl, link and form harvesting --
public slots:
    // Link-queue poll: while running, no page loading and links wait, ResumeCrawl.
    void Timer2Timer();
    // Timer2 off, then the next page.
    void ResumeCrawl();
    // Starts the fetch of the first queued page of FoundUrls.
    void CrawlNextUrl();
    void Http1Command(const QString &line);
    void Http1HeaderEnd();
    void Http1DocBegin();
    // Size limit, early stop at the first form end, link harvesting.
    void Http1DocData(const QByteArray &chunk);
    // Form harvesting of the page, then the next page, the poll or the query step.
    void Http1RequestDone(int error);
    // Hang guard: stops the page in flight.
    void Timer1Timer();

public:
    // Cuts a page into form pieces and parses each qualifying one.
    void FindSubmitForms(const QByteArray &page);
    // Turns one form piece of the page at Http1's URL into the rows of ListView1; stores it when
    // complete and new.
    void ParseSubmitForm(QStringView piece);

private:
    // Wires Http1, Timer1 and Timer2 to the handlers above; called once from the constructor.
    void connectPageHandlers();
    // Scans HarvestBuffer for links and queues those the profile's filters take.
    void harvestLinks();

    // Whether a link occurs in the text of FoundUrls or Richedit1, or among the links taken and not
    // yet queued.
    bool isKnownLink(const QString &link);
    // The steps the scan made since the last call, on the link extractor bar.
    void advanceExtractor();
    // Moves the links taken and not yet queued into FoundUrls, selects the last and counts them.
    // Every handler that reads or changes the queue calls it first.
    void queueTakenLinks();
    // The same at a human pace (kQueuePaceMs, longer for a queue that takes long to lay out), the
    // rest from a timer: a list view lays out all its lines again for every insertion, so lines
    // added for every piece of a page would cost the page's links once per piece.
    void queueTakenLinksSoon();

    // Counts page fetches, so a completion can tell whether a newer fetch owns the streams.
    quint64 m_pageSerial = 0;
    // The lines of FoundUrls and Richedit1 and the links taken and not yet queued, kept in step
    // with the lists; rebuilt when a list is reset or edited in place.
    LinkHarvest::KnownLinks m_knownLinks;
    bool m_knownLinksDirty = true;
    // Links taken by the scan and not yet in FoundUrls.
    QStringList m_takenLinks;
    bool m_queueingTaken = false;
    static constexpr int kQueuePaceMs = 250;
    qint64 m_queuePaceMs = kQueuePaceMs;
    QElapsedTimer m_queuedAt;
    QTimer *m_queueTimer = nullptr;
    qsizetype m_extractorSteps = 0;
    // The bars follow a page at a human pace.
    PacedProgress *m_extractorBar = nullptr;
    PacedProgress *m_parsingBar = nullptr;
    // Pending events run at most every few milliseconds during a harvest or a form parse.
    EventPump m_pump;
    // The option texts of the page's qualifying forms so far, while FindSubmitForms runs.
    SubmitFormParser::SelectReader *m_formSelects = nullptr;
    // The option values of the last parsed piece, for Memo2 when FindSubmitForms ends.
    std::optional<QStringList> m_lastOptionValues;
    // A time-out given by Start while a page loads; that page keeps the guard it started with.
    int m_nextPageTimeoutMs = -1;
    // The size limit checked at Start, used while the profile's text is not a number.
    qint64 m_startSizeLimit = 0;
    // -- end page crawl, link and form harvesting --
};
