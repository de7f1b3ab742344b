// The window object on screen: creation, commands, modal loops, embedded pages, event routing.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
#include "lfw/gen/LCharSet.h"
#include "lfw/mac/LMacWindow.h"
#include "lfw/mac/LMouseHandler.h"
#include "lfw/mac/cocoa/LAssociatedData.h"
#include "lfw/mac/cocoa/LCocoaViewCategory.h"
#include "lfw/mac/cocoa/LCocoaWindowImpl.h"
#include "lfw/mac/cocoa/LMacWindowManager.h"
#include "platform/ui/UI.h"
#include "support/UiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Reads GDK_SCALE as a whole factor. Unset, "0", "1" or non-numeric text all give 1, "2" gives 2,
// and "2.5" also gives 2 because atoi stops at the dot. Tests multiply point sizes by it to get
// device pixels, so one body of tests covers both the plain and the scaled run.
double Scale()
{
    const char* s = getenv("GDK_SCALE");
    return s && atoi(s) > 1 ? atoi(s) : 1;
}

// Titled and closable; every window below uses this style unless a test adds the utility flag.
constexpr unsigned long kStyle = kLUiWindowTitled | kLUiWindowClosable;

// A window whose steps can be changed by each test.
struct TestWindow : LMacWindow {
    std::function<void(TestWindow&)> onInit, onReady;
    std::vector<std::pair<int, int>> commands;
    int enables = 0, helps = 0, destroys = 0;
    bool okAnswer = true, cancelAnswer = true;
    // Set inside EvWindowReady before onReady runs, so a test can check afterwards that the ready
    // step came only once the window was on screen.
    bool readyWhileVisible = false;

    void InitDialog() override
    {
        if (onInit)
            onInit(*this);
    }
    void EvWindowReady() override
    {
        readyWhileVisible = IsWindowVisible();
        if (onReady)
            onReady(*this);
    }
    void EnableControls() override { ++enables; }
    bool CmOk() override { return okAnswer; }
    bool CmCancel() override { return cancelAnswer; }
    void CmHelp() override { ++helps; }
    void DestroyDialog() override { ++destroys; }
    void Command(int id, int code) override
    {
        // Recorded before forwarding, so a command that closes or destroys the window is still
        // logged. Forwarding keeps the standard handling (OK, Cancel, Help, ready) in effect.
        commands.emplace_back(id, code);
        LMacWindow::Command(id, code);
    }
    using LMacWindow::fHostScrollView;
};

// A control: a click sends its registered command, or its tag, synchronously with code 0.
struct ClickControl : LCocoaViewBase {
    bool useKey = false;
    ClickControl(const LUiRect& r, LCocoaWindow* w)
        : LCocoaViewBase(r, w)
    {
    }
    bool MouseUp(const LUiEvent& e) override
    {
        // With useKey the command lookup is left to sendCommandWithKey. The click test expects a
        // useKey control with nothing registered to send no command but still trigger one
        // EnableControls.
        if (useKey) {
            LCocoaView::sendCommandWithKey(this, &keyCmdTextClick, lfwWindow());
        } else {
            // A negative id means nothing is registered under the key, so the control's tag is
            // sent instead. Registering 555 in the click test switches this branch.
            int cmd = LCocoaView::getCommandId(this, &keyCmdTextClick);
            LCocoaView::sendCommand(this, cmd >= 0 ? cmd : Tag(), lfwWindow());
        }
        // Sending first and calling the base afterwards lets the normal mouse-up handling still
        // run once the command has been dispatched.
        return LCocoaViewBase::MouseUp(e);
    }
};

// A text field as GTK has it.
struct EntryView : LView {
    int focusOuts = 0;
    // Accepting focus makes the field a possible first responder and a Tab stop. FocusOut is
    // counted so the OK test can see the field commit.
    EntryView() { SetAcceptsFocus(true); }
    GtkWidget* CreateWidget() override { return gtk_entry_new(); }
    void FocusOut() override { ++focusOuts; }
};

// Each event appends its name to calls and its coordinates to points at the same index, so
// calls[i] and points[i] describe one event.
struct RecordingMouse : LMouseHandler {
    std::vector<std::string> calls;
    // Hooked to a view other than the content view.
    void HookTo(LMacWindow& w, LCocoaViewBase* v)
    {
        // Sets the handler's window and view fields directly and registers it on the given
        // subview. MouseHandlerInit instead attaches to the content view, as the mouse test checks
        // through mouseHandler().
        pWindow = &w;
        pView = v;
        v->setMouseHandler(this);
    }
    std::vector<std::pair<int, int>> points;
    void Add(const char* what, int x, int y)
    {
        calls.emplace_back(what);
        points.emplace_back(x, y);
    }
    void EvLButtonDown(int x, int y) override { Add("down", x, y); }
    void EvLButtonUp(int x, int y) override { Add("up", x, y); }
    void EvDoubleClick(int x, int y) override { Add("double", x, y); }
    void EvRButtonDown(int x, int y) override { Add("rdown", x, y); }
    void EvMouseMove(int x, int y) override { Add("move", x, y); }
    // The wheel stores the delta in the second slot in place of y; y is discarded.
    void EvMouseWheel(int x, int y, int d) override { Add("wheel", x, d), (void)y; }
};

// Key down and key up record the keyval and return true, which reports them as handled. Flag
// changes are left unhandled. EvKeyDownValue stores its value and returns false.
struct RecordingKeys : LCocoaKeyBridge {
    std::vector<uint32_t> downs, ups;
    uint32_t value = 0;
    bool EvKeyDown(const LUiEvent& e) override { return downs.push_back(e.keyval), true; }
    bool EvKeyUp(const LUiEvent& e) override { return ups.push_back(e.keyval), true; }
    bool EvKeyFlagsChanged(const LUiEvent&) override { return false; }
    bool EvKeyDownValue(uint32_t v) override { return value = v, false; }
};

