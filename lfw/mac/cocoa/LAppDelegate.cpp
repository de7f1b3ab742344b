#include "lfw/mac/cocoa/LAppDelegate.h"

#include "lfw/gen/LFile.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/cocoa/LCocoaWindow.h"
#include "lfw/mac/cocoa/LMacWindowManager.h"
#include "platform/system/MainThreadGate.h"
#include "platform/system/SignalThread.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LNativeWindow.h"
#include "platform/ui/LUiClipboard.h"
#include "platform/ui/LUiSystem.h"
#include "platform/ui/LView.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// The running application's delegate. Set and cleared by the main thread holding the main
// thread's gate, so that a thread that has the gate reads it too.
LAppDelegate* gShared = nullptr;
// What the thread that notices the signals reads of the running application: whether it ends
// already, and with what status.
std::atomic<bool> gTerminating { false };
std::atomic<int> gExitStatus { 0 };

LAppleEvent Event(const char* id)
{
    LAppleEvent e;
    e.id = id;
    return e;
}

} // namespace

LAppDelegateHooks& LAppDelegateHooksGet()
{
    static LAppDelegateHooks hooks;
    return hooks;
}

LAppDelegate::LAppDelegate() = default;

LAppDelegate::~LAppDelegate()
{
    if (gShared == this)
        gShared = nullptr;
}

LAppDelegate* LAppDelegate::Shared()
{
    return gShared;
}

int LAppDelegate::Run(int argc, char** argv)
{
    if (!LUiInit()) {
        // GTK says nothing when it cannot reach the display.
        const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s: Det gick inte att öppna skärmen %s.\n",
            slash ? slash + 1 : (argc > 0 ? argv[0] : "vorantel"),
            display && *display ? display : "(DISPLAY saknas)");
        return 1;
    }
    // The main thread holds the application's state from here on, but where it waits for events
    // or a paint waits for a worker's text: a signal's end may keep the work from another
    // thread there when this one does not take the signal in time.
    platform::system::MainThreadGate::Hold();
    LRunLoop::ParkWhileWaiting(true);
    gShared = this;
    bTerminating = false;
    gTerminating = false;
    gExitStatus = fExitStatus;
    SignalsForgotten();
    LUiSetDisplayLostHook(DisplayLost);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    fLoop = loop;
    // SIGHUP: the terminal or the session the program was started from went away.
    platform::system::SignalThread::Start({ SIGTERM, SIGINT, SIGHUP }, SignalNoticed);

    applicationWillFinishLaunching();
    if (!bTerminating)
        applicationDidFinishLaunching();
    if (!bTerminating) {
        // The documents of the command line, as they are given, in one event.
        LAppleEvent open = Event(argc > 1 ? "odoc" : "oapp");
        for (int i = 1; i < argc; ++i)
            if (argv[i])
                open.documents.emplace_back(argv[i]);
        handleAppleEvent(open);
    }
    if (!bTerminating) {
        bRunning = true;
        g_main_loop_run(loop);
        bRunning = false;
    }
    applicationWillTerminate();
    // The windows are gone: the settings' last changes are written before the end.
    LUserSettingsWaitForWrites();
    platform::system::SignalThread::Stop();
    fLoop = nullptr;
    g_main_loop_unref(loop);
    LUiSetDisplayLostHook(nullptr);
    gShared = nullptr;
    LRunLoop::ParkWhileWaiting(false);
    platform::system::MainThreadGate::Release();
    return fExitStatus;
}

void LAppDelegate::SetExitStatus(int status)
{
    fExitStatus = status;
    gExitStatus = status;
}

void LAppDelegate::terminate()
{
    if (bTerminating)
        return;
    bTerminating = true;
    gTerminating = true;
    // Modal dialogs, alerts and sessions end first; the loops unwind to the application's.
    LModalLoop::StopAll(LFourCC("not!"));
    if (fLoop)
        g_main_loop_quit(static_cast<GMainLoop*>(fLoop));
}

