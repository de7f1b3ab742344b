// Work done in a copy of the process: the copy is made only while no other thread works with
// text, ends with the process that made it and with the signals that end a program, whatever that
// process ignores; a window's thread slow to make it is waited for, as long as the caller's stop
// lets it; a caller that holds the text lock is refused at once rather than left waiting for ever.
#include "platform/system/ChildProcess.h"
#include "platform/system/TextLock.h"
#include "platform/system/WorkerQueue.h"
#include "support/ProcessStatus.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sys = platform::system;
using How = sys::ChildEnd::How;
using Clock = std::chrono::steady_clock;
using programrun::kSlowdown;

namespace {

// A stop that says so once the time is up: a wait that would last for ever ends the test.
std::function<bool()> StopAfter(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    return [end] { return Clock::now() >= end; };
}

// Whether the thread waits on a futex (a lock) now.
bool WaitsOnALock(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long call = -1;
    return in >> call && call == SYS_futex;
}

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The pid the copy wrote into the pipe; 0 when none came within ms.
pid_t ReadPid(int fd, int ms)
{
    pollfd ready { fd, POLLIN, 0 };
    pid_t pid = 0;
    if (poll(&ready, 1, ms) == 1 && read(fd, &pid, sizeof pid) == ssize_t(sizeof pid))
        return pid;
    return 0;
}

// A window's thread of the test's own, installed as the one that makes the copies: it runs what
// is posted to it in order, unless the test holds it.
class WindowThread {
public:
    WindowThread()
        : fThread([this] { Run(); })
    {
        sInstance = this;
        sys::SetForkOnWindowThread([](std::function<void()> fn) { sInstance->Post(std::move(fn)); },
            [] { return std::this_thread::get_id() == sInstance->fThread.get_id(); });
    }
    ~WindowThread()
    {
        sys::SetForkOnWindowThread(nullptr, nullptr);
        {
            std::lock_guard<std::mutex> hold(fMutex);
            fEnd = true;
            fHeld = false;
        }
        fChanged.notify_all();
        fThread.join();
        sInstance = nullptr;
    }
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Held, it runs nothing (a window's thread kept busy).
    void Hold(bool held)
    {
        {
            std::lock_guard<std::mutex> hold(fMutex);
            fHeld = held;
        }
        fChanged.notify_all();
    }
    // How many posted functions it has run.
    int Ran() const { return fRan; }
    int Posted()
    {
        std::lock_guard<std::mutex> hold(fMutex);
        return fPosted;
    }

private:
    void Post(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> hold(fMutex);
            fQueue.push_back(std::move(fn));
            ++fPosted;
        }
        fChanged.notify_all();
    }
    void Run()
    {
        std::unique_lock<std::mutex> hold(fMutex);
        for (;;) {
            fChanged.wait(hold, [&] { return fEnd || (!fHeld && !fQueue.empty()); });
            if (fEnd && fQueue.empty())
                return;
            std::function<void()> fn = std::move(fQueue.front());
            fQueue.pop_front();
            hold.unlock();
            fn();
            ++fRan;
            hold.lock();
        }
    }

    static inline WindowThread* sInstance = nullptr;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<std::function<void()>> fQueue;
    bool fHeld = false, fEnd = false;
    int fPosted = 0;
    std::atomic<int> fRan { 0 };
    std::thread fThread;
};

} // namespace

// Another thread holds the text lock (as if inside the font libraries): no copy is made until it
// lets go. A copy made meanwhile would find the font libraries' state half changed; here it finds
// the holder's mark, set only while the lock is held.
TEST(ChildProcess, NoCopyIsMadeWhileAnotherThreadWorksWithText)
{
    std::promise<void> held;
    std::atomic<bool> letGo { false }, holding { false };
    std::thread holder([&] {
        sys::TextLock lock;
        holding = true;
        held.set_value();
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holding = false;
    });
    held.get_future().wait();
    std::atomic<pid_t> asker { 0 };
    sys::ChildEnd end;
    std::thread asking([&] {
        asker = pid_t(gettid());
        end = sys::RunInChild([&] { return holding ? 1 : 7; }, StopAfter(30000 * kSlowdown));
    });
    const bool waiting = WaitFor(
        [&] { return !ChildrenOfThisProcess().empty() || (asker && WaitsOnALock(asker)); },
        30000 * kSlowdown);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(ChildrenOfThisProcess(), std::vector<pid_t> {})
        << "a copy was made while another thread held the text lock";
    letGo = true;
    holder.join();
    asking.join();
    EXPECT_EQ(end.how, How::kExited);
    EXPECT_EQ(end.status, 7);
}

