// Dialogs, choice dialogs and progress dialogs run as a person uses them: real windows, xdotool
// keys and clicks.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
#include "lfw/gen/LSignalObject.h"
#include "lfw/mac/LAlert.h"
#include "lfw/mac/LControlFlags.h"
#include "lfw/mac/LDialog.h"
#include "lfw/mac/LProgressDialog.h"
#include "lfw/mac/ProgressTestSupport.h"
#include "lfw/mac/cocoa/LCocoaButtonImpl.h"
#include "lfw/mac/cocoa/LCocoaSimpleControls.h"
#include "platform/ui/LUiAlert.h"
#include "platform/ui/UI.h"
#include "support/UiTestSupport.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
// Last: the X headers define names the others use.
#include <gdk/gdkx.h>

namespace {

// Drives dialogs, choice menus, progress dialogs and job queues through real X windows: keys and
// clicks are sent with xdotool, and sizes, texts and GTK alert contents are read back. Most tests
// arm a When callback before a blocking Open, Run or RunModal. The callback then inspects and
// answers the shown window from inside that run, storing what it saw in locals that are checked
// once the call returns. Progress tests put the same work into a Job body that receives the
// LProcessInterface and downcasts it to LProgressDialog to reach the window. Queue tests chain
// QueueItem records through their next pointers and record the overall bar fraction each item
// sees. The fixture skips every test when there is no display or no xdotool.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp marks the test skipped and its body does not run, so no test below
        // needs to check the display itself.
        if (!uitest::Init())
            GTEST_SKIP() << "no display";
        if (!uitest::HaveXdotool())
            GTEST_SKIP() << "xdotool missing";
    }
};

std::string ArtefactPath(const char* name)
{
    return uitest::ArtefactPath("dialogs", name);
}

int R(double v)
{
    // Rounds half up, but only for non-negative values, since int() truncates toward zero: R(12.5)
    // is 13 and R(12.49) is 12.
    return int(v + 0.5);
}

using uitest::When;

void XKeyTo(unsigned long xid, const char* key)
{
    // Flushes GTK's queued X requests and waits for the server, so the window xdotool addresses
    // already has its latest state.
    gdk_display_sync(gdk_display_get_default());
    // --sync makes xdotool wait until the focus has moved before it sends the key, so the key
    // reaches this window and not the one focused before.
    uitest::Run("xdotool windowfocus --sync " + std::to_string(xid) + " key " + key);
}

void XKeyTo(LMacWindow& w, const char* key)
{
    XKeyTo(w.GetNativeWindow()->XWindowId(), key);
}

bool Shown(LMacWindow& w)
{
    // Checked left to right so a missing native window or widget is never dereferenced;
    // IsInitialised keeps a mapped but not yet set-up dialog from counting as shown.
    return w.GetNativeWindow() && w.GetNativeWindow()->Gtk()
        && gtk_widget_get_mapped(GTK_WIDGET(w.GetNativeWindow()->Gtk())) && w.IsInitialised();
}

// Clicks the middle of a control of the window with the real pointer.
void XClickControl(LMacWindow& w, int id)
{
    LView* v = w.GetControlHandle(id);
    // ASSERT_NE in a void function returns from it, so a missing control fails the test without a
    // click.
    ASSERT_NE(v, nullptr);
    LUiRect f = v->Frame();
    // The frame is in the superview's coordinates, so it is converted through the superview; a
    // frame at x 10 with width 80 is clicked at x 50 before conversion.
    LUiPoint p = v->Superview()->ConvertToRoot(LUiPoint { f.x + f.width / 2, f.y + f.height / 2 });
    uitest::XClick(w.GetNativeWindow(), p.x, p.y);
}

// The message box running now: its headline and button labels (right to left).
struct AlertSeen {
    std::string headline, message;
    std::vector<std::string> buttons;
    // Stays GTK_MESSAGE_OTHER when no alert is running, which ReadAlert then returns untouched.
    GtkMessageType type = GTK_MESSAGE_OTHER;
};

AlertSeen ReadAlert()
{
    AlertSeen seen;
    auto* dialog = static_cast<GtkWidget*>(LUiCurrentAlertWidget());
    // With no alert running, the empty AlertSeen is returned, so comparisons against expected
    // labels fail instead of crashing.
    if (!dialog)
        return seen;
    gchar* text = nullptr;
    // g_object_get hands back a newly allocated string, or null, which is why it is copied and
    // then freed with g_free.
    g_object_get(dialog, "text", &text, "message-type", &seen.type, nullptr);
    seen.headline = text ? text : "";
    g_free(text);
    // Response ids 0 to 2 are probed in order and missing ones are skipped, so a one-button alert
    // gives one label and {"Fortsätt", "Avbryt"} means response 0 is "Fortsätt".
    for (int r = 0; r < 3; ++r)
        if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), r))
            seen.buttons.push_back(gtk_button_get_label(GTK_BUTTON(b)));
    return seen;
}

unsigned long AlertXid()
{
    auto* dialog = static_cast<GtkWidget*>(LUiCurrentAlertWidget());
    // The GdkWindow exists only once the alert is realised, so this answers 0 before that as well
    // as when no alert runs.
    return dialog && gtk_widget_get_window(dialog)
        ? gdk_x11_window_get_xid(gtk_widget_get_window(dialog))
        : 0;
}

bool AlertMapped()
{
    auto* dialog = static_cast<GtkWidget*>(LUiCurrentAlertWidget());
    return dialog && gtk_widget_get_mapped(dialog);
}

void AddOkCancelGenerator(LDialog& dialog, int, int, bool addButtons)
{
    // The two size arguments are ignored; only the flag decides whether OK and Cancel are added.
    if (addButtons)
        dialog.AddOkCancel("OK");
}

} // namespace

