// A folder that answers slowly (a network share, a sleeping disk) under the program, as a person
// meets it: the built `vorantel` works in a FUSE folder of the tests' own (support/FuseFolder.h)
// whose every call waits a fixed time and is noted with the thread that made it. With the project
// there, the window answers pings (_NET_WM_PING) within the bound of its idle answer through an
// open, edits, a save and an autosave, and its main thread makes no call in the folder from the
// open to the program's end. With the settings and data folders there (a network home), the
// first window comes within 10 s of the time a start takes on a quick folder, the main thread
// makes no call there after it until the session's end (which writes the work where it runs),
// and that end leaves the settings that name the autosave on the disk. With the project's folder
// no longer answering at all (a hard-mounted share whose server has gone), "Spara som" opens its
// panel with the window answering, and the save's "Avbryt" gives the window back at once and
// says why; the work stays unsaved and the end keeps it. VT_TEST_TIMEOUT=600
#include "app/VTAutoSaveFiles.h"
#include "app/VTOptions.h"
#include "lfw/mac/cocoa/LCocoaWindow.h"
#include "platform/prefs/Prefs.h"
#include "support/E2eSession.h"
#include "support/FuseFolder.h"
#include "support/PrivateHomes.h"
#include "support/ProcessorShare.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// After GoogleTest: the X headers define names it uses.
#include "support/WindowAnswers.h"

using namespace e2e;

namespace {

// What every call in the folder waits (ms): enough to hold a window that waits for it.
constexpr int kProjectFolderDelayMs = 300;
constexpr int kHomeDelayMs = 200;

// The calls a thread made in the folder, one a line (the first 40).
std::string Described(const std::vector<std::string>& calls)
{
    std::string text;
    for (size_t i = 0; i < calls.size() && i < 40; ++i)
        text += "  " + calls[i] + "\n";
    if (calls.size() > 40)
        text += "  … " + std::to_string(calls.size() - 40) + " more\n";
    return text;
}

std::vector<std::string> From(const std::vector<std::string>& calls, size_t first)
{
    return std::vector<std::string>(
        calls.begin() + long(std::min(first, calls.size())), calls.end());
}

} // namespace

TEST(SlowFolders, AProjectInASlowFolderNeverHoldsTheWindow)
{
    PrivateHomes homes;
    Session s;
    FuseFolder share;
    ASSERT_TRUE(share.Mounted()) << share.Why();
    const std::string project = SaveMarked(share / "p.vtproj", "förr");
    const std::string text = s.Write("t.txt", "nytt");
    const std::string autosave = VTAutoSaveFolder() + "p_autosave.vtproj";
    std::unique_ptr<Program> program;
    {
        // An autosave a second or so after an edit.
        EnvironmentScope ticks;
        ticks.Set("VT_TEST_AUTOSAVE_TICK_MS", "300");
        program = std::make_unique<Program>(std::vector<std::string> { "-new", "cd" });
    }
    const unsigned long xid = ReadyWindow(s);
    ASSERT_NE(xid, 0u);
    const pid_t pid = program->Pid();
    XServerView view;
    ASSERT_TRUE(view.Ok());
    const double idle = IdleReference(view, xid);

    share.ClearCalls();
    share.Delay(kProjectFolderDelayMs, kProjectFolderDelayMs);
    bool opened = false, saved = false, autosaved = false;
    // The file as the share keeps it, read at once.
    const std::string file = share.Backing("p.vtproj");
    const double longest = view.LongestPingWhile(
        xid,
        [&] {
            // Opened by a later start, as from a file manager.
            Program open({ project });
            opened = open.Wait(120000) == 0 && WaitCaption(xid, kCaption + " - p.vtproj", 30000);
            if (!opened)
                return;
            Program add({ "-addtext", text });
            add.Wait(60000);
            const std::string before = TemporaryFolder::ReadFile(file);
            KeysTo(xid, "ctrl+s");
            saved = WaitFor([&] { return TemporaryFolder::ReadFile(file) != before; }, 60000, 50);
            Program again({ "-addtext", text });
            again.Wait(60000);
            autosaved = WaitFor([&] { return Exists(autosave); }, 60000, 50);
        },
        20);
    Shot("project-autosaved", "e2e-slow-folders");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(autosaved);
    const double bound = AnswerBound(idle, view.Stretch());
    std::printf("longest answer through the open, the edits, the save and the autosave: %.1f ms "
                "(bound %.1f ms)\n",
        longest, bound);
    EXPECT_LT(longest, bound);

    // Quitting throws the last edit away: its autosave goes too.
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid, 60000), 0);
    EXPECT_FALSE(Exists(autosave));
    EXPECT_EQ(Count(SavedTexts(file), "nytt"), 1u);
    const std::vector<std::string> calls = share.CallsBy(pid);
    EXPECT_TRUE(calls.empty()) << "the main thread's calls in the folder:\n" << Described(calls);
}

