// Page "Step3 Submit": the submission run.
#include "workbench/ui/MainWindow.h"

#include "platform/Exception.h"
#include "platform/HttpCli.h"
#include "platform/IniFile.h"
#include "platform/StHttpCli.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureGuard.h"
#include "platform/ui/FieldColours.h"
#include "platform/ui/WidgetNames.h"
#include "workbench/DatabaseChoice.h"
#include "workbench/EngineRecord.h"
#include "workbench/EngineRequestSender.h"
#include "workbench/SessionFiles.h"
#include "workbench/SubmissionRun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>
#include <vector>

void TTallix::buildSubmitPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    Speed = named(new QComboBox(page), "Speed");
    for (const char *n :
         {"1", "5", "10", "25", "50", "75", "100", "125", "150", "175", "200", "225", "250", "275", "300"})
        Speed->addItem(QString::fromLatin1(n));
    Speed->hide();

    auto *counters = new QGridLayout;
    const auto counter = [&](const char *name, const QString &label, int column) {
        auto *panel = named(new QLabel(QStringLiteral("0"), page), name);
        panel->setStyleSheet(QStringLiteral("QLabel { color: lime; background: black; padding: 2px; }"));
        counters->addWidget(new QLabel(label, page), 0, column);
        counters->addWidget(panel, 1, column);
        return panel;
    };
    Posting_to = counter("Posting_to", QStringLiteral("Posting to:"), 0);
    Submitted = counter("Submitted", QStringLiteral("Submitting:"), 1);
    Successfull = counter("Successfull", QStringLiteral("Successful:"), 2);
    Failed = counter("Failed", QStringLiteral("Failed:"), 3);
    layout->addLayout(counters);

    const auto bar = [&](const char *name, const QString &label) {
        auto *b = named(new QProgressBar(page), name);
        b->setRange(0, 100);
        b->setValue(0);
        layout->addWidget(new QLabel(label, page));
        layout->addWidget(b);
        return b;
    };
    Bar1 = bar("Bar1", QStringLiteral("Posting to: Progress"));
    Bar2 = bar("Bar2", QStringLiteral("Submitted: Progress"));
    Bar3 = bar("Bar3", QStringLiteral("Successful"));
    Bar4 = bar("Bar4", QStringLiteral("Failed"));

    Memo3 = named(new QPlainTextEdit(page), "Memo3");
    Memo3->setReadOnly(true);
    // A read-only log is never undone: no history of its edits is kept.
    Memo3->setUndoRedoEnabled(false);
    Memo3->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo3->setStyleSheet(LimeOnBlackStyle(QStringLiteral("QPlainTextEdit")));
    layout->addWidget(Memo3, 1);

    auto *buttons = new QHBoxLayout;
    SubInd = named(new QLabel(page), "SubInd");
    SubInd->setFixedSize(16, 16);
    SubInd->setStyleSheet(QStringLiteral("QLabel { background: red; }"));
    SubStart = namedButton(page, "SubStart", QStringLiteral("Start"));
    SubPause = namedButton(page, "SubPause", QStringLiteral("Pause"));
    SubStop = namedButton(page, "SubStop", QStringLiteral("Stop"));
    Slower = namedButton(page, "Slower", QStringLiteral("Slower"));
    Faster = namedButton(page, "Faster", QStringLiteral("Faster"));
    Slower->setToolTip(QStringLiteral("Decrease the number of sites being posted to."));
    Faster->setToolTip(QStringLiteral("Increase the number of sites being posted to."));
    SubPause->setEnabled(false);
    SubStop->setEnabled(false);
    Panel21 = named(new QLabel(QStringLiteral("25"), page), "Panel21");
    SubHelp = namedButton(page, "SubHelp", QStringLiteral("Help"));
    buttons->addWidget(SubInd);
    for (QWidget *w : std::initializer_list<QWidget *>{SubStart, SubPause, SubStop, Slower, Faster, Panel21})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(SubHelp);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    TabbedNotebook1->addTab(page, QStringLiteral("Step3 Submit"));
}

