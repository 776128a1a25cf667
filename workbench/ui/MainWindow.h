#pragma once

#include "platform/ui/EventPump.h"
#include "workbench/EngineDatabase.h"
#include "workbench/RARArc.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class HtmlView;
class FileListBox;
class IniFile;
class TUpdateBox;
class TSource;
class TMeta_Creator;
class TFFA_Crawler;
class TCustomQ;

// The main window: the notebook of steps, the engine database and its record editor, the help view.
// Its data (lists, databases, timers, clients) are built in the constructor before FormCreate loads
// anything, so every handler works on empty data when a start-up step failed.
class TTallix : public QWidget
{
    Q_OBJECT
public:
    explicit TTallix(QWidget *parent = nullptr);
    ~TTallix() override;

    // The other windows, for the launchers; set by the start-up once all six exist.
    void SetWindows(TUpdateBox *updateBox, TSource *source, TMeta_Creator *meta, TFFA_Crawler *crawler,
                    TCustomQ *customQ);

    const QString &ProgramFolder() const { return m_programFolder; }
    // ProgramFolder + a path written with backslashes ("\data\data.vqc"), native separators.
    QString DataPath(const QString &relative) const;

    EngineDatabase &Engines() { return m_engineDatabase; }

    // Engine records (the database file routines and the record editor fields).
    void LoadScrambledList(const QString &fileName, EngineDatabase &target);
    void LoadScrambledList(const QString &fileName, QStringList &target);
    void SaveScrambledList(const QString &fileName);
    void ScrambleFileInPlace(const QString &source, const QString &target);
    void ClearEngineFields();
    void AddEngineRecord();
    void ReplaceEngineRecord(qsizetype position);
    void ShowEngineRecord(const QString &name);
    void ShowSelectedEngine();
    // Writes the current text of each record field into the 38 rows of ListView1.
    void RefreshRecordListView();
    // The editor fields in record order (Method as "POST"/"GET").
    QStringList EditorFields() const;
    QLineEdit *FieldEdit(int field) const;

public Q_SLOTS:
    void FormCreate();
    void FormClose();
    void SiteHelpClick();
    void SessionHelpClick();
    void SubHelpClick();
    void ResHelpClick();
    void BaseHelpClick();
    void Help1HotSpotClick(const QUrl &link, bool &handled);
    void MetaClick();
    void BitBtn2Click();

    // -- session handlers (Step1, Step2, database choice, submit list) --
    void SiteAddClick();
    void SiteDelClick();
    void SesListClick();
    void SiteClearClick();
    void Session_NameChange();
    void EngineCkClick();
    void DrovinClick();
    void RadioButton1Click();
    void CustomMouseUp();
    void BatchClick();
    void Cat_TypeClick();
    void SpeedButton3Click();
    void SpeedButton4Click();
    // -- end session handlers --

    // -- run handlers (Step3, proxy panel) --
    void SubStartClick();
    void SubPauseClick();
    void SubStopClick();
    void SlowerClick();
    void FasterClick();
    void Memo3Change();
    void Timer1Timer();
    // Drops the log's first lines beyond its last kLogLines.
    void TrimLog();
    // Lets pending events run, at most every few milliseconds: a pump per log line or per engine
    // shown would let a fast run's answers in between every two starts.
    void PumpEvents();
    void ProxySetClick();
    void Button1Click();
    void Button2Click();
    // -- end run handlers --

    // -- record editor and ignore list handlers --
    void KeyListClick();
    void BaseAddClick();
    void BaseClearClick();
    void BaseDeleteClick();
    void BitBtn4Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // -- end record editor and ignore list handlers --

    // -- page-source viewer handlers --
    void VSourceClick();
    // -- end page-source viewer handlers --

    // -- report and batch handlers --
    void BackButtonClick();
    void FarwardButtonClick();
    void PrintRClick();
    // Judges a batch post from its response header and cuts the transfer off.
    void HTTP2HeaderEnd();
    // -- end report and batch handlers --

