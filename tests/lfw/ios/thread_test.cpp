/*
 * Exercises LThread and LDetachedThread through two small subclasses: one records its run count,
 * kernel id and table name and then waits until stopped, the other ends at once or waits for a
 * stop. The tests check the wait results (0 when signalled or when the time ran out, 1 when a stop
 * was requested, 2 when a signal or group wait timed out), group waits, priorities and the name
 * table. Thread creation is made to fail through gFailThreadCreation, which each test clears right
 * after the call so that later starts work.
 */
#include "lfw/ios/LThread.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/RefusedThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    // duration_cast truncates to whole milliseconds, so a 100 ms wait can read as 99; hence the
    // check against 99.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until it is told to stop, counting its runs.
class WaitingThread : public LThread {
public:
    WaitingThread()
        : LThread("Väntare")
    {
    }
    // Waits for the finish only when the started signal is set; a thread that never started has
    // nothing to finish, and a forever wait would hang.
    ~WaitingThread() override
    {
        StopThreadSoon();
        if (GetStartedSignal().IsSignaled())
            GetFinishedSignal().WaitSignal(LSIGNAL_WAIT_FOREVER);
    }
    // runs and seenId are written on the worker and read by the test thread, hence atomic;
    // seenName is read only after the finished signal.
    std::atomic<int> runs { 0 };
    std::atomic<pid_t> seenId { -1 };
    char seenName[64] = {};

protected:
    void ThreadFunction() override
    {
        ++runs;
        seenId = LThreadGetKernelId();
        // The name is looked up by the worker's own kernel id, so it checks that the name given to
        // the constructor reached the table.
        LThreadGetName(seenId, seenName, sizeof seenName);
        // Blocks until StopThreadSoon, which keeps the thread running while the test inspects it.
        ProcessWaitUntilStopped();
    }
};

} // namespace

TEST(Thread, StartsRunsAndStopsOnRequest)
{
    WaitingThread thread;
    EXPECT_FALSE(thread.IsRunning());
    // -1 stands for no running thread, both before the first start and after the finish.
    EXPECT_EQ(thread.GetKernelThreadId(), -1);
    thread.Start(0);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.GetStartedSignal().IsSignaled());
    EXPECT_GT(thread.GetKernelThreadId(), 0);
    EXPECT_NE(thread.GetKernelThreadId(), LThreadGetKernelId());

    // Starting a running thread does nothing, so runs stays 1 after the stop.
    thread.Start(0); // running: nothing happens
    thread.StopThreadSoon();
    EXPECT_TRUE(thread.GetFinishedSignal().WaitSignal(5000));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetKernelThreadId(), -1);
    EXPECT_EQ(thread.runs, 1);
    EXPECT_STREQ(thread.seenName, "Väntare");

    // A new run starts with its stop request cleared.
    thread.Start(0);
    EXPECT_TRUE(thread.IsRunning());
    // The stop requested in the first run is cleared by the new Start.
    EXPECT_FALSE(thread.IsToStop());
    EXPECT_FALSE(thread.GetFinishedSignal().IsSignaled());
    thread.StopThreadSoon();
    EXPECT_TRUE(thread.GetFinishedSignal().WaitSignal(5000));
    EXPECT_EQ(thread.runs, 2);
}

TEST(Thread, ProcessWaitReturnsOneAtOnceWhenStoppedAndZeroAfterItsTime)
{
    WaitingThread thread; // never started: its waits still work
    auto start = Clock::now();
    EXPECT_EQ(thread.ProcessWait(100), 0);
    EXPECT_GE(MsSince(start), 99);

    // With the stop already requested, the wait returns 1 well within its 100 ms.
    thread.StopThreadSoon();
    start = Clock::now();
    EXPECT_EQ(thread.ProcessWait(100), 1);
    EXPECT_TRUE(thread.IsToStop());
    EXPECT_LT(MsSince(start), 50);
}

TEST(Thread, StopWinsOverTheAwaitedSignal)
{
    WaitingThread thread;
    LSignalObject signal;
    // The unsignalled wait times out with 2; once signalled it returns 0.
    EXPECT_EQ(thread.ProcessWaitSignal(signal, 10), 2);
    signal.Signal();
    EXPECT_EQ(thread.ProcessWaitSignal(signal, 10), 0);
    thread.StopThreadSoon();
    // After a stop both waits return 1, so even the forever wait does not block.
    EXPECT_EQ(thread.ProcessWaitSignal(signal, 10), 1);
    EXPECT_EQ(thread.ProcessWaitSignalForever(signal), 1);
}

