#include "platform/ui/LFrameTextHold.h"

#include "platform/system/TextLock.h"

#include <gdk/gdk.h>

namespace {

// The hold of the frame being painted (main thread only).
platform::system::TextLock* gHold = nullptr;
bool gInstalled = false;

struct Hook {
    const char* signal;
    bool take;
    guint id = 0;
    gulong hook = 0;
};
// The frame's phases in their order; a frame frozen between two of them (waiting for the
// compositor) goes on in a later turn of the loop, whose wait let go of the hold: each phase
// takes it again.
Hook gHooks[] = {
    { "before-paint", true },
    { "update", true },
    { "layout", true },
    { "paint", true },
    { "after-paint", false },
};

gboolean OnPhase(GSignalInvocationHint*, guint, const GValue*, gpointer data)
{
    if (static_cast<const Hook*>(data)->take) {
        if (!gHold)
            gHold = new platform::system::TextLock;
    } else {
        LFrameTextHoldLetGo();
    }
    return TRUE;
}

} // namespace

void LFrameTextHoldInstall()
{
    if (gInstalled)
        return;
    gInstalled = true;
    gpointer type = g_type_class_ref(GDK_TYPE_FRAME_CLOCK);
    for (Hook& hook : gHooks) {
        hook.id = g_signal_lookup(hook.signal, GDK_TYPE_FRAME_CLOCK);
        if (hook.id)
            hook.hook = g_signal_add_emission_hook(hook.id, 0, OnPhase, &hook, nullptr);
    }
    g_type_class_unref(type);
}

void LFrameTextHoldRemove()
{
    if (!gInstalled)
        return;
    for (Hook& hook : gHooks) {
        if (hook.hook)
            g_signal_remove_emission_hook(hook.id, hook.hook);
        hook.hook = 0;
    }
    gInstalled = false;
    LFrameTextHoldLetGo();
}

void LFrameTextHoldLetGo()
{
    delete gHold;
    gHold = nullptr;
}

LFrameTextHoldSuspended::LFrameTextHoldSuspended()
    : fHeld(gHold != nullptr)
{
    LFrameTextHoldLetGo();
}

LFrameTextHoldSuspended::~LFrameTextHoldSuspended()
{
    if (fHeld && !gHold && gInstalled)
        gHold = new platform::system::TextLock;
}