    // -- auto extractor and form parser handlers --
    // "Get": fetches the page of Edit1, reads its submission form into the record editor and offers to add it.
    void StartdaClick();
    // "Abort": ends the fetch; what has arrived is parsed.
    void StopdaClick();
    // Ends the fetch once a URL field and then the end of its form have arrived.
    void HTTP9DocData(const QByteArray &chunk);
    // -- end auto extractor and form parser handlers --

    // -- site spider handlers --
    void MapButtonClick();
    void SpiderNextUrl();
    void HttpMapDocBegin();
    void HttpMapDocData(const QByteArray &chunk);
    void HttpMapDocEnd();
    void HttpMapRequestDone();
    void MapAbortClick();
    void MapStatChange();
    // -- end site spider handlers --

    // -- database update handlers --
    // Fetches the update archive, tests it and installs its databases; offers to load them.
    void UpdateButtonClick();
    void HttpCli2DocData();
    void RAR1Extracting(const RARHeaderData &eFile);
    int RAR1ProcessData(const char *addr, int blockSize, qint64 position);
    // -- end database update handlers --

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTopBar();
    void buildAboutPage();
    void buildSiteInfoPage();
    void buildSessionPage();
    void buildSubmitPage();
    void buildResultsPage();
    void buildEngineDatabasePage();
    void buildHelpPage();
    // The proxy panel Panel22 with its controls and handlers; the Step1 page places it.
    QWidget *buildProxyPanel(QWidget *parent);
    void showHelp(const QString &page);

public:
    // Top bar.
    QFrame *Panel1 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Website = nullptr;
    QFrame *ProPanel1 = nullptr;
    QLabel *Clock = nullptr;
    QTimer *ClockTimer = nullptr;

    QTabWidget *TabbedNotebook1 = nullptr;

    // About.
    QLabel *Image1 = nullptr;
    QListWidget *NameList = nullptr;
    QListWidget *ValueList = nullptr;

    // Step1 Site Info.
    QListWidget *SesList = nullptr;
    QPushButton *Meta = nullptr;
    QPushButton *SiteHelp = nullptr;
    QTabWidget *PageControl1 = nullptr; // the session pages; the proxy panel takes its place
    QPushButton *ProxySet = nullptr;

    // Proxy panel (built by buildProxyPanel, placed on the Step1 page in PageControl1's area).
    QWidget *Panel22 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QLineEdit *HttpProxy = nullptr;
    QLineEdit *HttpPass = nullptr;
    QLineEdit *HttpPort = nullptr;
    QLineEdit *HttpUsername = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    // Step2 Session.
    QListWidget *SesList2 = nullptr;
    QListWidget *SubList = nullptr;
    QRadioButton *EngineCk = nullptr;
    QRadioButton *Drovin = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *Custom = nullptr;
    QCheckBox *Batch = nullptr;
    QCheckBox *GenReport = nullptr;
    QListWidget *ListBox3 = nullptr;
    QLabel *Bcount = nullptr;
    QListWidget *EngineList = nullptr;
    QListWidget *ExcludeList = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QPushButton *SpeedButton2 = nullptr;
    QPushButton *SessionHelp = nullptr;

    // Step3 Submit.
    QComboBox *Speed = nullptr;
    QLabel *Panel21 = nullptr;
    QPushButton *SubStart = nullptr;
    QPushButton *SubPause = nullptr;
    QPushButton *SubStop = nullptr;
    QPushButton *Slower = nullptr;
    QPushButton *Faster = nullptr;
    QLabel *SubInd = nullptr;
    QLabel *Posting_to = nullptr;
    QLabel *Submitted = nullptr;
    QLabel *Successfull = nullptr;
    QLabel *Failed = nullptr;
    QProgressBar *Bar1 = nullptr;
    QProgressBar *Bar2 = nullptr;
    QProgressBar *Bar3 = nullptr;
    QProgressBar *Bar4 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QPushButton *SubHelp = nullptr;
    QTimer *Timer1 = nullptr;

