// The built `vorantel` meeting writes that fail, as a person meets them, under openbox
// (VT_WINDOW_MANAGER; only that run prints): a file-size limit set before its start, and a share
// that fails chosen calls. Each save (Ctrl+S), autosave, "Spara till PDF" and print to a file
// that fails is told with the step that failed and its reason, the earlier file kept; the
// program goes on, and saves the work once the disk lets it.
#include "support/E2eSession.h"
#include "support/FuseFolder.h"
#include "support/ManyTexts.h"
#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/E2ePrinting.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-failed-writes";

const std::string kTooLarge = "Filen blir större än den största filstorlek som får skrivas här";
const std::string kInOut = "Disken eller nätverksresursen svarade med ett in- eller utmatningsfel";
const std::string kStale = "Nätverksresursen känner inte längre igen filen eller mappen (den "
                           "kan ha tagits bort eller flyttats på servern)";
const std::string kGone = "Anslutningen till nätverksresursen är bruten";
const std::string kNotAutosaved = " Ändringarna sparas inte automatiskt förrän det går igen; "
                                  "spara projektet för att behålla dem.\n";
const std::string kKept = " Den tidigare filen finns kvar oförändrad.";
const std::string kNone;

// What a failed write of the file says: the step, and the reason.
std::string Told(const std::string& step, const std::string& reason, const std::string& name)
{
    return "Det gick inte att " + step + " filen. " + reason + ", så ”" + name
        + "” kunde inte sparas.";
}

// The reason as it follows a colon.
std::string Lower(std::string reason)
{
    reason[0] = char(reason[0] - 'A' + 'a');
    return reason;
}

class FailedWrites : public PrintingProgram {
protected:
    // The program on the project, working in folder (where GTK's panel names the file to print
    // to), its autosave timer ticking every 300 ms; false when its window does not show it.
    bool Start(const std::string& project, const std::string& folder)
    {
        EnvironmentScope ticks;
        ticks.Set("VT_TEST_AUTOSAVE_TICK_MS", "300");
        Program::Options o = s.Capture("run");
        o.folder = folder;
        program = std::make_unique<Program>(std::vector<std::string> { project }, o);
        xid = WaitMainWindow(60000 * kSlowdown);
        const std::string name = project.substr(project.rfind('/') + 1);
        if (!xid || !WaitCaption(xid, kCaption + " - " + name, 120000 * kSlowdown))
            return false;
        WaitProcessQuiet(program->Pid(), 120000 * kSlowdown);
        return true;
    }

    // Ctrl+S: what the alert that comes says (a busy machine takes a while to save).
    std::string Save()
    {
        ForgetAlert(s.rects);
        WaitFor(MainWindowAlone, 10000 * kSlowdown, 50);
        KeysTo(xid, "ctrl+s");
        const std::string said = AlertText(s.rects, 60000 * kSlowdown);
        if (said.empty()) {
            // No answer: what the screen and the program showed then, for whoever looks into it.
            Shot("save-unanswered", kShots);
            std::printf("the program's output so far:\n%s\n", program->Errors().c_str());
        }
        return said;
    }

    // "Spara som..." > "Pdf" to the path: what the alert that comes says.
    std::string ExportToPdf(const std::string& pdf)
    {
        ForgetAlert(s.rects);
        if (!OpenPdfPanel(kShots) || !TypeIntoFilePanel("Spara som PDF", pdf))
            return "no save panel";
        return AlertText(s.rects, 120000 * kSlowdown);
    }

    // A print to output.pdf in the program's folder, the rule made just before "Print" is
    // pressed: what the alert that comes says. The preview is closed afterwards.
    std::string PrintToPdf(const std::function<void()>& rule = [] {})
    {
        XRect panel {};
        const unsigned long id = OpenPrintPanel(panel, 500);
        if (!id)
            return "no print panel";
        ChoosePrintToFile(id, panel, PrintFormat::PDF);
        // The panel fits itself to the file's name once the format is chosen.
        view.WindowRect(id, panel);
        rule();
        ForgetAlert(s.rects);
        PressPrint(panel);
        const std::string said = AlertText(s.rects, 120000 * kSlowdown);
        Shot("print-failed", kShots);
        ClickAlertButton(s.rects, "OK");
        if (WaitWindowNamed("Förhandsgranska", 5000))
            Keys("Escape");
        WaitFor(MainWindowAlone, 10000 * kSlowdown, 50);
        return said;
    }
};

} // namespace

