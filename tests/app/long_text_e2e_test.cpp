// A text of one mebibyte on one line, added to a design by a second start (`vorantel -addtext`),
// as a person would: the built program runs as its own process on the test's X server, the text
// is dragged with the real pointer (xdotool), and the window is watched from outside through the
// X server, which counts the frames it is drawn in. The window shows the text soon after the
// request and keeps repainting while the text is dragged. Also at a backing scale of 2
// (VT_ALSO_SCALED). Screenshots go to <build>/test-artefacts.
// VT_ALSO_SCALED_TESTS=LongText.*Dragged* only: the scale changes the handles' pixels and the
// drawing of a dragged text; the long texts added while the window is pinged are shaped and saved
// alike at any scale.
//
// Long texts of other kinds (thousands of letters with more marks each than are shown, a line of
// a mebibyte, a hundred thousand emoji) are added while another client pings the window every
// 20 ms: the window answers as it does when the same characters come in short lines.
#include "lfw/gen/LUserSettings.h"
#include "support/E2eSession.h"
#include "support/TemporaryFolder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <sys/stat.h>

#include "support/XServerView.h"

using namespace programrun;

namespace {

// The colour of the selection handles at the corners of the selected overlay.
constexpr uint32_t kHandleColour = 0x6495ED;

// The box of the selection handles' pixels in the canvas (screen pixels); false when none show.
bool Handles(XServerView& x, const XRect& canvas, XRect& box)
{
    std::vector<uint32_t> px = x.Pixels(canvas);
    int left = canvas.width, top = canvas.height, right = -1, bottom = -1;
    for (int y = 0; y < canvas.height && !px.empty(); ++y)
        for (int cx = 0; cx < canvas.width; ++cx)
            if (px[size_t(y) * canvas.width + cx] == kHandleColour) {
                left = std::min(left, cx);
                top = std::min(top, y);
                right = std::max(right, cx);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return false;
    box = XRect { canvas.x + left, canvas.y + top, right - left + 1, bottom - top + 1 };
    return true;
}

// How many pixels of the rectangle are nearly black (text; the design's lines are grey).
int DarkPixels(XServerView& x, const XRect& r)
{
    int n = 0;
    for (uint32_t p : x.Pixels(r))
        n += ((p >> 16) & 255) < 60 && ((p >> 8) & 255) < 60 && (p & 255) < 60;
    return n;
}

// One start of the program with a new project, the text of a file added to it by a second start
// and the project saved with Ctrl+S, while the main window is pinged every 20 ms: the longest
// wait for an answer while it stood idle, while the text was added and shown (until the window
// was drawn no more for a second) and while the project was saved; and how many times longer
// ordinary work took than on an idle machine while it was added and while it was saved
// (XServerView::Stretch()).
struct Answers {
    double idle = -1, added = -1, saved = -1; // ms
    double addedStretch = 1, savedStretch = 1;
    int status = -1; // the second start's
    bool shown = false;
};

Answers AddAndSave(const std::string& text, const std::string& name)
{
    Answers a;
    e2e::Session session;
    // The text box of the panel takes the focus with the text, and its cursor blinks for ten
    // seconds after that (the toolkit's default): the window would not rest for a second before
    // then, and each run would wait out the blinking. Here it blinks for a second and stops, so
    // that the wait below ends once the text is laid out and drawn; the blinks it does draw are
    // still pinged through.
    ::mkdir((session.dir + "/xdg").c_str(), 0755);
    ::mkdir((session.dir + "/xdg/gtk-3.0").c_str(), 0755);
    session.Write("xdg/gtk-3.0/settings.ini", "[Settings]\ngtk-cursor-blink-timeout=1\n");
    session.Set("XDG_CONFIG_DIRS", session.dir + "/xdg");
    const std::string file = session.Write(name + ".txt", text);
    const std::string project = session.dir + "/" + name + ".vtproj";
    Program first({ "-new", "dvd" });
    const unsigned long xid = WaitMainWindow(20000 * kSlowdown);
    if (xid == 0
        || !WaitFor([&] { return Rectangles<XRect>(session.rects).count("canvas") == 1; },
            15000 * kSlowdown))
        return a;
    XServerView view, look;
    const XRect canvas = Rectangles<XRect>(session.rects)["canvas"];
    view.WaitQuiet(xid, 500, 10000 * kSlowdown);
    a.idle = view.LongestPingWhile(
        xid, [] { Sleep(1000); }, 20);
    XRect box;
    a.added = view.LongestPingWhile(
        xid,
        [&] {
            Program second({ "-addtext", file });
            a.status = second.Wait(60000 * kSlowdown);
            a.shown = WaitFor([&] { return Handles(look, canvas, box); }, 20000 * kSlowdown, 50);
            look.WaitQuiet(xid, 1000, 60000 * kSlowdown);
        },
        20);
    a.addedStretch = view.Stretch();
    SaveScreenPng(look, look.Screen(), name + "-added");
    if (!a.shown)
        return a;
    a.saved = view.LongestPingWhile(
        xid,
        [&] {
            e2e::Drive(xid, "key --clearmodifiers ctrl+s");
            if (e2e::TypeIntoFilePanel("Spara projekt", project))
                WaitFor([&] { return Exists(project); }, 60000 * kSlowdown, 50);
            look.WaitQuiet(xid, 500, 20000 * kSlowdown);
        },
        20);
    a.savedStretch = view.Stretch();
    // The file holds the whole text (line ends may be written otherwise).
    if (!Exists(project)
        || (text.find('\n') == std::string::npos
            && TemporaryFolder::ReadFile(project).find(text) == std::string::npos)
        || TemporaryFolder::ReadFile(project).size() < text.size())
        a.saved = -1;
    return a;
}

// The characters of text with a line end after every `count` of its clusters (a letter with
// its marks, an emoji), as far as a mebibyte holds them (what a text file added may hold).
std::string InLines(const std::string& text, size_t count)
{
    std::string out;
    size_t n = 0;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (!g_unichar_ismark(c) && n++ > 0 && n % count == 1)
            out += '\n';
        out.append(p, size_t(g_utf8_next_char(p) - p));
    }
    if (out.size() > (size_t(1) << 20))
        out.resize(out.rfind('\n', size_t(1) << 20));
    return out;
}

// A text added and saved in one paragraph and in short lines: the window answers in both about as
// fast (give or take a few frames: a long paragraph is shaped again where it is cut in pieces).
void ExpectAnswersAsInShortLines(
    const std::string& text, size_t clustersPerLine, const std::string& name)
{
    const Answers one = AddAndSave(text, name);
    const Answers lines = AddAndSave(InLines(text, clustersPerLine), name + "-lines");
    std::printf("[ answers ] %s: idle %.0f ms, added %.0f ms, saved %.0f ms (work took %.1f and "
                "%.1f times as long); in short lines: idle %.0f ms, added %.0f ms, saved %.0f ms "
                "(%.1f, %.1f)\n",
        name.c_str(), one.idle, one.added, one.saved, one.addedStretch, one.savedStretch,
        lines.idle, lines.added, lines.saved, lines.addedStretch, lines.savedStretch);
    ASSERT_TRUE(lines.shown) << "the text in short lines never showed";
    EXPECT_EQ(one.status, 0);
    EXPECT_TRUE(one.shown);
    EXPECT_GE(one.added, 0);
    // The few frames' margin stretches by as much as ordinary work took longer meanwhile.
    EXPECT_LT(one.added, 3 * lines.added + 250 * kSlowdown * one.addedStretch);
    EXPECT_GE(one.saved, 0) << "not saved, or saved without the whole text";
    EXPECT_LT(one.saved, 3 * lines.saved + 250 * kSlowdown * one.savedStretch);
}

} // namespace

