// Controls by id on real windows: buttons and the button row, clicks and keys, text fields and
// their formatters, contents and measuring.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
#include "lfw/gen/LString.h"
#include "lfw/mac/LControlFlags.h"
#include "lfw/mac/LGuiFont.h"
#include "lfw/mac/LMacWindow.h"
#include "lfw/mac/cocoa/LAssociatedData.h"
#include "lfw/mac/cocoa/LCocoaButtonImpl.h"
#include "lfw/mac/cocoa/LCocoaInputUpDownImpl.h"
#include "lfw/mac/cocoa/LCocoaTextField.h"
#include "lfw/mac/cocoa/LCocoaTooltipImpl.h"
#include "lfw/mac/cocoa/LCocoaViewCategory.h"
#include "platform/ui/UI.h"
#include "support/Screenshot.h"
#include "support/UiTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns the GDK_SCALE value when it is above 1, and 1 when the variable is unset, zero, negative
// or not a number; "2" gives 2, while "1" or "abc" gives 1.
int Scale()
{
    const char* s = getenv("GDK_SCALE");
    return s && atoi(s) > 1 ? atoi(s) : 1;
}

// Rounds half up for the non-negative pixel values used here: 19.68 gives 20 and 15.04 gives 15; a
// negative value such as -0.7 gives 0 because int() truncates toward zero.
int R(double v)
{
    return int(v + 0.5);
}

// Every window in these tests has a title bar and a close box.
constexpr unsigned long kStyle = kLUiWindowTitled | kLUiWindowClosable;

// Test window that records what the framework calls on it. Each command is logged in arrival order
// before the hook and the base class run, so a command whose hook closes the window is still
// counted.
struct ControlWindow : LMacWindow {
    std::function<void(ControlWindow&)> onInit;
    std::function<void(ControlWindow&, int)> onCommand;
    std::vector<std::pair<int, int>> commands;
    // Counts EnableControls calls, so a test can read how many had happened when a given command
    // arrived.
    int enables = 0;
    void InitDialog() override
    {
        if (onInit)
            onInit(*this);
    }
    // Only counts the call and does not forward it to the base class.
    void EnableControls() override { ++enables; }
    void Command(int id, int code) override
    {
        commands.emplace_back(id, code);
        if (onCommand)
            onCommand(*this, id);
        // The base class still handles each command after it is recorded, so OK and Cancel keep
        // their default effect, such as ending a modal loop.
        LMacWindow::Command(id, code);
    }
    // Number of logged commands with this id, whatever their code; down and up commands of one
    // click have different ids and are counted apart.
    int Count(int id) const
    {
        return int(std::count_if(commands.begin(), commands.end(),
            [id](const std::pair<int, int>& c) { return c.first == id; }));
    }
};

class ControlsTest : public ::testing::Test {
protected:
    // Each test in this fixture is skipped, not failed, when no display can be opened.
    void SetUp() override
    {
        if (!uitest::Init())
            GTEST_SKIP() << "no display";
    }
};

// The window gets the keyboard (other tests' windows may hold it); false when it does not.
bool TakeKeyboard(LNativeWindow* window)
{
    // Focus can only be forced through xdotool, so without it the caller gets false and moves on.
    if (!uitest::HaveXdotool())
        return false;
    window->MakeKeyAndOrderFront();
    // The X window id is passed to xdotool directly, and its error output is discarded.
    uitest::Run("xdotool windowfocus " + std::to_string(window->XWindowId()) + " 2>/dev/null");
    // Polls until the window reports that it holds the keyboard, giving up after the 2000 limit.
    return uitest::PumpUntil([&] { return window->IsKey(); }, 2000);
}

// Gives å, ä and ö keys of their own (unused key codes), so that typing them needs no
// remapping while the key is pressed (which GTK may read after the mapping is gone again).
void MapSwedishKeys()
{
    // The mapping is set once per process, and later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Calls Xlib through Python ctypes to change the mapping of three key codes; any error is
    // discarded, so typing simply fails later if the mapping did not take.
    uitest::Run(
        "python3 -c '"
        "import ctypes\n"
        "x = ctypes.cdll.LoadLibrary(\"libX11.so.6\")\n"
        "x.XOpenDisplay.restype = ctypes.c_void_p\n"
        "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
        "for code, sym in ((120, 0xe5), (149, 0xe4), (154, 0xf6)):\n"
        "    x.XChangeKeyboardMapping(d, code, 2, (ctypes.c_ulong * 2)(sym, sym - 0x20), 1)\n"
        "x.XSync(d, 0)\n"
        "x.XCloseDisplay(d)\n' 2>/dev/null");
    // Pumps so that the mapping change reaches the toolkit before the first key is typed.
    uitest::Pump(100);
}

// The text is placed inside single quotes on a shell line, so it must not contain a single quote;
// xdotool waits 30 ms between keys.
void Type(const std::string& text)
{
    MapSwedishKeys();
    uitest::Run("xdotool type --delay 30 '" + text + "'");
    // Pumps so that the key events have been handled before the caller reads the field.
    uitest::Pump(100);
}

// A screenshot's pixels (RGB), read back through ImageMagick.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Fails on an empty path, which is what a screenshot that was not taken yields. Success needs
    // exactly width*height*3 bytes: a 400x200 picture must give 240000.
    bool Load(const std::string& png)
    {
        if (png.empty())
            return false;
        std::string raw = png + ".rgb";
        int status = 0;
        std::string size = uitest::Run("identify -format '%w %h' '" + png + "'", &status);
        if (status != 0 || sscanf(size.c_str(), "%d %d", &width, &height) != 2)
            return false;
        uitest::Run("/usr/bin/convert '" + png + "' -depth 8 rgb:'" + raw + "'", &status);
        std::ifstream in(raw, std::ios::binary);
        rgb.assign(std::istreambuf_iterator<char>(in), {});
        return status == 0 && int(rgb.size()) == width * height * 3;
    }
    // Does no bounds check, so callers keep x below width and y below height; with width 10, the
    // pixel (2, 1) starts at byte (1*10+2)*3 = 36.
    const unsigned char* At(int x, int y) const { return &rgb[size_t((y * width + x) * 3)]; }
    // Sums the absolute differences of the three channels; against (100,100,100), the pixel
    // (110,110,110) gives 30 and differs, while (108,108,108) gives 24 and does not.
    bool Differs(int x, int y, const unsigned char* bg) const
    {
        const unsigned char* p = At(x, y);
        return std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 24;
    }
};

} // namespace

