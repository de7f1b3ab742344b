// Pictures read, copied and exported while the window goes on answering, through the whole
// program: a picture file added by a later start (`vorantel -addimage`) is decoded on a worker
// under its progress window, whose "Avbryt" stops it at once; a copy of a large picture and its
// paste in the program share its pixels; a PDF export draws its progress window (and the window
// under the closed save panel) before its work. Another X client pings the main window every
// 20 ms (_NET_WM_PING, answered by the program's main loop): the longest wait for an answer is
// held against the longest one while the same window was idle, in the same run, so that a loaded
// machine does not fail the test and a window that stops answering does. The pictures are made
// at test time (tests/support/make-pictures.py, the program's own project writer). Screenshots
// are kept in <build>/e2e-picture-workers.
// VT_WINDOW_MANAGER: runs a second time under openbox. VT_TEST_TIMEOUT=600: on a loaded machine
// the pictures' encodings, below the window's thread, take minutes.
// VT_WINDOW_MANAGER_TESTS=*.AHugeProgressiveJpeg*:*.APdfExportDraws* (the progress windows and
// the window under the closed panel); copies and text chunks do the same work without one.
#include "app/VTClipboardOverlay.h"
#include "app/VTOverlayImage.h"
#include "app/VTProjectFile.h"
#include "lfw/mac/cocoa/LCocoaWindow.h"
#include "platform/imageio/ImageIO.h"
#include "support/E2eSession.h"
#include "support/MakePictures.h"
#include "support/ProcessStatus.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// After GoogleTest: the X headers define names it uses.
#include "support/ScreenShots.h"
#include "support/WindowAnswers.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-picture-workers";
constexpr int kPingMs = 20;
constexpr int kCancel = kLCmdCancel; // the progress window's "Avbryt"

bool CanDrive()
{
    return HasTools() && !Shell("command -v python3").empty() && !Shell("command -v xclip").empty();
}

// The share of the pixels of the rectangle that are the same in both screenshots of the screen.
double SameShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int screenWidth,
    const XRect& r, const XRect* leaveOut = nullptr)
{
    size_t same = 0, all = 0;
    for (int y = std::max(r.y, 0); y < r.Bottom(); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.Right(), screenWidth); ++x) {
            if (leaveOut && x >= leaveOut->x && x < leaveOut->Right() && y >= leaveOut->y
                && y < leaveOut->Bottom())
                continue;
            const size_t i = size_t(y) * size_t(screenWidth) + size_t(x);
            if (i >= a.size() || i >= b.size())
                continue;
            ++all;
            same += a[i] == b[i];
        }
    return all ? double(same) / double(all) : 1.0;
}

// A screenshot of the whole screen with the smallest rectangle around a and b read again.
std::vector<uint32_t> Refreshed(
    const std::vector<uint32_t>& shot, XServerView& screen, const XRect& a, const XRect& b)
{
    const XRect whole = screen.Screen();
    const int left = std::max({ std::min(a.x, b.x), 0 });
    const int top = std::max({ std::min(a.y, b.y), 0 });
    const int right = std::min(std::max(a.Right(), b.Right()), whole.width);
    const int bottom = std::min(std::max(a.Bottom(), b.Bottom()), whole.height);
    std::vector<uint32_t> out = shot;
    if (right <= left || bottom <= top || out.size() < size_t(whole.width) * size_t(whole.height))
        return out;
    const std::vector<uint32_t> part
        = screen.Pixels(XRect { left, top, right - left, bottom - top });
    for (int y = top; y < bottom && !part.empty(); ++y)
        std::copy_n(part.begin() + ptrdiff_t(y - top) * (right - left), right - left,
            out.begin() + ptrdiff_t(y) * whole.width + left);
    return out;
}

// The visible top-level window of that name, 0 when none shows.
unsigned long WindowNamed(const std::string& name)
{
    const std::string id = Shell("xdotool search --onlyvisible --name " + Quote("^" + name + "$")
        + " 2>/dev/null | head -1");
    return id.empty() ? 0 : std::stoul(id);
}

} // namespace

