// The start-up block is checked in child processes (this program run again with one test and a
// prepared environment): it changes process-wide state that a test cannot undo.
#include "lfw/gen/LFile.h"
#include "lfw/gen/LOptionsCount.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/LPaperSize.h"
#include "lfw/unix/LDebugSignal.h"
#include "lfw/unix/LHangDetector.h"
#include "lfw/unix/LStartup.h"
#include "support/TemporaryFolder.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The variable is set only by RunChild, so its presence marks a process started as a child; child
// tests skip without it and the parent fixture skips with it.
bool InChild()
{
    return getenv("VT_STARTUP_CHILD") != nullptr;
}

// status stays -1 when the pipe cannot be made; otherwise it holds the raw waitpid status, read
// with the WIF macros.
struct ChildResult {
    int status = -1;
    std::string output; // standard output and standard error
};

// Runs StartupChild.<test> in a new process of this program with the environment changed as
// given (an empty value removes the variable). Killed by SIGALRM after 20 seconds.
ChildResult RunChild(const char* test, const std::map<std::string, std::string>& changes)
{
    // The environment is copied into a map so that each name appears once and the changes below
    // override it; entries without '=' are dropped.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = strchr(*e, '=');
        if (eq)
            env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    // This is set before the changes are applied, so a change with an empty value could still
    // remove it.
    env["VT_STARTUP_CHILD"] = "1";
    for (const auto& [k, v] : changes) {
        if (v.empty())
            env.erase(k);
        else
            env[k] = v;
    }
    std::vector<std::string> strings;
    for (const auto& [k, v] : env)
        strings.push_back(k + "=" + v);
    // envp points into the buffers of strings, so strings must stay unchanged and alive until
    // execve.
    std::vector<char*> envp;
    for (auto& s : strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // For example, test "Segfault" gives --gtest_filter=StartupChild.Segfault, so the child runs
    // only that one test.
    std::string filter = std::string("--gtest_filter=StartupChild.") + test;
    // Re-executing /proc/self/exe starts this same test program, so its start-up block runs again
    // in the child.
    char exe[] = "/proc/self/exe";
    char* argv[] = { exe, filter.data(), nullptr };

    int fds[2];
    ChildResult result;
    if (pipe(fds) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        // What the child's start finds ignored is ignored by its own block, not by this process
        // (an ignored signal stays ignored across exec).
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        // Both streams share the one pipe, so the parent sees them interleaved as written.
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // A pending alarm survives execve, so a hung child dies by SIGALRM and the parent's read
        // loop still reaches end of file.
        alarm(20);
        execve(exe, argv, envp.data());
        // This is reached only if execve failed.
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    // The pipe is read to end of file before waitpid, so a child writing more than the pipe holds
    // cannot block forever.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        result.output.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

// True only for a three-argument handler whose mask blocks both SIGUSR1 and SIGCHLD while it runs.
bool IsHandler(int signal, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction current;
    sigaction(signal, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == handler
        && sigismember(&current.sa_mask, SIGUSR1) && sigismember(&current.sa_mask, SIGCHLD);
}

bool gStopAsked = false;
// The hook records that it was called and returns true; TerminateStopsTheLoop checks the flag.
bool StopHook(int)
{
    gStopAsked = true;
    return true;
}

} // namespace

// ---- The children ----

TEST(StartupChild, Dispositions)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    EXPECT_TRUE(LStartupDone());
    // The counters and the hang detector are checked in the state the block leaves them in: no
    // descriptor and an empty path.
    EXPECT_EQ(gwDebugCurrentCommand, 1u);
    EXPECT_EQ(gwDebugLastCommand, 0u);
    EXPECT_EQ(gLHangDetector.GetDescriptor(), -1);
    EXPECT_STREQ(gLHangDetector.GetPath(), "");
    // The command counts stand with 64 zeroed records before main.
    ASSERT_EQ(CmdCounts.GetCount(), 64u);
    // The OR of both fields is zero only when each field is zero.
    for (const LCmdCount& record : CmdCounts)
        EXPECT_EQ(record.command | record.uses, 0u);

    struct sigaction pipeAction, sizeAction;
    // RunChild reset both signals to default before exec, so SIG_IGN here can only come from the
    // block.
    sigaction(SIGPIPE, nullptr, &pipeAction);
    EXPECT_EQ(pipeAction.sa_handler, SIG_IGN);
    sigaction(SIGXFSZ, nullptr, &sizeAction);
    EXPECT_EQ(sizeAction.sa_handler, SIG_IGN);
    // Each crash signal gets the debug handler; the failing signal number is printed.
    for (int s : { SIGQUIT, SIGILL, SIGFPE, SIGSEGV, SIGBUS })
        EXPECT_TRUE(IsHandler(s, LDebugSignalHandler)) << s;
    EXPECT_TRUE(IsHandler(SIGINT, LIntTermSignalHandler));
    EXPECT_TRUE(IsHandler(SIGTERM, LIntTermSignalHandler));

    // A closed pipe gives EPIPE instead of ending the process.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    errno = 0;
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);

    // A write past the file-size limit gives EFBIG instead of ending the process.
    const char* tmp = getenv("TMPDIR");
    // mkstemp needs a writable buffer ending in XXXXXX; the file is unlinked at once, so only the
    // descriptor keeps it.
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/vt-startup-XXXXXX";
    const int file = mkstemp(name.data());
    ASSERT_GE(file, 0);
    unlink(name.c_str());
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    // With a soft limit of 1 byte, writing "xy" stores one byte and returns 1, and the next byte
    // at offset 1 fails with EFBIG.
    small.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    errno = 0;
    EXPECT_EQ(write(file, "xy", 2), 1);
    EXPECT_EQ(write(file, "z", 1), -1);
    EXPECT_EQ(errno, EFBIG);
    // The old limit is restored so the rest of the child runs unrestricted.
    setrlimit(RLIMIT_FSIZE, &limit);
    close(file);

    // The recursive lock may be taken twice by one thread.
    loDebugThreads.Lock();
    // Both Unlock calls are needed: the lock count must fall back to zero.
    EXPECT_TRUE(loDebugThreads.TryLock());
    loDebugThreads.Unlock();
    loDebugThreads.Unlock();
}

TEST(StartupChild, FoldersTablesAndUnit)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    // The parent's Env points XDG_DATA_HOME into its temporary folder, so the block made this
    // folder fresh in this child.
    const std::string logs = std::string(getenv("XDG_DATA_HOME")) + "/vorantel/Logs";
    struct stat st;
    ASSERT_EQ(stat(logs.c_str(), &st), 0) << logs;
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_EQ(LPaperSizeArray[LPaperSizeA4].width, 210);
    EXPECT_EQ(LPaperSizeArray[LPaperSizeUSLetter].height, 279);
    EXPECT_STREQ(LPaperSizeArray[23].key, "max");

    // The parent passes the expected numbers: 0 for sv_SE and 1 for en_US, unless a stored setting
    // overrides them.
    EXPECT_EQ(LSettingGetMeasurementUnitDefault(), atoi(getenv("VT_EXPECT_DEFAULT")));
    EXPECT_EQ(LSettingGetMeasurementUnit(), atoi(getenv("VT_EXPECT_UNIT")));
    // The block leaves the numbers of the C library alone.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(StartupChild, WriteUnit)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    // The stored setting outlives this process: a later child given the same environment reads it
    // back.
    LSettingSetMeasurementUnit(atoi(getenv("VT_SET_UNIT")));
}