std::vector<bool> gMenuStates;
// Logs every call of the modal-counter hook. The tests expect one true when the first modal loop
// starts and one false when the last one ends, with nothing in between for nested loops.
void MenuHook(bool anyModal, void*)
{
    gMenuStates.push_back(anyModal);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a display no window can be created, so the whole test is skipped rather than
        // failed.
        if (!uitest::Init())
            GTEST_SKIP() << "no display";
        gMenuStates.clear();
        // The log is cleared and the hook reinstalled per test, so each test sees only its own
        // menu states. TearDown removes the hook so later code does not write into the global
        // vector.
        LModalCounter::SetHook(MenuHook, nullptr);
    }
    void TearDown() override { LModalCounter::SetHook(nullptr, nullptr); }
};

LCocoaViewBase* Content(LMacWindow& w)
{
    // Gives null when the content view is not an LCocoaViewBase. The tests dereference the result
    // directly, relying on CreateCocoaWindow making one.
    return dynamic_cast<LCocoaViewBase*>(w.GetContentView());
}

} // namespace

TEST_F(WindowTest, CreatedSizeIsTheXWindowInDevicePixels)
{
    double s = Scale();
    TestWindow w;
    // The size passed in is in device pixels, while the content frame below is in points. For
    // example, at scale 2 the call asks for 800×600, the frame is 400×300, and the X window is
    // 800×600.
    w.CreateCocoaWindow(int(400 * s), int(300 * s), kStyle, false, nullptr);
    ASSERT_NE(w.GetContentView(), nullptr);
    EXPECT_TRUE(w.IsRealWindow());
    EXPECT_EQ(LCocoaWindow::GetThisProperty(w.GetContentView()), &w);
    EXPECT_EQ(w.GetContentView()->Frame(), (LUiRect { 0, 0, 400, 300 }));
    w.InitCommon(kLCocoaDialogCenterScreen, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    EXPECT_EQ(w.GetBackingScaleFactor(), s);
    EXPECT_EQ(w.CentringDone(), 2);
    if (uitest::HaveXdotool()) {
        int xw = 0, xh = 0;
        ASSERT_TRUE(uitest::XGeometry(w.GetNativeWindow()->XWindowId(), xw, xh));
        EXPECT_EQ(xw, int(400 * s));
        EXPECT_EQ(xh, int(300 * s));
    }
    // Centred on the screen's visible frame.
    LUiScreen screen;
    ASSERT_TRUE(LUiMainScreen(screen));
    LUiRect f = w.GetNativeWindow()->Frame();
    // A tolerance of one point allows for rounding of the halved widths and heights.
    EXPECT_NEAR(f.x + f.width / 2, screen.visibleFrame.x + screen.visibleFrame.width / 2, 1);
    EXPECT_NEAR(f.y + f.height / 2, screen.visibleFrame.y + screen.visibleFrame.height / 2, 1);
    w.Close();
    EXPECT_EQ(w.GetContentView(), nullptr);
    EXPECT_FALSE(w.IsClosed()); // the teardown clears the flag again
    EXPECT_EQ(w.destroys, 1);
}

TEST_F(WindowTest, ZeroSizeGivesOne)
{
    TestWindow w;
    // A zero request still gives a window. At scale 2, one backing pixel is half a point, hence
    // the range (0, 1] for the frame width, while the native content size is clamped to 1.
    w.CreateCocoaWindow(0, 0, kStyle, false, nullptr);
    // One backing pixel; GTK's smallest window is one point.
    EXPECT_LE(w.GetContentView()->Frame().width, 1.0);
    EXPECT_GT(w.GetContentView()->Frame().width, 0.0);
    EXPECT_EQ(w.GetNativeWindow()->ContentSize().width, 1);
    EXPECT_EQ(w.GetNativeWindow()->ContentSize().height, 1);
    w.DestroyCommon();
}

TEST_F(WindowTest, CharacterCellFromTheSystemFont)
{
    // The sample string below has 26 + 26 + 10 = 62 characters, and 434 / 62 = 7, so this checks
    // the sample width is divided into a whole-number cell.
    EXPECT_EQ(LMacWindowManager::CharWidthFromSample(434), 7);
    TestWindow w;
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    double sw = 0, sh = 0;
    LUiMeasureText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", nullptr,
        LUiSystemFontSize(), false, sw, sh);
    // The character cell is the rounded mean width of the 62-character sample and the rounded
    // sample height, measured in the system font at its system size.
    EXPECT_EQ(w.CharWidthPoints(), std::round(float(sw / 62)));
    EXPECT_EQ(w.CharHeightPoints(), std::round(float(sh)));
    // Pixel width is the point width times the scale factor.
    EXPECT_FLOAT_EQ(w.CharWidthPixels(), float(w.CharWidthPoints() * Scale()));
    w.DestroyCommon();
}

