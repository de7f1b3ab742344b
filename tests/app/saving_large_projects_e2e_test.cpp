// Large photographs saved, deleted and thrown away through the whole program, as a person does
// it, while another X client pings the main window every 20 ms (_NET_WM_PING, answered by the
// program's main loop) and the kernel tells the program's memory (/proc): saving a project of a
// 100-megapixel picture holds the window no longer than the window's own idle moments do; adding
// and deleting a 12-megapixel picture keeps the memory within the undo history's budget;
// closing a project unsaved drops the pictures its encoder had still to encode. Screenshots go to
// <build>/e2e.
// VT_WINDOW_MANAGER: runs a second time under openbox. VT_TEST_TIMEOUT=600: on a loaded machine
// the pictures' readings and encodings, below the window's thread, take minutes; the tests wait
// for them as long as the program works on them, until half a minute before that limit.
// VT_WINDOW_MANAGER_TESTS=*.TheSavesProgressMovesWhileItsPictureIsEncoded (the progress window);
// the window's answers, the memory and the encoder's pictures do not depend on a window manager.
#include "app/VTOverlayImage.h"
#include "app/VTProjectFile.h"
#include "lfw/graphics/LImageFile.h"
#include "platform/imageio/ImageIO.h"
#include "support/AutoSaveFiles.h"
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// After the test framework: Xlib's names would stand for numbers in its headers.
#include "support/XServerView.h"

using namespace e2e;

namespace {

bool CanDrive()
{
    return std::getenv("DISPLAY") && !Shell("command -v xdotool").empty()
        && !Shell("command -v convert").empty() && !Shell("command -v python3").empty();
}

// The command that makes a photograph-like JPEG (a gradient with noise) of the size given.
std::string PhotoCommand(const std::string& path, int width, int height, const char* colours)
{
    return "convert -size " + std::to_string(width) + "x" + std::to_string(height)
        + " gradient:" + colours + " -attenuate 0.3 +noise Gaussian -quality 90 " + Quote(path);
}

// A PNG standing in for a photograph (tests/support/make-pictures.py: a gradient of the colour
// with noise in every channel, about 2.4 bytes a pixel); "" when it could not be made.
std::string MakePhoto(const std::string& path, int width, int height, const std::string& rgb)
{
    int status = -1;
    Shell("python3 " + Quote(std::string(VT_SOURCE_DIR) + "/tests/support/make-pictures.py")
            + " photo " + Quote(path) + " " + std::to_string(width) + " " + std::to_string(height)
            + " " + rgb,
        &status);
    return status == 0 ? path : "";
}

// Whether the file holds the bytes from the offset on (read a mebibyte at a time).
bool HoldsAt(const std::string& path, long long offset, const unsigned char* bytes, size_t size)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::vector<char> chunk(1 << 20);
    for (size_t at = 0; at < size; at += chunk.size()) {
        const size_t n = std::min(chunk.size(), size - at);
        if (!in.read(chunk.data(), std::streamsize(n)) || std::memcmp(chunk.data(), bytes + at, n))
            return false;
    }
    return bool(in);
}

long long FileSize(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// Whether two files hold the same bytes.
bool SameFiles(const std::string& a, const std::string& b)
{
    const long long size = FileSize(a);
    if (size < 0 || size != FileSize(b))
        return false;
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    for (long long at = 0; at < size; at += (long long)x.size()) {
        const auto n = std::streamsize(std::min<long long>((long long)x.size(), size - at));
        if (!inA.read(x.data(), n) || !inB.read(y.data(), n)
            || std::memcmp(x.data(), y.data(), size_t(n)))
            return false;
    }
    return true;
}

// The chunk tree of a project file walked by Python's struct, independently of the program's
// reader: every length must add up to its container's. Prints where each picture blob (id 2 in
// an image container) lies, "offset:length", or answers "damaged".
std::string WalkFile(const std::string& path)
{
    const std::string script
        = "import struct,sys\n"
          "d=open(sys.argv[1],'rb').read()\n"
          "assert d[:4]==b'lsdf' and d[-4:]==b'lsdf'\n"
          "out=[]\n"
          "def walk(a,b,parent):\n"
          "  while a<b:\n"
          "    i,t,l=struct.unpack_from('<HHQ',d,a); a+=12\n"
          "    assert a+l<=b\n"
          "    if t==0: walk(a,a+l,i)\n"
          "    elif t==7 and i==2 and parent==3 and d[a:a+8]==b'\\x89PNG\\r\\n\\x1a\\n':\n"
          "      out.append('%d:%d'%(a,l))\n"
          "    a+=l\n"
          "  assert a==b\n"
          "i,t,l=struct.unpack_from('<HHQ',d,12)\n"
          "assert 24+l+4==len(d)\n"
          "walk(24,24+l,0)\n"
          "print(' '.join(out))\n";
    int status = -1;
    const std::string out
        = Shell("python3 -c " + Quote(script) + " " + Quote(path) + " 2>/dev/null", &status);
    return status == 0 ? out : "damaged";
}

// Whether the program's own writer makes the same file again of the project the file holds
// (written to the other path).
bool Rewritten(const std::string& path, const std::string& to)
{
    VTProject project;
    VTProjectLoad load;
    load.project = &project;
    std::snprintf(load.path, sizeof load.path, "%s", path.c_str());
    LProcessInterfaceVoid quiet;
    if (Process(quiet, load) != LProcessResultSuccess)
        return false;
    LOutputStreamFile out;
    return out.Open(to.c_str()) && VTProjectWriteSDF(quiet, out, project) == LProcessResultSuccess
        && out.Close() && SameFiles(to, path);
}

// Whether the pixel is near the colour (0xRRGGBB).
bool Near(uint32_t pixel, uint32_t colour)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(int((pixel >> shift) & 255) - int((colour >> shift) & 255)) > 40)
            return false;
    return true;
}

