// Projects of photographs opened and closed through the whole program, as a person does it, while
// another X client pings the main window every 20 ms (_NET_WM_PING, answered by the program's main
// loop) and the kernel tells the program's processor time and memory (/proc): the pictures of a
// project opened by a later start (`vorantel foto.vtproj`, or an old `gammal.vtx`) are read by
// the program's picture readers, not on the window's thread, and the window answers all along,
// the longest wait held against the longest one while the same window was idle in the same run;
// and the memory of a closed project goes back to the system. The saved project's pictures are
// 3000 x 2000 pixels of noise; VT_OPEN_PICTURES=<count>x<width>x<height> measures others by hand.
// Screenshots go to <build>/e2e-opening-pictures.
// No run at a backing scale of 2: the pictures are read aside and their memory given back alike at
// any scale.
#include "app/VTProjectFile.h"
#include "platform/imageio/ImageIO.h"
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// After GoogleTest: the X headers define names it uses.
#include "support/WindowAnswers.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-opening-pictures";
constexpr int kPingMs = 20;

struct Pictures {
    int count = 6, width = 3000, height = 2000;
    Pictures(int c, int w, int h)
        : count(c)
        , width(w)
        , height(h)
    {
    }
    Pictures()
    {
        const char* asked = std::getenv("VT_OPEN_PICTURES");
        int c = 0, w = 0, h = 0;
        if (asked && std::sscanf(asked, "%dx%dx%d", &c, &w, &h) == 3 && c > 0 && w > 0 && h > 0) {
            count = c;
            width = w;
            height = h;
        }
    }
    long long PixelKb() const { return (long long)count * width * height * 4 / 1024; }
};

bool CanDrive()
{
    return HasTools();
}

// What an open by a later start came to: whether the window showed the project, whether a
// picture reader was seen meanwhile, the longest answer to a ping from the start to the window's
// rest after it and how many times longer ordinary work took meanwhile than on an idle machine
// (XServerView::Stretch()), the processor time of the program and of its main thread, and the
// time until the caption named the project.
struct Opened {
    bool shown = false, readers = false;
    double longest = 0, stretch = 1;
    long long cpu = 0, main = 0, ms = 0;
};

Opened Open(XServerView& view, unsigned long xid, pid_t pid, const std::string& path,
    const std::string& name)
{
    Opened o;
    const long long cpu = CpuMs(pid), main = CpuMs(pid, pid);
    o.longest = view.LongestPingWhile(
        xid,
        [&] {
            const auto start = Clock::now();
            Program open({ path });
            o.shown = WaitFor(
                [&] {
                    o.readers = o.readers || HasThread(pid, kVTPictureReadersName);
                    return Caption(xid) == kCaption + " - " + name;
                },
                300000, 5);
            o.ms = Ms(Clock::now() - start);
            open.Wait(60000);
            // Pinged on until the window has drawn the pictures.
            XServerView().WaitQuiet(xid, 300, 30000);
        },
        kPingMs);
    o.stretch = view.Stretch();
    o.cpu = CpuMs(pid) - cpu;
    o.main = CpuMs(pid, pid) - main;
    std::printf("%s: opened in %lld ms, longest answer %.1f ms (work took %.1f times as long); "
                "processor time %lld ms, on the main thread %lld ms; resident %lld MB\n",
        name.c_str(), o.ms, o.longest, o.stretch, o.cpu, o.main, StatusKb(pid, "VmRSS") / 1024);
    return o;
}

} // namespace