TEST_F(WindowTest, ClickOnAControlSendsItsCommandThenEnableControls)
{
    TestWindow w;
    ClickControl *button = nullptr, *field = nullptr;
    // Controls are created in onInit so they exist before InitCommon and the first EnableControls.
    // After Release the test keeps using the pointers, relying on the content view holding them.
    w.onInit = [&](TestWindow& self) {
        button = new ClickControl(LUiRect { 10, 10, 60, 20 }, &self);
        button->SetTag(1001);
        field = new ClickControl(LUiRect { 10, 40, 60, 20 }, &self);
        field->SetTag(1002);
        field->useKey = true;
        self.GetContentView()->AddSubview(button);
        self.GetContentView()->AddSubview(field);
        button->Release();
        field->Release();
    };
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    // Commands and EnableControls calls made while showing the window, such as window-ready, are
    // cleared or snapshotted so only the clicks are counted.
    w.commands.clear();
    int enables = w.enables;

    uitest::SendButton(button, 5, 5, 1, true);
    uitest::SendButton(button, 5, 5, 1, false);
    // At once, during the click: the tag with notify code 0.
    ASSERT_EQ(w.commands.size(), 1u);
    EXPECT_EQ(w.commands[0], std::make_pair(1001, 0));
    EXPECT_GT(w.enables, enables);

    // A registered command goes instead of the tag.
    LCocoaView::setCommandId(button, 555, &keyCmdTextClick);
    uitest::SendButton(button, 5, 5, 1, true);
    uitest::SendButton(button, 5, 5, 1, false);
    EXPECT_EQ(w.commands.back(), std::make_pair(555, 0));

    // No command registered (-1): only the controls are re-evaluated.
    size_t before = w.commands.size();
    enables = w.enables;
    // The field uses sendCommandWithKey with nothing registered: the command log must stay the
    // same, and EnableControls must run exactly once.
    uitest::SendButton(field, 5, 5, 1, true);
    uitest::SendButton(field, 5, 5, 1, false);
    EXPECT_EQ(w.commands.size(), before);
    EXPECT_EQ(w.enables, enables + 1);
    w.Close();
}

TEST_F(WindowTest, StandardCommands)
{
    TestWindow w;
    EntryView* entry = nullptr;
    w.onInit = [&](TestWindow& self) {
        entry = new EntryView;
        entry->SetFrame(LUiRect { 10, 10, 120, 24 });
        self.GetContentView()->AddSubview(entry);
        entry->Release();
    };
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    // Waits until the ready step has run while visible. By then the ready command must have passed
    // through Command exactly once.
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.readyWhileVisible; }));
    EXPECT_EQ(
        std::count(w.commands.begin(), w.commands.end(), std::make_pair(kLCmdWindowReady, 0)), 1);

    // Help: CmHelp, and no re-evaluation of the controls.
    int enables = w.enables;
    // Help only calls CmHelp; the EnableControls count must not change.
    w.Command(kLCmdHelp, 0);
    EXPECT_EQ(w.helps, 1);
    EXPECT_EQ(w.enables, enables);

    // OK refused: the window stays, the focused field still commits (loses the focus) and has
    // the keyboard back.
    ASSERT_TRUE(w.GetNativeWindow()->MakeFirstResponder(entry));
    int outs = entry->focusOuts;
    w.okAnswer = false;
    // Captured before the command because the field is told of the lost focus only while its
    // window has the keyboard.
    bool key = w.GetNativeWindow()->IsKey();
    w.Command(kLCmdOk, 0);
    EXPECT_EQ(w.GetNativeWindow()->FirstResponder(), entry);
    // GTK tells the field only while its window has the keyboard (other tests' windows may
    // have taken it when the suite runs in parallel).
    if (key) {
        EXPECT_EQ(entry->focusOuts, outs + 1);
    }
    EXPECT_NE(w.GetContentView(), nullptr);
    // Even a refused OK re-evaluates the controls once.
    EXPECT_EQ(w.enables, enables + 1);

    // Cancel refused keeps it too; accepted closes.
    w.cancelAnswer = false;
    w.Command(kLCmdCancel, 0);
    EXPECT_NE(w.GetContentView(), nullptr);
    w.cancelAnswer = true;
    // An accepted Cancel clears the content view and runs DestroyDialog once.
    w.Command(kLCmdCancel, 0);
    EXPECT_EQ(w.GetContentView(), nullptr);
    EXPECT_EQ(w.destroys, 1);
}

TEST_F(WindowTest, TitleBarCloseAsksCmCancel)
{
    TestWindow w;
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    // The native window is held through LUiRef so IsClosed can still be asked after the window is
    // closed.
    LUiRef<LNativeWindow> native(w.GetNativeWindow());
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops the event's reference to its GdkWindow, so one is taken here. The same
    // delete event is dispatched twice and freed only after the second time.
    e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(native->Gtk()))));
    w.cancelAnswer = false;
    // A title-bar close goes through CmCancel. Refused, the native window and content view stay;
    // accepted, both go.
    gtk_main_do_event(e);
    EXPECT_FALSE(native->IsClosed());
    EXPECT_NE(w.GetContentView(), nullptr);
    w.cancelAnswer = true;
    gtk_main_do_event(e);
    gdk_event_free(e);
    EXPECT_TRUE(native->IsClosed());
    EXPECT_EQ(w.GetContentView(), nullptr);
}

TEST_F(WindowTest, RunModalOfAWindowClosedInInitDialog)
{
    TestWindow w;
    // Closing inside InitDialog happens before the modal loop starts.
    w.onInit = [](TestWindow& self) { self.Close('x'); };
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    // RunModal then returns false, the modal hook is never called, and no loop depth is left
    // behind.
    EXPECT_FALSE(w.RunModal(nullptr, kLCocoaDialogCenterScreen));
    EXPECT_TRUE(gMenuStates.empty()); // the main menu was never touched
    EXPECT_EQ(LModalLoop::Depth(), 0);
    EXPECT_EQ(w.GetContentView(), nullptr);
    EXPECT_EQ(w.destroys, 1);
}

TEST_F(WindowTest, CloseMeansCancelAndOkMeansTrue)
{
    {
        TestWindow w;
        // A plain Close counts as Cancel, so RunModal returns false. One modal run logs true then
        // false in the menu hook.
        w.onReady = [](TestWindow& self) { self.Close(); };
        w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
        EXPECT_FALSE(w.RunModal(nullptr, kLCocoaDialogCenterScreen));
        EXPECT_EQ(gMenuStates, (std::vector<bool> { true, false }));
        EXPECT_TRUE(w.readyWhileVisible); // window-ready comes once the window is on screen
    }
    {
        TestWindow w;
        // OK from inside the loop makes RunModal return true and destroys the dialog once.
        w.onReady = [](TestWindow& self) { self.Command(kLCmdOk, 0); };
        w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
        EXPECT_TRUE(w.RunModal(nullptr, kLCocoaDialogCenterScreen));
        EXPECT_EQ(w.destroys, 1);
    }
}