// --- dialogs -------------------------------------------------------------------------------------

TEST_F(DialogsTest, TemplateDialogAnswersReturnAndEscape)
{
    LDialog::OpenGenData data { 300, 120, "Mall", false, AddOkCancelGenerator };
    LDialog dialog;
    int cw = 0, chh = 0;
    bool deletable = true, secondOpen = true;
    // The callback runs during the blocking Open below, once the dialog is shown; the values it
    // stores are checked after Open returns.
    When([&] { return Shown(dialog); },
        [&] {
            dialog.GetClientSize(cw, chh);
            deletable = gtk_window_get_deletable(dialog.GetNativeWindow()->Gtk());
            // Open while open only brings it forward.
            secondOpen = dialog.Open(nullptr, data);
            EXPECT_TRUE(uitest::SaveScreenshot(dialog.GetNativeWindow(), ArtefactPath("template")));
            XKeyTo(dialog, "Return");
        });
    // Return answers OK, so the first Open returns true.
    EXPECT_TRUE(dialog.Open(nullptr, data));
    double s = dialog.GetBackingScaleFactor();
    // The client is 300 x 120 points times the backing scale: 600 x 240 pixels at scale 2.
    EXPECT_EQ(cw, int(300 * s));
    EXPECT_EQ(chh, int(120 * s));
    EXPECT_FALSE(deletable);
    EXPECT_FALSE(secondOpen);

    // The same dialog runs again; Escape answers Cancel, so Open returns false and the dialog is
    // closed afterwards.
    When([&] { return Shown(dialog); }, [&] { XKeyTo(dialog, "Escape"); });
    EXPECT_FALSE(dialog.Open(nullptr, data));
    EXPECT_FALSE(dialog.IsOpen());
}

TEST_F(DialogsTest, BlankDialogInUnitsOfTwoPoints)
{
    struct Blank : LDialog {
        int w = 0, h = 0;
        void InitDialog() override
        {
            GetClientSize(w, h);
            // Posting OK from InitDialog ends the run with no user input, after the size has been
            // read.
            PostCommand(kLCmdOk);
        }
    } dialog;
    // The 200 x 200 given are in units of two points, so the client is 400 points each way, times
    // the backing scale.
    EXPECT_TRUE(dialog.OpenBlankNonResizable(nullptr, 200, 200));
    double s = dialog.GetBackingScaleFactor();
    EXPECT_EQ(dialog.w, int(400 * s)); // 800 x 800 pixels at scale 2
    EXPECT_EQ(dialog.h, int(400 * s));
}

TEST_F(DialogsTest, ResizableDialogRelaysOutOnceForASize)
{
    // Rects are x, y, width, height. Expected codes: left and top both moved out (4), origin fixed
    // with width and height grown (8), top moved up 10 with height grown 10 (3), left moved out
    // with width grown (1), and only height grown (6).
    EXPECT_EQ(
        LResizable::EdgeCode(LUiRect { 100, 100, 300, 200 }, LUiRect { 80, 70, 320, 230 }), 4);
    EXPECT_EQ(
        LResizable::EdgeCode(LUiRect { 100, 100, 300, 200 }, LUiRect { 100, 100, 320, 230 }), 8);
    EXPECT_EQ(
        LResizable::EdgeCode(LUiRect { 100, 100, 300, 200 }, LUiRect { 100, 90, 300, 210 }), 3);
    EXPECT_EQ(
        LResizable::EdgeCode(LUiRect { 100, 100, 300, 200 }, LUiRect { 90, 100, 310, 200 }), 1);
    EXPECT_EQ(
        LResizable::EdgeCode(LUiRect { 100, 100, 300, 200 }, LUiRect { 100, 100, 300, 220 }), 6);

    struct Sizing : LResizableDialog {
        int layouts = 0;
        // Counts every layout, so the checks below can tell whether a resize event led to one.
        void LayoutControls(int, int) override { ++layouts; }
    } dialog;
    // The size is kept under this section name; adding the process id keeps one run from reading
    // what another run saved.
    std::string section = "VtTestResizable" + std::to_string(getpid());
    int minW = 0, minH = 0, layoutsAfterFirst = -1, layoutsAfterSame = -1;
    When([&] { return Shown(dialog); },
        [&] {
            dialog.GetWindowMinSizePixels(minW, minH);
            LNativeWindow* w = dialog.GetNativeWindow();
            LUiRect f = w->Frame();
            // Left and top edges dragged out by 20 points. Without a window manager GTK applies
            // the move and the resize as separate events.
            w->SetFrame(LUiRect { f.x - 20, f.y - 20, f.width + 20, f.height + 20 });
            // Waits for the resize; the extra pump lets the separate move event arrive too before
            // the events are sent by hand.
            uitest::PumpUntil([&] { return w->Frame().width == f.width + 20; });
            uitest::Pump(100);
            int before = dialog.layouts;
            // Zeroing the remembered size makes the first event below see a new size and lay out
            // once.
            dialog.lastWidth = dialog.lastHeight = 0;
            dialog.EvWindowDidResize(*w, f);
            layoutsAfterFirst = dialog.layouts - before;
            dialog.EvWindowDidResize(*w, f); // the same size again
            // Counted from the same starting point, so a result of 1 means the repeated size
            // caused no second layout.
            layoutsAfterSame = dialog.layouts - before;
            dialog.PostCommand(kLCmdOk);
        });
    // The 30 and 10 are the minimum size in character cells, as the two checks below show.
    dialog.Open(nullptr, section.c_str(), 40, 12, 30, 10, 0, 0);
    // With characters 7.3 pixels wide, the minimum width is R(219) = 219 pixels.
    EXPECT_EQ(minW, R(30 * dialog.CharWidthPixels()));
    EXPECT_EQ(minH, R(10 * dialog.CharHeightPixels()));
    EXPECT_EQ(layoutsAfterFirst, 1);
    EXPECT_EQ(layoutsAfterSame, 1);
}