// The canvas's pixels near the colour.
int PixelsNear(XServerView& view, const std::vector<int>& canvas, uint32_t colour)
{
    int n = 0;
    for (uint32_t p : view.Pixels(XRect { canvas[0], canvas[1], canvas[2], canvas[3] }))
        n += Near(p, colour);
    return n;
}

// How long a test may still wait for the program's work: ctest ends each test of this file after
// VT_TEST_TIMEOUT (above); what comes after the waits is given the time kept back.
class Deadline {
public:
    int LeftMs(int keptMs = 30000) const
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        return std::max(0, 600000 - keptMs - int(spent.count()));
    }

private:
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Waits for the condition as long as the program works on something (its window's thread or its
// workers, which run below every other program: reading or encoding a large picture beside busy
// programs takes minutes), up to ms.
bool WaitWorking(Program& program, const std::function<bool()>& condition, int ms, int pollMs)
{
    return WaitWhileWorking(program.Pid(), condition, ms, pollMs, true);
}

// The exit status of a second start (a request handed to the first), waited for as long as the
// first works on the request; -1 when it still runs.
int WaitRequest(Program& request, Program& first, int ms)
{
    WaitWorking(
        first, [&] { return request.Wait(0) != -1; }, ms, 20);
    return request.Wait(0);
}

// The canvas's place on the screen, once the window has drawn it: the window writes it out once
// the project given at the start is read.
std::vector<int> Canvas(const Session& s, Program& program, int ms)
{
    std::vector<int> canvas;
    WaitWorking(
        program,
        [&] {
            auto r = Rectangles(s.rects);
            canvas = r.count("canvas") ? r["canvas"] : std::vector<int>();
            return !canvas.empty();
        },
        ms, 100);
    return canvas;
}

} // namespace