TEST(SlowFolders, SettingsAndDataInASlowFolderHoldOnlyTheStart)
{
    PrivateHomes homes;
    Session s;
    FuseFolder share;
    ASSERT_TRUE(share.Mounted()) << share.Why();
    // The program's settings and data folders lie in the share, reached through links where the
    // program looks for them (the rest of the home stays where it was).
    const std::string store = platform::prefs::StorePath(LSettingGetApplicationDomain());
    const std::string settings = store.substr(0, store.rfind('/'));
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/vorantel";
    ASSERT_EQ(Shell("cp -a " + Quote(settings) + " " + Quote(share.Backing("settings"))
                  + " && rm -rf " + Quote(settings) + " " + Quote(data) + " && mkdir -p "
                  + Quote(share.Backing("data")) + " " + Quote(data.substr(0, data.rfind('/')))
                  + " && ln -s " + Quote(share / "settings") + " " + Quote(settings) + " && ln -s "
                  + Quote(share / "data") + " " + Quote(data) + " && echo ok"),
        "ok");
    const std::string project = SaveMarked(s.dir + "/skiva.vtproj", "förr");
    const std::string text = s.Write("t.txt", "nytt");
    LUserSettingSetString("RecentFileList", "File0", project.c_str());

    // The start of a quick folder: the first one installs the program, as a user's did long ago;
    // the second is timed.
    long long quickMs = 0;
    for (int run = 0; run < 2; ++run) {
        const auto start = Clock::now();
        Program program({});
        const unsigned long xid = WaitMainWindow(60000);
        ASSERT_NE(xid, 0u);
        quickMs = Ms(Clock::now() - start);
        EXPECT_EQ(QuitWithoutSaving(program, s.rects, xid, 30000), 0);
    }

    share.Delay(kHomeDelayMs, kHomeDelayMs);
    share.ClearCalls();
    const auto start = Clock::now();
    std::unique_ptr<Program> program;
    {
        EnvironmentScope ticks;
        ticks.Set("VT_TEST_AUTOSAVE_TICK_MS", "300");
        program = std::make_unique<Program>(std::vector<std::string> {});
    }
    const unsigned long xid = WaitMainWindow(300000);
    ASSERT_NE(xid, 0u);
    const long long slowMs = Ms(Clock::now() - start);
    const pid_t pid = program->Pid();
    const size_t atWindow = share.CallsBy(pid).size();
    std::printf("first window after %lld ms on the slow folder (%zu calls there), %lld ms on a "
                "quick one\n",
        slowMs, atWindow, quickMs);
    EXPECT_LT(slowMs, quickMs + 10000);

    // Arkiv > "Senaste filer", its first entry; an edit; its autosave in the data folder.
    KeysTo(xid, "F10 Right Up Right Return");
    EXPECT_TRUE(WaitCaption(xid, kCaption + " - skiva.vtproj", 60000)) << Caption(xid);
    {
        Program add({ "-addtext", text });
        EXPECT_EQ(add.Wait(120000), 0);
    }
    const std::string autosave = share.Backing("data/skiva_autosave.vtproj");
    EXPECT_TRUE(WaitFor([&] { return Exists(autosave); }, 120000, 100));
    Shot("home-autosaved", "e2e-slow-folders");
    // What the main thread did there before the end, which writes the work where it runs.
    const std::vector<std::string> after = From(share.CallsBy(pid), atWindow);
    // The session ends: the work stays autosaved, and the settings name it for the next start.
    ::kill(pid, SIGTERM);
    EXPECT_EQ(program->Wait(180000), 0);
    const std::string written
        = TemporaryFolder::ReadFile(share.Backing("settings/preferences.ini"));
    EXPECT_NE(
        written.find("AutoSave/FileName=" + data + "/skiva_autosave.vtproj"), std::string::npos)
        << written;
    EXPECT_TRUE(Exists(autosave));
    EXPECT_TRUE(after.empty()) << "the main thread's calls in the folder after the first window:\n"
                               << Described(after);
}

