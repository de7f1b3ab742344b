// A page of many texts printed and exported as a person does while the screen is exposed every
// 50 ms (xrefresh, as a window moved over the program's, a tooltip or a compositor would): each
// expose has the window draw its title bars, texts among them, while the print's or the export's
// worker writes the document out. The print goes through GTK's "Print to File" as PostScript
// (Ctrl+P, "Skriv ut", "Print"), the export is "Spara till PDF" (Arkiv > "Spara som..." >
// "Pdf"). Throughout, another X client pings the main window every 50 ms (_NET_WM_PING, answered
// by the program's main loop; not while the test takes its screenshot of the progress window,
// which holds the X server for a moment): the longest wait for an answer is held to what the idle
// window has under the same exposes, also while the edited project is autosaved again and again
// (the autosave timer's ticks made short). The files are whole, the PDF's texts readable. Where no
// copy of the process can be made to write the texts out, both are told, the window answering as
// well. VT_TEST_TEXT_COUNT sets how many texts (40,000) for measuring by hand (200,000).
// VT_WINDOW_MANAGER: runs under openbox only. Screenshots are kept in <build>/e2e-printing-texts.
// VT_TEST_TIMEOUT=900. VT_TEST_ALONE: the answers are held to a quiet machine's.
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/DialogRectangles.h"
#include "support/E2ePrinting.h"
#include "support/WindowAnswers.h"
#include "support/XServerView.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-printing-texts";
// The autosave timer's tick while a print or an export runs: an autosave every 3 ticks.
constexpr int kAutosaveTickMs = 500;

int TextCount()
{
    const char* count = std::getenv("VT_TEST_TEXT_COUNT");
    return count && std::atoi(count) > 0 ? std::atoi(count) : 40000;
}

class PrintingTexts : public PrintingProgram {
protected:
    void TearDown() override
    {
        program.reset();
        for (const std::string& name : autosaves::Left())
            ::unlink((VTAutoSaveFolder() + name).c_str());
    }

    // The program on an old project of count texts, its window at rest showing it. With tickMs,
    // its autosave timer ticks that often (a minute of unsaved work is three ticks).
    bool Start(int count, int tickMs = 0)
    {
        const std::string project = OldProjectOfTexts(s.dir + "/texter.vtx", count);
        Program::Options o;
        o.folder = s.dir;
        {
            EnvironmentScope ticks;
            if (tickMs > 0)
                ticks.Set("VT_TEST_AUTOSAVE_TICK_MS", std::to_string(tickMs));
            program = std::make_unique<Program>(std::vector<std::string> { project }, o);
        }
        xid = WaitMainWindow(60000 * kSlowdown);
        if (!xid || !WaitCaption(xid, kCaption + " - texter.vtproj", 180000 * kSlowdown))
            return false;
        WaitProcessQuiet(program->Pid(), 180000 * kSlowdown);
        return true;
    }

    // The longest answer while the action runs, the screen exposed, against the idle window's
    // under the same exposes, measured first; printed. What starts the action is done between
    // the two, unmeasured.
    void Hold(
        const char* what, const std::function<void()>& start, const std::function<void()>& action)
    {
        Exposures exposed;
        const double idle = IdleReference(view, xid, 50);
        start();
        const auto started = Clock::now();
        const double longest = view.LongestPingWhile(xid, action, 50);
        const double stretch = view.Stretch();
        std::printf("%d texts, %s: %.1f s, %d exposes, longest answer %.0f ms of %.1f (idle %.1f "
                    "ms, work took %.1f times as long)\n",
            TextCount(), what, double(Ms(Clock::now() - started)) / 1000, exposed.Count(), longest,
            AnswerBound(idle, stretch), idle, stretch);
        EXPECT_LT(longest, AnswerBound(idle, stretch)) << what;
    }

    // Waits for the condition for as long as a page of many texts may take on a busy machine,
    // looking four times a second: a look may start xdotool, which asks the X server about every
    // window, and looked for more often it takes from the program and the server on two
    // processors what the window's answer is measured on (the idle answer is measured without).
    static bool WaitLong(const std::function<bool()>& condition)
    {
        return WaitFor(condition, 600000 * kSlowdown, 250);
    }

