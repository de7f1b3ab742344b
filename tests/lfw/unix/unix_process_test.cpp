/*
 * Tests the Unix process helpers: command strings split into arguments without any shell meaning,
 * argv copying and the open-file limit at start, commands run with exit codes, timeouts and stop
 * requests, and the start of external and non-elevated programs. The child-executable cases drive
 * LProcessAsExeInterface over two pipes. The job writes binary records to one pipe, which the test
 * drains, and reads stop requests and data from the other. A fake clock moves time by hand, so
 * rate limiting, keep-alives and the clock's wrap are checked without waiting. The last test
 * registers a job and runs the helper modes that argv selects.
 */
#include "lfw/unix/LUnixProcess.h"
#include "support/TemporaryFolder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "support/RefusedThreads.h"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLineSplit, QuotesBackslashesAndLiteralShellText)
{
    EXPECT_EQ(
        LCommandLineArgumentStringExpander::Split("\"/a b/x\" -o"), (Args { "/a b/x", "-o" }));
    EXPECT_EQ(LCommandLineArgumentStringExpander::Split("a\\ b"), (Args { "a b" }));
    EXPECT_EQ(LCommandLineArgumentStringExpander::Split("\"a b\""), (Args { "a b" }));
    // Leading and repeated spaces are skipped; a backslash that is not before a space stays
    // literal, so "x\\y" is kept whole.
    EXPECT_EQ(LCommandLineArgumentStringExpander::Split("  x\\y  z"), (Args { "x\\y", "z" }));
    // An empty quoted argument ends the list.
    EXPECT_EQ(LCommandLineArgumentStringExpander::Split("a \"\" b"), (Args { "a" }));
    // Nothing a shell would act on is special here.
    EXPECT_EQ(LCommandLineArgumentStringExpander::Split("echo $(rm -rf /x) `id` ;|&"),
        (Args { "echo", "$(rm", "-rf", "/x)", "`id`", ";|&" }));
    // Only spaces separate arguments; a newline stays inside the argument.
    EXPECT_EQ(LCommandLineArgumentStringExpander::Split("a\nb c"), (Args { "a\nb", "c" }));
    // An unmatched quote runs to the end.
    EXPECT_EQ(
        LCommandLineArgumentStringExpander::Split("x \"open end"), (Args { "x", "open end" }));
    EXPECT_TRUE(LCommandLineArgumentStringExpander::Split("").empty());

    LCommandLineArgumentStringExpander e("");
    // The first word is not counted: "prog a \"b c\" d" gives 3 (a, b c, d), and "prog" alone
    // gives 0.
    EXPECT_EQ(e.GetArgumentCount("prog a \"b c\" d"), 3);
    EXPECT_EQ(e.GetArgumentCount("prog"), 0);
    EXPECT_EQ(e.GetArgumentCount(""), 0);
}

TEST(CommandLineSplit, ExecutableAndArguments)
{
    std::string exe, args;
    // The quoted path keeps its space; args is the rest after one separating space, and its inner
    // double space is kept.
    ASSERT_TRUE(LSplitExecutableAndArguments(exe, args, "\"/Apps/My App.desktop\" -o x"));
    EXPECT_EQ(exe, "/Apps/My App.desktop");
    EXPECT_EQ(args, "-o x");
    ASSERT_TRUE(LSplitExecutableAndArguments(exe, args, "/bin/ls -l  /tmp"));
    EXPECT_EQ(exe, "/bin/ls");
    EXPECT_EQ(args, "-l  /tmp");
    // An unterminated quote gives the rest as the executable and empty arguments.
    ASSERT_TRUE(LSplitExecutableAndArguments(exe, args, "\"unterminated path"));
    EXPECT_EQ(exe, "unterminated path");
    EXPECT_EQ(args, "");
    EXPECT_FALSE(LSplitExecutableAndArguments(exe, args, "\""));
    EXPECT_FALSE(LSplitExecutableAndArguments(exe, args, ""));
    // A 400-character word is cut to a 259-character executable.
    ASSERT_TRUE(LSplitExecutableAndArguments(exe, args, std::string(400, 'a').c_str()));
    EXPECT_EQ(exe.size(), 259u);
}

