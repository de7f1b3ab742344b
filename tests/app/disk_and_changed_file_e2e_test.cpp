// The built `vorantel` keeping the work where the disk or another program stands in its way: its
// autosaves onto a full disk are told once and, at the end of the session, on standard error; a
// project file another program replaced, or another project that an old one takes the name of,
// is not overwritten unasked; a save into a folder that went says why; the end's autosave of a
// project of 200,000 texts is on the disk before a SIGKILL a second after the SIGTERM, and one
// killed while it is written leaves the autosave before it whole.
#include "app/VTAutoSaveFiles.h"
#include "support/AutoSaveFiles.h"
#include "support/E2eSession.h"
#include "support/FuseFolder.h"
#include "support/ManyTexts.h"
#include "support/ProcessStatus.h"
#include "support/SmallDisk.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/E2ePrinting.h"

using namespace e2e;

namespace {

// An edit of the open project, as a second start passes it on.
void AddText(Session& s, const std::string& text)
{
    Program add({ "-addtext", s.Write(text + ".txt", text) });
    EXPECT_EQ(add.Wait(60000 * kSlowdown), 0);
    Sleep(300);
}

} // namespace

// The data folder on a disk of 2 MB that a project of 20,000 texts (some 7 MB) does not fit:
// the first autosave that fails says why and that the work is not kept automatically, later
// ones say nothing more, and the end of the session says it on standard error, once.
TEST(DiskAndChangedFile, AutosavesOntoAFullDiskAreTold)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    smalldisk::Folder disk("2m");
    ASSERT_TRUE(disk.mounted) << "no mount namespace to be had";
    const std::string project = OldProjectOfTexts(s.dir + "/texter.vtx", 20000);
    s.Set("XDG_DATA_HOME", disk.folder.Path());
    std::unique_ptr<Program> program;
    {
        EnvironmentScope ticks;
        ticks.Set("VT_TEST_AUTOSAVE_TICK_MS", "300");
        program = std::make_unique<Program>(std::vector<std::string> { project }, s.Capture("run"));
    }
    const unsigned long xid = WaitMainWindow(60000 * kSlowdown);
    ASSERT_TRUE(xid && WaitCaption(xid, kCaption + " - texter.vtproj", 60000 * kSlowdown));
    ForgetAlert(s.rects);
    AddText(s, "nytt");
    EXPECT_EQ(AlertText(s.rects, 30000 * kSlowdown),
        "Projektet sparas inte automatiskt\nDisken är full, så ”texter_autosave.vtproj” kunde "
        "inte sparas. Ändringarna sparas inte automatiskt förrän det går igen; spara projektet "
        "för att behålla dem.\n");
    Shot("autosave-on-a-full-disk", "e2e-disk-and-changed-file");
    ASSERT_TRUE(ClickAlertButton(s.rects, "OK"));
    ForgetAlert(s.rects);
    // More edits and some autosaves later (three ticks each), nothing more is said.
    AddText(s, "mer");
    Sleep(3000);
    EXPECT_FALSE(Exists(s.rects + ".alert")) << AlertText(s.rects, 0);

    ::kill(program->Pid(), SIGTERM);
    EXPECT_EQ(program->Wait(30000 * kSlowdown), 0);
    const std::string errors = program->Errors();
    const std::string told = "vorantel: Projektet ”texter.vtproj” sparades inte automatiskt. "
                             "Disken är full, så ”texter_autosave.vtproj” kunde inte sparas.";
    const size_t first = errors.find(told);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(told, first + 1), std::string::npos) << "told twice:\n" << errors;
}

