#include "app/VTProjectBackgroundSave.h"

#include "app/VTProjectFile.h"
#include "platform/system/MainThreadGate.h"
#include "platform/system/WorkerQueue.h"
#include "platform/ui/LRunLoop.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <utility>

// Shared by the object, its work and what the work posts back; the main thread alone reads
// `project` and `done`, and only while the save is not abandoned.
struct VTProjectBackgroundSave::State {
    VTProject* project = nullptr;
    std::string path;
    std::string origin;
    Done done;
    std::atomic<bool> abandoned { false };
    // Dropped by its owner, who waits for nothing: the write removes the file it put in place.
    std::atomic<bool> dropped { false };
    // The failure's text: written by the work, read on the main thread once the work has posted
    // its end.
    std::string error;
    // Set while the snapshot is handed to the worker and until it is written or dropped.
    std::mutex writingLock;
    std::condition_variable writingEnded;
    bool writing = false;

    // The work's job interface: silent, and stopped once the save is abandoned.
    class Job : public LProcessInterfaceVoid {
    public:
        Job(const std::atomic<bool>& stop, std::string& error)
            : fStop(stop)
            , fError(error)
        {
        }
        bool IsToStop() override { return fStop.load(); }
        void SetError(const char* text) override { fError = text ? text : ""; }

    private:
        const std::atomic<bool>& fStop;
        std::string& fError;
    };

    static void Encode(const std::shared_ptr<State>& state);
    static void Snap(const std::shared_ptr<State>& state);
    static void SnapInSlices(const std::shared_ptr<State>& state, unsigned long long changes);
    static void SnapHere(const std::shared_ptr<State>& state);
    static bool BeginWriting(const std::shared_ptr<State>& state);
    static void QueueWrite(const std::shared_ptr<State>& state, VTProjectSnapshot snapshot);
    static void Finish(const std::shared_ptr<State>& state, bool saved);
    void EndWriting()
    {
        std::lock_guard<std::mutex> hold(writingLock);
        writing = false;
        writingEnded.notify_all();
    }
};

namespace {

// The saves' worker; never destroyed, as it may still be writing while the program ends.
platform::system::WorkerQueue& Worker()
{
    static auto* queue = new platform::system::WorkerQueue(
        "Sparande", 1, platform::system::WorkerQueue::Priority::kAwaited);
    return *queue;
}

// The snapshots' thread: it holds the window's thread's gate while it reads, so it runs as that
// thread does (below it, a busy machine would have the window wait for it). Never destroyed.
platform::system::WorkerQueue& Snapshots()
{
    static auto* queue = new platform::system::WorkerQueue(
        "Sparkopia", 1, platform::system::WorkerQueue::Priority::kAsStarter);
    return *queue;
}

// What tells whether the project changed since a reader went over part of it: its own count,
// and its designs' lists (whose links a change relinks).
unsigned long long ChangesOf(const VTProject& project)
{
    unsigned long long changes = project.GetChanges();
    for (const VTProjectTemplate& design : project.templates)
        changes += design.GetLinkChanges();
    return changes + project.templates.GetCount();
}

// The file work of the saves (a name looked up, an autosave removed): a few calls each, done at
// once at the window's priority, one after the other, while a long write goes on beside it.
platform::system::WorkerQueue& FileWorker()
{
    static auto* queue = new platform::system::WorkerQueue(
        "Sparfiler", 1, platform::system::WorkerQueue::Priority::kAsStarter);
    return *queue;
}

// The writes queued or under way, of every save.
std::atomic<int> writesUnderWay { 0 };

void WriteEnded()
{
    writesUnderWay.fetch_sub(1);
    writesUnderWay.notify_all();
}

} // namespace

void VTProjectBackgroundSave::State::Finish(const std::shared_ptr<State>& state, bool saved)
{
    if (state->abandoned)
        return;
    // The callback may destroy the object: nothing of it is touched after.
    Done done = std::move(state->done);
    state->abandoned = true;
    if (done)
        done(saved);
}

// Main thread: the pictures not encoded yet are encoded by the worker, which then hands back to
// Encode; with none, the snapshot is made (Snap).
void VTProjectBackgroundSave::State::Encode(const std::shared_ptr<State>& state)
{
    if (state->abandoned)
        return;
    VTProjectEncodePictures encode { VTProjectPicturesToEncode(*state->project) };
    if (encode.pictures.empty()) {
        Snap(state);
        return;
    }
    // The pictures are held by the work (their counts are atomic) and only read there.
    const bool queued = Worker().Add([state, encode = std::move(encode)]() mutable {
        Job job(state->abandoned, state->error);
        const bool ok = Process(job, encode) == LProcessResultSuccess;
        encode.pictures.clear();
        // Pictures added meanwhile are encoded in another round.
        LRunLoop::Post([state, ok] {
            if (ok)
                Encode(state);
            else
                Finish(state, false);
        });
    });
    if (!queued)
        Finish(state, false);
}

// Main thread: the snapshot of the file (the pictures' bytes shared, not copied) is made on a
// thread of its own, a slice at a time, while this thread lets it read (platform/system/
// MainThreadGate.h); the worker then writes it out. Made here when this thread holds no gate
// (no loop of the program's runs, so that nothing would keep the other from reading while this
// one changes the project) or without that thread.
void VTProjectBackgroundSave::State::Snap(const std::shared_ptr<State>& state)
{
    if (state->abandoned)
        return;
    // What the project was when its pictures were found encoded: a change since then (a picture
    // added) has the pictures looked at again first.
    const unsigned long long changes = ChangesOf(*state->project);
    if (!platform::system::MainThreadGate::HeldHere()
        || !Snapshots().Add([state, changes] { SnapInSlices(state, changes); }))
        SnapHere(state);
}