// Started under a limit of 300,000 bytes a file (as `ulimit -f` or prlimit set it) on a saved
// project of 20,000 texts (some 7 MB): its autosave, Ctrl+S, "Spara till PDF" and a print to a
// PDF file each fail with their reason, the autosave's told once; the program goes on, the
// project's file as it was, and with the limit lifted Ctrl+S saves the edit. Limited again, the
// end's autosave fails at SIGTERM with its reason on standard error, and the program ends with 0.
TEST_F(FailedWrites, AFileSizeLimitFailsEachWriteWithItsReason)
{
    const std::string tmp = s.dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    s.Set("TMPDIR", tmp);
    const std::string project = s.dir + "/texter.vtproj";
    {
        auto made = sample::MakeProject();
        AddTexts(*made->templates.GetAt(0), 20000, "R");
        SaveProject(*made, project);
    }
    const std::string before = TemporaryFolder::ReadFile(project);
    const size_t texts = SavedTexts(project).size();
    rlimit unlimited {};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    rlimit limited = unlimited;
    limited.rlim_cur = 300000;
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool started = Start(project, s.dir);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    ASSERT_TRUE(started);
    ForgetAlert(s.rects);
    Edit("nytt");

    EXPECT_EQ(AlertText(s.rects, 60000 * kSlowdown),
        "Projektet sparas inte automatiskt\n" + Told("skriva", kTooLarge, "texter_autosave.vtproj")
            + kNotAutosaved);
    ASSERT_TRUE(program->Running()) << "ended with " << program->Wait(0);
    Shot("autosave-too-large", kShots);
    ASSERT_TRUE(ClickAlertButton(s.rects, "OK"));

    EXPECT_EQ(
        Save(), "Spara projekt\n" + Told("skriva", kTooLarge, "texter.vtproj") + kKept + "\n");
    ASSERT_TRUE(ClickAlertButton(s.rects, "Fortsätt"));
    EXPECT_TRUE(TemporaryFolder::ReadFile(project) == before) << "the project's file changed";

    const std::string pdf = s.dir + "/texter.pdf";
    EXPECT_EQ(
        ExportToPdf(pdf), "Spara till PDF\n" + Told("skriva", kTooLarge, "texter.pdf") + "\n");
    ASSERT_TRUE(ClickAlertButton(s.rects, "Fortsätt"));
    EXPECT_FALSE(Exists(pdf));

    EXPECT_EQ(PrintToPdf(),
        "Skriv ut\nDet gick inte att skriva ut: " + Lower(kTooLarge)
            + ", så utskriftsfilen kunde inte skrivas.\n");
    EXPECT_FALSE(Exists(s.dir + "/output.pdf"));
    ASSERT_TRUE(program->Running()) << "ended with " << program->Wait(0);

    // The limit lifted: the work is all there.
    Shell("timeout 10 prlimit --pid " + std::to_string(program->Pid()) + " --fsize=unlimited");
    ForgetAlert(s.rects);
    EXPECT_TRUE(SaveInPlace(xid, project));
    const std::vector<std::string> saved = SavedTexts(project);
    EXPECT_EQ(saved.size(), texts + 1);
    EXPECT_EQ(Count(saved, "nytt"), 1u);
    EXPECT_FALSE(Exists(s.rects + ".alert")) << AlertText(s.rects, 0);

    // Limited again, another edit, and the session ends: the end's autosave fails, said on
    // standard error, and the program ends well.
    Shell("timeout 10 prlimit --pid " + std::to_string(program->Pid()) + " --fsize=300000");
    Edit("sist");
    ::kill(program->Pid(), SIGTERM);
    EXPECT_EQ(program->Wait(30000 * kSlowdown), 0);
    EXPECT_NE(program->Errors().find("vorantel: Projektet ”texter.vtproj” sparades inte "
                                     "automatiskt. "
                  + Told("skriva", kTooLarge, "texter_autosave.vtproj")),
        std::string::npos)
        << program->Errors();
    EXPECT_EQ(Shell("ls -A " + Quote(tmp)), "");
}

