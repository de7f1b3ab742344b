/*
 * Answers questions about the Linux host for the rest of the program: where the executable, its
 * resources and the user's folders are, how much memory may still be used, how many processors the
 * process may run on, and where an optical drive is mounted. Most answers come from environment
 * variables and from text files in /proc, /sys and the user's configuration, parsed by the helpers
 * in the anonymous namespace. A failure gives an empty string, zero or a default folder, not an
 * error. FreeMemoryFrom and OpticalDriveMountPointFrom take the texts or paths they parse as
 * arguments, and FreeMemory and OpticalDriveMountPoint pass the live ones. Returns of free memory
 * go through one background queue, with two flags so that at most one return waits to begin and
 * none is queued after EndFreeMemoryReturns.
 */
#include "platform/system/System.h"

#include "platform/system/FileRead.h"
#include "platform/system/WorkerQueue.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <malloc.h>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::system {

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st { };
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's bytes; "" when it cannot be read.
std::string FileText(const std::string& path)
{
    std::string text;
    ReadWholeFile(path.c_str(), text);
    return text;
}

// The folder part of a path ("/" for a path directly under the root).
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // For example, "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and "app" with no slash
    // gives "".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// An absolute environment value, or "".
std::string AbsoluteEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // A relative value such as "cache" counts as unset, as does an empty or missing one.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The value in kB of a "Name:   1234 kB" line of a /proc text; -1 when absent.
long long ProcField(const std::string& text, const char* name)
{
    size_t length = std::strlen(name);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // The name must be followed at once by ':', so "MemFree" does not match a "MemFreeX:" line
        // and "Inactive" does not match "Inactive(anon):".
        if (end - at > length && text.compare(at, length, name) == 0 && text[at + length] == ':') {
            const char* p = text.c_str() + at + length + 1;
            char* stop = nullptr;
            // strtoll skips the blanks after the colon and stops at " kB". For example,
            // "MemAvailable:    8123456 kB" gives 8123456; a line with no digits gives -1.
            long long value = std::strtoll(p, &stop, 10);
            return stop == p ? -1 : value;
        }
        at = end + 1;
    }
    return -1;
}

