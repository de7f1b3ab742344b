// The project viewer's autosave: after a minute of unsaved changes (three ticks of the 20-second
// timer) the open project is written to the user's data folder under a name of its own, without
// touching the project's path or save state. The file names the project's path inside, and the
// setting "AutoSave"/"FileName" names the file, so that the next start can offer it when the
// program ended without closing the project (VTAutoSaveFiles.h). The pictures are encoded and
// the file written off the window's thread (VTProjectBackgroundSave), also while a dialog is
// open. Saved or closed, the project's autosave goes; when the desktop session ends the program
// (a signal, the display gone), the work is autosaved at once and the autosave stays for the
// next start.
#include "app/VTAutoSaveFiles.h"
#include "app/VTProjectBackgroundSave.h"
#include "app/VTProjectFile.h"
#include "app/VTProjectViewer.h"
#include "lfw/gen/LFormat.h"
#include "lfw/gen/LUserSettings.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LRunLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

bool FileExists(const char* path)
{
    struct stat st { };
    return stat(path, &st) == 0;
}

// The autosaves this run wrote: an existing file of another name is an earlier run's.
std::set<std::string>& WrittenThisRun()
{
    static std::set<std::string> written;
    return written;
}

// The project's name as the autosave's name begins: shortened (at a character boundary) where
// "<name>_NNNN_autosave.vtproj" would be longer than a file name may be.
std::string NameThatFits(const char* name)
{
    constexpr size_t kLongestName = 255 - sizeof "_9999_autosave.vtproj" + 1;
    std::string shown = name;
    if (shown.size() > kLongestName) {
        size_t cut = kLongestName;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;
        shown.resize(cut);
    }
    return shown;
}

// The file's name without its folder.
std::string FileNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

unsigned VTProjectViewerAutoSaveTickMs()
{
    // Tests of the whole program that wait for an autosave set VT_TEST_AUTOSAVE_TICK_MS (in
    // milliseconds, read once at the first tick set): the timer then ticks that often, each tick
    // still counting as kVTProjectViewerAutoSaveTickMs of unsaved work, so that the autosave
    // comes after the same three ticks, sooner.
    static const unsigned tick = [] {
        const char* value = std::getenv("VT_TEST_AUTOSAVE_TICK_MS");
        const unsigned long ms = value && *value ? std::strtoul(value, nullptr, 10) : 0;
        return ms > 0 && ms < kVTProjectViewerAutoSaveTickMs ? unsigned(ms)
                                                             : kVTProjectViewerAutoSaveTickMs;
    }();
    return tick;
}

void VTProjectViewer::EvTimer(int id)
{
    if (id != kVTProjectViewerAutoSaveTimer)
        return;
    autoSaveSeconds += kVTProjectViewerAutoSaveTickMs / 1000;
    if (project && project->GetSaveState() != VTProjectSaveStateSaved) {
        if (autoSaveSeconds < kVTProjectViewerAutoSaveAfterSeconds) {
            TimerSet(kVTProjectViewerAutoSaveTimer, VTProjectViewerAutoSaveTickMs());
            return;
        }
        // Whatever is on the screen (a dialog left open over the work for an hour too), the
        // work is autosaved; only the last autosave still being written, or the end's own
        // under way, makes it wait for the next tick.
        if (autoSaving || keepAutoSave) {
            TimerSet(kVTProjectViewerAutoSaveTimer, VTProjectViewerAutoSaveTickMs());
            return;
        }
        AutoSave();
    }
    autoSaveSeconds = 0;
    TimerSet(kVTProjectViewerAutoSaveTimer, VTProjectViewerAutoSaveTickMs());
}

// What the name of a project's autosave is chosen from: taken where the project lives (the
// window's thread), the folder then looked at where the files are written.
struct VTAutoSaveNaming {
    bool untitled = false; // a new project, never saved
    std::string projectPath;
    std::string reopened; // the earlier run's autosave the project was reopened from
    std::set<std::string> written; // this run's autosaves
    int counter = 0; // the last number an untitled project's autosave took
};

