// A folder that behaves as a slow or failing share does: a FUSE file system of the tests' own
// (tests/support/tools/fuse_folder.c) over a backing folder, mounted in a mount namespace of the
// calling process's own (its children, the program among them, see it too; nothing outside
// does, and the mount goes with the process). Every call the program makes in it can be delayed
// or failed with a chosen errno, and is noted with the thread that made it.
//
//     FuseFolder share;
//     ASSERT_TRUE(share.Mounted()) << share.Why();
//     share.Delay(500, 500);                   // every call takes half a second
//     share.Fail("write", "EIO", "p.vtproj");  // writes of that file fail
//     share.Block();                           // every call waits until Unblock
//     ... share.Path() ...                     // where the program works
//     share.CallsBy(programPid)                // the calls its main thread made
#pragma once

#include "support/TemporaryFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef VT_BINARY_DIR
#error "FuseFolder.h needs VT_BINARY_DIR (the build folder, where fuse_folder is)"
#endif

class FuseFolder {
public:
    FuseFolder()
    {
        const std::string backing = fFolder / "backing";
        fBacking = backing;
        fMount = fFolder / "share";
        fControl = fFolder / "control";
        fLog = fFolder / "calls";
        ::mkdir(backing.c_str(), 0777);
        ::mkdir(fMount.c_str(), 0777);
        ::chmod(backing.c_str(), 0777);
        ::chmod(fMount.c_str(), 0777);
        TemporaryFolder::WriteFile(fControl, "");
        if (::unshare(CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fWhy = "no mount namespace of the test's own (unshare or mount: "
                + std::string(std::strerror(errno)) + ")";
            return;
        }
        Start();
    }
    ~FuseFolder()
    {
        // Blocked calls answer first, so that the file system's threads end.
        if (!fBlock.empty())
            Unblock();
        if (fMounted)
            ::umount2(fMount.c_str(), MNT_DETACH);
        if (fDaemon > 0) {
            ::kill(fDaemon, SIGTERM);
            int status = 0;
            ::waitpid(fDaemon, &status, 0);
        }
    }
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;

    bool Mounted() const { return fMounted; }
    const std::string& Why() const { return fWhy; }
    // The folder the program is to use.
    const std::string& Path() const { return fMount; }
    std::string operator/(const std::string& name) const { return fMount + "/" + name; }
    // Where the folder's files are kept: read there, they are read at once and noted nowhere.
    std::string Backing(const std::string& name) const { return fBacking + "/" + name; }

    // From now on every call waits between minMs and maxMs; 0, 0 for none.
    void Delay(int minMs, int maxMs)
    {
        fDelay = "delay " + std::to_string(minMs) + " " + std::to_string(maxMs) + "\n";
        WriteControl();
    }
    // From now on the operation (getattr, access, readlink, opendir, readdir, mknod, mkdir, unlink,
    // rmdir, symlink, rename, link, chmod, chown, truncate, utimens, create, open, read, write,
    // statfs, flush, fsync, fallocate; "*" for all) fails with the errno (EIO, ESTALE, ENOTCONN,
    // ... or a number) where the path holds part ("" for every path).
    void Fail(const std::string& op, const std::string& error, const std::string& part = "")
    {
        fFails += "fail " + op + " " + error + (part.empty() ? "" : " " + part) + "\n";
        WriteControl();
    }
    // Mounts the folder anew over the same backing folder, as a share mounted again or a disk
    // taken out and put back: its files keep their inode numbers, sizes and times, and their
    // device number is another. The mount before it goes (nothing may be open in it).
    bool MountAgain()
    {
        if (!fMounted)
            return false;
        // Moved aside first: the new mount takes a device number while the old one holds its own.
        const std::string aside = fFolder / "aside";
        ::mkdir(aside.c_str(), 0777);
        if (::mount(fMount.c_str(), aside.c_str(), nullptr, MS_MOVE, nullptr) != 0) {
            fWhy = "the mount could not be moved aside: " + std::string(std::strerror(errno));
            return false;
        }
        const pid_t old = fDaemon;
        fMounted = false;
        Start();
        ::umount2(aside.c_str(), MNT_DETACH);
        // Killed, not ended: on SIGTERM it would unmount its mount point, the new mount.
        ::kill(old, SIGKILL);
        int status = 0;
        ::waitpid(old, &status, 0);
        return fMounted;
    }
    // From now on every call waits until Unblock (a hard-mounted share whose server has gone);
    // a caller killed meanwhile is let go.
    void Block()
    {
        fBlock = "block\n";
        WriteControl();
    }
    void Unblock()
    {
        fBlock.clear();
        WriteControl();
    }
    // Calls succeed again (the delay stays).
    void FailNothing()
    {
        fFails.clear();
        WriteControl();
    }

    // The calls made so far, "<thread id> <op> <path>" a line, path inside the folder.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        std::istringstream in(TemporaryFolder::ReadFile(fLog));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Those of one thread (a program's main thread has its process id), without the thread.
    std::vector<std::string> CallsBy(pid_t thread) const
    {
        std::vector<std::string> mine;
        const std::string prefix = std::to_string(thread) + " ";
        for (const std::string& line : Calls())
            if (line.compare(0, prefix.size(), prefix) == 0)
                mine.push_back(line.substr(prefix.size()));
        return mine;
    }
    // Forgets the calls noted so far.
    void ClearCalls() { TemporaryFolder::WriteFile(fLog, ""); }

private:
    void Start()
    {
        const std::string program = std::string(VT_BINARY_DIR) + "/fuse_folder";
        const std::string backing = fFolder / "backing";
        fDaemon = ::fork();
        if (fDaemon == 0) {
            ::execl(program.c_str(), program.c_str(), backing.c_str(), fMount.c_str(),
                fControl.c_str(), fLog.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!IsMountPoint()) {
            int status = 0;
            if (fDaemon < 0 || ::waitpid(fDaemon, &status, WNOHANG) == fDaemon) {
                fDaemon = -1;
                fWhy = program + " ended before its folder was mounted (is /dev/fuse there?)";
                return;
            }
            if (std::chrono::steady_clock::now() > end) {
                fWhy = program + " did not mount its folder within 10 s";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fMounted = true;
    }
    bool IsMountPoint() const
    {
        std::ifstream in("/proc/self/mountinfo");
        for (std::string line; std::getline(in, line);)
            if (line.find(" " + fMount + " ") != std::string::npos
                && line.find("vt-test-folder") != std::string::npos)
                return true;
        return false;
    }
    void WriteControl()
    {
        // Written through a temporary file, so the file system never reads half a rule.
        const std::string next = fControl + ".next";
        TemporaryFolder::WriteFile(next, fBlock + fDelay + fFails);
        std::rename(next.c_str(), fControl.c_str());
    }

    TemporaryFolder fFolder;
    std::string fBacking, fMount, fControl, fLog, fWhy;
    std::string fDelay, fFails, fBlock;
    pid_t fDaemon = -1;
    bool fMounted = false;
};