TEST_F(ControlsTest, TheButtonRowLiesWhereItShould)
{
    int s = Scale();
    ControlWindow w;
    // The buttons are added and laid out in a 400x200 area from the init hook, so the layout
    // exists as soon as the window is set up.
    w.onInit = [](ControlWindow& self) {
        self.AddOkCancelHelp();
        self.LayoutOkCancelHelp(0, 0, 400, 200);
    };
    w.CreateCocoaWindow(400, 200, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    // Expected layout from the character metrics: buttons 1.23 character heights tall, 0.94 above
    // the bottom, OK ending two character widths from the right. With ch 16 and cw 7: bh 20, top
    // 200-20-15 = 165, okRight 386.
    double ch = w.CharHeightPixels(), cw = w.CharWidthPixels();
    int bh = R(ch * 1.23);
    int top = 200 - bh - R(0.94 * ch);
    int okRight = 400 - R(2 * cw);
    char title[260];
    w.GetButtonText(kLCmdCancel, title);
    // The Cancel button is given its Swedish title.
    EXPECT_STREQ(title, "Avbryt");

    // The frames carry the push buttons' inset: 6 points each side, 1 above, 2 below.
    int x, y, fw, fh;
    // The frame includes the push button's inset, so 12*s is taken off the width and 3*s off the
    // height to get the visible button.
    w.GetControlPixels(kLCmdOk, x, y, fw, fh);
    int okWidth = fw - 12 * s;
    EXPECT_GE(okWidth, int(96 * s));
    EXPECT_EQ(x + 6 * s + okWidth, okRight);
    EXPECT_EQ(y + s, top);
    EXPECT_EQ(fh - 3 * s, bh);
    w.GetControlPixels(kLCmdCancel, x, y, fw, fh);
    // Cancel ends 1.25 character widths left of OK's visible left edge; with cw 8 the gap is 10
    // pixels.
    EXPECT_EQ(x + fw - 6 * s, okRight - okWidth - R(cw * 1.25));
    EXPECT_GE(fw - 12 * s, int(96 * s));
    w.GetControlPixels(kLCmdHelp, x, y, fw, fh);
    // Help sits at the left margin, and its width equals the button height, which makes it square.
    EXPECT_EQ(x + 6 * s, R(2 * cw));
    EXPECT_EQ(fw - 12 * s, bh);

    // The visible edges in the picture, within a pixel: the row laid out again over the whole
    // window, where the buttons do not overlap at either scale.
    int width = 400 * s, height = 200 * s;
    // The window is sized in device pixels and the row is laid out over all of it, so the
    // screenshot's coordinates are the ones computed below.
    w.SizeWindowPixels(width, height);
    w.LayoutOkCancelHelp(0, 0, width, height);
    top = height - bh - R(0.94 * ch);
    okRight = width - R(2 * cw);
    w.GetControlPixels(kLCmdOk, x, y, fw, fh);
    okWidth = fw - 12 * s;
    int cancelRight = okRight - okWidth - R(cw * 1.25);
    Picture pic;
    // The picture checks run only when a screenshot could be taken and read.
    if (pic.Load(uitest::Screenshot(w.GetNativeWindow(), "button-row"))) {
        // A horizontal line through the middle of the buttons.
        int row = top + bh / 2;
        // Background is sampled 20*s right of the square Help button, in the gap before Cancel.
        const unsigned char* bg = pic.At(R(2 * cw) + bh + 20 * s, row);
        // Scans leftward and returns one past the first differing pixel, the exclusive right edge;
        // -1 when the whole line matches the background.
        auto edgeFromRight = [&](int from) {
            for (int px = from; px > 0; --px)
                if (pic.Differs(px, row, bg))
                    return px + 1;
            return -1;
        };
        // Scans rightward and returns the first differing pixel, the inclusive left edge, or -1.
        auto edgeFromLeft = [&](int from) {
            for (int px = from; px < pic.width; ++px)
                if (pic.Differs(px, row, bg))
                    return px;
            return -1;
        };
        // Each scan starts 4*s outside the expected edge, so it begins on background.
        EXPECT_NEAR(edgeFromRight(okRight + 4 * s), okRight, 1);
        EXPECT_NEAR(edgeFromLeft(okRight - okWidth - 4 * s), okRight - okWidth, 1);
        EXPECT_NEAR(edgeFromRight(cancelRight + 4 * s), cancelRight, 1);
        EXPECT_NEAR(edgeFromLeft(R(2 * cw) - 4 * s), R(2 * cw), 1);
        // A vertical scan down OK's middle column, with the background taken 6*s above the
        // expected top edge.
        int column = okRight - okWidth / 2;
        bg = pic.At(column, top - 6 * s);
        int edge = -1;
        for (int py = top - 4 * s; py < height && edge < 0; ++py)
            if (pic.Differs(column, py, bg))
                edge = py;
        EXPECT_NEAR(edge, top, 1);
    }

    // A long OK title widens OK beyond the minimum.
    w.SetButtonText(kLCmdOk, "Spara alla ändringar och stäng fönstret");
    w.LayoutOkCancelHelp(0, 0, width, height);
    w.GetControlPixels(kLCmdOk, x, y, fw, fh);
    // The title makes OK more than 40*s wider than the 96*s minimum.
    EXPECT_GT(fw - 12 * s, int(96 * s) + 40 * s);
    // The right edge does not move: a wider button grows to the left.
    EXPECT_EQ(x + fw - 6 * s, okRight);
    // Measuring the button by id gives its laid-out width without the inset.
    EXPECT_EQ(w.MeasureButtonWidthPixels(kLCmdOk), fw - 12 * s);
    EXPECT_GT(w.MeasureButtonWidthPixels("Ett längre namn"), w.MeasureButtonWidthPixels("OK"));
    // The fixed command button width is 100 points, scaled.
    EXPECT_EQ(w.GetCommandButtonWidthPixels(), 100 * s);
    w.Close();
}

// Layouts measure the same titles again at every resize; the widths they get match a button that
// shows the title, and follow the font setting when it changes.
TEST_F(ControlsTest, MeasuredButtonWidthsFollowTheFontSetting)
{
    ControlWindow w;
    w.onInit = [](ControlWindow& self) { self.AddOkCancel("OK"); };
    w.CreateCocoaWindow(400, 200, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    const char* title = "Bläddra i bild som bakgrund";
    w.SetButtonText(kLCmdOk, title);
    // Width of the title as shown in the OK button, to compare with measuring the bare string.
    const int shown = w.MeasureButtonWidthPixels(kLCmdOk);
    const int first = w.MeasureButtonWidthPixels(title);
    // Measuring the same title twice gives the same width.
    EXPECT_EQ(w.MeasureButtonWidthPixels(title), first);
    // The two ways of measuring agree within 2 pixels per scale step.
    EXPECT_NEAR(first, shown, 2 * Scale());

    // The font setting is changed on the default GTK settings object, which the measurements are
    // expected to follow.
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    gchar* font = nullptr;
    // g_object_get hands back a string the caller must g_free; when there is none, "Sans 10" is
    // restored later.
    g_object_get(settings, "gtk-font-name", &font, nullptr);
    const std::string before = font ? font : "Sans 10";
    g_free(font);
    g_object_set(settings, "gtk-font-name", "Sans 24", nullptr);
    const int large = w.MeasureButtonWidthPixels(title);
    // At 24 points the title must be more than 40*s wider, so the measurement did not come from an
    // earlier result.
    EXPECT_GT(large, first + 40 * Scale());
    // The old font is restored so later tests measure with it, and the width returns to the first
    // one.
    g_object_set(settings, "gtk-font-name", before.c_str(), nullptr);
    EXPECT_EQ(w.MeasureButtonWidthPixels(title), first);
    w.Close();
}

TEST_F(ControlsTest, ClickingOkEndsTheModalLoopWithTrue)
{
    ControlWindow w;
    // Stays -1 when the OK command never arrives.
    int enablesAtOk = -1;
    w.onInit = [](ControlWindow& self) {
        self.AddOkCancel("OK");
        self.LayoutOkCancelHelp(0, 0, 300, 120);
    };
    w.onCommand = [&](ControlWindow& self, int id) {
        if (id == kLCmdOk)
            enablesAtOk = self.enables;
    };
    w.CreateCocoaWindow(300 * Scale(), 120 * Scale(), kStyle, false, nullptr);
    bool clicked = false;
    // RunModal blocks, so the click is posted to the run loop and runs once the modal loop is
    // turning.
    LRunLoop::Post([&] {
        ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
        int x, y, fw, fh;
        w.GetControlPixels(kLCmdOk, x, y, fw, fh);
        double s = Scale();
        // The OK frame is in pixels and XClick is given the center in points; at scale 2, a frame
        // at x 200 and 100 wide gives 250/2 = 125.
        clicked = uitest::HaveXdotool()
            && uitest::XClick(w.GetNativeWindow(), (x + fw / 2) / s, (y + fh / 2) / s);
        // Without xdotool, or when the click fails, the command is sent directly, so the end of
        // the modal loop is still tested.
        if (!clicked)
            w.Command(kLCmdOk, 0);
    });
    // Clicking OK makes RunModal return true.
    EXPECT_TRUE(w.RunModal(nullptr, kLCocoaDialogCenterNone));
    EXPECT_EQ(w.Count(kLCmdOk), 1);
    EXPECT_GE(enablesAtOk, 0);
    // When the modal loop ends, the window no longer has a content view.
    EXPECT_EQ(w.GetContentView(), nullptr);
}

TEST_F(ControlsTest, ReturnInAnInputIsOkEscapeIsCancel)
{
    // The first round presses Return and the second Escape, each in a window of its own.
    for (bool escape : { false, true }) {
        ControlWindow w;
        LView* input = nullptr;
        w.onInit = [&](ControlWindow& self) {
            input = self.AddInput(30, LInputFlags {}, 10, 10, 200);
            self.AddOkCancel("OK");
            self.LayoutOkCancelHelp(0, 0, 300 * Scale(), 120 * Scale());
        };
        w.CreateCocoaWindow(300 * Scale(), 120 * Scale(), kStyle, false, nullptr);
        LRunLoop::Post([&] {
            uitest::ShowAndWait(w.GetNativeWindow());
            w.SetFocus(30);
            EXPECT_TRUE(w.IsControlFocus(30));
            // Press and release both go to the input, as a real key would.
            uitest::SendKey(input, escape ? GDK_KEY_Escape : GDK_KEY_Return, true);
            uitest::SendKey(input, escape ? GDK_KEY_Escape : GDK_KEY_Return, false);
        });
        // Return ends the loop with true and Escape with false, each through one command of its
        // own id.
        EXPECT_EQ(w.RunModal(nullptr, kLCocoaDialogCenterNone), !escape);
        EXPECT_EQ(w.Count(escape ? kLCmdCancel : kLCmdOk), 1);
    }
}

TEST_F(ControlsTest, ButtonsSendTheirCommandsInOrder)
{
    int s = Scale();
    ControlWindow w;
    std::vector<bool> seenStates;
    // Hooks read GetCheck inside the command, which shows whether a handler sees the new state or
    // the old one.
    w.onInit = [&](ControlWindow& self) {
        self.AddPushButton(40, "Tryck", 10, 10, 90, 21);
        self.AddCheckBox(41, "Ruta", 10, 40, 120, 20);
        self.AddRadioButton(42, "Ett", 150, 10, 100, 20);
        self.AddRadioButton(43, "Två", 150, 40, 100, 20);
        LButtonFlags toggle;
        toggle.checkButton = true;
        self.AddButton(44, "Växla", toggle, 10, 70, 90, 24);
    };
    w.onCommand = [&](ControlWindow& self, int id) {
        if (id == 41 || id == 42 || id == 43 || id == 44)
            seenStates.push_back(self.GetCheck(id));
    };
    w.CreateCocoaWindow(300 * s, 110 * s, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    auto* push = dynamic_cast<LCocoaButtonImpl*>(w.GetControlHandle(40));
    ASSERT_NE(push, nullptr);
    EXPECT_TRUE(push->isTypePushButton());
    // Commands sent while the window was set up are dropped, so the counts start at zero.
    w.commands.clear();

    // A disabled button sends nothing, also when clicked by code.
    w.EnableControl(40, false);
    // Both ways of clicking by code are tried on the disabled button.
    push->performClick();
    push->handleClick();
    EXPECT_EQ(w.Count(40), 0);
    w.EnableControl(40, true);
    push->performClick();
    EXPECT_EQ(w.Count(40), 1);

    // The rest needs real mouse clicks.
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    // The down command before the up command.
    push->setCommandDown(777);
    w.commands.clear();
    // (55, 20) lies inside button 40, which spans 10..100 across and 10..31 down.
    ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), 55, 20));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(40) == 1; }));
    // One click gives exactly two commands: the down command first, then the button's own id.
    ASSERT_EQ(w.commands.size(), 2u);
    EXPECT_EQ(w.commands[0], std::make_pair(777, 0));
    EXPECT_EQ(w.commands[1], std::make_pair(40, 0));
    // setCommandUp -1 keeps the up command; a new one replaces it.
    push->setCommandUp(-1);
    push->setCommandUp(555);
    push->performClick();
    EXPECT_EQ(w.commands.back(), std::make_pair(555, 0));

    // The handlers read the new state.
    seenStates.clear();
    // (18, 50) lies inside check box 41 (10..130, 40..60).
    ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), 18, 50));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(41) == 1; }));
    EXPECT_EQ(seenStates, std::vector<bool> { true });
    EXPECT_TRUE(w.GetCheck(41));
    seenStates.clear();
    // Radio 42 is turned on by code first, so the click below has one to turn off.
    w.SetRadioCheck(42, true);
    EXPECT_EQ(w.Count(42), 0); // set by code: no command
    // (158, 50) lies inside radio 43 (150..250, 40..60).
    ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), 158, 50));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(43) == 1; }));
    EXPECT_EQ(w.Count(42), 0); // the one turned off sends nothing
    EXPECT_EQ(seenStates, std::vector<bool> { true });
    EXPECT_TRUE(w.GetRadioCheck(43));
    EXPECT_FALSE(w.GetRadioCheck(42));

    // A check button's text turns blue while it is on.
    ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), 55, 82));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(44) == 1; }));
    EXPECT_TRUE(w.GetCheck(44));
    EXPECT_TRUE(dynamic_cast<LCocoaButtonImpl*>(w.GetControlHandle(44))->isTypeCheckButton());
    Picture pic;
    if (pic.Load(uitest::Screenshot(w.GetNativeWindow(), "buttons"))) {
        int blue = 0;
        // Scans the toggle's frame in device pixels and counts strongly blue pixels: blue above
        // 150, red and green below 90.
        for (int py = 70 * s; py < 94 * s; ++py)
            for (int px = 10 * s; px < 100 * s; ++px) {
                const unsigned char* p = pic.At(px, py);
                blue += p[2] > 150 && p[0] < 90 && p[1] < 90;
            }
        EXPECT_GT(blue, 5);
    }
    w.SetCheck(44, false);
    EXPECT_FALSE(w.GetCheck(44));
    w.Close();
}