namespace {

// The path of the project's next autosave ("" for none); the counter moves on for an untitled
// project. Looks at the folder: off the window's thread but at the end.
std::string AutoSavePathFor(VTAutoSaveNaming& naming)
{
    const std::string folder = VTAutoSaveFolder();
    if (folder.empty())
        return "";
    // A name is free unless an earlier run's autosave still waits there to be offered: its work
    // was never saved, and only the one this project was reopened from holds nothing this
    // project's autosave does not.
    const auto isFree = [&](const std::string& path) {
        return !FileExists(path.c_str()) || naming.written.count(path) || path == naming.reopened;
    };
    std::string path;
    if (naming.untitled) {
        for (int tries = 0; tries < 10000; ++tries) {
            path = folder + "Untitled_" + std::to_string(++naming.counter) + kVTAutoSaveSuffix;
            if (isFree(path))
                break;
        }
    } else {
        char file[kLPathSize] = "";
        LFile::_GetFileFromPath(file, naming.projectPath.c_str());
        if (char* dot = std::strrchr(file, '.'))
            *dot = '\0';
        const std::string name = NameThatFits(file);
        path = folder + name + kVTAutoSaveSuffix;
        for (int k = 2; k < 10000 && !isFree(path); ++k)
            path = folder + name + "_" + std::to_string(k) + kVTAutoSaveSuffix;
    }
    // A path the system cannot open is not cut into one that names another file: no autosave.
    return path.size() < kLLongPathSize ? path : "";
}

} // namespace

VTAutoSaveNaming VTProjectViewer::AutoSaveNamingNow() const
{
    VTAutoSaveNaming naming;
    naming.untitled = project->GetSaveState() == VTProjectSaveStateNew;
    naming.projectPath = project->GetPath();
    naming.reopened = reopenedAutoSave;
    naming.written = WrittenThisRun();
    naming.counter = autoSaveCounter;
    return naming;
}

void VTProjectViewer::MakeAutoSavePath()
{
    VTAutoSaveNaming naming = AutoSaveNamingNow();
    autoSavePath = AutoSavePathFor(naming);
    autoSaveCounter = naming.counter;
}

void VTProjectViewer::NameAutoSaveAside()
{
    if (autoSaveNaming)
        return;
    // The folder is looked at on the saves' file thread; the name comes back here, unless the
    // project changed or the viewer went meanwhile (the token is gone then).
    autoSaveNaming = std::make_shared<VTAutoSaveNaming>(AutoSaveNamingNow());
    std::weak_ptr<VTAutoSaveNaming> token = autoSaveNaming;
    const bool queued = VTProjectBackgroundSave::AddFileWork([this, token] {
        std::shared_ptr<VTAutoSaveNaming> naming = token.lock();
        if (!naming)
            return;
        const std::string path = AutoSavePathFor(*naming);
        const int counter = naming->counter;
        // Let go of here, so that the token has gone when the window's thread let go of it.
        naming.reset();
        LRunLoop::Post([this, token, path, counter] {
            if (token.expired())
                return;
            autoSaveNaming.reset();
            autoSaveCounter = std::max(autoSaveCounter, counter);
            autoSavePath = path;
            if (!autoSavePath.empty())
                AutoSave();
        });
    });
    if (!queued)
        autoSaveNaming.reset();
}

void VTProjectViewer::AutoSave()
{
    if (!project || autoSaving)
        return;
    // Text typed a moment ago is saved too (and makes a saved project unsaved); inside a modal
    // run the project is only read, as the code the run came from may hold on to its pieces.
    if (!LModalLoop::Busy())
        CommitPendingEdits();
    if (project->GetSaveState() == VTProjectSaveStateSaved)
        return;
    // Its name is looked for in the folder first, off the window's thread: the autosave begins
    // once it is found.
    if (autoSavePath.empty()) {
        NameAutoSaveAside();
        return;
    }
    const std::string path = autoSavePath;
    // What changes from here on is not in this autosave.
    changedSinceAutoSave = false;
    // The viewer owns the save: the answer never comes once it (or the save) has gone.
    auto done = [this, path](bool saved) {
        const std::string reason = saved || !autoSaving ? "" : autoSaving->GetError();
        autoSaving.reset();
        // A failure (a full disk, a folder gone or read-only) is told once; the next autosave
        // tries again.
        if (!saved) {
            changedSinceAutoSave = true;
            AutoSaveFailed(reason);
            return;
        }
        AutoSaveWritten(path);
    };
    autoSaving = std::make_unique<VTProjectBackgroundSave>(
        *project, path, std::move(done), project->GetPath());
}

void VTProjectViewer::AutoSaveFailed(const std::string& reason)
{
    if (autoSaveFailureTold)
        return;
    autoSaveFailureTold = true;
    const std::string text
        = reason.empty() ? "Det gick inte att spara projektet automatiskt." : reason;
    Notify(&VTProjectViewerNotifyee::EvProjectViewerAutoSaveFailed, *this, text.c_str());
}

void VTProjectViewer::AutoSaveReopened(const std::string& path)
{
    changedSinceAutoSave = false;
    reopenedAutoSave = path;
}