// Ctrl+S of a project holding a 100-megapixel photograph whose PNG bytes are known (read with the
// project, then the project changed): the save writes the file from a snapshot that shares the
// picture's bytes, so the window answers the pings during the save as it does when it has nothing
// to do (its longest wait then measured first, the same way). The file is whole: its chunk
// lengths add up, its picture is the photograph's size and the very bytes read, and the program's
// writer writes the same file again.
TEST(SavingLargeProjects, SavingA100MegapixelPictureHoldsTheWindowNoLongerThanIdling)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick or python3";
    const Deadline deadline;
    Session s;
    // A photograph's PNG (noise in every bit, larger than a photograph's), made in the test's
    // memory: a file of it made by a script and read back took four times as long. A project
    // holding the picture with those bytes, written by the program's own writer; the bytes are
    // kept, to be compared with the saved ones.
    const std::string path = s.dir + "/skiva.vtproj";
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    {
        VTProject project(new VTLabelLayoutDataGenericCDStandard);
        LImageBuffer pixels;
        sample::Photo(pixels, 10000, 10000, 7);
        // zlib level 0: noise does not compress, and a level that tries took twice as long for the
        // same bytes.
        bytes = std::make_shared<const std::vector<unsigned char>>(
            sample::QuickEncoded(pixels, platform::imageio::Format::PNG, 0));
        ASSERT_GT(bytes->size(), 200u << 20);
        auto* overlay = new VTOverlayImage;
        overlay->TakeImage(pixels);
        overlay->GetImage().KeepEncodedPNG(bytes);
        ASSERT_EQ(overlay->GetImage().GetWidth(), 10000);
        overlay->SetDimensions(60, 60);
        project.templates.GetHead()->InsertOverlay(overlay, false);
        SaveProject(project, path);
        std::printf("the picture's PNG: %zu MB\n", bytes->size() >> 20);
    }
    Program program({ path });
    const unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    // What follows the save (the file read back, the picture decoded again) keeps two minutes.
    ASSERT_FALSE(Canvas(s, program, deadline.LeftMs(120000)).empty());
    ASSERT_TRUE(WaitCaption(xid, kCaption + " - skiva.vtproj", 120000));
    XServerView view;
    ASSERT_TRUE(view.Ok());
    // A change (a text added by a second start), so that there is something to save.
    Program text({ "-addtext", s.Write("text.txt", "Hundra miljoner bildpunkter") });
    ASSERT_EQ(WaitRequest(text, program, deadline.LeftMs(120000)), 0);

    // The window's longest wait while nothing happens, then during the save.
    const double idle = view.LongestPingWhile(
        xid, [] { Sleep(4000); }, 20);
    const ino_t before = FileNumber(path);
    const double saving = view.LongestPingWhile(
        xid,
        [&] {
            KeysTo(xid, "ctrl+s");
            WaitWorking(
                program, [&] { return FileNumber(path) != before; }, deadline.LeftMs(120000), 20);
            // The progress window gone again and the window at rest.
            XServerView().WaitQuiet(xid, 300, 10000);
        },
        20);
    const double stretch = view.Stretch();
    Shot("saved-100-megapixels");
    std::printf("longest answer idle: %.1f ms; during the save: %.1f ms (work took %.1f times as "
                "long)\n",
        idle, saving, stretch);
    ASSERT_NE(FileNumber(path), before) << "the save was never written";
    // A hold proportional to the picture's bytes (a copy of hundreds of megabytes) shows above
    // the idle window's own waits; the progress window's coming and going does not (60 ms,
    // stretched by as much as ordinary work took longer during the save).
    EXPECT_LT(saving, 2 * idle + 60 * stretch) << "the save held the window";

    // The file: lengths that add up, the picture's PNG the photograph's very bytes, and the
    // bytes the program's own writer writes for what the file holds.
    const std::string blobs = WalkFile(path);
    ASSERT_NE(blobs, "damaged");
    long long offset = -1, length = -1;
    ASSERT_EQ(std::sscanf(blobs.c_str(), "%lld:%lld", &offset, &length), 2) << blobs;
    EXPECT_EQ(blobs, std::to_string(offset) + ":" + std::to_string(bytes->size()));
    EXPECT_TRUE(HoldsAt(path, offset, bytes->data(), bytes->size()));
    EXPECT_TRUE(Rewritten(path, s.dir + "/rewritten.vtproj"));
}

// Ctrl+S right after a 24-megapixel photograph came in, while the encoder is still making its
// PNG bytes: the save waits for them, and its progress bar moves with that encoding (it stood
// at 0 for the whole save when only the save's own steps were told). The bar's fill, GTK's
// selection blue, is counted on the screen while the progress window is up.
TEST(SavingLargeProjects, TheSavesProgressMovesWhileItsPictureIsEncoded)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick or python3";
    Session s;
    const std::string photo = MakePhoto(s.dir + "/tjugofyra.png", 6000, 4000, "255 200 0");
    ASSERT_FALSE(photo.empty());
    const std::string path = s.dir + "/skiva.vtproj";
    {
        VTProject empty(new VTLabelLayoutDataGenericCDStandard);
        SaveProject(empty, path);
    }
    Program program({ path });
    const unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    ASSERT_FALSE(Canvas(s, program, 120000).empty());
    XServerView view;
    ASSERT_TRUE(view.Ok());
    Program add({ "-addimage", photo });
    ASSERT_EQ(add.Wait(120000), 0);
    const ino_t before = FileNumber(path);
    KeysTo(xid, "ctrl+s");
    // The fill's pixels as often as the screen can be read, until the file is in place.
    std::vector<int> fills;
    while (FileNumber(path) == before && fills.size() < 20000) {
        int n = 0;
        for (uint32_t p : view.Pixels(view.Screen()))
            n += p == 0x3584E4;
        if (fills.empty() || fills.back() != n)
            fills.push_back(n);
        if (fills.size() == 4)
            Shot("save-progress");
    }
    ASSERT_NE(FileNumber(path), before) << "the save was never written";
    std::string seen;
    for (int n : fills)
        seen += std::to_string(n) + " ";
    std::printf("the progress bar's fill (pixels), as it changed: %s\n", seen.c_str());
    // Several widths on the way, each wider than the last.
    std::vector<int> rising;
    for (int n : fills)
        if (rising.empty() || n > rising.back())
            rising.push_back(n);
    EXPECT_GE(rising.size(), 4u) << "the progress bar did not move: " << seen;
}