// A project on a share that fails chosen calls: Ctrl+S failing at the temporary file's creation,
// a write, the flush to the disk and the rename (EIO, ESTALE; ENOTCONN for every call, as when
// the server has gone) is told with that step and its reason, the file kept as it was; so are an
// autosave, "Spara till PDF" and a print to a file failing there. Once the share answers again,
// Ctrl+S saves the work.
TEST_F(FailedWrites, AShareFailingAtEachStepIsToldWithTheStepAndWhy)
{
    FuseFolder share;
    ASSERT_TRUE(share.Mounted()) << share.Why();
    s.Set("XDG_DATA_HOME", share / "data");
    const std::string project = SaveMarked(share / "p.vtproj", "förr");
    const std::string before = TemporaryFolder::ReadFile(project);
    ASSERT_TRUE(Start(project, share.Path()));
    // The autosaves fail from the start, and are told once.
    share.Fail("write", "EIO", "_autosave");
    ForgetAlert(s.rects);
    Edit("nytt");
    EXPECT_EQ(AlertText(s.rects, 30000 * kSlowdown),
        "Projektet sparas inte automatiskt\n" + Told("skriva", kInOut, "p_autosave.vtproj")
            + kNotAutosaved);
    ASSERT_TRUE(ClickAlertButton(s.rects, "OK"));

    struct Case {
        const char* op;
        const char* error;
        const char* step;
        const std::string& reason;
        const std::string& kept; // the earlier file could be looked at
    };
    for (const Case& c : std::vector<Case> { { "create", "EIO", "skapa", kInOut, kKept },
             { "write", "EIO", "skriva", kInOut, kKept },
             { "fsync", "EIO", "skriva", kInOut, kKept },
             { "rename", "EIO", "flytta", kInOut, kKept },
             { "write", "ESTALE", "skriva", kStale, kKept },
             { "rename", "ESTALE", "flytta", kStale, kKept },
             { "*", "ENOTCONN", "skapa", kGone, kNone } }) {
        SCOPED_TRACE(std::string(c.op) + " " + c.error);
        share.Fail(c.op, c.error, "p.vtproj");
        EXPECT_EQ(Save(), "Spara projekt\n" + Told(c.step, c.reason, "p.vtproj") + c.kept + "\n");
        ASSERT_TRUE(ClickAlertButton(s.rects, "Fortsätt"));
        share.FailNothing();
        share.Fail("write", "EIO", "_autosave");
        EXPECT_TRUE(TemporaryFolder::ReadFile(project) == before) << "the project's file changed";
        EXPECT_EQ(
            TemporaryFolder::List(share.Path()), (std::vector<std::string> { "data", "p.vtproj" }));
    }
    Shot("save-failed", kShots);

    share.Fail("rename", "ESTALE", "p.pdf");
    EXPECT_EQ(
        ExportToPdf(share / "p.pdf"), "Spara till PDF\n" + Told("flytta", kStale, "p.pdf") + "\n");
    ASSERT_TRUE(ClickAlertButton(s.rects, "Fortsätt"));
    EXPECT_FALSE(Exists(share / "p.pdf"));

    EXPECT_EQ(PrintToPdf([&] { share.Fail("create", "ENOTCONN", "output.pdf"); }),
        "Skriv ut\nDet gick inte att skriva ut: " + Lower(Told("skapa", kGone, "output.pdf"))
            + "\n");
    share.FailNothing();
    EXPECT_FALSE(Exists(share / "output.pdf"));

    ASSERT_TRUE(program->Running()) << "ended with " << program->Wait(0);
    ForgetAlert(s.rects);
    EXPECT_TRUE(SaveInPlace(xid, project));
    EXPECT_EQ(Count(SavedTexts(project), "nytt"), 1u);
    KeysTo(xid, "ctrl+q");
    EXPECT_EQ(program->Wait(30000 * kSlowdown), 0);
}
