/*
 * Drives SubmissionRun through a hand-answered transport and an in-memory host to check how many
 * requests it keeps in flight and how it refills slots as answers come. It also checks how Pause,
 * Resume, Stop, the watchdog and speed changes end or continue a session. RunTest owns a
 * TestRunHost, a ManualTransport and a run built over both. Each test adds sessions, calls Start,
 * answers or fails ids taken from transport.startedIds, and then calls settle so that completions
 * queued through the event loop are delivered. Table-driven tests build their own host, transport
 * and run for each row.
 */
#include "tests/workbench/test_run_host.h"

#include "workbench/SubmissionRun.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh host, transport and run, so no counters or sessions carry over between
// tests.
class RunTest : public ::testing::Test
{
protected:
    // Session s is named "s<s>" and gets identity s + 1, so identities are distinct and nonzero;
    // TestRunHost::RemoveSession finds a session by identity, not by name.
    void addSessions(int sessions, int engines)
    {
        for (int s = 0; s < sessions; ++s)
            host.sessions.push_back(
                makeSession(QStringLiteral("s%1").arg(s), engines, static_cast<quintptr>(s + 1)));
    }
    int inFlight() const { return static_cast<int>(run.InFlight().size()); }
    // Answers open requests with 200 OK until the run is idle (bounded).
    void finishAll()
    {
        // The cap of 10000 rounds ends the loop even if the run never goes Idle, so the
        // expectations that follow fail instead of the test hanging. Each round answers whatever
        // is open, then settle delivers the queued completions, whose refills are answered in the
        // next round.
        for (int round = 0; round < 10000 && run.state() != SubmissionRun::State::Idle; ++round) {
            transport.answerAll();
            settle();
        }
    }

    // The run is declared last because members are built in declaration order, and its constructor
    // takes references to the host and the transport.
    TestRunHost host;
    ManualTransport transport;
    SubmissionRun run{host, transport};
};

} // namespace

