// The program's first window as a person sees it on the screen: the built `vorantel` started as
// its own process on the test's X server, its window looked at from outside (Xlib). Without a
// stored size, or with one that does not fit, the window with its title bar and borders lies
// inside the work area of the screen, and the design lies wholly inside the visible canvas; a
// stored size that fits is kept, and one that does not fit stays stored. On 1280 x 1024 and once
// more on 1366 x 768, also under a window manager (VT_WINDOW_MANAGER) and at a backing scale of 2
// (VT_ALSO_SCALED). Screenshots go to <build>/test-artefacts.
#include "lfw/gen/LUserSettings.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "support/XServerView.h"

using namespace programrun;

namespace {

std::string Text(const XRect& r)
{
    std::ostringstream s;
    s << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return s.str();
}

class FirstWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || Shell("command -v xdotool").empty() || !x.Ok())
            GTEST_SKIP() << "no display, xdotool or Xlib";
        setenv("VT_TEST_RECTANGLES_FILE", rects.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        LUserSettingSetString("Settings", "WelcomeDialogShow", "0");
    }

    // Starts the program with a new CD project and waits until its window stands still.
    std::unique_ptr<Program> Start(unsigned long& xid)
    {
        unlink(rects.c_str());
        auto program = std::make_unique<Program>(std::vector<std::string> { "-new", "cd" });
        xid = WaitMainWindow(20000);
        if (xid == 0)
            return program;
        WaitFor([&] { return Rectangles<XRect>(rects).count("canvas") == 1; }, 15000);
        // Placed once more when mapped: the frame must have settled.
        XRect last, now;
        WaitFor(
            [&] {
                Sleep(300);
                x.OuterFrame(xid, now);
                const bool same = now.x == last.x && now.y == last.y && now.width == last.width
                    && now.height == last.height;
                last = now;
                return same;
            },
            5000, 50);
        return program;
    }

    bool Quit(unsigned long xid, Program& program)
    {
        Shell("xdotool windowfocus --sync " + std::to_string(xid)
            + " key --clearmodifiers ctrl+q 2>/dev/null");
        return program.Wait(10000) == 0;
    }

    // The window lies inside the work area and the design inside the canvas, the canvas's edges
    // showing only the background around it. Without a stored size the window uses the room it
    // has; a stored size is kept as far as it fits (a low one only raised to the smallest).
    void ExpectFits(unsigned long xid, const std::string& shot, bool stored)
    {
        XRect outer;
        ASSERT_TRUE(x.OuterFrame(xid, outer));
        const XRect work = x.WorkArea();
        SaveScreenPng(x, x.Screen(), shot);
        std::cout << "[ window ] " << Text(outer) << " in the work area " << Text(work) << "\n";
        EXPECT_TRUE(outer.Inside(work)) << Text(outer) << " on " << Text(work);
        if (!stored) {
            EXPECT_GT(outer.width, work.width / 2);
            EXPECT_GT(outer.height, work.height / 2);
        }

        auto r = Rectangles<XRect>(rects);
        ASSERT_EQ(r.count("canvas"), 1u);
        const XRect canvas = r["canvas"];
        EXPECT_TRUE(canvas.Inside(outer)) << "canvas " << Text(canvas);
        std::vector<uint32_t> px = x.Pixels(canvas);
        ASSERT_EQ(px.size(), size_t(canvas.width) * size_t(canvas.height));
        auto at = [&](int cx, int cy) { return px[size_t(cy) * canvas.width + cx]; };
        const uint32_t background = at(2, 2);
        int edge = 0, design = 0;
        for (int cx = 1; cx < canvas.width - 1; ++cx)
            edge += (at(cx, 1) != background) + (at(cx, canvas.height - 2) != background);
        for (int cy = 1; cy < canvas.height - 1; ++cy)
            edge += (at(1, cy) != background) + (at(canvas.width - 2, cy) != background);
        for (uint32_t p : px)
            design += p != background;
        EXPECT_EQ(edge, 0) << "the design is cut at the canvas's edges";
        // The disc fills the canvas's shorter side.
        const int side = std::min(canvas.width, canvas.height);
        EXPECT_GT(design, side * side / 4) << "no design in the canvas";
    }

    TemporaryFolder work;
    TemporaryFolder runtime;
    const std::string rects = work / "rectangles.txt";
    XServerView x;
};

} // namespace

