#include "platform/system/MainThreadGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::system::MainThreadGate {

namespace {

// The gate: who holds it, and who waits for it. Never destroyed: a thread may still take it while
// the program ends.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    // Changed under the mutex; read without it to learn whether to give the gate.
    std::atomic<int> mainWaits { 0 };
    std::atomic<int> othersWait { 0 };
    // Of those, the ones the main thread lets in before it goes on (Take's first).
    int firstWait = 0;
    // Counts the times the gate was taken, so that a thread that gave it knows another had it.
    unsigned long turns = 0;
};

Gate& TheGate()
{
    static auto* gate = new Gate;
    return *gate;
}

// Set on the thread that holds the gate as the main thread; it has let go of it in a wait.
thread_local bool tHolds = false;
thread_local bool tLet = false;
thread_local int tPainting = 0;
thread_local int tLocks = 0;

// Main thread: waits until the gate is free, before any other thread. With lettingIn, a thread
// that waits to have the gate first has it first (its turn comes also when the main thread lets
// go only for a moment, as a loop turned while it works does).
void TakeAsMain(bool lettingIn = false)
{
    Gate& gate = TheGate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    if (lettingIn && !gate.held && gate.firstWait > 0) {
        const unsigned long turn = gate.turns;
        gate.changed.wait(lock, [&] { return gate.turns != turn || gate.firstWait == 0; });
    }
    const bool waited = gate.held;
    if (waited) {
        gate.mainWaits.fetch_add(1);
        gate.changed.wait(lock, [&] { return !gate.held; });
        gate.mainWaits.fetch_sub(1);
    }
    gate.held = true;
    ++gate.turns;
    lock.unlock();
    // A thread that gave the gate for it waits to see it taken.
    if (waited)
        gate.changed.notify_all();
}

void Free()
{
    Gate& gate = TheGate();
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.held = false;
    }
    gate.changed.notify_all();
}

} // namespace

void Hold()
{
    TakeAsMain();
    tHolds = true;
    tLet = false;
}

void Release()
{
    if (!tHolds)
        return;
    tHolds = false;
    if (!tLet)
        Free();
    tLet = false;
}

Parked::Parked()
{
    if (!tHolds || tLocks > 0)
        return;
    // Inside a phase that only reads (a loop turned in a paint), the gate is let go already; the
    // wait's end takes it back all the same, as the handlers run then may change the state.
    if (!tLet)
        LetGo();
    fLet = true;
}

Parked::~Parked()
{
    if (fLet) {
        TakeAsMain(true);
        tLet = false;
    }
}

Reading::Reading()
{
    if (!tHolds || tLet || tLocks > 0)
        return;
    LetGo();
    fLet = true;
}

Reading::~Reading()
{
    // Taken back already when a loop was turned meanwhile (Parked).
    if (fLet && tLet) {
        TakeAsMain(true);
        tLet = false;
    }
}

Painting::Painting()
{
    ++tPainting;
}

Painting::~Painting()
{
    --tPainting;
}

bool HeldHere()
{
    return tHolds;
}

bool MayParkHere()
{
    return tHolds && !tLet && tPainting > 0;
}

void LetGo()
{
    tLet = true;
    Free();
}

bool TryTakeBack()
{
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    if (gate.held)
        return false;
    gate.held = true;
    ++gate.turns;
    tLet = false;
    return true;
}

void TakeBack()
{
    TakeAsMain();
    tLet = false;
}

void LockTaken()
{
    ++tLocks;
}

void LockGiven()
{
    --tLocks;
}

bool Take(int ms, bool first)
{
    Gate& gate = TheGate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    const auto free = [&] { return !gate.held && gate.mainWaits.load() == 0; };
    if (!free()) {
        gate.othersWait.fetch_add(1);
        gate.firstWait += first;
        bool taken = true;
        if (ms < 0)
            gate.changed.wait(lock, free);
        else
            taken = gate.changed.wait_for(lock, std::chrono::milliseconds(ms), free);
        gate.othersWait.fetch_sub(1);
        gate.firstWait -= first;
        if (!taken) {
            // The main thread may wait for this one to come or go (TakeAsMain).
            lock.unlock();
            gate.changed.notify_all();
            return false;
        }
    }
    gate.held = true;
    ++gate.turns;
    lock.unlock();
    gate.changed.notify_all();
    return true;
}

void Give()
{
    Free();
}

bool Wanted()
{
    const Gate& gate = TheGate();
    return gate.mainWaits.load(std::memory_order_relaxed) > 0
        || gate.othersWait.load(std::memory_order_relaxed) > 0;
}

bool Yield()
{
    if (!Wanted())
        return false;
    Gate& gate = TheGate();
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        const unsigned long turn = gate.turns;
        gate.held = false;
        gate.changed.notify_all();
        // Another has it first; whoever still waits is let in before this one comes back.
        gate.changed.wait(lock, [&] {
            return gate.turns != turn
                || (gate.mainWaits.load() == 0 && gate.othersWait.load() == 0);
        });
    }
    Take(-1, false);
    return true;
}

} // namespace platform::system::MainThreadGate
