// A save of a project that never holds the window's thread, for the autosave: the pictures whose
// PNG bytes are not at hand are encoded side by side on threads of their own; once they are, a
// snapshot of the file (VTProjectSnapshot: the pictures' bytes shared, not copied) is made on a
// thread of its own, a slice at a time, while the main thread lets it read the project (waiting
// for events or painting; platform/system/MainThreadGate.h), begun again when the project changed
// between two slices; and the worker writes it out through a temporary file beside the target.
// However large the project, the main thread waits at most a step of the snapshot (an overlay)
// for it. The project's path and save state are left as they are.
//
// Main thread. The outcome comes back through the callback, on the main thread, unless the save
// was abandoned first (the object destroyed). The object may be destroyed from its callback.
#pragma once

#include "app/VTProject.h"

#include <functional>
#include <memory>
#include <string>

class VTProjectBackgroundSave {
public:
    // saved: the file is in place.
    using Done = std::function<void(bool saved)>;

    // Starts at once; the project must outlive the object (or the object be destroyed first).
    // With an origin the file is an autosave of the project saved there (VTProjectFile.h).
    VTProjectBackgroundSave(
        VTProject& project, std::string path, Done done, std::string origin = std::string());
    // Abandons the save: the callback never comes, a write under way is stopped and waited for
    // (its temporary file removed; a file already moved into place stays for the owner to
    // remove).
    ~VTProjectBackgroundSave();
    // Abandons the save without waiting: a write under way stops at its next step and removes
    // what it wrote, the file too when it had already put it in place. What the owner calls while
    // the window goes on (the project saved or closed): the worker runs below the window's
    // thread, and a loaded machine would hold the window for as long as the worker waits there.
    static void Drop(std::unique_ptr<VTProjectBackgroundSave> save);
    // Waits until no save's write is under way (the dropped ones' too), nor file work queued
    // before: before the file is written from the window's thread, and at the end, so that no
    // temporary file stays behind and no autosave that was to go.
    static void WaitForWrites();
    // Queues work on the files of the saves (a name looked up, an autosave removed) on a thread of
    // its own, at the window's priority, one after the other: a slow folder does not hold the
    // window. A file removed there while a dropped save still writes it is removed by that save
    // once it is in place (Drop). False when the work could not be queued (no thread could be
    // made): the work is dropped.
    static bool AddFileWork(std::function<void()> work);
    VTProjectBackgroundSave(const VTProjectBackgroundSave&) = delete;
    VTProjectBackgroundSave& operator=(const VTProjectBackgroundSave&) = delete;

    // Why the save failed, in Swedish (a full disk, a refused folder), once its callback said
    // so; "" before, and for a save that was stopped.
    std::string GetError() const;

    struct State;

private:
    std::shared_ptr<State> fState;
};
