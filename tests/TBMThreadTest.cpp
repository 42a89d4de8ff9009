/*
 * Checks how TBMThread runs its OnExecute handler on a thread of its own while start, end,
 * progress and thread-group bookkeeping happen on the UI thread, together with TBMThreadGroup and
 * the TBMExecuteThread handed to every handler. A typical test sets handlers, calls Start and
 * pumps the UI event loop with PumpUntil until GetRuning turns false, because the end of a run is
 * delivered to the UI thread as an event. WaitWithoutPumping waits without serving that loop, to
 * show what does and does not depend on it. The tests cover the order of the start and end steps,
 * Stop, Suspend and Resume, the forms of Synchronize, exceptions, the update timer, Linux
 * scheduling policy and nice values, pauses, and destruction while running.
 */
#include "thread/TBMThread.h"
#include "thread/TBMThreadGroup.h"

#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// True on the thread that owns the application object, which is the UI thread in these tests.
bool OnUiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// An OnExecute handler that checks Terminated every millisecond, so a run lasts until Stop is
// called.
void LoopUntilTerminated(QObject*, TBMExecuteThread* thread, void*&) {
    while (!thread->Terminated())
        std::this_thread::sleep_for(1ms);
}

// Stops a component and waits until it is idle again.
void StopAndWait(TBMThread& component) {
    // Stop only asks the thread to end. The component turns idle once its end has been delivered
    // on the UI thread, which needs the pumping.
    component.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
}

TEST(TBMThreadTest, RunsHandlerOnItsOwnThreadAndEndsOnUiThread) {
    TBMThread component;
    int given = 0, replaced = 0;

    struct Seen {
        QObject* sender = nullptr;
        TBMExecuteThread* thread = nullptr;
        void* data = nullptr;
        bool onUiThread = true;
    };
    Seen execute, terminate;
    bool runningInTerminate = true;
    bool fatal = true;

    component.OnExecute = [&](QObject* sender, TBMExecuteThread* thread, void*& data) {
        execute = {sender, thread, data, OnUiThread()};
        // Data is passed by reference, so the value left here replaces the one given to Start.
        data = &replaced;  // the handler may replace Data; OnTerminate sees it
    };
    component.OnTerminate = [&](QObject* sender, TBMExecuteThread* thread, void*& data) {
        terminate = {sender, thread, data, OnUiThread()};
        // GetRuning is already false inside OnTerminate.
        runningInTerminate = component.GetRuning();
        // A handler that returns normally leaves no FatalException.
        fatal = thread->FatalException() != nullptr;
    };

    component.Start(&given);
    // Start returns with the component running; the handler and the end come later.
    EXPECT_TRUE(component.GetRuning());
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));

    EXPECT_EQ(execute.sender, &component);
    ASSERT_NE(execute.thread, nullptr);
    EXPECT_EQ(execute.data, &given);
    EXPECT_FALSE(execute.onUiThread);

    EXPECT_EQ(terminate.sender, &component);
    EXPECT_EQ(terminate.thread, execute.thread);
    EXPECT_EQ(terminate.data, &replaced);
    EXPECT_TRUE(terminate.onUiThread);
    EXPECT_FALSE(runningInTerminate);
    EXPECT_FALSE(fatal);
}

TEST(TBMThreadTest, StartAndEndStepsComeInOrder) {
    TBMThreadGroup group;
    TBMThread component;
    component.SetThreadGroup(&group);
    std::vector<std::string> log;  // UI thread only
    std::atomic<bool> executed{false};

    auto note = [&](const char* what) {
        return [&log, &component, what](QObject*, TBMExecuteThread*, void*&) {
            log.push_back(std::string(what) + (component.GetRuning() ? " running" : " idle"));
        };
    };
    group.OnThreadStart = note("group thread start");
    group.OnStart = note("group start");
    component.OnStart = note("start");
    group.OnThreadTerminate = note("group thread terminate");
    group.OnTerminate = note("group terminate");
    component.OnTerminate = note("terminate");
    component.OnExecute = [&](QObject*, TBMExecuteThread*, void*&) { executed = true; };

    component.Start();
    // All three start steps run inside Start, on the UI thread, in the order group thread start,
    // group start, component start, and each one sees the component running.
    EXPECT_EQ(log, (std::vector<std::string>{"group thread start running", "group start running", "start running"}));
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    EXPECT_TRUE(executed);
    // The end steps come in the same order as the start steps, and each one sees the component
    // idle.
    EXPECT_EQ(log, (std::vector<std::string>{"group thread start running", "group start running", "start running",
                                             "group thread terminate idle", "group terminate idle", "terminate idle"}));
}