namespace {

// How long a signal's quitting waits for loops that StopAll cannot end before it goes on as it
// would outside them.
constexpr long long kQuitWaitLimitMs = 3000;
// Once a signal's work is kept, how long the rest of the end may take (the windows closed, the
// settings and the clipboard handed on) before the process ends all the same: short of a second,
// so that on a busy machine the process, its memory given back, is gone within a second of the
// work kept (at a second, a loaded machine saw the end some 200 ms past it).
constexpr int kEndAfterWorkKeptMs = 750;
// A signal that comes this long after the first ends the program at once: a person or a session
// asking again, not one request delivered twice (to the process and to its group).
constexpr long long kRepeatedSignalMs = 250;
// How long the main thread has to take a signal before another thread keeps the work, and how
// often that thread looks again whether the main thread took it meanwhile.
constexpr int kMainThreadTurnMs = 200;
constexpr int kGateLookMs = 50;

// The end of the process at a time set, on a thread of its own: whatever holds the main thread
// then (a paint of a large page, a worker it waits for, a loop nobody answers), the process ends
// with the status. Made once and never destroyed, so that it outlives the static destruction it
// may have to cut short; a later time set only brings it closer. Any thread.
void EndProcessIn(int ms, int status)
{
    struct End {
        std::mutex mutex;
        std::condition_variable changed;
        std::chrono::steady_clock::time_point at;
        int status = 0;
        void (*ending)() = nullptr;
    };
    static End* end = nullptr;
    static auto* making = new std::mutex;
    std::lock_guard<std::mutex> once(*making);
    const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (end) {
        std::lock_guard<std::mutex> lock(end->mutex);
        if (at < end->at) {
            end->at = at;
            end->status = status;
            end->changed.notify_all();
        }
        return;
    }
    auto* made = new End;
    made->at = at;
    made->status = status;
    made->ending = LAppDelegateHooksGet().endingNow;
    try {
        std::thread([made] {
            std::unique_lock<std::mutex> lock(made->mutex);
            while (std::chrono::steady_clock::now() < made->at)
                made->changed.wait_until(lock, made->at);
            // Nothing of the user's is open: the work is on disk, and the files being written
            // (an export's, a print's, the settings) are unnamed until they are whole.
            if (made->ending)
                made->ending();
            _exit(made->status);
        }).detach();
        end = made;
    } catch (const std::system_error&) {
        // No thread: the end comes as the loops unwind.
        delete made;
    }
}

// Who keeps the work at a signal.
enum class Keeper { kNone, kMainThread, kOtherThread, kDone };

// A signal's end as the thread that notices the signals, the main thread and the thread that
// keeps the work while the main thread is held see it. Never destroyed: those threads outlive
// the delegate.
struct SignalEnd {
    std::mutex mutex;
    std::condition_variable changed;
    long long firstAt = 0; // when the first signal came (ms), 0 before
    Keeper keeper = Keeper::kNone;
    bool endAtOnce = false; // a repeated signal: the end comes once the work is kept
};

SignalEnd& Ending()
{
    static auto* ending = new SignalEnd;
    return *ending;
}

// The work is kept, or there was none to keep: nothing of the user's is at stake any more, and
// the end does not wait behind work (a paint, a print's or an export's worker, a dialog of
// GTK's that will not go): it comes a second later, at once after a repeated signal.
void EndAfterWorkKept()
{
    SignalEnd& ending = Ending();
    bool atOnce = false;
    {
        std::lock_guard<std::mutex> lock(ending.mutex);
        ending.keeper = Keeper::kDone;
        atOnce = ending.endAtOnce;
        ending.changed.notify_all();
    }
    EndProcessIn(atOnce ? 0 : kEndAfterWorkKeptMs, gExitStatus);
}

} // namespace

void LAppDelegate::SignalsForgotten()
{
    SignalEnd& ending = Ending();
    std::lock_guard<std::mutex> lock(ending.mutex);
    ending.firstAt = 0;
    ending.keeper = Keeper::kNone;
    ending.endAtOnce = false;
}