// A 12-megapixel photograph added (a second start's -addimage) and deleted (Ctrl+Backspace) until
// a program that kept every deleted picture would be well past the bound: the deleted pictures
// stay undoable only as far as the undo history's budget goes, so the program's resident memory
// stays within that budget and a few pictures' worth above where it started. The last deletion
// is still undone with its picture. The budget is two pictures' pixels (VT_TEST_UNDO_MEMORY): the
// program's own, a quarter of the machine's memory or 1 GiB, would take gigabytes of pictures
// read and encoded below every other program before it counted. Memory does not depend on a
// window manager: this one runs on the bare server only.
TEST(SavingLargeProjects, AddingAndDeletingA12MegapixelPictureKeepsMemoryBounded)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick or python3";
    if (std::getenv("VT_WINDOW_MANAGER"))
        GTEST_SKIP() << "measured on the bare server";
    const Deadline deadline;
    Session s;
    const int width = 4000, height = 3000; // 12 million pixels
    const long long pictureKb = (long long)width * height * 4 / 1024;
    // Room for the last picture deleted with its PNG bytes (some 2.4 bytes a pixel), not for three
    // pictures' pixels.
    const long long budget = 2 * pictureKb;
    s.Set("VT_TEST_UNDO_MEMORY", std::to_string(budget * 1024));
    const std::string photo = MakePhoto(s.dir + "/tolv.png", width, height, "255 0 0");
    ASSERT_FALSE(photo.empty());
    // The autosave of the unsaved work goes with the test: a later test's program would offer it.
    struct AutoSavesRemoved {
        ~AutoSavesRemoved()
        {
            for (const std::string& name : autosaves::Left())
                std::remove((VTAutoSaveFolder() + name).c_str());
        }
    } autoSavesRemoved;
    Program program({ "-new", "cd" });
    const unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    const std::vector<int> canvas = Canvas(s, program, deadline.LeftMs());
    ASSERT_FALSE(canvas.empty());
    XServerView view;
    ASSERT_TRUE(view.Ok());
    const long long base = StatusKb(program.Pid(), "VmRSS");
    ASSERT_GT(base, 0);

    // Kept whole, the deleted pictures would pass the bound below after (budget + 4 pictures) /
    // one picture's pixels cycles (6), their PNG bytes not counted; two more cycles put them two
    // pictures' pixels and all their PNG bytes past it (a program without the budget stood at
    // 632 MB against a bound of 312 MB after 8). The resident memory stops growing once the
    // budget is reached (after 2 pictures).
    const int cycles = int((budget + 4 * pictureKb + pictureKb - 1) / pictureKb) + 2;
    long long highest = 0;
    // The picture is read, shown and encoded below the window's thread: each is waited for as
    // long as the program works.
    const auto shown = [&](bool red) {
        return WaitWorking(
            program,
            [&] {
                const int n = PixelsNear(view, canvas, 0xFF0000);
                return red ? n > 1000 : n < 100;
            },
            deadline.LeftMs(), 50);
    };
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Program add({ "-addimage", photo });
        ASSERT_EQ(WaitRequest(add, program, deadline.LeftMs()), 0) << "cycle " << cycle;
        // Shown (red), then deleted: the canvas without red.
        ASSERT_TRUE(shown(true)) << "cycle " << cycle;
        KeysTo(xid, "ctrl+BackSpace");
        ASSERT_TRUE(shown(false)) << "cycle " << cycle;
        const long long now = StatusKb(program.Pid(), "VmRSS");
        highest = std::max(highest, now);
        std::printf("cycle %2d: resident %lld MB\n", cycle + 1, now / 1024);
    }
    // The budget, and room for the picture being added and encoded (its pixels, its PNG bytes
    // and what decoding and encoding take for a while): without the budget every picture stayed.
    const long long bound = base + budget + 4 * pictureKb;
    EXPECT_LT(highest, bound);
    // The pictures the encoder still works on are done or dropped: then the budget holds with
    // their PNG bytes too. The encoder runs below every other program (nice 10): beside three
    // busy loops a core each of its threads gets some 3 % of one, so they are waited for as long
    // as the encoder works.
    EXPECT_TRUE(WaitWhileWorking(
        program.Pid(), [&] { return !HasThread(program.Pid(), "Bildkodning"); }, deadline.LeftMs(),
        100));
    const long long end = StatusKb(program.Pid(), "VmRSS");
    const long long peak = StatusKb(program.Pid(), "VmHWM");
    std::printf("resident at the start %lld MB, after the cycles %lld MB, highest %lld MB, peak "
                "%lld MB; budget %lld MB, one picture's pixels %lld MB\n",
        base / 1024, end / 1024, std::max(highest, end) / 1024, peak / 1024, budget / 1024,
        pictureKb / 1024);
    EXPECT_LT(end, base + budget + pictureKb);

    // The last deletion undone: the picture is back.
    KeysTo(xid, "ctrl+z");
    EXPECT_TRUE(shown(true)) << "the last deletion could not be undone";
    Shot("deleted-pictures-undone");
}

