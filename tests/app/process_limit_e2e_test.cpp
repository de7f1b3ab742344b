// The built `vorantel` run by an ordinary user under a limit of processes (RLIMIT_NPROC), which
// the user's other processes then fill: no thread can be made. A later start's request then is
// refused with its reason, on standard error and in the window, the program goes on, and SIGTERM
// still keeps the work in its autosave. Runs as another user, so as root only (root is not held to
// the limit). Screenshots are kept in <build>/e2e-process-limit.
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/ScreenShots.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace e2e;

namespace {

const char* const kShots = "e2e-process-limit";

// Whether any process runs as the user.
bool UserRunsProcesses(uid_t uid)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool runs = false;
    while (struct dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Uid:", 0) == 0) {
                runs = runs || std::stoul(line.substr(4)) == uid;
                break;
            }
    }
    ::closedir(proc);
    return runs;
}

// A user no process runs as, so that what counts against its limit is the program alone.
uid_t UnusedUser()
{
    uid_t uid = 61000 + uid_t(::getpid() % 3000);
    while (UserRunsProcesses(uid))
        ++uid;
    return uid;
}

// Processes of the user that wait until the object goes: they fill the user's count of
// processes. Made by root, they are not held to the limit themselves.
class Sleepers {
public:
    Sleepers(uid_t uid, int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0)
                    ::pause();
                ::_exit(1);
            }
            if (pid > 0)
                fPids.push_back(pid);
        }
    }
    ~Sleepers()
    {
        for (pid_t pid : fPids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : fPids)
            ::waitpid(pid, nullptr, 0);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    std::vector<pid_t> fPids;
};

// The program's limit: room for its start, its threads and those of the requests' work.
constexpr int kLimit = 64;

} // namespace

TEST(ProcessLimit, ARequestThatNeedsAThreadIsRefusedAndTheWorkKept)
{
    if (!HasTools())
        GTEST_SKIP() << "no display or no xdotool";
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program is run as another user by root only";
    const uid_t user = UnusedUser();
    if (!UserMayRunProgram(user, user))
        GTEST_SKIP() << "the built program lies in a folder another user cannot enter";
    Session s;
    const std::string home = OwnHome(s);
    ASSERT_FALSE(home.empty());
    const std::string rects = home + "/rectangles.txt";
    LUserSettingSetString("Settings", "WelcomeDialogShow", "0");
    const std::string project = SaveSample(home + "/skiva.vtproj");
    const size_t pictures = SavedPictures(project);
    const std::string photo = home + "/foto.jpg";
    ASSERT_EQ(
        Shell("timeout 60 convert -size 640x480 gradient:red-blue " + Quote(photo) + " && echo ok"),
        "ok");
    const std::string first = home + "/n1.txt", second = home + "/n2.txt";
    TemporaryFolder::WriteFile(first, "Före gränsen");
    TemporaryFolder::WriteFile(second, "Under gränsen");
    ASSERT_EQ(Shell("chown -R " + std::to_string(user) + ":" + std::to_string(user) + " "
                  + Quote(home) + " && echo ok"),
        "ok");
    ProgramOptions asUser;
    asUser.uid = user;
    asUser.gid = user;
    asUser.folder = home;
    asUser.processLimit = kLimit;
    auto later = [&](const std::vector<std::string>& args, const std::string& name) {
        ProgramOptions o = asUser;
        o.processLimit = 0; // started from elsewhere: not held to the program's limit
        o.errors = home + "/" + name + ".err";
        return std::make_unique<Program>(args, o);
    };

    // A sanitizer's leak check at the program's end needs a thread of its own, which the limit
    // refuses: the program would end with a failure of the check, not of its own.
    EnvironmentScope noLeakCheck;
    if (const char* sanitizer = std::getenv("ASAN_OPTIONS"))
        noLeakCheck.Set("ASAN_OPTIONS", std::string(sanitizer) + ":detect_leaks=0");
    auto program = std::make_unique<Program>(std::vector<std::string> { project }, asUser);
    const unsigned long xid = WaitMainWindow(30000 * kSlowdown);
    ASSERT_NE(xid, 0u);
    ASSERT_TRUE(WaitCaption(xid, kCaption + " - skiva.vtproj", 30000 * kSlowdown));
    {
        auto added = later({ "-addimage", photo, "-addtext", first }, "added");
        EXPECT_EQ(added->Wait(30000 * kSlowdown), 0) << added->Errors();
    }
    WaitProcessQuiet(program->Pid(), 30000 * kSlowdown);

    // The limit reached: the user's other programs fill it.
    Sleepers others(user, kLimit);
    ForgetAlert(rects);
    auto refused = later({ "-addtext", second }, "refused");
    const std::string why = "Begärans filer kunde inte läsas: ingen tråd kunde startas som läser "
                            "dem (för många processer är igång).";
    EXPECT_EQ(refused->Wait(30000 * kSlowdown), 1);
    EXPECT_EQ(refused->Errors(), "vorantel: " + why + "\n");
    ASSERT_TRUE(program->Running()) << "status " << program->Wait(0);
    EXPECT_EQ(AlertText(rects, 15000 * kSlowdown), "Begäran kunde inte utföras\n" + why + "\n");
    ScreenShot("refused-under-the-limit", kShots);
    EXPECT_TRUE(ClickAlertButton(rects, "OK"));

    // The session ends, the limit still reached: the work is kept.
    ::kill(program->Pid(), SIGTERM);
    EXPECT_EQ(program->Wait(30000 * kSlowdown), 0);
    std::vector<std::string> left = autosaves::Left();
    ASSERT_EQ(left.size(), 1u);
    const std::string autosave = VTAutoSaveFolder() + left[0];
    const std::vector<std::string> texts = SavedTexts(autosave);
    EXPECT_EQ(Count(texts, "Före gränsen"), 1u);
    EXPECT_EQ(Count(texts, "Under gränsen"), 0u);
    EXPECT_EQ(SavedPictures(autosave), pictures + 1);
    ::unlink(autosave.c_str());
}