// The snapshot's thread. It reads the project only while it holds the gate, which the window's
// thread has let go of (waiting for events, or painting), and gives the gate back as soon as
// that thread wants it; it goes on where it was when the project did not change meanwhile, and
// begins again from the pictures when it did. The window's thread abandons a save only while it
// holds the gate, so that a save found not abandoned here has its project still.
void VTProjectBackgroundSave::State::SnapInSlices(
    const std::shared_ptr<State>& state, unsigned long long changes)
{
    namespace Gate = platform::system::MainThreadGate;
    Gate::Take(-1, false);
    if (state->abandoned) {
        Gate::Give();
        return;
    }
    VTProject& project = *state->project;
    bool changed = ChangesOf(project) != changes;
    const std::function<bool()> between = [&] {
        if (state->abandoned)
            return true;
        if (!Gate::Yield())
            return false;
        changed = !state->abandoned && ChangesOf(project) != changes;
        return state->abandoned || changed;
    };
    VTProjectSnapshot snapshot;
    LProcessResult result = LProcessResultStopped;
    if (!changed) {
        Job job(state->abandoned, state->error);
        result = VTProjectMakeSnapshot(job, project, snapshot, state->origin.c_str(), between);
    }
    // Still holding the gate: the write begins unless the window's thread abandoned the save.
    const bool write = result == LProcessResultSuccess && BeginWriting(state);
    Gate::Give();
    if (write) {
        QueueWrite(state, std::move(snapshot));
        return;
    }
    if (state->abandoned)
        return;
    if (changed)
        LRunLoop::Post([state] { Encode(state); });
    else
        LRunLoop::Post([state] { Finish(state, false); });
}

// Main thread: the snapshot made here at once, then written out by the worker.
void VTProjectBackgroundSave::State::SnapHere(const std::shared_ptr<State>& state)
{
    VTProjectSnapshot snapshot;
    Job job(state->abandoned, state->error);
    if (VTProjectMakeSnapshot(job, *state->project, snapshot, state->origin.c_str())
        != LProcessResultSuccess) {
        Finish(state, false);
        return;
    }
    if (BeginWriting(state))
        QueueWrite(state, std::move(snapshot));
}

bool VTProjectBackgroundSave::State::BeginWriting(const std::shared_ptr<State>& state)
{
    std::lock_guard<std::mutex> hold(state->writingLock);
    if (state->abandoned)
        return false;
    state->writing = true;
    writesUnderWay.fetch_add(1);
    return true;
}

// Any thread, the write begun (BeginWriting): the worker writes the snapshot out.
void VTProjectBackgroundSave::State::QueueWrite(
    const std::shared_ptr<State>& state, VTProjectSnapshot snapshot)
{
    const bool queued = Worker().Add([state, snapshot = std::move(snapshot)] {
        bool saved = false;
        if (!state->abandoned) {
            VTProjectWriteSnapshot write { state->path, snapshot };
            Job job(state->abandoned, state->error);
            saved = Process(job, write) == LProcessResultSuccess;
        }
        // A dropped save leaves no file: its owner removed what was in place when it dropped
        // the save, and a file put in place after that goes here.
        if (saved && state->dropped)
            unlink(state->path.c_str());
        state->EndWriting();
        WriteEnded();
        LRunLoop::Post([state, saved] { Finish(state, saved); });
    });
    if (!queued) {
        state->EndWriting();
        WriteEnded();
        LRunLoop::Post([state] { Finish(state, false); });
    }
}

VTProjectBackgroundSave::VTProjectBackgroundSave(
    VTProject& project, std::string path, Done done, std::string origin)
    : fState(std::make_shared<State>())
{
    fState->project = &project;
    fState->path = std::move(path);
    fState->origin = std::move(origin);
    fState->done = std::move(done);
    // Posted, so that the callback never runs inside the constructor.
    std::shared_ptr<State> state = fState;
    LRunLoop::Post([state] { State::Encode(state); });
}

std::string VTProjectBackgroundSave::GetError() const
{
    return fState->error;
}

VTProjectBackgroundSave::~VTProjectBackgroundSave()
{
    fState->abandoned = true;
    fState->done = nullptr;
    if (fState->dropped)
        return;
    std::unique_lock<std::mutex> hold(fState->writingLock);
    fState->writingEnded.wait(hold, [&] { return !fState->writing; });
}

void VTProjectBackgroundSave::Drop(std::unique_ptr<VTProjectBackgroundSave> save)
{
    if (save)
        save->fState->dropped = true;
}

bool VTProjectBackgroundSave::AddFileWork(std::function<void()> work)
{
    // Counted with the writes: the end waits for it too.
    writesUnderWay.fetch_add(1);
    if (FileWorker().Add([work = std::move(work)] {
            work();
            WriteEnded();
        }))
        return true;
    WriteEnded();
    return false;
}

void VTProjectBackgroundSave::WaitForWrites()
{
    for (int left = writesUnderWay.load(); left > 0; left = writesUnderWay.load())
        writesUnderWay.wait(left);
}
