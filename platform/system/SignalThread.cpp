#include "platform/system/SignalThread.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::system::SignalThread {

namespace {

struct Noticing {
    int readFd = -1;
    // Held while a callback runs and while the signals are given or taken back.
    std::mutex mutex;
    Callback callback = nullptr;
    std::vector<std::pair<int, struct sigaction>> previous;
};

// Never destroyed: the thread reads it for as long as the process lives.
Noticing& State()
{
    static auto* noticing = new Noticing;
    return *noticing;
}

std::atomic<int> gWriteFd { -1 };
// The process that watches: a child forked but not yet started anew has the handler and the
// pipe too, and must not speak for its parent.
std::atomic<pid_t> gWatcher { 0 };

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

void Handler(int signal)
{
    const int saved = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0 && getpid() == gWatcher.load(std::memory_order_relaxed)) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe (signals faster than the thread reads them) drops this one.
        [[maybe_unused]] const ssize_t n = write(fd, &number, 1);
    }
    errno = saved;
}

void Notice(int fd)
{
    pthread_setname_np(pthread_self(), "Signaler");
    for (;;) {
        unsigned char number = 0;
        const ssize_t n = read(fd, &number, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        Noticing& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.callback)
            state.callback(number);
    }
}

bool MakeThread()
{
    Noticing& state = State();
    if (state.readFd >= 0)
        return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    try {
        std::thread(Notice, fds[0]).detach();
    } catch (const std::system_error&) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    state.readFd = fds[0];
    gWriteFd = fds[1];
    return true;
}

} // namespace

bool Start(std::initializer_list<int> signals, Callback callback)
{
    Noticing& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!MakeThread())
        return false;
    state.callback = callback;
    gWatcher = getpid();
    for (int signal : signals) {
        if (signal != SIGTERM && signal != SIGINT && signal != SIGHUP)
            continue;
        struct sigaction action = {};
        action.sa_handler = Handler;
        action.sa_flags = SA_RESTART;
        sigfillset(&action.sa_mask);
        struct sigaction before = {};
        if (sigaction(signal, &action, &before) == 0)
            state.previous.emplace_back(signal, before);
    }
    return true;
}

void Stop()
{
    Noticing& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto it = state.previous.rbegin(); it != state.previous.rend(); ++it)
        sigaction(it->first, &it->second, nullptr);
    state.previous.clear();
    state.callback = nullptr;
}

} // namespace platform::system::SignalThread