TEST(LongText, AMebibyteOnOneLineIsShownSoonAndDraggedWhileTheWindowRepaints)
{
    XServerView x;
    if (!std::getenv("DISPLAY") || Shell("command -v xdotool").empty() || !x.HasDamage())
        GTEST_SKIP() << "no display, xdotool or X DAMAGE extension";
    e2e::Session session;
    TemporaryFolder& work = session.work;
    const std::string& rects = session.rects;

    // Exactly 1 MiB of letters, no blank and no line end: one word Pango has to break by
    // characters.
    const std::string path = work / "t.txt";
    {
        std::mt19937 random(37);
        std::string text(size_t(1) << 20, 'a');
        for (char& c : text)
            c = char('a' + random() % 26);
        TemporaryFolder::WriteFile(path, text);
    }

    Program first({ "-new", "dvd" });
    const unsigned long xid = WaitMainWindow(20000);
    ASSERT_NE(xid, 0u);
    ASSERT_TRUE(WaitFor([&] { return Rectangles<XRect>(rects).count("canvas") == 1; }, 15000));
    x.WaitSettled(xid);
    const XRect canvas = Rectangles<XRect>(rects)["canvas"];
    XRect box;
    ASSERT_FALSE(Handles(x, canvas, box));

    // Added by a second start: the text shows, selected, within a few seconds.
    const auto asked = Clock::now();
    {
        Program second({ "-addtext", path });
        EXPECT_EQ(second.Wait(10000), 0);
    }
    const bool shown = WaitFor([&] { return Handles(x, canvas, box); }, 20000, 50);
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    ASSERT_TRUE(shown) << "the text overlay never showed";
    // The rest of the window (the text box of the panel takes the text too) has come to rest.
    const bool settled = x.WaitQuiet(xid, 400, 20000);
    const double settledSeconds = std::chrono::duration<double>(Clock::now() - asked).count() - 0.4;
    SaveScreenPng(x, x.Screen(), "long-text-added");
    std::cout << "[ added  ] the text showed " << seconds << " s after the request, the window "
              << "was at rest after " << settledSeconds << " s\n";
    // Generous bounds for a loaded machine and a sanitizer build (it used to take minutes).
    EXPECT_LT(seconds, 15.0);
    EXPECT_TRUE(settled);
    EXPECT_LT(settledSeconds, 15.0);
    const XRect before = box;
    EXPECT_GT(DarkPixels(x, before), 200) << "no text inside the overlay's box";

    // Dragged from its middle, in small steps as a hand moves, while the X server counts the
    // frames the window is drawn in.
    const int steps = 60;
    // One pixel a step: 60 pixels in all, which keeps the text inside the small canvas of a
    // backing scale of 2.
    const int dx = 1, dy = 1;
    std::ostringstream drag;
    drag << "xdotool mousemove --sync " << before.x + before.width / 2 << " "
         << before.y + before.height / 2 << " mousedown 1 sleep 0.1";
    for (int i = 0; i < steps; ++i)
        drag << " mousemove_relative --sync -- " << dx << " " << dy << " sleep 0.03";
    drag << " sleep 0.1 mouseup 1 2>/dev/null";
    const auto started = Clock::now();
    const int frames = x.FramesWhile(xid, [&] { Shell(drag.str()); });
    const double dragSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << "[ dragged ] " << frames << " frames in " << dragSeconds << " s\n";
    // At least 10 frames a second on average (a frozen window draws none).
    EXPECT_GE(frames, int(dragSeconds * 10)) << dragSeconds << " s";

    // The text went where the pointer took it.
    XRect after;
    ASSERT_TRUE(WaitFor(
        [&] {
            return Handles(x, canvas, after) && after.x != before.x && after.width == before.width
                && after.height == before.height;
        },
        10000, 50))
        << "handles at " << after.x << "," << after.y << " " << after.width << "x" << after.height
        << ", before " << before.x << "," << before.y << " " << before.width << "x"
        << before.height;
    SaveScreenPng(x, x.Screen(), "long-text-dragged");
    EXPECT_NEAR(after.x - before.x, steps * dx, 4);
    EXPECT_NEAR(after.y - before.y, steps * dy, 4);
    EXPECT_GT(DarkPixels(x, after), 200);
}