// A PNG of 64 x 64 pixels with 10,000 compressed text chunks that inflate to a MiB each (10.6 MB
// on disk): added by a later start, it costs what its pixels cost, the window answers all along,
// and the start is told it was added.
TEST(PictureWorkers, TextChunksOfAPictureCostNothing)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick, xclip or python3";
    Session s;
    const std::string png = s.work / "texter.png";
    ASSERT_EQ(MakePicture("ztxt " + Quote(png) + " 64 64 10000 1048576"), "");
    Program program({ "-new", "cd" });
    const unsigned long xid = ReadyWindow(s);
    ASSERT_NE(xid, 0u);
    XServerView view;
    ASSERT_TRUE(view.Ok());
    const double idle = IdleReference(view, xid, kPingMs);
    const long long before = StatusKb(program.Pid(), "VmHWM");
    int status = -1;
    const double longest = view.LongestPingWhile(
        xid,
        [&] {
            Program add({ "-addimage", png });
            status = add.Wait(120000 * kSlowdown);
        },
        kPingMs);
    const double bound = AnswerBound(idle, view.Stretch());
    const long long after = StatusKb(program.Pid(), "VmHWM");
    Shot("text-chunks-added", kShots);
    std::printf("longest answer while adding: %.1f ms; peak memory %lld kB before, %lld kB after\n",
        longest, before, after);
    EXPECT_EQ(status, 0);
    EXPECT_LT(longest, bound);
    // 16 KiB of pixels; the texts inflated were a gigabyte.
    EXPECT_LT(after - before, 64 * 1024);
}

// A legal progressive JPEG of 16000 x 16000 grey pixels (half a megabyte), which a decoder reads
// scan by scan over every block before its first row: while it is read the window answers, and
// "Avbryt", clicked as soon as the progress window shows, closes it in a small part of the time a
// whole read takes (measured next, in the same run).
TEST(PictureWorkers, AHugeProgressiveJpegIsReadAsideAndStopsAtOnce)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick, xclip or python3";
    Session s;
    const std::string jpg = s.work / "stor.jpg";
    ASSERT_EQ(MakePicture("progressive-jpeg " + Quote(jpg) + " 16000 16000 63"), "");
    Program program({ "-new", "cd" });
    const unsigned long xid = ReadyWindow(s);
    ASSERT_NE(xid, 0u);
    XServerView view;
    ASSERT_TRUE(view.Ok());
    const double idle = IdleReference(view, xid, kPingMs);

    // A later start's picture: how long it took, the longest answer meanwhile and the bound it
    // is held to, the start's status.
    struct Run {
        long long ms = -1;
        double longest = -1;
        double bound = 0;
        int status = -1;
        bool Late() const { return longest >= bound; }
    };
    // "Avbryt" as soon as the progress window shows.
    auto stopEarly = [&] {
        Run stop;
        stop.longest = view.LongestPingWhile(
            xid,
            [&] {
                ::unlink((s.rects + ".dialog").c_str());
                Program add({ "-addimage", jpg });
                if (!WaitFor([] { return WindowShows("Lägga till bilder"); }, 60000, 5))
                    return;
                const auto shown = Clock::now();
                unsigned long window = 0;
                int x = 0, y = 0;
                if (!FindDialogControl(s.rects, "Lägga till bilder", kCancel, window, x, y, 60000))
                    return;
                // Moved off the button first: a synced move to where the pointer already is
                // (the button of the run once more shows where the first one did) waits 15
                // seconds for a motion that never comes.
                const std::string at = "mousemove --window " + std::to_string(window) + " ";
                Shell("xdotool " + at + std::to_string(x + 1) + " " + std::to_string(y + 1) + " "
                    + at + "--sync " + std::to_string(x) + " " + std::to_string(y)
                    + " click 1 2>/dev/null");
                if (WaitFor([] { return !WindowShows("Lägga till bilder"); }, 300000, 5))
                    stop.ms = Ms(Clock::now() - shown);
                stop.status = add.Wait(60000);
            },
            kPingMs);
        stop.bound = AnswerBound(idle, view.Stretch());
        return stop;
    };
    // Read whole: the time a read takes.
    auto readWhole = [&] {
        Run read;
        read.longest = view.LongestPingWhile(
            xid,
            [&] {
                const auto asked = Clock::now();
                Program add({ "-addimage", jpg });
                read.status = add.Wait(300000);
                read.ms = Ms(Clock::now() - asked);
            },
            kPingMs);
        read.bound = AnswerBound(idle, view.Stretch());
        return read;
    };
    Run stop = stopEarly();
    Shot("progressive-jpeg-stopped", kShots);
    Run read = readWhole();
    Shot("progressive-jpeg-added", kShots);
    std::printf("shown and stopped in %lld ms (longest answer %.1f ms of %.1f); read whole in "
                "%lld ms (longest answer %.1f ms of %.1f)\n",
        stop.ms, stop.longest, stop.bound, read.ms, read.longest, read.bound);
    // A busy machine now and then holds any program for a while: once more when an answer was
    // late, the run within its bound counting; a window that decodes or waits for the decoder
    // itself is held each time.
    if (stop.ms >= 0 && stop.Late()) {
        const Run again = stopEarly();
        std::printf("stopped once more in %lld ms (longest answer %.1f ms of %.1f)\n", again.ms,
            again.longest, again.bound);
        if (again.ms >= 0 && !again.Late())
            stop = again;
    }
    if (read.status == 0 && read.Late()) {
        const Run again = readWhole();
        std::printf("read once more in %lld ms (longest answer %.1f ms of %.1f)\n", again.ms,
            again.longest, again.bound);
        if (again.status == 0 && !again.Late())
            read = again;
    }
    ASSERT_GE(stop.ms, 0) << "the progress window did not go";
    // The later start is not told that the picture was added.
    EXPECT_NE(stop.status, 0);
    EXPECT_LT(stop.ms, read.ms / 4);
    EXPECT_LT(stop.longest, stop.bound);
    EXPECT_EQ(read.status, 0);
    EXPECT_LT(read.longest, read.bound);
    EXPECT_TRUE(program.Running());
}

