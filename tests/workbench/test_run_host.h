/*
 * Provides an in-memory SubmissionHost, a hand-driven SubmissionTransport and builders for
 * sessions of GET engines, so SubmissionRun can run without a window or network. TestRunHost
 * records every callback in public fields for tests to inspect. ManualTransport keeps each started
 * request open until the test answers or fails it, or until the run cancels it. It learns its run
 * on the first Start, so answer and fail may only be called after a Start. Cancel delivers its
 * Aborted completion through the event queue, which is why tests call settle afterwards.
 */
#pragma once

#include "workbench/EngineRecord.h"
#include "workbench/SubmissionRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

// A submit list in memory for driving SubmissionRun without a window.
class TestRunHost : public SubmissionHost
{
public:
    std::deque<SubmissionSession> sessions;
    QStringList log;
    std::vector<RunRequest> finished;
    QStringList removed;
    QStringList started;    // session names in start order
    std::vector<bool> idle; // endOfRun of each RunIdle
    int barMaximum = 100;
    bool watchdog = false;

    bool HasSession() override { return !sessions.empty(); }
    // Returns the front session; callers check HasSession first, since an empty deque has no
    // front.
    SubmissionSession LoadSession() override { return sessions.front(); }
    // Matches by identity, so only the first session with that identity is removed, and an unknown
    // identity changes nothing.
    void RemoveSession(const SubmissionSession &session) override
    {
        for (auto it = sessions.begin(); it != sessions.end(); ++it)
            if (it->identity == session.identity) {
                removed.append(it->name);
                sessions.erase(it);
                return;
            }
    }
    void Log(const QString &line) override { log.append(line); }
    void SessionStarting(const SubmissionSession &session, bool) override { started.append(session.name); }
    int BarMaximum() override { return barMaximum; }
    void EngineFinished(const RunRequest &request) override { finished.push_back(request); }
    void RunIdle(bool endOfRun) override { idle.push_back(endOfRun); }
    void WatchdogChanged(bool on) override { watchdog = on; }

    QString resultOf(const QString &engine) const
    {
        for (const RunRequest &r : finished)
            if (r.engineName == engine)
                return r.result;
        return QStringLiteral("<none>");
    }
};

// A transport whose requests the test answers by hand. Cancelled requests complete through the event
// queue, as the real client's do.
class ManualTransport : public SubmissionTransport
{
public:
    SubmissionRun *run = nullptr;
    std::vector<int> startedIds;
    std::map<int, int> engineOf; // request id -> engine index
    // Holds ids started and not yet cancelled, failed or cleared by AbortAll; answer leaves an id
    // here until the run cancels it.
    std::set<int> open;
    std::vector<int> cancelled;
    std::set<int> failToStart; // engine indexes whose start throws
    std::function<void(int)> onStart;

    void Start(SubmissionRun &r, const RunRequest &request, const EngineRequest::SessionValues &) override
    {
        run = &r;
        // Throws before anything is recorded, so a failed start has no entry in startedIds, and
        // later engines' ids sit one place earlier than their engine index.
        if (failToStart.count(request.engineIndex))
            throw std::runtime_error("HTTP component is busy");
        startedIds.push_back(request.id);
        engineOf[request.id] = request.engineIndex;
        open.insert(request.id);
        if (onStart)
            onStart(request.id);
    }
    void Cancel(int id) override
    {
        // An id that is no longer open queues nothing, so each request gets at most one Aborted
        // completion from here.
        if (!open.count(id))
            return;
        cancelled.push_back(id);
        open.erase(id);
        SubmissionRun *target = run;
        QMetaObject::invokeMethod(
            target, [target, id] { target->EngineRequestDone(id, static_cast<int>(HttpErrorCode::Aborted)); },
            Qt::QueuedConnection);
    }
    void Release(int) override {}
    void AbortAll() override { open.clear(); }

    // Answers the request with a header; the run judges it and cancels the transfer.
    void answer(int id, int status, const QString &reason = QStringLiteral("OK"))
    {
        run->HeaderArrived(id, status, reason);
    }
    // Ends the request with no header.
    void fail(int id, HttpErrorCode code)
    {
        open.erase(id);
        run->EngineRequestDone(id, static_cast<int>(code));
    }
    // Answers every open request with 200 OK.
    void answerAll()
    {
        // Iterates a copy, since answering lets the run cancel, and Cancel erases from open.
        const std::set<int> ids = open;
        for (const int id : ids)
            answer(id, 200);
    }
};

inline void settle()
{
    // Five passes deliver queued completions, including ones queued while earlier completions were
    // being handled.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Engines "e0", "e1", ... with GET records.
inline std::vector<SubmissionEngine> makeEngines(int count)
{
    std::vector<SubmissionEngine> engines;
    for (int i = 0; i < count; ++i) {
        QStringList fields(EngineRecord::kFieldCount);
        fields[EngineRecord::cgi_url] = QStringLiteral("http://e%1.example.invalid/cgi").arg(i);
        fields[EngineRecord::Method] = QStringLiteral("GET");
        const QString line = EngineRecord::BuildLine(QStringLiteral("e%1").arg(i), fields);
        engines.push_back({QStringLiteral("e%1").arg(i), EngineRecord::RecordOf(line)});
    }
    return engines;
}

// Every session gets the same url value, so sessions built here differ only in name, identity and
// engine count.
inline SubmissionSession makeSession(const QString &name, int engines, quintptr identity)
{
    SubmissionSession session;
    session.name = name;
    session.identity = identity;
    session.engines = makeEngines(engines);
    session.values.insert(QStringLiteral("url"), QStringLiteral("http://www.site.example/"));
    return session;
}
