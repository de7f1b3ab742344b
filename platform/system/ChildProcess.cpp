#include "platform/system/ChildProcess.h"

#include "platform/system/TextLock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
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

using Clock = std::chrono::steady_clock;

// How often stop is asked while the copy is awaited.
constexpr int kLookMs = 5;
// How long the window's thread may take to make the copy before the caller is told none was made.
constexpr auto kWindowThreadWait = std::chrono::seconds(5);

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
    setpriority(PRIO_PROCESS, 0, job.niceness);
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

// The window's thread's part of a copy made there.
struct Request {
    std::mutex lock;
    std::condition_variable answered;
    const Job* job = nullptr; // valid until dropped
    bool done = false;
    bool dropped = false; // the caller no longer waits
    pid_t pid = -1;
    int error = 0;
};

// The copy made on the window's thread; -1 with error set when none was made, and with
// stopped set when stop said so first.
pid_t ForkOnWindowThread(void (*post)(std::function<void()>), const Job& job,
    const std::function<bool()>& stop, int& error, bool& stopped)
{
    auto request = std::make_shared<Request>();
    request->job = &job;
    post([request] {
        std::lock_guard<std::mutex> hold(request->lock);
        if (request->dropped)
            return;
        request->pid = Fork(*request->job, request->error);
        request->done = true;
        request->answered.notify_all();
    });
    const auto giveUp = Clock::now() + kWindowThreadWait;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(request->lock);
            if (request->answered.wait_for(
                    hold, std::chrono::milliseconds(kLookMs), [&] { return request->done; })) {
                error = request->error;
                return request->pid;
            }
        }
        // Asked without the request's lock: the window's thread may want it meanwhile.
        stopped = stop && stop();
        const bool late = Clock::now() >= giveUp;
        if (stopped || late) {
            std::lock_guard<std::mutex> hold(request->lock);
            if (request->done) {
                // Made meanwhile: the copy is the caller's to end.
                stopped = false;
                error = request->error;
                return request->pid;
            }
            request->dropped = true;
            error = ETIMEDOUT;
            return -1;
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

// Waits for the copy's end, killing it once stop says so.
ChildEnd WaitChild(pid_t pid, const std::function<bool()>& stop)
{
#ifdef SYS_pidfd_open
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif
    ChildEnd end;
    for (;;) {
        int status = 0;
        if (stop && stop()) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            end.how = ChildEnd::How::kStopped;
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

ChildEnd RunInChild(const std::function<int()>& work, const std::function<bool()>& stop)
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
    int error = 0;
    bool stopped = false;
    auto post = gPost.load();
    auto onWindowThread = gOnWindowThread.load();
    const pid_t pid = post && onWindowThread && !onWindowThread()
        ? ForkOnWindowThread(post, job, stop, error, stopped)
        : Fork(job, error);
    if (stopped) {
        end.how = ChildEnd::How::kStopped;
        return end;
    }
    if (pid < 0) {
        end.status = error;
        return end;
    }
    return WaitChild(pid, stop);
}

} // namespace platform::system