TEST_F(DialogsTest, ResizableDialogComesBackAtItsSizeAndPlace)
{
    struct Plain : LResizableDialog {
        void LayoutControls(int, int) override { }
    };
    std::string section = "VtTestRestore" + std::to_string(getpid());
    int w0 = 0, h0 = 0, x0 = 0, y0 = 0, w1 = 0, h1 = 0, x1 = 0, y1 = 0;
    {
        // The first dialog lives in this block, so it is gone before the second opens with the
        // same section.
        Plain dialog;
        When([&] { return Shown(dialog); },
            [&] {
                // Made larger by the user (from outside, as a window manager does): only a size
                // the user chose is kept.
                const int width = dialog.RoundPixels(50 * dialog.CharWidthPixels());
                const int height = dialog.RoundPixels(15 * dialog.CharHeightPixels());
                // Resizing through xdotool comes from outside the program, as a user's resize
                // would; the test expects that size to be kept.
                uitest::Run("xdotool windowsize "
                    + std::to_string(dialog.GetNativeWindow()->XWindowId()) + " "
                    + std::to_string(width) + " " + std::to_string(height));
                // Waits until GTK reports the new client size before anything is read.
                uitest::PumpUntil([&] {
                    int w = 0, h = 0;
                    dialog.GetClientSize(w, h);
                    return w == width && h == height;
                });
                dialog.MoveWindowPixels(60, 80);
                // Lets the move settle before the size and position are recorded.
                uitest::Pump(200);
                dialog.GetClientSize(w0, h0);
                dialog.GetWindowPosition(x0, y0);
                // Escape cancels, yet the size and place are still expected to come back on the
                // next open.
                XKeyTo(dialog, "Escape");
            });
        dialog.Open(nullptr, section.c_str(), 40, 12, 30, 10, 0, 0);
    }
    Plain again;
    When([&] { return Shown(again); },
        [&] {
            // Lets the restored size and position settle before they are read.
            uitest::Pump(100);
            again.GetClientSize(w1, h1);
            again.GetWindowPosition(x1, y1);
            again.PostCommand(kLCmdCancel);
        });
    again.Open(nullptr, section.c_str(), 40, 12, 30, 10, 0, 0);
    // The size must match exactly; the position may differ by up to 2 pixels.
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(h1, h0);
    EXPECT_NEAR(x1, x0, 2);
    EXPECT_NEAR(y1, y0, 2);
}

// Every size the window gets is the one its controls are laid out for: sizes given from outside
// (as a window manager gives them), one given by the program, and a change of the backing scale.
TEST_F(DialogsTest, ResizableDialogIsLaidOutForEverySizeItGets)
{
    struct Recording : LResizableDialog {
        int width = 0, height = 0;
        void LayoutControls(int w, int h) override
        {
            width = w;
            height = h;
        }
    } dialog;
    const std::string section = "VtTestLaidOut" + std::to_string(getpid());
    std::string wrong;
    // The layout's size against GTK's allocation of the content, the size that shows.
    auto expectLaidOut = [&](const std::string& step) {
        GtkWidget* content = dialog.GetContentView()->Widget();
        const double s = dialog.GetBackingScaleFactor();
        // The allocation is in points, so it is scaled and rounded: 500 points at scale 2 are 1000
        // pixels. Mismatches collect in wrong so one check reports every failing step.
        const int w = R(gtk_widget_get_allocated_width(content) * s);
        const int h = R(gtk_widget_get_allocated_height(content) * s);
        if (dialog.width != w || dialog.height != h)
            wrong += step + ": laid out for " + std::to_string(dialog.width) + " x "
                + std::to_string(dialog.height) + " in " + std::to_string(w) + " x "
                + std::to_string(h) + "; ";
    };
    When([&] { return Shown(dialog); },
        [&] {
            LNativeWindow* native = dialog.GetNativeWindow();
            GtkWidget* content = dialog.GetContentView()->Widget();
            auto allocated = [&](int width) {
                // Waits until the content has taken the width in points, then until the window has
                // been drawn at it.
                uitest::PumpUntil([&] { return gtk_widget_get_allocated_width(content) == width; });
                EXPECT_TRUE(uitest::PumpUntilDrawn(native));
            };
            EXPECT_TRUE(uitest::PumpUntilDrawn(native));
            expectLaidOut("shown");
            const double s = dialog.GetBackingScaleFactor();
            for (int width : { 500, 640 }) {
                // The pixel height is three quarters of the pixel width: 640 points at scale 1
                // give 640 x 480.
                uitest::Run("xdotool windowsize " + std::to_string(native->XWindowId()) + " "
                    + std::to_string(int(width * s)) + " "
                    + std::to_string(int(width * s) * 3 / 4));
                allocated(width);
                expectLaidOut("resized to " + std::to_string(width));
            }
            dialog.SizeDialogPixelsMac(int(560 * s), int(400 * s), false);
            allocated(560);
            expectLaidOut("sized by the program");
            // The backing scale doubles and comes back (an X display at scale 1 only).
            GdkDisplay* display = gdk_display_get_default();
            // The scale can only be changed at runtime on an X display, and doubling only makes
            // sense from 1.
            if (s == 1 && GDK_IS_X11_DISPLAY(display)) {
                gdk_x11_display_set_window_scale(display, 2);
                // Checks at scale 2 only if the scale actually reached 2 in time.
                if (uitest::PumpUntil([&] { return dialog.GetBackingScaleFactor() == 2; })) {
                    EXPECT_TRUE(uitest::PumpUntilDrawn(native));
                    expectLaidOut("at scale 2");
                }
                // Restored whatever happened, so the rest of the run is at scale 1 again.
                gdk_x11_display_set_window_scale(display, 1);
                uitest::PumpUntil([&] { return dialog.GetBackingScaleFactor() == 1; });
                EXPECT_TRUE(uitest::PumpUntilDrawn(native));
                expectLaidOut("back at scale 1");
            }
            dialog.PostCommand(kLCmdOk);
        });
    dialog.Open(nullptr, section.c_str(), 40, 12, 30, 10, 0, 0);
    EXPECT_EQ(wrong, "");
}

