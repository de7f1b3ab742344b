// Photographs shown at sizes they have not been shown at never hold the window: an old project of
// photographs opened through the whole program, its print preview opened (Ctrl+P) and made larger,
// while another X client pings the main window every 20 ms (_NET_WM_PING, answered by the
// program's main loop). The copies of the pictures for the screen are made on workers while the
// window shows stand-ins, so the longest answer of each stays within a bound of the window's idle
// answer measured in the same run. Screenshots are kept in <build>/e2e-picture-paint.
// VT_TEST_PICTURES (4) and VT_TEST_PICTURE_SIZE (3000x2000) set the pictures for measuring by hand
// (30 and 6000x4000: 30 pictures of 24 megapixels, 2.9 GB of pixels).
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/DialogRectangles.h"
#include "support/XServerView.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-picture-paint";

std::string Setting(const char* name, const char* otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

// An old project of the photograph count times over, in a grid on the disc (corners and sides in
// hundredths of a millimetre, from the disc's middle).
std::string WriteProject(const std::string& path, const std::string& photo, int count)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vorantel_project "
                      "type=\"cd\">\n<container type=\"disc\">\n";
    const int columns = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    const int rows = (count + columns - 1) / columns;
    const int side = 8000 / columns, height = side * 2 / 3;
    for (int i = 0; i < count; ++i)
        xml += "<element type=\"image\" x=\""
            + std::to_string(i % columns * side - columns * side / 2) + "\" y=\""
            + std::to_string(i / columns * height - rows * height / 2) + "\" w=\""
            + std::to_string(side) + "\" h=\"" + std::to_string(side * 2 / 3) + "\" img=\"" + photo
            + "\"/>\n";
    xml += "</container>\n</vorantel_project>\n";
    TemporaryFolder::WriteFile(path, xml);
    return path;
}

} // namespace

