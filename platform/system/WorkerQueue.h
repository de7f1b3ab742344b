// Work done in the background. The work added to a queue is taken in the order it came by threads
// of the queue's own, at most as many side by side as the queue was made for (one unless asked):
// the queue starts one when work comes and fewer run than there is work for, and a thread ends
// (detached) once the queue is empty, so nothing waits while there is nothing to do. With one
// thread the work is done in the order it came. The threads carry the queue's name (cut to 15
// bytes, as the system keeps thread names) and run below the window's thread (nice 10), so their
// work takes what the user's leaves; a queue for work that holds what every thread needs runs its
// threads at the priority of the thread that starts them instead.
//
// The queue's state is shared with its threads: a queue may be destroyed, or live to the end of
// the program, while its threads work. Work not begun then is dropped with the queue; the work
// under way is finished on its thread.
//
//     static WorkerQueue queue("Bildkodning");
//     if (!queue.Add([picture] { ... }))
//         ...                              // no thread could be made: do it another way
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::system {

class WorkerQueue {
public:
    // Niceness of the queues' threads: below the default of 0.
    static constexpr int kNiceness = 10;
    // Niceness of the work the user waits for (a print's or an export's writing, a save, an
    // autosave): below the window's thread still, but not as far as the workers', which beside
    // three busy programs of niceness 0 on each processor get under 4% of one (a print of
    // photographs then did not reach its file in twenty minutes, an autosave of one picture
    // not in four).
    static constexpr int kAwaitedNiceness = 5;

    // What the queue's threads run at: below the window's thread (kNiceness), a little below it
    // for the work that keeps the user's work (kAwaitedNiceness: the saves and their pictures'
    // bytes), or as the thread that starts them (the window's). The last for work that holds a
    // lock the window's thread takes too (the allocator's): below it, the work would hold the
    // window for as long as other programs keep the processors busy.
    enum class Priority { kBelowWindow, kAwaited, kAsStarter };

    // threads: how many may work side by side (at least 1).
    explicit WorkerQueue(
        std::string name, int threads = 1, Priority priority = Priority::kBelowWindow);
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Queues the work (any thread; work may add work). False when there was no thread to do it
    // and none could be made: the work is dropped (destroyed here) and the caller does without.
    bool Add(std::function<void()> work);
    // Whether work is waiting or under way.
    bool Busy() const;

    struct Shared;

private:
    std::shared_ptr<Shared> fShared;
};

} // namespace platform::system
