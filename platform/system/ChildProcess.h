// Work done in a process of its own: a copy of this one, made by fork() at a moment when no
// thread works with fonts and text, that does the work and ends. Writing out a document of many
// texts is seconds of work with fonts; in this process it would hold the text lock (TextLock.h)
// all that while, and with it the window's thread. In the copy it holds nothing of this one.
//
// The copy is made on the window's thread between two turns of its loop, holding the text lock
// (the toolkit draws its own labels there without the lock), when the window layer has installed
// how to ask that thread (SetForkOnWindowThread); without it, or when the caller is that thread,
// on the calling thread holding the lock. The caller waits for the window's thread as long as it
// takes to get to it, until stop says so; a caller that holds the text lock is refused at once
// (that thread could not take it). The copy has this process's memory as it was, but no
// other thread: the work may use what the calling thread owns and the system's drawing and font
// libraries, and must not take the text lock, touch the display or a main loop, or call anything
// that another thread may have been inside of at the copy. The copy runs below the window's thread
// (WorkerQueue::kAwaitedNiceness: its writing is awaited; or the calling thread's niceness where
// that is nicer still), with the signals' default actions (SIGXFSZ ignored: a write past a
// file-size limit fails), and is killed when this process ends.
//
// Standard library, POSIX (fork, pidfd) and Linux's /proc (a copy's state).
//
//     const ChildEnd end = RunInChild([&] { return WriteOut(); }, [&] { return stopped; });
//     if (end.how == ChildEnd::How::kNotMade)
//         ...                              // tell why (end.status), or do it where no one waits
#pragma once

#include "platform/system/Threads.h" // NotMadeReason

#include <functional>
#include <string>

namespace platform::system {

struct ChildEnd {
    enum class How {
        kExited, // the work returned: status is what it returned (0 to 255)
        kStopped, // stop said so: the copy, if made, was killed
        kDied, // the copy ended before its work returned: status is the signal that ended it
        kNotMade, // no copy was made (status: the errno of fork, or EDEADLK when the caller
                  // holds the text lock): nothing was done
    };
    How how = How::kNotMade;
    int status = 0;
};

// How the window's thread is asked to run a function between two turns of its loop (any thread,
// always queued), and whether the calling thread is the window's.
void SetForkOnWindowThread(void (*post)(std::function<void()> fn), bool (*onWindowThread)());

// Runs work in a copy of this process and waits for its end, asking stop every few milliseconds
// meanwhile (also while the window's thread is still to make the copy): once it says so the copy
// is killed. The work's value (0 to 255) is the copy's exit status.
//
// A copy found waiting on a lock for two seconds without using the processor is stuck: it has
// one thread, so the lock was held by another thread of this process as the copy was made, and no
// one will let go of it there. Such a copy is killed and, when again is given and says yes once it
// has put back what the copy shared (the file it wrote to), made once more, three copies at most;
// the last stuck copy ends as kDied by SIGKILL.
ChildEnd RunInChild(const std::function<int()>& work, const std::function<bool()>& stop,
    const std::function<bool()>& again = nullptr);

// An again for RunInChild whose copy writes on in a file from its offset (the offset the copy
// shares with this process): the file is cut back to where it stood at this call. Empty when the
// file cannot be sought in (a pipe): a stuck copy is then not made again.
std::function<bool()> PutFileBack(int fd);

// A signal's name ("SIGKILL"), or its number where it has none.
std::string SignalName(int signal);

} // namespace platform::system
