// The ends of the built `vorantel` that come while GTK asks a question or the program works, as a
// desktop's session brings them: SIGTERM or SIGHUP while GTK's own "Replace?" stands over its
// print panel (Print to File onto a file that exists) or over the save panel (Arkiv > "Spara
// som..." > "Pdf" onto a file that exists), SIGTERM while a page of 200,000 texts is printed
// to a file or photographs are exported to PDF, SIGTERM just after photographs were added (their
// PNG bytes not made yet), and SIGTERM while the main thread is held in its loop's wait or
// working in a paint (a library preloaded into the program, tests/support/hold_main_thread.c,
// holds it). Each end
// comes with status 0, the edit made before it is autosaved, the file that was there is left as
// it was, and the next start is not refused: it offers the autosave. How long an end takes once
// its autosave is written is bound by the same end of the same project at rest, measured in the
// same run. Runs under openbox (VT_WINDOW_MANAGER) only. Screenshots are kept in
// <build>/e2e-program-ends.
// The times are held to what the program does on a quiet machine (VT_TEST_ALONE): the autosave
// of photographs is bound by cp and sync of as many bytes, measured after it, and a print of
// photographs beside it wrote to the same disk meanwhile (the autosave 1,192 ms against 525).
// VT_TEST_PHOTO_COUNT sets how many photographs are added before the end (2), for measuring by
// hand (4, 20).
#include "lfw/graphics/LImageFile.h"
#include "support/AutoSaveFiles.h"
#include "support/E2eSession.h"
#include "support/MakePictures.h"
#include "support/ProcessStatus.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/DialogRectangles.h"
#include "support/E2ePrinting.h"
#include "support/XServerView.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-program-ends";
const std::string kOffer = "Projektet sparas automatiskt\nDet finns ett automatiskt sparat "
                           "projekt. Vill du öppna den?\n";

// The visible windows' ids.
std::vector<std::string> VisibleWindows()
{
    std::vector<std::string> ids;
    std::istringstream lines(Shell("xdotool search --onlyvisible --name '' 2>/dev/null"));
    for (std::string id; std::getline(lines, id);)
        ids.push_back(id);
    return ids;
}

// The autosave in the data folder, once it is in place under its name ("" before).
std::string AutosaveInPlace()
{
    for (const std::string& name : autosaves::Left())
        if (name[0] != '.' && name.size() > 16
            && name.compare(name.size() - 16, 16, kVTAutoSaveSuffix) == 0)
            return VTAutoSaveFolder() + name;
    return "";
}

// How an end went: the exit status (-1 when the program did not end), and in ms after the signal
// when the autosave was in place (-1 when none came) and when the program had ended.
struct End {
    int status = -1;
    long long autosaveMs = -1;
    long long endedMs = -1;
    // From the autosave in place to the program's end.
    long long AfterAutosave() const { return endedMs - autosaveMs; }
};

class ProgramEnds : public PrintingProgram {
protected:
    void SetUp() override
    {
        PrintingProgram::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(AutosaveInPlace(), "");
    }

    void TearDown() override
    {
        program.reset();
        Forget();
    }

    // The program on the project, its window showing it (under the name given, else the file's)
    // and the program at rest.
    bool Start(const std::string& project, std::string name = "")
    {
        Program::Options o;
        o.folder = s.dir;
        program = std::make_unique<Program>(std::vector<std::string> { project }, o);
        if (name.empty())
            name = project.substr(project.rfind('/') + 1);
        xid = WaitMainWindow(60000 * kSlowdown);
        if (!xid || !WaitCaption(xid, kCaption + " - " + name, 180000 * kSlowdown))
            return false;
        WaitProcessQuiet(program->Pid(), 180000 * kSlowdown);
        return true;
    }

    // Waits until the worker of that name has worked for ms of processor time: it is then in
    // the middle of its work. False when it ended or never came.
    bool WhileWorking(const std::string& thread, long long ms)
    {
        return WaitFor(
                   [&] { return ThreadCpuMs(program->Pid(), thread) >= ms; }, 60000 * kSlowdown, 5)
            && program->Running();
    }