TEST(Thread, GroupWaitWakesOnAStopAndLeavesTheGroupAsItWas)
{
    WaitingThread thread;
    LSignalObjectGroup empty;
    EXPECT_EQ(thread.ProcessWaitSignalObjectGroup(empty, 10), 2);
    thread.StopThreadSoon();
    auto start = Clock::now();
    // A forever wait on an empty group still returns on a stop, and the group's count stays 0.
    EXPECT_EQ(thread.ProcessWaitSignalObjectGroupForever(empty), 1);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(empty.GetCount(), 0u);

    // Reused for many waits, a group does not grow.
    WaitingThread other;
    LSignalObject a, b;
    LSignalObjectGroup group;
    group.Add(a);
    group.Add(b);
    // 300 zero-timeout waits each return 2 and the count stays 2.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(other.ProcessWaitSignalObjectGroup(group, 0), 2);
    EXPECT_EQ(group.GetCount(), 2u);
    b.Signal();
    EXPECT_EQ(other.ProcessWaitSignalObjectGroup(group, 0), 0);
    // revents tells which entry woke the wait: b, at index 1.
    EXPECT_TRUE(group.GetEntries()[1].revents & POLLIN);
    EXPECT_FALSE(group.GetEntries()[0].revents & POLLIN);
}

TEST(Thread, AFullGroupsLastEntryIsNotTakenForTheStopSignal)
{
    WaitingThread thread;
    LSignalObject quiet, last;
    LSignalObjectGroup group;
    // 255 entries plus last make 256; the last is still reported as 0, not taken for a stop.
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(group.Add(quiet));
    ASSERT_TRUE(group.Add(last));
    last.Signal();
    EXPECT_EQ(thread.ProcessWaitSignalObjectGroup(group, 0), 0);
    // And a stop still wakes a full group's wait.
    last.Reset();
    thread.StopThreadSoon();
    EXPECT_EQ(thread.ProcessWaitSignalObjectGroup(group, 1000), 1);
}

TEST(Thread, AThreadThatCouldNotBeCreatedIsNotRunning)
{
    WaitingThread thread;
    gFailThreadCreation = true;
    thread.Start(0);
    gFailThreadCreation = false;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.GetStartedSignal().IsSignaled());
    // It can be started later.
    thread.Start(0);
    EXPECT_TRUE(thread.IsRunning());
    thread.StopThreadSoon();
}

TEST(Thread, TimeConstraintPriority)
{
    WaitingThread thread;
    thread.Start(LThread::kPriorityTimeConstraint);
    ASSERT_TRUE(thread.IsRunning());
    // The kernel thread id is passed to sched_getscheduler; without SCHED_RR the environment
    // forbids real-time scheduling and the test is skipped.
    int applied = sched_getscheduler(thread.GetKernelThreadId());
    if (applied != SCHED_RR)
        GTEST_SKIP() << "real-time scheduling is not permitted here";
    // Start applies the priority once the thread has started: read it after Start returned.
    struct Probe : LThread {
        std::atomic<int> priority { -1 };
        LSignalObject go;
        void ThreadFunction() override
        {
            // Waiting for go makes the priority be read after Start has returned and applied it.
            go.WaitSignal(5000);
            priority = GetPriority(pthread_self());
        }
    } probe;
    probe.Start(LThread::kPriorityTimeConstraint);
    probe.go.Signal();
    probe.GetFinishedSignal().WaitSignal(5000);
    EXPECT_EQ(probe.priority, LThread::kPriorityTimeConstraint);
    // The calling thread keeps its own priority.
    EXPECT_NE(LThread::GetPriority(pthread_self()), LThread::kPriorityTimeConstraint);
}

