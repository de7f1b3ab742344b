// The program as a person uses it while something would make it wait: another program that owns
// the clipboard and never answers, a burst of undo and redo keys on a big project, and quitting
// with a large picture copied. The built `vorantel` runs as its own process on the test's X
// server and is driven with xdotool; screenshots are kept in <build>/e2e.
// No run at a backing scale of 2: waits on other programs are the same at any scale, and a storm of
// repaints after a burst of keys shows in the processor time of the plain run too.
// VT_WINDOW_MANAGER: runs a second time with openbox managing the windows.
// VT_WINDOW_MANAGER_TESTS=*.KeysTypedDuringAPasteWaitReachTheWindow (where the keyboard goes);
// the clipboard's waits, the undo bursts and the quit are the program's work alone.
#include "app/VTProjectFile.h"
#include "lfw/gen/LUserSettings.h"
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/ProjectTestSupport.h"
#include "support/StoppedClipboardOwner.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// After the test framework: Xlib's names would stand for numbers in its headers.
#include "support/XServerView.h"

using namespace e2e;

namespace {

bool CanDrive()
{
    return std::getenv("DISPLAY") && !Shell("command -v xdotool").empty()
        && StoppedClipboardOwner::Available();
}

// The program's surroundings for one test: where it writes its rectangles, a runtime folder of
// its own (no other run takes its second starts), no welcome, no autosave offer.
struct Surroundings : e2e::Session {
    // The window's rectangles once it shows its canvas, waited for as long as the program works
    // towards it (loading a project takes a loaded machine many times as long as an idle one):
    // it gives up once the program has taken no processor time for 20 seconds, or after two
    // minutes. When the canvas did not come, what the window wrote and what the program was
    // doing are printed.
    std::map<std::string, std::vector<int>> Canvas(const Program& program)
    {
        std::map<std::string, std::vector<int>> r;
        if (!WaitWhileWorking(
                program.Pid(),
                [&] {
                    r = Rectangles(rects);
                    return r.count("canvas") && r.count("tool-1020");
                },
                120000, 100, true)) {
            std::fprintf(
                stderr, "The rectangles written:\n%s\n", TemporaryFolder::ReadFile(rects).c_str());
            DescribeDisplayAndPrograms();
        }
        return r;
    }
    // One rectangle as the window tells it now (a window manager may have moved the window).
    std::vector<int> Now(const std::string& name)
    {
        auto r = Rectangles(rects);
        return r.count(name) ? r[name] : std::vector<int> { 0, 0, 0, 0 };
    }
    std::string AlertHeadline()
    {
        std::ifstream in(rects + ".alert-text");
        std::string line;
        std::getline(in, line);
        return line;
    }
};

bool ClipboardOffers(const std::string& target)
{
    return Shell("timeout 1 xclip -o -selection clipboard -t TARGETS 2>/dev/null").find(target)
        != std::string::npos;
}

// Waits until the clipboard has another owner than the one given, as the X server tells it: no
// owner is asked anything (a request to a stopped one would wait until it gave up). Answers
// whether it came within ms.
bool WaitClipboardTakenFrom(XServerView& view, unsigned long owner, int ms)
{
    return WaitFor(
        [&] {
            const unsigned long now = view.SelectionOwner("CLIPBOARD");
            return now != 0 && now != owner;
        },
        ms, 5);
}

// A saved project of the generic CD layout whose disc holds the overlays fill() puts there.
template <class Fill> std::string WriteProject(const std::string& path, Fill fill)
{
    auto* layout = new VTLabelLayoutDataGenericCDStandard;
    layout->paperSize = LPaperSizeA4;
    VTProject project(layout);
    fill(project);
    VTProjectSave save;
    save.project = &project;
    std::snprintf(save.path, sizeof save.path, "%s", path.c_str());
    LProcessInterfaceVoid quiet;
    return Process(quiet, save) == LProcessResultSuccess ? path : "";
}

} // namespace