    // A window that was not among those before shows while the one named still does: GTK's
    // question over it. False when none came.
    bool QuestionOver(const std::string& name, const std::vector<std::string>& before)
    {
        return WaitFor(
            [&] {
                if (!WindowShows(name))
                    return false;
                for (const std::string& id : VisibleWindows())
                    if (std::find(before.begin(), before.end(), id) == before.end())
                        return true;
                return false;
            },
            15000 * kSlowdown, 20);
    }

    // The signal, as the desktop sends it; the end watched closely. An autosave written before
    // the signal (the work left unsaved for a minute) is replaced by the end's own, or was all
    // the end had to keep. With killMs, SIGKILL follows when the program still runs that long
    // after the signal, as a desktop kills a program slow to end.
    End Signal(int signal, int killMs = 0)
    {
        End end;
        const std::string earlier = AutosaveInPlace();
        const ino_t written = earlier.empty() ? 0 : FileNumber(earlier);
        const auto inPlace = [&] {
            const std::string now = AutosaveInPlace();
            return !now.empty() && FileNumber(now) != written;
        };
        const Clock::time_point sent = Clock::now();
        ::kill(program->Pid(), signal);
        WaitFor(
            [&] {
                if (end.autosaveMs < 0 && inPlace())
                    end.autosaveMs = Ms(Clock::now() - sent);
                end.status = program->Wait(0);
                return end.status != -1;
            },
            killMs > 0 ? killMs : 60000 * kSlowdown, 2);
        if (end.status != -1)
            end.endedMs = Ms(Clock::now() - sent);
        if (end.status == -1 && killMs > 0) {
            ::kill(program->Pid(), SIGKILL);
            program->Wait(60000 * kSlowdown);
            if (end.autosaveMs < 0 && inPlace())
                end.autosaveMs = killMs;
        }
        if (end.autosaveMs < 0 && written)
            end.autosaveMs = 0;
        return end;
    }

    // A start without documents after the end (a program that did not end is still there):
    // what it offers first (its alert's text, "" when none came; no main window at all when it
    // was refused). It ends again at a signal.
    std::string NextStartOffers(const std::string& shot)
    {
        ForgetAlert(s.rects);
        Program::Options o;
        o.folder = s.dir;
        Program next(std::vector<std::string> {}, o);
        if (!WaitMainWindow(60000 * kSlowdown))
            return "(no window)";
        const std::string offered = AlertText(s.rects, 30000 * kSlowdown);
        Shot(shot, kShots);
        ::kill(next.Pid(), SIGTERM);
        EXPECT_EQ(next.Wait(30000 * kSlowdown), 0);
        program.reset();
        return offered;
    }

    // The autosave and the setting naming it gone, as before the test.
    void Forget()
    {
        for (const std::string& name : autosaves::Left())
            ::unlink((VTAutoSaveFolder() + name).c_str());
        LUserSettingSetString("AutoSave", "FileName", "");
    }

    // The program on the project with the library that holds the main thread preloaded: it holds
    // it while the file exists (the variable names which hold, hold_main_thread.c).
    bool StartHeld(const std::string& project, const char* variable, const std::string& file)
    {
        {
            EnvironmentScope preload;
            preload.Set("LD_PRELOAD", std::string(VT_BINARY_DIR) + "/hold_main_thread.so");
            preload.Set(variable, file);
            if (kAddressSanitizer) {
                const char* options = std::getenv("ASAN_OPTIONS");
                preload.Set("ASAN_OPTIONS",
                    std::string(options ? options : "") + ":verify_asan_link_order=0");
            }
            Program::Options o;
            o.folder = s.dir;
            program = std::make_unique<Program>(std::vector<std::string> { project }, o);
        }
        const std::string name = project.substr(project.rfind('/') + 1);
        xid = WaitMainWindow(60000 * kSlowdown);
        if (!xid || !WaitCaption(xid, kCaption + " - " + name, 60000 * kSlowdown))
            return false;
        WaitProcessQuiet(program->Pid(), 60000 * kSlowdown);
        return true;
    }