TEST(StartupChild, Segfault)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    // Both volatile qualifiers keep the compiler from removing the store through the null pointer.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    // This line would appear in the output only if the handler returned; the parent checks that it
    // is absent.
    puts("after the fault");
}

TEST(StartupChild, IllegalInstruction)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    // The parent expects this to end the process with SIGILL after the report.
    __builtin_trap();
}

TEST(StartupChild, QuitReturns)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    // The handler reports SIGQUIT and returns, so the test goes on.
    raise(SIGQUIT);
    EXPECT_TRUE(LDebugSignalWasTrapped());
    // Only the first crash signal is reported.
    raise(SIGILL);
    puts("still running");
}

TEST(StartupChild, Terminate)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    // With no stop hook, SIGTERM ends the process with exit status 0 before the lines below run.
    kill(getpid(), SIGTERM);
    puts("after the signal");
    ADD_FAILURE() << "not ended";
}

TEST(StartupChild, TerminateStopsTheLoop)
{
    if (!InChild())
        GTEST_SKIP() << "runs as a child of StartupTest";
    // With a hook set, SIGINT calls it instead of ending the process; a signal that kill sends to
    // its own unblocked thread is delivered before kill returns, so the flag is already set. The
    // hook is cleared afterwards.
    LIntTermSignalSetStopHook(StopHook);
    kill(getpid(), SIGINT);
    EXPECT_TRUE(gStopAsked);
    LIntTermSignalSetStopHook(nullptr);
}

