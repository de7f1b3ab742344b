// Refusals of the display once the program takes them: a request naming a window that is gone,
// whose refusal arrives while one of GDK's error traps is set (the answer to a request inside the
// trap reads it in), is told and passed over; GDK's own handler, in place then, would end the
// program over a refusal its trap does not cover. The refusal of a request the trap covers is the
// trap's.
#include "platform/ui/LUiRefusedRequests.h"
#include "platform/ui/LUiSystem.h"

#include <gtest/gtest.h>

// After the test framework: Xlib's names would stand for numbers in it.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

TEST(RefusedRequests, ARefusalArrivingInsideOneOfGdksTrapsIsPassedOver)
{
    if (!LUiInit())
        GTEST_SKIP() << "no display";
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(display));
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(x, gone);
    // Refused, its answer not waited for: no trap covers it.
    XMapWindow(x, gone);
    gdk_x11_display_error_trap_push(display);
    XUnmapWindow(x, gone);
    XSync(x, False);
    const int trapped = gdk_x11_display_error_trap_pop(display);
    EXPECT_EQ(trapped, BadWindow) << "the trap did not get the refusal it covers";
    // Still here, and the display still answers.
    XSync(x, False);
    gdk_x11_display_error_trap_push(display);
    XMapWindow(x, gone);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(display), BadWindow);
}