TEST(TBMThreadTest, StartWhileRunningMakesNoSecondThread) {
    TBMThreadGroup group;
    TBMThread component;
    component.SetThreadGroup(&group);
    int starts = 0, groupStarts = 0;
    std::atomic<int> executes{0};
    component.OnStart = [&](QObject*, TBMExecuteThread*, void*&) { ++starts; };
    group.OnThreadStart = [&](QObject*, TBMExecuteThread*, void*&) { ++groupStarts; };
    component.OnExecute = [&](QObject* sender, TBMExecuteThread* thread, void*& data) {
        ++executes;
        LoopUntilTerminated(sender, thread, data);
    };

    int first = 0, second = 0;
    component.Start(&first);
    ASSERT_TRUE(PumpUntil([&] { return executes == 1; }));
    // Both calls are ignored while the thread runs: no second OnStart, no second group start, and
    // the running thread keeps its first Data.
    component.Start(&second);
    component.Start();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(groupStarts, 1);
    EXPECT_EQ(group.GetCountRuning(), 1);

    // Stopping makes it Ending, not Idle: a Start now still finds the thread.
    component.Stop();
    component.Start(&second);
    EXPECT_EQ(starts, 1);
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    // The Start made while the component was ending was dropped entirely: no second run followed
    // the end, so only one handler ran.
    EXPECT_EQ(executes, 1);
    EXPECT_EQ(group.GetCountRuning(), 0);
}

TEST(TBMThreadTest, StopSuspendResumeOnIdleComponentDoNothing) {
    TBMThreadGroup group;
    TBMThread component;
    component.SetThreadGroup(&group);
    int terminates = 0, groupTerminates = 0;
    component.OnTerminate = [&](QObject*, TBMExecuteThread*, void*&) { ++terminates; };
    group.OnThreadTerminate = [&](QObject*, TBMExecuteThread*, void*&) { ++groupTerminates; };

    auto idleCalls = [&] {
        component.Stop();
        component.Suspend();
        component.Resume();
        component.SetPriority(tpIdle);
        component.SetPriority(tpNormal);
        // qWait pumps for 50 ms, so any notification these calls might post would be delivered and
        // counted.
        QTest::qWait(50);
    };
    idleCalls();
    EXPECT_FALSE(component.GetRuning());
    EXPECT_EQ(terminates, 0);

    // Also once a run has ended.
    component.Start();
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    idleCalls();
    // After an ended run, the same calls bring no second OnTerminate and no second group report.
    EXPECT_EQ(terminates, 1);
    EXPECT_EQ(groupTerminates, 1);
    EXPECT_EQ(group.GetCountRuning(), 0);
}

TEST(TBMThreadTest, StaysRunningUntilNotificationHasRunOnUiThread) {
    TBMThread component;
    std::atomic<bool> began{false}, returned{false};
    int terminates = 0;
    component.OnExecute = [&](QObject* sender, TBMExecuteThread* thread, void*& data) {
        began = true;
        LoopUntilTerminated(sender, thread, data);
        returned = true;
    };
    component.OnTerminate = [&](QObject*, TBMExecuteThread*, void*&) { ++terminates; };

    component.Start();
    ASSERT_TRUE(WaitWithoutPumping([&] { return began.load(); }));
    component.Stop();
    // Right after Stop the component still runs, since its handler has not yet returned.
    EXPECT_TRUE(component.GetRuning());

    // The handler has returned, but without this thread's events nothing ends.
    ASSERT_TRUE(WaitWithoutPumping([&] { return returned.load(); }));
    // 50 ms more without pumping, and it is still running: the end waits in the UI thread's event
    // queue.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(component.GetRuning());
    EXPECT_EQ(terminates, 0);

    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    EXPECT_EQ(terminates, 1);
}