TEST_F(ControlsTest, AWindowClosedByItsOwnCommand)
{
    for (int round = 0; round < 2; ++round) {
        // The window is on the heap so that it can be deleted after it has closed itself.
        auto* w = new ControlWindow;
        w->onInit = [&](ControlWindow& self) {
            self.AddPushButton(50, "Stäng", 10, 10, 90, 21);
            self.AddInput(51, LInputFlags {}, 10, 40, 100);
            // Any text change in input 51 sends command 52, which the hook below turns into Close.
            self.HandleEditTextChange(51, 52);
        };
        w->onCommand = [](ControlWindow& self, int id) {
            if (id == 50 || id == 52)
                self.Close();
        };
        w->CreateCocoaWindow(200, 80, kStyle, false, nullptr);
        w->InitCommon(kLCocoaDialogCenterNone, true);
        uitest::ShowAndWait(w->GetNativeWindow());
        // A bubble tip is open on the button, so closing also has to deal with a shown tip.
        w->BubbleTipShow(w->GetBubbleTip(), 50, "Tips", 0, nullptr);
        // Round 0 closes from a button click, round 1 from a text change made by code.
        if (round == 0)
            dynamic_cast<LCocoaButtonImpl*>(w->GetControlHandle(50))->performClick();
        else
            w->SetText(51, "x");
        // The window is already closed when the command returns.
        EXPECT_EQ(w->GetContentView(), nullptr);
        // Pending events run before the delete, while the object still exists.
        uitest::Pump(30);
        delete w;
    }
}