void VTProjectViewer::AutoSaveWritten(const std::string& path)
{
    autoSaveFailureTold = false;
    WrittenThisRun().insert(path);
    LUserSettingSetString(kVTAutoSaveSection, kVTAutoSaveFileName, path.c_str());
    // The autosave this project was reopened from, under another name: this one holds its work
    // now. Never the project's own file, though (saved over that autosave). Any other autosave
    // of an earlier run stays for the next start, whatever the setting named. Removed on the
    // saves' file thread, but at the end.
    const std::string reopened = std::exchange(reopenedAutoSave, std::string());
    if (!reopened.empty() && reopened != path && !WrittenThisRun().count(reopened)) {
        auto remove = [reopened, own = std::string(project ? project->GetPath() : "")] {
            if (own.empty() || !VTAutoSaveSameFile(reopened, own))
                unlink(reopened.c_str());
        };
        if (keepAutoSave || !VTProjectBackgroundSave::AddFileWork(remove))
            remove();
    }
}

std::string VTProjectViewer::NamedAutoSave()
{
    LStringLongTemplate<char> value;
    _LUserSettingGetString(kVTAutoSaveSection, kVTAutoSaveFileName, "", value);
    return value.c_str();
}

void VTProjectViewer::KeepAutoSave(bool commitTyped)
{
    keepAutoSave = true;
    if (!project)
        return;
    // Text typed a moment ago is part of the work.
    if (commitTyped)
        CommitPendingEdits();
    // An autosave still being written may lack the latest edits, and its answer would come no
    // more: it is abandoned (a write is waited for) and the work written here.
    bool write = changedSinceAutoSave;
    autoSaveNaming.reset();
    if (autoSaving) {
        autoSaving.reset();
        write = true;
    }
    // A dropped save may still be writing the same name.
    VTProjectBackgroundSave::WaitForWrites();
    // Saved work needs no autosave; a new project nobody touched holds no work.
    if (!write || project->GetSaveState() != VTProjectSaveStateModified)
        return;
    if (autoSavePath.empty())
        MakeAutoSavePath();
    if (autoSavePath.empty())
        return;
    // Written at once where the end runs, with no copy of the whole file made first (through
    // a temporary file all the same). A failure is said on standard error, where the end of the
    // session leaves it, once: the window goes at once, and the end's later keep (the window's
    // close) tries again only when the work changed meanwhile.
    struct Said : LProcessInterfaceVoid {
        std::string error;
        void SetError(const char* text) override { error = text ? text : ""; }
    } job;
    VTProjectWriteAtOnce writing { autoSavePath, project, project->GetPath() };
    if (Process(job, writing) != LProcessResultSuccess) {
        changedSinceAutoSave = false;
        if (!keepFailureTold)
            std::fprintf(stderr, "vorantel: Projektet ”%s” sparades inte automatiskt. %s\n",
                FileNameOf(project->GetPath()).c_str(),
                job.error.empty() ? "Det gick inte att skriva filen." : job.error.c_str());
        keepFailureTold = true;
        return;
    }
    changedSinceAutoSave = false;
    AutoSaveWritten(autoSavePath);
}

void VTProjectViewer::DeleteAutoSave()
{
    // A name still being looked for is not wanted any more.
    autoSaveNaming.reset();
    // An autosave under way stops first, then its file goes too. Its write is not waited for
    // (the worker removes what it puts in place after this), unless the file stays: for the next
    // start, or as the project's own file.
    const bool ownFile = !autoSavePath.empty() && !(project && autoSavePath == project->GetPath());
    if (keepAutoSave || !ownFile)
        autoSaving.reset();
    else
        VTProjectBackgroundSave::Drop(std::move(autoSaving));
    if (keepAutoSave) {
        // The program ends without closing the work: the next start offers the autosave.
        autoSavePath.clear();
        return;
    }
    // The autosave the project was reopened from is its opener's to remove (a save or a close
    // takes it away); to this viewer it is now another's.
    reopenedAutoSave.clear();
    if (!autoSavePath.empty()) {
        // Removed on the saves' file thread (a dropped save still writing it removes it too);
        // never the project's own file (a link or another name of it).
        auto remove = [path = autoSavePath, own = std::string(project ? project->GetPath() : "")] {
            if (FileExists(path.c_str()) && !(!own.empty() && VTAutoSaveSameFile(path, own)))
                unlink(path.c_str());
        };
        if (!VTProjectBackgroundSave::AddFileWork(remove))
            remove();
        WrittenThisRun().erase(autoSavePath);
        autoSavePath.clear();
    }
    LUserSettingSetString(kVTAutoSaveSection, kVTAutoSaveFileName, "");
}