TEST_F(FirstWindow, WithoutAStoredSizeItFitsTheWorkAreaWithTheDesignInView)
{
    unsigned long xid = 0;
    auto program = Start(xid);
    ASSERT_NE(xid, 0u);
    const XRect screen = x.Screen();
    ExpectFits(xid,
        "first-window-" + std::to_string(screen.width) + "x" + std::to_string(screen.height),
        false);
}

TEST_F(FirstWindow, AStoredSizeOrPlaceThatDoesNotFitIsBroughtIn)
{
    struct Stored {
        const char *width, *height, *x, *y, *maximized;
    } const cases[] = {
        { "5000", "4000", "-3000", "6000", "0" },
        { "2600", "300", "1200", "900", "0" },
        // Maximised with a size larger than the screen: without a window manager nobody
        // maximises it, and the size must still fit.
        { "3000", "3000", "0", "0", "1" },
    };
    int n = 0;
    for (const Stored& c : cases) {
        LUserSettingSetString("MainWindow", "Width", c.width);
        LUserSettingSetString("MainWindow", "Height", c.height);
        LUserSettingSetString("MainWindow", "X", c.x);
        LUserSettingSetString("MainWindow", "Y", c.y);
        LUserSettingSetString("MainWindow", "Maximized", c.maximized);
        unsigned long xid = 0;
        auto program = Start(xid);
        ASSERT_NE(xid, 0u);
        SCOPED_TRACE(std::string(c.width) + " x " + c.height + " at " + c.x + ", " + c.y);
        const XRect screen = x.Screen();
        ExpectFits(xid,
            "first-window-" + std::to_string(screen.width) + "x" + std::to_string(screen.height)
                + "-stored-" + std::to_string(++n),
            true);
        // Quit as a person does: a killed run would be reported as a crash at the next start.
        EXPECT_TRUE(Quit(xid, *program));
        // Only fitted, not resized by the user: the size stored stays for a larger screen.
        EXPECT_EQ(LUserSettingGet<int>("MainWindow", "Width", 0), std::atoi(c.width));
        EXPECT_EQ(LUserSettingGet<int>("MainWindow", "Height", 0), std::atoi(c.height));
    }
}

TEST_F(FirstWindow, AStoredSizeThatFitsIsKept)
{
    // At a backing scale of 2 the screen is 640 x 512 points: the stored width does not fit.
    if (const char* scale = std::getenv("GDK_SCALE"); scale && std::atoi(scale) > 1)
        GTEST_SKIP() << "no stored size fits a screen of 640 x 512 points";
    LUserSettingSetString("MainWindow", "Width", "1270");
    LUserSettingSetString("MainWindow", "Height", "700");
    LUserSettingSetString("MainWindow", "X", "2");
    LUserSettingSetString("MainWindow", "Y", "40");
    LUserSettingSetString("MainWindow", "Maximized", "0");
    unsigned long xid = 0;
    auto program = Start(xid);
    ASSERT_NE(xid, 0u);
    auto r = Rectangles<XRect>(rects);
    ASSERT_EQ(r.count("client"), 1u);
    EXPECT_EQ(r["client"].width, 1270);
    XRect outer;
    ASSERT_TRUE(x.OuterFrame(xid, outer));
    EXPECT_TRUE(outer.Inside(x.WorkArea())) << Text(outer);
    // 700 for the canvas and panels, the bars and the title bar: far from the screen's height.
    EXPECT_LT(outer.height, 900) << Text(outer);
    EXPECT_TRUE(Quit(xid, *program));
}

// The same on a screen of 1366 x 768: the tests above once more on an X server of that size
// (made by own-display.sh, with the window manager and the scale of this run).
TEST(FirstWindowOnAnotherScreen, SmallerScreen)
{
    if (const char* size = std::getenv("VT_SCREEN_SIZE"); size && *size)
        GTEST_SKIP() << "this run is the one on " << size;
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    self.resize(size_t(n));
    const std::string command = "VT_SCREEN_SIZE=1366x768 '" + std::string(VT_SOURCE_DIR)
        + "/tests/support/own-display.sh' '" + self
        + "' --gtest_filter='FirstWindow.WithoutAStoredSize*:FirstWindow.AStoredSizeOrPlace*' 2>&1;"
          " echo \"exit $?\"";
    const std::string out = Shell(command);
    std::cout << out << "\n";
    EXPECT_NE(out.find("exit 0"), std::string::npos);
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos);
}
