// The project's own file as the check before a save sees it: written by another program (also in
// place, with its size and time put back) it is changed; touched only in what its bytes do not
// hold (its mode) it is the same, and the project takes it as it is now.
#include "app/VTProjectFile.h"
#include "support/ProjectTestSupport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

timespec ChangeTime(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ctim;
}

// Until the file's change time differs from since: on a file system that keeps it in ticks of a
// few milliseconds a change within the tick of the one before leaves it as it was; its mode set
// again (as it is) changes it once more.
void ChangeTimeMoved(const std::string& path, const timespec& since)
{
    for (;;) {
        struct stat st { };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        if (st.st_ctim.tv_sec != since.tv_sec || st.st_ctim.tv_nsec != since.tv_nsec)
            return;
        ASSERT_EQ(::chmod(path.c_str(), st.st_mode & 07777), 0);
    }
}

// Writes bytes into the file in place (the same inode), then puts its modification time back, as
// another program followed by touch -r does.
void RewriteInPlaceWithTimePutBack(const std::string& path, const std::string& bytes)
{
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ChangeTimeMoved(path, before.st_ctim); // not within the tick the project last saw
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The check before a save, as it runs there.
VTProjectFileChangeCheck Check(const VTProject& project)
{
    VTProjectFileChangeCheck check { project.GetPath(), project.fileIdentity };
    LProcessInterfaceVoid quiet;
    EXPECT_EQ(Process(quiet, check), LProcessResultSuccess);
    return check;
}

} // namespace

TEST(ProjectFileChanges, AFileRewrittenInPlaceWithItsTimePutBackIsChanged)
{
    TemporaryFolder folder;
    const std::string path = folder / "p.vtproj";
    LProcessInterfaceVoid quiet;
    // Saved by the program, and opened from the file: each way the project knows its file.
    for (const bool opened : { false, true }) {
        SCOPED_TRACE(opened ? "opened" : "saved");
        auto project = sample::MakeProject();
        VTProjectSave save;
        save.project = project.get();
        std::snprintf(save.path, sizeof save.path, "%s", path.c_str());
        ASSERT_EQ(Process(quiet, save), LProcessResultSuccess);
        if (opened) {
            project = std::make_unique<VTProject>();
            VTProjectLoad load;
            load.project = project.get();
            std::snprintf(load.path, sizeof load.path, "%s", path.c_str());
            ASSERT_EQ(Process(quiet, load), LProcessResultSuccess);
        }
        EXPECT_FALSE(Check(*project).changed);

        // Its mode changed: the change time alone differs, the bytes are the same.
        const timespec seen = ChangeTime(path);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        ChangeTimeMoved(path, seen);
        EXPECT_TRUE(VTProjectFileChangedOnDisk(*project));
        VTProjectFileChangeCheck check = Check(*project);
        EXPECT_FALSE(check.changed) << "a chmod is no change of the file's bytes";
        EXPECT_EQ(check.identity.substr(0, check.identity.find('=')),
            VTProjectFileIdentity(path.c_str()));
        project->fileIdentity = check.identity;
        EXPECT_FALSE(VTProjectFileChangedOnDisk(*project));

        // A byte of it written in place by another program, the time put back.
        std::string bytes = TemporaryFolder::ReadFile(path);
        bytes[bytes.size() / 2] ^= 1;
        RewriteInPlaceWithTimePutBack(path, bytes);
        EXPECT_TRUE(Check(*project).changed) << "another program's bytes would be replaced";
        // The same bytes written back in place: what the project matched, once more.
        bytes[bytes.size() / 2] ^= 1;
        RewriteInPlaceWithTimePutBack(path, bytes);
        EXPECT_FALSE(Check(*project).changed);
    }
}

// Without the digest of its bytes (an old project's file, an autosave's project), a file told
// apart by its change time alone is taken as changed: nothing tells it is not.
TEST(ProjectFileChanges, WithoutADigestTheChangeTimeTells)
{
    TemporaryFolder folder;
    const std::string path = folder / "p.vtproj";
    TemporaryFolder::WriteFile(path, "bytes");
    VTProject project;
    project.SetPath(path.c_str());
    project.fileIdentity = VTProjectFileIdentity(path.c_str());
    EXPECT_FALSE(Check(project).changed);
    const timespec seen = ChangeTime(path);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ChangeTimeMoved(path, seen);
    EXPECT_FALSE(VTProjectFileBytesTell(project));
    EXPECT_TRUE(Check(project).changed);
}