// A saved project of photographs opened by a later start: the pictures are read by the readers'
// threads ("Bildläsning"), the window's thread takes a small part of the processor time of the
// open, the window answers every ping within the bound of its idle answer, and the pictures show.
// Closed ("Stäng" in the Arkiv menu), the project gives its memory back: the resident memory
// comes back to within a quarter of the pictures' pixels of what it was before the open.
TEST(OpeningPictures, PicturesAreReadAsideAndTheirMemoryGoesBackAfterTheClose)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool or ImageMagick";
    Session s;
    const Pictures pictures;
    const std::string path
        = PhotoProject(s.dir + "/foto.vtproj", pictures.width, pictures.height, pictures.count);
    Program program({ "-new", "cd" });
    const unsigned long xid = ReadyWindow(s);
    ASSERT_NE(xid, 0u);
    const pid_t pid = program.Pid();
    XServerView view;
    ASSERT_TRUE(view.Ok());
    const double idle = IdleReference(view, xid, kPingMs);
    const long long residentBefore = StatusKb(pid, "VmRSS");

    // Twice: the first close leaves the allocator ready to keep blocks of the pictures' sizes in
    // its own free lists, which the second open then takes.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const Opened o = Open(view, xid, pid, path, "foto.vtproj");
        Shot("opened-" + std::to_string(round), kShots);
        ASSERT_TRUE(o.shown) << "the project did not open";
        EXPECT_TRUE(o.readers) << "no picture reader was seen";
        EXPECT_LT(o.main, o.cpu / 4);
        EXPECT_LT(o.longest, AnswerBound(idle, o.stretch));

        // Arkiv > "Stäng" (after "Nya...", "Öppna..." and "Spara som...": "Spara" is dimmed for
        // a project as saved).
        KeysTo(xid, "F10 Right Down Down Down Down");
        Keys("Return");
        ASSERT_TRUE(WaitCaption(xid, kCaption, 30000)) << "the project did not close";
        long long residentClosed = 0;
        WaitFor(
            [&] {
                residentClosed = StatusKb(pid, "VmRSS");
                return residentClosed - residentBefore < pictures.PixelKb() / 4;
            },
            10000, 100);
        Shot("closed-" + std::to_string(round), kShots);
        std::printf("resident %lld MB after the close (the pictures' pixels %lld MB)\n",
            residentClosed / 1024, pictures.PixelKb() / 1024);
        EXPECT_LT(residentClosed - residentBefore, pictures.PixelKb() / 4);
    }
}

// An old project (".vtx") naming photographs in JPEG files: they are read by the readers' threads
// too, the window answers all along and shows them, and the project takes the file's name with
// the new extension.
TEST(OpeningPictures, PicturesOfAnOldProjectAreReadAside)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool or ImageMagick";
    Session s;
    // Larger than the saved project's: a JPEG is read in a fraction of a PNG's time.
    const Pictures pictures(6, 6000, 4000);
    std::string xml = "<vorantel_project type=\"cd\"><container type=\"disc\">";
    for (int i = 0; i < pictures.count; ++i) {
        LImageBuffer photo;
        sample::Photo(photo, pictures.width, pictures.height, uint64_t(i));
        const std::vector<unsigned char> jpeg
            = sample::QuickEncoded(photo, platform::imageio::Format::JPEG);
        const std::string name = "foto" + std::to_string(i) + ".jpg";
        s.Write(name, std::string(jpeg.begin(), jpeg.end()));
        xml += "<element type=\"image\" x=\"" + std::to_string(-5700 + i % 3 * 3900) + "\" y=\""
            + std::to_string(-3500 + i / 3 * 4000) + "\" w=\"3600\" h=\"2400\" img=\"" + name
            + "\"/>";
    }
    const std::string path = s.Write("gammal.vtx", xml + "</container></vorantel_project>");
    // One open in a program of its own, its idle answer measured first: how much longer than
    // its bound (stretched by as much as ordinary work took longer meanwhile) the window took to
    // answer (0 or less within it).
    const auto openOnce = [&](const char* shot) {
        Program program({ "-new", "cd" });
        const unsigned long xid = ReadyWindow(s);
        EXPECT_NE(xid, 0u);
        XServerView view;
        if (!xid || !view.Ok())
            return 0.0;
        const double idle = IdleReference(view, xid, kPingMs);
        const Opened o = Open(view, xid, program.Pid(), path, "gammal.vtproj");
        Shot(shot, kShots);
        EXPECT_TRUE(o.shown) << "the project did not open";
        EXPECT_TRUE(o.readers) << "no picture reader was seen";
        EXPECT_LT(o.main, o.cpu / 4);
        // Ended as a person ends it: a program killed would have the next start tell of it.
        EXPECT_EQ(QuitWithoutSaving(program, s.rects, xid, 30000), 0);
        return o.longest - AnswerBound(idle, o.stretch);
    };
    double over = openOnce("old-project");
    // A busy machine now and then holds any program for a while: opened once more when the
    // window was held longer than the bound (a window held by the open is held both times).
    if (over >= 0 && !HasFailure())
        over = std::min(over, openOnce("old-project-again"));
    EXPECT_LT(over, 0) << "the window was held this many ms beyond its bound";
}