// Three 12-megapixel photographs added, and the project closed at once with "Spara inte": the
// pictures the encoder had still to encode are dropped and the one under way stops, so that the
// program spends next to nothing after the answer. The reference is the same run's first picture,
// added and encoded alone before: closing costs far less than one picture's encoding.
TEST(SavingLargeProjects, ClosingUnsavedDropsTheEncodersPictures)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, ImageMagick or python3";
    const Deadline deadline;
    Session s;
    // The four photographs made side by side. Their size is what an encoding costs: the
    // encoder that went on encoding pictures nobody held spent one to three pictures' worth after
    // the answer, against half of one here, at any size.
    constexpr int kWidth = 4000, kHeight = 3000;
    constexpr long long kPixelsKb = (long long)kWidth * kHeight * 4 / 1024;
    std::vector<std::string> photos;
    std::string commands;
    const char* colours[] = { "red-blue", "green-yellow", "navy-orange", "white-black" };
    for (int i = 0; i < 4; ++i) {
        photos.push_back(s.dir + "/foto" + std::to_string(i) + ".jpg");
        commands += PhotoCommand(photos.back(), kWidth, kHeight, colours[i]) + " & ";
    }
    Shell(commands + "wait");
    Program program({ "-new", "cd" });
    const unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    ASSERT_FALSE(Canvas(s, program, deadline.LeftMs()).empty());
    const pid_t pid = program.Pid();

    // One picture added and encoded: the processor time that takes.
    const long long start = CpuMs(pid);
    {
        Program add({ "-addimage", photos[0] });
        ASSERT_EQ(WaitRequest(add, program, deadline.LeftMs()), 0);
    }
    // The encoder's thread comes with the picture and goes when it has encoded it (below every
    // other program: waited for as long as it works).
    WaitFor([&] { return HasThread(pid, "Bildkodning"); }, 5000, 1);
    ASSERT_TRUE(WaitWhileWorking(
        pid, [&] { return !HasThread(pid, "Bildkodning"); }, deadline.LeftMs(), 20));
    const long long one = CpuMs(pid) - start;

    // Three more, and the project closed unsaved while their encoding is under way: Arkiv >
    // "Stäng" (after "Nya...", "Öppna...", "Spara" and "Spara som..."), "Spara inte".
    for (int i = 1; i < 4; ++i) {
        Program add({ "-addimage", photos[i] });
        ASSERT_EQ(WaitRequest(add, program, deadline.LeftMs()), 0);
    }
    ASSERT_TRUE(HasThread(pid, "Bildkodning")) << "the pictures were encoded before the close";
    const long long residentBefore = StatusKb(pid, "VmRSS");
    ForgetAlert(s.rects);
    KeysTo(xid, "F10 Right Down Down Down Down Down");
    Shot("close-menu");
    Keys("Return");
    ASSERT_TRUE(ClickAlertButton(s.rects, "Spara_inte")) << "no question about the changes";
    const long long closed = CpuMs(pid);
    ASSERT_TRUE(WaitWhileWorking(
        pid, [&] { return !HasThread(pid, "Bildkodning"); }, deadline.LeftMs(), 5));
    const long long after = CpuMs(pid) - closed;
    const long long residentAfter = StatusKb(pid, "VmRSS");
    Shot("closed-unsaved");
    std::printf("one picture added and encoded: %lld ms of processor time; after \"Spara inte\": "
                "%lld ms; resident %lld MB before closing, %lld MB after\n",
        one, after, residentBefore / 1024, residentAfter / 1024);
    EXPECT_LT(after, one / 2) << "the encoder went on encoding pictures nobody held";
    // The three pictures' pixels are let go (each 47 MB).
    EXPECT_LT(residentAfter, residentBefore - 2 * kPixelsKb);
}