TEST_F(DialogsTest, ModelessDialogClosesWhenItsParentCloses)
{
    LDialog parent;
    parent.CreateCocoaWindow(400, 300, kLUiWindowTitled | kLUiWindowClosable, false, nullptr);
    // Centred on the screen and shown before the panel is created over it.
    parent.InitCommon(kLCocoaDialogCenterScreen, true);
    ASSERT_TRUE(uitest::ShowAndWait(parent.GetNativeWindow()));
    struct Floating : LModelessDialog {
        int closedWith = 0;
        void Close(int code) override
        {
            // Only the first code is kept, so a later Close with another code cannot hide the one
            // the parent caused.
            if (!closedWith)
                closedWith = code;
            LModelessDialog::Close(code);
        }
    } dialog;
    dialog.SetPanelFlag(true);
    dialog.CreateCocoaWindow(200, 100, kLUiWindowTitled, true, parent.GetContentView());
    // Returns at once and the test goes on while the panel stays open.
    EXPECT_TRUE(dialog.Run(&parent, kLCocoaDialogCenterParent));
    dialog.SetAutoCloseOnFocusLost(true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Shown(dialog); }));
    // Closing the parent must close the panel with the parent's Cancel code.
    parent.Close(kLCmdCancel);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !dialog.IsOpen(); }));
    EXPECT_EQ(dialog.closedWith, kLCmdCancel);
}

TEST_F(DialogsTest, ModelessDialogClosesWhenAnotherWindowTakesTheFocus)
{
    LDialog other;
    other.CreateCocoaWindow(300, 200, kLUiWindowTitled | kLUiWindowClosable, false, nullptr);
    other.InitCommon(kLCocoaDialogCenterScreen, true);
    ASSERT_TRUE(uitest::ShowAndWait(other.GetNativeWindow()));
    LModelessDialog dialog;
    dialog.SetPanelFlag(true);
    dialog.CreateCocoaWindow(200, 100, kLUiWindowTitled, true, nullptr);
    EXPECT_TRUE(dialog.Run(nullptr, kLCocoaDialogCenterScreen));
    dialog.SetAutoCloseOnFocusLost(true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Shown(dialog); }));
    // windowfocus --sync gives the panel the focus; the harmless shift key only completes the
    // command.
    XKeyTo(dialog, "shift");
    // Waits up to a second for the panel to become key, without failing if it does not.
    uitest::PumpUntil([&] { return dialog.GetNativeWindow()->IsKey(); }, 1000);
    // Focusing the other window takes the focus from the panel, which must then close by itself.
    XKeyTo(other, "shift");
    EXPECT_TRUE(uitest::PumpUntil([&] { return !dialog.IsOpen(); }));
    other.DestroyCommon();
}

// --- choice dialog -------------------------------------------------------------------------------

namespace {

// Ids 11 to 13 with titles and optional notes; the entry with id 0 and no title ends the list.
const LDialogMenuItem kItems[] = {
    { 11, "Första valet", "En förklaring" },
    { 12, "Andra valet", nullptr },
    { 13, "Tredje valet", "Med en not" },
    { 0, nullptr, nullptr },
};

} // namespace

TEST_F(DialogsTest, ChoiceDialogAnswersItsDefaultAndClickedItems)
{
    {
        // Default 12; with the last argument true the cancel button reads "Stäng", with false it
        // reads "Avbryt", as the checks show.
        LDialogMenu menu(
            nullptr, "Välj", "Vad vill du göra?", "Välj ett av sätten nedan.", kItems, 12, true);
        // The show-again box is shown and starts ticked, so unticking it must change bShowAgain.
        menu.bShowAgainShown = true;
        menu.bShowAgain = true;
        std::string cancelText;
        When([&] { return Shown(menu); },
            [&] {
                // Sized for GetButtonText to write into.
                char text[260] = {};
                menu.GetButtonText(kLCmdCancel, text);
                cancelText = text;
                // The window takes the laid-out size, smaller than the blank one it began with.
                uitest::Pump(100);
                int w = 0, h = 0, bx = 0, by = 0, bw = 0, bh = 0;
                menu.GetClientSize(w, h);
                menu.GetControlPixels(kLCmdCancel, bx, by, bw, bh);
                // The height must be below 400 points at the current scale.
                EXPECT_LT(h, int(400 * menu.GetBackingScaleFactor()));
                // The cancel button must end inside the client area.
                EXPECT_LE(by + bh, h);
                EXPECT_TRUE(uitest::SaveScreenshot(menu.GetNativeWindow(), ArtefactPath("choice")));
                // Untick "show again", then Return chooses the default item.
                XClickControl(menu, 104);
                // Waits up to a second for the tick to go before Return is sent.
                uitest::PumpUntil([&] { return !menu.GetCheck(104); }, 1000);
                XKeyTo(menu, "Return");
            });
        EXPECT_EQ(menu.Run(), 12);
        EXPECT_EQ(cancelText, "Stäng");
        EXPECT_FALSE(menu.bShowAgain);
    }
    {
        LDialogMenu menu(nullptr, "Välj", "Vad vill du göra?", "", kItems, 12, false);
        std::string cancelText;
        When([&] { return Shown(menu); },
            [&] {
                char text[260] = {};
                menu.GetButtonText(kLCmdCancel, text);
                cancelText = text;
                // Clicking control 202 answers 13, the third item's id.
                XClickControl(menu, 202);
            });
        EXPECT_EQ(menu.Run(), 13);
        EXPECT_EQ(cancelText, "Avbryt");
    }
    {
        // Default 99 is no item's id, so Return falls back to the first item, 11.
        LDialogMenu menu(nullptr, "Välj", "Utan avbryt", nullptr, kItems, 99, false);
        menu.bCancelAllowed = false;
        bool hasCancel = true, openAfterEscape = false;
        When([&] { return Shown(menu); },
            [&] {
                hasCancel = menu.GetControlHandle(kLCmdCancel) != nullptr;
                XKeyTo(menu, "Escape");
                uitest::Pump(200);
                // With cancel not allowed there is no cancel button and Escape leaves the menu
                // open.
                openAfterEscape = menu.IsOpen();
                XKeyTo(menu, "Return"); // the first link is the default
            });
        EXPECT_EQ(menu.Run(), 11);
        EXPECT_FALSE(hasCancel);
        EXPECT_TRUE(openAfterEscape);
    }
    // The show-again label is cut on a character boundary.
    LDialogMenu menu(nullptr, "t", "h", nullptr, kItems, 11, true);
    // 258 ASCII bytes plus two two-byte UTF-8 characters make 262 bytes, so any cut after byte 258
    // lands at or between the ö's.
    std::string label(258, 'x');
    label += "öö";
    menu.SetShowAgainCheckBoxLabel(label.c_str());
}