    // An end at a signal while the main thread was held: the autosave holding the edit within a
    // second, status 0 within two, and (a SIGKILL three seconds after the signal) the edit kept.
    void ExpectEndInTime(const End& end, const std::string& edit)
    {
        EXPECT_EQ(end.status, 0);
        ASSERT_GE(end.autosaveMs, 0) << "no autosave";
        EXPECT_LE(end.autosaveMs, 1000 * kSlowdown);
        EXPECT_GE(end.endedMs, 0);
        EXPECT_LE(end.endedMs, 2000 * kSlowdown);
        EXPECT_EQ(Count(SavedTexts(AutosaveInPlace()), edit), 1u);
    }

    static void Report(const char* what, const End& end)
    {
        std::printf("%s: status %d, autosave in place %lld ms and program ended %lld ms after the "
                    "signal (%lld ms after the autosave)\n",
            what, end.status, end.autosaveMs, end.endedMs, end.AfterAutosave());
    }
};

// How much longer than the same end at rest an end during work may take once the work is kept:
// the margin a busy machine needs. Before, such ends waited seconds for the work.
constexpr long long kMarginMs = 3000;

} // namespace

// GTK asks "Replace?" from inside its panel's own handler, in a loop of its own: SIGTERM over
// the print panel's question (Print to File onto a file that exists) ends the program with 0, the
// edit is in the autosave, the file is left as it was, and the next start offers the autosave.
TEST_F(ProgramEnds, ThePrintPanelsQuestionEndsAtASignal)
{
    const std::string project = SaveMarked(s.dir + "/fråga.vtproj", "förr");
    const std::string there = s.Write("output.pdf", "redan här");

    ASSERT_TRUE(Start(project));
    Edit("utskrift");
    XRect panel {};
    const unsigned long id = OpenPrintPanel(panel, 500);
    ASSERT_NE(id, 0u);
    ChoosePrintToFile(id, panel, PrintFormat::PDF);
    const std::vector<std::string> before = VisibleWindows();
    PressPrint(panel);
    ASSERT_TRUE(QuestionOver("Print", before)) << "no question over the print panel";
    Shot("print-replace-question", kShots);
    End end = Signal(SIGTERM);
    Report("SIGTERM over the print panel's \"Replace?\"", end);
    EXPECT_EQ(end.status, 0);
    EXPECT_GE(end.autosaveMs, 0) << "no autosave";
    if (end.autosaveMs >= 0) {
        EXPECT_EQ(Count(SavedTexts(AutosaveInPlace()), "utskrift"), 1u);
    }
    EXPECT_EQ(TemporaryFolder::ReadFile(there), "redan här");
    EXPECT_EQ(OfferQuestion(NextStartOffers("print-question-next-start")), kOffer);
}

// The same with SIGHUP over the save panel's question (Arkiv > "Spara som..." > "Pdf" onto a file
// that exists).
TEST_F(ProgramEnds, TheSavePanelsQuestionEndsAtASignal)
{
    const std::string project = SaveMarked(s.dir + "/fråga.vtproj", "förr");
    const std::string pdf = s.Write("fråga.pdf", "redan här");
    ASSERT_TRUE(Start(project));
    Edit("export");
    ASSERT_TRUE(OpenPdfPanel(kShots));
    const std::vector<std::string> shown = VisibleWindows();
    ASSERT_TRUE(TypeIntoFilePanel("Spara som PDF", pdf));
    ASSERT_TRUE(QuestionOver("Spara som PDF", shown)) << "no question over the save panel";
    Shot("save-replace-question", kShots);
    const End end = Signal(SIGHUP);
    Report("SIGHUP over the save panel's \"Replace?\"", end);
    EXPECT_EQ(end.status, 0);
    EXPECT_GE(end.autosaveMs, 0) << "no autosave";
    if (end.autosaveMs >= 0) {
        EXPECT_EQ(Count(SavedTexts(AutosaveInPlace()), "export"), 1u);
    }
    EXPECT_EQ(TemporaryFolder::ReadFile(pdf), "redan här");
    EXPECT_EQ(OfferQuestion(NextStartOffers("save-question-next-start")), kOffer);
}