// The process that made the copy is killed: the copy dies with it. (It is found again by this
// process, which takes in the orphans below it.)
TEST(ChildProcess, TheCopyDiesWithTheProcessThatMadeIt)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    const pid_t maker = fork();
    if (maker == 0) {
        sys::RunInChild(
            [&] {
                const pid_t me = getpid();
                if (write(pipe[1], &me, sizeof me) != ssize_t(sizeof me))
                    return 1;
                for (;;)
                    pause();
            },
            {});
        _exit(0);
    }
    ASSERT_GT(maker, 0);
    const pid_t copy = ReadPid(pipe[0], 30000 * kSlowdown);
    close(pipe[0]);
    close(pipe[1]);
    kill(maker, SIGKILL);
    waitpid(maker, nullptr, 0);
    ASSERT_GT(copy, 0) << "no copy was made";
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(copy, &status, WNOHANG) == copy; }, 10000);
    EXPECT_TRUE(ended) << "the copy outlived the process that made it";
    if (!ended) {
        kill(copy, SIGKILL);
        waitpid(copy, &status, 0);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// This process ignores SIGTERM: the copy does not, nor does it keep the calling thread's blocked
// signals. SIGTERM ends it as it ends any program.
TEST(ChildProcess, TheCopyEndsAtTheSignalsThatEndAProgram)
{
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &before);
    sigset_t blocked, was;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &was);
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    std::atomic<bool> interrupted { false };
    auto ending = std::async(std::launch::async, [&] {
        const pid_t copy = ReadPid(pipe[0], 30000 * kSlowdown);
        if (copy > 0)
            kill(copy, SIGTERM);
        // The second copy: SIGINT, which the calling thread blocks.
        const pid_t second = ReadPid(pipe[0], 30000 * kSlowdown);
        if (second > 0)
            kill(second, SIGINT);
        interrupted = second > 0;
    });
    const std::function<int()> work = [&] {
        const pid_t me = getpid();
        if (write(pipe[1], &me, sizeof me) != ssize_t(sizeof me))
            return 1;
        for (;;)
            pause();
    };
    const sys::ChildEnd first = sys::RunInChild(work, StopAfter(20000 * kSlowdown));
    const sys::ChildEnd second = sys::RunInChild(work, StopAfter(20000 * kSlowdown));
    ending.wait();
    close(pipe[0]);
    close(pipe[1]);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    sigaction(SIGTERM, &before, nullptr);
    EXPECT_EQ(first.how, How::kDied) << "SIGTERM did not end the copy";
    EXPECT_EQ(first.status, SIGTERM);
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(second.how, How::kDied) << "SIGINT did not end the copy";
    EXPECT_EQ(second.status, SIGINT);
}

// The copy runs below the window's thread whatever thread made it (it holds nothing that thread
// waits for, and its writing would take turns with the window's paints), or as the caller where
// that runs nicer still.
TEST(ChildProcess, TheCopyRunsBelowTheWindowsThread)
{
    const std::function<int()> niceness = [] {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        return errno == 0 ? nice : 100;
    };
    const sys::ChildEnd asWindow = sys::RunInChild(niceness, StopAfter(20000 * kSlowdown));
    EXPECT_EQ(asWindow.how, How::kExited);
    EXPECT_EQ(asWindow.status, sys::WorkerQueue::kAwaitedNiceness);
    sys::ChildEnd nicer;
    std::thread([&] {
        setpriority(PRIO_PROCESS, 0, 15);
        nicer = sys::RunInChild(niceness, StopAfter(20000 * kSlowdown));
    }).join();
    EXPECT_EQ(nicer.how, How::kExited);
    EXPECT_EQ(nicer.status, 15);
}

