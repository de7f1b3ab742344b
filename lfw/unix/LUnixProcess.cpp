/*
 * Prepares a Unix process at start (argument copy, open-file limit), splits command lines into
 * arguments, finds executables on PATH and spawns them with optional pipes, and waits for them
 * with timeouts while polling a job for a stop. Spawned children are reaped either by the caller
 * through _LWaitExitCode or by a background thread. The second half is the child side of a helper
 * protocol: a registry of LProcessAsExeBase entries, one of which LUnixAppRunHelperMode runs by
 * name. That entry reports to the parent as byte records on fd 1 and treats any input or hangup on
 * fd 0 as a request to stop.
 */
#include "lfw/unix/LUnixProcess.h"

#include "lfw/gen/LLocale.h"
#include "lfw/unix/LUnixApplication.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// These point into gArgumentVector, which holds the caller's argv pointers rather than copies of
// the strings; gargv stays valid until the arguments are copied again.
int gargc = 0;
char** gargv = nullptr;

namespace {

constexpr size_t kLExecutableMax = 259;
// The soft open-file limit is raised to this when lower, but never above the hard limit.
constexpr rlim_t kLOpenFilesSoftLimit = 1024;

std::vector<char*> gArgumentVector;

// Reaps a child on a thread of its own, so that callers that do not wait leave no zombie. Where
// no thread can be made (a limit of processes) the child, once ended, waits to be reaped until
// this process ends: nothing else of it is kept.
void _LReapInBackground(pid_t pid)
{
    platform::system::StartThread([pid] {
        int status = 0;
        // Retried only on EINTR; the status is discarded, since the reaping is all that is wanted.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    });
}

// Waits for a child; its exit status, or -1 when it ended by a signal or cannot be waited for.
int _LWaitExitCode(pid_t pid)
{
    int status = 0;
    pid_t r;
    // A non-EINTR failure, such as a child that is already reaped, leaves r at -1 and gives -1.
    // For example exit(3) gives 3, and a SIGKILL gives -1.
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) { }
    if (r != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void _LCloseQuietly(int& fd)
{
    // The descriptor is reset to -1 so that a second call on the same variable does nothing.
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

bool LUnixAppInitCommon(int argc, char** argv)
{
    // The file-creation mask stays as the user set it: files we make are not world-writable.
    LUnixAppCopyCommandLineArguments(argc, argv);
    LGetLocale(LC_ALL);
    struct rlimit limit = {};
    // Examples: soft 256 and hard 4096 become 1024; soft 256 and hard 512 become 512; soft 2048 is
    // left alone. A failing setrlimit is ignored, and the function returns true in every case.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur < kLOpenFilesSoftLimit) {
        rlim_t wanted = kLOpenFilesSoftLimit;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
            wanted = limit.rlim_max;
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return true;
}

void LUnixAppCopyCommandLineArguments(int argc, char** argv)
{
    gArgumentVector.clear();
    // Copying stops at the first null entry even when argc claims more.
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        // The check applies only at index 1, so gargc counts what remains: {"app", "-psn_0_1",
        // "x"} gives gargc 2.
        if (i == 1 && strncmp(argv[i], "-psn", 4) == 0)
            continue;
        gArgumentVector.push_back(argv[i]);
    }
    gargc = static_cast<int>(gArgumentVector.size());
    // The terminator is added after gargc is taken, so gargv[gargc] is null in the form execv
    // expects.
    gArgumentVector.push_back(nullptr);
    gargv = gArgumentVector.data();
}

bool LCommandLineArgumentStringExpander::NextArgument()
{
    fArgument.clear();
    // Leading bytes below 33 (spaces, tabs, control characters) are skipped, but inside an
    // argument only a plain space ends it.
    while (*fCursor && static_cast<unsigned char>(*fCursor) < 33)
        ++fCursor;
    while (*fCursor) {
        char c = *fCursor;
        if (c == ' ')
            break;
        // A quote takes everything up to the closing quote and then ends the argument, so ab"cd"ef
        // yields "abcd" and then "ef".
        if (c == '"') {
            ++fCursor;
            while (*fCursor && *fCursor != '"')
                fArgument += *fCursor++;
            if (*fCursor == '"')
                ++fCursor;
            break;
        }
        if (c == '\\' && fCursor[1] == ' ') {
            fArgument += ' ';
            fCursor += 2;
            continue;
        }
        fArgument += c;
        ++fCursor;
    }
    // An empty result, which includes an empty quoted pair, returns false and so ends every loop
    // built on this method at that point.
    return !fArgument.empty();
}

int LCommandLineArgumentStringExpander::GetArgumentCount(const char* line) const
{
    LCommandLineArgumentStringExpander expander(line);
    int count = 0;
    while (expander.NextArgument())
        ++count;
    // The first argument, the program itself, is not counted: "prog a b" gives 2.
    return count > 0 ? count - 1 : 0;
}

std::vector<std::string> LCommandLineArgumentStringExpander::Split(const char* line)
{
    std::vector<std::string> out;
    LCommandLineArgumentStringExpander expander(line);
    while (expander.NextArgument())
        out.emplace_back(expander.GetArgument());
    return out;
}

// Example: "/opt/my app/run" -x y in quotes gives exe /opt/my app/run and arguments "-x y". A
// quote with no closing quote runs to the end of the string. The result is false only for null,
// empty or a lone quote.
bool LSplitExecutableAndArguments(
    std::string& exeOut, std::string& argumentsOut, const char* commandLine)
{
    exeOut.clear();
    argumentsOut.clear();
    if (!commandLine || !*commandLine)
        return false;
    const char* rest;
    if (commandLine[0] == '"') {
        if (!commandLine[1])
            return false;
        const char* end = strchr(commandLine + 1, '"');
        if (!end)
            end = commandLine + strlen(commandLine);
        exeOut.assign(commandLine + 1, end);
        rest = *end ? end + 1 : end;
        if (*rest == ' ')
            ++rest;
    } else {
        const char* end = strchr(commandLine, ' ');
        if (!end)
            end = commandLine + strlen(commandLine);
        exeOut.assign(commandLine, end);
        rest = *end ? end + 1 : end;
    }
    if (exeOut.size() > kLExecutableMax)
        exeOut.resize(kLExecutableMax);
    argumentsOut = rest;
    return true;
}

std::string LUnixFindExecutable(const char* name)
{
    if (!name || !*name)
        return {};
    // A name containing a slash is checked as given and is never searched for on PATH.
    if (strchr(name, '/')) {
        struct stat st = {};
        if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && access(name, X_OK) == 0)
            return name;
        return {};
    }
    const char* path = getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon produce one last empty element. After the last element start
    // passes size and the loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH element means the current directory, so PATH "/bin:" tries /bin/name and
        // then ./name.
        if (dir.empty())
            dir = ".";
        std::string candidate = dir + "/" + name;
        struct stat st = {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)
            && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

pid_t LUnixSpawn(const std::vector<std::string>& argv, int* stdinWriteFd, int* stdoutReadFd)
{
    if (argv.empty())
        return -1;
    std::string exe = LUnixFindExecutable(argv[0].c_str());
    if (exe.empty())
        return -1;
    // The argument array is built before fork so that the child needs no allocation.
    std::vector<char*> vector;
    for (const std::string& a : argv)
        vector.push_back(const_cast<char*>(a.c_str()));
    vector.push_back(nullptr);

    int in[2] = { -1, -1 };
    int out[2] = { -1, -1 };
    if (stdinWriteFd && pipe2(in, O_CLOEXEC) != 0)
        return -1;
    if (stdoutReadFd && pipe2(out, O_CLOEXEC) != 0) {
        _LCloseQuietly(in[0]);
        _LCloseQuietly(in[1]);
        return -1;
    }
    // When /dev/null cannot be opened, devNull is -1 and the child keeps this process's stdin.
    int devNull = stdinWriteFd ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);

    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        int input = stdinWriteFd ? in[0] : devNull;
        if (input >= 0)
            dup2(input, 0);
        if (stdoutReadFd)
            dup2(out[1], 1);
        // Every other descriptor from 3 upward is closed, so the child inherits only its standard
        // streams.
        syscall(SYS_close_range, 3u, ~0u, 0u);
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        // Ignored dispositions survive exec, and the signal mask is inherited, so both are reset
        // here for the new program.
        sigaction(SIGPIPE, &action, nullptr);
        sigaction(SIGXFSZ, &action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(exe.c_str(), vector.data());
        // A failed execv ends the child with 127, which _LWaitExitCode then reports.
        _exit(127);
    }
    // The parent drops the child's ends; otherwise a read of out[0] would never see end of file
    // after the child exits.
    _LCloseQuietly(devNull);
    _LCloseQuietly(in[0]);
    _LCloseQuietly(out[1]);
    if (pid < 0) {
        _LCloseQuietly(in[1]);
        _LCloseQuietly(out[0]);
        return -1;
    }
    if (stdinWriteFd)
        *stdinWriteFd = in[1];
    if (stdoutReadFd)
        *stdoutReadFd = out[0];
    return pid;
}

bool RunCommandLineProcess(const char* command)
{
    pid_t pid = LUnixSpawn(LCommandLineArgumentStringExpander::Split(command), nullptr, nullptr);
    // Blocks until the child ends; true only when it was started and exited with 0.
    return pid > 0 && _LWaitExitCode(pid) == 0;
}

namespace {

// One command run on a thread of its own; shared by the thread and a caller that may stop
// waiting before the command ends.
struct ProcessRunData {
    std::string command;
    LSignalObject done;
    LProcessResult result = LProcessResultStopped;
    int exitCode = -1;
};

void ProcessRunThreadCallback(std::shared_ptr<ProcessRunData> data)
{
    // A nonzero exit still counts as success here; the code travels in exitCode, and only a failed
    // spawn gives an error.
    data->result = LProcessResultSuccess;
    data->exitCode = -1;
    pid_t pid = LUnixSpawn(
        LCommandLineArgumentStringExpander::Split(data->command.c_str()), nullptr, nullptr);
    if (pid < 0)
        data->result = LProcessResultError;
    else
        data->exitCode = _LWaitExitCode(pid);
    data->done.Signal();
}

} // namespace

LProcessResult ProcessRunCommandLineProcessWithExitCode(
    LProcessInterface& job, const char* command, unsigned int timeoutMs, int& exitCodeOut)
{
    exitCodeOut = -1;
    auto data = std::make_shared<ProcessRunData>();
    data->command = command ? command : "";
    if (const int error
        = platform::system::StartThread([data] { ProcessRunThreadCallback(data); })) {
        job.SetError(("Kommandot kunde inte köras: ingen tråd kunde startas för det ("
            + platform::system::NotMadeReason(error) + ").")
                         .c_str());
        return LProcessResultError;
    }
    // With 0 the command runs on with no waiting: the result is success and exitCodeOut stays -1.
    if (timeoutMs == 0)
        return LProcessResultSuccess;

    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == LSIGNAL_WAIT_FOREVER;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (job.IsToStop())
            return LProcessResultStopped;
        // Waits go in slices of at most 200 ms so that a stop request is seen quickly; a 450 ms
        // timeout waits 200, 200 and 50 ms. After a stop or timeout the child is not ended, and
        // the thread still reaps it.
        unsigned int slice = 200;
        if (!forever) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                      .count();
            if (left <= 0)
                return LProcessResultTimeOut;
            slice = static_cast<unsigned int>(std::min<long long>(left, 200));
        }
        LProcessResult r = job.ProcessWaitSignal(data->done, slice);
        if (r == LProcessResultStopped)
            return LProcessResultStopped;
        if (r == LProcessResultSignaled && data->done.IsSignaled()) {
            exitCodeOut = data->exitCode;
            return data->result;
        }
    }
}

namespace {
// When null, .desktop files go to LLaunchApplicationWithArguments.
LProcessLaunchDesktopHook gLaunchDesktopHook = nullptr;
}

void LProcessSetLaunchDesktopHook(LProcessLaunchDesktopHook hook)
{
    gLaunchDesktopHook = hook;
}

LProcessResult Process(LProcessInterface& job, const LProcessRunExternalExeData& data)
{
    std::string exe;
    std::string arguments;
    if (LSplitExecutableAndArguments(exe, arguments, data.commandLine.c_str())) {
        std::string found = LUnixFindExecutable(exe.c_str());
        struct stat st = {};
        // An error is reported only when the name is neither found on PATH nor present as a path.
        if (found.empty() && stat(exe.c_str(), &st) != 0) {
            job.SetErrorF("%s finns inte", exe.c_str());
            return LProcessResultError;
        }
        size_t n = exe.size();
        // n > 8 requires a name longer than the suffix itself.
        if (n > 8 && exe.compare(n - 8, 8, ".desktop") == 0) {
            if (gLaunchDesktopHook)
                return gLaunchDesktopHook(job, exe.c_str(), arguments.c_str(), data.wait);
            return LLaunchApplicationWithArguments(job, exe.c_str(),
                LCommandLineArgumentStringExpander::Split(arguments.c_str()), data.wait);
        }
    }
    int exitCode = -1;
    // 7200000 ms is two hours of waiting when data.wait is set; otherwise the command is started
    // and left to run. The exit code is dropped.
    return ProcessRunCommandLineProcessWithExitCode(
        job, data.commandLine.c_str(), data.wait ? 7200000u : 0u, exitCode);
}

// On entry a negative fd asks for that pipe end; any other value means it is not wanted, and the
// new end is closed at once. Read is the child's stdout and write is its stdin. pidOut is set only
// on success.
bool OpenPipe(pid_t& pidOut, int& readFdInOut, int& writeFdInOut, const char* command)
{
    int writeEnd = -1;
    int readEnd = -1;
    pid_t pid = LUnixSpawn(LCommandLineArgumentStringExpander::Split(command), &writeEnd, &readEnd);
    if (pid < 0)
        return false;
    pidOut = pid;
    if (readFdInOut < 0)
        readFdInOut = readEnd;
    else
        close(readEnd);
    if (writeFdInOut < 0)
        writeFdInOut = writeEnd;
    else
        close(writeEnd);
    return true;
}

bool LRunCommandAndGetOutputAsString(std::string& out, const char* command)
{
    out.clear();
    pid_t pid = -1;
    int readFd = -1;
    int writeFd = 0; // the child's input is closed at once: it reads end of file
    if (!OpenPipe(pid, readFd, writeFd, command))
        return false;
    char buffer[4096];
    // Reads until end of file or a non-EINTR error, with no limit on size; the true result says
    // the command started, not that it succeeded.
    for (;;) {
        ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    close(readFd);
    _LWaitExitCode(pid);
    return true;
}

// Starts the executable with at most one argument and returns without waiting, so true means only
// that it started.
bool LInstallProcessRunNonElevated(const char* executable, const char* argument)
{
    if (!executable || !*executable)
        return false;
    std::vector<std::string> argv { executable };
    if (argument && *argument)
        argv.emplace_back(argument);
    pid_t pid = LUnixSpawn(argv, nullptr, nullptr);
    if (pid < 0)
        return false;
    _LReapInBackground(pid);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Child executables

namespace {
// The function-local static is set before any constructor uses it, whatever order the files'
// statics are initialised in.
LProcessAsExeBase*& _LRegistryHead()
{
    static LProcessAsExeBase* head = nullptr;
    return head;
}
} // namespace

LProcessAsExeBase::LProcessAsExeBase(const char* name)
    : fName(name)
{
    // Entries are pushed on the front, so with duplicate names Find returns the most recently
    // constructed.
    fNext = _LRegistryHead();
    _LRegistryHead() = this;
}

LProcessAsExeBase::~LProcessAsExeBase()
{
    // Walking pointer-to-pointer unlinks the head and inner entries the same way.
    for (LProcessAsExeBase** p = &_LRegistryHead(); *p; p = &(*p)->fNext) {
        if (*p == this) {
            *p = fNext;
            break;
        }
    }
}

LProcessAsExeBase* LProcessAsExeBase::Find(const char* name)
{
    for (LProcessAsExeBase* p = _LRegistryHead(); p && name; p = p->fNext)
        if (strcmp(p->fName, name) == 0)
            return p;
    return nullptr;
}

uint32_t LProcessAsExeInterface::NowMs()
{
    struct timeval tv = {};
    gettimeofday(&tv, nullptr);
    // Wall-clock milliseconds cut to 32 bits. The callers compare unsigned differences, so the
    // wrap about every 49.7 days does not break them.
    return static_cast<uint32_t>(
        static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

LProcessAsExeInterface::LProcessAsExeInterface(int outFd, int inFd, Clock clock)
    : fOut(outFd)
    , fIn(inFd)
    , fClock(clock ? clock : &LProcessAsExeInterface::NowMs)
{
    // fNextProgress starts at now so that the first SetProgress is sent.
    fLastKeepAlive = fClock();
    fNextProgress = fLastKeepAlive;
}

void LProcessAsExeInterface::_Write(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fOut, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // On a non-blocking output the write waits up to 200 ms for room and tries again; any
            // other error drops the rest of the record.
            if (errno == EAGAIN) {
                struct pollfd pfd = { fOut, POLLOUT, 0 };
                poll(&pfd, 1, 200);
                continue;
            }
            return;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void LProcessAsExeInterface::_WriteText(uint8_t kind, const char* text)
{
    size_t length = text ? strlen(text) : 0;
    if (length > 65535)
        length = 65535;
    // A record is the kind byte, a 16-bit length in host byte order, then the text; "abc" makes 6
    // bytes.
    uint16_t length16 = static_cast<uint16_t>(length);
    std::string record;
    record.reserve(3 + length);
    record += static_cast<char>(kind);
    record.append(reinterpret_cast<const char*>(&length16), sizeof length16);
    if (length)
        record.append(text, length);
    _Write(record.data(), record.size());
}

bool LProcessAsExeInterface::IsToStop()
{
    uint32_t now = fClock();
    // A keep-alive byte goes out at most once per second, and only when IsToStop or a wait calls
    // this.
    if (now - fLastKeepAlive >= 1000u) {
        uint8_t byte = kRecordKeepAlive;
        _Write(&byte, 1);
        fLastKeepAlive = now;
    }
    struct pollfd pfd = { fIn, POLLIN, 0 };
    int r;
    while ((r = poll(&pfd, 1, 0)) < 0 && errno == EINTR) { }
    // Any readable byte, hangup or error on the input counts as a stop, so input meant for
    // ReadData must be read before this is asked.
    return r > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

template <class Wait> LProcessResult LProcessAsExeInterface::_WaitSliced(unsigned int ms, Wait wait)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = ms == LSIGNAL_WAIT_FOREVER;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (IsToStop())
            return LProcessResultStopped;
        // Example: 700 ms waits 300, 300 and 100 ms, checking for a stop before each slice, so
        // keep-alives continue during long waits.
        unsigned int slice = 300;
        if (!forever) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                      .count();
            if (left <= 0)
                return LProcessResultTimeOut;
            slice = static_cast<unsigned int>(std::min<long long>(left, 300));
        }
        if (wait(slice))
            return LProcessResultSignaled;
    }
}

LProcessResult LProcessAsExeInterface::ProcessWait(unsigned int ms)
{
    // The input is watched during the sleep, so that a stop is seen at once.
    LProcessResult r = _WaitSliced(ms, [this](unsigned int slice) {
        struct pollfd pfd = { fIn, POLLIN, 0 };
        LSignalPoll(&pfd, 1, slice);
        return false;
    });
    // A timeout counts as success, because this wait is a sleep that only a stop cuts short.
    return r == LProcessResultStopped ? LProcessResultStopped : LProcessResultSuccess;
}

LProcessResult LProcessAsExeInterface::ProcessWaitSignal(LSignalObjectRef signal, unsigned int ms)
{
    return _WaitSliced(ms, [this, signal](unsigned int slice) {
        struct pollfd pfd[2] = { { signal.GetReadFd(), POLLIN, 0 }, { fIn, POLLIN, 0 } };
        LSignalPoll(pfd, 2, slice);
        // The signal's read end being readable is what marks it signalled; input on fIn merely
        // wakes the poll so the next slice sees the stop.
        return (pfd[0].revents & POLLIN) != 0;
    });
}

LProcessResult LProcessAsExeInterface::ProcessWaitSignalObjectGroup(
    LSignalObjectGroup& group, unsigned int ms)
{
    // An empty group is not waited on: the result comes at once.
    if (group.IsEmpty())
        return IsToStop() ? LProcessResultStopped : LProcessResultTimeOut;
    return _WaitSliced(ms, [&group](unsigned int slice) { return group.Wait(slice) >= 0; });
}

void LProcessAsExeInterface::SetError(const char* text)
{
    _WriteText(kRecordError, text);
}

void LProcessAsExeInterface::SetStatus(const char* text, int level)
{
    // Only levels 0 to 2 map to records; any other level is dropped silently.
    if (level < 0 || level > 2)
        return;
    _WriteText(static_cast<uint8_t>(kRecordStatus0 + level), text);
}

void LProcessAsExeInterface::SetProgress(double fraction)
{
    uint32_t now = fClock();
    // Records are throttled to one per 250 ms, except that a fraction of 1.0 or more is always
    // sent. The signed cast keeps the comparison right across the clock's wrap.
    if (!(fraction >= 1.0) && static_cast<int32_t>(now - fNextProgress) < 0)
        return;
    fNextProgress = now + 250u;
    char record[1 + sizeof(double)];
    record[0] = static_cast<char>(kRecordProgress);
    // The double is sent raw in host representation, 9 bytes in all.
    memcpy(record + 1, &fraction, sizeof fraction);
    _Write(record, sizeof record);
}

void LProcessAsExeInterface::SetProgressIndeterminateOn()
{
    uint8_t byte = kRecordIndeterminateOn;
    _Write(&byte, 1);
}

void LProcessAsExeInterface::SetProgressIndeterminateOff()
{
    uint8_t byte = kRecordIndeterminateOff;
    _Write(&byte, 1);
}

// Blocks until exactly size bytes arrive. On end of file or error it returns false and leaves a
// partial buffer.
bool LProcessAsExeInterface::ReadData(void* buffer, size_t size)
{
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = read(fIn, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd pfd = { fIn, POLLIN, 0 };
            LSignalPoll(&pfd, 1, LSIGNAL_WAIT_FOREVER);
        } else {
            return false;
        }
    }
    return true;
}

void LProcessAsExeInterface::SetResultCode(LProcessResult result, const void* data, size_t size)
{
    uint8_t kind;
    // A stop sends only the kind byte and ignores data; every result other than success, timeout
    // included, is sent as a failure.
    if (result == LProcessResultStopped) {
        kind = kRecordStopped;
        _Write(&kind, 1);
        return;
    }
    kind = result == LProcessResultSuccess ? kRecordSuccess : kRecordFailure;
    _Write(&kind, 1);
    if (data && size)
        _Write(data, size);
}

LProcessResult LProcessAsExeRun(const char* name)
{
    char threadName[16] = {};
    // The name is cut to 15 characters because pthread_setname_np accepts at most 16 bytes with
    // the terminator.
    snprintf(threadName, sizeof threadName, "%s", name ? name : "");
    pthread_setname_np(pthread_self(), threadName);
    for (int s : { SIGQUIT, SIGILL, SIGFPE, SIGSEGV, SIGBUS })
        signal(s, SIG_DFL);
    LProcessAsExeBase* entry = LProcessAsExeBase::Find(name);
    if (!entry)
        return LProcessResultError;
    // Records go straight to fd 1, so stdio output must not sit in a buffer and later land between
    // them.
    setvbuf(stdout, nullptr, _IONBF, 0);
    LProcessAsExeInterface job(1, 0);
    return entry->Run(job);
}

// Returns false when argv is not a helper call, so the caller carries on as a normal program.
// "-exe name" exits 1 unless the entry succeeds; the script mode runs a regular file with
// /bin/bash, waits, and always exits 0.
bool LUnixAppRunHelperMode(int argc, char** argv, int& exitCodeOut)
{
    exitCodeOut = 0;
    if (argc < 3 || !argv || !argv[1] || !argv[2])
        return false;
    if (strcmp(argv[1], "-exe") == 0) {
        exitCodeOut = LProcessAsExeRun(argv[2]) != LProcessResultSuccess ? 1 : 0;
        return true;
    }
    if (strcmp(argv[1], "-call_launchctl_script") == 0) {
        struct stat st = {};
        if (stat(argv[2], &st) == 0 && S_ISREG(st.st_mode)) {
            pid_t pid = LUnixSpawn({ "/bin/bash", argv[2] }, nullptr, nullptr);
            if (pid > 0)
                _LWaitExitCode(pid);
        }
        exitCodeOut = 0;
        return true;
    }
    return false;
}