TEST_F(WindowTest, EscapeCancelsAModalWindow)
{
    TestWindow w;
    // Escape is sent to the content view after the window is ready. It must end the loop as
    // Cancel: RunModal returns false, and kLCmdCancel is the last command logged.
    w.onReady
        = [](TestWindow& self) { uitest::SendKey(self.GetContentView(), GDK_KEY_Escape, true); };
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    EXPECT_FALSE(w.RunModal(nullptr, kLCocoaDialogCenterScreen));
    EXPECT_EQ(w.commands.back().first, kLCmdCancel);
}

TEST_F(WindowTest, NestedModalWindowsKeepTheMenuDisabledUntilTheOuterEnds)
{
    TestWindow outer, inner;
    std::vector<bool> statesDuringInner;
    unsigned countDuringInner = 0;
    // Runs inside the inner loop. The modal count is 2 here, yet the hook log holds a single true,
    // since the hook fires only when the first loop begins.
    inner.onReady = [&](TestWindow& self) {
        statesDuringInner = gMenuStates;
        countDuringInner = LModalCounter::Count();
        self.Command(kLCmdOk, 0);
    };
    bool innerResult = false;
    outer.onReady = [&](TestWindow& self) {
        // The inner window is created with the outer's content view as its parent and centred on
        // the outer window. Its loop runs inside the outer loop's ready callback.
        inner.CreateCocoaWindow(150, 80, kStyle, false, self.GetContentView());
        innerResult = inner.RunModal(&self, kLCocoaDialogCenterParent);
        // After the inner loop ends, the outer is still modal, so no false may have been logged
        // yet.
        EXPECT_EQ(gMenuStates, (std::vector<bool> { true })); // still disabled
        // Closing with kLCmdOk makes the outer RunModal return true. Only then does the hook log
        // false and the count drop to 0.
        self.Close(kLCmdOk);
    };
    outer.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    EXPECT_TRUE(outer.RunModal(nullptr, kLCocoaDialogCenterScreen));
    EXPECT_TRUE(innerResult);
    EXPECT_EQ(statesDuringInner, (std::vector<bool> { true }));
    EXPECT_EQ(countDuringInner, 2u);
    EXPECT_EQ(inner.CentringDone(), 1);
    EXPECT_EQ(gMenuStates, (std::vector<bool> { true, false }));
    EXPECT_EQ(LModalCounter::Count(), 0u);
}

TEST_F(WindowTest, EmbeddedPageCloseStopsTheDialogLoop)
{
    TestWindow dialog, page;
    dialog.onReady = [&](TestWindow& self) {
        // The page's view is created inside the dialog. GetParentHandle must give the dialog's
        // content view, and GetRealParent the dialog.
        LView* view = page.CreateEmbeddedWindow(self, false, false);
        ASSERT_NE(view, nullptr);
        page.SetContentView(view);
        page.SetParent(&self);
        EXPECT_EQ(page.GetRealParent(), &self);
        EXPECT_EQ(LCocoaWindow::GetParentHandle(view), self.GetContentView());
        // Closing the page with OK ends the dialog's modal loop with true. DestroyDialog then runs
        // once for the dialog and never for the page.
        page.Close(kLCmdOk);
    };
    dialog.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    EXPECT_TRUE(dialog.RunModal(nullptr, kLCocoaDialogCenterScreen));
    EXPECT_FALSE(dialog.IsModalRunning());
    EXPECT_EQ(dialog.destroys, 1);
    EXPECT_EQ(page.destroys, 0); // the page itself is torn down by its owner
}

TEST_F(WindowTest, FloatingPanelStaysOpenUntilClosed)
{
    TestWindow panel;
    panel.CreateCocoaWindow(200, 100, kStyle | kLUiWindowUtility, true, nullptr);
    EXPECT_TRUE(panel.IsPanel());
    // RunFloating returns true at once without running a loop, as the test carries on while the
    // panel stays open. The utility style gives a panel that sits at the floating level.
    EXPECT_TRUE(panel.RunFloating(nullptr, kLCocoaDialogCenterScreen, true));
    ASSERT_TRUE(uitest::ShowAndWait(panel.GetNativeWindow()));
    EXPECT_EQ(panel.GetNativeWindow()->Level(), LUiWindowLevel::Floating);
    EXPECT_TRUE(panel.IsWindowVisible());
    panel.ShowWindow(false);
    EXPECT_FALSE(panel.IsWindowVisible());
    panel.Close();
    EXPECT_EQ(panel.GetContentView(), nullptr);

    TestWindow closedEarly;
    // A window closed in InitDialog makes RunFloating return false.
    closedEarly.onInit = [](TestWindow& self) { self.Close(); };
    closedEarly.CreateCocoaWindow(200, 100, kStyle, true, nullptr);
    EXPECT_FALSE(closedEarly.RunFloating(nullptr, kLCocoaDialogCenterScreen, true));
}

TEST_F(WindowTest, PostedCommandIsQueuedAndDroppedAfterTeardown)
{
    TestWindow w;
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    uitest::PumpUntil([&] { return w.readyWhileVisible; });
    w.commands.clear();
    // PostCommand only queues: nothing reaches Command synchronously. The command arrives on a
    // later pass of the event loop.
    w.PostCommand(77);
    EXPECT_TRUE(w.commands.empty());
    uitest::PumpUntil([&] { return !w.commands.empty(); });
    ASSERT_EQ(w.commands.size(), 1u);
    w.PostCommand(78);
    // The second posted command is still queued when the window is torn down. After 50 ms of
    // pumping it must not have been delivered.
    w.DestroyCommon();
    uitest::Pump(50);
    EXPECT_EQ(w.commands.size(), 1u);
}