TEST(CommandLineArguments, PsnDroppedOnlyInSecondPlace)
{
    // Only the second argument is dropped when it starts with -psn_; "-psn_x" in third place is
    // kept, and gargv ends with a null.
    char a0[] = "vorantel", a1[] = "-psn_0_123", a2[] = "-psn_x", a3[] = "file";
    char* argv[] = { a0, a1, a2, a3, nullptr };
    LUnixAppCopyCommandLineArguments(4, argv);
    ASSERT_EQ(gargc, 3);
    EXPECT_STREQ(gargv[0], "vorantel");
    EXPECT_STREQ(gargv[1], "-psn_x");
    EXPECT_STREQ(gargv[2], "file");
    EXPECT_EQ(gargv[3], nullptr);
}

TEST(CommandLineArguments, OpenFileLimitRaisedNeverLowered)
{
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The second half raises the soft limit to 2048, which a lower hard limit would refuse.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 2048)
        GTEST_SKIP() << "hard limit too low";
    struct rlimit low = saved;
    // Starting from a soft limit of 256, init raises it to 1024 and leaves the hard limit alone.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    char a0[] = "vorantel";
    char* argv[] = { a0, nullptr };
    // Setting 022 first lets the later umask(022) return what init left, which must still be 022.
    mode_t mask = umask(022);
    EXPECT_TRUE(LUnixAppInitCommon(1, argv));
    struct rlimit now = {};
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, 1024u);
    EXPECT_EQ(now.rlim_max, saved.rlim_max);
    EXPECT_EQ(umask(022), 022u); // kept as the user set it

    struct rlimit high = saved;
    // A soft limit already at 2048 stays at 2048 and is not lowered to 1024.
    high.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &high), 0);
    LUnixAppInitCommon(1, argv);
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, 2048u);
    setrlimit(RLIMIT_NOFILE, &saved);
    umask(mask);
}

TEST(RunCommand, ExitStatusAndLiteralArguments)
{
    // Only a zero exit status counts as success; a missing program or an empty line fails.
    EXPECT_TRUE(RunCommandLineProcess("true"));
    EXPECT_FALSE(RunCommandLineProcess("false"));
    EXPECT_FALSE(RunCommandLineProcess("/no/such/program"));
    EXPECT_FALSE(RunCommandLineProcess(""));

    std::string out;
    // The words reach printf literally as "%s|", "$(id)" and "a b"; printf reuses its format for
    // each, giving "$(id)|a b|".
    ASSERT_TRUE(LRunCommandAndGetOutputAsString(out, "printf %s| $(id) \"a b\""));
    EXPECT_EQ(out, "$(id)|a b|");
    // Output longer than any single read arrives whole.
    ASSERT_TRUE(LRunCommandAndGetOutputAsString(out, "head -c 100000 /dev/zero"));
    EXPECT_EQ(out.size(), 100000u);
    EXPECT_FALSE(LRunCommandAndGetOutputAsString(out, "/no/such/program"));
}

TEST(RunCommand, ChildrenGetOnlyStandardDescriptorsAndDefaultSigpipe)
{
    // With SIGPIPE ignored and an extra descriptor open here, the child must still see only 0, 1
    // and 2 and an all-zero SigIgn mask.
    signal(SIGPIPE, SIG_IGN); // as the start-up block sets it
    int leaked = open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(leaked, 3);
    std::string out;
    ASSERT_TRUE(LRunCommandAndGetOutputAsString(out, "sh -c \"ls /proc/$$/fd\""));
    EXPECT_EQ(out, "0\n1\n2\n");
    ASSERT_TRUE(LRunCommandAndGetOutputAsString(out, "grep SigIgn /proc/self/status"));
    EXPECT_EQ(out, "SigIgn:\t0000000000000000\n");
    close(leaked);
}