TEST(PicturePaint, NewSizesOfManyPicturesNeverHoldTheWindow)
{
    if (!HasTools() || Shell("command -v convert").empty())
        GTEST_SKIP() << "no display, xdotool or ImageMagick";
    const int count = std::max(1, std::atoi(Setting("VT_TEST_PICTURES", "4").c_str()));
    const std::string size = Setting("VT_TEST_PICTURE_SIZE", "3000x2000");
    Session s;
    const std::string photo = s.dir + "/foto.jpg";
    Shell("convert -size " + size + " gradient:navy-orange -attenuate 0.3 +noise Gaussian "
        + "-quality 90 " + Quote(photo));
    ASSERT_FALSE(TemporaryFolder::ReadFile(photo).empty());
    const std::string path = WriteProject(s.dir + "/bilder.vtx", photo, count);
    Program program({});
    const unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    XServerView view;
    ASSERT_TRUE(view.Ok());
    // A project of one text first: what the window does once after its first design (its
    // panels) is done before the measures.
    {
        const std::string text = s.Write("text.vtx",
            "<vorantel_project type=\"cd\"><container type=\"disc\"><element type=\"text\" "
            "w=\"2000\" h=\"1000\" text=\"Hej\"/></container></vorantel_project>");
        Program open({ text });
        EXPECT_EQ(open.Wait(60000 * kSlowdown), 0);
        WaitProcessQuiet(program.Pid(), 60000 * kSlowdown);
    }
    // The print preview of that project opened and closed: what a preview without pictures holds
    // the window on this machine at this moment (the first preview also makes what every later
    // one uses).
    double plainPreview = 0;
    for (int i = 0; i < 2; ++i) {
        plainPreview = view.LongestPingWhile(
            xid,
            [&] {
                KeysTo(xid, "ctrl+p");
                WaitDialogWindow(s.rects, "Förhandsgranska", 30000 * kSlowdown);
                WaitProcessQuiet(program.Pid(), 120000 * kSlowdown);
            },
            20);
        Keys("Escape");
        WaitFor([] { return !WindowShows("Förhandsgranska"); }, 10000, 100);
        WaitProcessQuiet(program.Pid(), 60000 * kSlowdown);
    }
    const double idle = view.LongestPingWhile(
        xid, [] { Sleep(2000); }, 20);
    // Drawing stand-ins costs the window a few milliseconds, making the copies there some tens of
    // milliseconds a picture of 24 megapixels; a busy machine now and then holds any program for
    // a while, and ordinary work takes it as many times longer as the step's stretch tells.
    // Opening the preview holds the window no longer than opening it without pictures does, with
    // a busy machine's margin.
    struct Step {
        double longest = -1, stretch = 1;
    };
    const auto bound
        = [&](const Step& step) { return std::max(4 * idle, 250.0 * kSlowdown * step.stretch); };
    const auto previewBound
        = [&](const Step& step) { return std::max(bound(step), 2 * plainPreview); };
    const auto held = [&](const std::function<void()>& action) {
        const double longest = view.LongestPingWhile(xid, action, 20);
        return Step { longest, view.Stretch() };
    };

    // From the moment the project shows until its pictures are all shown from their copies, then
    // the print preview, where the pictures show at another size, and then larger; the preview
    // closed again.
    struct Steps {
        Step opening, previewing, resizing;
    };
    auto measure = [&](const std::string& project, const std::string& caption, bool shots) {
        Steps steps;
        {
            Program open({ project });
            EXPECT_TRUE(WaitFor([&] { return Caption(xid) == kCaption + " - " + caption; },
                120000 * kSlowdown, 20));
            steps.opening = held([&] { WaitProcessQuiet(program.Pid(), 120000 * kSlowdown); });
            EXPECT_EQ(open.Wait(60000), 0);
        }
        if (shots)
            Shot("opened", kShots);
        unsigned long preview = 0;
        steps.previewing = held([&] {
            KeysTo(xid, "ctrl+p");
            preview = WaitDialogWindow(s.rects, "Förhandsgranska", 30000 * kSlowdown);
            WaitProcessQuiet(program.Pid(), 120000 * kSlowdown);
        });
        EXPECT_NE(preview, 0u) << "no print preview";
        if (!preview)
            return steps;
        if (shots)
            Shot("preview", kShots);
        XRect frame {};
        EXPECT_TRUE(view.WindowRect(preview, frame));
        steps.resizing = held([&] {
            Shell("xdotool windowsize " + std::to_string(preview) + " "
                + std::to_string(frame.width + 200) + " " + std::to_string(frame.height + 120)
                + " 2>/dev/null");
            WaitProcessQuiet(program.Pid(), 120000 * kSlowdown);
        });
        if (shots)
            Shot("preview-larger", kShots);
        // Back to its first size, which the next preview opens at.
        Shell("xdotool windowsize " + std::to_string(preview) + " " + std::to_string(frame.width)
            + " " + std::to_string(frame.height) + " 2>/dev/null");
        WaitProcessQuiet(program.Pid(), 120000 * kSlowdown);
        Keys("Escape");
        WaitFor([] { return !WindowShows("Förhandsgranska"); }, 10000, 100);
        return steps;
    };
    Steps steps = measure(path, "bilder.vtproj", true);
    // A machine busy with other work holds any program now and then, at a moment of its own; a
    // window that makes the copies itself is held each time: once more with pictures at sizes
    // not shown before (a grid of another count) when a step was late, a step within its bound
    // either time counting.
    if (steps.opening.longest >= bound(steps.opening)
        || steps.previewing.longest >= previewBound(steps.previewing)
        || steps.resizing.longest >= bound(steps.resizing)) {
        const std::string other = WriteProject(s.dir + "/andra.vtx", photo, count + 2);
        const Steps again = measure(other, "andra.vtproj", false);
        std::printf("once more: from the project shown %.0f ms of %.0f, print preview %.0f ms of "
                    "%.0f, made larger %.0f ms of %.0f\n",
            again.opening.longest, bound(again.opening), again.previewing.longest,
            previewBound(again.previewing), again.resizing.longest, bound(again.resizing));
        const auto take = [](Step& step, const Step& retried,
                              const std::function<double(const Step&)>& within) {
            if (step.longest >= within(step) && retried.longest < within(retried))
                step = retried;
        };
        take(steps.opening, again.opening, bound);
        take(steps.previewing, again.previewing, previewBound);
        take(steps.resizing, again.resizing, bound);
    }
    const Step opening = steps.opening, previewing = steps.previewing, resizing = steps.resizing;

    std::printf("%d pictures of %s: longest answer idle %.0f ms, from the project shown until "
                "painted %.0f ms of %.0f (work took %.1f times as long), print preview %.0f ms of "
                "%.0f (%.1f; without pictures %.0f), preview made larger %.0f ms of %.0f (%.1f)\n",
        count, size.c_str(), idle, opening.longest, bound(opening), opening.stretch,
        previewing.longest, previewBound(previewing), previewing.stretch, plainPreview,
        resizing.longest, bound(resizing), resizing.stretch);
    EXPECT_LT(opening.longest, bound(opening));
    EXPECT_LT(previewing.longest, previewBound(previewing));
    EXPECT_LT(resizing.longest, bound(resizing));
}
