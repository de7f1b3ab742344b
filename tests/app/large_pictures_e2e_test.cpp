// Large photographs through the whole program, as a person meets them: the autosave and the first
// save of a project holding a 16-megapixel picture, and copying a 24-megapixel picture while a
// clipboard manager (xfce4-clipman) asks for every encoding of it. Meanwhile another X client
// pings the main window every 50 ms (_NET_WM_PING, answered by the program's main loop) and
// clicks are timed until the window shows them: the window never stops answering. The built
// `vorantel` runs on the test's X server; screenshots are kept in <build>/e2e.
// No run at a backing scale of 2: the pictures' encodings and the window's answers meanwhile are
// the same work at any scale. VT_TEST_TIMEOUT=600: on a loaded machine the
// pictures' encodings, below the window's thread, take minutes.
#include "app/VTOverlayImage.h"
#include "app/VTProjectFile.h"
#include "lfw/gen/LUserSettings.h"
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/ProjectTestSupport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// After the test framework: Xlib's names would stand for numbers in its headers.
#include "support/XServerView.h"

using namespace e2e;

namespace {

// The window's answers may take this long beyond what the machine's load makes of its own
// drawing (twice the reference measured in the same run, below): what the user must never wait
// for. A click shows within kClickMs beyond the same allowance.
constexpr double kAnswerMs = 100;
constexpr double kClickMs = 1000;

// The program's autosave timer ticks this often here (VT_TEST_AUTOSAVE_TICK_MS) instead of every
// 20 seconds: the autosave comes three ticks after the first picture made the project unsaved,
// some 12 seconds, where the reference is measured within 4 seconds of the picture; the drag and
// the save after it take some 3 seconds of the 12 a change waits for the next autosave.
constexpr int kAutoSaveTickMs = 4000;

bool CanDrive()
{
    return std::getenv("DISPLAY") && !Shell("command -v xdotool").empty()
        && !Shell("command -v convert").empty() && !Shell("command -v xclip").empty();
}

// The program's surroundings for one test: where it writes its rectangles, a runtime folder of
// its own, no welcome, no autosave offer.
struct Surroundings : e2e::Session {
    std::map<std::string, std::vector<int>> Canvas()
    {
        std::map<std::string, std::vector<int>> r;
        WaitFor(
            [&] {
                r = Rectangles(rects);
                return r.count("canvas") > 0;
            },
            15000, 100);
        return r;
    }
    std::vector<int> Now(const std::string& name)
    {
        auto r = Rectangles(rects);
        return r.count(name) ? r[name] : std::vector<int> { 0, 0, 0, 0 };
    }
};

XRect ToRect(const std::vector<int>& r)
{
    return XRect { r[0], r[1], r[2], r[3] };
}

// Waits until the canvas shows something else than before (a picture just added) and the window
// has come to rest.
bool WaitChangedAndSettled(
    XServerView& view, unsigned long xid, const XRect& canvas, const std::vector<uint32_t>& before)
{
    return WaitFor([&] { return view.Pixels(canvas) != before; }, 60000 * kSlowdown, 100)
        && view.WaitSettled(xid);
}

// What the machine's load makes of the window's own work, measured in the same run: the longest
// answer to a ping, and the longest time until a click showed, while the canvas is drawn again
// with its pictures at each of six clicks that take and give a picture's selection, and at each of
// two times the keyboard is taken from the window and given back (as a save's progress window
// does). A test that saves adds the longest answer during a save whose pictures' bytes are at
// hand (the save's own work on the window's thread, done the known-good way).
struct Reference {
    double pingMs = 0, clickMs = 0;
    // stretch: how much longer ordinary work took than on an idle machine while the window was
    // held to the bound (XServerView::Stretch()).
    double AnswerBound(double stretch = 1) const
    {
        return kAnswerMs * kSlowdown * stretch + 2 * pingMs;
    }
    double ClickBound() const { return kClickMs * kSlowdown + 2 * clickMs; }
};

Reference MeasureReference(XServerView& view, unsigned long xid, const XRect& canvas)
{
    Reference r;
    const std::pair<int, int> places[] = { { canvas.x + 12, canvas.y + 12 },
        { canvas.x + canvas.width / 2, canvas.y + canvas.height / 2 } };
    r.pingMs = view.LongestPingWhile(xid, [&] {
        XServerView clicks;
        for (int i = 0; i < 3; ++i)
            for (const auto& [x, y] : places) {
                const long long shown = clicks.MsUntilDrawn(
                    xid,
                    [&] {
                        Shell("xdotool mousemove --sync " + std::to_string(x) + " "
                            + std::to_string(y) + " click 1 2>/dev/null");
                    },
                    10000);
                r.clickMs = std::max(r.clickMs, double(shown < 0 ? 10000 : shown));
                clicks.WaitQuiet(xid, 200, 10000);
            }
        for (int i = 0; i < 2; ++i) {
            clicks.MsUntilDrawn(
                xid, [] { Shell("xdotool windowfocus 0 2>/dev/null"); }, 5000);
            clicks.WaitQuiet(xid, 200, 10000);
            clicks.MsUntilDrawn(
                xid, [&] { Drive(xid, ""); }, 5000);
            clicks.WaitQuiet(xid, 200, 10000);
        }
    });
    std::printf("reference: longest answer %.1f ms, longest click %.1f ms while clicking\n",
        r.pingMs, r.clickMs);
    return r;
}

// The window's longest answer during some work, and how much longer ordinary work took
// meanwhile than on an idle machine.
struct Held {
    double longest = 0;
    double stretch = 1;
};

Held HeldWhile(XServerView& view, unsigned long xid, const std::function<void()>& work)
{
    const double longest = view.LongestPingWhile(xid, work);
    return Held { longest, view.Stretch() };
}

// Whether the window's longest answer during some work that has ended stayed within the bound
// of the reference; else the clicks are measured once more at once and their bound counts too
// (the machine's load may have grown since). A window that the work held is held by the work
// alone, not by the reference's clicks.
bool AnsweredWithin(const Held& held, const Reference& reference, XServerView& view,
    unsigned long xid, const XRect& canvas)
{
    if (held.longest < reference.AnswerBound(held.stretch))
        return true;
    Reference again = MeasureReference(view, xid, canvas);
    again.pingMs = std::max(again.pingMs, reference.pingMs);
    std::printf("%.1f ms against %.1f ms, then %.1f ms\n", held.longest,
        reference.AnswerBound(held.stretch), again.AnswerBound(held.stretch));
    return held.longest < again.AnswerBound(held.stretch);
}

// The command that makes a photograph-like JPEG (a gradient with noise) of the size given.
std::string PhotoCommand(const std::string& path, int width, int height, const char* colours)
{
    return "convert -size " + std::to_string(width) + "x" + std::to_string(height)
        + " gradient:" + colours + " -attenuate 0.3 +noise Gaussian -quality 90 " + Quote(path);
}

// A photograph-like JPEG of the size given.
std::string Photo(const std::string& path, int width, int height, const char* colours)
{
    Shell(PhotoCommand(path, width, height, colours));
    return path;
}

std::string Setting(const char* section, const char* key)
{
    char value[kLStringShortSize] = "";
    _LUserSettingGetString(section, key, "", value);
    return value;
}

// The pictures of the disc design of a project file, as the program's reader reads them (their
// pixels decoded, which takes seconds for these pictures: each file is read once).
struct PicturesRead {
    std::vector<std::pair<int, int>> sizes;
    std::vector<float> centresX; // mm across
};

// Empty when the file does not open.
PicturesRead ReadPictures(const std::string& path)
{
    PicturesRead pictures;
    VTProject project;
    VTProjectLoad load;
    load.project = &project;
    std::snprintf(load.path, sizeof load.path, "%s", path.c_str());
    LProcessInterfaceVoid quiet;
    if (Process(quiet, load) != LProcessResultSuccess)
        return pictures;
    for (VTOverlay* o = project.templates.GetAt(0)->first; o; o = o->next)
        if (o->GetType() == VTOverlayTypeImage) {
            const auto* image = static_cast<VTOverlayImage*>(o);
            pictures.sizes.emplace_back(
                image->GetImage().GetWidth(), image->GetImage().GetHeight());
            pictures.centresX.push_back(o->centreX);
        }
    return pictures;
}

std::vector<std::pair<int, int>> PictureSizes(const std::string& path)
{
    return ReadPictures(path).sizes;
}

// xfce4-clipman in a D-Bus session of its own, in its own process group; ended with the object.
// The session's bus listens in the folder given, not in /tmp, where a bus ended by a signal
// would leave its socket.
class ClipboardManager {
public:
    static bool Available()
    {
        return !Shell("command -v xfce4-clipman").empty()
            && !Shell("command -v dbus-run-session").empty();
    }
    explicit ClipboardManager(const std::string& folder)
    {
        const std::string config = folder + "/session-bus.conf";
        TemporaryFolder::WriteFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir="
                + folder
                + "</listen>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
        const std::string option = "--config-file=" + config;
        fPid = fork();
        if (fPid == 0) {
            setpgid(0, 0);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("dbus-run-session", "dbus-run-session", option.c_str(), "--", "xfce4-clipman",
                nullptr);
            _exit(127);
        }
        // It manages the clipboard once it owns the CLIPBOARD_MANAGER selection.
        XServerView view;
        fManaging = WaitFor([&] { return view.SelectionOwned("CLIPBOARD_MANAGER"); }, 15000, 200);
    }
    ~ClipboardManager()
    {
        if (fPid > 0) {
            kill(-fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;
    bool Managing() const { return fManaging; }

private:
    pid_t fPid = -1;
    bool fManaging = false;
};

} // namespace

// The autosave of a new 16-megapixel picture, then Ctrl+S of a project with another one added a
// moment before: the pictures are encoded and the files written while the window answers every
// ping within 100 ms beyond twice the reference (its clicks, and the same project saved again once
// the pictures' bytes are at hand). Both files open with their pictures whole.
TEST(LargePictures, TheAutosaveAndASaveNeverHoldTheWindow)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool, xclip or ImageMagick";
    Surroundings s;
    s.Set("VT_TEST_AUTOSAVE_TICK_MS", std::to_string(kAutoSaveTickMs));
    // Both photographs made side by side.
    const std::string first = s.work.Path() + "/first.jpg";
    const std::string second = s.work.Path() + "/second.jpg";
    Shell(PhotoCommand(first, 4896, 3264, "red-blue") + " & "
        + PhotoCommand(second, 4896, 3264, "green-yellow") + " & wait");
    // A saved project, so that Ctrl+S saves in place.
    const std::string path = s.work.Path() + "/skiva.vtproj";
    {
        VTProject empty(new VTLabelLayoutDataGenericCDStandard);
        VTProjectSave save;
        save.project = &empty;
        std::snprintf(save.path, sizeof save.path, "%s", path.c_str());
        LProcessInterfaceVoid quiet;
        ASSERT_EQ(Process(quiet, save), LProcessResultSuccess);
    }
    Program program({ path });
    unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    ASSERT_EQ(s.Canvas().count("canvas"), 1u);
    XServerView view;
    ASSERT_TRUE(view.Ok());

    const XRect canvas = ToRect(s.Now("canvas"));
    std::vector<uint32_t> canvasBefore = view.Pixels(canvas);
    Program add({ "-addimage", first });
    ASSERT_EQ(add.Wait(60000), 0);
    ASSERT_TRUE(WaitChangedAndSettled(view, xid, canvas, canvasBefore))
        << "the picture never showed";
    Reference reference = MeasureReference(view, xid, canvas);
    // A reference measured while the autosave ran would excuse the autosave's own holds.
    ASSERT_EQ(Setting("AutoSave", "FileName"), "")
        << "the autosave came before the reference was measured";
    // The autosave comes three ticks after the project opened: pinged until the setting names
    // its file.
    std::string autosave;
    const Held autosaveHeld = HeldWhile(view, xid, [&] {
        WaitWhileWorking(
            program.Pid(), [&] { return !(autosave = Setting("AutoSave", "FileName")).empty(); },
            240000, 100);
    });
    ASSERT_NE(autosave, "") << "no autosave";
    std::printf("longest answer during the autosave: %.1f ms (work took %.1f times as long)\n",
        autosaveHeld.longest, autosaveHeld.stretch);
    EXPECT_EQ(PictureSizes(autosave), (std::vector<std::pair<int, int>> { { 4896, 3264 } }));

    // Another picture, saved at once: its bytes are still being encoded. The progress window
    // takes the keyboard from the window and gives it back, and each time the canvas is drawn
    // again, pictures and all (from their copies of the size shown: drawing two such pictures
    // whole took 200-300 ms). A save that held the window would hold it for the seconds of the
    // encoding.
    canvasBefore = view.Pixels(canvas);
    Program addSecond({ "-addimage", second });
    ASSERT_EQ(addSecond.Wait(60000), 0);
    ASSERT_TRUE(WaitChangedAndSettled(view, xid, canvas, canvasBefore))
        << "the picture never showed";
    const ino_t empty = FileNumber(path);
    const Held saveHeld = HeldWhile(view, xid, [&] {
        KeysTo(xid, "ctrl+s");
        // The save puts a new file in the project's place.
        WaitWhileWorking(
            program.Pid(), [&] { return FileNumber(path) != empty; }, 240000, 20);
        // Pinged on until the window has drawn what the save's end changed.
        XServerView().WaitQuiet(xid, 300, 10000);
    });
    Shot("large-pictures-saved");
    std::printf("longest answer during the save: %.1f ms (work took %.1f times as long)\n",
        saveHeld.longest, saveHeld.stretch);
    const PicturesRead saved = ReadPictures(path);
    EXPECT_EQ(saved.sizes, (std::vector<std::pair<int, int>> { { 4896, 3264 }, { 4896, 3264 } }));

    // The top picture dragged across the canvas in small steps, the canvas drawn at each: the
    // window answers throughout, and the saved picture has moved.
    const int x = canvas.x + canvas.width / 2, y = canvas.y + canvas.height / 2;
    const std::vector<float> before = saved.centresX;
    ASSERT_EQ(before.size(), 2u);
    const Held dragHeld = HeldWhile(view, xid, [&] {
        // The pointer is there already (the reference's last click): xdotool's --sync would
        // wait its 15 seconds for a move that never comes. The server takes the move and the
        // press in order anyway.
        Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)
            + " mousedown 1 2>/dev/null");
        for (int step = 1; step <= 30; ++step)
            Shell("xdotool mousemove --sync " + std::to_string(x + 3 * step) + " "
                + std::to_string(y + step) + " sleep 0.03 2>/dev/null");
        Shell("xdotool mouseup 1 2>/dev/null");
        XServerView().WaitQuiet(xid, 300, 10000);
    });
    Shot("large-pictures-dragged");
    std::printf("longest answer during the drag: %.1f ms (work took %.1f times as long)\n",
        dragHeld.longest, dragHeld.stretch);
    // Saved again: the pictures' bytes are at hand (the first save kept them), so the window
    // does only the save's own work. The top one moved (some 20 mm to the right), the other
    // stayed.
    const ino_t once = FileNumber(path);
    const double resaveLongest = view.LongestPingWhile(xid, [&] {
        KeysTo(xid, "ctrl+s");
        WaitFor([&] { return FileNumber(path) != once; }, 30000, 20);
        XServerView().WaitQuiet(xid, 300, 10000);
    });
    const std::vector<float> after = ReadPictures(path).centresX;
    const bool moved = after.size() == 2
        && std::fabs(after[0] - before[0]) + std::fabs(after[1] - before[1]) > 5;
    EXPECT_TRUE(moved) << "the picture was not dragged";
    std::printf("longest answer during the save again: %.1f ms\n", resaveLongest);
    reference.pingMs = std::max(reference.pingMs, resaveLongest);
    EXPECT_TRUE(AnsweredWithin(autosaveHeld, reference, view, xid, canvas)) << "the autosave";
    EXPECT_TRUE(AnsweredWithin(saveHeld, reference, view, xid, canvas)) << "the save";
    EXPECT_TRUE(AnsweredWithin(dragHeld, reference, view, xid, canvas)) << "the drag";
}

