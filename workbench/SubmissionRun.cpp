/*
 * Drives the submission of each queued session to its engines, keeping at most ParallelCount
 * requests in flight; SubmissionHost receives every report and SubmissionTransport does the
 * network work. Start loads a session, and beginSession writes its head and batch posts before
 * PostNextEngine fills the window through startEngine. Transport callbacks, queued completions and
 * Tick's timeouts finish requests; each completion refills the window and calls checkSessionEnd,
 * which hands over to endSession and then the next session or goIdle. Because host calls such as
 * Log can run other events re-entrantly, m_sessionSerial, m_generation and lookups by id are
 * checked after them instead of keeping references.
 */
#include "workbench/SubmissionRun.h"

#include "workbench/EngineRecord.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

SubmissionRun::SubmissionRun(SubmissionHost &host, SubmissionTransport &transport, QObject *parent)
    : QObject(parent), m_host(host), m_transport(transport)
{
}

SubmissionRun::~SubmissionRun() = default;

const QStringList &SubmissionRun::SpeedItems()
{
    static const QStringList items = {QStringLiteral("1"),   QStringLiteral("5"),   QStringLiteral("10"),
                                      QStringLiteral("25"),  QStringLiteral("50"),  QStringLiteral("75"),
                                      QStringLiteral("100"), QStringLiteral("125"), QStringLiteral("150"),
                                      QStringLiteral("175"), QStringLiteral("200"), QStringLiteral("225"),
                                      QStringLiteral("250"), QStringLiteral("275"), QStringLiteral("300")};
    return items;
}

// The speed index picks an entry of SpeedItems: index 3 gives 25 parallel requests.
int SubmissionRun::ParallelCount() const { return SpeedItems().at(m_speedIndex).toInt(); }

void SubmissionRun::SetSpeedIndex(int index)
{
    // Clamped to 0..14, the indices of the 15 entries.
    m_speedIndex = std::clamp(index, 0, static_cast<int>(SpeedItems().size()) - 1);
}

void SubmissionRun::Slower()
{
    if (m_speedIndex == 0)
        return;
    const int before = ParallelCount();
    // The window end moves by the gap to the neighbouring speed for the low steps and by 25 above
    // them: slowing from 25 to 10 pulls it back by 15.
    m_windowEnd -= before == 5 ? 4 : before == 10 ? 5 : before == 25 ? 15 : 25;
    --m_speedIndex;
    m_host.Changed();
    // Refills at the new rate; slowing cancels nothing in flight, it only lets the in-flight count
    // drain below the new limit before more start.
    PostNextEngine();
}

void SubmissionRun::Faster()
{
    if (m_speedIndex == SpeedItems().size() - 1)
        return;
    const int before = ParallelCount();
    m_windowEnd += before == 1 ? 4 : before == 5 ? 5 : before == 10 ? 15 : 25;
    ++m_speedIndex;
    m_host.Changed();
    PostNextEngine();
}

void SubmissionRun::setResult(const QString &text, int status)
{
    m_resultText = text;
    // A zero status keeps the previous one, so pause and stop texts are reported with the last
    // real HTTP status.
    if (status != 0)
        m_lastStatus = status;
    m_host.Judged(m_resultText, m_lastStatus);
}

SubmissionRun::StartOutcome SubmissionRun::Start()
{
    m_lastStatus = 0;
    // Resuming keeps the session and its next index; the watchdog is re-armed only with requests
    // still in flight, and checkSessionEnd ends the session at once when nothing is left to send.
    if (m_state == State::Paused) {
        m_state = State::Running;
        m_host.Changed();
        if (!m_inFlight.empty())
            m_host.WatchdogChanged(true);
        PostNextEngine();
        checkSessionEnd();
        return StartOutcome::Resumed;
    }
    if (m_state != State::Idle)
        return StartOutcome::Busy;
    if (!m_host.HasSession())
        return StartOutcome::NoSession;
    // The engine list is checked on the first session's snapshot.
    SubmissionSession first = m_host.LoadSession();
    if (first.engines.empty())
        return StartOutcome::EmptyDatabase;
    m_state = State::Running;
    m_host.RunStarting();
    m_session = std::move(first);
    // haveSession is true because m_session already holds the loaded snapshot.
    beginSession(true, true);
    return StartOutcome::Started;
}