    // Until three autosaves were written since the watch began (or the program ended).
    void WaitAutosaves(AutosavesWritten& written)
    {
        WaitLong([&] { return written.Look() >= 3 || !program->Running(); });
    }
};

} // namespace

// Print to File as PostScript, the project edited and autosaved meanwhile: the window answers
// from "Print" until the progress window has gone and three autosaves were written, and the file
// is whole.
TEST_F(PrintingTexts, TheWindowAnswersThroughAPrint)
{
    ASSERT_TRUE(Start(TextCount(), kAutosaveTickMs));
    Edit("utskrift");
    KeysTo(xid, "ctrl+p");
    ASSERT_NE(WaitDialogWindow(s.rects, "Förhandsgranska", 60000 * kSlowdown), 0u);
    WaitProcessQuiet(program->Pid(), 120000 * kSlowdown);
    XRect panel {};
    const unsigned long id = PrintPanelFromPreview(panel, 500);
    ASSERT_NE(id, 0u);
    ChoosePrintToFile(id, panel, PrintFormat::PostScript);
    const std::string file = s.dir + "/output.ps";
    bool shown = false, gone = false;
    AutosavesWritten written;
    Hold(
        "printed to PostScript", [] {},
        [&] {
            PressPrint(panel);
            shown = WaitFor(ProgressShows, 30000 * kSlowdown, 50);
            if (shown)
                view.Unmeasured([&] { Shot("printing", kShots); });
            // GTK copies the finished file out after the progress window has gone.
            gone = WaitLong([&] {
                written.Look();
                return !program->Running()
                    || (!ProgressShows()
                        && Shell("tail -c 6 " + Quote(file) + " 2>/dev/null") == "%%EOF");
            });
            WaitAutosaves(written);
        });
    ASSERT_TRUE(program->Running());
    EXPECT_TRUE(shown && gone);
    EXPECT_GE(written.Look(), 3);
    EXPECT_EQ(Shell("head -c 14 " + Quote(file) + " 2>/dev/null"), "%!PS-Adobe-3.0");
}

// "Spara till PDF", the project autosaved meanwhile: the window answers from the save panel's end
// until the progress window has gone and three autosaves were written, and the PDF holds the
// texts, readable.
TEST_F(PrintingTexts, TheWindowAnswersThroughAnExportToPdf)
{
    const int count = TextCount();
    ASSERT_TRUE(Start(count, kAutosaveTickMs));
    Edit("export");
    ASSERT_TRUE(OpenPdfPanel(kShots));
    const std::string pdf = s.dir + "/texter.pdf";
    bool typed = false, gone = false;
    AutosavesWritten written;
    Hold(
        "exported to PDF", [&] { typed = TypeIntoFilePanel("Spara som PDF", pdf); },
        [&] {
            if (WaitFor([] { return WindowShows("Spara till PDF"); }, 30000 * kSlowdown, 50))
                view.Unmeasured([&] { Shot("exporting", kShots); });
            gone = WaitLong([&] {
                written.Look();
                return !program->Running() || (!WindowShows("Spara till PDF") && Exists(pdf));
            });
            WaitAutosaves(written);
        });
    ASSERT_TRUE(program->Running());
    EXPECT_TRUE(typed && gone);
    EXPECT_GE(written.Look(), 3);
    // The texts as text, in the order drawn, each an R and its number (those near each other run
    // together): one at each of the 6,400 places of the project's grid at least (the text reader
    // leaves out letters drawn over the same letter).
    const std::string text
        = Shell("timeout 120 pdftotext -raw " + Quote(pdf) + " - 2>/dev/null | tr -d ' \\n'");
    EXPECT_EQ(text.substr(0, 8), "R0R1R2R3");
    EXPECT_GE(std::count(text.begin(), text.end(), 'R'), std::min(count, 6400));
}