// Ctrl+C on a 24-megapixel picture while xfce4-clipman runs: the manager asks for the picture as
// PNG, then for every encoding (PNG, JPEG, JPEG 2000, TIFF, BMP) and the overlay; they are made
// off the window's thread. The window answers every ping within 100 ms beyond twice the reference
// while the first ones are made, clicks on the canvas show within a second beyond it while the
// others are, and the manager's PNG is the picture.
TEST(LargePictures, CopyingWithAClipboardManagerRunning)
{
    if (!CanDrive() || !ClipboardManager::Available())
        GTEST_SKIP() << "no display, xdotool, xclip, ImageMagick or xfce4-clipman";
    Surroundings s;
    const std::string photo = Photo(s.work.Path() + "/stor.jpg", 6000, 4000, "navy-orange");
    ClipboardManager manager(s.work.Path());
    ASSERT_TRUE(manager.Managing());
    Program program({ "-new", "cd" });
    unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    ASSERT_EQ(s.Canvas().count("canvas"), 1u);
    XServerView view;
    ASSERT_TRUE(view.Ok());
    const XRect canvas = ToRect(s.Now("canvas"));
    const std::vector<uint32_t> before = view.Pixels(canvas);
    Program add({ "-addimage", photo });
    ASSERT_EQ(add.Wait(60000), 0);
    ASSERT_TRUE(WaitChangedAndSettled(view, xid, canvas, before)) << "the picture never showed";
    const Reference reference = MeasureReference(view, xid, canvas);
    // Copied (the reference's last click selected the picture): the copied picture is drawn
    // marked; the manager starts asking at once.
    ASSERT_GE(view.MsUntilDrawn(
                  xid, [&] { Drive(xid, "key ctrl+c"); }, 10000),
        0)
        << "the copied picture was not drawn marked";
    const long long cpuBefore = CpuMs(program.Pid());
    const long long mainBefore = CpuMs(program.Pid(), program.Pid());
    // Pinged until the first encodings are made: two seconds of processor time (at most a minute).
    const double longest = view.LongestPingWhile(xid, [&] {
        WaitFor([&] { return CpuMs(program.Pid()) - cpuBefore > 2000; }, 60000 * kSlowdown, 50);
    });
    const double stretch = view.Stretch();
    const long long cpu = CpuMs(program.Pid()) - cpuBefore;
    const long long main = CpuMs(program.Pid(), program.Pid()) - mainBefore;
    std::printf("longest answer: %.1f ms (work took %.1f times as long); processor time %lld ms, "
                "on the main thread %lld ms\n",
        longest, stretch, cpu, main);
    EXPECT_LT(longest, reference.AnswerBound(stretch));
    // The manager's encodings were made meanwhile, elsewhere than on the window's thread.
    EXPECT_GT(cpu, 2000);
    EXPECT_LT(main, cpu / 4);

    // Clicks beside the picture and on it, which take and give its selection, while the manager
    // asks for the rest: each shows within a second (a freeze of the window took seconds).
    const std::pair<int, int> places[] = { { canvas.x + 12, canvas.y + 12 },
        { canvas.x + canvas.width / 2, canvas.y + canvas.height / 2 } };
    for (int i = 0; i < 3; ++i) {
        for (const auto& [x, y] : places) {
            const long long shown = view.MsUntilDrawn(
                xid,
                [&] {
                    Shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y)
                        + " click 1 2>/dev/null");
                },
                10000);
            std::printf("a click at %d,%d showed after %lld ms\n", x, y, shown);
            EXPECT_GE(shown, 0) << "a click never showed";
            EXPECT_LT(shown, reference.ClickBound());
            // The clicks are spread over the seconds the manager asks, as a person's come.
            Sleep(700);
        }
    }
    Shot("large-pictures-copied");
    // What another program pastes: the whole picture.
    const std::string pasted = s.work.Path() + "/inklistrad.png";
    // Made beside the window's thread, as long as that takes.
    const std::string done = pasted + ".klar";
    Shell("(timeout 280 xclip -o -selection clipboard -t image/png > " + Quote(pasted) + "; touch "
        + Quote(done) + ") >/dev/null 2>&1 &");
    EXPECT_TRUE(WaitWhileWorking(
        program.Pid(), [&] { return Exists(done); }, 280000, 50));
    EXPECT_EQ(Shell("identify -format '%w %h' " + Quote(pasted) + " 2>/dev/null"), "6000 4000");
}