namespace {

// A photograph of width x height pixels read from a project file, copied (Ctrl+C) and pasted
// (Ctrl+V) at another place of the canvas: the window answers throughout, the pasted picture
// shows there, and other programs are offered the program's overlay and the picture's encodings.
void CopyAndPaste(int width, int height)
{
    Session s;
    const std::string path = PhotoProject(s.dir + "/foto.vtproj", width, height);
    Program program({ path });
    const unsigned long xid = ReadyWindow(s);
    ASSERT_NE(xid, 0u);
    // The picture is read beside the window's thread, as long as that takes.
    ASSERT_TRUE(WaitWhileWorking(
        program.Pid(), [&] { return Caption(xid) == kCaption + " - foto.vtproj"; }, 280000, 50));
    XServerView view, screen;
    ASSERT_TRUE(view.Ok() && screen.Ok());
    const std::vector<int> canvas = Rectangles(s.rects)["canvas"];
    ASSERT_EQ(canvas.size(), 4u);
    // The picture, in the middle of the disc, selected.
    Drive(xid, ClickWords(canvas));
    const double idle = IdleReference(view, xid, kPingMs);

    // The longest answer while the window copies or pastes, and the bound it is held to.
    struct Timed {
        double longest = -1;
        double bound = 0;
        bool Late() const { return longest >= bound; }
    };
    auto offered
        = [] { return Shell("timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null"); };
    std::string targets;
    auto copy = [&] {
        Timed copied;
        copied.longest = view.LongestPingWhile(
            xid,
            [&] {
                KeysTo(xid, "ctrl+c");
                WaitFor(
                    [&] {
                        targets = offered();
                        return targets.find(kVTClipboardOverlayType) != std::string::npos;
                    },
                    30000, 50);
            },
            kPingMs);
        copied.bound = AnswerBound(idle, view.Stretch());
        return copied;
    };
    // Pasted where the pointer is, at the spot: that place shows noise once the picture is there.
    bool shown = false;
    auto paste = [&](const XRect& spot) {
        Timed pasting;
        const std::vector<uint32_t> empty = screen.Pixels(spot);
        pasting.longest = view.LongestPingWhile(
            xid,
            [&] {
                Shell("xdotool " + MoveWords(spot.x + 8, spot.y + 8) + " 2>/dev/null");
                KeysTo(xid, "ctrl+v");
                shown = WaitFor(
                    [&] {
                        const std::vector<uint32_t> now = screen.Pixels(spot);
                        size_t changed = 0;
                        for (size_t i = 0; i < now.size() && i < empty.size(); ++i)
                            changed += now[i] != empty[i];
                        return changed > now.size() / 2;
                    },
                    60000, 20);
            },
            kPingMs);
        pasting.bound = AnswerBound(idle, view.Stretch());
        return pasting;
    };
    // A busy machine now and then holds any program for a while: a copy or a paste whose answer
    // was late is made once more (a paste towards the lower left of the disc, the first one went
    // towards the upper left), the one within its bound counting; a window that copies or waits
    // for the picture's pixels itself is held each time.
    Timed copied = copy();
    std::printf("%d x %d: longest answer while copying %.1f ms of %.1f\n", width, height,
        copied.longest, copied.bound);
    if (copied.Late()) {
        const Timed again = copy();
        std::printf(
            "copied once more: longest answer %.1f ms of %.1f\n", again.longest, again.bound);
        if (!again.Late())
            copied = again;
    }
    for (const char* type : { kVTClipboardOverlayType, "image/png", "image/jpeg", "image/tiff",
             "image/jp2", "image/bmp" })
        EXPECT_NE(targets.find(type), std::string::npos) << type << " is not offered";
    Timed pasting = paste({ canvas[0] + canvas[2] / 4, canvas[1] + canvas[3] / 4, 16, 16 });
    std::printf("longest answer while pasting %.1f ms of %.1f\n", pasting.longest, pasting.bound);
    if (shown && pasting.Late()) {
        const Timed again
            = paste({ canvas[0] + canvas[2] / 4, canvas[1] + canvas[3] * 3 / 4, 16, 16 });
        std::printf(
            "pasted once more: longest answer %.1f ms of %.1f\n", again.longest, again.bound);
        if (shown && !again.Late())
            pasting = again;
    }
    Shot("pasted-" + std::to_string(width) + "x" + std::to_string(height), kShots);
    EXPECT_TRUE(shown) << "the pasted picture does not show";
    EXPECT_LT(copied.longest, copied.bound);
    EXPECT_LT(pasting.longest, pasting.bound);

    // What another copy of the program pastes: the overlay with the whole picture.
    const std::string stream = s.dir + "/overlay.bin";
    // The picture's bytes are made beside the window's thread, as long as that takes.
    const std::string done = stream + ".klar";
    Shell("(timeout 280 xclip -o -selection clipboard -t " + Quote(kVTClipboardOverlayType) + " > "
        + Quote(stream) + "; touch " + Quote(done) + ") >/dev/null 2>&1 &");
    EXPECT_TRUE(WaitWhileWorking(
        program.Pid(), [&] { return Exists(done); }, 280000, 50));
    const std::string bytes = TemporaryFolder::ReadFile(stream);
    VTOverlay* overlay = nullptr;
    EXPECT_TRUE(VTClipboardOverlayRead(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), overlay));
    std::unique_ptr<VTOverlay> pasted(overlay);
    auto* image = dynamic_cast<VTOverlayImage*>(pasted.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImage().GetWidth(), width);
    EXPECT_EQ(image->GetImage().GetHeight(), height);
}

} // namespace