    // Run values shared by the run, the batch posts and the reports.
    QHash<QString, QString> SessionValues; // the session's 32 keys ("url", "title", ...) to values
    QString SessionName;
    QString ResultText;
    int LastStatus = 0;
    int BatchPageTotal = 0;
    int BatchPageCount = 0;
    bool StartReady = false;
    bool RunPaused = false;
    static constexpr int kLogLines = 18;
    // Appends a line to the log Memo3 (which keeps its last 18 lines) and lets pending events run.
    void Log(const QString &line);
    // Adds n to a counter panel's number.
    static void AddToCounter(QLabel *counter, int n);

    // Report points of the run; none writes anything while GenReport is unchecked.
    void ReportBegin();
    void ReportSessionHead();
    void ReportLine(const QString &html); // a raw report line (batch lines)
    void ReportEngineLine(const QString &engineName, const QString &result);
    void ReportSessionEnd();
    void ReportRelease(bool endOfRun);
    // Posts the current session to every batch site; returns when all are done.
    void SubmitBatches();

    // Submit Results.
    FileListBox *reports = nullptr;
    HtmlView *Lite1 = nullptr;
    QPushButton *ResHelp = nullptr;

    // Engine Database.
    QListWidget *KeyList = nullptr;
    QLabel *Loaded = nullptr;
    QPlainTextEdit *Cat_List = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QLineEdit *Site_Name = nullptr;
    QRadioButton *Post = nullptr;
    QRadioButton *Get = nullptr;
    QComboBox *Cat_Type = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QPushButton *BaseAdd = nullptr;
    QPushButton *BaseClear = nullptr;
    QPushButton *BaseDelete = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *VSource = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *UpdateButton = nullptr;
    QPushButton *BaseHelp = nullptr;

    // Help.
    HtmlView *Help1 = nullptr;

    std::unique_ptr<IniFile> CategoryTable;

    // -- session members --
    QFrame *Panel2 = nullptr;
    QPushButton *SiteAdd = nullptr;
    QPushButton *SiteClear = nullptr;
    QPushButton *SiteDel = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    // The session editor's controls sit in a struct of their own: names such as "name" and "title"
    // as window members would shadow every local of that name in the window's code.
    struct SessionControls {
        QLineEdit *Session_Name = nullptr;
        QLineEdit *urllist = nullptr;
        QLineEdit *title = nullptr;
        QLineEdit *email = nullptr;
        QLineEdit *Description = nullptr;
        QComboBox *catagory = nullptr;
        QLineEdit *name = nullptr;
        QLineEdit *LastN = nullptr;
        QLineEdit *Company = nullptr;
        QLineEdit *Address1 = nullptr;
        QLineEdit *Address2 = nullptr;
        QLineEdit *Country = nullptr;
        QLineEdit *City = nullptr;
        QLineEdit *State = nullptr;
        QLineEdit *Phone = nullptr;
        QLineEdit *Fax = nullptr;
        QLineEdit *Zip = nullptr;
        std::array<QLineEdit *, 16> Key{}; // Key1 .. Key16
    };
    SessionControls Ses;
    QTabWidget *PageControl3 = nullptr;
    QWidget *TabSheet8 = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    QPushButton *SpeedButton4 = nullptr;
    // The database holds both shipped files while Loaded names one of them; saving records over
    // Loaded must be refused while this is set.
    bool LoadedIsMerged = false;

    // Empties the session page; fromSpider keeps the contact fields and the category.
    void ClearSessionPage(bool fromSpider);
    // The session file of a name, or "" when the name cannot safely form a path.
    QString SessionFileName(const QString &sessionName) const;
    // SesList from the session name list file (start-up); throws when the file exists but cannot
    // be read.
    void LoadSessionList();
    // ExcludeList from the ignore list file, its names dropped from EngineList and KeyList; a
    // missing file is an empty list and is made empty. Throws when the file cannot be read.
    void LoadIgnoreList();
    // Whether the ignore list has been read; when it has not, it is read again now, and a failure
    // is shown and refuses the run.
    bool IgnoreListReady();
    // EngineList and KeyList without the names of ExcludeList.
    void DropIgnoredEngines();
    // Cat_List := the categories of the scheme in Cat_Type.
    void ShowSchemeCategories();
    // Cat_Type's items := the scheme names; its text (the shown record's field) stays.
    void FillSchemeNames();
    void connectSessionHandlers();
    // -- end session members --