TEST(VorantelWaits, AClipboardOwnerThatNeverAnswersHoldsNoCommandAndNoSecondStart)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool or xclip";
    Surroundings s;
    Program program({ "-new", "cd" });
    unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    auto r = s.Canvas(program);
    ASSERT_EQ(r.count("canvas"), 1u);
    // Drawn and answering: the clicks and keys land on a window that takes them.
    XServerView().WaitSettled(xid);

    // Ten commands while a stopped xclip owns the clipboard: "Infogatext", three letters typed,
    // a click on the design, undo, redo, undo, redo, another click, Ctrl+C. The time they take
    // after the last key is held to a second, stretched by as much as ordinary work took longer
    // than on an idle machine meanwhile (ProcessorShare.h); a command that waited for the owner
    // would wait its three seconds.
    XServerView view;
    {
        StoppedClipboardOwner owner("fastnat");
        ASSERT_TRUE(owner.Owning());
        const unsigned long stopped = view.SelectionOwner("CLIPBOARD");
        ASSERT_NE(stopped, 0u);
        Sleep(300);
        ProcessorShare share;
        auto start = Clock::now();
        // (xdotool's "type" takes the rest of its words as the text.)
        Drive(xid, ClickWords(s.Now("tool-1020")) + "sleep 0.3 type --delay 40 Hej");
        Drive(xid,
            ClickWords(s.Now("canvas")) + "sleep 0.2 key --delay 40 ctrl+z ctrl+shift+z ctrl+z "
                + "ctrl+shift+z " + ClickWords(s.Now("canvas"), 4, 4) + "sleep 0.2 key ctrl+c");
        auto sent = Clock::now();
        // Ctrl+C, the last, makes the program the clipboard's owner once it has worked through
        // them all; then it answers as the owner.
        const bool taken = WaitClipboardTakenFrom(view, stopped, 15000);
        const long long after = Ms(Clock::now() - sent);
        const double stretch = share.Stop();
        const bool copied
            = taken && WaitFor([] { return ClipboardOffers("Vorantel 3 ClipboardData"); }, 15000);
        if (!copied)
            Shot("waits-commands-not-copied");
        EXPECT_TRUE(copied) << Shell("timeout 1 xclip -o -selection clipboard -t TARGETS");
        EXPECT_LT(after, 1000 * kSlowdown * stretch)
            << "the commands took " << after << " ms after the last key";
        EXPECT_LT(Ms(sent - start), 8000);
        std::printf("the commands took %lld ms after the last key (work took %.1f times as long)\n",
            after, stretch);
        Shot("waits-commands-done");
    }

    // A second start while another stopped owner holds the clipboard and keys come in: its
    // question shows at once and takes a click.
    {
        StoppedClipboardOwner owner("stoppad igen");
        ASSERT_TRUE(owner.Owning());
        Sleep(300);
        unlink((s.rects + ".alert").c_str());
        ProcessorShare share;
        Program second({ "-new", "dvd" });
        Drive(xid,
            "key --delay 40 ctrl+z ctrl+shift+z " + ClickWords(s.Now("canvas"), -4, -4)
                + "key --delay 40 ctrl+z ctrl+shift+z");
        auto sent = Clock::now();
        bool asked = WaitFor([&] { return Exists(s.rects + ".alert"); }, 15000);
        const double stretch = share.Stop();
        if (!asked)
            Shot("waits-second-start-not-asked");
        ASSERT_TRUE(asked);
        long long after = Ms(Clock::now() - sent);
        EXPECT_LT(after, 2000 * kSlowdown * stretch)
            << "the question came " << after << " ms after the last key";
        std::printf("the question came %lld ms after the last key (work took %.1f times as long)\n",
            after, stretch);
        EXPECT_EQ(s.AlertHeadline(), "Ändringar som inte sparats");
        Shot("waits-second-start-question");
        // The second start learns within moments that its request waits for that answer; the
        // request is carried out once the question has been answered.
        EXPECT_EQ(second.Wait(15000), 2);
        ASSERT_TRUE(ClickAlertButton(s.rects, "Spara_inte"));
    }
    // The new DVD project is untouched: Ctrl+Q ends the program without a question.
    Sleep(500);
    unlink((s.rects + ".alert").c_str());
    Drive(xid, "key ctrl+q");
    EXPECT_EQ(program.Wait(8000), 0);
    EXPECT_FALSE(Exists(s.rects + ".alert"));
}