TEST(PictureWorkers, CopyAndPasteOf24MegapixelsFromAProjectFile)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick, xclip or python3";
    CopyAndPaste(6000, 4000);
}

TEST(PictureWorkers, CopyAndPasteOf50MegapixelsFromAProjectFile)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick, xclip or python3";
    CopyAndPaste(8660, 5774);
}

// Arkiv > "Spara som..." > "Pdf" of a project with a 24-megapixel photograph, which takes seconds
// to pack into the file: while it is written, the progress window is drawn (it no longer shows
// what the save panel left there) and so is the window where the closed panel was, and the
// window answers all along, from the panel's "Spara" to the end.
TEST(PictureWorkers, APdfExportDrawsItsProgressBeforeItsWork)
{
    if (!CanDrive() || Shell("command -v pdfinfo").empty())
        GTEST_SKIP() << "no display, xdotool, ImageMagick, xclip, python3 or pdfinfo";
    Session s;
    const std::string project = PhotoProject(s.dir + "/foto.vtproj", 6000, 4000);
    const std::string pdf = s.dir + "/foto.pdf";
    Program program({ project });
    const unsigned long xid = ReadyWindow(s);
    ASSERT_NE(xid, 0u);
    ASSERT_TRUE(WaitCaption(xid, kCaption + " - foto.vtproj", 60000));
    XServerView view, screen;
    ASSERT_TRUE(view.Ok() && screen.Ok());
    const int screenWidth = screen.Screen().width;
    const double idle = IdleReference(view, xid, kPingMs);
    const std::vector<uint32_t> window = screen.Pixels(screen.Screen());

    // The project is saved, so "Spara" is off and skipped. The panel opens (GTK's own work) and
    // the path is typed before the window is timed.
    KeysTo(xid, "F10 Right Down Down Down Right Down");
    Keys("Return");
    ASSERT_TRUE(WaitWindowNamed("Spara som PDF"));
    const unsigned long panelId = WindowNamed("Spara som PDF");
    XRect panel;
    ASSERT_TRUE(panelId && screen.OuterFrame(panelId, panel));
    Sleep(400);
    Keys("ctrl+a");
    Shell("xdotool type --delay 20 " + Quote(pdf));
    Sleep(300);
    const std::vector<uint32_t> withPanel = screen.Pixels(screen.Screen());
    bool drawnWhileWorking = false;
    const double longest = view.LongestPingWhile(
        xid,
        [&] {
            Keys("Return");
            // While the progress window shows: it differs from what the panel showed there, and
            // the rest of the panel's place shows the window again.
            WaitFor(
                [&] {
                    const unsigned long progressId = WindowNamed("Spara till PDF");
                    XRect progress;
                    if (!progressId || !screen.OuterFrame(progressId, progress))
                        return false;
                    // Only the two windows' places are read again: a whole screen at every
                    // look would keep the display busy and slow the pings' answers.
                    const std::vector<uint32_t> now = Refreshed(window, screen, panel, progress);
                    const bool drawn = SameShare(now, withPanel, screenWidth, progress) < 0.5
                        && SameShare(now, window, screenWidth, panel, &progress) > 0.9;
                    if (drawn && WindowShows("Spara till PDF")) {
                        drawnWhileWorking = true;
                        // Read through the test's own connection: ImageMagick's import grabs
                        // the X server while it reads, and nobody's requests, the answers to
                        // the pings among them, are served meanwhile (over a second on a busy
                        // machine).
                        ScreenShot("pdf-export-progress", kShots);
                    }
                    return drawnWhileWorking;
                },
                60000, 50);
            WaitFor([&] { return !WindowShows("Spara till PDF") && Exists(pdf); }, 300000, 50);
        },
        kPingMs);
    double bound = AnswerBound(idle, view.Stretch());
    std::printf("longest answer during the export: %.1f ms of %.1f\n", longest, bound);
    EXPECT_TRUE(drawnWhileWorking);
    // A busy machine now and then holds any program for a while: once more when the export was
    // held longer than the bound (a window held by the export is held both times).
    double held = longest;
    if (held >= bound) {
        const std::string again = s.dir + "/foto2.pdf";
        KeysTo(xid, "F10 Right Down Down Down Right Down");
        Keys("Return");
        ASSERT_TRUE(WaitWindowNamed("Spara som PDF"));
        held = view.LongestPingWhile(
            xid,
            [&] {
                EXPECT_TRUE(TypeIntoFilePanel("Spara som PDF", again));
                WaitFor(
                    [&] { return !WindowShows("Spara till PDF") && Exists(again); }, 300000, 50);
            },
            kPingMs);
        bound = AnswerBound(idle, view.Stretch());
        std::printf("longest answer during the second export: %.1f ms of %.1f\n", held, bound);
    }
    EXPECT_LT(held, bound);
    EXPECT_EQ(Shell("pdfinfo " + Quote(pdf) + " 2>/dev/null | sed -n 's/^Pages: *//p'"), "1");
}
