// The main thread's hold on the application's state (the open work), and the waits in which it
// lets go of it, so that another thread may read that state for a moment while the main thread
// cannot go on: the end of the program at a signal keeps the work that way when the main thread
// is held and does not take the signal in time.
//
// Once the main thread has taken the gate (Hold) it keeps it, but for its waits at moments when
// the state is whole: its loop's wait for events, when no handler of the program runs
// (LRunLoop::ParkWhileWaiting), and a paint's wait for the text lock, as a paint only reads what
// it shows. Another thread that takes the gate (Take) finds the main thread in one of those
// waits and keeps it there until it gives the gate back: the main thread, its wait over, waits
// for the gate before it goes on. Nothing else waits for the gate, and the main thread never
// waits for it while it holds a lock another thread may need meanwhile (see TextLock.cpp).
#pragma once

namespace platform::system::MainThreadGate {

// Main thread: from now on the gate is held, but in the waits below. Release lets go of it for
// good (before the state goes, say). Neither may be called twice in a row.
void Hold();
void Release();

// A wait of the main thread at a moment when the state is whole: the gate is let go for as long
// as the object lives. Does nothing on other threads, where the main thread does not hold the
// gate, or inside another such wait.
class Parked {
public:
    Parked();
    ~Parked();
    Parked(const Parked&) = delete;
    Parked& operator=(const Parked&) = delete;

private:
    bool fLet = false;
};

// The main thread paints for as long as the object lives: the state is only read, and a wait
// for the text lock in it is parked.
class Painting {
public:
    Painting();
    ~Painting();
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
};

// Whether the calling thread is the main thread holding the gate in a paint: a wait for a lock
// may then be parked (LetGo before it, TryTakeBack or TakeBack after).
bool MayParkHere();
void LetGo();
// Takes the gate back unless another thread holds it; false then (the gate stays let go).
bool TryTakeBack();
void TakeBack();

// Any thread but the main one: takes the gate once the main thread is parked, or before it
// holds the gate at all or after it let go of it for good; false when that did not come
// within ms. Give gives it back.
bool Take(int ms);
void Give();

} // namespace platform::system::MainThreadGate