TEST_F(WindowTest, MouseReachesTheHandlerInBackingPixels)
{
    double s = Scale();
    TestWindow w;
    w.CreateCocoaWindow(int(300 * s), int(200 * s), kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    RecordingMouse mouse;
    mouse.MouseHandlerInit(w);
    LView* content = w.GetContentView();
    EXPECT_EQ(Content(w)->mouseHandler(), &mouse);

    // SendButton takes point coordinates, and the handler gets backing pixels. For example, at
    // scale 2 the press at (10, 12) arrives as (20, 24).
    uitest::SendButton(content, 10, 12, 1, true);
    EXPECT_TRUE(Content(w)->isMouseDown());
    // Motion with button 1 held counts as a drag: isMouseDragging turns on, draggedView is the
    // content view, and the release turns it off.
    uitest::SendMotion(content, 30, 32, GDK_BUTTON1_MASK); // a drag
    EXPECT_TRUE(Content(w)->isMouseDragging());
    EXPECT_EQ(LCocoaViewBase::draggedView(), content);
    uitest::SendButton(content, 30, 32, 1, false);
    EXPECT_FALSE(Content(w)->isMouseDragging());
    ASSERT_EQ(mouse.calls, (std::vector<std::string> { "down", "move", "up" }));
    EXPECT_EQ(mouse.points[0], std::make_pair(int(10 * s), int(12 * s)));
    EXPECT_EQ(mouse.points[1], std::make_pair(int(30 * s), int(32 * s)));

    // The framework's Control key (Super) makes a right click.
    mouse.calls.clear();
    {
        GtkWidget* widget = content->Widget();
        // The press is built by hand to carry the Super modifier. Root coordinates come from the
        // window origin so they agree with x and y, and a pointer device is attached so GTK will
        // dispatch the event.
        GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        int ox, oy;
        gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
        e->button.x = 4;
        e->button.y = 4;
        e->button.x_root = ox + 4;
        e->button.y_root = oy + 4;
        e->button.button = 1;
        e->button.time = 9000000;
        e->button.state = GDK_SUPER_MASK;
        gdk_event_set_device(
            e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        // Sent through LEventHub like a real event. Super with button 1 must reach the handler as
        // a right-button press, checked at the front of the log.
        LEventHub::Dispatch(e);
        gdk_event_free(e);
        // The matching release, so no button is left held down for later tests.
        uitest::SendButton(content, 4, 4, 1, false);
    }
    EXPECT_EQ(mouse.calls.front(), "rdown");
    // Detaching must also clear the content view's handler pointer.
    mouse.MouseHandlerDestroy();
    EXPECT_EQ(Content(w)->mouseHandler(), nullptr);
    w.Close();
}

TEST_F(WindowTest, RealClickReachesEvLButtonDownDoubled)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "xdotool missing";
    double s = Scale();
    TestWindow w;
    w.CreateCocoaWindow(int(300 * s), int(200 * s), kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    RecordingMouse mouse;
    mouse.MouseHandlerInit(w);
    // A real X click at (50, 40) in points. Other events such as motion may come first, so the
    // test waits for "up" and looks up the first "down" by its index.
    ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), 50, 40));
    ASSERT_TRUE(uitest::PumpUntil([&] {
        return std::find(mouse.calls.begin(), mouse.calls.end(), "up") != mouse.calls.end();
    }));
    auto it = std::find(mouse.calls.begin(), mouse.calls.end(), "down");
    ASSERT_NE(it, mouse.calls.end());
    auto p = mouse.points[it - mouse.calls.begin()];
    EXPECT_EQ(p.first, int(50 * s));
    EXPECT_EQ(p.second, int(40 * s));
    mouse.MouseHandlerDestroy();
    w.Close();
}

TEST_F(WindowTest, CaptureSendsMouseUpOnlyToTheCapturingHandler)
{
    TestWindow w;
    w.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    auto* other = new LCocoaViewBase(LUiRect { 150, 20, 100, 100 }, &w);
    w.GetContentView()->AddSubview(other);
    other->Release();
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    RecordingMouse capturing, bystander;
    capturing.MouseHandlerInit(w);
    // The bystander is hooked to the other subview, and the capture goes to the content view's
    // handler.
    bystander.HookTo(w, other);
    LCocoaMouseCaptureImpl& capture = LCocoaMouseCaptureImpl::sharedMouseCapture();
    capture.setCapture(&capturing, w.GetContentView());
    EXPECT_TRUE(w.IsCaptured());
    // While captured, a release over the other view goes only to the capturing handler, and the
    // bystander hears nothing.
    uitest::SendButton(other, 10, 10, 1, false);
    EXPECT_TRUE(bystander.calls.empty());
    ASSERT_EQ(capturing.calls, (std::vector<std::string> { "up" }));
    capture.releaseCapture();
    EXPECT_FALSE(w.IsCaptured());
    // After releaseCapture, events over the other view reach its own handler again, in order.
    uitest::SendButton(other, 10, 10, 1, true);
    uitest::SendButton(other, 10, 10, 1, false);
    EXPECT_EQ(bystander.calls, (std::vector<std::string> { "down", "up" }));
    bystander.MouseHandlerDestroy();
    capturing.MouseHandlerDestroy();
    w.Close();
}