// SIGTERM while a page of 200,000 texts is printed to a file: once the autosave is written the
// program ends about as soon as it does at rest (the same project, the same edit), and leaves no
// file where the print was to go.
TEST_F(ProgramEnds, TheEndDoesNotWaitBehindAPrint)
{
    const std::string texts = OldProjectOfTexts(s.dir + "/stor.vtx", 200000);
    const std::string printed = s.dir + "/output.pdf";

    ASSERT_TRUE(Start(texts, "stor.vtproj"));
    Edit("vila");
    const End rest = Signal(SIGTERM);
    Report("200,000 texts, SIGTERM at rest", rest);
    ASSERT_EQ(rest.status, 0);
    ASSERT_GE(rest.autosaveMs, 0) << "no autosave";
    program.reset();
    Forget();

    ASSERT_TRUE(Start(texts, "stor.vtproj"));
    Edit("utskrift");
    // Ctrl+P; the preview of 200,000 texts takes a while to come to rest.
    KeysTo(xid, "ctrl+p");
    ASSERT_NE(WaitDialogWindow(s.rects, "Förhandsgranska", 60000 * kSlowdown), 0u);
    WaitProcessQuiet(program->Pid(), 120000 * kSlowdown);
    XRect panel {};
    const unsigned long id = PrintPanelFromPreview(panel, 500);
    ASSERT_NE(id, 0u);
    ChoosePrintToFile(id, panel, PrintFormat::PDF);
    PressPrint(panel);
    ASSERT_TRUE(WaitWindowNamed("Skriver ut", 30000 * kSlowdown));
    ASSERT_TRUE(WhileWorking("Utskrift", 300)) << "the page was painted before the signal";
    Shot("printing", kShots);
    End end = Signal(SIGTERM);
    Report("200,000 texts, SIGTERM while printed to a file", end);
    EXPECT_EQ(end.status, 0);
    ASSERT_GE(end.autosaveMs, 0) << "no autosave";
    EXPECT_LE(end.AfterAutosave(), rest.AfterAutosave() + kMarginMs * kSlowdown);
    EXPECT_FALSE(Exists(printed));
    EXPECT_EQ(OfferQuestion(NextStartOffers("texts-printing-next-start")), kOffer);
}

// SIGTERM while photographs are packed into a PDF: once the autosave is written the program ends
// about as soon as it does at rest, and leaves no file where the PDF was to go.
TEST_F(ProgramEnds, TheEndDoesNotWaitBehindAnExport)
{
    // Two photographs of 24 megapixels: seconds to pack.
    const std::string photos = PhotoProject(s.dir + "/foto.vtproj", 6000, 4000, 2);
    const std::string out = s.dir + "/pdf";
    mkdir(out.c_str(), 0755);
    ASSERT_TRUE(Start(photos));
    Edit("vila");
    const End photosRest = Signal(SIGTERM);
    Report("2 photographs, SIGTERM at rest", photosRest);
    ASSERT_EQ(photosRest.status, 0);
    ASSERT_GE(photosRest.autosaveMs, 0) << "no autosave";
    program.reset();
    Forget();

    ASSERT_TRUE(Start(photos));
    Edit("export");
    ASSERT_TRUE(OpenPdfPanel(kShots));
    ASSERT_TRUE(TypeIntoFilePanel("Spara som PDF", out + "/foto.pdf"));
    ASSERT_TRUE(WaitWindowNamed("Spara till PDF", 30000 * kSlowdown));
    ASSERT_TRUE(WhileWorking("Jobb", 500)) << "the export ended before the signal";
    Shot("exporting", kShots);
    const End end = Signal(SIGTERM);
    Report("2 photographs, SIGTERM while exported to PDF", end);
    EXPECT_EQ(end.status, 0);
    ASSERT_GE(end.autosaveMs, 0) << "no autosave";
    EXPECT_LE(end.AfterAutosave(), photosRest.AfterAutosave() + kMarginMs * kSlowdown);
    EXPECT_EQ(TemporaryFolder::List(out), std::vector<std::string> {});
    EXPECT_EQ(OfferQuestion(NextStartOffers("photos-exporting-next-start")), kOffer);
}

