#include "platform/system/TextLock.h"

#include "platform/system/MainThreadGate.h"

#include <atomic>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform::system {

namespace {

// Never destroyed: threads that draw while the program ends still find it.
std::recursive_mutex& Mutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

// What the thread has to let go of when it ends.
struct ThreadEnd {
    std::vector<void (*)()> releases;
    ~ThreadEnd()
    {
        if (releases.empty())
            return;
        TextLock lock;
        for (void (*release)() : releases)
            release();
    }
};
thread_local ThreadEnd tThreadEnd;
thread_local unsigned long tTaken = 0;
thread_local unsigned tDepth = 0;

// How many times the main thread waits for the lock (once, or not at all). The lock itself is
// not fair: a worker that lets go of it and takes it again for its next text (thousands of times
// a page) mostly has it back before the woken main thread runs, and on a busy machine the
// window's paint then waits for most of the worker's page. A worker about to take the lock
// afresh waits until the main thread has had it.
std::atomic<int>& MainWaits()
{
    static auto* waits = new std::atomic<int>(0);
    return *waits;
}

void MainWaitsNoMore()
{
    MainWaits().fetch_sub(1);
    MainWaits().notify_all();
}

} // namespace

TextLock::TextLock()
{
    static thread_local const bool tMain = getpid() == gettid();
    if (!tMain && tDepth == 0)
        for (int waits = MainWaits().load(); waits > 0; waits = MainWaits().load())
            MainWaits().wait(waits);
    if (!Mutex().try_lock()) {
        if (tMain)
            MainWaits().fetch_add(1);
        if (MainThreadGate::MayParkHere()) {
            // A paint of the main thread waits for a worker's text: the state is whole
            // meanwhile (MainThreadGate.h). The gate is never waited for with the lock held, as
            // the thread that has the gate may want the lock (and take it afresh).
            for (;;) {
                MainThreadGate::LetGo();
                Mutex().lock();
                if (MainThreadGate::TryTakeBack())
                    break;
                Mutex().unlock();
                if (tMain)
                    MainWaitsNoMore();
                MainThreadGate::TakeBack();
                if (tMain)
                    MainWaits().fetch_add(1);
            }
        } else {
            Mutex().lock();
        }
        if (tMain)
            MainWaitsNoMore();
    }
    ++tTaken;
    ++tDepth;
    MainThreadGate::LockTaken();
}

unsigned long TextLock::TakenOnThisThread()
{
    return tTaken;
}

bool TextLock::HeldOnThisThread()
{
    return tDepth > 0;
}

TextLock::~TextLock()
{
    --tDepth;
    MainThreadGate::LockGiven();
    Mutex().unlock();
}

void TextLock::ReleaseAtThreadEnd(void (*release)())
{
    if (getpid() == gettid())
        return;
    std::vector<void (*)()>& releases = tThreadEnd.releases;
    for (void (*given)() : releases)
        if (given == release)
            return;
    releases.push_back(release);
}

} // namespace platform::system