// No copy of the process can be made (fork refused with EAGAIN, as under a limit of processes; a
// library preloaded into the program refuses it while the test's file exists): the print and the
// export are not written out in the program, which would hold the window for all the writing.
// Each is told with its reason, nothing is left of it, and the window answers throughout.
TEST_F(PrintingTexts, WithoutACopyOfTheProcessThePrintIsToldAndTheWindowAnswers)
{
    const std::string refuse = s.dir + "/refuse-fork";
    {
        EnvironmentScope preload;
        preload.Set("LD_PRELOAD", std::string(VT_BINARY_DIR) + "/refuse_fork.so");
        preload.Set("VT_TEST_REFUSE_FORK_FILE", refuse);
        if (kAddressSanitizer) {
            const char* options = std::getenv("ASAN_OPTIONS");
            preload.Set(
                "ASAN_OPTIONS", std::string(options ? options : "") + ":verify_asan_link_order=0");
        }
        ASSERT_TRUE(Start(TextCount()));
    }
    TemporaryFolder::WriteFile(refuse, "");
    const std::string reason = "ingen process kunde startas som skriver ";
    const std::string limit = " (för många processer är igång).\n";

    KeysTo(xid, "ctrl+p");
    ASSERT_NE(WaitDialogWindow(s.rects, "Förhandsgranska", 60000 * kSlowdown), 0u);
    WaitProcessQuiet(program->Pid(), 120000 * kSlowdown);
    XRect panel {};
    const unsigned long id = PrintPanelFromPreview(panel, 500);
    ASSERT_NE(id, 0u);
    ChoosePrintToFile(id, panel, PrintFormat::PostScript);
    ForgetAlert(s.rects);
    const std::string file = s.dir + "/output.ps";
    Hold(
        "printed to PostScript, no copy of the process", [] {},
        [&] {
            PressPrint(panel);
            WaitLong([&] {
                return !program->Running() || Exists(s.rects + ".alert")
                    || (!ProgressShows() && !WindowShows("Print") && Exists(file));
            });
        });
    ASSERT_TRUE(program->Running());
    EXPECT_TRUE(Exists(refuse + ".refused"));
    EXPECT_EQ(AlertText(s.rects, 1000),
        "Skriv ut\nDet gick inte att skriva ut: " + reason + "utskriften" + limit);
    Shot("no-copy-printed", kShots);
    EXPECT_FALSE(Exists(file));
    ClickAlertButton(s.rects, "OK");
    EXPECT_TRUE(WindowShows("Förhandsgranska"));
    Keys("Escape");
    ASSERT_TRUE(WaitFor(MainWindowAlone, 30000 * kSlowdown, 50));

    Edit("export");
    ASSERT_TRUE(OpenPdfPanel(kShots));
    ForgetAlert(s.rects);
    const std::string pdf = s.dir + "/texter.pdf";
    Hold(
        "exported to PDF, no copy of the process",
        [&] { EXPECT_TRUE(TypeIntoFilePanel("Spara som PDF", pdf)); },
        [&] {
            WaitLong([&] {
                return !program->Running() || Exists(s.rects + ".alert")
                    || (!WindowShows("Spara till PDF") && Exists(pdf));
            });
        });
    ASSERT_TRUE(program->Running());
    EXPECT_EQ(AlertText(s.rects, 1000),
        "Spara till PDF\nPDF-export misslyckades: " + reason + "dokumentet" + limit);
    Shot("no-copy-exported", kShots);
    EXPECT_FALSE(Exists(pdf));
    for (const std::string& name : TemporaryFolder::List(s.dir))
        EXPECT_EQ(name.find("pdf"), std::string::npos) << name << " was left";
    ClickAlertButton(s.rects, "OK");
}

// The project edited and left: the work is autosaved again and again (the timer's ticks made
// short), and the window answers throughout as it does at rest, the screen exposed; the last
// autosave holds the edit.
TEST_F(PrintingTexts, TheWindowAnswersThroughAutosaves)
{
    ASSERT_TRUE(Start(TextCount(), 100));
    AutosavesWritten written;
    Hold(
        "autosaved three times", [&] { Edit("vila"); }, [&] { WaitAutosaves(written); });
    ASSERT_TRUE(program->Running());
    ASSERT_GE(written.Look(), 3);
    EXPECT_EQ(Count(SavedTexts(written.Last()), "vila"), 1u);
}