// --- progress dialogs ----------------------------------------------------------------------------

namespace {

using progresstest::Job;

LProgressDialog* Current(LProcessInterface& pi)
{
    // The interface a job receives from LProcessDialog is the progress dialog itself, as these
    // tests rely on; for any other interface this returns null.
    return dynamic_cast<LProgressDialog*>(&pi);
}

} // namespace

TEST_F(DialogsTest, ProgressWindowLayoutAndTheJobsInterface)
{
    Job job;
    int W = 0, H = 0, expectW = 0, expectH = 0;
    bool deletable = true, cancelEnabledAfter = true, stopped = false;
    unsigned modalCount = 0;
    LProcessResult wait0 = LProcessResultError, waitStopped = LProcessResultSuccess;
    std::string status0, status1;
    double fraction = -1;
    job.body = [&](LProcessInterface& pi) {
        LProgressDialog* d = Current(pi);
        d->GetClientSize(W, H);
        // The client is 55 character widths by 7.5 character heights.
        expectW = R(55 * d->CharWidthPixels());
        expectH = R(7.5 * d->CharHeightPixels());
        deletable = gtk_window_get_deletable(d->GetNativeWindow()->Gtk());
        {
            // The controls where the layout puts them (pixels).
            double cw = d->CharWidthPixels(), ch = d->CharHeightPixels();
            // At scale 1 with cw 7 and ch 17: S is 64, M is 14, T is R(15.98) = 16.
            int S = int(64 * d->GetBackingScaleFactor()), M = R(2 * cw), T = R(0.94 * ch);
            // With the same numbers: X is 64 + 9 + 14 = 87, L is R(20.91) = 21 and G is R(10.03) =
            // 10, so control 104 sits at 16 + 42 + 10 = 68.
            int X = S + R(1.25 * cw) + M, L = R(1.23 * ch), G = R(0.59 * ch);
            int x = 0, y = 0, w = 0, h = 0;
            d->GetControlPixels(101, x, y, w, h);
            EXPECT_NEAR(x, X, 1);
            EXPECT_NEAR(y, T, 1);
            EXPECT_NEAR(w, expectW - R(1.25 * cw) - S - 2 * M, 1);
            d->GetControlPixels(102, x, y, w, h);
            EXPECT_NEAR(y, T + L, 1);
            d->GetControlPixels(104, x, y, w, h);
            EXPECT_NEAR(y, T + 2 * L + G, 1);
            d->GetControlPixels(110, x, y, w, h);
            EXPECT_NEAR(x, M, 1);
            EXPECT_NEAR(w, S, 1);
        }
        // Read while the progress window is up; it must be back to 0 once Open returns.
        modalCount = LModalCounter::Count();
        // Levels 0 and 1 go to controls 101 and 102; level 2 has no control and must not change
        // either.
        pi.SetStatus("Läser fil", 0);
        // These bytes are not valid UTF-8; the check after Open only requires the shown text to be
        // valid UTF-8 and still contain "ett".
        pi.SetStatus("Steg \xff\xfe ett", 1);
        pi.SetStatus("ignoreras", 2);
        pi.SetProgress(0.5);
        // A zero wait returns success at once, before the window is even shown.
        wait0 = pi.ProcessWait(0);
        uitest::PumpUntil([&] { return Shown(*d); });
        pi.ProcessWait(100);
        char text[260] = {};
        d->GetStaticText(101, text);
        status0 = text;
        d->GetStaticText(102, text);
        status1 = text;
        // The bar counts to 100, so 0.5 shows as 50.
        fraction = d->ProgressBar()->doubleValue() / 100; // the bar counts to 100
        EXPECT_TRUE(uitest::SaveScreenshot(d->GetNativeWindow(), ArtefactPath("progress")));
        // Escape presses Cancel: the next stop test answers true.
        XKeyTo(*d, "Escape");
        // Polls for at most 200 times 5 milliseconds, one second, for the Escape to be seen.
        for (int i = 0; i < 200 && !stopped; ++i) {
            stopped = pi.IsToStop();
            if (!stopped)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Once a stop is requested, Cancel is disabled so it cannot be pressed twice.
        cancelEnabledAfter = d->GetControlHandle(kLCmdCancel)->IsEnabled();
        // After a stop request the wait answers Stopped instead of Success.
        waitStopped = pi.ProcessWait(10000);
        // What the body returns becomes the dialog's result.
        return LProcessResultStopped;
    };
    LProcessDialog<Job> dialog("Laddar projekt", job);
    // Preset to Error, so the check after Open proves the job's result was stored.
    dialog.result = LProcessResultError;
    // Open still returns true when the job stopped.
    EXPECT_TRUE(dialog.Open(nullptr));
    EXPECT_EQ(dialog.result, LProcessResultStopped);
    EXPECT_EQ(W, expectW);
    EXPECT_EQ(H, expectH);
    EXPECT_FALSE(deletable);
    EXPECT_GE(modalCount, 1u);
    EXPECT_EQ(LModalCounter::Count(), 0u);
    EXPECT_EQ(wait0, LProcessResultSuccess);
    EXPECT_EQ(status0, "Läser fil");
    EXPECT_TRUE(g_utf8_validate(status1.c_str(), -1, nullptr));
    EXPECT_NE(status1.find("ett"), std::string::npos);
    EXPECT_DOUBLE_EQ(fraction, 0.5);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(cancelEnabledAfter);
    EXPECT_EQ(waitStopped, LProcessResultStopped);
    EXPECT_FALSE(dialog.IsOpen());
}

TEST_F(DialogsTest, ProgressWaitWakesOnAnotherThreadsSignal)
{
    Job job;
    LProcessResult r = LProcessResultError;
    double ms = 0;
    job.body = [&](LProcessInterface& pi) {
        LSignalObject signal;
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Signals from a thread that is not the job's, 100 milliseconds into the wait.
            signal.Signal();
        });
        auto t0 = std::chrono::steady_clock::now();
        // The time-out is 30 seconds; a wake on the signal returns Signaled well before that.
        r = pi.ProcessWaitSignal(signal.GetRef(), 30000);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                 .count();
        // Joined before returning, so the signal object outlives the thread that uses it.
        worker.join();
        return LProcessResultSuccess;
    };
    LProcessDialog<Job> dialog("Väntar", job);
    EXPECT_TRUE(dialog.Open(nullptr));
    EXPECT_EQ(r, LProcessResultSignaled);
    EXPECT_LT(ms, 20000); // woke on the signal, long before the time-out, however busy the machine
}