// IsToStop turns true once the steady clock passes the deadline set at construction.
class StopAfter : public LProcessInterfaceVoid {
public:
    explicit StopAfter(int ms)
        : fEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
    {
    }
    bool IsToStop() override { return std::chrono::steady_clock::now() >= fEnd; }

private:
    std::chrono::steady_clock::time_point fEnd;
};

TEST(RunCommand, WaitsForExitCodeTimesOutAndStops)
{
    LProcessInterfaceVoid job;
    int code = 0;
    // The child's exit code 3 comes back through code, while the result is still success.
    EXPECT_EQ(ProcessRunCommandLineProcessWithExitCode(job, "sh -c \"exit 3\"", 10000, code),
        LProcessResultSuccess);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(ProcessRunCommandLineProcessWithExitCode(job, "/no/such/program", 10000, code), 2);
    EXPECT_EQ(code, -1);
    // Not waiting: at once, exit code unknown.
    EXPECT_EQ(ProcessRunCommandLineProcessWithExitCode(job, "true", 0, code), 0);
    EXPECT_EQ(code, -1);

    // start covers both of the waits below, so the bound applies to their sum.
    auto start = std::chrono::steady_clock::now();
    // With a 300 ms wait, "sleep 2" ends as a timeout.
    EXPECT_EQ(
        ProcessRunCommandLineProcessWithExitCode(job, "sleep 2", 300, code), LProcessResultTimeOut);
    // A child that never exits: a stop ends the wait within 200 ms of the request.
    StopAfter stopper(100);
    EXPECT_EQ(
        ProcessRunCommandLineProcessWithExitCode(stopper, "sleep 2", LSIGNAL_WAIT_FOREVER, code),
        LProcessResultStopped);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start)
                  .count();
    // Either wait sitting out its sleep would take 2 s; a busy machine may add much to the rest.
    EXPECT_LT(ms, 1900);
}

// Recorder keeps the last error text so that the message can be checked.
class Recorder : public LProcessInterfaceVoid {
public:
    void SetError(const char* text) override { error = text; }
    std::string error;
};