// ---- The parent ----

class StartupTest : public ::testing::Test {
protected:
    // Parent tests skip inside a child; each one needs its own valid temporary home.
    void SetUp() override
    {
        if (InChild())
            GTEST_SKIP();
        ASSERT_TRUE(fHome.IsValid());
    }
    // The XDG folders point into this test's folder; the empty values remove LC_ALL,
    // LC_MEASUREMENT and LC_NUMERIC, so LANG alone picks the locale.
    std::map<std::string, std::string> Env(const char* lang)
    {
        return { { "XDG_DATA_HOME", fHome / "data" }, { "XDG_CONFIG_HOME", fHome / "config" },
            { "XDG_CACHE_HOME", fHome / "cache" }, { "LANG", lang }, { "LC_ALL", "" },
            { "LC_MEASUREMENT", "" }, { "LC_NUMERIC", "" } };
    }
    // True only for a normal exit with status 0; a failed gtest check or a death by signal counts
    // as failure.
    static bool Passed(const ChildResult& r)
    {
        return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    }

    // All children of one test share this folder, which lets WriteUnit's setting reach a later
    // child.
    TemporaryFolder fHome;
};

TEST_F(StartupTest, SignalsAndGlobalsStandBeforeMain)
{
    // The parent's own start-up block has run as well.
    EXPECT_TRUE(LStartupDone());
    ChildResult r = RunChild("Dispositions", Env("sv_SE.UTF-8"));
    EXPECT_TRUE(Passed(r)) << r.output;
}

TEST_F(StartupTest, LogsFolderPaperTableAndUnitFromTheLocale)
{
    auto env = Env("sv_SE.UTF-8");
    env["VT_EXPECT_DEFAULT"] = "0";
    env["VT_EXPECT_UNIT"] = "0";
    ChildResult r = RunChild("FoldersTablesAndUnit", env);
    EXPECT_TRUE(Passed(r)) << r.output;

    env = Env("en_US.UTF-8");
    env["VT_EXPECT_DEFAULT"] = "1";
    env["VT_EXPECT_UNIT"] = "1";
    r = RunChild("FoldersTablesAndUnit", env);
    EXPECT_TRUE(Passed(r)) << r.output;

    // An explicit setting wins over the locale.
    env["VT_SET_UNIT"] = "0";
    r = RunChild("WriteUnit", env);
    // ASSERT, because the check that follows depends on the write having been stored.
    ASSERT_TRUE(Passed(r)) << r.output;
    env["VT_EXPECT_UNIT"] = "0";
    r = RunChild("FoldersTablesAndUnit", env);
    EXPECT_TRUE(Passed(r)) << r.output;
}

TEST_F(StartupTest, CrashSignalsAreReportedOnce)
{
    ChildResult r = RunChild("Segfault", Env("C"));
    // The handler reports the fault and then lets the process die by the same signal.
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status << r.output;
    EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
    EXPECT_NE(r.output.find("Onormal signalkrasch"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(SIGNAL11)"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("after the fault"), std::string::npos);

    // SIGQUIT is reported and returns; the SIGILL after it is not reported again.
    r = RunChild("QuitReturns", Env("C"));
    EXPECT_TRUE(Passed(r)) << r.output;
    EXPECT_NE(r.output.find("(SIGNAL3)"), std::string::npos) << r.output;
    // The SIGILL raised after SIGQUIT must leave no second report.
    EXPECT_EQ(r.output.find("(SIGNAL4)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("still running"), std::string::npos);
}

TEST_F(StartupTest, IllegalInstructionEndsTheProcess)
{
    // Reported, then the process ends instead of running the instruction forever.
    ChildResult r = RunChild("IllegalInstruction", Env("C"));
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status << r.output;
    EXPECT_EQ(WTERMSIG(r.status), SIGILL);
    EXPECT_NE(r.output.find("(SIGNAL4)"), std::string::npos) << r.output;
}

TEST_F(StartupTest, InterruptAndTerminate)
{
    ChildResult r = RunChild("Terminate", Env("C"));
    // A pass here means SIGTERM ended the child with status 0 before its ADD_FAILURE line ran.
    EXPECT_TRUE(Passed(r)) << r.status << r.output;
    EXPECT_EQ(r.output.find("after the signal"), std::string::npos);

    r = RunChild("TerminateStopsTheLoop", Env("C"));
    EXPECT_TRUE(Passed(r)) << r.output;
}