// A window's thread kept busy for longer than seconds: the copy is waited for and made once it
// gets to it, the work done in it; a stop meanwhile ends the wait at once, and no copy is made
// for a caller that went.
TEST(ChildProcess, AWindowThreadSlowToMakeTheCopyIsWaitedForUntilAStop)
{
    WindowThread window;
    window.Hold(true);
    std::atomic<bool> stop { false };
    auto stopped = std::async(std::launch::async,
        [&] { return sys::RunInChild([] { return 3; }, [&] { return stop.load(); }); });
    ASSERT_TRUE(WaitFor([&] { return window.Posted() == 1; }, 30000 * kSlowdown));
    stop = true;
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10 * kSlowdown)), std::future_status::ready);
    EXPECT_EQ(stopped.get().how, How::kStopped);

    auto waited = std::async(std::launch::async,
        [&] { return sys::RunInChild([] { return 5; }, StopAfter(60000 * kSlowdown)); });
    // Longer than the window's thread was ever given before.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    window.Hold(false);
    const sys::ChildEnd end = waited.get();
    EXPECT_EQ(end.how, How::kExited) << "no copy made (errno " << end.status << ")";
    EXPECT_EQ(end.status, 5);
    // The stopped caller's turn came too, and made nothing.
    EXPECT_TRUE(WaitFor([&] { return window.Ran() == 2; }, 10000 * kSlowdown));
    EXPECT_EQ(ChildrenOfThisProcess(), std::vector<pid_t> {});
}

// A caller that holds the text lock cannot have the window's thread make the copy (that thread
// takes the lock to make it): it is told so at once, and nothing waits for ever.
TEST(ChildProcess, ACallerHoldingTheTextLockIsToldAtOnce)
{
    WindowThread window;
    auto asked = std::async(std::launch::async, [] {
        sys::TextLock lock;
        return sys::RunInChild([] { return 0; }, {});
    });
    if (asked.wait_for(std::chrono::seconds(20 * kSlowdown)) != std::future_status::ready) {
        std::fprintf(stderr, "the caller and the window's thread wait for each other\n");
        std::_Exit(1);
    }
    const sys::ChildEnd end = asked.get();
    EXPECT_EQ(end.how, How::kNotMade);
    EXPECT_EQ(end.status, EDEADLK);
    // The window's thread is not left waiting for the lock either.
    EXPECT_TRUE(WaitFor([&] { return window.Ran() == window.Posted(); }, 10000 * kSlowdown));
}

// Another thread holds a lock of the process as the copy is made (a library's, which the copy
// then takes): the copy, which has no other thread to let go of it, would wait for ever. It is
// found so, ended, and made again once the caller has put back what the first copy wrote; a copy
// that sleeps or waits for a pipe as long is no such copy and is waited for.
TEST(ChildProcess, ACopyWaitingOnALockNoThreadOfItHoldsIsMadeAgain)
{
    std::mutex library;
    std::promise<void> held, letGo;
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(library);
        held.set_value();
        letGo.get_future().wait();
    });
    held.get_future().wait();
    int made = 0;
    const sys::ChildEnd end = sys::RunInChild(
        [&] {
            std::lock_guard<std::mutex> hold(library);
            return 7;
        },
        StopAfter(60000 * kSlowdown),
        [&] {
            ++made;
            letGo.set_value();
            holder.join();
            return true;
        });
    if (!made) {
        letGo.set_value();
        holder.join();
    }
    EXPECT_EQ(end.how, How::kExited);
    EXPECT_EQ(end.status, 7);
    EXPECT_EQ(made, 1);

    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    // The copy sleeps, then waits for a byte that comes once it has slept as long again.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const char byte = 1;
        EXPECT_EQ(write(pipe[1], &byte, 1), 1);
    });
    int again = 0;
    const sys::ChildEnd slow = sys::RunInChild(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            char byte = 0;
            return read(pipe[0], &byte, 1) == 1 ? 8 : 1;
        },
        StopAfter(60000 * kSlowdown),
        [&] {
            ++again;
            return true;
        });
    writer.join();
    close(pipe[0]);
    close(pipe[1]);
    EXPECT_EQ(slow.how, How::kExited);
    EXPECT_EQ(slow.status, 8);
    EXPECT_EQ(again, 0);
}

// A copy that waits on a condition with a time limit (as a worker's wait for its next piece may)
// waits on a lock as a stuck copy does, but comes out of it on its own: it is waited for, not
// killed or made again.
TEST(ChildProcess, ACopyWaitingOnAConditionWithATimeLimitIsWaitedFor)
{
    int again = 0;
    const Clock::time_point start = Clock::now();
    const sys::ChildEnd end = sys::RunInChild(
        [] {
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock<std::mutex> hold(mutex);
            const bool woken
                = never.wait_for(hold, std::chrono::milliseconds(1500), [] { return false; });
            return woken ? 1 : 9;
        },
        StopAfter(60000 * kSlowdown),
        [&] {
            ++again;
            return true;
        });
    EXPECT_EQ(end.how, How::kExited)
        << "the copy was ended (signal " << end.status << ") after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
        << " ms";
    EXPECT_EQ(end.status, 9);
    EXPECT_EQ(again, 0);
}