void LAppDelegate::SignalNoticed(int)
{
    SignalEnd& ending = Ending();
    const long long now = LRunLoop::NowMs();
    {
        std::unique_lock<std::mutex> lock(ending.mutex);
        if (ending.firstAt > 0) {
            if (now - ending.firstAt < kRepeatedSignalMs)
                return;
            ending.endAtOnce = true;
            const bool kept = ending.keeper == Keeper::kDone;
            lock.unlock();
            if (kept)
                EndProcessIn(0, gExitStatus);
            return;
        }
        ending.firstAt = now;
    }
    if (gTerminating) {
        // The application ends already (its work closed as the user chose): whatever it still
        // waits for, the signal ends it soon.
        EndAfterWorkKept();
        return;
    }
    // The main thread keeps the work and quits; when it is held where it cannot take the signal
    // in time, another thread keeps the work: the desktop kills a program that is slow to end a
    // few seconds after its signal.
    g_idle_add_full(G_PRIORITY_DEFAULT, SignalOnLoop, nullptr, nullptr);
    try {
        std::thread(KeepWorkElsewhere).detach();
    } catch (const std::system_error&) {
        // No thread: the main thread keeps the work once it is free.
    }
}

int LAppDelegate::SignalOnLoop(void*)
{
    LAppDelegate* self = gShared;
    if (!self)
        return G_SOURCE_REMOVE;
    bool mine = false;
    {
        SignalEnd& ending = Ending();
        std::lock_guard<std::mutex> lock(ending.mutex);
        if (ending.keeper == Keeper::kNone) {
            ending.keeper = Keeper::kMainThread;
            ending.changed.notify_all();
            mine = true;
        }
    }
    if (self->bTerminating) {
        if (mine)
            EndAfterWorkKept();
        return G_SOURCE_REMOVE;
    }
    // The work first, before the runs below that may take seconds to unwind. Kept already when
    // this thread was held (by the thread that had the gate meanwhile): the end then comes a
    // second after that.
    if (mine) {
        self->KeepWork();
        EndAfterWorkKept();
    }
    // A signal to quit is not a question.
    self->QuitWithoutAsking();
    return G_SOURCE_REMOVE;
}

void LAppDelegate::QuitWithoutAsking()
{
    // Inside a wait or a modal run the window must not go under the callers up the stack: those
    // runs end first (StopAll answers them all), the quitting follows once they have unwound.
    if (LModalLoop::Busy()) {
        if (!fQuitLater.IsArmed()) {
            fQuitAskedAt = LRunLoop::NowMs();
            LModalLoop::StopAll(LFourCC("not!"));
            fQuitLater.Arm(10);
        }
        return;
    }
    handleAppleEvent(Event("quit"));
    terminate();
}

void LAppDelegate::KeepWorkElsewhere()
{
    pthread_setname_np(pthread_self(), "Signalsparande");
    SignalEnd& ending = Ending();
    const auto taken = [&] { return ending.keeper != Keeper::kNone; };
    {
        std::unique_lock<std::mutex> lock(ending.mutex);
        if (ending.changed.wait_for(lock, std::chrono::milliseconds(kMainThreadTurnMs), taken))
            return;
    }
    // The main thread is held. Once it is parked or paints (MainThreadGate.h) it changes nothing
    // while the work is kept from here; held elsewhere, it takes the signal when it is free.
    while (!platform::system::MainThreadGate::Take(kGateLookMs)) {
        std::lock_guard<std::mutex> lock(ending.mutex);
        if (taken())
            return;
    }
    bool mine = false;
    {
        std::lock_guard<std::mutex> lock(ending.mutex);
        if (!taken()) {
            ending.keeper = Keeper::kOtherThread;
            mine = true;
        }
    }
    if (mine) {
        LAppDelegate* self = gShared;
        if (self && !self->bTerminating && self->pMainDialog)
            if (auto keep = LAppDelegateHooksGet().keepWorkElsewhere)
                keep(*self->pMainDialog);
        EndAfterWorkKept();
    }
    platform::system::MainThreadGate::Give();
}

void LAppDelegate::KeepWork()
{
    if (!pMainDialog)
        return;
    if (auto keep = LAppDelegateHooksGet().keepWork)
        keep(*pMainDialog);
}

void LAppDelegate::DisplayLost()
{
    LAppDelegate* self = gShared;
    if (!self || !self->pMainDialog)
        return;
    if (auto lost = LAppDelegateHooksGet().displayLost)
        lost(*self->pMainDialog);
}

void LAppDelegate::QuitLater(LRunLoopTimer* timer, void* data)
{
    auto* self = static_cast<LAppDelegate*>(data);
    if (self->bTerminating)
        return;
    if (LModalLoop::Busy() && LRunLoop::NowMs() - self->fQuitAskedAt < kQuitWaitLimitMs) {
        LModalLoop::StopAll(LFourCC("not!"));
        timer->Arm(10);
        return;
    }
    self->handleAppleEvent(Event("quit"));
    self->terminate();
}