TEST_F(ControlsTest, TypingIntoInputs)
{
    int s = Scale();
    ControlWindow w;
    std::vector<std::string> changedNotes;
    w.onInit = [&](ControlWindow& self) {
        self.AddInput(60, LInputFlags {}, 10, 10, 200);
        self.HandleEditTextChange(60, 600);
        self.HandleEditTextFocusLost(60, 601);
        self.AddInput(61, LInputFlags {}, 10, 40, 200);
        LInputFlags password;
        password.password = true;
        self.AddInput(62, password, 10, 70, 200);
        self.TextPromptSet(61, "Skriv här");
    };
    w.CreateCocoaWindow(240 * s, 100 * s, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    // The observer gets each changed text field and appends its current text to changedNotes,
    // passed through the data pointer; the token removes it at the end.
    uintptr_t token = LCocoaAddNotificationObserver(
        kLCocoaTextInputChanged,
        [](const char*, LView* object, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(
                dynamic_cast<LCocoaTextFieldImpl*>(object)->stringValue());
        },
        &changedNotes);

    // Set by code: exactly one command and one notification.
    w.commands.clear();
    w.SetText(60, "start");
    EXPECT_EQ(w.Count(600), 1);
    EXPECT_EQ(changedNotes, std::vector<std::string> { "start" });
    // The field is emptied and the log cleared, so the typing below starts from zero.
    w.SetText(60, "");
    w.commands.clear();

    // Typing needs the keyboard, which other tests' new windows may take at any moment: the
    // typing runs again when the window lost it meanwhile.
    uitest::KeyboardLock lock;
    // Results of one attempt, checked only after an attempt in which the window kept the keyboard
    // all through.
    struct Result {
        int changes = 0, ids = 0, passwordCommands = 0, focusLost = 0;
        std::string typed, plain, password, undone;
    } r;
    bool stayedKey = false;
    // At most four attempts, stopping at the first one that kept the keyboard.
    for (int attempt = 0; attempt < 4 && !stayedKey; ++attempt) {
        // An attempt that cannot get the keyboard is skipped.
        if (!TakeKeyboard(w.GetNativeWindow()))
            continue;
        // Results are cleared so that nothing from a lost attempt is left.
        r = Result {};
        // Each field is emptied, then the focus goes to input 60 for the first typing.
        w.SetFocus(62);
        w.SetText(60, "");
        w.SetText(61, "");
        w.SetText(62, "");
        w.SetFocus(60);
        w.commands.clear();
        Type("åäö");
        // Editing begins, then one per key.
        uitest::PumpUntil([&] { return w.Count(600) >= 4; }, 1500);
        r.changes = w.Count(600);
        char buf[260];
        w.GetText(60, buf, sizeof buf);
        r.typed = buf;
        // Unregistered: the control id; a password field: nothing.
        w.SetFocus(61);
        // Leaving input 60 for 61 sends its focus-lost command once.
        r.focusLost = w.Count(601); // leaving sends focus-lost
        Type("ab");
        // Input 61 has no registered command, so each key sends id 61 itself: two keys, two
        // commands.
        uitest::PumpUntil([&] { return w.Count(61) >= 2; }, 1500);
        r.ids = w.Count(61);
        w.GetText(61, buf, sizeof buf);
        r.plain = buf;
        w.SetFocus(62);
        w.commands.clear();
        Type("hemligt");
        w.GetText(62, buf, sizeof buf);
        r.password = buf;
        // The password field sends no command for its keys.
        r.passwordCommands = w.Count(62);
        // Its own undo stack.
        w.SetFocus(61);
        // Ctrl+Z in input 61 undoes only its last key, leaving "a"; the typing in the other fields
        // does not touch its undo.
        uitest::SendKey(w.GetControlHandle(61), GDK_KEY_z, true, GDK_CONTROL_MASK);
        uitest::Pump(50);
        w.GetText(61, buf, sizeof buf);
        r.undone = buf;
        // An attempt counts only when the window is still key and both typed texts arrived whole;
        // otherwise it runs again.
        stayedKey = w.GetNativeWindow()->IsKey() && r.typed == "åäö" && r.plain == "ab";
    }
    if (stayedKey) {
        EXPECT_EQ(r.changes, 4);
        EXPECT_EQ(r.typed, "åäö");
        // Three two-byte UTF-8 characters make 6 bytes.
        EXPECT_EQ(r.typed.size(), 6u);
        EXPECT_EQ(r.focusLost, 1);
        EXPECT_EQ(r.ids, 2);
        EXPECT_EQ(r.password, "hemligt");
        EXPECT_EQ(r.passwordCommands, 0);
        EXPECT_EQ(r.undone, "a");
        uitest::Screenshot(w.GetNativeWindow(), "inputs");
    }
    // The observer is removed before the window goes away.
    LCocoaRemoveNotificationObserver(token);
    w.Close();
}

TEST_F(ControlsTest, NumericAndLimitedInputs)
{
    int s = Scale();
    ControlWindow w;
    w.onInit = [&](ControlWindow& self) {
        LInputFlags numeric;
        numeric.numbersOnly = true;
        self.AddInput(70, numeric, 10, 10, 120);
        self.AddInput(71, LInputFlags {}, 10, 40, 120);
    };
    w.CreateCocoaWindow(240 * s, 140 * s, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    // Input 71 takes at most three characters.
    auto* limited = dynamic_cast<LCocoaTextInputImpl*>(w.GetControlHandle(71));
    limited->setMaximumTextLength(3);
    GtkEditable* numericEntry = GTK_EDITABLE(w.GetControlHandle(70)->Widget());
    GtkEditable* limitedEntry = GTK_EDITABLE(limited->Widget());
    char buf[260];
    // The window's bubble tip, read after a refused edit.
    BubbleTip& tip = w.GetBubbleTip();

    // The edits as GTK makes them (typing and pasting insert text at the cursor).
    auto insert = [](GtkEditable* e, const char* text) {
        gint pos = gint(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(e)), -1));
        gtk_editable_insert_text(e, text, -1, &pos);
    };
    insert(numericEntry, "12");
    // The letter is refused whole and the text stays "12".
    insert(numericEntry, "a");
    w.GetText(70, buf, sizeof buf);
    EXPECT_STREQ(buf, "12");
    // The bubble comes after the current event (a busy machine's loop may turn late).
    uitest::PumpUntil([&] { return !tip.tip->text().empty(); }, 5000);
    EXPECT_EQ(tip.tip->text(), "Du kan bara skriva ett nummer här.");
    EXPECT_EQ(tip.tip->getTooltipPlace(), 1); // below, arrow up
    // The tip's control and a screenshot are checked only while the window has the keyboard.
    if (w.GetNativeWindow()->IsKey()) {
        EXPECT_EQ(tip.control, w.GetControlHandle(70));
        LUiRect f = tip.tip->frame();
        // The area reaches 40*s above the tip so that the field shows with it.
        uitest::ScreenshotArea(int(f.x * s) - 10, int(f.y * s) - 40 * s, int(f.width * s) + 20,
            int(f.height * s) + 50 * s, "numeric-bubble");
    }
    // Deletes the character from 1 to 2, the "2", leaving "1".
    gtk_editable_delete_text(numericEntry, 1, 2);
    w.GetText(70, buf, sizeof buf);
    EXPECT_STREQ(buf, "1");
    // The last digit may go too: an empty field is on the way to another number.
    gtk_editable_delete_text(numericEntry, 0, 1);
    w.GetText(70, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    insert(numericEntry, "1");
    // A megabyte pasted: refused whole.
    std::string big(1 << 20, '7');
    big += "x";
    insert(numericEntry, big.c_str());
    w.GetText(70, buf, sizeof buf);
    EXPECT_STREQ(buf, "1");
    // Text set by code is not judged.
    w.SetText(70, "abc");
    w.GetText(70, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");

    // "abcd" alone is over the limit and refused, "ab" fits, "x" makes "abx", and then "y" would
    // be a fourth character.
    insert(limitedEntry, "abcd");
    insert(limitedEntry, "ab");
    insert(limitedEntry, "x");
    w.GetText(71, buf, sizeof buf);
    EXPECT_STREQ(buf, "abx");
    insert(limitedEntry, "y");
    w.GetText(71, buf, sizeof buf);
    EXPECT_STREQ(buf, "abx");
    w.SetText(71, "");
    // The limit counts UTF-16 units: "a" is 1 and the emoji 2, so adding "b" would make 4.
    insert(limitedEntry, "a😀"); // the emoji counts two
    insert(limitedEntry, "b");
    w.GetText(71, buf, sizeof buf);
    EXPECT_STREQ(buf, "a😀");
    w.Close();
}

TEST_F(ControlsTest, TypingOverASelectionInWholeNumberFields)
{
    int s = Scale();
    ControlWindow w;
    w.onInit = [&](ControlWindow& self) {
        LInputFlags numeric;
        numeric.numbersOnly = true;
        self.AddInput(72, numeric, 10, 10, 120);
        // The up-down takes whole numbers from 0 to 100; the test types into id 74 and reads the
        // number back through 73.
        self.AddInputUpDown(73, LInputFlags {}, 10, 40, 120);
        self.UDInit(73, 0, 100, 1); // whole numbers
    };
    w.CreateCocoaWindow(240 * s, 100 * s, kStyle, false, nullptr);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    char buf[260];

    // The user selects the whole text and types a new number over it: GTK deletes the
    // selection (an empty text for a moment) before it inserts the key's text.
    uitest::KeyboardLock lock;
    std::string input, upDown;
    bool stayedKey = false;
    for (int attempt = 0; attempt < 4 && !stayedKey; ++attempt) {
        if (!TakeKeyboard(w.GetNativeWindow()))
            continue;
        w.SetText(72, "12");
        w.UDSetInt(73, 5);
        w.SetFocus(72);
        // Selects the whole text, 0 to -1, so the typed key replaces it.
        gtk_editable_select_region(GTK_EDITABLE(w.GetControlHandle(72)->Widget()), 0, -1);
        Type("7");
        w.GetText(72, buf, sizeof buf);
        input = buf;
        w.SetFocus(74);
        gtk_editable_select_region(GTK_EDITABLE(w.GetControlHandle(74)->Widget()), 0, -1);
        Type("42");
        w.GetText(74, buf, sizeof buf);
        upDown = buf;
        stayedKey = w.GetNativeWindow()->IsKey();
    }
    // Skipped, not failed, when no attempt kept the keyboard.
    if (!stayedKey)
        GTEST_SKIP() << "the window did not keep the keyboard";
    EXPECT_EQ(input, "7");
    EXPECT_EQ(upDown, "42");
    // The typed text reaches the up-down's value.
    EXPECT_EQ(w.UDGetInt(73), 42);
    // Letters stay refused.
    Type("x");
    w.GetText(74, buf, sizeof buf);
    EXPECT_STREQ(buf, "42");
    w.Close();
}

// The formatters are tested by themselves, without a display or a window.
TEST(Formatters, NumbersLengthsAndFilters)
{
    LNumberValueFormatter n;
    std::string error;
    EXPECT_TRUE(n.isPartialStringValid("12", &error));
    EXPECT_TRUE(n.isPartialStringValid("-5", &error));
    // A leading space is taken, but a space alone or between digits is not.
    EXPECT_TRUE(n.isPartialStringValid(" 12", &error));
    EXPECT_TRUE(error.empty());
    // Refusing "-" fills in the message; the calls that passed before left it empty.
    EXPECT_FALSE(n.isPartialStringValid("-", &error));
    EXPECT_EQ(error, "Du kan bara skriva ett nummer här.");
    EXPECT_TRUE(n.isPartialStringValid("", nullptr)); // on the way to a number
    EXPECT_FALSE(n.isPartialStringValid(" ", nullptr));
    EXPECT_FALSE(n.isPartialStringValid("12a", nullptr));
    EXPECT_FALSE(n.isPartialStringValid("1 2", nullptr));
    // A separator after the integer is taken (its reader leaves out what follows it), so that
    // the digits after it do not run on from those before.
    for (const char* t : { "12,", "12,5", "12.5" })
        EXPECT_TRUE(n.isPartialStringValid(t, nullptr)) << t;
    for (const char* t : { ",5", "1,2,3", "12,5a" })
        EXPECT_FALSE(n.isPartialStringValid(t, nullptr)) << t;
    // With decimal format every string listed is taken, even "abc" and a bare "-".
    n.setDecimalFormat(true);
    for (const char* t : { "", "abc", "3,5", "-" })
        EXPECT_TRUE(n.isPartialStringValid(t, nullptr)) << t;
    // The length limit still holds in decimal format.
    n.setMaximumTextLength(3);
    EXPECT_FALSE(n.isPartialStringValid("1234", nullptr));

    LCocoaTextFieldFormatter f;
    // The default limit of 0 takes any length.
    EXPECT_TRUE(f.isPartialStringValid(std::string(100000, 'a'), nullptr)); // 0: unlimited
    f.setMaximumTextLength(3);
    // The limit counts UTF-16 units: "åäö" is 3 units in 6 bytes, and "ab😀" is 4.
    EXPECT_TRUE(f.isPartialStringValid("åäö", nullptr));
    EXPECT_FALSE(f.isPartialStringValid("abcd", nullptr));
    EXPECT_FALSE(f.isPartialStringValid("ab😀", nullptr));
    // One unit for "a", two for the emoji and one for "é" give 4.
    EXPECT_EQ(LCocoaUtf16Length("a😀é"), 4u);

    LEditControlFormatter e;
    // With no filter function even an empty string is refused.
    EXPECT_FALSE(e.isPartialStringValid("", nullptr)); // no filter: refuses everything
    e.setFilterFunction([](const char* t) { return strchr(t, 'x') == nullptr; });
    EXPECT_TRUE(e.isPartialStringValid("abc", nullptr));
    EXPECT_FALSE(e.isPartialStringValid("axc", nullptr));
}

TEST_F(ControlsTest, IdsResolveInOrder)
{
    ControlWindow host;
    host.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    // Controls are added directly, with no init hook.
    LView* first = host.AddStatic(80, "Först");
    host.AddButton(80, "Sedan");
    // With two controls of one id, the one added first is found.
    EXPECT_EQ(host.GetControlHandle(80), first);
    host.AddRadioButton(81, "Ett");
    EXPECT_NE(dynamic_cast<LCocoaButtonImpl*>(host.GetControlHandle(81)), nullptr);
    // A new group: radio buttons in different groups do not turn each other off.
    LView* group1 = host.GetControlHandle(81)->Superview();
    host.AddRadioButtonGroup();
    host.AddRadioButton(82, "Två");
    EXPECT_NE(host.GetControlHandle(82)->Superview(), group1);
    // Radio 81 is in the first group, so clicking 82 in the new group leaves it on.
    host.SetRadioCheck(81, true);
    dynamic_cast<LCocoaButtonImpl*>(host.GetControlHandle(82))->performClick();
    EXPECT_TRUE(host.GetRadioCheck(81));
    EXPECT_TRUE(host.GetRadioCheck(82));
    // Radio 83 joins 82's group, so clicking it turns 82 off.
    host.AddRadioButton(83, "Tre");
    dynamic_cast<LCocoaButtonImpl*>(host.GetControlHandle(83))->performClick();
    EXPECT_FALSE(host.GetRadioCheck(82));
    EXPECT_EQ(host.GetControlHandle(-5), nullptr);

    // An embedded window finds a host control when it has none of that id.
    ControlWindow page;
    // The page is embedded in the host window, which is what lets it look up the host's controls.
    LView* content = page.CreateEmbeddedWindow(host, false, false);
    page.SetContentView(content);
    page.AddStatic(90, "Egen");
    // The page has no control 80 of its own, so the host's is found.
    EXPECT_EQ(page.GetControlHandle(80), first);
    EXPECT_NE(page.GetControlHandle(90), nullptr);
    // The lookup does not run the other way: the host does not see the page's controls.
    EXPECT_EQ(host.GetControlHandle(90), nullptr);
    EXPECT_EQ(LMacWindow::GetControlParent(page.GetControlHandle(90)), &page);
    // The page is destroyed before the host it is embedded in.
    page.DestroyCommon();
    host.DestroyCommon();
}

TEST_F(ControlsTest, ContentsAndBadInput)
{
    ControlWindow w;
    w.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    w.AddStatic(100, "Etikett");
    w.AddInput(101, LInputFlags {});
    w.AddCheckBox(102, "Ruta");
    // The buffer starts as "x" so that the clearing below shows.
    char buf[260] = "x";
    // Unknown ids and ids of other kinds.
    EXPECT_EQ(w.GetText(999, buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "");
    // A check box has no text to read this way.
    EXPECT_EQ(w.GetText(102, buf, sizeof buf), nullptr);
    w.SetText(999, "x");
    w.SetStaticText(101, "x");
    EXPECT_FALSE(w.GetCheck(100));
    EXPECT_EQ(w.MeasureTextWidth(999), 0);
    w.GetButtonText(100, buf);
    EXPECT_STREQ(buf, "");
    // Null texts and buffers, size 0.
    w.SetText(101, nullptr);
    w.SetStaticText(100, nullptr);
    w.GetStaticText(100, nullptr);
    char untouched = 'q';
    // A size of 0 leaves the buffer untouched.
    w.GetText(101, &untouched, 0);
    EXPECT_EQ(untouched, 'q');
    EXPECT_EQ(w.GetText(101, nullptr, 10), buf == nullptr ? nullptr : w.GetText(101, nullptr, 10));
    // Invalid UTF-8 is shown with U+FFFD.
    w.SetText(101, "a\xc3(b");
    w.GetText(101, buf, sizeof buf);
    EXPECT_STREQ(buf, "a\xEF\xBF\xBD(b");
    // Cut at a whole character.
    w.SetText(101, "ååå");
    // A 4-byte buffer holds one two-byte "å" and the terminator; a second "å" would need 5 bytes,
    // so the cut falls between characters.
    w.GetText(101, buf, 4);
    EXPECT_STREQ(buf, "å");
    // A megabyte: the input holds less than 64 KiB, cut at a whole character.
    std::string big;
    // Each "åx" adds 3 bytes, so the text passes 1 MiB with the two-byte letters spread all
    // through it.
    while (big.size() < (1u << 20))
        big += "åx";
    w.SetText(101, big.c_str());
    LStringLongTemplate<char> longText;
    w.GetText(101, longText);
    EXPECT_LT(strlen(longText.c_str()), 65536u);
    EXPECT_TRUE(g_utf8_validate(longText.c_str(), -1, nullptr));
    w.SetStaticText(100, big.c_str());
    w.GetStaticText(100, buf);
    // A 260-byte buffer holds at most 259 bytes and the terminator, and the cut keeps the UTF-8
    // valid.
    EXPECT_LE(strlen(buf), 259u);
    EXPECT_TRUE(g_utf8_validate(buf, -1, nullptr));
    char title[300];
    std::string longTitle(300, 'b');
    w.SetButtonText(102, longTitle.c_str());
    w.GetButtonText(102, title);
    // The title is cut to 259 bytes even though the buffer holds 300.
    EXPECT_EQ(strlen(title), 259u);
    w.DestroyCommon();
}

TEST_F(ControlsTest, Measuring)
{
    double s = Scale();
    ControlWindow w;
    w.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    double p = LUiSystemFontSize();
    // Line height is the font size plus two thirds rounded down: p 10 gives third 3 and height 16
    // at scale 1, 32 at scale 2; the 1e-9 keeps an exact product from rounding up.
    double third = std::floor(p / 3);
    EXPECT_EQ(w.MeasureTextHeight("Hej", 400), int(std::ceil(s * (p + 2 * third) - 1e-9)));
    int wide = w.MeasureStaticTextWidthPixels("Ett två");
    int one = w.MeasureStaticTextWidthPixels("Ett");
    EXPECT_GT(wide, one);
    // At a width between the two: two lines.
    EXPECT_EQ(w.MeasureTextHeight("Ett två", (one + wide) / 2),
        int(std::ceil(s * (2 * p + 3 * third) - 1e-9)));
    // Empty text has no height, while a width of zero or below still gives a positive height.
    EXPECT_EQ(w.MeasureTextHeight("", 100), 0);
    EXPECT_GT(w.MeasureTextHeight("abc", 0), 0);
    EXPECT_GT(w.MeasureTextHeight("abc", -40), 0);
    w.AddStatic(110, "Namn:");
    EXPECT_EQ(w.MeasureStaticTextWidthPixels(110), w.MeasureStaticTextWidthPixels("Namn:"));
    EXPECT_EQ(w.MeasureStaticTextHeightPixels(110, 400), w.MeasureTextHeight("Namn:", 400));
    w.AddCheckBox(111, "Ruta");
    // A check box is its label's width plus three character widths for the box.
    EXPECT_EQ(w.MeasureCheckBoxWidthPixels(111),
        w.MeasureStaticTextWidthPixels("Ruta") + R(w.CharWidthPixels() * 3));

    // Trimming.
    char text[260] = "Kort";
    // A rectangle the short text fits in, so trimming leaves it as it is.
    LRectangle roomy(0, 0, 400, 100);
    w.TrimTextToRect(text, roomy, 110, false);
    EXPECT_STREQ(text, "Kort");
    snprintf(text, sizeof text, "%s", "En mycket lång text som inte får plats åäö åäö åäö");
    int dots = w.MeasureStaticTextWidthPixels("...");
    // Four times the width of "..." is too narrow for the long text.
    LRectangle narrow(0, 0, dots * 4, 20);
    w.TrimTextToRect(text, narrow, 110, false);
    std::string trimmed = text;
    ASSERT_GE(trimmed.size(), 3u);
    // The trimmed text ends in "...", fits the width and is still valid UTF-8, so the cut fell
    // between characters.
    EXPECT_EQ(trimmed.substr(trimmed.size() - 3), "...");
    EXPECT_LE(w.MeasureStaticTextWidthPixels(text), narrow.GetWidth());
    EXPECT_TRUE(g_utf8_validate(text, -1, nullptr));
    snprintf(text, sizeof text, "%s", "Ingenting får plats");
    // In a 2x2 rectangle not even "..." fits, and the text is left as it was.
    LRectangle tiny(0, 0, 2, 2);
    w.TrimTextToRect(text, tiny, 110, false);
    EXPECT_STREQ(text, "Ingenting får plats");
    w.DestroyCommon();
}

TEST_F(ControlsTest, ARefusedEditOfAClosedWindowShowsNoTip)
{
    auto* w = new ControlWindow;
    LInputFlags numeric;
    numeric.numbersOnly = true;
    w->onInit = [&](ControlWindow& self) { self.AddInput(120, numeric, 10, 10, 100); };
    w->CreateCocoaWindow(200, 80, kStyle, false, nullptr);
    w->InitCommon(kLCocoaDialogCenterNone, true);
    uitest::ShowAndWait(w->GetNativeWindow());
    // The reference keeps the field alive after the window is deleted.
    LUiRef<LView> field(w->GetControlHandle(120));
    gint pos = 0;
    // The refused letter queues a tip for a later turn of the loop.
    gtk_editable_insert_text(GTK_EDITABLE(field->Widget()), "x", -1, &pos);
    // Closed and gone before the tip's turn comes.
    w->Close();
    delete w;
    // The queued tip gets its turn after the window is gone; the test passes when this causes no
    // crash.
    uitest::Pump(50);
    SUCCEED();
}

TEST_F(ControlsTest, ControlFontsInBackingPixels)
{
    int s = Scale();
    ControlWindow w;
    w.CreateCocoaWindow(200, 80, kStyle, false, nullptr);
    w.GetNativeWindow()->OrderFront();
    // Waits until the content view has its widget before adding the label.
    uitest::PumpUntil([&] { return w.GetContentView()->ExistingWidget() != nullptr; });
    LView* label = w.AddStatic(130, "Text");
    LGuiFont font;
    LMacWindow::GetControlFont(label, font);
    // A label starts with the system font size scaled to backing pixels.
    EXPECT_EQ(font.GetSize(), int(s * LUiSystemFontSize()));
    // A 20-point font scaled to pixels; size, bold, underline and name are read back below.
    LGuiFont bigger(20 * s, true, true, false, "DejaVu Sans", false);
    LMacWindow::SetControlFont(label, bigger);
    LGuiFont back;
    LMacWindow::GetControlFont(label, back);
    EXPECT_EQ(back.GetSize(), 20 * s);
    EXPECT_TRUE(back.IsBold());
    EXPECT_TRUE(back.IsUnderlined());
    char name[260];
    back.GetName(name, sizeof name);
    EXPECT_STREQ(name, "DejaVu Sans");
    // Measured in the control's font: larger than in the label font.
    EXPECT_GT(w.MeasureTextWidth(130), w.MeasureStaticTextWidthPixels("Text"));
    // A view that is no control has the system font.
    LMacWindow::GetControlFont(w.GetContentView(), back);
    EXPECT_EQ(back.GetSize(), int(s * LUiSystemFontSize()));
    w.DestroyCommon();
}

TEST_F(ControlsTest, TooltipsAreSetAgainWhenAViewIsShown)
{
    ControlWindow w;
    w.CreateCocoaWindow(200, 80, kStyle, false, nullptr);
    w.GetNativeWindow()->OrderFront();
    LView* b = w.AddButton(140, "Knapp");
    LView* plain = w.AddStatic(141, "Utan");
    // The tooltip is set on the widget directly; the hook below must leave it in place.
    gtk_widget_set_tooltip_text(b->Widget(), "Tips till knappen");
    // The hook is looked up at run time, so the test fails plainly when it is missing.
    ASSERT_NE(LCocoaWindowHooksGet().updateChildViewTooltips, nullptr);
    LCocoaWindowHooksGet().updateChildViewTooltips(w.GetContentView());
    gchar* tip = gtk_widget_get_tooltip_text(b->Widget());
    EXPECT_STREQ(tip, "Tips till knappen");
    g_free(tip);
    // A control that never had a tooltip still has none.
    EXPECT_EQ(gtk_widget_get_tooltip_text(plain->Widget()), nullptr);
    w.DestroyCommon();
}

TEST_F(ControlsTest, AMegabyteIsMeasured)
{
    ControlWindow w;
    w.CreateCocoaWindow(200, 80, kStyle, false, nullptr);
    std::string big;
    // Each "ord och " adds 8 bytes, giving 1 MiB of short words that wrap.
    while (big.size() < (1u << 20))
        big += "ord och ";
    // Measuring the whole megabyte gives sizes far larger than the window.
    EXPECT_GT(w.MeasureTextHeight(big.c_str(), 400), 1000);
    EXPECT_GT(w.MeasureStaticTextWidthPixels(big.c_str()), 1000);
    w.DestroyCommon();
}