// The project's folder stops answering (every call in it waits, as on a hard-mounted share whose
// server has gone). Arkiv > "Spara som" starting there: the window answers pings within the
// bound of its idle answer until the panel shows. Ctrl+S: "Avbryt" in its progress window gives
// the window back within a second, with an alert that names the folder; the project is still
// unsaved (quitting asks), SIGTERM ends the program with the work in its autosave, and the file
// under the project's name is the earlier one, whole. The main thread makes no call there.
TEST(SlowFolders, AFolderThatStopsAnsweringNeverHoldsTheUser)
{
    PrivateHomes homes;
    Session s;
    FuseFolder share;
    ASSERT_TRUE(share.Mounted()) << share.Why();
    const std::string project = SaveMarked(share / "p.vtproj", "förr");
    const std::string text = s.Write("t.txt", "nytt");
    const std::string autosave = VTAutoSaveFolder() + "p_autosave.vtproj";
    LUserSettingSetString("Settings", kVTOptionsRecentFolderProject, share.Path().c_str());
    std::unique_ptr<Program> program;
    const unsigned long xid = StartOn(project, program);
    ASSERT_NE(xid, 0u);
    const pid_t pid = program->Pid();
    {
        Program add({ "-addtext", text });
        ASSERT_EQ(add.Wait(60000), 0);
    }
    XServerView view;
    ASSERT_TRUE(view.Ok());
    const double idle = IdleReference(view, xid);
    share.ClearCalls();
    share.Block();

    // "Spara som": the panel shows, the window answering meanwhile.
    bool panel = false;
    const double longest = view.LongestPingWhile(
        xid,
        [&] {
            KeysTo(xid, "ctrl+shift+s");
            panel = WaitFor([] { return WindowShows("Spara projekt"); }, 10000 * kSlowdown, 20);
        },
        20);
    const double bound = AnswerBound(idle, view.Stretch());
    std::printf(
        "longest answer until the save panel showed: %.1f ms (bound %.1f ms)\n", longest, bound);
    EXPECT_TRUE(panel) << "no save panel within 10 s";
    EXPECT_LT(longest, bound);
    if (!panel) {
        share.Unblock();
        WaitFor([] { return WindowShows("Spara projekt"); }, 30000, 20);
        share.Block();
    }
    Shot("save-as-panel-on-a-folder-that-does-not-answer", "e2e-slow-folders");
    Keys("Escape");
    ASSERT_TRUE(WaitFor(MainWindowAlone, 8000, 50));

    // Ctrl+S, then "Avbryt" once the save waits on the folder.
    ForgetAlert(s.rects);
    const size_t before = share.Calls().size();
    KeysTo(xid, "ctrl+s");
    unsigned long window = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(FindDialogControl(s.rects, "Spara projekt", kLCmdCancel, window, x, y, 30000));
    ASSERT_TRUE(WaitFor([&] { return share.Calls().size() > before; }, 30000, 20));
    const std::string at = "mousemove --window " + std::to_string(window) + " ";
    ProcessorShare processors;
    const auto pressed = Clock::now();
    Shell("xdotool " + at + std::to_string(x + 1) + " " + std::to_string(y + 1) + " " + at
        + "--sync " + std::to_string(x) + " " + std::to_string(y) + " click 1 2>/dev/null");
    const std::string said = AlertText(s.rects, 10000);
    const long long ms = Ms(Clock::now() - pressed);
    const double stretch = processors.Stop();
    Shot("save-stopped-on-a-folder-that-does-not-answer", "e2e-slow-folders");
    std::printf("from \"Avbryt\" to the alert: %lld ms (work took %.2f times as long as on an "
                "idle machine)\n",
        ms, stretch);
    EXPECT_EQ(said,
        "Spara projekt\nDet går inte att spara ”p.vtproj”: mappen ”share” svarar inte. Den kan "
        "ligga på en server eller disk som inte längre kan nås. Projektet är inte sparat: spara i "
        "en annan mapp, eller försök igen när mappen svarar.\n");
    EXPECT_LT(double(ms), 1000 * kSlowdown * stretch) << "the window was held after \"Avbryt\"";
    if (said.empty())
        share.Unblock(); // lets the stopped save end
    else
        ClickAlertButton(s.rects, "OK");
    ASSERT_TRUE(WaitFor(MainWindowAlone, 60000, 50));

    // Still unsaved: quitting asks ("Avbryt" keeps it), and the end keeps the work elsewhere.
    EXPECT_TRUE(AskToQuit(s, xid));
    ClickAlertButton(s.rects, "Avbryt");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(program->Wait(15000), 0);
    EXPECT_EQ(Count(SavedTexts(autosave), "nytt"), 1u);
    const std::vector<std::string> calls = share.CallsBy(pid);
    share.Unblock();
    const std::vector<std::string> kept = SavedTexts(share.Backing("p.vtproj"));
    EXPECT_EQ(Count(kept, "förr"), 1u);
    EXPECT_EQ(Count(kept, "nytt"), 0u);
    EXPECT_EQ(Shell("ls -A " + Quote(share.Backing("")) + " | tr '\\n' ' '"), "p.vtproj ");
    EXPECT_TRUE(calls.empty()) << "the main thread's calls in the folder:\n" << Described(calls);
}