void TTallix::Log(const QString &line)
{
    Memo3->appendPlainText(line);
    Memo3Change();
}

void TTallix::Memo3Change()
{
    TrimLog();
    PumpEvents();
}

void TTallix::TrimLog()
{
    QTextDocument *log = Memo3->document();
    const int extra = log->blockCount() - kLogLines;
    if (extra <= 0)
        return;
    QScrollBar *bar = Memo3->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    // The first lines go in one cut: moving a cursor over them line by line lays out each one,
    // which costs more than a fast run's requests once the run's lines come in batches.
    QTextCursor cursor(log);
    cursor.setPosition(log->findBlockByNumber(extra).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TTallix::PumpEvents() { m_pump.RunIfDue(QEventLoop::ExcludeUserInputEvents); }

void TTallix::AddToCounter(QLabel *counter, int n)
{
    counter->setText(QString::number(counter->text().toInt() + n));
}

// The window's side of the run: the submit list, the log, the report points and the controls.
class TallixRunHost : public QObject, public SubmissionHost
{
public:
    explicit TallixRunHost(TTallix &window) : QObject(&window), w(window)
    {
        m_paintTimer.setSingleShot(true);
        m_paintTimer.setInterval(kPaintIntervalMs);
        connect(&m_paintTimer, &QTimer::timeout, this, &TallixRunHost::render);
    }

    bool HasSession() override { return w.SubList->count() > 0; }
    SubmissionSession LoadSession() override { return w.LoadSubmitSession(); }

    void RemoveSession(const SubmissionSession &session) override
    {
        // By identity: the list may have been edited while the session ran.
        for (int i = 0; i < w.SubList->count(); ++i) {
            QListWidgetItem *item = w.SubList->item(i);
            if (reinterpret_cast<quintptr>(item) == session.identity && item->text() == session.name) {
                delete w.SubList->takeItem(i);
                return;
            }
        }
    }

    // The run's log lines reach the log in batches, at most every kPaintIntervalMs and whenever the
    // run changes its state: repainting the log after each of a fast run's lines costs more than the
    // requests. Each line still lets pending events run, as a log line always does.
    void Log(const QString &line) override
    {
        m_pendingLog.append(line);
        paintSoon();
        w.Memo3Change();
    }

    void flushLog()
    {
        if (m_pendingLog.isEmpty())
            return;
        const QStringList lines = std::exchange(m_pendingLog, {});
        w.Memo3->appendPlainText(lines.join(u'\n'));
        w.TrimLog();
    }

    void RunStarting() override
    {
        w.ReportBegin();
        lockControls();
    }

    void SessionStarting(const SubmissionSession &session, bool firstOfRun) override
    {
        flushLog();
        w.SessionName = session.name;
        w.SessionValues = session.values;
        const QString url = session.values.value(QStringLiteral("url"));
        w.Website->setText(url);
        w.BatchPageTotal = 0;
        w.BatchPageCount = 0;
        w.Batch->setEnabled(false);
        if (firstOfRun) {
            w.Memo3->clear();
            w.Log(QStringLiteral("Starting Submissions"));
            w.Log(QStringLiteral(" "));
            w.ReportSessionHead();
            w.Log(QStringLiteral("Starting Submission for ") + url);
        } else {
            w.ReportSessionHead();
            w.Memo3->clear();
            w.Log(QStringLiteral(" "));
            w.Log(QStringLiteral("Starting Submission for ") + url);
            w.Log(QStringLiteral(" "));
        }
    }

    BatchTotals RunBatches(const SubmissionSession &) override
    {
        flushLog();
        if (!w.Batch->isChecked())
            return {};
        // The batch posts add their pages to the counters as shown: they must show this session's
        // zeros, and the bars its maximum, not what a later paint would have put there.
        renderCounters(*w.Run);
        w.SubmitBatches();
        // The batch posts count their pages straight into the counters.
        return {w.BatchPageTotal, w.Successfull->text().toInt(), w.Failed->text().toInt()};
    }

    // What the session sends: its engines and, with the batch option on, the pages the batch list
    // announces (the run corrects this to the pages counted once the batches are posted).
    int BarMaximum() override
    {
        const int announced =
            w.Batch->isChecked()
                ? DatabaseChoice::ReadBatchList(w.DataPath(QStringLiteral("\\data\\batch.vqr"))).targets
                : 0;
        return w.Run->EngineCount() + announced;
    }

    void EngineChosen(int engineIndex) override
    {
        if (engineIndex >= w.KeyList->count())
            return;
        // Selecting and laying out the record editor's fields for every engine of a fast run costs
        // more than its request; while the editor is out of sight it shows the engine chosen last at
        // the next render (at most kPaintIntervalMs later, and at every change of state).
        if (!w.Site_Name->isVisible() && !w.KeyList->isVisible()) {
            m_chosenRow = engineIndex;
            paintSoon();
            w.PumpEvents();
            return;
        }
        m_chosenRow = -1;
        w.KeyList->setCurrentRow(engineIndex);
        FailureGuard::Run([this] { w.ShowSelectedEngine(); });
    }

    // Brings the record editor up to the engine chosen last.
    void showChosenEngine()
    {
        const int row = std::exchange(m_chosenRow, -1);
        if (row < 0 || row >= w.KeyList->count())
            return;
        w.KeyList->setCurrentRow(row);
        FailureGuard::Run([this] { w.ShowSelectedEngine(); });
    }

    void Judged(const QString &result, int status) override
    {
        w.ResultText = result;
        w.LastStatus = status;
    }

    void EngineFinished(const RunRequest &request) override
    {
        w.ReportEngineLine(request.engineName, request.result);
    }

    void SessionEnded(const SubmissionSession &) override
    {
        flushLog();
        w.ReportSessionEnd();
    }

    void RunIdle(bool endOfRun) override
    {
        flushLog();
        unlockControls();
        w.ReportRelease(endOfRun);
    }

    void WatchdogChanged(bool on) override
    {
        if (on && !w.Timer1->isActive())
            w.Timer1->start();
        else if (!on)
            w.Timer1->stop();
    }

    void Changed() override
    {
        // A running run changes its counters at every start and completion; painting the counters
        // and bars each time costs more than the requests themselves. While it runs they are shown
        // at most every kPaintIntervalMs; a change of state is shown at once.
        if (w.Run->state() == SubmissionRun::State::Running && m_shownState == SubmissionRun::State::Running) {
            paintSoon();
            return;
        }
        render();
    }

    void render()
    {
        m_paintTimer.stop();
        flushLog();
        SubmissionRun &run = *w.Run;
        const auto state = run.state();
        m_shownState = state;
        using State = SubmissionRun::State;
        const QLatin1String lamp(state == State::Idle ? "red" : state == State::Paused ? "yellow" : "lime");
        // Rendered after every start and completion: the style sheet is set only when the lamp changes.
        if (w.SubInd->property("lamp").toString() != lamp) {
            w.SubInd->setStyleSheet(QStringLiteral("QLabel { background: %1; }").arg(lamp));
            w.SubInd->setProperty("lamp", lamp);
        }
        // Slower and Faster stay live during the batch posts, which count their pages into the
        // counters themselves and keep Pause and Stop off until they are done.
        if (!w.BatchRunning()) {
            w.SubStart->setEnabled(state == State::Idle || state == State::Paused);
            w.SubPause->setEnabled(state == State::Running);
            w.SubStop->setEnabled(state == State::Running);
            renderCounters(run);
        }
        if (w.Speed->currentIndex() != run.SpeedIndex())
            w.Speed->setCurrentIndex(run.SpeedIndex());
        w.Panel21->setText(w.Speed->currentText());
        // Last: showing the engine lets pending events run.
        showChosenEngine();
    }

    void renderCounters(const SubmissionRun &run)
    {
        w.Posting_to->setText(QString::number(run.PostingTo()));
        w.Submitted->setText(QString::number(run.SubmittedNumber()));
        w.Successfull->setText(QString::number(run.Successful()));
        w.Failed->setText(QString::number(run.FailedCount()));
        const int max = run.BarMax();
        const std::pair<QProgressBar *, int> bars[] = {{w.Bar1, run.PostingTo()},
                                                       {w.Bar2, run.Bar2()},
                                                       {w.Bar3, run.Successful()},
                                                       {w.Bar4, run.FailedCount()}};
        for (const auto &[bar, value] : bars) {
            // A bar whose percentage changes repaints at once; with its updates held, the four bars
            // and the counters are painted together by the next paint of the window.
            bar->setUpdatesEnabled(false);
            bar->setMaximum(max);
            bar->setValue(std::min(value, max));
            bar->setUpdatesEnabled(true);
        }
    }

private:
    // While a run is active nothing that feeds it may change: the database choice, the engine lists,
    // the record editor's stored records and the submit list's own buttons.
    void lockControls()
    {
        m_locked.clear();
        const char *names[] = {"Drovin",       "Custom",       "EngineCk", "RadioButton1", "Batch",
                               "BaseAdd",      "BaseDelete",   "BitBtn4",  "SpeedButton1", "SpeedButton2",
                               "SpeedButton3", "SpeedButton4", "SiteDel"};
        for (const char *name : names)
            if (auto *widget = w.findChild<QWidget *>(QString::fromLatin1(name))) {
                m_locked.emplace_back(widget, widget->isEnabled());
                widget->setEnabled(false);
            }
    }

    void unlockControls()
    {
        for (const auto &[widget, wasEnabled] : m_locked) {
            if (!widget)
                continue;
            const QString name = widget->objectName();
            const bool always = name == QLatin1String("Drovin") || name == QLatin1String("Custom") ||
                                name == QLatin1String("EngineCk") || name == QLatin1String("RadioButton1") ||
                                name == QLatin1String("Batch");
            widget->setEnabled(always || wasEnabled);
        }
        m_locked.clear();
    }

    void paintSoon()
    {
        if (!m_paintTimer.isActive())
            m_paintTimer.start();
    }

    static constexpr int kPaintIntervalMs = 100;

    TTallix &w;
    std::vector<std::pair<QPointer<QWidget>, bool>> m_locked;
    QTimer m_paintTimer; // one render for everything that changed within kPaintIntervalMs
    QStringList m_pendingLog;
    int m_chosenRow = -1; // the engine the record editor has yet to show
    SubmissionRun::State m_shownState = SubmissionRun::State::Idle;
};

void TTallix::connectRunHandlers()
{
    HttpCli1 = named(new TSTHttpCli(this), "HttpCli1");
    RunSender = new EngineRequestSender(nullptr, this);
    RunSender->setObjectName(QStringLiteral("RunSender"));
    RunSender->SetProxySource([this] {
        // The option is looked at for every request; the values are those HttpCli1 got at start-up.
        RequestProxy proxy;
        proxy.on = RadioButton2->isChecked();
        proxy.host = HttpCli1->Proxy();
        proxy.port = HttpCli1->ProxyPort();
        proxy.userName = HttpCli1->ProxyUsername();
        proxy.password = HttpCli1->ProxyPassword();
        return proxy;
    });
    RunHost = new TallixRunHost(*this);
    Run = new SubmissionRun(*RunHost, *RunSender, this);
    Run->setObjectName(QStringLiteral("Run"));

    connect(SubStart, &QPushButton::clicked, this, Guarded(this, &TTallix::SubStartClick));
    connect(SubPause, &QPushButton::clicked, this, Guarded(this, &TTallix::SubPauseClick));
    connect(SubStop, &QPushButton::clicked, this, Guarded(this, &TTallix::SubStopClick));
    connect(Slower, &QPushButton::clicked, this, Guarded(this, &TTallix::SlowerClick));
    connect(Faster, &QPushButton::clicked, this, Guarded(this, &TTallix::FasterClick));
    connect(Timer1, &QTimer::timeout, this, Guarded(this, &TTallix::Timer1Timer));
    connect(Speed, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index != Run->SpeedIndex())
            Run->SetSpeedIndex(index);
        Panel21->setText(Speed->currentText());
    });
    connect(ProxySet, &QPushButton::clicked, this, Guarded(this, &TTallix::ProxySetClick));
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TTallix::Button1Click));
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &TTallix::Button2Click));
}