// The handler asks the UI thread to suspend the component at its 2nd and 4th
// synchronized call, so where it parks is certain.
TEST(TBMThreadTest, SuspendedThreadParksUntilResumedOrStopped) {
    struct Case {
        const char* name;
        bool callsWaitWhileSuspended;  // else it parks at its next Synchronize
        // Passes completed when the thread parks after the 2nd call. Parking at the next
        // Synchronize lets the pass holding call 2 finish, giving 2. WaitWhileSuspended parks
        // inside that pass, giving 1.
        int passesWhenParkedAt2;
    };
    const Case cases[] = {
        {"parks in Synchronize", false, 2},
        {"parks in WaitWhileSuspended", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBMThread component;
        // Only ever touched on the UI thread, so it needs no atomic.
        int syncs = 0;  // written by the synchronized method, on the UI thread
        std::atomic<int> passes{0};
        component.OnExecute = [&](QObject*, TBMExecuteThread* thread, void*&) {
            while (!thread->Terminated()) {
                thread->Synchronize([&](TBMThread* sender) {
                    ++syncs;
                    if (syncs == 2 || syncs == 4)
                        sender->Suspend();
                });
                if (c.callsWaitWhileSuspended)
                    thread->WaitWhileSuspended();
                ++passes;
            }
        };

        component.Start();
        ASSERT_TRUE(PumpUntil([&] { return syncs == 2; }));
        // 300 ms of pumping with no third call shows that the thread really stays parked.
        QTest::qWait(300);
        EXPECT_EQ(syncs, 2);
        EXPECT_EQ(passes, c.passesWhenParkedAt2);
        EXPECT_TRUE(component.GetRuning());

        // Resume lets the thread go on to call 3, and call 4 suspends it again.
        component.Resume();
        ASSERT_TRUE(PumpUntil([&] { return syncs == 4; }));
        QTest::qWait(300);
        EXPECT_EQ(syncs, 4);

        // Stop releases the parked thread, which sees Terminated and ends
        // without running another synchronized call.
        component.Stop();
        ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
        EXPECT_EQ(syncs, 4);
    }
}

TEST(TBMThreadTest, SynchronizeRunsEachFormOnUiThreadWithItsArguments) {
    TBMThread component;
    int slotIn = 0, slotOut = 0;

    struct Seen {
        QObject* sender = nullptr;
        TBMExecuteThread* thread = nullptr;
        void* data = nullptr;
        bool onUiThread = false;
    };
    Seen senderOnly, withThread, withObjectSender, withData, withDataObjectSender;
    TBMExecuteThread* executing = nullptr;
    void* slotAfterCall = nullptr;

    component.OnExecute = [&](QObject*, TBMExecuteThread* thread, void*&) {
        executing = thread;
        thread->Synchronize([&](TBMThread* sender) { senderOnly = {sender, nullptr, nullptr, OnUiThread()}; });
        thread->Synchronize(
            [&](TBMThread* sender, TBMExecuteThread* t) { withThread = {sender, t, nullptr, OnUiThread()}; });
        thread->Synchronize(
            [&](QObject* sender, TBMExecuteThread* t) { withObjectSender = {sender, t, nullptr, OnUiThread()}; });
        thread->Synchronize(
            [&](TBMThread* sender, TBMExecuteThread* t, void*& data) {
                withData = {sender, t, data, OnUiThread()};
                // Replacing data here is seen by the thread through SyncData once Synchronize
                // returns.
                data = &slotOut;
            },
            &slotIn);
        slotAfterCall = thread->SyncData();
        thread->Synchronize(
            [&](QObject* sender, TBMExecuteThread* t, void*& data) {
                withDataObjectSender = {sender, t, data, OnUiThread()};
            },
            &slotIn);
    };

    component.Start();
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));

    ASSERT_NE(executing, nullptr);
    // Each row gives the thread and data a form passes. The sender-only form has neither, so its
    // row expects the nullptrs its own lambda stored.
    const struct {
        const char* form;
        const Seen& seen;
        TBMExecuteThread* thread;
        void* data;
    } expected[] = {
        {"sender", senderOnly, nullptr, nullptr},
        {"sender, thread", withThread, executing, nullptr},
        {"object sender, thread", withObjectSender, executing, nullptr},
        {"sender, thread, data", withData, executing, &slotIn},
        {"object sender, thread, data", withDataObjectSender, executing, &slotIn},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.form);
        EXPECT_TRUE(e.seen.onUiThread);
        EXPECT_EQ(e.seen.sender, &component);
        EXPECT_EQ(e.seen.thread, e.thread);
        EXPECT_EQ(e.seen.data, e.data);
    }
    EXPECT_EQ(slotAfterCall, &slotOut);
}

TEST(TBMThreadTest, SynchronizeRunsNothingWhenTerminatedOrEmpty) {
    TBMThread component;
    std::atomic<bool> emptyReturned{false}, terminatedReturned{false};
    bool ran = false;
    auto run = [&](QObject*) { ran = true; };

    component.OnExecute = [&](QObject*, TBMExecuteThread* thread, void*&) {
        // Empty method objects return at once without going to the UI thread; the test proves this
        // by not pumping.
        thread->Synchronize(TBMExecuteThread::TSyncMethod());
        thread->Synchronize(TBMExecuteThread::TSyncThreadMethod());
        thread->Synchronize(TBMExecuteThread::TSyncDataMethod(), nullptr);
        emptyReturned = true;
        while (!thread->Terminated())
            std::this_thread::sleep_for(1ms);
        // After Stop, every form of Synchronize returns without running its method.
        thread->Synchronize(run);
        thread->Synchronize([&](QObject* s, TBMExecuteThread*) { run(s); });
        thread->Synchronize([&](QObject* s, TBMExecuteThread*, void*&) { run(s); }, nullptr);
        terminatedReturned = true;
    };

    component.Start();
    // Nothing pumps here, so a call that did go to the UI thread would hang.
    ASSERT_TRUE(WaitWithoutPumping([&] { return emptyReturned.load(); }));
    component.Stop();
    ASSERT_TRUE(WaitWithoutPumping([&] { return terminatedReturned.load(); }));
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    EXPECT_FALSE(ran);
}