// Undoes the octal escapes (\040 for a blank) of the mount table.
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash, and the first digit must be 0 to 3, which
        // keeps the value at most 255. For example, "\040" gives 4*8 = 32, a blank; any other
        // backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* p = field.c_str() + i + 1;
            if (p[0] >= '0' && p[0] <= '3' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0'
                && p[2] <= '7') {
                out += static_cast<char>((p[0] - '0') * 64 + (p[1] - '0') * 8 + (p[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// A directory of user-dirs.dirs ("$HOME/Documents" or an absolute path); "" when not set.
std::string XdgUserDirectory(const char* key, const std::string& home)
{
    std::string config = AbsoluteEnvironment("XDG_CONFIG_HOME");
    if (config.empty())
        config = home + "/.config";
    std::istringstream lines(FileText(config + "/user-dirs.dirs"));
    std::string line;
    std::string keyEquals = std::string(key) + "=";
    while (std::getline(lines, line)) {
        // Leading blanks are skipped. A commented-out line never matches, since it begins with '#'
        // and not with the key.
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, keyEquals.size(), keyEquals) != 0)
            continue;
        std::string value = line.substr(start + keyEquals.size());
        // For example, XDG_DOCUMENTS_DIR="$HOME/Dokument" loses its quotes here. A quote that is
        // never closed takes the rest of the line.
        if (value.size() >= 2 && value.front() == '"') {
            size_t close = value.find('"', 1);
            value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        // Only a leading "$HOME" is replaced. Any other variable stays literal, does not begin
        // with '/', and so gives "".
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // Trailing slashes are trimmed first, so "$HOME/" equals the home folder and is rejected
        // below.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        // A folder equal to the home folder means the entry is switched off.
        if (value.empty() || value[0] != '/' || value == home)
            return {};
        // The first line with the key decides; later lines with the same key are never read.
        return value;
    }
    return {};
}

} // namespace

std::string ExecutablePath()
{
    // Asked for every resource the program loads; the running executable stays the same file.
    static const std::string path = [] {
        // readlink neither ends the text with a NUL nor reports that it cut it off. A result that
        // fills the whole buffer may therefore be cut, so the buffer is doubled and the call
        // repeated until n is below the size.
        std::vector<char> buffer(PATH_MAX + 1);
        for (;;) {
            ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0)
                return std::string();
            if (static_cast<size_t>(n) < buffer.size())
                return std::string(buffer.data(), static_cast<size_t>(n));
            buffer.resize(buffer.size() * 2);
        }
    }();
    return path;
}

std::string ExecutableFolder()
{
    return FolderOf(ExecutablePath());
}

std::string ResourcesFolder()
{
    // The override only counts when, without its trailing slashes, it names an existing folder;
    // otherwise the folders found from the executable's place are tried.
    if (const char* forced = std::getenv("VT_RESOURCES_DIR"); forced && *forced) {
        std::string path(forced);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (IsFolder(path))
            return path;
    }
    std::string folder = ExecutableFolder();
    if (folder.empty())
        return {};
    // For an executable directly under the root this gives "/resources", not "//resources".
    std::string beside = (folder == "/" ? std::string() : folder) + "/resources";
    if (IsFolder(beside))
        return beside;
    // For example, an executable in /usr/bin gives /usr/share/vorantel.
    std::string installed = FolderOf(folder) + "/share/vorantel";
    if (IsFolder(installed))
        return installed;
    return {};
}

std::string HomeFolder()
{
    std::string home = AbsoluteEnvironment("HOME");
    if (home.empty()) {
        // Used only when HOME is unset or not absolute.
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // Never empty: with no home found, callers get "/".
    return home.empty() ? std::string("/") : home;
}

UserFolderPath GetUserFolder(UserFolder which)
{
    std::string home = HomeFolder();
    // With "/" as home, the defaults below become "/.cache" and not "//.cache".
    std::string base = home == "/" ? std::string() : home;
    UserFolderPath result;
    switch (which) {
    // Without a documents or pictures folder of the user's, the home folder: no folder named in
    // another language than the user's is made up.
    case UserFolder::Documents:
        result.path = XdgUserDirectory("XDG_DOCUMENTS_DIR", home);
        // Each fallback sets the second member to true; when a configured path is found it keeps
        // its default.
        if (result.path.empty())
            result = { home, true };
        break;
    case UserFolder::Pictures:
        result.path = XdgUserDirectory("XDG_PICTURES_DIR", home);
        if (result.path.empty())
            result = { home, true };
        break;
    case UserFolder::Data:
        result.path = AbsoluteEnvironment("XDG_DATA_HOME");
        if (result.path.empty())
            result = { base + "/.local/share", true };
        break;
    case UserFolder::Cache:
        result.path = AbsoluteEnvironment("XDG_CACHE_HOME");
        if (result.path.empty())
            result = { base + "/.cache", true };
        break;
    }
    // For example, XDG_DATA_HOME="/data/" becomes "/data"; "/" alone is kept.
    while (result.path.size() > 1 && result.path.back() == '/')
        result.path.pop_back();
    return result;
}

uint64_t FreeMemoryFrom(const std::string& meminfo, const std::string& status, uint64_t dataLimit)
{
    uint64_t machine = 0;
    // Without MemAvailable, MemFree plus Inactive is used instead. A missing Inactive counts as 0;
    // a missing MemFree leaves the machine's figure at 0.
    long long available = ProcField(meminfo, "MemAvailable");
    if (available < 0) {
        long long free = ProcField(meminfo, "MemFree");
        long long inactive = ProcField(meminfo, "Inactive");
        available = free < 0 ? -1 : free + std::max(inactive, 0LL);
    }
    if (available > 0)
        machine = static_cast<uint64_t>(available) * 1024;

    uint64_t process = UINT64_MAX;
    // Under a data limit, what the process may still take is the limit less VmData. For example, a
    // 4 GiB limit with VmData 3145728 kB leaves 1 GiB, and use beyond the limit leaves 0.
    if (dataLimit != UINT64_MAX) {
        long long used = ProcField(status, "VmData");
        uint64_t usedBytes = used > 0 ? static_cast<uint64_t>(used) * 1024 : 0;
        process = dataLimit > usedBytes ? dataLimit - usedBytes : 0;
    }
    // Without a limit, process stays UINT64_MAX, so the machine's figure is returned.
    return std::min(machine, process);
}

void SetUpAllocatorForLargeBlocks()
{
    // 2 << 20 is 2 MiB: blocks at least that large get a mapping of their own, which goes back to
    // the system when freed. The top of the heap is trimmed once more than 4 MiB of it is free.
    constexpr int kOwnPages = 2 << 20;
    mallopt(M_MMAP_THRESHOLD, kOwnPages);
    mallopt(M_TRIM_THRESHOLD, 2 * kOwnPages);
}

void ReturnFreeMemory()
{
    // The argument 0 keeps no spare space at the top of the heap.
    malloc_trim(0);
}

namespace {

// Set once the program ends: returns are no longer made.
std::atomic<bool> returnsEnded { false };

} // namespace

void ReturnFreeMemorySoon()
{
    // Set while a return is queued and not begun: the calls meanwhile are served by it.
    static std::atomic<bool> queued { false };
    // Lives to the end, as its work. malloc_trim holds each arena's lock while it goes through
    // the arena's free blocks: a thread below the window's would keep the window waiting on its
    // next allocation for as long as other programs keep the processors (seconds, a minute).
    static WorkerQueue* queue
        = new WorkerQueue("Minnesretur", 1, WorkerQueue::Priority::kAsStarter);
    // exchange lets only the first caller queue a return; later calls return until the queued one
    // begins. After EndFreeMemoryReturns nothing is queued.
    if (returnsEnded || queued.exchange(true))
        return;
    if (!queue->Add([] {
            // Cleared before the trim runs, so a call during a running trim queues one more, and
            // memory freed meanwhile is returned too.
            queued = false;
            if (!returnsEnded)
                ReturnFreeMemory();
        }))
        queued = false;
}

void EndFreeMemoryReturns()
{
    // Stops new returns and any queued one that has not yet begun (checked in the task); a trim
    // already running is not waited for.
    returnsEnded = true;
}

uint64_t FreeMemory()
{
    rlimit limit {};
    uint64_t dataLimit = UINT64_MAX;
    if (::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        dataLimit = static_cast<uint64_t>(limit.rlim_cur);
    // /proc/self/status is read only when a data limit makes VmData matter.
    std::string status = dataLimit == UINT64_MAX ? std::string() : FileText("/proc/self/status");
    return FreeMemoryFrom(FileText("/proc/meminfo"), status, dataLimit);
}

uint64_t PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot answer; 0 is then returned.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

int ProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on: for example, 2 when it is bound to 2 of 8.
    // Failing that, the online count is used, never below 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(::sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

std::string OpticalDriveMountPointFrom(
    const std::string& blockFolder, const std::string& mountsFile, int index)
{
    if (index < 0 || index == 255)
        return {};
    std::vector<long> drives;
    if (DIR* dir = ::opendir(blockFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            // Only names that are "sr" followed by digits alone are taken: "sr0" and "sr12" count,
            // "sr0x" fails the end check below.
            if (name[0] != 's' || name[1] != 'r'
                || !std::isdigit(static_cast<unsigned char>(name[2])))
                continue;
            char* stop = nullptr;
            long number = std::strtol(name + 2, &stop, 10);
            if (*stop == '\0')
                drives.push_back(number);
        }
        ::closedir(dir);
    }
    // The sort is by number, since readdir gives no order: with sr2 and sr10, index 0 is sr2.
    std::sort(drives.begin(), drives.end());
    if (static_cast<size_t>(index) >= drives.size())
        return {};
    std::string device = "/dev/sr" + std::to_string(drives[static_cast<size_t>(index)]);

    std::istringstream lines(FileText(mountsFile));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, target;
        // In a mounts line the device comes first and the mount point second; shorter lines are
        // skipped.
        if (!(fields >> source >> target))
            continue;
        source = UnescapeMountField(source);
        bool same = source == device;
        if (!same && source.compare(0, 5, "/dev/") == 0) {
            // Mounted through another name of the device (/dev/cdrom, /dev/disk/by-label/...).
            char resolved[PATH_MAX];
            // A name that cannot be resolved does not match.
            same = ::realpath(source.c_str(), resolved) && device == resolved;
        }
        if (same)
            return UnescapeMountField(target);
    }
    return {};
}

std::string OpticalDriveMountPoint(int index)
{
    // The live block class folder and this process's mount table.
    return OpticalDriveMountPointFrom("/sys/class/block", "/proc/self/mounts", index);
}

} // namespace platform::system