SubmissionSession TTallix::LoadSubmitSession()
{
    SubmissionSession session;
    QListWidgetItem *item = SubList->item(0);
    if (!item)
        return session;
    session.name = item->text();
    session.identity = reinterpret_cast<quintptr>(item);
    const QString path = SessionFiles::PathIn(DataPath(QStringLiteral("\\data\\session")), session.name,
                                              QStringLiteral(".vqr"));
    session.found = !path.isEmpty() && QFileInfo(path).isFile();
    if (session.found) {
        const IniFile file(path);
        for (const QString &key : SessionFiles::SessionKeys())
            session.values.insert(key, file.ReadString(session.name, key, QString()));
    }
    QHash<QString, QString> records;
    for (qsizetype i = 0; i < Engines().Count(); ++i) {
        const QString &line = Engines().Strings(i);
        const QString name = EngineRecord::NameOf(line).toLower();
        if (!records.contains(name))
            records.insert(name, EngineRecord::RecordOf(line));
    }
    session.engines.reserve(static_cast<size_t>(KeyList->count()));
    for (int i = 0; i < KeyList->count(); ++i) {
        const QString name = KeyList->item(i)->text();
        session.engines.push_back({name, records.value(name.toLower())});
    }
    RunSender->SetCategoryTable(CategoryTable.get());
    return session;
}