// An old project of photographs in JPEG files opened from the menu (Arkiv > "Öppna...", the
// file panel "Läs in projekt"), as a person opens one: the window answers within the bound of
// its idle answer from the panel's acceptance until the pictures are shown, and the progress
// window "Laddar projekt", whose bar moves as the pictures are read, is drawn a few times a
// second, not at every step of the reading (the X server's DAMAGE extension counts the 10 ms
// ticks in which it was drawn into). VT_OPEN_PICTURES=<count>x<width>x<height> (16 x 3000 x
// 2000 here) and VT_OPEN_ROUNDS (1) measure others by hand: 30 x 6000 x 4000, five rounds.
TEST(OpeningPictures, APhotoProjectOpenedFromTheMenuNeverHoldsTheWindow)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool or ImageMagick";
    Session s;
    const Pictures pictures
        = std::getenv("VT_OPEN_PICTURES") ? Pictures() : Pictures(16, 3000, 2000);
    const char* roundsAsked = std::getenv("VT_OPEN_ROUNDS");
    const int rounds = roundsAsked && std::atoi(roundsAsked) > 0 ? std::atoi(roundsAsked) : 1;
    // One photograph, in as many files as the project names (each read and decoded on its own).
    LImageBuffer photo;
    sample::Photo(photo, pictures.width, pictures.height);
    const std::vector<unsigned char> jpeg
        = sample::QuickEncoded(photo, platform::imageio::Format::JPEG);
    photo.Reset();
    std::string xml = "<vorantel_project type=\"cd\"><container type=\"disc\">";
    for (int i = 0; i < pictures.count; ++i) {
        const std::string name = "foto" + std::to_string(i) + ".jpg";
        s.Write(name, std::string(jpeg.begin(), jpeg.end()));
        xml += "<element type=\"image\" x=\"" + std::to_string(-5700 + i % 6 * 1900) + "\" y=\""
            + std::to_string(-5000 + i / 6 % 6 * 1500) + "\" w=\"1800\" h=\"1200\" img=\"" + name
            + "\"/>";
    }
    const std::string path = s.Write("foton.vtx", xml + "</container></vorantel_project>");
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        Program program({ "-new", "cd" });
        const unsigned long xid = ReadyWindow(s);
        ASSERT_NE(xid, 0u);
        XServerView view;
        ASSERT_TRUE(view.Ok());
        const double idle = IdleReference(view, xid, kPingMs);
        // Arkiv > "Öppna..." (after "Nya...").
        KeysTo(xid, "F10 Right Down Down");
        Keys("Return");
        ASSERT_TRUE(WaitKeysGoTo("Läs in projekt")) << "no file panel";
        bool shown = false;
        int frames = -1;
        long long showing = 0;
        const long long mainBefore = CpuMs(program.Pid(), program.Pid());
        const double longest = view.LongestPingWhile(
            xid,
            [&] {
                if (!TypeIntoFilePanel("Läs in projekt", path))
                    return;
                const std::string caption = kCaption + " - foton.vtproj";
                unsigned long progress = 0;
                WaitFor(
                    [&] {
                        const std::string id = Shell("xdotool search --onlyvisible --name "
                                                     "'^Laddar projekt$' 2>/dev/null | head -n 1");
                        progress = id.empty() ? 0 : std::stoul(id);
                        return progress != 0 || Caption(xid) == caption;
                    },
                    60000, 5);
                const auto start = Clock::now();
                if (progress)
                    frames = XServerView().FramesWhile(progress, [&] {
                        WaitFor([&] { return !WindowShows("Laddar projekt"); }, 300000, 20);
                    });
                showing = Ms(Clock::now() - start);
                shown = WaitCaption(xid, caption, 300000);
                // Pinged on until the window has drawn the pictures.
                XServerView().WaitQuiet(xid, 300, 30000);
            },
            kPingMs);
        const double stretch = view.Stretch();
        const long long mainMs = CpuMs(program.Pid(), program.Pid()) - mainBefore;
        Shot("menu-opened-" + std::to_string(round), kShots);
        std::printf("%d pictures of %d x %d opened from the menu: longest answer %.1f ms (idle "
                    "%.1f ms, work took %.1f times as long); the progress window drawn in %d "
                    "ticks of the %lld ms it showed; processor time of the window's thread %lld "
                    "ms\n",
            pictures.count, pictures.width, pictures.height, longest, idle, stretch, frames,
            showing, mainMs);
        EXPECT_TRUE(shown) << "the project did not open";
        EXPECT_LT(longest, AnswerBound(idle, stretch));
        // At most some four paints a second, and the first and last.
        ASSERT_GE(frames, 0) << "the progress window was not seen (or no DAMAGE extension)";
        EXPECT_LE(frames, 3 + int(showing / 200));
        EXPECT_EQ(QuitWithoutSaving(program, s.rects, xid, 30000), 0);
    }
}
