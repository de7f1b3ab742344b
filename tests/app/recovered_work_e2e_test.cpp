// Recovered work through the whole program, as a person meets it after a crash: the built
// `vorantel` killed (SIGKILL) and started again on the test's X server, the recovery offer
// answered with real clicks (xdotool), Ctrl+S and Ctrl+Q as keys. An autosave is offered until
// its work is saved, whether or not a setting names it, the project keeps its name and saves to
// its own file, and nothing is left in the data folder. Screenshots are kept in
// <build>/e2e-files. Runs once more under openbox (VT_WINDOW_MANAGER) and at a backing scale of 2
// (VT_ALSO_SCALED).
// VT_WINDOW_MANAGER_TESTS=*.AnOfferLeftUnansweredKeepsItsAutosave (the offer closed by its title
// bar); which autosave is offered and where it is saved do not depend on a window manager.
// VT_ALSO_SCALED_TESTS=RecoveredWork.AnAutosaveNoSettingNamesIsOffered only: an offer clicked at
// the scale's places; what is kept and saved does not change with it.
#include "app/VTAutoSaveFiles.h"
#include "lfw/gen/LUserSettings.h"
#include "support/AutoSaveFiles.h"
#include "support/E2eSession.h"
#include "support/ProjectTestSupport.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/XServerView.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-files";

// The sample project with a text that tells it apart, autosaved at the path as an autosave of
// the project at origin.
std::string SaveAutoSave(const std::string& path, const std::string& origin, const char* mark)
{
    auto project = sample::MakeProject();
    sample::Text(*project->templates.GetAt(0), mark, 0, 0);
    return autosaves::Write(*project, path, origin);
}

std::string Named()
{
    LStringLongTemplate<char> value;
    _LUserSettingGetString("AutoSave", "FileName", "", value);
    return value.c_str();
}

// The file and the caption show a save before the save's command has removed the reopened
// autosave and its setting: that is waited for.
void WaitForAutosaveGone()
{
    WaitFor([] { return autosaves::Left().empty() && Named().empty(); }, 8000, 20);
}

// Kills the program as a crash would.
void Crash(std::unique_ptr<Program>& program)
{
    ::kill(program->Pid(), SIGKILL);
    EXPECT_EQ(program->Wait(8000), 128 + SIGKILL);
    program.reset();
}

// A start that offers the autosave (offer, as AutosaveOffer gives it): "Öppna den" clicked; the
// main window. After a crash the start first asks about it ("Något annat" answered).
unsigned long StartAndReopen(Session& s, std::unique_ptr<Program>& program, const char* shot,
    const std::string& offer, bool crashed = false)
{
    ForgetAlert(s.rects);
    program = std::make_unique<Program>(std::vector<std::string> {});
    if (crashed) {
        EXPECT_EQ(AlertHeadline(s.rects, 15000), "Onormalt avslut upptäckt");
        EXPECT_TRUE(ClickAlertButton(s.rects, "Något_annat"));
    }
    const unsigned long xid = WaitMainWindow();
    EXPECT_NE(xid, 0u);
    EXPECT_EQ(AlertText(s.rects), offer);
    Shot(shot, kShots);
    EXPECT_TRUE(ClickAlertButton(s.rects, "Öppna_den"));
    return xid;
}

// The project's autosave once an edit passed on by a second start is in it.
void EditUntilAutosaved(Session& s, const std::string& autosave, const char* text)
{
    Program add({ "-addtext", s.Write("t.txt", text) });
    ASSERT_EQ(add.Wait(15000), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return Exists(autosave) && Count(SavedTexts(autosave), text) == 1; }, 30000, 50))
        << "no autosave";
}

// A start, its autosave timer ticking every 300 ms: the main window once the offer shows (offer,
// as AutosaveOffer gives it; after a kill the question about the run before it is answered
// first).
unsigned long StartToOffer(Session& s, std::unique_ptr<Program>& program, const std::string& offer)
{
    ForgetAlert(s.rects);
    {
        EnvironmentScope ticks;
        ticks.Set("VT_TEST_AUTOSAVE_TICK_MS", "300");
        program = std::make_unique<Program>(std::vector<std::string> {});
    }
    std::string said = AlertText(s.rects, 15000);
    if (said.rfind("Onormalt avslut upptäckt\n", 0) == 0) {
        EXPECT_TRUE(ClickAlertButton(s.rects, "Något_annat"));
        said = AlertText(s.rects);
    }
    const unsigned long xid = WaitMainWindow();
    EXPECT_EQ(said, offer);
    return xid;
}

} // namespace