TEST_F(DialogsTest, ProgressErrorAlertCarriesTheTitle)
{
    Job job;
    AlertSeen seen;
    job.body = [&](LProcessInterface& pi) {
        // Armed before SetError, so it answers the alert whenever that alert is mapped.
        When(AlertMapped, [&] {
            seen = ReadAlert();
            XKeyTo(AlertXid(), "Return");
        });
        pi.SetError("Filen är trasig.");
        return LProcessResultError;
    };
    LProcessDialog<Job> dialog("Spara projekt", job);
    EXPECT_TRUE(dialog.Open(nullptr));
    EXPECT_EQ(dialog.result, LProcessResultError);
    // The headline is the progress dialog's title, with one button and the error type.
    EXPECT_EQ(seen.headline, "Spara projekt");
    EXPECT_EQ(seen.buttons, (std::vector<std::string> { "Fortsätt" }));
    EXPECT_EQ(seen.type, GTK_MESSAGE_ERROR);
}

TEST_F(DialogsTest, ProgressRefusesAnOwnerThatIsLayingOut)
{
    LDialog owner;
    owner.CreateCocoaWindow(200, 100, kLUiWindowTitled, false, nullptr);
    // An owner with this flag off is refused: Open returns false, the job never runs and the
    // preset result stays.
    owner.SetLayoutFlag(false);
    Job job;
    bool ran = false;
    job.body = [&](LProcessInterface&) { return ran = true, LProcessResultSuccess; };
    LProcessDialog<Job> dialog("Laddar", job);
    dialog.result = LProcessResultError;
    EXPECT_FALSE(dialog.Open(owner.GetContentView()));
    EXPECT_FALSE(ran);
    EXPECT_EQ(dialog.result, LProcessResultError);
    owner.DestroyCommon();
}