TEST(ExternalCommandJob, MissingExecutableAndDesktopWithoutLauncher)
{
    Recorder job;
    // The first word of the command is checked first; the message starts with the missing path.
    EXPECT_EQ(Process(job, LProcessRunExternalExeData { "/no/such/tool -x", true }), 2);
    EXPECT_EQ(job.error, "/no/such/tool finns inte");

    TemporaryFolder folder;
    std::string desktop = folder.Path() + "/app.desktop";
    // A desktop file with only its header fails with result 2 and the expected message word.
    std::ofstream(desktop) << "[Desktop Entry]\n";
    EXPECT_EQ(Process(job, LProcessRunExternalExeData { "\"" + desktop + "\" -o", false }), 2);
    EXPECT_NE(job.error.find("buntidentifierare"), std::string::npos);

    std::string marker = folder.Path() + "/made";
    // An existing program runs with result 0, and the marker file proves that it ran.
    EXPECT_EQ(Process(job, LProcessRunExternalExeData { "touch " + marker, true }), 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

TEST(ExternalCommandJob, NonElevatedStartReturnsAtOnce)
{
    TemporaryFolder folder;
    std::string marker = folder.Path() + "/started";
    EXPECT_FALSE(LInstallProcessRunNonElevated("/no/such/program", "x"));
    EXPECT_TRUE(LInstallProcessRunNonElevated("/usr/bin/touch", marker.c_str()));
    // The call does not wait for the program, so the marker is polled for up to 100 × 20 ms = 2 s.
    for (int i = 0; i < 100 && access(marker.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

// No thread can be made to reap the program started: it is started all the same.
TEST(ExternalCommandJob, NonElevatedStartWithoutAThreadToReapIt)
{
    TemporaryFolder folder;
    std::string marker = folder.Path() + "/started";
    // Thread creation is refused only around this one call and allowed again at once, so later
    // tests are unaffected.
    gFailThreadCreation = true;
    const bool started = LInstallProcessRunNonElevated("/usr/bin/touch", marker.c_str());
    gFailThreadCreation = false;
    EXPECT_TRUE(started);
    for (int i = 0; i < 100 && access(marker.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

// The child control stream, read from a pipe.
struct StreamPipes {
    // out carries records from the job to the test and in carries requests to the job; 1 << 18 is
    // 262144 bytes, enough for a cut 3 + 65535-byte record without blocking the writer.
    StreamPipes()
    {
        EXPECT_EQ(pipe(out), 0);
        EXPECT_EQ(pipe(in), 0);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        fcntl(out[1], F_SETPIPE_SZ, 1 << 18); // room for a whole cut status record
    }
    ~StreamPipes()
    {
        for (int fd : { out[0], out[1], in[0], in[1] })
            if (fd >= 0)
                close(fd);
    }
    // Reads every queued byte; the non-blocking read fails once the pipe is empty, which ends the
    // loop.
    std::string Drain()
    {
        std::string s;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            s.append(buffer, static_cast<size_t>(n));
        return s;
    }
    // -1 marks an end already closed, which the destructor skips.
    int out[2] = { -1, -1 };
    int in[2] = { -1, -1 };
};

// FakeClock returns this value, so each test sets time by hand.
uint32_t gFakeNow = 0;
uint32_t FakeClock()
{
    return gFakeNow;
}

TEST(ChildExecutable, RecordsAndStopRequest)
{
    StreamPipes p;
    gFakeNow = 5000;
    // The job writes to out[1], reads from in[0] and takes its time from FakeClock.
    LProcessAsExeInterface job(p.out[1], p.in[0], &FakeClock);
    job.SetStatus("x", 1);
    EXPECT_EQ(p.Drain(), std::string("\x82\x01\x00x", 4));
    // This status adds no record; only the error record and the two progress-mode records follow.
    job.SetStatus("ignored", 3);
    job.SetError("fel");
    job.SetProgressIndeterminateOn();
    job.SetProgressIndeterminateOff();
    EXPECT_EQ(p.Drain(),
        std::string("\x80\x03\x00"
                    "fel\x11\x12",
            8));
    // A 70000-byte status is cut to 65535 bytes of text after a 3-byte header.
    job.SetStatus(std::string(70000, 'a').c_str(), 0);
    std::string cut = p.Drain();
    ASSERT_EQ(cut.size(), 3u + 65535u);
    EXPECT_EQ(cut.substr(0, 3), std::string("\x81\xff\xff", 3));

    // No keep-alive is written before a second has passed; after a further 1000 ticks one byte is
    // written.
    EXPECT_FALSE(job.IsToStop());
    EXPECT_EQ(p.Drain(), "");
    gFakeNow += 1000; // keep-alive after a second
    EXPECT_FALSE(job.IsToStop());
    EXPECT_EQ(p.Drain(), "\x13");
    // One byte on the in pipe makes IsToStop true; from then on both waits return stopped at once,
    // even on an empty group.
    ASSERT_EQ(write(p.in[1], "s", 1), 1);
    EXPECT_TRUE(job.IsToStop());
    EXPECT_EQ(job.ProcessWait(5000), LProcessResultStopped);
    LSignalObjectGroup empty;
    EXPECT_EQ(job.ProcessWaitSignalObjectGroup(empty, 1000), LProcessResultStopped);

    // After the stop request the stopped result writes nothing; only the success and error results
    // produce the six bytes checked.
    job.SetResultCode(LProcessResultStopped, "zz", 2);
    job.SetResultCode(LProcessResultSuccess, "ok", 2);
    job.SetResultCode(LProcessResultError, "e", 1);
    EXPECT_EQ(p.Drain(),
        std::string("\x02\x01ok\x00"
                    "e",
            6));
}

TEST(ChildExecutable, ProgressAtMostEvery250MsAndAlwaysTheLast)
{
    StreamPipes p;
    // Starting 256 ticks before the 32-bit wrap, the 1000 ticks below wrap past zero, so elapsed
    // time must be taken with unsigned subtraction.
    gFakeNow = 0xFFFFFF00u; // across the clock's wrap
    LProcessAsExeInterface job(p.out[1], p.in[0], &FakeClock);
    // 100 calls 10 ms apart span 0 to 990 ms; with at most one record per 250 ms, records are
    // written at 0, 250, 500 and 750 ms, and the final 1.0 is always written.
    for (int i = 0; i < 100; ++i) {
        job.SetProgress(i / 100.0);
        gFakeNow += 10;
    }
    job.SetProgress(1.0);
    std::string s = p.Drain();
    ASSERT_EQ(s.size() % 9, 0u);
    size_t records = s.size() / 9;
    EXPECT_EQ(records, 4u + 1u); // 0, 250, 500, 750 ms, then 1.0 at 1000 ms
    double last = 0;
    // Each record is 9 bytes: one tag byte, then an 8-byte double.
    memcpy(&last, s.data() + s.size() - 8, 8);
    EXPECT_EQ(last, 1.0);
    EXPECT_EQ(static_cast<unsigned char>(s[s.size() - 9]), 16);
}

TEST(ChildExecutable, SignalWaitAndReadData)
{
    StreamPipes p;
    LProcessAsExeInterface job(p.out[1], p.in[0]);
    LSignalObject signal;
    // An unsignaled object times out after 50 ms; once signaled, the wait returns signaled.
    EXPECT_EQ(job.ProcessWaitSignal(signal, 50), LProcessResultTimeOut);
    signal.Signal();
    EXPECT_EQ(job.ProcessWaitSignal(signal, 5000), LProcessResultSignaled);
    ASSERT_EQ(write(p.in[1], "abcd", 4), 4);
    // Closing the write end lets ReadData reach end of input; setting -1 keeps the destructor from
    // closing it twice.
    close(p.in[1]);
    p.in[1] = -1;
    char buffer[8] = {};
    EXPECT_TRUE(job.ReadData(buffer, 3));
    EXPECT_STREQ(buffer, "abc");
    // ReadData needs the full count: only 1 byte is left before end of file, so it returns false.
    EXPECT_FALSE(job.ReadData(buffer, 3)); // one byte left, then the end
}

class EchoJob : public LProcessAsExeBase {
public:
    // The job is registered under "unit-echo", so Find returns this object while it exists.
    EchoJob()
        : LProcessAsExeBase("unit-echo")
    {
    }
    LProcessResult Run(LProcessInterface& job) override
    {
        job.SetStatus("ran", 0);
        return LProcessResultSuccess;
    }
};

TEST(ChildExecutable, HelperModes)
{
    EchoJob echo;
    EXPECT_EQ(LProcessAsExeBase::Find("unit-echo"), &echo);
    EXPECT_EQ(LProcessAsExeBase::Find("nope"), nullptr);

    int code = -1;
    char a0[] = "vorantel", a1[] = "-exe", a2[] = "no-such-job";
    char* argv[] = { a0, a1, a2, nullptr };
    // -exe with an unknown job name is still taken as a helper mode and sets code 1.
    ASSERT_TRUE(LUnixAppRunHelperMode(3, argv, code));
    EXPECT_EQ(code, 1);

    char b1[] = "-open";
    char* other[] = { a0, b1, a2, nullptr };
    // -open is not a helper mode, and -exe without its job name (argc 2) is not one either.
    EXPECT_FALSE(LUnixAppRunHelperMode(3, other, code));
    EXPECT_FALSE(LUnixAppRunHelperMode(2, argv, code));

    TemporaryFolder folder;
    std::string script = folder.Path() + "/s.sh";
    std::string marker = folder.Path() + "/ran";
    std::ofstream(script) << "touch '" << marker << "'\n";
    char c1[] = "-call_launchctl_script";
    char* launch[] = { a0, c1, script.data(), nullptr };
    // -call_launchctl_script runs the given script; code 0 and the marker show that it ran.
    ASSERT_TRUE(LUnixAppRunHelperMode(3, launch, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

} // namespace