void SubmissionRun::beginSession(bool firstOfRun, bool haveSession)
{
    // A missing session file would send empty forms to every engine: such sessions are skipped.
    QStringList skipped;
    for (;;) {
        // Only the first pass may reuse the caller's session; every later pass loads the next one,
        // each not-found session being removed from the queue until one is found or the queue is
        // empty.
        if (!haveSession) {
            if (!m_host.HasSession()) {
                for (const QString &name : skipped)
                    m_host.Log(QStringLiteral("Session \"%1\" not found: skipped").arg(name));
                goIdle(true);
                return;
            }
            m_session = m_host.LoadSession();
        }
        haveSession = false;
        if (m_session.found)
            break;
        skipped.append(m_session.name);
        m_host.RemoveSession(m_session);
    }
    // Bumping the serial marks every frame further up the stack that captured the old value as
    // stale.
    ++m_sessionSerial;
    m_sessionActive = true;
    const quint64 serial = m_sessionSerial;
    m_postingTo = m_submitted = m_successful = m_failed = m_bar2 = 0;
    m_barMax = std::max(1, m_host.BarMaximum());
    const int engines = EngineCount();
    m_windowEnd = std::min(ParallelCount(), engines);
    m_nextIndex = 0;
    m_doneCount = 0;
    m_batchPageTotal = 0;
    m_startReady = true;
    // No engine starts, and the session does not end, before its head is written and the batch sites
    // are posted: the head's log lines and the batch posts let Slower, Stop and the timer run.
    m_preparing = true;
    m_host.Changed();
    m_host.SessionStarting(m_session, firstOfRun);
    for (const QString &name : skipped)
        m_host.Log(QStringLiteral("Session \"%1\" not found: skipped").arg(name));
    BatchTotals batches;
    // Stopped while the head was written: no batch site is posted any more.
    if (serial == m_sessionSerial && m_sessionActive && m_state != State::Stopping)
        batches = m_host.RunBatches(m_session);
    // If the head or the batch posts ended or replaced the session, for instance through
    // AbortQuietly, this frame must leave it alone.
    if (serial != m_sessionSerial || !m_sessionActive)
        return;
    m_preparing = false;
    m_batchPageTotal = batches.pages;
    // Batch pages count as already sent, so engine numbering and the bars continue after them:
    // with 3 batch pages the first engine is number 4.
    m_postingTo = m_submitted = m_bar2 = batches.pages;
    m_successful = batches.successful;
    m_failed = batches.failed;
    // A finished session's bars are full: they count what this session sends, its batch pages
    // included, however many of them the batch list announced.
    m_barMax = std::max(1, engines + batches.pages);
    m_startReady = true;
    m_host.Changed();
    PostNextEngine();
    checkSessionEnd();
}

void SubmissionRun::PostNextEngine()
{
    if (!m_sessionActive || m_preparing)
        return;
    // A start step further up the stack (waiting in a log line, say) fills again before it returns.
    if (!m_startReady) {
        m_refillAsked = true;
        return;
    }
    m_startReady = false;
    const quint64 serial = m_sessionSerial;
    // The loop repeats when a nested call asked for a refill during startEngine, so no request for
    // a refill is lost while m_startReady was false.
    do {
        m_refillAsked = false;
        while (m_state == State::Running && m_nextIndex < EngineCount() &&
               static_cast<int>(m_inFlight.size()) < ParallelCount()) {
            startEngine();
            // The session ended or the window closed meanwhile; whoever did it owns the state now.
            if (serial != m_sessionSerial)
                return;
        }
    } while (m_refillAsked);
    // An early return above leaves m_startReady false; beginSession sets it again for the next
    // session.
    m_startReady = true;
}