// Rows check that Start puts min(25, engines) in flight at the default speed index 3, whose count
// is 25. For 10 engines, 10 start, WindowEnd is 10 and NextIndex is 10, while SpeedIndex stays 3.
TEST_F(RunTest, StartFillsUpToTheParallelCountOrTheEngineCountAndKeepsTheUsersCount)
{
    struct Row
    {
        const char *name;
        int engines;
        int started;
    };
    const Row rows[] = {
        {"100 engines at 25 start 25", 100, 25},
        {"30 engines at 25 start 25", 30, 25},
        {"26 engines at 25 start 25", 26, 25},
        {"25 engines at 25 start 25", 25, 25},
        {"10 engines at 25 start 10", 10, 10},
        {"1 engine at 25 starts 1", 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TestRunHost h;
        ManualTransport t;
        SubmissionRun r(h, t);
        h.sessions.push_back(makeSession(QStringLiteral("s"), row.engines, 1));
        ASSERT_EQ(r.Start(), SubmissionRun::StartOutcome::Started);
        EXPECT_EQ(static_cast<int>(r.InFlight().size()), row.started);
        EXPECT_EQ(r.SpeedIndex(), 3) << "a short list does not lower the user's count";
        EXPECT_EQ(r.WindowEnd(), std::min(25, row.engines));
        EXPECT_EQ(r.NextIndex(), row.started);
        EXPECT_TRUE(r.StartReady());
        // Ends the row's run before its host, transport and run leave scope at the end of the
        // iteration.
        r.AbortQuietly();
    }
}

// With 30 engines at 25, five answers free five slots and all five engines left start. NextIndex
// reaches 30, with 20 old and 5 new requests in flight.
TEST_F(RunTest, TheLastEnginesStartAsSlotsFreeUpAndNotOneAtATime)
{
    addSessions(1, 30);
    run.Start();
    ASSERT_EQ(inFlight(), 25);
    for (int i = 0; i < 5; ++i)
        transport.answer(transport.startedIds[static_cast<size_t>(i)], 200);
    settle();
    EXPECT_EQ(run.NextIndex(), 30);
    EXPECT_EQ(inFlight(), 25);
}

// A host whose log lets queued completions run, as the window's log does.
class PumpingRunHost : public TestRunHost
{
public:
    // Running queued events inside every log line lets completions be delivered in the middle of a
    // start step, which re-enters the run while it is still starting engines.
    void Log(const QString &line) override
    {
        TestRunHost::Log(line);
        QCoreApplication::processEvents();
    }
};

// Uses 300 engines at speed index 4, whose count is 50. A turn of the event loop counts as starved
// if the run is Running, has engines left and has fewer than ParallelCount in flight. No turn may
// be starved, all 300 must succeed, and Start must be ready again at the end.
TEST(RunPumpingTest, CompletionsDuringAStartStepAreRefilledByThatStep)
{
    PumpingRunHost host;
    ManualTransport transport;
    SubmissionRun run(host, transport);
    host.sessions.push_back(makeSession(QStringLiteral("s"), 300, 1));
    run.SetSpeedIndex(4); // 50
    // Every request is answered through the queue right after it starts, so completions arrive
    // while a start step waits in its log lines.
    transport.onStart = [&](int id) {
        // The queued call runs from the event loop and not inside Start, so under PumpingRunHost
        // it lands inside whichever log line of the start step pumps events next.
        QMetaObject::invokeMethod(
            &run, [&transport, id] { transport.answer(id, 200); }, Qt::QueuedConnection);
    };
    run.Start();
    // Whenever control is back in the event loop, the run has as many in flight as it may.
    int starved = 0;
    QDeadlineTimer deadline(30000);
    while (run.state() != SubmissionRun::State::Idle && !deadline.hasExpired()) {
        if (run.state() == SubmissionRun::State::Running && run.NextIndex() < run.EngineCount() &&
            static_cast<int>(run.InFlight().size()) < run.ParallelCount())
            ++starved;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(starved, 0);
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
    EXPECT_EQ(host.finished.size(), 300u);
    EXPECT_EQ(run.Successful(), 300);
    EXPECT_TRUE(run.StartReady());
}

// Uses 200 engines. Faster moves the count from 25 to 50 and starts 25 more at once; two Slower
// calls go 50, 25, 10 and cancel nothing. Of the 45 answers, the first 40 only shrink the 50 in
// flight to 10, and each of the last 5 starts one engine: 10 in flight and NextIndex 50 + 5 = 55.
TEST_F(RunTest, FasterDuringARunStartsMoreAndSlowerLetsTheCountDrain)
{
    addSessions(1, 200);
    run.Start();
    ASSERT_EQ(inFlight(), 25);
    run.Faster();
    EXPECT_EQ(run.ParallelCount(), 50);
    EXPECT_EQ(inFlight(), 50);
    run.Slower();
    run.Slower();
    EXPECT_EQ(run.ParallelCount(), 10);
    EXPECT_EQ(inFlight(), 50) << "nothing is cancelled";
    for (int i = 0; i < 45; ++i)
        transport.answer(transport.startedIds[static_cast<size_t>(i)], 200);
    settle();
    EXPECT_EQ(inFlight(), 10);
    EXPECT_EQ(run.NextIndex(), 55);
}

// One answer out of 25 in flight starts engine 25 in its place, so NextIndex goes from 25 to 26.
// The log numbers the engine from 1 and puts two spaces before "Result".
TEST_F(RunTest, EachCompletionStartsTheNextEngine)
{
    addSessions(1, 100);
    run.Start();
    ASSERT_EQ(inFlight(), 25);
    transport.answer(transport.startedIds[0], 200);
    settle();
    EXPECT_EQ(inFlight(), 25);
    EXPECT_EQ(run.NextIndex(), 26);
    EXPECT_EQ(run.Successful(), 1);
    EXPECT_EQ(host.log.filter(QStringLiteral("Submission Finished")).first(),
              QStringLiteral("1. Submission Finished  Result = OK"));
}

// Two sessions of 30 engines run to the end: 60 completions, both sessions removed in list order,
// and RunIdle called once with endOfRun true. Counters afterwards describe the last session only,
// so Successful is 30, not 60.
TEST_F(RunTest, ARunOverTwoSessionsSendsEveryEngineOncePerSessionAndEmptiesTheList)
{
    addSessions(2, 30);
    host.barMaximum = 30;
    run.Start();
    finishAll();
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
    EXPECT_EQ(host.finished.size(), 60u);
    EXPECT_EQ(host.removed, (QStringList{QStringLiteral("s0"), QStringLiteral("s1")}));
    EXPECT_EQ(host.idle, std::vector<bool>{true});
    EXPECT_EQ(run.BarMax(), 30) << "a later session's bars are as long as its engines";
    EXPECT_EQ(run.Bar2(), run.BarMax());
    EXPECT_EQ(run.PostingTo(), run.BarMax());
    EXPECT_EQ(run.Successful(), 30);
    EXPECT_EQ(run.TickCount(), 0);
    EXPECT_FALSE(host.watchdog);
}

// Three requests at count 5 all start together, and each completion keeps its own result. A 200
// with any reason text is OK, a refused connection is "Connection failed" and an unknown host is
// "No DNS"; only the first counts as successful.
TEST_F(RunTest, EveryRequestKeepsItsOwnResult)
{
    addSessions(1, 3);
    run.SetSpeedIndex(1); // 5
    run.Start();
    ASSERT_EQ(inFlight(), 3);
    transport.answer(transport.startedIds[0], 200, QStringLiteral("Document follows"));
    transport.fail(transport.startedIds[1], HttpErrorCode::ConnectionRefused);
    settle();
    transport.fail(transport.startedIds[2], HttpErrorCode::HostNotFound);
    settle();
    EXPECT_EQ(host.resultOf(QStringLiteral("e0")), QStringLiteral("OK"));
    EXPECT_EQ(host.resultOf(QStringLiteral("e1")), QStringLiteral("Connection failed"));
    EXPECT_EQ(host.resultOf(QStringLiteral("e2")), QStringLiteral("No DNS"));
    EXPECT_TRUE(host.log.contains(QStringLiteral("3 No DNSe2")));
    EXPECT_EQ(run.Successful(), 1);
    EXPECT_EQ(run.FailedCount(), 2);
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
}

// Uses 100 engines. Ten answers, each settled, refill ten slots, so NextIndex is 35 with 25 in
// flight. Pause turns the watchdog off and aborts those 25, which fail with kPausedText at settle;
// e34 is the last one started. Resume starts again at 35. At the end there are 10 + 25 + 65 = 100
// finished and 10 + 65 = 75 successful.
TEST_F(RunTest, PauseAbortsTheRequestsInFlightAndResumeGoesOnAfterTheLastStarted)
{
    addSessions(1, 100);
    run.Start();
    for (int i = 0; i < 10; ++i) {
        transport.answer(transport.startedIds[static_cast<size_t>(i)], 200);
        settle();
    }
    ASSERT_EQ(inFlight(), 25);
    ASSERT_EQ(run.NextIndex(), 35);
    run.Pause();
    EXPECT_EQ(run.state(), SubmissionRun::State::Paused);
    EXPECT_FALSE(host.watchdog);
    settle();
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(run.FailedCount(), 25);
    EXPECT_EQ(host.resultOf(QStringLiteral("e34")), SubmissionRun::kPausedText);
    EXPECT_EQ(run.state(), SubmissionRun::State::Paused) << "engines are left, so the run waits";
    EXPECT_TRUE(host.removed.isEmpty());

    EXPECT_EQ(run.Start(), SubmissionRun::StartOutcome::Resumed);
    EXPECT_EQ(inFlight(), 25);
    EXPECT_EQ(run.InFlight().front().engineIndex, 35);
    finishAll();
    EXPECT_EQ(host.finished.size(), 100u);
    EXPECT_EQ(run.Successful(), 75);
    EXPECT_EQ(host.idle, std::vector<bool>{true});
}

// Two sessions of 100 engines. After 75 answers NextIndex is 25 + 75 = 100, so every engine has
// started and 25 are in flight. Once Pause's aborted completions arrive, s0 ends and is removed
// while s1 stays, and RunIdle reports false because the list is not done.
TEST_F(RunTest, PauseNearTheEndEndsTheSessionOnceTheAbortedRequestsComplete)
{
    addSessions(2, 100);
    run.Start();
    for (int i = 0; i < 75; ++i) {
        transport.answer(transport.startedIds[static_cast<size_t>(i)], 200);
        settle();
    }
    ASSERT_EQ(run.NextIndex(), 100);
    run.Pause();
    settle();
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
    EXPECT_EQ(host.removed, QStringList{QStringLiteral("s0")});
    EXPECT_EQ(host.sessions.size(), 1u);
    EXPECT_EQ(host.idle, std::vector<bool>{false});
}

// All 3 engines start at once; after one answer, Pause aborts the other two. With no engine left
// to start, the aborted completions end and remove the session, so the next Start finds no
// session.
TEST_F(RunTest, ResumeWithNothingLeftEndsTheSession)
{
    addSessions(1, 3);
    run.Start();
    ASSERT_EQ(inFlight(), 3);
    ASSERT_EQ(run.NextIndex(), 3);
    transport.answer(transport.startedIds[0], 200);
    settle();
    run.Pause(); // the last two are aborted
    settle();
    // Every engine was started, so the session is over without Resume.
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
    EXPECT_EQ(host.finished.size(), 3u);
    EXPECT_EQ(run.Start(), SubmissionRun::StartOutcome::NoSession);
}

// Start comes before settle and still returns Resumed, though nothing is left to start. The
// session ends when the aborted completions arrive, and each keeps the pause result.
TEST_F(RunTest, ResumeAfterTheAbortedCompletionsOfTheLastEnginesEndsTheSession)
{
    addSessions(1, 2);
    run.Start();
    ASSERT_EQ(inFlight(), 2);
    run.Pause();
    // Resume before the aborted completions are delivered: nothing is left to start.
    EXPECT_EQ(run.Start(), SubmissionRun::StartOutcome::Resumed);
    settle();
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
    EXPECT_EQ(host.resultOf(QStringLiteral("e1")), SubmissionRun::kPausedText);
}

// Three sessions of 50 engines: after one answer and its refill, 25 are in flight. Stop waits in
// Stopping until their aborted completions are delivered. Then the 25 count as failed with
// kStoppedText, only s0 is removed, and RunIdle reports false.
TEST_F(RunTest, StopDuringTheFirstOfThreeSessionsLeavesTheOthersOnTheList)
{
    addSessions(3, 50);
    run.Start();
    transport.answer(transport.startedIds[0], 200);
    settle();
    run.Stop();
    EXPECT_EQ(run.state(), SubmissionRun::State::Stopping);
    settle();
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
    EXPECT_EQ(host.removed, QStringList{QStringLiteral("s0")});
    EXPECT_EQ(host.sessions.size(), 2u);
    EXPECT_EQ(host.idle, std::vector<bool>{false});
    EXPECT_EQ(run.FailedCount(), 25);
    EXPECT_EQ(host.resultOf(QStringLiteral("e1")), SubmissionRun::kStoppedText);
}

// All 4 engines are in flight at count 5, with the watchdog on. Answering ids 0 and 3 makes the
// run judge and cancel them, and 302 Found counts as OK, which leaves two hung. Sixty ticks time
// nothing out. The 61st cancels both hung requests together, and their completions carry
// Request_Timeout and LastStatus 408.
TEST_F(RunTest, TheWatchdogTimesOutEveryHungRequestWithItsOwnResult)
{
    addSessions(1, 4);
    run.SetSpeedIndex(1); // 5
    run.Start();
    ASSERT_EQ(inFlight(), 4);
    EXPECT_TRUE(host.watchdog);
    transport.answer(transport.startedIds[0], 200);
    transport.answer(transport.startedIds[3], 302, QStringLiteral("Found"));
    settle();
    ASSERT_EQ(inFlight(), 2);
    for (int tick = 0; tick < 60; ++tick)
        run.Tick();
    EXPECT_EQ(transport.cancelled.size(), 2u) << "only the judged requests were cancelled so far";
    run.Tick();
    EXPECT_EQ(transport.cancelled.size(), 4u) << "both hung requests time out on the same tick";
    settle();
    EXPECT_EQ(host.resultOf(QStringLiteral("e1")), QStringLiteral("Request_Timeout"));
    EXPECT_EQ(host.resultOf(QStringLiteral("e2")), QStringLiteral("Request_Timeout"));
    EXPECT_EQ(host.resultOf(QStringLiteral("e3")), QStringLiteral("OK"));
    EXPECT_EQ(run.LastStatus(), 408);
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
}

// The transport throws when engine 1 starts. The failure is counted only after settle, through the
// event queue, and the other two finish normally, giving 2 successful and 1 failed.
TEST_F(RunTest, ARequestThatCannotStartFailsAtOnceThroughTheQueue)
{
    addSessions(1, 3);
    transport.failToStart = {1};
    run.Start();
    EXPECT_EQ(run.FailedCount(), 0) << "never inside the start step";
    settle();
    EXPECT_EQ(host.resultOf(QStringLiteral("e1")), QStringLiteral("Connection failed"));
    EXPECT_TRUE(host.log.contains(QStringLiteral("2 No DNSe1")));
    finishAll();
    EXPECT_EQ(run.Successful(), 2);
    EXPECT_EQ(run.FailedCount(), 1);
}

// Three sessions of 2 engines, with s1 marked not found. s1 is logged and skipped but still taken
// off the list, so every session is gone, and only s0 and s2 send, 4 completions in all.
TEST_F(RunTest, AMissingSessionIsLoggedAndSkipped)
{
    addSessions(3, 2);
    host.sessions[1].found = false;
    run.Start();
    finishAll();
    EXPECT_EQ(host.started, (QStringList{QStringLiteral("s0"), QStringLiteral("s2")}));
    EXPECT_TRUE(host.log.contains(QStringLiteral("Session \"s1\" not found: skipped")));
    EXPECT_TRUE(host.sessions.empty());
    EXPECT_EQ(host.finished.size(), 4u);
}

// Each row starts from a speed index and checks one step. Read off the rows, the counts are 1, 5,
// 10, 25 and 50 for indexes 0 to 4, 275 at 13 and 300 at 14. For example, Slower from index 3 goes
// to 2 and WindowEnd drops by 25 - 10 = 15; a step past either end changes nothing.
TEST_F(RunTest, SlowerAndFasterStopAtTheEndsOfTheList)
{
    struct Row
    {
        const char *name;
        int index;
        bool faster;
        int indexAfter;
        int windowEndChange;
    };
    const Row rows[] = {
        {"Slower at 1 does nothing", 0, false, 0, 0},
        {"Slower from 5", 1, false, 0, -4},
        {"Slower from 10", 2, false, 1, -5},
        {"Slower from 25", 3, false, 2, -15},
        {"Slower from 300", 14, false, 13, -25},
        {"Faster at 300 does nothing", 14, true, 14, 0},
        {"Faster from 1", 0, true, 1, 4},
        {"Faster from 5", 1, true, 2, 5},
        {"Faster from 10", 2, true, 3, 15},
        {"Faster from 25", 3, true, 4, 25},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Setting the index on every row keeps rows independent although they share the fixture's
        // run.
        run.SetSpeedIndex(row.index);
        const int before = run.WindowEnd();
        row.faster ? run.Faster() : run.Slower();
        EXPECT_EQ(run.SpeedIndex(), row.indexAfter);
        EXPECT_EQ(run.WindowEnd() - before, row.windowEndChange);
    }
}

// No session gives NoSession; one session with zero engines gives EmptyDatabase and leaves the run
// Idle.
TEST_F(RunTest, StartRefusesAnEmptyListOrAnEmptyDatabase)
{
    EXPECT_EQ(run.Start(), SubmissionRun::StartOutcome::NoSession);
    addSessions(1, 0);
    EXPECT_EQ(run.Start(), SubmissionRun::StartOutcome::EmptyDatabase);
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
}

// A host that writes a session head and posts batch sites, and lets something run inside the first
// log line of each session head, as a click or a timer does inside the window's log.
class HeadHost : public TestRunHost
{
public:
    // Runs inside the first log line written while inHead is set, and SessionStarting sets inHead
    // only around its own head line.
    std::function<void()> duringHead;
    QStringList events; // "head <session>", "batches <session>", "engine <name>", "end <session>"
    // Returned for every session's batch posts; the test reads it as 5 pages, 3 successful and 2
    // failed.
    BatchTotals batches{5, 3, 2};
    bool inHead = false;

    void Log(const QString &line) override
    {
        TestRunHost::Log(line);
        if (inHead && duringHead) {
            // Cleared before the callback, so a log line the callback writes cannot run it a
            // second time.
            inHead = false;
            duringHead();
        }
    }
    // "head" is appended only after the head line returns, so any batch or engine event caused
    // from inside the head would come before it in events and fail the order check.
    void SessionStarting(const SubmissionSession &session, bool first) override
    {
        TestRunHost::SessionStarting(session, first);
        inHead = true;
        Log(QStringLiteral("Starting Submission for ") + session.name);
        inHead = false;
        events.append(QStringLiteral("head ") + session.name);
    }
    BatchTotals RunBatches(const SubmissionSession &session) override
    {
        events.append(QStringLiteral("batches ") + session.name);
        return batches;
    }
    void EngineFinished(const RunRequest &request) override
    {
        TestRunHost::EngineFinished(request);
        events.append(QStringLiteral("engine ") + request.engineName);
    }
    void SessionEnded(const SubmissionSession &session) override
    {
        events.append(QStringLiteral("end ") + session.name);
    }
};

// For each action run inside the first head line, no engine may be in flight at that moment. For
// each session, events must read head, then batches right after, then exactly four engine events,
// then end, so end is batches + 5. The last session's counters are 5 batch pages plus 4 engines =
// 9, with 3 + 4 = 7 successful; 8 engines finish over both sessions.
TEST(RunHeadTest, NoEngineStartsBeforeTheSessionHeadAndTheBatchPostsWhateverRunsInTheFirstLogLine)
{
    struct Row
    {
        const char *name;
        std::function<void(SubmissionRun &)> action;
    };
    const Row rows[] = {
        {"Slower", [](SubmissionRun &r) { r.Slower(); }},
        {"Faster", [](SubmissionRun &r) { r.Faster(); }},
        {"a timer tick", [](SubmissionRun &r) { r.Tick(); }},
        {"Pause and Resume",
         [](SubmissionRun &r) {
             r.Pause();
             r.Start();
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HeadHost host;
        ManualTransport transport;
        SubmissionRun run(host, transport);
        host.sessions.push_back(makeSession(QStringLiteral("s0"), 4, 1));
        host.sessions.push_back(makeSession(QStringLiteral("s1"), 4, 2));
        // The callback runs once for each session head, because SessionStarting sets inHead again
        // for each session.
        host.duringHead = [&] {
            row.action(run);
            EXPECT_TRUE(run.InFlight().empty()) << "an engine started inside the session head";
        };
        ASSERT_EQ(run.Start(), SubmissionRun::StartOutcome::Started);
        for (int round = 0; round < 100 && run.state() != SubmissionRun::State::Idle; ++round) {
            transport.answerAll();
            settle();
        }
        ASSERT_EQ(run.state(), SubmissionRun::State::Idle);
        for (const QString &session : {QStringLiteral("s0"), QStringLiteral("s1")}) {
            SCOPED_TRACE(session.toStdString());
            const qsizetype head = host.events.indexOf(QStringLiteral("head ") + session);
            const qsizetype batches = host.events.indexOf(QStringLiteral("batches ") + session);
            const qsizetype end = host.events.indexOf(QStringLiteral("end ") + session);
            ASSERT_GE(head, 0);
            EXPECT_EQ(batches, head + 1);
            EXPECT_EQ(end, batches + 5) << host.events.join(u',').toStdString();
            for (qsizetype i = batches + 1; i < end; ++i)
                EXPECT_TRUE(host.events[i].startsWith(QStringLiteral("engine ")));
        }
        // The last session's counters: 5 batch pages (3 counted successful, 2 failed), then 4 engines.
        EXPECT_EQ(run.SubmittedNumber(), 9);
        EXPECT_EQ(run.Successful() + run.FailedCount(), 9);
        EXPECT_EQ(run.Successful(), 7);
        EXPECT_EQ(run.Bar2(), 9);
        EXPECT_EQ(run.BarMax(), 9) << "a finished session's bars are full";
        EXPECT_EQ(host.finished.size(), 8u);
    }
}

// Stop inside s0's head ends that session right after its head. Events hold only its head and end,
// nothing was started, only s0 is removed, and RunIdle reports false.
TEST(RunHeadTest, StopInTheFirstLogLineEndsTheSessionAfterItsHeadWithoutBatchPostsOrEngines)
{
    HeadHost host;
    ManualTransport transport;
    SubmissionRun run(host, transport);
    host.sessions.push_back(makeSession(QStringLiteral("s0"), 4, 1));
    host.sessions.push_back(makeSession(QStringLiteral("s1"), 4, 2));
    host.duringHead = [&] { run.Stop(); };
    ASSERT_EQ(run.Start(), SubmissionRun::StartOutcome::Started);
    settle();
    EXPECT_EQ(run.state(), SubmissionRun::State::Idle);
    EXPECT_EQ(host.events, (QStringList{QStringLiteral("head s0"), QStringLiteral("end s0")}));
    EXPECT_TRUE(transport.startedIds.empty());
    EXPECT_EQ(host.removed, QStringList{QStringLiteral("s0")});
    EXPECT_EQ(host.idle, std::vector<bool>{false});
}