    // -- run members --
    // Connects the Step3 and proxy panel handlers; called by the constructor.
    void connectRunHandlers();
    // Reads the proxy settings into the panel; with the option on, into the window's HTTP clients.
    void LoadProxySettings();
    // The first session of SubList with a snapshot of the engines of KeyList.
    struct SubmissionSession LoadSubmitSession();
    void PostNextEngine();
    // Ends every request quietly (the window is closing).
    void AbortRun();
    // The idle client whose proxy values each engine request copies.
    class TSTHttpCli *HttpCli1 = nullptr;
    class SubmissionRun *Run = nullptr;
    class EngineRequestSender *RunSender = nullptr;
    class TallixRunHost *RunHost = nullptr;
    // -- end run members --

    // -- record editor and ignore list members --
    // Connects the record editor and ignore list handlers; called by the constructor.
    void connectEditorHandlers();
    // The reason the editor fields cannot form one sound record line, or "" when they can.
    QString EditorRecordProblem() const;
    // -- end record editor and ignore list members --

    // -- page-source viewer members --
    // Connects the "Source" button; called by the constructor.
    void connectSourceHandlers();
    // -- end page-source viewer members --

    // -- report and batch members --
    QPushButton *BackButton = nullptr;
    QPushButton *FarwardButton = nullptr;
    QLabel *Label20 = nullptr;
    QPushButton *PrintR = nullptr;
    class QTextEdit *PrintBox = nullptr;
    // The blocking client of the batch posts; created with the window, proxy values copied at start-up.
    class THttpCli *HTTP2 = nullptr;
    // The report of the running session; lives with the window, holds lines only from Start to idle.
    std::shared_ptr<class ReportWriter> Report;
    // When not empty, Print writes this PDF file instead of printing on the default printer.
    QString PrintToFile;
    // Time limit of one batch post, connection included.
    int BatchTimeoutMs = 60000;
    // Counts the pages of one batch into the run's counters, all judged by LastStatus.
    void CountBatchPages(const QString &section);
    void connectReportHandlers();
    // True while the batch posts run: they own Pause, Stop and the counters meanwhile.
    bool BatchRunning() const { return m_batchRunning; }

private:
    void buildReportControls(QWidget *page);
    void stepReport(bool forward);
    void submitBatch(const IniFile &batchList, const QString &section);
    void setBar(QProgressBar *bar, int value);
    bool m_reportOn = false;     // GenReport as read at Start, for the whole run
    bool m_reportActive = false; // a report is kept (Start to idle)
    QString m_savedReport;       // the file the last session end wrote; empty when it wrote none
    bool m_batchHeaderSeen = false;
    bool m_batchRunning = false;
    // -- end report and batch members --
    // -- auto extractor and form parser members --
public:
    QLabel *Label25 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Startda = nullptr;
    QPushButton *Stopda = nullptr;
    QFrame *Panel10 = nullptr;
    // Hidden scratch copy of the last parsed form's option list.
    QPlainTextEdit *Memo2 = nullptr;
    // The extractor's page client; LoadProxySettings finds it by its object name.
    class THttpCli *HTTP9 = nullptr;
    // Parses every piece of the page that holds a URL field, in page order, into the editor fields.
    void FindSubmitForms(const QByteArray &page);
    // One form piece into the editor fields; never empties a field the piece does not set.
    void ParseSubmitForm(const QString &piece, const QString &pageUrl);
    // Asks whether to add the extracted record; Yes presses "Add".
    void ConfirmAddEngine();
    // Builds the extractor's controls and client and connects them; called by the constructor.
    void connectExtractorHandlers();

private:
    void setFetchIndicator(bool fetching);
    bool m_formSeen = false;
    // -- end auto extractor and form parser members --
    // -- site spider members --
public:
    QWidget *TabSheet6 = nullptr;
    QLineEdit *SiteUrl = nullptr;
    QPushButton *MapButton = nullptr;
    QPushButton *MapAbort = nullptr;
    QLabel *Panel36 = nullptr; // the lamp: red idle, lime running
    QPlainTextEdit *MapStat = nullptr;
    QListWidget *SiteList = nullptr; // every address of the run, sorted
    QListWidget *SiteToCr = nullptr; // hidden: the queue, first line next
    // The spider's client; its events run the HttpMap handlers.
    class THttpCli *HttpMap = nullptr;
    // The page time-out of the spider: a page still loading when it fires is skipped.
    class QTimer *SpiderTimer = nullptr;
    QString SpiderPrefix;
    QString SpiderFilter;
    QString SpiderLinkText;
    QString SpiderPageText;
    // Adds the tab TabSheet6 to PageControl1.
    void buildSpiderSheet();
    // Creates HttpMap and connects the spider's handlers; called by the constructor.
    void connectSpiderHandlers();

private:
    void spiderStatus(const QString &line);
    void spiderReadChunk(const QByteArray &chunk);
    void spiderTakeLink(const QString &rawLink);
    void spiderPageDone();
    void spiderPageTimedOut();
    void setSpiderLamp(bool running);
    QString m_spiderStartUrl;
    // Chunks wait here while one is being read: status lines let events run meanwhile.
    QList<QByteArray> m_spiderChunks;
    bool m_spiderReading = false;
    bool m_spiderDoneWaiting = false; // the request ended while a chunk was being read
    bool m_spiderPageOpen = false;    // from a page's fetch until its session is saved
    bool m_spiderTimedOut = false;    // the page under way was stopped by SpiderTimer
    // Each start and each abort begins a new run; a page's links join only the run it was fetched in.
    quint64 m_spiderRun = 0;
    quint64 m_spiderPageRun = 0;
    int m_spiderAdded = 0;   // pages of this run saved as sessions
    int m_spiderSkipped = 0; // pages of this run fetched but not saved
    bool m_mapStatTrimming = false;
    // -- end site spider members --
    // -- database update members --
public:
    // The update download's client; its Cancel comes from the update box.
    class THttpCli *HttpCli2 = nullptr;
    TRAR *RAR1 = nullptr;
    // Address of the update archive: "http://" + the host of section "Update", key "Host" of
    // "kvn.ini" (a port may follow the host after ":") + "/brevane/en-tallix.vqc".
    QString UpdateUrl() const;
    // Creates HttpCli2 and RAR1 and connects "DB Update"; called by the constructor.
    void connectUpdateHandlers();

private:
    // Tests the received archive and installs its files into the data folder; false when the
    // archive was refused (the user was told why).
    bool installUpdate(const QString &archive);
    // -- end database update members --

private:
    QString m_programFolder;
    EngineDatabase m_engineDatabase;
    static constexpr int kPumpIntervalMs = 15;
    EventPump m_pump{kPumpIntervalMs};
    // Record fields in record order; the Method slot is null (it is the Post/Get pair).
    std::array<QLineEdit *, 37> m_fields{};

    TUpdateBox *m_updateBox = nullptr;
    TSource *m_source = nullptr;
    TMeta_Creator *m_meta = nullptr;
    TFFA_Crawler *m_crawler = nullptr;
    TCustomQ *m_customQ = nullptr;
    bool m_closed = false;
    // The session list and the ignore list are rewritten whole from their list boxes: until a
    // read of the file succeeded, the boxes are not what the file holds.
    bool m_sessionListRead = false;
    bool m_ignoreListRead = false;
    quint64 m_sessionsSaved = 0; // session files written by the save
};
