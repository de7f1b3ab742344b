// What a window manager draws around the program's windows, as a window expects it before it
// shows: the largest size a window is given on its screen counts the frame of the last window of
// its own kind that was framed. Openbox frames a box of a fixed size without the grip along the
// bottom edge of a resizable window.
// VT_WINDOW_MANAGER: runs a second time with openbox managing the screen (the test needs one).
#include "platform/ui/UI.h"
#include "support/ProgramRun.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

// After the test's own headers: X11's macros (None, Bool) stand in their way.
#include <gdk/gdkx.h>

namespace {

LNativeWindow* MakeWindow(unsigned style)
{
    auto* window = new LNativeWindow(LUiRect { 40, 40, 300, 200 }, style, false);
    auto* content = new LView;
    window->SetContentView(content);
    content->Release();
    return window;
}

// The largest content a window of that kind expects before it shows, and the one it gets once
// the window manager has framed it.
struct Largest {
    LUiSize expected, framed;
    LUiEdges edges;
};

// deaf: the window never hears that the window manager showed it (closed before that news
// came, as on a busy machine).
Largest ShowAndClose(unsigned style, bool deaf = false)
{
    Largest out;
    LNativeWindow* window = MakeWindow(style);
    out.expected = window->LargestContentSize();
    if (deaf)
        g_signal_handlers_block_matched(window->Gtk(),
            GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
            g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, nullptr, nullptr, window);
    EXPECT_TRUE(uitest::ShowAndWait(window));
    // The frame's extents come from the window manager once it has framed the window.
    uitest::PumpUntil([&] { return window->DecorationEdges().top > 0; });
    uitest::PumpUntilIdle();
    out.edges = window->DecorationEdges();
    out.framed = window->LargestContentSize();
    window->Close();
    window->Release();
    uitest::PumpUntilIdle();
    return out;
}

} // namespace

TEST(WindowFrames, EachKindOfWindowExpectsTheFrameOfItsKind)
{
    if (!uitest::Init())
        GTEST_SKIP() << "no display";
    if (!programrun::WindowManagerRuns())
        GTEST_SKIP() << "without a window manager nothing stands around a window";
    const unsigned resizable = kLUiWindowTitled | kLUiWindowClosable | kLUiWindowResizable;
    const unsigned fixed = kLUiWindowTitled | kLUiWindowClosable;
    const Largest first = ShowAndClose(resizable);
    const Largest box = ShowAndClose(fixed);
    // Openbox draws a grip along a resizable window's bottom edge: the frames differ.
    ASSERT_GT(first.edges.bottom, box.edges.bottom);
    // After the fixed-size box, a resizable window expects what stands around a resizable one.
    const Largest second = ShowAndClose(resizable);
    EXPECT_EQ(second.expected.width, second.framed.width);
    EXPECT_EQ(second.expected.height, second.framed.height);
    // And a box what stands around a box.
    const Largest another = ShowAndClose(fixed);
    EXPECT_EQ(another.expected.height, another.framed.height);
}

// A window closed before it heard that it was shown leaves its frame to the next of its kind.
TEST(WindowFrames, AWindowClosedBeforeItHeardItWasShownLeavesItsFrame)
{
    if (!uitest::Init())
        GTEST_SKIP() << "no display";
    if (!programrun::WindowManagerRuns())
        GTEST_SKIP() << "without a window manager nothing stands around a window";
    const unsigned resizable = kLUiWindowTitled | kLUiWindowClosable | kLUiWindowResizable;
    ShowAndClose(resizable, true);
    const Largest next = ShowAndClose(resizable);
    EXPECT_EQ(next.expected.width, next.framed.width);
    EXPECT_EQ(next.expected.height, next.framed.height);
}

// A maximised window the program gives a size and then unmaximises (a dialog maximised by the
// window manager as it showed, laid out for another text size) takes the program's size, not the
// one the window manager puts back from before the maximising, whether or not GTK laid the
// window out while it was still maximised, and also when that size comes after the program's.
TEST(WindowFrames, AWindowUnmaximisedByTheProgramTakesTheSizeItWasGiven)
{
    if (!uitest::Init())
        GTEST_SKIP() << "no display";
    if (!programrun::WindowManagerRuns())
        GTEST_SKIP() << "without a window manager nothing maximises a window";
    LNativeWindow* window = MakeWindow(kLUiWindowTitled | kLUiWindowClosable | kLUiWindowResizable);
    ASSERT_TRUE(uitest::ShowAndWait(window));
    window->Zoom();
    ASSERT_TRUE(uitest::PumpUntil([&] { return window->IsZoomed(); }));
    uitest::PumpUntilIdle();
    // The size given while GTK still takes the window as maximised, laid out before it is not.
    window->SetContentSize(420, 330);
    uitest::PumpUntilIdle();
    const unsigned long xid
        = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window->Gtk())));
    // Once it has that size, the size from before the maximising is put back late, as a window
    // manager on a busy machine does.
    struct Late {
        unsigned long xid;
        bool sent = false;
    } late { xid };
    const gulong heard = g_signal_connect(window->Gtk(), "configure-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer data) -> gboolean {
            auto* late = static_cast<Late*>(data);
            if (!late->sent && e->width == 420 && e->height == 330) {
                late->sent = true;
                Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
                XResizeWindow(display, late->xid, 600, 450);
                XFlush(display);
            }
            return FALSE;
        }),
        &late);
    window->Zoom();
    // Until the window manager and GTK both have the window at that size (GTK tells the size it
    // was asked for before the window has it).
    int width = 0, height = 0;
    const auto sized = [&] {
        return !window->IsZoomed() && uitest::XGeometry(xid, width, height) && width == 420
            && height == 330 && window->ContentSize().width == 420
            && window->ContentSize().height == 330;
    };
    EXPECT_TRUE(uitest::PumpUntil(sized)) << "the window stayed " << width << " x " << height;
    uitest::PumpUntilIdle();
    EXPECT_TRUE(uitest::PumpUntil(sized))
        << "the window went back to " << width << " x " << height << ", its content "
        << window->ContentSize().width << " x " << window->ContentSize().height;
    EXPECT_TRUE(late.sent);
    g_signal_handler_disconnect(window->Gtk(), heard);
    window->Close();
    window->Release();
    uitest::PumpUntilIdle();
}