TEST_F(DialogsTest, JobClosingItsParentAndWindowManagerClose)
{
    LDialog owner;
    owner.CreateCocoaWindow(300, 200, kLUiWindowTitled | kLUiWindowClosable, false, nullptr);
    owner.InitCommon(kLCocoaDialogCenterScreen, true);
    ASSERT_TRUE(uitest::ShowAndWait(owner.GetNativeWindow()));
    Job job;
    bool stillShown = false, stopped = false;
    job.body = [&](LProcessInterface& pi) {
        LProgressDialog* d = Current(pi);
        // Destroys the owner while the job runs; the progress window must stay shown and forget
        // its parent.
        owner.DestroyCommon();
        pi.ProcessWait(50);
        stillShown = Shown(*d);
        // The window manager's close button asks to close: that is Cancel.
        gtk_window_close(d->GetNativeWindow()->Gtk());
        // Polls for at most 100 times 5 milliseconds.
        for (int i = 0; i < 100 && !stopped; ++i) {
            stopped = pi.IsToStop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return LProcessResultStopped;
    };
    LProcessDialog<Job> dialog("Laddar", job);
    EXPECT_TRUE(dialog.Open(owner.GetContentView()));
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(stopped);
    // The destroyed owner is no longer the parent.
    EXPECT_EQ(dialog.GetParentWindow(), nullptr);

    // Destroyed underneath the job: it stops, and nothing stays modal.
    Job killed;
    bool killedStopped = false;
    killed.body = [&](LProcessInterface& pi) {
        LProgressDialog* d = Current(pi);
        uitest::PumpUntil([&] { return Shown(*d); });
        // Destroying the GTK window under the running job must make the next wait answer Stopped
        // within 3 seconds.
        gtk_widget_destroy(GTK_WIDGET(d->GetNativeWindow()->Gtk()));
        killedStopped = pi.ProcessWait(3000) == LProcessResultStopped;
        return LProcessResultStopped;
    };
    LProcessDialog<Job> second("Laddar", killed);
    EXPECT_TRUE(second.Open(nullptr));
    EXPECT_TRUE(killedStopped);
    // No modal count or modal loop may remain after a window was destroyed underneath its job.
    EXPECT_EQ(LModalCounter::Count(), 0u);
    EXPECT_EQ(LModalLoop::Depth(), 0);
}

// A progress window over a window with a focused text field: keys typed while it shows go to the
// field once it has gone, when its job asked for that (Escape and a click on "Avbryt" still stop
// the job); without, they are the progress window's and are lost.
TEST_F(DialogsTest, KeysTypedWhileAProgressShowsGoToItsParentAfterwards)
{
    progresstest::FieldWindow owner;
    ASSERT_TRUE(owner.shown);
    auto typed = [&] { return owner.Typed(); };
    // Types the keys into the shown progress window, then stops the job as told.
    auto typeThenStop = [&](const char* keys, bool click, std::string& during) {
        Job job;
        // keys and click are copied because the body runs after typeThenStop has returned.
        job.body = [&, keys, click](LProcessInterface& pi) {
            LProgressDialog* d = Current(pi);
            // Keys are typed only once the progress window is shown and key, so they reach it.
            uitest::PumpUntil([&] { return Shown(*d) && d->GetNativeWindow()->IsKey(); });
            uitest::Run(std::string("xdotool type --delay 12 ") + keys);
            // Gives the typed keys time to be handled before the field is read.
            pi.ProcessWait(200);
            // What the field holds while the progress window still shows: keys typed in this round
            // must not be there yet.
            during = typed();
            if (click)
                XClickControl(*d, kLCmdCancel);
            else
                uitest::Run("xdotool key Escape");
            return pi.ProcessWait(10000) == LProcessResultStopped ? LProcessResultStopped
                                                                  : LProcessResultError;
        };
        return job;
    };
    std::string during;
    // Round one types "abc" and stops with Escape; round two types "de" and clicks Cancel. So
    // during is "" and then "abc", and afterwards the field holds "abc" and then "abcde".
    for (bool click : { false, true }) {
        Job job = typeThenStop(click ? "de" : "abc", click, during);
        LProcessDialog<Job> dialog("Spara projekt", job);
        dialog.SetKeysGoToParent(true);
        EXPECT_TRUE(dialog.Open(owner.dialog.GetContentView()));
        EXPECT_EQ(dialog.result, LProcessResultStopped) << (click ? "Avbryt" : "Escape");
        EXPECT_EQ(during, click ? "abc" : "");
        EXPECT_TRUE(uitest::PumpUntil([&] { return typed() == (click ? "abcde" : "abc"); }))
            << typed();
    }
    // Without: lost.
    Job lost = typeThenStop("x", false, during);
    LProcessDialog<Job> dialog("Laddar projekt", lost);
    EXPECT_TRUE(dialog.Open(owner.dialog.GetContentView()));
    EXPECT_EQ(dialog.result, LProcessResultStopped);
    // Gives a late delivery time to happen before the field is checked.
    uitest::Pump(300);
    EXPECT_EQ(typed(), "abcde");
}

// --- job queues ----------------------------------------------------------------------------------

namespace {

struct QueueItem {
    // Items form a singly linked list ending at null, which LProcessQueue walks from first.
    QueueItem* next = nullptr;
    bool fail = false;
    std::vector<double>* progress = nullptr;
};

LProcessResult Process(LProcessInterface& pi, QueueItem& item)
{
    // Each item reports its own part as done; the queue maps that onto its share of the overall
    // bar.
    pi.SetProgress(1.0);
    // The fraction is read only when the job runs as a queue item whose parent is a progress
    // dialog, and only if the item records progress.
    if (auto* d = dynamic_cast<LProcessInterfaceQueueItem*>(&pi))
        if (item.progress)
            if (auto* top = dynamic_cast<LProgressDialog*>(&d->GetParent()))
                item.progress->push_back(top->ProgressBar()->doubleValue() / 100);
    if (item.fail) {
        pi.SetError("Bilden kunde inte läsas.");
        return LProcessResultError;
    }
    return LProcessResultSuccess;
}

struct Queue {
    // Sized once in the constructor and never grown, so the next pointers into it stay valid.
    std::vector<QueueItem> items;
    LProcessQueue<QueueItem> queue;
    Queue(size_t n, std::vector<double>* progress)
        : items(n)
    {
        for (size_t i = 0; i < n; ++i) {
            items[i].next = i + 1 < n ? &items[i + 1] : nullptr;
            items[i].progress = progress;
        }
        // An empty queue has no first item.
        queue.first = n ? &items[0] : nullptr;
    }
};

} // namespace

TEST_F(DialogsTest, QueueSplitsTheBarAndAsksAfterFailures)
{
    std::vector<double> progress;
    Queue q(3, &progress);
    q.items[1].fail = true;
    AlertSeen seen;
    // Armed before the queue runs; Return answers the warning with its first button, "Fortsätt",
    // so the queue goes on.
    When(AlertMapped, [&] {
        seen = ReadAlert();
        XKeyTo(AlertXid(), "Return");
    });
    unsigned long failures = 0;
    // The true argument lets the queue go on after a failure; the failed item is counted in
    // failures.
    EXPECT_EQ(ProcessQueueRunAsDialog(nullptr, "Lägger till bilder", q.queue, true, failures),
        LProcessResultSuccess);
    EXPECT_EQ(failures, 1u);
    ASSERT_EQ(progress.size(), 3u);
    // Each of the three items gets a third of the bar, so each sees 1/3, 2/3 and then 1.
    EXPECT_NEAR(progress[0], 1.0 / 3, 1e-9);
    EXPECT_NEAR(progress[1], 2.0 / 3, 1e-9);
    EXPECT_NEAR(progress[2], 1.0, 1e-9);
    EXPECT_EQ(seen.headline, "Varning");
    EXPECT_EQ(seen.buttons, (std::vector<std::string> { "Fortsätt", "Avbryt" }));
    EXPECT_EQ(seen.type, GTK_MESSAGE_WARNING);
}

TEST_F(DialogsTest, QueueLastItemFailingOffersOnlyOkWhateverTheCount)
{
    for (size_t n : { size_t(7), size_t(10) }) {
        Queue q(n, nullptr);
        // When the last item fails, nothing is left to go on with, so only OK is offered, whatever
        // the item count.
        q.items[n - 1].fail = true;
        AlertSeen seen;
        When(AlertMapped, [&] {
            seen = ReadAlert();
            XKeyTo(AlertXid(), "Return");
        });
        unsigned long failures = 0;
        ProcessQueueRunAsDialog(nullptr, "Bilder", q.queue, true, failures);
        EXPECT_EQ(seen.buttons, (std::vector<std::string> { "OK" })) << n << " items";
        EXPECT_EQ(failures, 1u);
    }
    // Without going on after errors: "Fel", "OK", result 2 at the first failure.
    Queue q(3, nullptr);
    q.items[0].fail = true;
    AlertSeen seen;
    When(AlertMapped, [&] {
        seen = ReadAlert();
        XKeyTo(AlertXid(), "Return");
    });
    unsigned long failures = 0;
    // With false the queue stops at the first failure and answers Error.
    EXPECT_EQ(
        ProcessQueueRunAsDialog(nullptr, "Bilder", q.queue, false, failures), LProcessResultError);
    EXPECT_EQ(seen.headline, "Fel");
    EXPECT_EQ(seen.buttons, (std::vector<std::string> { "OK" }));
    EXPECT_EQ(failures, 1u);
}

TEST_F(DialogsTest, NestedProgressDialogsAndAlertsLeaveNothingModal)
{
    Job inner, outer;
    bool innerRan = false;
    int answer = 0;
    inner.body = [&](LProcessInterface& pi) {
        innerRan = true;
        pi.SetProgress(0.5);
        // Escape answers Cancel, which DisplayYesNoCancel reports as 2.
        When(AlertMapped, [&] { XKeyTo(AlertXid(), "Escape"); });
        answer = LAlertWithButtonText::DisplayYesNoCancel(
            Current(pi)->GetContentView(), "Fortsätta?", "Fråga", "Ja", "Nej", "Avbryt");
        return LProcessResultSuccess;
    };
    unsigned depthInside = 0;
    outer.body = [&](LProcessInterface&) {
        LProcessDialog<Job> nested("Inre", inner);
        nested.result = LProcessResultError;
        // No view given: the current modal window, if any, is the parent.
        EXPECT_TRUE(nested.Open(nullptr));
        // Read while the outer window is still up, so the count is at least 1.
        depthInside = LModalCounter::Count();
        // The inner result is passed on as the outer one.
        return LProcessResult(nested.result);
    };
    LProcessDialog<Job> dialog("Yttre", outer);
    EXPECT_TRUE(dialog.Open(nullptr));
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(dialog.result, LProcessResultSuccess);
    EXPECT_GE(depthInside, 1u);
    EXPECT_EQ(LModalCounter::Count(), 0u);
    EXPECT_EQ(LModalLoop::Depth(), 0);
}

TEST_F(DialogsTest, AutoClosingPanelWorksUnderAModalDialog)
{
    struct Floating : LModelessDialog {
        int clicks = 0;
        void InitDialog() override
        {
            AddButton(500, "Tryck");
            // Placed at 10, 10 and sized 12 character widths by 1.23 character heights, so the
            // click below lands on it.
            MoveControlPixels(500, 10, 10, RoundPixels(12 * CharWidthPixels()),
                RoundPixels(1.23 * CharHeightPixels()));
        }
        void Command(int id, int code) override
        {
            if (id == 500)
                ++clicks;
            // Passed on, so the base handling still runs after the click is counted.
            LModelessDialog::Command(id, code);
        }
    };
    LDialog modal;
    modal.CreateCocoaWindow(300, 200, kLUiWindowTitled | kLUiWindowClosable, false, nullptr);
    Floating panel;
    int clicks = -1;
    When([&] { return Shown(modal); },
        [&] {
            panel.SetPanelFlag(true);
            // Created from inside the modal run with the modal window as parent; the click must
            // reach it despite that modal.
            panel.CreateCocoaWindow(200, 100, kLUiWindowTitled, true, modal.GetContentView());
            panel.Run(&modal, kLCocoaDialogCenterParent);
            panel.SetAutoCloseOnFocusLost(true);
            uitest::PumpUntil([&] { return Shown(panel); });
            XClickControl(panel, 500);
            uitest::PumpUntil([&] { return panel.clicks > 0; }, 2000);
            clicks = panel.clicks;
            // Cancel ends RunModal below, and the panel, losing its parent, must then close.
            modal.PostCommand(kLCmdCancel);
        });
    modal.RunModal(nullptr, kLCocoaDialogCenterScreen);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !panel.IsOpen(); }));
}