TEST(VorantelWaits, UndoAndRedoBurstsOnFiveHundredOverlaysAreWorkedThrough)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool or xclip";
    Surroundings s;
    const std::string path = WriteProject(s.work.Path() + "/femhundra.vtproj", [](VTProject& p) {
        VTProjectTemplate* disc = p.templates.GetAt(0);
        for (int i = 0; i < 500; ++i) {
            if (i % 25 == 0)
                sample::Picture(new VTOverlayImage, *disc, 128, uint32_t(i), float(i % 40 - 20),
                    float(i % 30 - 15));
            else
                sample::Text(*disc, "Spår", float(i % 40 - 20), float(i % 30 - 15));
        }
    });
    ASSERT_FALSE(path.empty());
    Program program({ path });
    unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    auto r = s.Canvas(program);
    ASSERT_EQ(r.count("canvas"), 1u);
    XServerView().WaitSettled(xid);
    // Twenty steps to undo: the overlay in the middle lowered one place at a time.
    Drive(xid, ClickWords(s.Now("canvas")) + "sleep 0.3");
    for (int i = 0; i < 4; ++i)
        Drive(xid, "key --delay 30 ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus");
    // The twenty steps taken (the keys handled once the window answers) and drawn.
    XServerView().WaitSettled(xid);

    // 200 keys 10 ms apart, as a held key sends them, back and forth through the steps, then
    // Ctrl+Q: its question shows once every key before it was handled. (xdotool itself takes
    // some seconds to send them; the program must keep up with it.)
    std::string burst = "key --delay 10";
    for (int round = 0; round < 5; ++round)
        for (const char* key : { "ctrl+z", "ctrl+shift+z" })
            for (int i = 0; i < 20; ++i)
                burst += std::string(" ") + key;
    unlink((s.rects + ".alert").c_str());
    const long long cpuBefore = CpuMs(program.Pid());
    auto start = Clock::now();
    Clock::time_point sent;
    std::thread keys([&] {
        Drive(xid, burst + " sleep 0.1 key ctrl+q");
        sent = Clock::now();
    });
    Sleep(2000);
    Shot("waits-undo-burst");
    keys.join();
    EXPECT_TRUE(WaitFor([&] { return Exists(s.rects + ".alert"); }, 60000, 50));
    long long lag = Ms(Clock::now() - sent), took = Ms(Clock::now() - start);
    const long long cpu = CpuMs(program.Pid()) - cpuBefore;
    std::cout << "[ burst ] worked through " << lag << " ms after the last key, " << took
              << " ms in all, " << cpu << " ms of processor time\n";
    // The work itself is measured in processor time, which a machine busy with other tests does
    // not stretch much (a storm not kept up with took half a minute of it for these keys; twice
    // the pixels each way at a backing scale of 2 take more); the time after the last key only
    // tells a freeze.
    EXPECT_LT(cpu, 12000 * kSlowdown) << "the keys took " << cpu << " ms of processor time";
    EXPECT_LT(lag, 30000 * kSlowdown) << "the keys were worked through " << lag
                                      << " ms after the last (" << took << " ms in all)";
    EXPECT_EQ(s.AlertHeadline(), "Ändringar som inte sparats");
    ASSERT_TRUE(ClickAlertButton(s.rects, "Spara_inte"));
    EXPECT_EQ(program.Wait(8000), 0);
}

TEST(VorantelWaits, QuittingIsPromptAlsoWithALargePictureCopied)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool or xclip";
    Surroundings s;
    // A saved project whose disc holds one large picture in the middle.
    const std::string path = WriteProject(s.work.Path() + "/bild.vtproj", [](VTProject& p) {
        VTOverlayImage* image
            = sample::Picture(new VTOverlayImage, *p.templates.GetAt(0), 2400, 5, 0, 0);
        image->width = 80;
        image->height = 60;
    });
    ASSERT_FALSE(path.empty());
    // The reference, measured in the same run: the same project quit without a copy.
    long long plain = -1;
    {
        Program program({ path });
        unsigned long xid = WaitMainWindow();
        ASSERT_NE(xid, 0u);
        ASSERT_EQ(s.Canvas(program).count("canvas"), 1u);
        ASSERT_TRUE(XServerView().WaitSettled(xid));
        auto start = Clock::now();
        Drive(xid, "key ctrl+q");
        ASSERT_EQ(program.Wait(10000), 0);
        plain = Ms(Clock::now() - start);
    }
    // Its window gone from the server too (which may show it a moment after its program ended),
    // so that the next run's is the one found.
    ASSERT_TRUE(WaitFor(
        [] {
            return Shell("xdotool search --onlyvisible --name '^" + kCaption + "' 2>/dev/null")
                .empty();
        },
        15000, 100));
    Program program({ path });
    unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    auto r = s.Canvas(program);
    ASSERT_EQ(r.count("canvas"), 1u);
    XServerView().WaitSettled(xid);
    // The picture selected and copied: the clipboard offers its encodings, none made yet.
    Drive(xid, ClickWords(s.Now("canvas")) + "sleep 0.3 key ctrl+c");
    EXPECT_TRUE(WaitFor([] { return ClipboardOffers("image/jp2"); }, 5000));
    unlink((s.rects + ".alert").c_str());
    ProcessorShare share;
    auto start = Clock::now();
    Drive(xid, "key ctrl+q");
    int status = program.Wait(10000);
    long long took = Ms(Clock::now() - start);
    const double stretch = share.Stop();
    EXPECT_EQ(status, 0);
    // Nothing was asked: the project is unchanged. No clipboard manager runs: nothing to store.
    EXPECT_FALSE(Exists(s.rects + ".alert"));
    // Within a second of what quitting takes without the copy (twice that, for the load), the
    // second stretched by as much as ordinary work took longer than on an idle machine
    // meanwhile (ProcessorShare.h): the picture's encodings made for nobody would be work,
    // stretched as much, and a wait for a clipboard manager that is not there seconds more.
    EXPECT_LT(took, 1000 * kSlowdown * stretch + 2 * plain) << "quitting took " << took << " ms";
    std::printf("quitting took %lld ms, without the copy %lld ms (work took %.1f times as long)\n",
        took, plain, stretch);
}