TEST_F(WindowTest, KeysReachTheViewsKeyHandler)
{
    TestWindow w;
    w.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    RecordingKeys keys, second;
    Content(w)->setKeyHandler(&keys);
    // A second key handler is ignored while one is already set; only null clears it, as checked
    // below.
    Content(w)->setKeyHandler(&second); // ignored while one is set
    EXPECT_EQ(Content(w)->keyHandler(), &keys);
    // Keys reach the handler only through the first responder, so the content view is made first
    // responder before sending.
    ASSERT_TRUE(w.GetNativeWindow()->MakeFirstResponder(w.GetContentView()));
    uitest::SendKey(w.GetContentView(), GDK_KEY_b, true);
    uitest::SendKey(w.GetContentView(), GDK_KEY_b, false);
    EXPECT_EQ(keys.downs, std::vector<uint32_t> { GDK_KEY_b });
    EXPECT_EQ(keys.ups, std::vector<uint32_t> { GDK_KEY_b });
    // Escape: the content view's key handler hears the framework's Escape key first.
    w.GetWindowManager()->cancel();
    EXPECT_EQ(keys.value, 0x35000000u);
    Content(w)->setKeyHandler(nullptr);
    EXPECT_EQ(Content(w)->keyHandler(), nullptr);
    w.Close();
}

TEST_F(WindowTest, ScaleChangeReachesEveryNestedView)
{
    struct CountingView : LView {
        int changes = 0;
        void FrameDidChange() override { ++changes; }
    };
    TestWindow w;
    w.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    auto* a = new CountingView;
    auto* b = new CountingView;
    a->AddSubview(b);
    w.GetContentView()->AddSubview(a);
    int ca = a->changes, cb = b->changes;
    // One scale change must call FrameDidChange exactly once on a direct subview and on its nested
    // child, so the notification walks the whole tree.
    w.GetWindowManager()->WindowDidChangeScale(*w.GetNativeWindow());
    EXPECT_EQ(a->changes, ca + 1);
    EXPECT_EQ(b->changes, cb + 1);
    a->Release();
    b->Release();
    w.DestroyCommon();
}

namespace {
// A text input as the text controls build it: its key equivalents are the standard ones.
struct TextInput : LCocoaViewBase {
    int undos = 0;
    TextInput(LCocoaWindow* w)
        : LCocoaViewBase(LUiRect { 10, 10, 150, 24 }, w)
    {
        SetAcceptsFocus(true);
    }
    GtkWidget* CreateWidget() override { return gtk_entry_new(); }
    bool performKeyEquivalent(const LUiEvent& e) override
    {
        return LCocoaView::performKeyEquivalentCommon(this, e);
    }
    void undo() override { ++undos; }
};
} // namespace

TEST_F(WindowTest, TextViewsTakeTheirKeyEquivalentsFirst)
{
    TestWindow w;
    // Ctrl+A must select all five characters of "hello" in the entry. Ctrl+Z must call the view's
    // undo override.
    w.CreateCocoaWindow(300, 200, kStyle, true, nullptr);
    auto* input = new TextInput(&w);
    w.GetContentView()->AddSubview(input);
    input->Release();
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    GtkEntry* entry = GTK_ENTRY(input->Widget());
    gtk_entry_set_text(entry, "hello");
    ASSERT_TRUE(w.GetNativeWindow()->MakeFirstResponder(input));
    // Clearing the selection first makes the select-all visible as a change from 0–0 to 0–5.
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);

    uitest::SendKey(input, GDK_KEY_a, true, GDK_CONTROL_MASK);
    int start = -1, end = -1;
    gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    uitest::SendKey(input, GDK_KEY_z, true, GDK_CONTROL_MASK);
    EXPECT_EQ(input->undos, 1);

    // A plain key goes to the field at once, before the menus.
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    uitest::SendKey(input, GDK_KEY_x, true);
    EXPECT_STREQ(gtk_entry_get_text(entry), "hellox");
    w.Close();
}

TEST_F(WindowTest, WhichWindowsMayBecomeKey)
{
    // A titled window may become key. Disabling it refuses that and also turns off GTK's
    // accept-focus.
    auto* titled = new LCocoaWindowImpl(LUiRect { 0, 0, 50, 50 }, kLUiWindowTitled);
    EXPECT_TRUE(titled->canBecomeKeyWindow());
    titled->setEnabled(false);
    EXPECT_FALSE(titled->canBecomeKeyWindow());
    EXPECT_FALSE(gtk_window_get_accept_focus(titled->Gtk()));
    titled->Release();

    // A borderless panel may not become key unless it closes on losing focus, which also sets
    // accept-focus. Disabling it takes that back.
    auto* plain = new LCocoaPanelImpl(LUiRect { 0, 0, 50, 50 }, kLUiWindowBorderless);
    EXPECT_FALSE(plain->canBecomeKeyWindow());
    plain->setAutoCloseOnFocusLost(true);
    EXPECT_TRUE(plain->canBecomeKeyWindow());
    EXPECT_TRUE(gtk_window_get_accept_focus(plain->Gtk()));
    plain->setEnabled(false);
    EXPECT_FALSE(plain->canBecomeKeyWindow());
    plain->Release();

    auto* modalPanel = new LCocoaPanelImpl(LUiRect { 0, 0, 50, 50 }, kLUiWindowBorderless);
    // Working while modal is enough on its own for a borderless panel to become key.
    modalPanel->setWorksWhenModal(true);
    EXPECT_TRUE(modalPanel->canBecomeKeyWindow());
    modalPanel->Release();
}