// The autosave of an opened project, reopened: still offered after a second crash before the
// next autosave, under the project's own name; Ctrl+S then saves to the project's file without
// asking where, the autosave goes and Ctrl+Q ends without a question.
TEST(RecoveredWork, StaysOfferedThroughASecondCrashAndSavesToItsFile)
{
    if (!HasTools())
        GTEST_SKIP() << "no display or no xdotool";
    Session s;
    const std::string project = SaveMarked(s.dir + "/opened.vtproj", "förr");
    autosaves::MakeOlder(project, 600);
    const std::string autosave
        = SaveAutoSave(VTAutoSaveFolder() + "opened_autosave.vtproj", project, "senare");
    LUserSettingSetString("AutoSave", "FileName", autosave.c_str());

    std::unique_ptr<Program> program;
    unsigned long xid
        = StartAndReopen(s, program, "recovered-first", AutosaveOffer(autosave, "opened.vtproj"));
    EXPECT_TRUE(WaitCaption(xid, kCaption + " - opened.vtproj")) << Caption(xid);
    EXPECT_EQ(Named(), autosave);
    Crash(program);

    xid = StartAndReopen(
        s, program, "recovered-again", AutosaveOffer(autosave, "opened.vtproj"), true);
    EXPECT_TRUE(WaitCaption(xid, kCaption + " - opened.vtproj")) << Caption(xid);
    ASSERT_TRUE(SaveInPlace(xid, project));
    EXPECT_FALSE(WindowShows("Spara projekt"));
    Shot("recovered-saved", kShots);
    const std::vector<std::string> texts = SavedTexts(project);
    EXPECT_EQ(Count(texts, "senare"), 1u);
    EXPECT_EQ(Count(texts, "förr"), 0u);
    WaitForAutosaveGone();
    EXPECT_EQ(autosaves::Left(), std::vector<std::string> {});
    EXPECT_EQ(Named(), "");
    KeysTo(xid, "ctrl+q");
    EXPECT_EQ(program->Wait(8000), 0);
}

// Another program touches the project's file after the run that autosaved its edit was killed
// (SIGKILL) or ended at a signal (SIGTERM), its contents unchanged: the next start offers the
// autosave that holds the edit; opened, Ctrl+S asks before it replaces the file written since,
// and Return keeps that file as it was.
TEST(RecoveredWork, AnAutosaveIsOfferedAfterTheProjectsFileWasTouched)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    const std::string project = SaveMarked(s.dir + "/p.vtproj", "förr");
    const std::string autosave = VTAutoSaveFolder() + "p_autosave.vtproj";
    for (const int signal : { SIGKILL, SIGTERM }) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        std::unique_ptr<Program> program;
        unsigned long xid = StartOn(project, program, 300);
        ASSERT_NE(xid, 0u);
        Program add({ "-addtext", s.Write("t.txt", "nytt") });
        ASSERT_EQ(add.Wait(15000), 0);
        ASSERT_TRUE(WaitFor([&] { return Exists(autosave); }, 30000, 20)) << "no autosave";
        ::kill(program->Pid(), signal);
        EXPECT_EQ(program->Wait(15000), signal == SIGKILL ? 128 + SIGKILL : 0);
        program.reset();
        ASSERT_EQ(Count(SavedTexts(autosave), "nytt"), 1u);
        const std::string before = TemporaryFolder::ReadFile(project);
        ASSERT_EQ(::utimensat(AT_FDCWD, project.c_str(), nullptr, 0), 0); // as touch(1) does

        xid = StartAndReopen(
            s, program, "touched-offered", AutosaveOffer(autosave, "p.vtproj"), signal == SIGKILL);
        ASSERT_TRUE(WaitCaption(xid, kCaption + " - p.vtproj")) << Caption(xid);
        EXPECT_EQ(KeysForAlert(s.rects, xid, "ctrl+s"),
            "Filen har ändrats\nFilen ”p.vtproj” har ändrats av ett annat program sedan "
            "projektet öppnades eller sparades. Vill du ersätta den med projektet?\n");
        Keys("Return");
        EXPECT_TRUE(WaitFor(MainWindowAlone, 8000, 50));
        EXPECT_TRUE(TemporaryFolder::ReadFile(project) == before) << "the file was replaced";
        EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
        program.reset();
        EXPECT_EQ(autosaves::Left(), std::vector<std::string> {});
    }
}