TEST(TBMThreadTest, SynchronizeOnUiThreadRunsAtOnce) {
    TBMThread component;
    int slot = 0;
    std::vector<std::string> ran;
    // OnStart runs inside Start on the UI thread. A Synchronize made there runs its method
    // directly before returning, instead of queuing it.
    component.OnStart = [&](QObject*, TBMExecuteThread* thread, void*&) {
        thread->Synchronize([&](TBMThread* sender) {
            if (sender == &component)
                ran.push_back("sender");
        });
        thread->Synchronize([&](TBMThread*, TBMExecuteThread* t, void*& data) {
            if (t == thread && data == &slot)
                ran.push_back("data");
        }, &slot);
        ran.push_back("end of OnStart");
    };
    component.Start();
    // Both methods ran in order before OnStart ended, all within Start.
    EXPECT_EQ(ran, (std::vector<std::string>{"sender", "data", "end of OnStart"}));
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
}

TEST(TBMThreadTest, ExceptionsReachTheExecutionThreadOrEndIt) {
    TBMThread component;
    std::string caught;
    bool ranAfter = false;
    std::string fatal;
    component.OnExecute = [&](QObject*, TBMExecuteThread* thread, void*&) {
        try {
            // The exception thrown by the method on the UI thread is rethrown in the handler's
            // thread. The handler catches it there, and later Synchronize calls still run.
            thread->Synchronize([](TBMThread*) { throw std::runtime_error("raised on the UI thread"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        thread->Synchronize([&](TBMThread*) { ranAfter = true; });
        // An exception that leaves OnExecute ends the run and is kept as FatalException, which
        // OnTerminate rethrows to read its message.
        throw std::logic_error("leaves the handler");
    };
    component.OnTerminate = [&](QObject*, TBMExecuteThread* thread, void*&) {
        try {
            if (thread->FatalException())
                std::rethrow_exception(thread->FatalException());
        } catch (const std::logic_error& e) {
            fatal = e.what();
        }
    };

    component.Start();
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    EXPECT_EQ(caught, "raised on the UI thread");
    EXPECT_TRUE(ranAfter);
    EXPECT_EQ(fatal, "leaves the handler");
}

TEST(TBMThreadTest, OnStartPreparesDataBeforeTheThreadBegins) {
    TBMThread component;
    int given = 0, prepared = 0;
    std::atomic<bool> onStartDone{false};
    bool runningInOnStart = false;
    int percentInOnStart = -1;
    void* givenInOnStart = nullptr;
    bool onStartDoneSeenByHandler = false;
    void* dataSeenByHandler = nullptr;

    component.OnStart = [&](QObject*, TBMExecuteThread* thread, void*& data) {
        runningInOnStart = component.GetRuning();
        // Percent reads 0 before the thread begins.
        percentInOnStart = thread->Percent;
        givenInOnStart = data;
        // Gives a thread that began too early the time to show it.
        std::this_thread::sleep_for(50ms);
        // OnExecute receives the Data chosen here and finds onStartDone set, so the thread starts
        // only after OnStart has returned.
        data = &prepared;
        onStartDone = true;
    };
    component.OnExecute = [&](QObject*, TBMExecuteThread*, void*& data) {
        onStartDoneSeenByHandler = onStartDone;
        dataSeenByHandler = data;
    };

    component.Start(&given);
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    EXPECT_TRUE(runningInOnStart);
    EXPECT_EQ(percentInOnStart, 0);
    EXPECT_EQ(givenInOnStart, &given);
    EXPECT_TRUE(onStartDoneSeenByHandler);
    EXPECT_EQ(dataSeenByHandler, &prepared);
}

TEST(TBMThreadTest, ThrowingOnStartEndsTheNewThreadUnrun) {
    TBMThread component;
    std::atomic<bool> executed{false};
    int terminates = 0;
    component.OnStart = [](QObject*, TBMExecuteThread*, void*&) { throw std::runtime_error("no"); };
    component.OnExecute = [&](QObject*, TBMExecuteThread*, void*&) { executed = true; };
    component.OnTerminate = [&](QObject*, TBMExecuteThread*, void*&) { ++terminates; };

    // The exception from OnStart leaves Start itself. The handler never runs, yet the run still
    // ends with one OnTerminate once the loop is pumped.
    EXPECT_THROW(component.Start(), std::runtime_error);
    ASSERT_TRUE(PumpUntil([&] { return !component.GetRuning(); }));
    EXPECT_FALSE(executed);
    EXPECT_EQ(terminates, 1);
}

TEST(TBMThreadTest, RestartRunsNewThreadWithNewDataAndPercentZero) {
    TBMThread component;
    int first = 0, second = 0;
    std::vector<std::pair<void*, int>> onStarts;  // Data and Percent
    std::atomic<void*> handlerData{nullptr};
    std::atomic<bool> percentSet{false};

    component.OnStart = [&](QObject*, TBMExecuteThread* thread, void*& data) {
        onStarts.emplace_back(data, thread->Percent.load());
    };
    component.OnExecute = [&](QObject* sender, TBMExecuteThread* thread, void*& data) {
        handlerData = data;
        thread->Percent = 7;
        percentSet = true;
        LoopUntilTerminated(sender, thread, data);
    };

    component.Start(&first);
    ASSERT_TRUE(PumpUntil([&] { return percentSet.load(); }));
    EXPECT_EQ(handlerData, &first);
    StopAndWait(component);

    percentSet = false;
    component.Start(&second);
    ASSERT_TRUE(PumpUntil([&] { return percentSet.load(); }));
    EXPECT_EQ(handlerData, &second);
    StopAndWait(component);

    // Each run's OnStart saw its own Data and a Percent of 0, although the first run's handler had
    // set Percent to 7.
    const std::vector<std::pair<void*, int>> expected = {{&first, 0}, {&second, 0}};
    EXPECT_EQ(onStarts, expected);
}

TEST(TBMThreadTest, UpdateTimerReportsPercentOnlyWhileRunning) {
    TBMThread component;
    // The defaults are a 100 ms interval with updates disabled.
    EXPECT_EQ(component.GetRefreshInterval(), 100u);
    EXPECT_FALSE(component.GetUpdateEnabled());

    int data = 0;
    int updates = 0;
    struct Seen {
        QObject* sender = nullptr;
        TBMExecuteThread* thread = nullptr;
        void* data = nullptr;
        int percent = -1;
        bool onUiThread = false;
    } last;
    std::atomic<TBMExecuteThread*> executing{nullptr};
    component.OnUpdate = [&](QObject* sender, TBMExecuteThread* thread, void*& d, int percent) {
        ++updates;
        last = {sender, thread, d, percent, OnUiThread()};
    };
    component.OnExecute = [&](QObject* sender, TBMExecuteThread* thread, void*& d) {
        thread->Percent = 42;
        executing = thread;
        LoopUntilTerminated(sender, thread, d);
    };
    component.SetRefreshInterval(10);
    EXPECT_EQ(component.GetRefreshInterval(), 10u);

    // Disabled: a running thread gets no updates.
    component.Start(&data);
    ASSERT_TRUE(PumpUntil([&] { return executing.load() != nullptr; }));
    // At a 10 ms interval, 200 ms would bring many updates if they were enabled.
    QTest::qWait(200);
    EXPECT_EQ(updates, 0);
    StopAndWait(component);

    // Enabled while idle: the ticks find no thread.
    component.SetUpdateEnabled(true);
    QTest::qWait(200);
    EXPECT_EQ(updates, 0);

    executing = nullptr;
    component.Start(&data);
    // Updates carry the Percent of 42 set by the handler. They run on the UI thread with the
    // component, its execution thread and Data.
    ASSERT_TRUE(PumpUntil([&] { return last.percent == 42; }));
    EXPECT_EQ(last.sender, &component);
    EXPECT_EQ(last.thread, executing.load());
    EXPECT_EQ(last.data, &data);
    EXPECT_TRUE(last.onUiThread);

    StopAndWait(component);
    const int afterEnd = updates;
    QTest::qWait(200);
    // No tick arrives after the run has ended.
    EXPECT_EQ(updates, afterEnd);
}

// RefreshInterval 0 means no update timer, not one that fires on every pass
// of the event loop. A second running component with a 10 ms interval is the
// clock: while it ticks, the component under test must not.
TEST(TBMThreadTest, ZeroRefreshIntervalMeansNoUpdates) {
    TBMThread clock, component;
    int clockTicks = 0, updates = 0;
    clock.OnUpdate = [&](QObject*, TBMExecuteThread*, void*&, int) { ++clockTicks; };
    component.OnUpdate = [&](QObject*, TBMExecuteThread*, void*&, int) { ++updates; };
    // Both components spin until stopped, so both stay running while the test watches the clock's
    // ticks.
    clock.OnExecute = component.OnExecute = LoopUntilTerminated;
    clock.SetRefreshInterval(10);
    clock.SetUpdateEnabled(true);
    auto letClockTick = [&](int ticks) {
        // Counts ticks from the clock's current total, so each call waits for that many new ones.
        const int until = clockTicks + ticks;
        return PumpUntil([&] { return clockTicks >= until; });
    };

    // Set to 0 while idle: neither enabling nor starting makes a timer.
    component.SetRefreshInterval(0);
    EXPECT_EQ(component.GetRefreshInterval(), 0u);
    component.SetUpdateEnabled(true);
    clock.Start();
    component.Start();
    ASSERT_TRUE(letClockTick(5));
    EXPECT_EQ(updates, 0);

    // A non-zero interval while running and enabled starts the timer.
    component.SetRefreshInterval(10);
    // A non-zero interval set while running and enabled starts the timer without a new Start.
    ASSERT_TRUE(PumpUntil([&] { return updates >= 1; }));

    // Back to 0 while running stops it.
    component.SetRefreshInterval(0);
    const int before = updates;
    ASSERT_TRUE(letClockTick(5));
    EXPECT_EQ(updates, before);

    StopAndWait(component);
    StopAndWait(clock);
}

int SchedulingPolicyOfThisThread() {
    int policy = -1;
    sched_param param{};
    // policy stays -1 if the call fails.
    pthread_getschedparam(pthread_self(), &policy, &param);
    return policy;
}

// Linux keeps a nice value per thread.
int NiceOfThisThread() {
    // With PRIO_PROCESS, a thread id makes getpriority read that one thread on Linux.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

constexpr int kUnsampled = 100;  // no nice value is that large

// A handler that keeps sampling its thread's policy and nice value.
struct PrioritySampler {
    std::atomic<int> policy{-1};
    std::atomic<int> nice{kUnsampled};
    std::atomic<int> samples{0};

    // Each sample is taken on the run's own thread, so it reads that thread's policy and nice
    // value, not the UI thread's.
    TBMThreadNotifyEvent Handler() {
        return [this](QObject*, TBMExecuteThread* thread, void*&) {
            while (!thread->Terminated()) {
                nice = NiceOfThisThread();
                policy = SchedulingPolicyOfThisThread();
                ++samples;
                std::this_thread::sleep_for(1ms);
            }
        };
    }
    // Waits until the thread has sampled twice more: one sample at least was
    // taken after whatever happened before this call.
    bool Resampled() {
        const int until = samples + 2;
        return PumpUntil([&] { return samples >= until; });
    }
};

// Nice values count from the one the starting (UI) thread has, and stop at 19.
int NiceAbove(int base, int above) {
    // Adds the offset and caps the result at 19. For example, base 0 with tpLower gives 5, while
    // base 15 with tpLowest gives 19 instead of 25.
    return std::min(base + above, 19);
}

// Only lowers the priority while the thread runs, which any user may; raising
// it again is RaisingPriorityWhileRunningNeedsPrivilege.
TEST(TBMThreadTest, PriorityIsAppliedAtStartAndWhileRunning) {
    // A new component's priority is tpNormal.
    EXPECT_EQ(TBMThread().GetPriority(), tpNormal);
    // A new thread starts with the UI thread's nice value, so the expected values are offsets from
    // it.
    const int base = NiceOfThisThread();
    struct Applied {
        TThreadPriority priority;
        int policy;
        int niceAbove;  // over the starting thread's nice value
    };
    // tpIdle uses SCHED_IDLE, tpLowest and tpLower add 10 and 5 to the nice value, and tpNormal
    // and above keep the base under SCHED_OTHER. The second priority of each row is never higher
    // than the first, so no change needs privilege.
    const struct {
        Applied atStart, lowerWhileRunning;
    } cases[] = {
        {{tpIdle, SCHED_IDLE, 0}, {tpIdle, SCHED_IDLE, 0}},
        {{tpLowest, SCHED_OTHER, 10}, {tpLowest, SCHED_OTHER, 10}},
        {{tpLower, SCHED_OTHER, 5}, {tpLowest, SCHED_OTHER, 10}},
        {{tpNormal, SCHED_OTHER, 0}, {tpLower, SCHED_OTHER, 5}},
        {{tpHigher, SCHED_OTHER, 0}, {tpLowest, SCHED_OTHER, 10}},
        {{tpHighest, SCHED_OTHER, 0}, {tpNormal, SCHED_OTHER, 0}},
        {{tpTimeCritical, SCHED_OTHER, 0}, {tpLower, SCHED_OTHER, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atStart.priority);
        TBMThread component;
        PrioritySampler sampled;
        component.OnExecute = sampled.Handler();
        component.SetPriority(c.atStart.priority);
        component.Start();
        ASSERT_TRUE(PumpUntil([&] { return sampled.policy != -1; }));
        EXPECT_EQ(sampled.policy, c.atStart.policy);
        EXPECT_EQ(sampled.nice, NiceAbove(base, c.atStart.niceAbove));

        const Applied& lower = c.lowerWhileRunning;
        component.SetPriority(lower.priority);
        EXPECT_TRUE(PumpUntil([&] {
            return sampled.policy == lower.policy && sampled.nice == NiceAbove(base, lower.niceAbove);
        }));

        // SCHED_IDLE leaves the nice value as it was.
        component.SetPriority(tpIdle);
        EXPECT_TRUE(PumpUntil([&] { return sampled.policy == SCHED_IDLE; }));
        // The nice value reached in the lowering step is still in place under SCHED_IDLE.
        EXPECT_EQ(sampled.nice, NiceAbove(base, lower.niceAbove));
        StopAndWait(component);
    }
}

// Whether the system lets a thread of this process make a change: tried on a
// thread of its own, which starts as the UI thread's do.
bool SystemAllows(const std::function<bool()>& change) {
    bool allowed = false;
    // The change runs on a new thread that is joined at once, so its effect ends with that thread
    // and this thread's settings stay untouched.
    std::thread([&] { allowed = change(); }).join();
    return allowed;
}

// Raising a running thread's priority again needs privileges (root, or
// CAP_SYS_NICE, or a large RLIMIT_NICE) that a normal user lacks. The test
// tries the same change by hand first and expects what the system allows:
// the change, or the "Thread Error" with the value kept and the thread left
// as it was.
TEST(TBMThreadTest, RaisingPriorityWhileRunningNeedsPrivilege) {
    const int base = NiceOfThisThread();
    const struct {
        const char* name;
        TThreadPriority from, to;
        int toNiceAbove;
        int refusal;  // the error code when the system refuses
        std::function<bool()> byHand;
    } cases[] = {
        {"to a smaller nice value", tpLowest, tpNormal, 0, EACCES,
         [] {
             const int nice = NiceOfThisThread();
             const auto tid = static_cast<id_t>(gettid());
             // Raises the nice value by 10 and then goes back. Going back to the smaller value is
             // the step that needs privilege, and setpriority returns 0 on success.
             return setpriority(PRIO_PROCESS, tid, nice + 10) == 0 && setpriority(PRIO_PROCESS, tid, nice) == 0;
         }},
        {"out of SCHED_IDLE", tpIdle, tpHigher, 0, EPERM,
         [] {
             sched_param param{};
             // Moving into SCHED_IDLE is allowed; moving back to SCHED_OTHER is the step that may
             // be refused.
             return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0 &&
                    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool allowed = SystemAllows(c.byHand);
        SCOPED_TRACE(allowed ? "the system allows it" : "the system refuses it");
        TBMThread component;
        PrioritySampler sampled;
        component.OnExecute = sampled.Handler();
        component.SetPriority(c.from);
        component.Start();
        ASSERT_TRUE(PumpUntil([&] { return sampled.policy != -1; }));
        const int policyBefore = sampled.policy, niceBefore = sampled.nice;

        if (allowed) {
            EXPECT_NO_THROW(component.SetPriority(c.to));
            EXPECT_TRUE(PumpUntil([&] {
                return sampled.policy == SCHED_OTHER && sampled.nice == NiceAbove(base, c.toNiceAbove);
            }));
        } else {
            std::string error;
            try {
                component.SetPriority(c.to);
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            // The message is built as "Thread Error: ", then the strerror text, then the code in
            // parentheses.
            EXPECT_EQ(error, "Thread Error: " + std::string(std::strerror(c.refusal)) + " (" +
                                 std::to_string(c.refusal) + ")");
            // Two fresh samples after the refusal show that the thread's policy and nice value did
            // not change.
            ASSERT_TRUE(sampled.Resampled());
            EXPECT_EQ(sampled.policy, policyBefore);
            EXPECT_EQ(sampled.nice, niceBefore);
        }
        // Either way, GetPriority reports the value that was asked for.
        EXPECT_EQ(component.GetPriority(), c.to);
        StopAndWait(component);
    }
}

// Counts the user events it receives.
class Bystander : public QObject {
public:
    int events = 0;
    // Counts each QEvent::User delivery, then lets QObject handle the event as usual.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            ++events;
        return QObject::event(e);
    }
};

// Destroying a running component: its handler has returned when the
// destructor does, and neither OnTerminate nor the groups hear of the end;
// still the groups (the component's and the one enclosing it) no longer count
// it as running. While it waits, the destructor serves its thread's
// deliveries and nothing else: a window destroying it as a child is half gone
// by then.
// A pause lasts its time in one wait, and Stop ends it at once.
TEST(TBMThreadTest, PauseLastsItsTimeOrEndsAtStop) {
    TBMThread component;
    std::atomic<int> pauses{0};
    std::atomic<std::int64_t> firstMs{0};
    component.OnExecute = [&](QObject*, TBMExecuteThread* thread, void*&) {
        const auto start = std::chrono::steady_clock::now();
        thread->Pause(50);
        firstMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ++pauses;
        thread->Pause(3600 * 1000);  // an hour, ended by Stop
        ++pauses;
    };
    component.Start();
    ASSERT_TRUE(PumpUntil([&] { return pauses.load() == 1; }));
    // Pause(50) kept the thread waiting for at least 50 ms.
    EXPECT_GE(firstMs.load(), 50);
    StopAndWait(component);
    // Stop ended the hour-long pause, so the second increment ran before the run ended.
    EXPECT_EQ(pauses.load(), 2);
}

TEST(TBMThreadTest, DestroyingRunningComponentWaitsForHandlerSilently) {
    enum Kind { Looping, Synchronizing, Suspended };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"looping handler", Looping},
        {"handler in Synchronize", Synchronizing},
        {"suspended handler", Suspended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBMThreadGroup outer, group;
        // outer encloses group, which holds the component, so a running component is counted by
        // both.
        group.SetThreadGroup(&outer);
        auto component = std::make_unique<TBMThread>();
        component->SetThreadGroup(&group);
        int terminates = 0, groupReports = 0;
        std::atomic<bool> busy{false}, returned{false};
        component->OnTerminate = [&](QObject*, TBMExecuteThread*, void*&) { ++terminates; };
        for (TBMThreadGroup* g : {&group, &outer}) {
            g->OnThreadTerminate = [&](QObject*, TBMExecuteThread*, void*&) { ++groupReports; };
            g->OnTerminate = [&](QObject*, TBMExecuteThread*, void*&) { ++groupReports; };
        }
        component->OnExecute = [&](QObject*, TBMExecuteThread* thread, void*&) {
            while (!thread->Terminated()) {
                if (c.kind == Looping) {
                    busy = true;
                    std::this_thread::sleep_for(1ms);
                } else {
                    thread->Synchronize([&](TBMThread* sender) {
                        busy = true;
                        if (c.kind == Suspended)
                            sender->Suspend();
                    });
                }
            }
            // Shows whether the destructor waited for the end.
            std::this_thread::sleep_for(100ms);
            returned = true;
        };

        component->Start();
        ASSERT_TRUE(PumpUntil([&] { return busy.load(); }));
        ASSERT_EQ(group.GetCountRuning(), 1);
        ASSERT_EQ(outer.GetCountRuning(), 1);
        Bystander bystander;
        // Posted before the component is destroyed. The destructor must not deliver it while it
        // waits, so events stays 0 until the loop is pumped afterwards.
        QCoreApplication::postEvent(&bystander, new QEvent(QEvent::User));
        // Destroys the component while its thread runs. In the Synchronize and Suspended cases the
        // handler is blocked in a call to the UI thread or parked, and it still returns before
        // reset does.
        component.reset();
        EXPECT_TRUE(returned);
        EXPECT_EQ(terminates, 0);
        EXPECT_EQ(groupReports, 0);
        // The destroyed component no longer appears among the group's items.
        EXPECT_EQ(group.GetThreadItemsCount(), 0);
        for (const TBMThreadGroup* g : {&group, &outer}) {
            EXPECT_EQ(g->GetCountRuning(), 0);
            EXPECT_FALSE(g->GetRuning());
        }
        EXPECT_EQ(bystander.events, 0);
        EXPECT_TRUE(PumpUntil([&] { return bystander.events == 1; }));
    }
}


// Set by the destructor of a thread-local object of the handler's thread: the
// operating-system thread has ended only once it has run.
std::atomic<int> threadsEnded{0};
struct ThreadEndProbe {
    ~ThreadEndProbe() {
        // Late on purpose: a component that does not join would be gone first.
        std::this_thread::sleep_for(200ms);
        ++threadsEnded;
    }
};

TEST(TBMThreadTest, NoThreadOfARunOutlivesTheComponent) {
    enum When { WhileRunning, AfterTheRunEnded, AfterARestartFromOnTerminate };
    for (When when : {WhileRunning, AfterTheRunEnded, AfterARestartFromOnTerminate}) {
        SCOPED_TRACE(when);
        threadsEnded = 0;
        auto component = std::make_unique<TBMThread>();
        int runs = 0;
        std::atomic<int> begun{0};
        component->OnExecute = [&](QObject*, TBMExecuteThread* thread, void*&) {
            // thread_local gives one probe per operating-system thread, destroyed as that thread
            // exits, so threadsEnded counts threads that have fully ended.
            thread_local ThreadEndProbe probe;
            (void)probe;
            ++begun;
            while (!thread->Terminated())
                std::this_thread::sleep_for(1ms);
        };
        // Starting again from the end of a run must not wait for that run's
        // thread, which is still inside this notification.
        component->OnTerminate = [&](QObject* sender, TBMExecuteThread*, void*&) {
            // Only on the first end, Start is called again from inside OnTerminate, while the
            // first run's thread may still be finishing.
            if (when == AfterARestartFromOnTerminate && ++runs == 1)
                static_cast<TBMThread*>(sender)->Start();
        };
        component->Start();
        ASSERT_TRUE(PumpUntil([&] { return begun == 1; }));  // a run stopped before it began has no probe
        int expected = 1;
        if (when == AfterTheRunEnded)
            StopAndWait(*component);
        if (when == AfterARestartFromOnTerminate) {
            component->Stop();
            // The run started from OnTerminate has begun; both runs have ended once the component
            // is destroyed.
            ASSERT_TRUE(PumpUntil([&] { return runs == 1 && begun == 2; }));
            expected = 2;
        }
        component.reset();
        // The destructor returns only after every run's thread has ended, including the first
        // run's thread when the second run was started from its OnTerminate.
        EXPECT_EQ(threadsEnded, expected);
    }
}

}  // namespace
