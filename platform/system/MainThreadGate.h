// The main thread's hold on the application's state (the open work), and the moments in which it
// lets go of it, so that other threads may read that state meanwhile: the autosave's snapshot of
// the project is made that way, and the end of the program at a signal keeps the work that way
// when the main thread does not take the signal in time.
//
// Once the main thread has taken the gate (Hold) it keeps it, but where the state is whole and
// nothing of the main thread changes it: its loop's wait for events, when no handler of the
// program runs (LRunLoop::ParkWhileWaiting), and its phases that only read the state (a paint,
// Reading). Another thread that takes the gate (Take) reads the state while the main thread is
// parked there or reads it too; before the main thread goes on to anything that may change the
// state it waits for the gate back. The main thread comes first: a thread that wants the gate
// waits while the main thread waits for it, and a thread that reads for long (a snapshot of the
// whole project) reads a slice at a time (Yield), giving the gate back as soon as another waits
// for it. A thread that must have the gate soon has it before the main thread goes on, also when
// the main thread lets go only for a moment (a loop turned inside long work, as a progress
// window's is). The main thread never waits for the gate while it holds a lock another thread
// may need meanwhile (TextLock.cpp tells the gate of its own).
#pragma once

namespace platform::system::MainThreadGate {

// Main thread: from now on the gate is held, but in the waits and phases below. Release lets go
// of it for good (before the state goes, say). Neither may be called twice in a row.
void Hold();
void Release();

// A wait of the main thread at a moment when the state is whole: the gate is let go for as long
// as the object lives, and held again when it ends, also inside a phase that only reads (a loop
// turned in a paint: what it runs then may change the state). Does nothing on other threads,
// where the main thread does not hold the gate, or while the main thread holds a lock of its own
// (LockTaken), as the gate must not be waited for then.
class Parked {
public:
    Parked();
    ~Parked();
    Parked(const Parked&) = delete;
    Parked& operator=(const Parked&) = delete;

private:
    bool fLet = false;
};

// A phase of the main thread that only reads the state: others may read it too for as long as
// the object lives, or until a loop turned in it holds the gate again (Parked). Does nothing
// where Parked does nothing, and inside another such phase or wait.
class Reading {
public:
    Reading();
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    bool fLet = false;
};

// The main thread paints for as long as the object lives: a phase that only reads the state.
class Painting {
public:
    Painting();
    ~Painting();
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;

private:
    Reading fReading;
};

// Whether the calling thread is the main thread that holds the gate (Hold), whether or not it
// lets go of it at the moment: only then do other threads read the state while it lets them.
bool HeldHere();

// Whether the calling thread is the main thread holding the gate in a paint: a wait for a lock
// may then be parked (LetGo before it, TryTakeBack or TakeBack after).
bool MayParkHere();
void LetGo();
// Takes the gate back unless another thread holds it; false then (the gate stays let go).
bool TryTakeBack();
void TakeBack();

// The calling thread took (or let go of) a lock of its own that another thread may wait for
// while it holds the gate: the main thread does not let go of the gate for a reading phase while
// it holds one. Any thread; counted per thread.
void LockTaken();
void LockGiven();

// Any thread but the main one: takes the gate once the main thread is parked or reads, or before
// it holds the gate at all or after it let go of it for good; false when that did not come
// within ms (a negative ms: waits for as long as it takes). first: the main thread, letting go of
// the gate however briefly, lets this thread have it before it goes on (the end's keeping of the
// work, which must not wait for the main thread's long work); else the thread has it when the
// main thread is parked or reads for long enough (a reader in the background, which the main
// thread's answers come before). Give gives it back.
bool Take(int ms, bool first = true);
void Give();
// Whether another thread (the main one first) waits for the gate.
bool Wanted();
// A thread that holds the gate and reads for long, between two steps: when another waits for the
// gate, gives it, lets the other have it, and takes it again once it is free (waiting for as
// long as it takes). True when it gave the gate meanwhile: the state may have changed.
bool Yield();

} // namespace platform::system::MainThreadGate