// Autosaves no setting names (the run died before it could name one): the newest is offered, one
// whose work was saved to its project since goes unasked. A never-saved project keeps its name
// and is saved where the user says.
TEST(RecoveredWork, AnAutosaveNoSettingNamesIsOffered)
{
    if (!HasTools())
        GTEST_SKIP() << "no display or no xdotool";
    Session s;
    const std::string saved = SaveMarked(s.dir + "/sparad.vtproj", "sparad");
    const std::string outdated
        = SaveAutoSave(VTAutoSaveFolder() + "sparad_autosave.vtproj", saved, "gammal");
    autosaves::MakeOlder(outdated, 300);
    SaveMarked(saved, "gammal");
    const std::string untitled
        = SaveAutoSave(VTAutoSaveFolder() + "Untitled_1_autosave.vtproj", "Namnlöst.vtproj", "ny");
    autosaves::MakeOlder(untitled, 60);
    ASSERT_EQ(Named(), "");

    std::unique_ptr<Program> program;
    const unsigned long xid = StartAndReopen(
        s, program, "unnamed-offered", AutosaveOffer(untitled, "Namnlöst.vtproj", true));
    EXPECT_TRUE(WaitCaption(xid, kCaption + " - Namnlöst.vtproj")) << Caption(xid);
    EXPECT_FALSE(Exists(outdated));
    // The setting that names the reopened autosave is written after the caption shows.
    EXPECT_TRUE(WaitFor([&] { return Named() == untitled; }, 10000, 20)) << Named();

    const std::string path = s.dir + "/ny.vtproj";
    KeysTo(xid, "ctrl+s");
    ASSERT_TRUE(TypeIntoFilePanel("Spara projekt", path));
    EXPECT_TRUE(WaitCaption(xid, kCaption + " - ny.vtproj", 15000)) << Caption(xid);
    EXPECT_EQ(Count(SavedTexts(path), "ny"), 1u);
    WaitForAutosaveGone();
    EXPECT_EQ(autosaves::Left(), std::vector<std::string> {});
    EXPECT_EQ(Named(), "");
    KeysTo(xid, "ctrl+q");
    EXPECT_EQ(program->Wait(8000), 0);
}

// The offer left unanswered, with Escape or the close button of its title bar, leaves the
// autosave on the disk: another project's autosave goes beside it, and each is offered at the
// next start in its turn, the newest first, until one is opened; "Kassera den" takes one away.
TEST(RecoveredWork, AnOfferLeftUnansweredKeepsItsAutosave)
{
    ASSERT_TRUE(HasTools()) << "no display or no xdotool";
    Session s;
    XServerView x;
    ASSERT_TRUE(x.Ok());
    const std::string p = SaveMarked(s.dir + "/p.vtproj", "p förr");
    const std::string q = SaveMarked(s.dir + "/q.vtproj", "q förr");
    const std::string pAutosave = VTAutoSaveFolder() + "p_autosave.vtproj";
    const std::string qAutosave = VTAutoSaveFolder() + "q_autosave.vtproj";
    std::unique_ptr<Program> program;
    unsigned long xid = StartOn(p, program, 300);
    ASSERT_NE(xid, 0u);
    EditUntilAutosaved(s, pAutosave, "p nytt");
    Crash(program);

    // Left with Escape; q opened and edited.
    xid = StartToOffer(s, program, AutosaveOffer(pAutosave, "p.vtproj"));
    Shot("left-offered", kShots);
    Keys("Escape");
    ASSERT_TRUE(WaitFor(MainWindowAlone, 8000, 50));
    Program open({ q });
    EXPECT_EQ(open.Wait(15000), 0);
    ASSERT_TRUE(WaitCaption(xid, kCaption + " - q.vtproj")) << Caption(xid);
    EditUntilAutosaved(s, qAutosave, "q nytt");
    ASSERT_TRUE(Exists(pAutosave)) << "the autosave left at the start went";
    EXPECT_EQ(Count(SavedTexts(pAutosave), "p nytt"), 1u);
    Crash(program);

    // q's offered first and closed by its title bar's close, then p's: each offer names its
    // project. p's opened and saved.
    xid = StartToOffer(s, program, AutosaveOffer(qAutosave, "q.vtproj"));
    std::vector<unsigned long> dialogs = x.DialogsOf(xid);
    ASSERT_EQ(dialogs.size(), 1u);
    ForgetAlert(s.rects);
    ASSERT_TRUE(x.CloseAsItsTitleBarDoes(dialogs[0]));
    EXPECT_EQ(AlertText(s.rects), AutosaveOffer(pAutosave, "p.vtproj"))
        << "the older autosave was not offered";
    Shot("left-offered-again", kShots);
    ASSERT_TRUE(ClickAlertButton(s.rects, "Öppna_den"));
    ASSERT_TRUE(WaitCaption(xid, kCaption + " - p.vtproj")) << Caption(xid);
    ASSERT_TRUE(SaveInPlace(xid, p));
    EXPECT_EQ(Count(SavedTexts(p), "p nytt"), 1u);
    EXPECT_TRUE(WaitFor([&] { return !Exists(pAutosave); }, 8000, 20));
    EXPECT_EQ(Count(SavedTexts(qAutosave), "q nytt"), 1u);
    KeysTo(xid, "ctrl+q");
    EXPECT_EQ(program->Wait(8000), 0);
    program.reset();

    // q's alone: "Kassera den" takes it away, and nothing more is offered.
    xid = StartToOffer(s, program, AutosaveOffer(qAutosave, "q.vtproj"));
    ASSERT_TRUE(ClickAlertButton(s.rects, "Kassera_den"));
    EXPECT_TRUE(WaitFor(MainWindowAlone, 8000, 50));
    EXPECT_FALSE(Exists(s.rects + ".alert")) << AlertText(s.rects, 0);
    EXPECT_EQ(autosaves::Left(), std::vector<std::string> {});
    KeysTo(xid, "ctrl+q");
    EXPECT_EQ(program->Wait(8000), 0);
}