// Keys typed while a paste waits for a stopped owner reach the window once the wait is over, and
// the paste's message comes after them: Delete removes the selected text, which the next save
// shows. (The message used to come first and take them.)
TEST(VorantelWaits, KeysTypedDuringAPasteWaitReachTheWindow)
{
    if (!CanDrive())
        GTEST_SKIP() << "no display, xdotool or xclip";
    Surroundings s;
    const std::string path = WriteProject(s.work.Path() + "/text.vtproj",
        [](VTProject& p) { sample::Text(*p.templates.GetAt(0), "Raderas", 0, 0); });
    ASSERT_FALSE(path.empty());
    Program program({ path });
    unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    auto r = s.Canvas(program);
    ASSERT_EQ(r.count("canvas"), 1u);
    XServerView view;
    ASSERT_TRUE(view.WaitSettled(xid));
    // The text in the middle selected: drawn so.
    EXPECT_GE(view.MsUntilDrawn(
                  xid, [&] { Drive(xid, ClickWords(s.Now("canvas"))); }, 10000),
        0);
    ASSERT_TRUE(view.WaitSettled(xid));
    {
        StoppedClipboardOwner owner("stoppad");
        ASSERT_TRUE(owner.Owning());
        ForgetAlert(s.rects);
        // Ctrl+V waits up to 3 s for the owner; Delete comes a second into that wait.
        auto start = Clock::now();
        Drive(xid, "key ctrl+v sleep 1 key Delete");
        EXPECT_LT(Ms(Clock::now() - start), 2500) << "the keys were not sent during the wait";
        EXPECT_EQ(AlertText(s.rects, 10000),
            "Klistra in\nProgrammet som har lagt innehållet i Urklipp svarar inte. Försök igen "
            "senare.\n");
        Shot("waits-paste-message-after-keys");
        EXPECT_TRUE(ClickAlertButton(s.rects, "OK"));
    }
    // The alert gone, the window drawn again.
    ASSERT_TRUE(view.WaitSettled(xid));
    // Saved in place: the disc holds nothing now.
    struct stat before { };
    stat(path.c_str(), &before);
    Drive(xid, "key ctrl+s");
    size_t overlays = 99;
    EXPECT_TRUE(WaitFor(
        [&] {
            struct stat now { };
            if (stat(path.c_str(), &now) != 0
                || (now.st_ino == before.st_ino && now.st_mtim.tv_sec == before.st_mtim.tv_sec
                    && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec))
                return false;
            VTProject loaded;
            VTProjectLoad load;
            load.project = &loaded;
            std::snprintf(load.path, sizeof load.path, "%s", path.c_str());
            LProcessInterfaceVoid quiet;
            if (Process(quiet, load) != LProcessResultSuccess)
                return false;
            overlays = 0;
            for (VTOverlay* o = loaded.templates.GetAt(0)->first; o; o = o->next)
                ++overlays;
            return true;
        },
        10000));
    EXPECT_EQ(overlays, 0u) << "the Delete typed during the wait was lost";
}