TEST(Thread, NamesForReports)
{
    // Marks the calling thread as main; its name is MAIN in the table and in the system.
    LThreadSetMainThread();
    EXPECT_TRUE(LThreadIsMainThread());
    char name[32];
    EXPECT_TRUE(LThreadGetName(LThreadGetKernelId(), name, sizeof name));
    EXPECT_STREQ(name, "MAIN");
    char system[16];
    pthread_getname_np(pthread_self(), system, sizeof system);
    EXPECT_STREQ(system, "MAIN");

    WaitingThread thread;
    thread.Start(0);
    pid_t id = thread.GetKernelThreadId();
    EXPECT_TRUE(LThreadGetName(id, name, sizeof name));
    EXPECT_STREQ(name, "Väntare");
    bool listed = false;
    // Scans every table slot for the worker's id and checks the name stored with it.
    for (size_t i = 0; i < kLThreadNameTableSize; ++i) {
        pid_t entryId;
        char entryName[32];
        if (LThreadNameTableEntry(i, &entryId, entryName, sizeof entryName) && entryId == id)
            listed = strcmp(entryName, "Väntare") == 0;
    }
    EXPECT_TRUE(listed);
    thread.StopThreadSoon();
    thread.GetFinishedSignal().WaitSignal(5000);
    // Once finished, the id has no name in the table.
    EXPECT_FALSE(LThreadGetName(id, name, sizeof name));

    // A long name is cut at a character boundary.
    LThreadSetName("åååååååååååååååååå"); // 36 bytes
    EXPECT_TRUE(LThreadGetName(LThreadGetKernelId(), name, sizeof name));
    // 36 bytes of two-byte å cut to 30 bytes, 15 whole characters, so none is split.
    EXPECT_EQ(strlen(name), 30u);
    // Restores the main thread's name for later tests.
    LThreadSetName("MAIN");
}

namespace {

// The constructor increments and the destructor decrements, so 0 shows that every Detached was
// deleted.
std::atomic<int> gDetachedAlive { 0 };

class Detached : public LDetachedThread {
public:
    explicit Detached(bool waitForStop)
        : fWaitForStop(waitForStop)
    {
        ++gDetachedAlive;
    }
    ~Detached() override { --gDetachedAlive; }

protected:
    void ThreadFunction() override
    {
        if (fWaitForStop)
            ProcessWaitUntilStopped();
    }

private:
    bool fWaitForStop;
};

} // namespace

TEST(DetachedThread, EndsAndDeletesItself)
{
    LDetachedThreadsOwner owner;
    for (int i = 0; i < 8; ++i) {
        auto* t = new Detached(false);
        owner.Link(t);
        EXPECT_EQ(t->StartDetached(owner, 0), 0);
    }
    auto start = Clock::now();
    // Threads end and delete themselves on their own, so the test polls for up to 5 seconds.
    while ((gDetachedAlive > 0 || owner.GetCount() > 0) && MsSince(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(gDetachedAlive, 0);
    EXPECT_EQ(owner.GetCount(), 0u);
}

TEST(DetachedThread, StopThreadsNowWaitsForAndDeletesEveryThread)
{
    LDetachedThreadsOwner owner;
    for (int i = 0; i < 8; ++i) {
        auto* t = new Detached(true);
        owner.Link(t);
        EXPECT_EQ(t->StartDetached(owner, 0), 0);
    }
    EXPECT_EQ(owner.GetCount(), 8u);
    EXPECT_EQ(gDetachedAlive, 8);
    // Returns only after all 8 were stopped and deleted, so the counts are checked at once.
    owner.StopThreadsNow();
    EXPECT_EQ(gDetachedAlive, 0);
    EXPECT_EQ(owner.GetCount(), 0u);
}

TEST(DetachedThread, AFailedStartStaysListedForItsCreator)
{
    LDetachedThreadsOwner owner;
    auto* t = new Detached(true);
    owner.Link(t);
    gFailThreadCreation = true;
    // A failed start returns EAGAIN and leaves the object linked; its creator must Destruct it.
    EXPECT_EQ(t->StartDetached(owner, 0), EAGAIN);
    gFailThreadCreation = false;
    EXPECT_FALSE(t->IsRunning());
    EXPECT_EQ(owner.GetCount(), 1u);
    owner.Destruct(t);
    EXPECT_EQ(owner.GetCount(), 0u);
    EXPECT_EQ(gDetachedAlive, 0);
    Detached notListed(true);
    owner.Destruct(&notListed); // not in the list: nothing happens
}
