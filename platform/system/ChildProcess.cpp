#include "platform/system/ChildProcess.h"

#include "platform/system/TextLock.h"
#include "platform/system/WorkerQueue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::system {

namespace {

// How often stop is asked while the copy is awaited.
constexpr int kLookMs = 5;

// A copy waiting on a lock this long, using no processor meanwhile, is stuck; how often its state
// is read; and how many copies are made at most when each gets stuck.
constexpr auto kStuckAfter = std::chrono::seconds(2);
constexpr auto kStateEvery = std::chrono::milliseconds(200);
constexpr int kCopies = 3;

std::atomic<void (*)(std::function<void()>)> gPost { nullptr };
std::atomic<bool (*)()> gOnWindowThread { nullptr };

// What the copy is to do, and as what.
struct Job {
    const std::function<int()>* work = nullptr;
    pid_t parent = 0;
    int niceness = 0;
    char name[16] = {};
};

[[noreturn]] void ChildMain(const Job& job)
{
    // Killed when the thread that made it ends: the window's lasts as long as the process, and
    // any other waits for it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != job.parent)
        _exit(255);
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &byDefault, nullptr);
    ::signal(SIGXFSZ, SIG_IGN); // a write past a file-size limit fails (EFBIG) and is told why
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Below the window's thread however the caller runs: the copy holds nothing the window's
    // thread waits for, and its writing (seconds for a page of many texts) would otherwise take
    // turns with that thread's paints.
    setpriority(PRIO_PROCESS, 0, std::max(job.niceness, WorkerQueue::kAwaitedNiceness));
    prctl(PR_SET_NAME, job.name);
    _exit((*job.work)() & 0xFF);
}

// The copy, made while no thread of ours works with text; -1 (error set) when none was made.
pid_t Fork(const Job& job, int& error)
{
    TextLock lock;
    const pid_t pid = fork();
    if (pid == 0)
        ChildMain(job);
    error = pid < 0 ? errno : 0;
    return pid;
}

// The window's thread's part of a copy made there. Nothing is held while the copy is made but
// the text lock, which the caller never holds (RunInChild refuses it): neither thread can wait
// for the other for ever.
struct Request {
    enum class State { kWaiting, kForking, kDone, kDropped };
    std::mutex lock;
    std::condition_variable answered;
    const Job* job = nullptr; // valid until done or dropped
    State state = State::kWaiting;
    pid_t pid = -1;
    int error = 0;
};

// The copy made on the window's thread, however long that thread takes to get to it; -1 with
// stopped set when stop said so first (no copy is made then).
pid_t ForkOnWindowThread(void (*post)(std::function<void()>), const Job& job,
    const std::function<bool()>& stop, int& error, bool& stopped)
{
    using State = Request::State;
    auto request = std::make_shared<Request>();
    request->job = &job;
    post([request] {
        {
            std::lock_guard<std::mutex> hold(request->lock);
            if (request->state == State::kDropped)
                return;
            request->state = State::kForking;
        }
        int forkError = 0;
        const pid_t pid = Fork(*request->job, forkError);
        std::lock_guard<std::mutex> hold(request->lock);
        request->pid = pid;
        request->error = forkError;
        request->state = State::kDone;
        request->answered.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(request->lock);
            if (request->answered.wait_for(hold, std::chrono::milliseconds(kLookMs),
                    [&] { return request->state == State::kDone; })) {
                error = request->error;
                return request->pid;
            }
        }
        // Asked without the request's lock: the window's thread may want it meanwhile.
        if (stop && stop()) {
            std::lock_guard<std::mutex> hold(request->lock);
            // Once the window's thread has begun the copy, it is waited for: the copy is the
            // caller's to end.
            if (request->state == State::kWaiting) {
                request->state = State::kDropped;
                stopped = true;
                return -1;
            }
        }
    }
}