void SubmissionRun::startEngine()
{
    m_host.WatchdogChanged(true);
    const int index = m_nextIndex++;
    const quint64 serial = m_sessionSerial;
    // Registered before anything can run in between, so the session cannot end under it.
    RunRequest request;
    // Ids only grow, so a late completion can never match a newer request.
    request.id = ++m_lastId;
    request.engineIndex = index;
    request.number = index + m_batchPageTotal + 1;
    request.startTick = m_tickCount;
    request.engineName = m_session.engines[static_cast<size_t>(index)].name;
    request.record = m_session.engines[static_cast<size_t>(index)].record;
    const int id = request.id;
    const int number = request.number;
    const QString name = request.engineName;
    // Split from the request's record before the request is moved into m_inFlight.
    const QStringList fields = EngineRecord::SplitRecord(request.record);
    m_inFlight.push_back(std::move(request));
    m_peakInFlight = std::max(m_peakInFlight, static_cast<int>(m_inFlight.size()));
    m_postingTo = number;
    m_host.Changed();

    m_host.EngineChosen(index);
    m_host.Log(fields[EngineRecord::cgi_url]);
    m_host.Log(QString::number(number) + QStringLiteral(" Contacting: ") + name);
    // EngineChosen and the log lines can run other events that end the session; the serial catches
    // that.
    if (serial != m_sessionSerial)
        return;

    // Looked up again by id because the vector may have reallocated, or the request finished,
    // during those calls.
    RunRequest *registered = find(id);
    if (!registered || registered->done)
        return;
    if (registered->cancelled) {
        // Paused, stopped or timed out before it went out.
        completeLater(id, static_cast<int>(HttpErrorCode::Aborted));
        return;
    }
    try {
        // A throwing Start counts as a connection failure; the result text is set only if nothing
        // judged the request first.
        m_transport.Start(*this, *registered, m_session.values);
        registered->sent = true;
    } catch (const std::exception &) {
        m_host.Log(QString::number(number) + QStringLiteral(" No DNS") + name);
        if (RunRequest *failed = find(id); failed && failed->result.isEmpty())
            failed->result = EngineRequest::kConnectionFailed;
        completeLater(id, static_cast<int>(HttpErrorCode::ConnectionFailed));
    }
}

void SubmissionRun::HeaderArrived(int requestId, int status, const QString &reason)
{
    RunRequest *request = find(requestId);
    if (!request || request->done)
        return;
    // Only the first judgement counts; a timeout, pause or stop text already set is kept.
    if (request->result.isEmpty()) {
        const EngineRequest::Judgement judgement = EngineRequest::Judge(status, reason);
        request->status = status;
        request->result = judgement.result;
        setResult(judgement.result, status);
    }
    // The header decides; the body is never read.
    request = find(requestId);
    if (request && !request->done && !request->cancelled) {
        request->cancelled = true;
        m_transport.Cancel(requestId);
    }
}

void SubmissionRun::EngineRequestDone(int requestId, int error)
{
    RunRequest *request = find(requestId);
    if (!request || request->done)
        return;
    // Marked done first, so a second completion for the same id arriving during the calls below is
    // ignored.
    request->done = true;
    const auto code = static_cast<HttpErrorCode>(error);
    if (request->result.isEmpty()) {
        request->result = EngineRequest::FailureText(code);
        if (code == HttpErrorCode::HostNotFound)
            m_host.Log(QString::number(request->number) + QStringLiteral(" No DNS") + request->engineName);
    }
    // The log line above may have let a close of the window run.
    const RunRequest *current = find(requestId);
    if (!current)
        return;
    // A copy, since the erase below and re-entrant calls may move or remove the element.
    const RunRequest finished = *current;
    m_resultText = finished.result;
    m_host.Judged(m_resultText, m_lastStatus);
    // Counted and reported before the log line, which lets other completions run: the report keeps
    // the completion order the log shows. The request stays in flight until its line is written,
    // so the session cannot end before it.
    m_submitted = finished.number;
    if (finished.result == EngineRequest::kOk)
        ++m_successful;
    else
        ++m_failed;
    ++m_bar2;
    m_host.EngineFinished(finished);
    m_host.Log(QString::number(finished.number) + QStringLiteral(". Submission Finished ") +
               QStringLiteral(" Result = ") + finished.result);
    const auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                 [requestId](const RunRequest &r) { return r.id == requestId; });
    if (it != m_inFlight.end())
        m_inFlight.erase(it);
    m_transport.Release(requestId);
    m_host.Changed();

    if (!m_sessionActive)
        return;
    // Each completion widens the window by one, up to the engine count.
    if (m_windowEnd < EngineCount())
        ++m_windowEnd;
    // While paused or stopping nothing new starts; the completion only counts toward the end
    // check.
    if (m_state == State::Running) {
        ++m_doneCount;
        PostNextEngine();
    }
    checkSessionEnd();
}

void SubmissionRun::checkSessionEnd()
{
    if (!m_sessionActive || m_preparing || !m_inFlight.empty())
        return;
    // A paused run with engines left waits for Resume; anything else with nothing in flight is done.
    if (m_state == State::Stopping || m_nextIndex >= EngineCount())
        endSession();
}