void TTallix::PostNextEngine() { Run->PostNextEngine(); }

void TTallix::AbortRun()
{
    if (Run)
        Run->AbortQuietly();
    // A batch post in progress ends too; the batches left are not posted (see SubmitBatches).
    if (HTTP2)
        HTTP2->CancelRequest();
}

bool TTallix::IgnoreListReady()
{
    if (m_ignoreListRead)
        return true;
    // The file may have been mended since it failed: it is read again before anything is sent.
    try {
        LoadIgnoreList();
        return true;
    } catch (const Exception &e) {
        Dialogs::Warn(this, QStringLiteral("Ignore List Unreadable"),
                      QStringLiteral("The Engine Ignore List could not be read, so no submission is "
                                     "started: it would reach the engines you chose to ignore.\n") +
                          e.Message());
        return false;
    }
}

void TTallix::SubStartClick()
{
    LastStatus = 0;
    if (Run->state() == SubmissionRun::State::Idle && !IgnoreListReady())
        return;
    switch (Run->Start()) {
    case SubmissionRun::StartOutcome::NoSession:
        Dialogs::Warn(this, QStringLiteral("No Session"), QStringLiteral("You have no sessions to submit"));
        break;
    case SubmissionRun::StartOutcome::EmptyDatabase:
        Dialogs::Warn(this, QStringLiteral("Emtpy Database"),
                      QStringLiteral("Current Database is empty. Please select another!"));
        break;
    default:
        break;
    }
    RunHost->render();
}

void TTallix::SubPauseClick()
{
    Run->Pause();
    RunHost->render();
}

void TTallix::SubStopClick()
{
    Run->Stop();
    RunHost->render();
}

void TTallix::SlowerClick()
{
    Run->Slower();
    RunHost->render();
}

void TTallix::FasterClick()
{
    Run->Faster();
    RunHost->render();
}

void TTallix::Timer1Timer() { Run->Tick(); }