// A text of one letter and 524,287 combining accents (one byte short of a mebibyte, within the
// size rule): one cluster for the shaper, whose work grows with the square of its length. Added
// by a second start, it shows selected within 2 s, its letter shows in "Textegenskaper", and
// the window keeps repainting while the text is dragged; the overlay keeps every accent.
TEST(LongText, ALetterWithHalfAMillionAccentsIsShownSoonAndDragged)
{
    XServerView x;
    if (!std::getenv("DISPLAY") || Shell("command -v xdotool").empty() || !x.HasDamage())
        GTEST_SKIP() << "no display, xdotool or X DAMAGE extension";
    e2e::Session session;
    TemporaryFolder& work = session.work;
    const std::string& rects = session.rects;
    const std::string path = work / "accents.txt";
    std::string text = "a";
    for (int i = 0; i < 524287; ++i)
        text += "\xCC\x81"; // U+0301
    ASSERT_EQ(text.size(), (size_t(1) << 20) - 1);
    TemporaryFolder::WriteFile(path, text);

    Program first({ "-new", "dvd" });
    const unsigned long xid = WaitMainWindow(20000);
    ASSERT_NE(xid, 0u);
    ASSERT_TRUE(WaitFor([&] { return Rectangles<XRect>(rects).count("canvas") == 1; }, 15000));
    ASSERT_TRUE(x.WaitSettled(xid));
    const XRect canvas = Rectangles<XRect>(rects)["canvas"];
    const char* scaleText = std::getenv("GDK_SCALE");
    const int s = scaleText && std::atoi(scaleText) > 1 ? std::atoi(scaleText) : 1;
    // The top left of the text field of "Textegenskaper", right of the canvas, where its first
    // letter stands.
    const XRect field { canvas.Right() + 12 * s, canvas.y + 8 * s, 60 * s, 30 * s };
    XRect box;
    ASSERT_FALSE(Handles(x, canvas, box));

    const auto asked = Clock::now();
    {
        Program second({ "-addtext", path });
        EXPECT_EQ(second.Wait(10000 * kSlowdown), 0);
    }
    const bool shown = WaitFor([&] { return Handles(x, canvas, box); }, 20000 * kSlowdown, 20);
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    ASSERT_TRUE(shown) << "the text overlay never showed";
    const bool settled = x.WaitQuiet(xid, 300, 20000 * kSlowdown);
    const double settledSeconds = std::chrono::duration<double>(Clock::now() - asked).count() - 0.3;
    SaveScreenPng(x, x.Screen(), "accents-added");
    std::cout << "[ added  ] the text showed " << seconds << " s after the request, the window "
              << "was at rest after " << settledSeconds << " s\n";
    EXPECT_LT(seconds, 2.0 * kSlowdown);
    EXPECT_TRUE(settled);
    EXPECT_LT(settledSeconds, 2.0 * kSlowdown);
    // The white field of the text panel, its letter drawn.
    int white = 0;
    for (uint32_t p : x.Pixels(field))
        white += p == 0xFFFFFF;
    EXPECT_GT(white, field.width * field.height * 8 / 10) << "no text field there";
    EXPECT_GT(DarkPixels(x, field), 3) << "the letter is not in the text field";

    // Dragged from its middle while the X server counts the frames the window is drawn in.
    const XRect before = box;
    std::ostringstream drag;
    drag << "xdotool mousemove --sync " << before.x + before.width / 2 << " "
         << before.y + before.height / 2 << " mousedown 1 sleep 0.1";
    for (int i = 0; i < 40; ++i)
        drag << " mousemove_relative --sync -- 1 1 sleep 0.03";
    drag << " sleep 0.1 mouseup 1 2>/dev/null";
    const auto started = Clock::now();
    const int frames = x.FramesWhile(xid, [&] { Shell(drag.str()); });
    const double dragSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << "[ dragged ] " << frames << " frames in " << dragSeconds << " s\n";
    EXPECT_GE(frames, int(dragSeconds * 10)) << dragSeconds << " s";
    XRect after;
    ASSERT_TRUE(WaitFor([&] { return Handles(x, canvas, after) && after.x != before.x; }, 10000));
    EXPECT_NEAR(after.x - before.x, 40, 4);
    SaveScreenPng(x, x.Screen(), "accents-dragged");

    // The project saved keeps every accent: the file holds the whole text.
    const std::string saved = work / "accents.vtproj";
    e2e::Drive(xid, "key --clearmodifiers ctrl+s");
    ASSERT_TRUE(e2e::TypeIntoFilePanel("Spara projekt", saved));
    ASSERT_TRUE(WaitFor([&] { return Exists(saved); }, 10000 * kSlowdown));
    EXPECT_TRUE(
        WaitFor([&] { return TemporaryFolder::ReadFile(saved).find(text) != std::string::npos; },
            10000 * kSlowdown, 100));
}