void SubmissionRun::endSession()
{
    m_sessionActive = false;
    ++m_sessionSerial;
    m_host.WatchdogChanged(false);
    m_host.Log(QStringLiteral(" "));
    m_host.Log(QStringLiteral("All Submissions Finished"));
    // A copy, so the host gets this session's data even though m_session is replaced by the next
    // beginSession.
    const SubmissionSession finished = m_session;
    m_host.SessionEnded(finished);
    m_host.RemoveSession(finished);
    const bool more = m_host.HasSession();
    // After a pause or stop has drained the session, the queue is kept but the run goes idle; only
    // a running state moves on to the next session.
    if (more && m_state != State::Running) {
        goIdle(false);
        return;
    }
    if (more) {
        beginSession(false, false);
        return;
    }
    goIdle(true);
}

void SubmissionRun::goIdle(bool endOfRun)
{
    m_state = State::Idle;
    m_sessionActive = false;
    m_host.WatchdogChanged(false);
    // The tick count restarts only at the end of a whole run, so request start ticks stay
    // comparable across the sessions of one run.
    if (endOfRun)
        m_tickCount = 0;
    m_host.Changed();
    m_host.RunIdle(endOfRun);
}

void SubmissionRun::cancelOne(RunRequest &request)
{
    // A request is cancelled at most once; one not yet sent is only marked, and startEngine
    // completes it as Aborted when its turn to send comes.
    if (request.done || request.cancelled)
        return;
    request.cancelled = true;
    if (request.sent)
        m_transport.Cancel(request.id);
}

void SubmissionRun::cancelAll(const QString &text)
{
    setResult(text, 0);
    // Ids are collected first and each is looked up again, so the loop does not depend on
    // m_inFlight staying unchanged across the Cancel calls.
    std::vector<int> ids;
    for (const RunRequest &r : m_inFlight)
        ids.push_back(r.id);
    for (const int id : ids) {
        RunRequest *request = find(id);
        if (!request || request->done)
            continue;
        if (request->result.isEmpty())
            request->result = text;
        cancelOne(*request);
    }
}

void SubmissionRun::Pause()
{
    if (m_state != State::Running)
        return;
    m_state = State::Paused;
    m_host.WatchdogChanged(false);
    m_host.Changed();
    cancelAll(kPausedText);
    checkSessionEnd();
}

void SubmissionRun::Stop()
{
    if (m_state != State::Running)
        return;
    m_state = State::Stopping;
    m_host.WatchdogChanged(false);
    m_host.Changed();
    cancelAll(kStoppedText);
    checkSessionEnd();
}

void SubmissionRun::Tick()
{
    ++m_tickCount;
    std::vector<int> expired;
    for (const RunRequest &r : m_inFlight)
        if (!r.done && !r.cancelled && r.result.isEmpty() && r.startTick < m_tickCount - m_timeoutTicks)
            expired.push_back(r.id);
    for (const int id : expired) {
        RunRequest *request = find(id);
        if (!request || request->done || request->cancelled)
            continue;
        // The result is set before cancelling, so the later completion keeps the timeout text
        // instead of a failure text.
        request->status = 408;
        request->result = EngineRequest::kTimeout;
        const bool sent = request->sent;
        request->cancelled = true;
        setResult(EngineRequest::kTimeout, 408);
        if (sent)
            m_transport.Cancel(id);
    }
}

void SubmissionRun::completeLater(int requestId, int error)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, requestId, error, generation] {
            // A completion queued before AbortQuietly is dropped because the generation has moved
            // on.
            if (generation == m_generation)
                EngineRequestDone(requestId, error);
        },
        Qt::QueuedConnection);
}

RunRequest *SubmissionRun::find(int requestId)
{
    for (RunRequest &r : m_inFlight)
        if (r.id == requestId)
            return &r;
    return nullptr;
}

void SubmissionRun::AbortQuietly()
{
    // Only the watchdog is told: no log lines, no session end, and the session queue stays as it
    // is.
    ++m_generation;
    m_transport.AbortAll();
    m_inFlight.clear();
    m_sessionActive = false;
    m_preparing = false;
    ++m_sessionSerial;
    m_state = State::Idle;
    m_host.WatchdogChanged(false);
}
