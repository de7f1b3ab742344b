// A folder that answers slowly (a network share, a sleeping disk) under the program, as a person
// meets it: the built `vorantel` works in a FUSE folder of the tests' own (support/FuseFolder.h)
// whose every call waits a fixed time and is noted with the thread that made it. With the project
// there, the window answers pings (_NET_WM_PING) within the bound of its idle answer through an
// open, edits, a save and an autosave, and its main thread makes no call in the folder from the
// open to the program's end. With the settings and data folders there (a network home), the
// first window comes within 10 s of the time a start takes on a quick folder, the main thread
// makes no call there after it until the session's end (which writes the work where it runs),
// and that end leaves the settings that name the autosave on the disk. VT_TEST_TIMEOUT=600
#include "app/VTAutoSaveFiles.h"
#include "platform/prefs/Prefs.h"
#include "support/E2eSession.h"
#include "support/FuseFolder.h"
#include "support/PrivateHomes.h"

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