// A mebibyte of letters with 31 accents each (one more than is shown of each): added by a second
// start, which is told it was done, shown and saved while the window answers. Leaving out the
// last accent of each letter took time that grew with the square of their number (80 s).
TEST(LongText, ThousandsOfLettersWithMoreMarksThanShownAreAddedAndSavedWhileTheWindowAnswers)
{
    if (!HasTools() || !XServerView().HasDamage())
        GTEST_SKIP() << "no display, xdotool, ImageMagick or X DAMAGE extension";
    std::string cluster = "e";
    for (int i = 0; i < 31; ++i)
        cluster += "\xCC\x81"; // U+0301
    std::string text;
    while (text.size() + cluster.size() <= (size_t(1) << 20))
        text += cluster;
    // (Lines of 64 letters: wider than the box, so that it shows as many, stacked and broken,
    // as it does of the one paragraph.)
    ExpectAnswersAsInShortLines(text, 64, "marks");
}

// A mebibyte of letters without a blank or a line end, and a hundred thousand emoji in one
// paragraph: each laid out whole took the window a second or two.
TEST(LongText, AMebibyteOnOneLineAndAHundredThousandEmojiAreAddedWhileTheWindowAnswers)
{
    if (!HasTools() || !XServerView().HasDamage())
        GTEST_SKIP() << "no display, xdotool, ImageMagick or X DAMAGE extension";
    std::mt19937 random(41);
    std::string letters(size_t(1) << 20, 'a');
    for (char& c : letters)
        c = char('a' + random() % 26);
    ExpectAnswersAsInShortLines(letters, 64, "line");
    std::string emoji;
    for (int i = 0; i < 100000; ++i) {
        char utf8[8] = {};
        g_unichar_to_utf8(gunichar(0x1F600 + i % 80), utf8);
        emoji += utf8;
    }
    ExpectAnswersAsInShortLines(emoji, 32, "emoji");
}