// Another program moves a different project over the open one's file: Ctrl+S asks, Return keeps
// that file, "Ersätt" replaces it; saved by the program, the file is its own again and Ctrl+S
// asks nothing.
TEST(DiskAndChangedFile, AFileAnotherProgramReplacedIsNotOverwrittenUnasked)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    const std::string project = SaveMarked(s.dir + "/p.vtproj", "förr");
    const std::string other = SaveMarked(s.dir + "/annat.vtproj", "annat");
    const std::string others = TemporaryFolder::ReadFile(other);
    std::unique_ptr<Program> program;
    const unsigned long xid = StartOn(project, program);
    ASSERT_NE(xid, 0u);
    AddText(s, "nytt");
    ASSERT_EQ(::rename(other.c_str(), project.c_str()), 0);

    const std::string asked = "Filen har ändrats\nFilen ”p.vtproj” har ändrats av ett annat "
                              "program sedan projektet öppnades eller sparades. Vill du ersätta "
                              "den med projektet?\n";
    EXPECT_EQ(KeysForAlert(s.rects, xid, "ctrl+s"), asked);
    Shot("changed-file-asked", "e2e-disk-and-changed-file");
    Keys("Return");
    EXPECT_TRUE(WaitFor(MainWindowAlone, 8000, 50));
    EXPECT_TRUE(TemporaryFolder::ReadFile(project) == others)
        << "the other program's file was replaced";

    EXPECT_EQ(KeysForAlert(s.rects, xid, "ctrl+s"), asked);
    ASSERT_TRUE(ClickAlertButton(s.rects, "Ersätt"));
    EXPECT_TRUE(WaitFor([&] { return Count(SavedTexts(project), "nytt") == 1; }, 15000, 100));

    ForgetAlert(s.rects);
    AddText(s, "sist");
    EXPECT_TRUE(SaveInPlace(xid, project));
    EXPECT_EQ(Count(SavedTexts(project), "sist"), 1u);
    EXPECT_FALSE(Exists(s.rects + ".alert"));
    KeysTo(xid, "ctrl+q");
    EXPECT_EQ(program->Wait(15000), 0);
}