// A project holding a photograph, and two photographs of 24 megapixels just added to it (their PNG
// bytes not made yet, the encoder's workers busy with them) and a text: SIGTERM, and SIGKILL three
// seconds later, as a desktop kills a program slow to end. The autosave holding the text and the
// photographs is in place by then, within twice the time that cp and sync take to write a file of
// its size beside it (measured in the same run), and the program ends with 0 within a second of
// it. The autosave holds the photographs' pixels as they were, the new ones stored (their PNGs
// marked so); the next start opens it, and saved into the project's file the new photographs are
// encoded: none is stored there and the file is smaller than the autosave.
TEST_F(ProgramEnds, PhotographsJustAddedAreKeptAtOnce)
{
    const std::string project = PhotoProject(s.dir + "/foton.vtproj", 6000, 4000);
    const std::string photo = s.dir + "/foto.png";
    ASSERT_EQ(MakePicture("photo " + Quote(photo) + " 6000 4000 60 120 200"), "");
    LImageBuffer pixels;
    {
        LProcessImageLoadFile load(photo.c_str(), 0, nullptr, pixels);
        LProcessInterfaceVoid quiet;
        ASSERT_EQ(Process(quiet, load), LProcessResultSuccess);
    }
    // The photographs of a file with the pixels of the picture file.
    const auto photographs = [&](const std::string& path) {
        size_t same = 0;
        ForEachSavedOverlay(path, [&](VTOverlay* o) {
            const VTOverlayImage* image = VTOverlayAsImage(o);
            if (!image || !image->HasValidImage())
                return;
            const VTCountableImageBuffer& read = image->GetImage();
            bool equal
                = read.GetWidth() == pixels.GetWidth() && read.GetHeight() == pixels.GetHeight();
            for (int y = 0; equal && y < read.GetHeight(); ++y)
                equal = std::memcmp(read.GetPictureRow(y), pixels.GetPictureRow(y),
                            size_t(read.GetWidth()) * 4)
                    == 0;
            same += equal;
        });
        return same;
    };

    const char* count = std::getenv("VT_TEST_PHOTO_COUNT");
    const size_t added = count ? size_t(std::max(1, std::atoi(count))) : 2;
    std::vector<std::string> requests;
    for (size_t i = 0; i < added; ++i)
        requests.insert(requests.end(), { "-addimage", photo });
    requests.insert(requests.end(), { "-addtext", s.Write("t.txt", "foton") });
    ASSERT_TRUE(Start(project));
    Program add(requests);
    ASSERT_EQ(add.Wait(60000 * kSlowdown), 0);
    const End end = Signal(SIGTERM, 3000 * kSlowdown);
    Report(
        (std::to_string(added) + " photographs just added, SIGTERM and SIGKILL 3 s later").c_str(),
        end);
    ASSERT_GE(end.autosaveMs, 0) << "no autosave";
    const std::string autosave = AutosaveInPlace();
    const uintmax_t size = std::filesystem::file_size(autosave);
    const std::string copy = s.dir + "/kopia";
    const Clock::time_point copied = Clock::now();
    ASSERT_EQ(Shell("timeout 120 cp " + Quote(autosave) + " " + Quote(copy)
                  + " && timeout 120 sync && echo ok"),
        "ok");
    const long long copyMs = Ms(Clock::now() - copied);
    ::unlink(copy.c_str());
    std::printf("cp and sync of a file of the autosave's %ju bytes: %lld ms\n", size, copyMs);
    EXPECT_LE(end.autosaveMs, 2 * copyMs * kSlowdown);
    EXPECT_EQ(end.status, 0);
    EXPECT_LE(end.AfterAutosave(), 1000 * kSlowdown);
    EXPECT_EQ(Count(SavedTexts(autosave), "foton"), 1u);
    EXPECT_EQ(SavedPictures(autosave), added + 1);
    EXPECT_EQ(photographs(autosave), added);
    // The PNGs stored at the end (their chunk "stOR", of no data).
    const auto stored = [](const std::string& path) {
        const std::string bytes = TemporaryFolder::ReadFile(path);
        const std::string mark("\0\0\0\0stOR", 8);
        size_t n = 0;
        for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(stored(autosave), added);

    ForgetAlert(s.rects);
    Program::Options o;
    o.folder = s.dir;
    program = std::make_unique<Program>(std::vector<std::string> {}, o);
    xid = WaitMainWindow(60000 * kSlowdown);
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(AlertText(s.rects, 30000 * kSlowdown), AutosaveOffer(autosave, "foton.vtproj"));
    ASSERT_TRUE(ClickAlertButton(s.rects, "Öppna_den"));
    ASSERT_TRUE(WaitCaption(xid, kCaption + " - foton.vtproj", 60000 * kSlowdown));
    Shot("photographs-reopened", kShots);
    const ino_t before = FileNumber(project);
    KeysTo(xid, "ctrl+s");
    ASSERT_TRUE(WaitWhileWorking(
        program->Pid(), [&] { return FileNumber(project) != before; }, 600000 * kSlowdown, 100));
    EXPECT_EQ(stored(project), 0u);
    EXPECT_LT(std::filesystem::file_size(project), size);
    EXPECT_EQ(photographs(project), added);
    KeysTo(xid, "ctrl+q");
    EXPECT_EQ(program->Wait(30000 * kSlowdown), 0);
}

// The main thread held in its loop's wait for events, as a loop that does not turn again (a
// library preloaded into the program holds it there while the test's file exists): SIGTERM
// gives the autosave holding the edit within a second and status 0 within two, and a SIGKILL
// three seconds after the SIGTERM finds the edit kept.
TEST_F(ProgramEnds, TheEndComesWhileTheMainThreadIsHeld)
{
    const std::string project = SaveMarked(s.dir + "/hållen.vtproj", "förr");
    const std::string hold = s.dir + "/hold";
    ASSERT_TRUE(StartHeld(project, "VT_TEST_HOLD_FILE", hold));
    Edit("hållen");
    TemporaryFolder::WriteFile(hold, "");
    ASSERT_TRUE(WaitFor([&] { return Exists(hold + ".held"); }, 10000 * kSlowdown, 5));
    const End end = Signal(SIGTERM, 3000 * kSlowdown);
    ::unlink(hold.c_str());
    Report("SIGTERM while the main thread is held", end);
    ExpectEndInTime(end, "hållen");
}

// The main thread held working in a paint of the main window (the preloaded library holds it in
// the first text the program draws, as a page that takes seconds to paint would): the same.
TEST_F(ProgramEnds, TheEndComesWhileTheMainThreadPaints)
{
    const std::string project = SaveMarked(s.dir + "/målad.vtproj", "förr");
    const std::string hold = s.dir + "/hold";
    ASSERT_TRUE(StartHeld(project, "VT_TEST_HOLD_PAINT_FILE", hold));
    Edit("målad");
    TemporaryFolder::WriteFile(hold, "");
    // The whole screen exposed: the window paints again.
    Shell("timeout 5 xrefresh 2>/dev/null");
    ASSERT_TRUE(WaitFor([&] { return Exists(hold + ".held"); }, 10000 * kSlowdown, 5));
    const End end = Signal(SIGTERM, 3000 * kSlowdown);
    ::unlink(hold.c_str());
    Report("SIGTERM while the main thread paints", end);
    ExpectEndInTime(end, "målad");
}