ChildEnd Ended(int status)
{
    ChildEnd end;
    if (WIFEXITED(status)) {
        end.how = ChildEnd::How::kExited;
        end.status = WEXITSTATUS(status);
    } else {
        end.how = ChildEnd::How::kDied;
        end.status = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return end;
}

// What the system tells of the copy: whether its only thread waits on a lock, and how long it
// has run on a processor. False when it tells nothing (the copy is then never taken as stuck).
bool ReadCopyState(pid_t pid, bool& waitsOnLock, unsigned long long& ranNs)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    const auto firstLine = [&](const char* name, std::string& line) {
        std::ifstream in(dir + name);
        return bool(std::getline(in, line));
    };
    std::string call, ran, status;
    if (!firstLine("syscall", call) || !firstLine("schedstat", ran))
        return false;
    std::ifstream in(dir + "status");
    int threads = 0;
    while (std::getline(in, status))
        if (std::sscanf(status.c_str(), "Threads: %d", &threads) == 1)
            break;
    long number = -1;
    waitsOnLock
        = threads == 1 && std::sscanf(call.c_str(), "%ld", &number) == 1 && number == SYS_futex;
    return std::sscanf(ran.c_str(), "%llu", &ranNs) == 1;
}

// Waits for the copy's end, killing it once stop says so, or once it is stuck (stuck set).
ChildEnd WaitChild(pid_t pid, const std::function<bool()>& stop, bool& stuck)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextLook = Clock::now() + kStateEvery;
    Clock::time_point waitingSince {}; // none while the copy is not seen waiting on a lock
    unsigned long long waitingRan = 0;
#ifdef SYS_pidfd_open
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif
    ChildEnd end;
    for (;;) {
        int status = 0;
        const bool stopped = stop && stop();
        if (stopped || stuck) {
            stuck = !stopped;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            end.how = stuck ? ChildEnd::How::kDied : ChildEnd::How::kStopped;
            end.status = stuck ? SIGKILL : 0;
            break;
        }
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            end = Ended(status);
            break;
        }
        if (ended < 0 && errno != EINTR) {
            // Taken by someone else: its end is unknown.
            end.how = ChildEnd::How::kDied;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextLook) {
            nextLook = now + kStateEvery;
            bool onLock = false;
            unsigned long long ranNs = 0;
            if (!ReadCopyState(pid, onLock, ranNs) || !onLock
                || (waitingSince != Clock::time_point {} && ranNs != waitingRan)) {
                waitingSince = {};
            } else if (waitingSince == Clock::time_point {}) {
                waitingSince = now;
                waitingRan = ranNs;
            } else {
                stuck = now - waitingSince >= kStuckAfter; // killed at the next turn
            }
        }
        if (pidfd >= 0) {
            pollfd ready { pidfd, POLLIN, 0 };
            poll(&ready, 1, kLookMs);
        } else {
            usleep(kLookMs * 1000);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return end;
}

} // namespace

void SetForkOnWindowThread(void (*post)(std::function<void()> fn), bool (*onWindowThread)())
{
    gOnWindowThread = onWindowThread;
    gPost = post;
}

ChildEnd RunInChild(const std::function<int()>& work, const std::function<bool()>& stop,
    const std::function<bool()>& again)
{
    Job job;
    job.work = &work;
    job.parent = getpid();
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, 0);
    job.niceness = errno == 0 ? niceness : 0;
    prctl(PR_GET_NAME, job.name);

    ChildEnd end;
    if (stop && stop()) {
        end.how = ChildEnd::How::kStopped;
        return end;
    }
    auto post = gPost.load();
    auto onWindowThread = gOnWindowThread.load();
    const bool elsewhere = post && onWindowThread && !onWindowThread();
    // The window's thread takes the text lock to make the copy: a caller that holds it would
    // wait for that thread for ever.
    if (elsewhere && TextLock::HeldOnThisThread()) {
        end.status = EDEADLK;
        return end;
    }
    for (int copy = 1;; ++copy) {
        int error = 0;
        bool stopped = false;
        const pid_t pid
            = elsewhere ? ForkOnWindowThread(post, job, stop, error, stopped) : Fork(job, error);
        if (stopped) {
            end.how = ChildEnd::How::kStopped;
            return end;
        }
        if (pid < 0) {
            end.status = error;
            return end;
        }
        bool stuck = false;
        end = WaitChild(pid, stop, stuck);
        if (!stuck || copy == kCopies || !again || !again())
            return end;
    }
}

std::function<bool()> PutFileBack(int fd)
{
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return nullptr;
    return [fd, at] { return lseek(fd, at, SEEK_SET) == at && ftruncate(fd, at) == 0; };
}

std::string SignalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? "SIG" + std::string(name) : std::to_string(signal);
}

} // namespace platform::system