// The file the project was opened from, or saved to, back on a share mounted again (another
// device number; the same inode number, bytes, size and time), as a disk taken out and put back:
// Ctrl+S saves without asking. Written there by another program, the file still asks.
TEST(DiskAndChangedFile, TheSameFileBackOnAnotherDeviceIsNotChanged)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    FuseFolder share;
    ASSERT_TRUE(share.Mounted()) << share.Why();
    const std::string project = SaveMarked(share / "p.vtproj", "förr");
    std::unique_ptr<Program> program;
    const unsigned long xid = StartOn(project, program);
    ASSERT_NE(xid, 0u);
    // Ctrl+S: "" once the file holds the text, else what was asked.
    const auto save = [&](const char* text) {
        ForgetAlert(s.rects);
        KeysTo(xid, "ctrl+s");
        WaitFor([&] { return Count(SavedTexts(project), text) == 1 || Exists(s.rects + ".alert"); },
            15000, 50);
        return AlertText(s.rects, 0);
    };
    for (const char* text : { "öppnad", "sparad" }) {
        SCOPED_TRACE(text);
        AddText(s, text);
        struct stat before {
        }, after {};
        ASSERT_EQ(::stat(project.c_str(), &before), 0);
        ASSERT_TRUE(share.MountAgain()) << share.Why();
        ASSERT_EQ(::stat(project.c_str(), &after), 0);
        ASSERT_NE(after.st_dev, before.st_dev);
        ASSERT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(save(text), "");
        if (Exists(s.rects + ".alert")) {
            ASSERT_TRUE(ClickAlertButton(s.rects, "Ersätt"));
        }
    }
    // Another program's writes: a byte changed with the size and times put back, and a touch.
    AddText(s, "sist");
    for (const bool touched : { false, true }) {
        SCOPED_TRACE(touched ? "touched" : "a byte changed");
        const std::string bytes = TemporaryFolder::ReadFile(project);
        if (touched) {
            ASSERT_EQ(::utimensat(AT_FDCWD, project.c_str(), nullptr, 0), 0); // as touch(1) does
        } else {
            struct stat st { };
            ASSERT_EQ(::stat(project.c_str(), &st), 0);
            std::string other = bytes;
            other[other.size() / 2] ^= 1;
            TemporaryFolder::WriteFile(project, other);
            const timespec times[2] = { st.st_atim, st.st_mtim };
            ASSERT_EQ(::utimensat(AT_FDCWD, project.c_str(), times, 0), 0);
        }
        const std::string written = TemporaryFolder::ReadFile(project);
        ASSERT_TRUE(share.MountAgain()) << share.Why();
        EXPECT_EQ(save("sist"),
            "Filen har ändrats\nFilen ”p.vtproj” har ändrats av ett annat program sedan "
            "projektet öppnades eller sparades. Vill du ersätta den med projektet?\n");
        Keys("Return");
        EXPECT_TRUE(WaitFor(MainWindowAlone, 8000, 50));
        EXPECT_TRUE(TemporaryFolder::ReadFile(project) == written) << "the file was replaced";
    }
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// Another program writes a text of the open project's file in place (the same inode and size)
// and puts its time back, as touch -r does: Ctrl+S asks as for any changed file, and Return
// keeps that program's bytes. Before that, the file's mode changed alone: Ctrl+S saves without
// a word.
TEST(DiskAndChangedFile, AFileRewrittenInPlaceWithItsTimePutBackIsAsked)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    const std::string project = SaveMarked(s.dir + "/p.vtproj", "förr");
    std::unique_ptr<Program> program;
    const unsigned long xid = StartOn(project, program);
    ASSERT_NE(xid, 0u);
    // Ctrl+S: "" once the file holds the text, else what was asked.
    const auto save = [&](const char* text) {
        ForgetAlert(s.rects);
        KeysTo(xid, "ctrl+s");
        WaitFor([&] { return Count(SavedTexts(project), text) == 1 || Exists(s.rects + ".alert"); },
            15000, 50);
        return AlertText(s.rects, 0);
    };
    AddText(s, "läge");
    ASSERT_EQ(::chmod(project.c_str(), 0640), 0);
    EXPECT_EQ(save("läge"), "") << "a file whose mode alone changed was asked about";
    if (Exists(s.rects + ".alert")) {
        ASSERT_TRUE(ClickAlertButton(s.rects, "Ersätt"));
    }

    AddText(s, "sist");
    struct stat before { };
    ASSERT_EQ(::stat(project.c_str(), &before), 0);
    // A text of the project changed, the file still one (the size the same).
    std::string bytes = TemporaryFolder::ReadFile(project);
    const size_t text = bytes.find("förr");
    ASSERT_NE(text, std::string::npos);
    bytes.replace(text, std::strlen("förr"), "färr");
    {
        const int fd = ::open(project.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        ::close(fd);
    }
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, project.c_str(), times, 0), 0);
    struct stat after { };
    ASSERT_EQ(::stat(project.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(save("sist"),
        "Filen har ändrats\nFilen ”p.vtproj” har ändrats av ett annat program sedan projektet "
        "öppnades eller sparades. Vill du ersätta den med projektet?\n");
    Shot("rewritten-in-place-asked", "e2e-disk-and-changed-file");
    Keys("Return");
    EXPECT_TRUE(WaitFor(MainWindowAlone, 8000, 50));
    EXPECT_TRUE(TemporaryFolder::ReadFile(project) == bytes)
        << "the other program's file was replaced";
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// An old project opened beside a different project of its new name: Ctrl+S asks before it
// replaces that file, and Return keeps it byte for byte.
TEST(DiskAndChangedFile, AnOldProjectIsNotSavedOverAnotherFileUnasked)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    const std::string old = OldProjectOfTexts(s.dir + "/a.vtx", 3);
    const std::string other = SaveMarked(s.dir + "/a.vtproj", "annat");
    const std::string others = TemporaryFolder::ReadFile(other);
    auto program = std::make_unique<Program>(std::vector<std::string> { old });
    const unsigned long xid = WaitMainWindow();
    ASSERT_TRUE(xid && WaitCaption(xid, kCaption + " - a.vtproj")) << Caption(xid);
    AddText(s, "nytt");

    EXPECT_EQ(KeysForAlert(s.rects, xid, "ctrl+s"),
        "Filen finns redan\nDet finns redan en fil som heter ”a.vtproj” i mappen. Vill du "
        "ersätta den med projektet?\n");
    Shot("other-file-asked", "e2e-disk-and-changed-file");
    Keys("Return");
    EXPECT_TRUE(WaitFor(MainWindowAlone, 8000, 50));
    EXPECT_TRUE(TemporaryFolder::ReadFile(other) == others) << "the other project was replaced";
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// The project's folder renamed while it is open: Ctrl+S says why the file could not be made.
TEST(DiskAndChangedFile, ASaveIntoAFolderThatWentSaysWhy)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    ASSERT_EQ(::mkdir((s.dir + "/mapp").c_str(), 0700), 0);
    const std::string project = SaveMarked(s.dir + "/mapp/p.vtproj", "förr");
    std::unique_ptr<Program> program;
    const unsigned long xid = StartOn(project, program);
    ASSERT_NE(xid, 0u);
    AddText(s, "nytt");
    ASSERT_EQ(::rename((s.dir + "/mapp").c_str(), (s.dir + "/omdöpt").c_str()), 0);

    EXPECT_EQ(KeysForAlert(s.rects, xid, "ctrl+s"),
        "Spara projekt\nDet går inte att spara ”p.vtproj”: mappen ”mapp” finns inte. Den kan "
        "ha flyttats, bytt namn eller tagits bort. Spara i en annan mapp.\n");
    Shot("folder-gone", "e2e-disk-and-changed-file");
    ASSERT_TRUE(ClickAlertButton(s.rects, "Fortsätt"));
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// SIGTERM on unsaved work of 200,000 texts (a 77 MB file), SIGKILL a second later: the end's
// autosave is whole on the disk, edit included.
TEST(DiskAndChangedFile, TheEndsAutosaveIsWrittenBeforeAKillASecondLater)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    const std::string project = OldProjectOfTexts(s.dir + "/stor.vtx", 200000);
    Program::Options o;
    o.folder = s.dir;
    auto program = std::make_unique<Program>(std::vector<std::string> { project }, o);
    const unsigned long xid = WaitMainWindow(60000 * kSlowdown);
    ASSERT_TRUE(xid && WaitCaption(xid, kCaption + " - stor.vtproj", 180000 * kSlowdown));
    WaitProcessQuiet(program->Pid(), 180000 * kSlowdown);
    AddText(s, "nytt");
    WaitProcessQuiet(program->Pid(), 60000 * kSlowdown);

    const std::string autosave = VTAutoSaveFolder() + "stor_autosave.vtproj";
    ::kill(program->Pid(), SIGTERM);
    const auto sent = Clock::now();
    const bool written = WaitFor([&] { return Exists(autosave); }, 1000 * kSlowdown, 5);
    std::printf("The end's autosave of 200,000 texts: %s after %lld ms\n",
        written ? "written" : "not written", (long long)Ms(Clock::now() - sent));
    const int status = program->Wait(1000 * kSlowdown);
    if (status == -1)
        ::kill(program->Pid(), SIGKILL);
    program->Wait(60000 * kSlowdown);
    program.reset();
    ASSERT_TRUE(Exists(autosave)) << "no autosave after a SIGKILL a second after the SIGTERM";
    const std::vector<std::string> texts = SavedTexts(autosave);
    EXPECT_EQ(texts.size(), 200001u);
    EXPECT_EQ(Count(texts, "nytt"), 1u);

    ::unlink(autosave.c_str());
}

// An autosave of 50,000 texts reopened at the start, an edit, SIGTERM, and SIGKILL while the
// end's autosave is being written over it (after one, two and three fifths of its bytes):
// what stands under the autosave's name is the earlier autosave or the end's own, whole.
TEST(DiskAndChangedFile, AKilledAutosaveLeavesTheEarlierOneWhole)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    const std::string autosave = VTAutoSaveFolder() + "stor_autosave.vtproj";
    {
        auto project = sample::MakeProject();
        AddTexts(*project->templates.GetAt(0), 50000, "R");
        autosaves::Write(*project, autosave, s.dir + "/stor.vtproj");
    }
    const std::string earlier = TemporaryFolder::ReadFile(autosave);
    const size_t texts = SavedTexts(autosave).size();
    for (const size_t fifths : { 1, 2, 3 }) {
        SCOPED_TRACE(std::to_string(fifths) + " fifths written");
        TemporaryFolder::WriteFile(autosave, earlier);
        LUserSettingSetString("AutoSave", "FileName", autosave.c_str());
        ForgetAlert(s.rects);
        Program program({});
        // After a kill the start asks first how the run before it ended.
        if (AlertHeadline(s.rects, 60000 * kSlowdown) == "Onormalt avslut upptäckt") {
            ASSERT_TRUE(ClickAlertButton(s.rects, "Något_annat"));
        }
        const unsigned long xid = WaitMainWindow(60000 * kSlowdown);
        ASSERT_TRUE(ClickAlertButton(s.rects, "Öppna_den", 30000 * kSlowdown));
        ASSERT_TRUE(xid && WaitCaption(xid, kCaption + " - stor.vtproj", 60000 * kSlowdown));
        AddText(s, "nytt");
        WaitProcessQuiet(program.Pid(), 60000 * kSlowdown);

        const long long before = BytesWritten(program.Pid());
        const long long killAt = before + (long long)(earlier.size() * fifths / 5);
        ::kill(program.Pid(), SIGTERM);
        WaitFor([&] { return BytesWritten(program.Pid()) >= killAt || !program.Running(); },
            30000 * kSlowdown, 0);
        const long long written = BytesWritten(program.Pid()) - before;
        ::kill(program.Pid(), SIGKILL);
        EXPECT_EQ(program.Wait(30000 * kSlowdown), 128 + SIGKILL) << "ended before the kill";
        const bool kept = TemporaryFolder::ReadFile(autosave) == earlier;
        std::printf("SIGKILL after %lld bytes written of an autosave of %zu: %s\n", written,
            earlier.size(), kept ? "the earlier autosave stands" : "another file stands");
        if (!kept) {
            const std::vector<std::string> saved = SavedTexts(autosave);
            EXPECT_EQ(saved.size(), texts + 1);
            EXPECT_EQ(Count(saved, "nytt"), 1u);
        }
    }
    ::unlink(autosave.c_str());
    LUserSettingSetString("AutoSave", "FileName", "");
}
