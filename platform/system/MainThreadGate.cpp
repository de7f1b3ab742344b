#include "platform/system/MainThreadGate.h"

#include <chrono>
#include <mutex>

namespace platform::system::MainThreadGate {

namespace {

// Never destroyed: a thread may still take it while the program ends.
std::timed_mutex& Gate()
{
    static auto* gate = new std::timed_mutex;
    return *gate;
}

// Set on the thread that holds the gate as the main thread; it has let go of it in a wait.
thread_local bool tHolds = false;
thread_local bool tLet = false;
thread_local int tPainting = 0;

} // namespace

void Hold()
{
    Gate().lock();
    tHolds = true;
    tLet = false;
}

void Release()
{
    if (!tHolds)
        return;
    tHolds = false;
    if (!tLet)
        Gate().unlock();
    tLet = false;
}

Parked::Parked()
{
    if (!tHolds || tLet)
        return;
    LetGo();
    fLet = true;
}

Parked::~Parked()
{
    if (fLet)
        TakeBack();
}

Painting::Painting()
{
    ++tPainting;
}

Painting::~Painting()
{
    --tPainting;
}

bool MayParkHere()
{
    return tHolds && !tLet && tPainting > 0;
}

void LetGo()
{
    tLet = true;
    Gate().unlock();
}

bool TryTakeBack()
{
    if (!Gate().try_lock())
        return false;
    tLet = false;
    return true;
}

void TakeBack()
{
    Gate().lock();
    tLet = false;
}

bool Take(int ms)
{
    return Gate().try_lock_for(std::chrono::milliseconds(ms < 0 ? 0 : ms));
}

void Give()
{
    Gate().unlock();
}

} // namespace platform::system::MainThreadGate