void LAppDelegate::applicationWillFinishLaunching()
{
    LAppDelegateHooks& hooks = LAppDelegateHooksGet();
    if (hooks.install && !hooks.install()) {
        terminate();
        return;
    }
    if (hooks.createMainWindow)
        pMainDialog = hooks.createMainWindow();
    // No window tabbing exists here; nothing to turn off.
}

void LAppDelegate::applicationDidFinishLaunching()
{
    if (!pMainDialog)
        return;
    LAppDelegateHooks& hooks = LAppDelegateHooksGet();
    if (hooks.mainWindowInit && !hooks.mainWindowInit(*pMainDialog, *this)) {
        terminate();
        return;
    }
    if (hooks.showMainWindow)
        hooks.showMainWindow(*pMainDialog);
    else if (LMacWindowManager* manager = pMainDialog->GetWindowManager())
        manager->showWindow();
    WatchMainWindowClose();
}

void LAppDelegate::WatchMainWindowClose()
{
    LNativeWindow* native = pMainDialog ? pMainDialog->GetNativeWindow() : nullptr;
    if (!native || !native->Gtk())
        return;
    // Its X window destroyed by another program (a tool's or a window manager's forced close):
    // no window is left to ask about the unsaved work in, as its close button would. The work is
    // kept at once, while the window's views still stand, the window is closed without a question
    // and the application ends as at the session's end.
    g_signal_connect(native->Gtk(), "destroy-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
            LAppDelegate* d = LAppDelegate::Shared();
            LNativeWindow* window = LNativeWindow::FromGtk(GTK_WINDOW(widget));
            if (!d || !window)
                return FALSE;
            if (!d->bTerminating && !d->bMainWindowDestroyed) {
                d->bMainWindowDestroyed = true;
                d->KeepWork();
            }
            window->Close();
            return TRUE;
        }),
        nullptr);
    // Once the main window is gone the application ends with it.
    g_signal_connect(native->Gtk(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
        g_idle_add(
            [](gpointer) -> gboolean {
                LAppDelegate* d = LAppDelegate::Shared();
                if (d && d->bRunning && d->applicationShouldTerminateAfterLastWindowClosed()) {
                    if (d->bMainWindowDestroyed)
                        d->QuitWithoutAsking();
                    else
                        d->terminate();
                }
                return G_SOURCE_REMOVE;
            },
            nullptr);
    }),
        nullptr);
}

bool LAppDelegate::applicationShouldTerminateAfterLastWindowClosed() const
{
    if (!pMainDialog)
        return true;
    LView* content = pMainDialog->GetContentView();
    if (!content || !(content->Superview() || content->Window()))
        return true;
    return pMainDialog->IsClosed();
}

void LAppDelegate::applicationWillTerminate()
{
    // What the application put on the clipboard outlives it (the clipboard manager keeps it).
    LUiClipboard::Store();
    char value[kLStringShortSize] = "";
    _LUserSettingGetString("Settings", "ContinueInstallAtExit", "", value);
    if (value[0] && value[0] != '0') {
        if (auto dock = LAppDelegateHooksGet().addToDock) {
            char bundle[kLStringShortSize] = "";
            LGetBundleFolder(bundle, sizeof bundle);
            dock(bundle);
        }
        LUserSettingSetString("Settings", "ContinueInstallAtExit", "0");
    }
    if (LCocoaWindow* main = pMainDialog) {
        pMainDialog = nullptr;
        delete main;
    }
}

void LAppDelegate::applicationWillHide()
{
    if (!pMainDialog)
        return;
    pMainDialog->BubbleTipHide();
    pMainDialog->EvHide();
}

void LAppDelegate::applicationWillUnhide()
{
    if (pMainDialog)
        pMainDialog->EvShow();
}

void LAppDelegate::handleAppleEvent(const LAppleEvent& event)
{
    if (!pMainDialog) {
        if (event.id == "quit")
            terminate();
        return;
    }
    if (auto handler = LAppDelegateHooksGet().appleEvent)
        handler(*pMainDialog, event);
    else if (event.id == "quit")
        terminate();
}
