#pragma once

#include "platform/HttpClientBase.h"
#include "workbench/EngineRequest.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class SubmissionRun;

// One engine as the run sends to it: its name and its record (the text after "=").
struct SubmissionEngine
{
    QString name;
    QString record;
};

// One session of the submit list as the run works on it. The engines are a snapshot taken when the
// session starts, so edits made meanwhile cannot mix into the requests.
// Pages counted by the batch posts of a session; the engine counters start from them.
struct BatchTotals {
    int pages = 0;
    int successful = 0;
    int failed = 0;
};

struct SubmissionSession
{
    QString name;
    EngineRequest::SessionValues values;
    std::vector<SubmissionEngine> engines;
    bool found = true;     // false: its session file is missing
    quintptr identity = 0; // the host's handle of its line in the submit list
};

// A request in flight. Each keeps its own status and result, set by its own header judgement, by its
// own cancel (pause, stop, time-out) or, when it ends with neither, by the way it failed.
struct RunRequest
{
    int id = 0;
    int engineIndex = 0;
    int number = 0;       // engineIndex + batch page total + 1
    qint64 startTick = 0; // watchdog tick at its start
    QString engineName;
    QString record;
    int status = 0;
    QString result; // empty until decided
    bool sent = false;
    bool cancelled = false;
    bool done = false;
};

// Sends the requests of a run. Start returns at once; the transport later calls the run's
// HeaderArrived (at most once) and EngineRequestDone (exactly once), never inside Start or Cancel.
// Start throws when the request cannot be started at all.
class SubmissionTransport
{
public:
    virtual ~SubmissionTransport() = default;
    virtual void Start(SubmissionRun &run, const RunRequest &request,
                       const EngineRequest::SessionValues &values) = 0;
    virtual void Cancel(int requestId) = 0;
    // Called once the request's completion has been handled.
    virtual void Release(int requestId) = 0;
    // Ends every request at once, with no further call back into the run.
    virtual void AbortAll() = 0;
};

// What the run needs from its surroundings: the submit list, and the points where a window shows or
// reports. A host may let pending events run inside any of these calls; the run stays consistent.
class SubmissionHost
{
public:
    virtual ~SubmissionHost() = default;
    virtual bool HasSession() = 0;
    // The first session of the submit list, with a snapshot of the engines to send it to.
    virtual SubmissionSession LoadSession() = 0;
    virtual void RemoveSession(const SubmissionSession &session) = 0;

    virtual void Log(const QString &) {}
    virtual void RunStarting() {}
    virtual void SessionStarting(const SubmissionSession &, bool /*firstOfRun*/) {}
    // Posts the batch sites before the engines; returns the pages they counted.
    virtual BatchTotals RunBatches(const SubmissionSession &) { return {}; }
    // The bars' maximum while the batch sites are posted; once they are done the bars count the
    // session's engines and the pages the batches counted.
    virtual int BarMaximum() { return 100; }
    virtual void EngineChosen(int /*engineIndex*/) {}
    virtual void Judged(const QString & /*result*/, int /*status*/) {}
    virtual void EngineFinished(const RunRequest &) {}
    virtual void SessionEnded(const SubmissionSession &) {}
    // The run went idle: endOfRun when the submit list was worked off, false when it was stopped.
    virtual void RunIdle(bool /*endOfRun*/) {}
    virtual void WatchdogChanged(bool /*on*/) {}
    virtual void Changed() {}
};

// The submission run: sessions one after another, each to every engine in order, with a bounded
// number of requests in flight, a watchdog, pause, resume and stop. No widgets: a window (or a
// benchmark) drives it and renders its state. Everything runs on one thread.
class SubmissionRun : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Running, Paused, Stopping };
    enum class StartOutcome { Started, Resumed, NoSession, EmptyDatabase, Busy };

    SubmissionRun(SubmissionHost &host, SubmissionTransport &transport, QObject *parent = nullptr);
    ~SubmissionRun() override;

    static const QStringList &SpeedItems();

    StartOutcome Start();
    void Pause();
    void Stop();
    void Slower();
    void Faster();
    // One watchdog tick: every request older than the time-out ends with "Request_Timeout".
    void Tick();
    // The start step: starts engines until min(parallel count, engines not yet started) are in
    // flight; nothing while paused, stopping, or before the session head and the batch posts are done.
    void PostNextEngine();

    // Called by the transport.
    void HeaderArrived(int requestId, int status, const QString &reason);
    void EngineRequestDone(int requestId, int error);

    // Ends every request quietly and goes idle (the window is closing).
    void AbortQuietly();

    State state() const { return m_state; }
    int SpeedIndex() const { return m_speedIndex; }
    void SetSpeedIndex(int index);
    int ParallelCount() const;
    int TimeoutTicks() const { return m_timeoutTicks; }
    void SetTimeoutTicks(int ticks) { m_timeoutTicks = ticks; }

    const std::vector<RunRequest> &InFlight() const { return m_inFlight; }
    const SubmissionSession &Session() const { return m_session; }
    bool SessionActive() const { return m_sessionActive; }
    int EngineCount() const { return static_cast<int>(m_session.engines.size()); }
    int NextIndex() const { return m_nextIndex; }
    int WindowEnd() const { return m_windowEnd; }
    int DoneCount() const { return m_doneCount; }
    bool StartReady() const { return m_startReady; }
    qint64 TickCount() const { return m_tickCount; }
    int BatchPageTotal() const { return m_batchPageTotal; }
    QString ResultText() const { return m_resultText; }
    int LastStatus() const { return m_lastStatus; }
    int PeakInFlight() const { return m_peakInFlight; }

    // Counters and bars of the current session.
    int PostingTo() const { return m_postingTo; }
    int SubmittedNumber() const { return m_submitted; }
    int Successful() const { return m_successful; }
    int FailedCount() const { return m_failed; }
    int Bar2() const { return m_bar2; }
    int BarMax() const { return m_barMax; }

    static inline const QString kPausedText = QStringLiteral("Submission Paused \"Aborted\"");
    static inline const QString kStoppedText = QStringLiteral("Submission stopped \"Aborted\"");

private:
    void beginSession(bool firstOfRun, bool haveSession);
    void startEngine();
    void endSession();
    void goIdle(bool endOfRun);
    void checkSessionEnd();
    void cancelAll(const QString &text);
    void cancelOne(RunRequest &request);
    void completeLater(int requestId, int error);
    RunRequest *find(int requestId);
    void setResult(const QString &text, int status);

    SubmissionHost &m_host;
    SubmissionTransport &m_transport;

    State m_state = State::Idle;
    SubmissionSession m_session;
    bool m_sessionActive = false;
    quint64 m_sessionSerial = 0;
    std::vector<RunRequest> m_inFlight;
    int m_lastId = 0;
    quint64 m_generation = 0;

    int m_speedIndex = 3;
    int m_timeoutTicks = 60;
    int m_nextIndex = 0;
    int m_windowEnd = 0;
    int m_doneCount = 0;
    bool m_startReady = false;
    bool m_refillAsked = false;
    bool m_preparing = false; // the session head and the batch posts are under way
    qint64 m_tickCount = 0;
    int m_batchPageTotal = 0;
    QString m_resultText;
    int m_lastStatus = 0;
    int m_peakInFlight = 0;

    int m_postingTo = 0;
    int m_submitted = 0;
    int m_successful = 0;
    int m_failed = 0;
    int m_bar2 = 0;
    int m_barMax = 100;
};
