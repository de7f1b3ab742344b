#include "platform/ui/LUiRefusedRequests.h"

#include <cstdio>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <dlfcn.h>
#include <gdk/gdkx.h>
#endif

#ifdef GDK_WINDOWING_X11
namespace {

// The display whose refusals are taken here; null until they are.
Display* gDisplay = nullptr;

// A trap of GDK's: while one is set, GDK puts its own handler in place (XSetErrorHandler), and its
// outermost trap covers every request from the first one made after that; once the last is taken
// away, GDK puts back what it found. A refusal of a request its traps cover is GDK's (it notes it
// for the trap); a refusal of an earlier request that comes in meanwhile is not, and GDK would end
// the program over it. So GDK's handler is only noted (the one Xlib calls stays RequestRefused),
// with the requests the trap covers: from gTrapFrom on while gTrapSet, else up to gTrapTo (an
// answer to a request of a trap already taken away may still come; of the traps taken away only
// the last is kept, and a late refusal of an earlier one is told instead).
XErrorHandler gTrapHandler = nullptr;
unsigned long gTrapFrom = 0;
unsigned long gTrapTo = 0;
bool gTrapSet = false;

bool SerialBefore(unsigned long a, unsigned long b)
{
    return long(a - b) < 0;
}

bool TrapCovers(Display* display, unsigned long serial)
{
    if (!gTrapHandler)
        return false;
    // GDK passes over a display it did not open.
    if (display != gDisplay)
        return gTrapSet;
    return !SerialBefore(serial, gTrapFrom) && (gTrapSet || SerialBefore(serial, gTrapTo));
}

// The handler Xlib calls for every refusal once they are taken.
int RequestRefused(Display* display, XErrorEvent* error)
{
    if (TrapCovers(display, error->serial))
        return gTrapHandler(display, error);
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    const char* program = g_get_prgname();
    std::fprintf(stderr,
        "%s: Skärmen vägrade begäran %d.%d (%s, resurs 0x%lx); programmet fortsätter.\n",
        program ? program : "vorantel", error->request_code, error->minor_code, text,
        error->resourceid);
    return 0;
}

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);

SetErrorHandler RealSetErrorHandler()
{
    static const auto real
        = reinterpret_cast<SetErrorHandler>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    return real;
}

} // namespace

// Xlib's own, taken in front of it: GDK sets its handler through it at its first trap and puts
// back RequestRefused at its last. Calls before the refusals are taken go straight through.
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler)
{
    if (!gDisplay) {
        SetErrorHandler real = RealSetErrorHandler();
        return real ? real(handler) : nullptr;
    }
    XErrorHandler previous = gTrapSet ? gTrapHandler : RequestRefused;
    if (handler && handler != RequestRefused) {
        if (!gTrapSet)
            gTrapFrom = NextRequest(gDisplay);
        gTrapHandler = handler;
        gTrapSet = true;
    } else if (gTrapSet) {
        gTrapTo = NextRequest(gDisplay);
        gTrapSet = false;
    }
    return previous;
}

void LUiTakeRefusedRequests(GdkDisplay* display)
{
    if (gDisplay || !display || !GDK_IS_X11_DISPLAY(display))
        return;
    SetErrorHandler real = RealSetErrorHandler();
    if (!real)
        return;
    // GDK set its own handler when it opened the display.
    real(RequestRefused);
    gDisplay = GDK_DISPLAY_XDISPLAY(display);
}

bool LUiWindowOrigin(GdkWindow* window, int& x, int& y)
{
    GdkDisplay* display = gdk_window_get_display(window);
    if (!GDK_IS_X11_DISPLAY(display)) {
        gdk_window_get_origin(window, &x, &y);
        return true;
    }
    gdk_x11_display_error_trap_push(display);
    gdk_window_get_origin(window, &x, &y);
    // The question waited for its answer: a refusal has come in by now.
    return gdk_x11_display_error_trap_pop(display) == Success;
}

#else

void LUiTakeRefusedRequests(GdkDisplay*)
{
}

bool LUiWindowOrigin(GdkWindow* window, int& x, int& y)
{
    gdk_window_get_origin(window, &x, &y);
    return true;
}

#endif