TEST_F(WindowTest, TabPassesOverFrameworkViewsToTheControls)
{
    TestWindow w;
    EntryView *first = nullptr, *second = nullptr;
    RecordingMouse mouse;
    w.onInit = [&](TestWindow& self) {
        // The content view takes clicks (it has a mouse handler) but is no stop of the Tab key.
        mouse.MouseHandlerInit(self);
        first = new EntryView;
        first->SetFrame(LUiRect { 10, 10, 120, 24 });
        second = new EntryView;
        second->SetFrame(LUiRect { 10, 40, 120, 24 });
        self.GetContentView()->AddSubview(first);
        self.GetContentView()->AddSubview(second);
        first->Release();
        second->Release();
    };
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    GtkWidget* top = GTK_WIDGET(w.GetNativeWindow()->Gtk());
    auto focus = [&] { return w.GetNativeWindow()->FocusWidget(); };
    // The first focus goes to the first entry. Tab then cycles first → second → first, passing
    // over the content view.
    EXPECT_EQ(focus(), first->Widget()); // the first key view, not the content view
    gtk_widget_child_focus(top, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(focus(), second->Widget());
    gtk_widget_child_focus(top, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(focus(), first->Widget());

    // A click gives the content view the focus; Tab then goes on into its controls.
    uitest::SendButton(w.GetContentView(), 170, 80, 1, true);
    uitest::SendButton(w.GetContentView(), 170, 80, 1, false);
    EXPECT_EQ(focus(), w.GetContentView()->Widget());
    gtk_widget_child_focus(top, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(focus(), first->Widget());
    mouse.MouseHandlerDestroy();
    w.Close();
}

TEST_F(WindowTest, CaptionsAreAlwaysWellFormedText)
{
    TestWindow w;
    w.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    GtkWindow* gw = w.GetNativeWindow()->Gtk();
    // Well-formed UTF-8 is passed to GTK unchanged.
    w.SetCaption("Skivetikett – Förhandsvisning");
    EXPECT_STREQ(gtk_window_get_title(gw), "Skivetikett – Förhandsvisning");
    // A byte that is not UTF-8 shows as U+FFFD, the rest of the title as it is.
    const char* old = "Gr\x8at etikett";
    // The title stays valid UTF-8 even when the input is not: the one bad byte is replaced and the
    // text around it is kept.
    w.SetCaption(old);
    const char* title = gtk_window_get_title(gw);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(g_utf8_validate(title, -1, nullptr));
    EXPECT_STREQ(title, "Gr\xEF\xBF\xBDt etikett");
    // A null caption gives an empty title.
    w.SetCaption(nullptr);
    EXPECT_STREQ(gtk_window_get_title(gw), "");
    w.DestroyCommon();
}

TEST_F(WindowTest, TheMainWindowStaysMainWhileAPanelIsKey)
{
    TestWindow main, panel;
    main.CreateCocoaWindow(200, 100, kStyle, false, nullptr);
    main.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(main.GetNativeWindow()));
    LNativeWindow* mw = main.GetNativeWindow();
    // Other tests' windows may hold the keyboard when the suite runs in parallel.
    if (!uitest::PumpUntil([&] { return mw->IsKey(); }, 2000))
        GTEST_SKIP() << "the test window did not get the keyboard";
    EXPECT_EQ(LNativeWindow::MainWindow(), mw);

    panel.CreateCocoaWindow(150, 80, kStyle, true, nullptr);
    panel.SetParent(&main);
    auto* view = new LCocoaViewBase(LUiRect { 0, 0, 20, 20 }, &panel);
    panel.GetContentView()->AddSubview(view);
    view->Release();
    panel.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(panel.GetNativeWindow()));
    // Checked only if the panel got the keyboard: it may not become main, and the first window
    // stays main.
    if (uitest::PumpUntil([&] { return panel.GetNativeWindow()->IsKey(); }, 2000)) {
        EXPECT_FALSE(panel.GetNativeWindow()->CanBecomeMainWindow());
        EXPECT_EQ(LNativeWindow::MainWindow(), mw);
    }
    // A view of a window over the main window takes the focus when the main window's content
    // view has a key handler: the keys then reach it.
    EXPECT_FALSE(view->AcceptsFirstResponder());
    RecordingKeys keys;
    Content(main)->setKeyHandler(&keys);
    EXPECT_TRUE(view->AcceptsFirstResponder());
    Content(main)->setKeyHandler(nullptr);
    panel.Close();

    // Ordering the main window out leaves no main window.
    main.ShowWindow(false); // ordered out: no longer the main window
    EXPECT_EQ(LNativeWindow::MainWindow(), nullptr);
    main.Close();
}

TEST_F(WindowTest, FloatingPanelsFloatOnlyWhileTheApplicationIsActive)
{
    TestWindow panel;
    panel.CreateCocoaWindow(150, 80, kStyle, true, nullptr);
    // RunFloating with a native window that must be an LCocoaPanelImpl, since the activation calls
    // below are specific to panels.
    ASSERT_TRUE(panel.RunFloating(nullptr, kLCocoaDialogCenterNone, true));
    auto* native = dynamic_cast<LCocoaPanelImpl*>(panel.GetNativeWindow());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(uitest::ShowAndWait(native));
    EXPECT_TRUE(native->isFloatingPanel());
    EXPECT_EQ(native->Level(), LUiWindowLevel::Floating);

    // The application resigns: a visible floating panel drops to the normal level, and floats
    // again when the application becomes active.
    native->applicationWillResignActive();
    EXPECT_FALSE(native->isFloatingPanel());
    EXPECT_EQ(native->Level(), LUiWindowLevel::Normal);
    native->applicationWillBecomeActive();
    EXPECT_TRUE(native->isFloatingPanel());
    EXPECT_EQ(native->Level(), LUiWindowLevel::Floating);

    // The whole road, when this test's window gets the keyboard (other tests' windows may hold
    // it when the suite runs in parallel): the keyboard leaves every window and comes back; the
    // window's activation commands arrive too.
    panel.GetWindowManager()->handleAppActivation(701);
    panel.GetWindowManager()->handleAppDeactivation(702);
    // A command counts once it came after `from`: the window may have got the keyboard (and
    // sent 701) only after the commands were asked for, before the keyboard left it.
    auto saw = [&](int id, size_t from) {
        return std::any_of(panel.commands.begin() + from, panel.commands.end(),
            [id](const std::pair<int, int>& c) { return c.first == id; });
    };
    bool key = uitest::PumpUntil([&] { return native->IsKey(); }, 2000);
    if (key && uitest::HaveXdotool()) {
        size_t left = panel.commands.size();
        // Focus is sent nowhere, so the application loses the keyboard. The checks run only if 702
        // then arrives within two seconds.
        uitest::FocusNowhere();
        if (uitest::PumpUntil([&] { return saw(702, left); }, 2000)) {
            EXPECT_FALSE(LNativeWindow::IsApplicationActive());
            EXPECT_EQ(native->Level(), LUiWindowLevel::Normal);
            size_t before = panel.commands.size();
            native->MakeKeyAndOrderFront();
            bool back = uitest::PumpUntil([&] { return saw(701, before); }, 2000);
            // If 701 did not come back in time, the panel is still at the normal level, so either
            // outcome is checked.
            EXPECT_EQ(native->Level(), back ? LUiWindowLevel::Floating : LUiWindowLevel::Normal);
        }
    }
    // No longer floating: the application's activation leaves the panel alone.
    native->setFloatingPanel(false);
    native->applicationWillResignActive();
    native->applicationWillBecomeActive();
    EXPECT_EQ(native->Level(), LUiWindowLevel::Normal);
    panel.Close();
}

TEST_F(WindowTest, APlainSpaceIsNeverAKeyEquivalent)
{
    TestWindow w;
    EntryView* entry = nullptr;
    w.onInit = [&](TestWindow& self) {
        entry = new EntryView;
        entry->SetFrame(LUiRect { 10, 10, 120, 24 });
        self.GetContentView()->AddSubview(entry);
        entry->Release();
    };
    w.CreateCocoaWindow(200, 100, kStyle, true, nullptr);
    // A shortcut on the plain space key (and one on Shift+space, which may take its key).
    int plain = 0, shifted = 0;
    GtkAccelGroup* accels = gtk_accel_group_new();
    // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK. It
    // bumps the counter passed as user data and returns TRUE to mark the key as handled.
    auto count = +[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer n) -> gboolean {
        ++*static_cast<int*>(n);
        return TRUE;
    };
    // Both counters live on the stack and outlive the window, which is closed before the group is
    // released at the end.
    gtk_accel_group_connect(accels, GDK_KEY_space, GdkModifierType(0), GTK_ACCEL_VISIBLE,
        g_cclosure_new(G_CALLBACK(count), &plain, nullptr));
    gtk_accel_group_connect(accels, GDK_KEY_space, GDK_SHIFT_MASK, GTK_ACCEL_VISIBLE,
        g_cclosure_new(G_CALLBACK(count), &shifted, nullptr));
    gtk_window_add_accel_group(w.GetNativeWindow()->Gtk(), accels);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    ASSERT_TRUE(w.GetNativeWindow()->MakeFirstResponder(entry));
    GtkEntry* field = GTK_ENTRY(entry->Widget());
    gtk_entry_set_text(field, "a");
    // The cursor goes to the end, so a typed space is appended after the "a".
    gtk_editable_set_position(GTK_EDITABLE(field), -1);

    // A plain space must reach the field as text and never fire the plain-space shortcut.
    uitest::SendKey(entry, GDK_KEY_space, true);
    uitest::SendKey(entry, GDK_KEY_space, false);
    EXPECT_EQ(plain, 0);
    EXPECT_STREQ(gtk_entry_get_text(field), "a ");
    // Shift+space still reaches its shortcut, so only the unmodified space is kept from key
    // equivalents.
    uitest::SendKey(entry, GDK_KEY_space, true, GDK_SHIFT_MASK);
    uitest::SendKey(entry, GDK_KEY_space, false, GDK_SHIFT_MASK);
    EXPECT_EQ(shifted, 1);
    w.Close();
    g_object_unref(accels);
}

// A plain space from the keyboard presses the focused button and ticks the focused check box, as
// in every GTK window (it reaches no shortcut, but it is not lost either).
TEST_F(WindowTest, APlainSpacePressesTheFocusedButtonOrCheckBox)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    LCocoaButtonImpl* button = nullptr;
    w.onInit = [&](TestWindow& self) {
        button = self.AddPushButton(301, "Tryck", 10, 10, 120, 24);
        self.AddCheckBox(302, "Kryss", 10, 44, 120, 24);
    };
    w.CreateCocoaWindow(200, 100, kStyle, true, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    LNativeWindow* window = w.GetNativeWindow();
    ASSERT_TRUE(uitest::ShowAndWait(window));
    ASSERT_NE(button, nullptr);
    // Gives 0 when nothing has focus or the focused widget has no LView.
    auto focusedTag = [&] {
        GtkWidget* focus = gtk_window_get_focus(window->Gtk());
        LView* view = focus ? LView::FromWidget(focus) : nullptr;
        return view ? view->Tag() : 0;
    };
    // Up to four Tabs to reach the button. The assert after the loop fails if it never gets there.
    for (int i = 0; i < 4 && focusedTag() != 301; ++i)
        ASSERT_TRUE(uitest::PressKeys(window, "Tab"));
    ASSERT_EQ(focusedTag(), 301);
    auto pressed = [&] {
        return std::count_if(w.commands.begin(), w.commands.end(),
            [](const std::pair<int, int>& c) { return c.first == 301; });
    };
    // The space must send the button's command exactly once. A later count of 1 shows the
    // check-box spaces did not press it again.
    ASSERT_TRUE(uitest::PressKeys(window, "space"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return pressed() == 1; }));
    ASSERT_TRUE(uitest::PressKeys(window, "Tab"));
    ASSERT_EQ(focusedTag(), 302);
    EXPECT_FALSE(w.GetCheck(302));
    // Each space toggles the focused check box: first on, then off.
    ASSERT_TRUE(uitest::PressKeys(window, "space"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return w.GetCheck(302); }));
    ASSERT_TRUE(uitest::PressKeys(window, "space"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !w.GetCheck(302); }));
    EXPECT_EQ(pressed(), 1);
    w.Close();
}
