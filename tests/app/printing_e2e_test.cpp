// Printing photographs as a person does: a project of photographs opened in the program, its
// print preview (Ctrl+P), "Skriv ut", GTK's print panel with the print-to-file printer chosen and
// its output format (PDF or PostScript) clicked, "Print"; while another X client pings the main
// window every 20 ms (_NET_WM_PING, answered by the program's main loop). Screenshots are kept in
// <build>/e2e-printing.
// VT_TEST_PICTURE_SIZE (600x400) sets the photographs' size for measuring by hand (6000x4000:
// 24 megapixels).
// VT_WINDOW_MANAGER: runs a second time with openbox managing the windows; only that run prints.
// VT_TEST_TIMEOUT=1200: the print's thread runs below every other program, and beside three busy
// loops a core a print of three photographs of 24 megapixels took eight minutes.
#include "lfw/mac/cocoa/LCocoaWindow.h"
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/DialogRectangles.h"
#include "support/E2ePrinting.h"
#include "support/WindowAnswers.h"
#include "support/XServerView.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-printing";
// ctest's limit for each test of this file (VT_TEST_TIMEOUT above).
constexpr int kTestLimitMs = 1200000;

using Format = PrintFormat;

// The photographs' size: 600 x 400 unless VT_TEST_PICTURE_SIZE says otherwise.
void PictureSize(int& width, int& height)
{
    width = 600;
    height = 400;
    if (const char* size = std::getenv("VT_TEST_PICTURE_SIZE"))
        std::sscanf(size, "%dx%d", &width, &height);
}

long long FileSize(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// The window's longest answer during a print, -1 when it did not print whole, and the bound it is
// held to: stretched by as much as ordinary work took longer meanwhile than on an idle machine.
struct Held {
    double longest = -1, bound = 0;
    bool Late() const { return longest >= bound; }
};

// The program with a project of photographs, printing to files in its home folder: its print
// panel offers only the print-to-file printer. The prints are made once, under openbox as on a
// desktop: the run without a window manager would make the same prints again.
class Printing : public PrintingProgram {
protected:
    // A disk mounted in the test is let go first: the session's folder could not be removed
    // with it.
    void TearDown() override
    {
        program.reset();
        if (!mounted.empty())
            umount2(mounted.c_str(), MNT_DETACH);
    }

    // Starts the program on a project of count photographs, or opens that project in the
    // program already running (as a second start does); false when the window does not show
    // with the project. Photographs of a given size instead of the usual ones are read for as
    // long as a busy machine takes for their gigabytes. Stacked, they lie over one another at
    // the label's size, as a person gets them who adds them at once.
    bool Start(int count, int pictureWidth = 0, int pictureHeight = 0, bool stacked = false)
    {
        const int waitMs = (pictureWidth > 0 ? 300000 : 60000) * kSlowdown;
        PictureSize(width, height);
        if (pictureWidth > 0 && pictureHeight > 0) {
            width = pictureWidth;
            height = pictureHeight;
        }
        pixels = uint64_t(count) * uint64_t(width) * uint64_t(height) * 4;
        const std::string name = "bilder" + std::to_string(count) + ".vtproj";
        auto project = sample::PhotoProject(width, height, count);
        for (VTOverlay* o = stacked ? project->templates.GetAt(0)->first : nullptr; o;
             o = o->next) {
            o->SetDimensions(110, 110.0f * float(height) / float(width));
            o->centreX = o->centreY = 0;
        }
        SaveProject(*project, s.dir + "/" + name);
        Program::Options o;
        o.folder = folder.empty() ? s.dir : folder;
        if (!program) {
            program = std::make_unique<Program>(std::vector<std::string> { s.dir + "/" + name }, o);
            xid = WaitMainWindow();
        } else {
            Program open({ s.dir + "/" + name }, o);
            if (open.Wait(waitMs) != 0)
                return false;
        }
        if (!xid || !WaitCaption(xid, kCaption + " - " + name, waitMs))
            return false;
        WaitProcessQuiet(program->Pid(), waitMs);
        return true;
    }

    // Ctrl+P, "Skriv ut", the print panel: the print-to-file printer and the output format
    // clicked. The panel's rectangle; false when it did not come.
    bool OpenPanel(Format format, XRect& panel)
    {
        const unsigned long id = OpenPrintPanel(panel, 500);
        if (!id)
            return false;
        ChoosePrintToFile(id, panel, format);
        Shot(format == Format::PDF ? "panel-pdf" : "panel-postscript", kShots);
        return true;
    }

    std::string Output(Format format) const
    {
        return s.dir + (format == Format::PDF ? "/output.pdf" : "/output.ps");
    }

    // Whether the file has come to its end (a PDF's and a PostScript document's last line):
    // looked at cheaply, without reading what comes before.
    static bool Ended(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
        if (size < 6)
            return false;
        std::string tail(6, '\0');
        in.seekg(size - 6);
        in.read(tail.data(), 6);
        return tail.find("%%EOF") != std::string::npos;
    }

    // Whether the file is a whole PDF of one page or a whole PostScript document.
    static bool Whole(const std::string& path, Format format)
    {
        if (format == Format::PDF)
            return Shell("pdfinfo " + Quote(path) + " 2>/dev/null | sed -n 's/^Pages: *//p'")
                == "1";
        const std::string head = Shell("head -c 14 " + Quote(path) + " 2>/dev/null");
        const std::string tail = Shell("tail -c 6 " + Quote(path) + " 2>/dev/null");
        return head == "%!PS-Adobe-3.0" && tail == "%%EOF";
    }

    // The pictures in the file at their own size in pixels.
    int PicturesInFile(const std::string& path, Format format) const
    {
        const std::string size = std::to_string(width) + " +" + std::to_string(height);
        if (format == Format::PDF)
            return std::atoi(Shell("pdfimages -list " + Quote(path) + " 2>/dev/null | grep -cE "
                + Quote("image +" + size + " +rgb"))
                                 .c_str());
        return std::atoi(
            Shell("grep -ac " + Quote("/Width " + std::to_string(width)) + " " + Quote(path))
                .c_str());
    }

    // What is left of ctest's limit for the test, half a minute kept for its end.
    int LeftMs() const
    {
        return std::max(0, kTestLimitMs - 30000 - int(Ms(Clock::now() - started)));
    }

    // Waits for the condition while the program works, as long as the test may: the print's
    // thread runs below every other program (nice 10) and beside three busy loops a core gets
    // some 3 % of one, and a print of photographs takes minutes.
    bool WaitWhilePrinting(const std::function<bool()>& condition) const
    {
        return WaitWhileWorking(program->Pid(), condition, LeftMs(), 20, true);
    }

    // "Print" pressed in GTK's panel, the window pinged every pingMs until the print is whole in
    // the file (whole tells) and the progress window and the print preview have gone: the
    // longest answer, and how many times longer ordinary work took meanwhile (stretch).
    double PrintPinged(const XRect& panel, const std::string& file, Format format, int pingMs,
        double& stretch, bool& whole)
    {
        bool shown = false, ended = false, gone = false;
        const double longest = view.LongestPingWhile(
            xid,
            [&] {
                PressPrint(panel);
                shown = WaitFor(ProgressShows, 30000 * kSlowdown, 5);
                ended = WaitWhilePrinting([&] { return !program->Running() || Ended(file); });
                gone = WaitFor([] { return !ProgressShows() && !WindowShows("Förhandsgranska"); },
                    60000 * kSlowdown, 20);
            },
            pingMs);
        stretch = view.Stretch();
        whole = shown && ended && gone && Whole(file, format);
        return longest;
    }

    // A print held to its bounds, one for each part of it (the preview's opening, the print
    // itself); none when it was not made. A busy machine now and then holds any program for a
    // while: the print is made once more when a part was held longer than its bound (a window
    // held by the print in that part is held both times) and there is time for another, each
    // part within its bound counting.
    void ExpectWithinBound(const std::function<std::vector<Held>(long long& took)>& print)
    {
        const auto late = [](const std::vector<Held>& parts) {
            return std::any_of(parts.begin(), parts.end(), [](const Held& h) { return h.Late(); });
        };
        long long took = 0;
        std::vector<Held> held = print(took);
        ASSERT_TRUE(program->Running());
        ASSERT_FALSE(held.empty()) << "not printed";
        if (late(held) && took * 3 / 2 < LeftMs()) {
            const std::vector<Held> again = print(took);
            EXPECT_EQ(again.size(), held.size()) << "not printed the second time";
            for (size_t i = 0; i < held.size() && i < again.size(); ++i)
                if (!again[i].Late())
                    held[i] = again[i];
        }
        for (const Held& part : held)
            EXPECT_LT(part.longest, part.bound);
    }

    const Clock::time_point started = Clock::now();
    std::string mounted;
    // The program's working folder, where GTK's panel names the file to print to ("": the
    // session's folder).
    std::string folder;
    int width = 0, height = 0;
    uint64_t pixels = 0;
};

} // namespace

// A print of 1, 5 and 20 photographs to PDF and to PostScript ends whole, the program running
// on, and holds at most one copy of the pictures above the project at any time.
class PrintingPhotos : public Printing, public ::testing::WithParamInterface<int> { };

TEST_P(PrintingPhotos, WholeToPdfAndPostScript)
{
    const int count = GetParam();
    ASSERT_TRUE(Start(count)) << count << " photographs";
    for (Format format : { Format::PDF, Format::PostScript }) {
        const char* name = format == Format::PDF ? "PDF" : "PostScript";
        XRect panel {};
        ASSERT_TRUE(OpenPanel(format, panel)) << name;
        const std::string file = Output(format);
        std::ofstream(std::string("/proc/") + std::to_string(program->Pid()) + "/clear_refs")
            << "5";
        const long long before = StatusKb(program->Pid(), "VmRSS");
        const auto start = Clock::now();
        PressPrint(panel);
        const bool printed
            = WaitFor([&] { return !program->Running() || Ended(file); }, 300000 * kSlowdown, 50)
            && Whole(file, format);
        const double seconds = double(Ms(Clock::now() - start)) / 1000;
        ASSERT_TRUE(program->Running())
            << "the program ended printing " << count << " photographs to " << name;
        ASSERT_TRUE(printed) << name;
        WaitFor([] { return !WindowShows("Skriver ut"); }, 10000 * kSlowdown, 20);
        const long long riseKb = StatusKb(program->Pid(), "VmHWM") - before;
        std::printf("%d photographs of %dx%d to %s: %.1f s, %lld bytes, peak %lld kB above the "
                    "project (pictures %llu kB)\n",
            count, width, height, name, seconds, FileSize(file), riseKb,
            (unsigned long long)(pixels / 1024));
        EXPECT_EQ(PicturesInFile(file, format), count) << name;
        // Once the pictures outweigh what any print costs (the print system's modules, the
        // fonts): at most one copy of them. The address sanitizer keeps freed memory a while.
        if (count == 20 && kSlowdown == 1) {
            EXPECT_LT(uint64_t(std::max(riseKb, 0LL)) * 1024, pixels) << name;
        }
        unlink(file.c_str());
        Settled(kCaption + " - bilder" + std::to_string(count) + ".vtproj", 200);
    }
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

INSTANTIATE_TEST_SUITE_P(Photographs, PrintingPhotos, ::testing::Values(1, 5, 20));

namespace {

// A piece of the progress window's bar as it is on the screen now: "" when the window is not
// there.
std::string BarNow(const std::string& rects, const std::string& name)
{
    unsigned long window = 0;
    int x = 0, y = 0;
    if (!FindDialogControl(rects, "Skriver ut", 104, window, x, y, 0))
        return "";
    const std::string area = ScreenArea(window, x - 80, y - 4, 160, 8);
    if (area.empty())
        return "";
    const std::string path = ShotPath(name, kShots);
    Shell("timeout 20 import -window root -crop " + area + " +repage " + Quote(path)
        + " 2>/dev/null");
    return Exists(path) ? path : "";
}

// Whether two pictures differ in any pixel.
bool Differ(const std::string& a, const std::string& b)
{
    const std::string out
        = Shell("compare -metric AE " + Quote(a) + " " + Quote(b) + " null: 2>&1");
    return !out.empty() && std::atol(out.c_str()) > 0;
}

} // namespace

// While the photographs are printed the window answers as when it has nothing to do.
TEST_F(Printing, TheWindowAnswersWhileAPrintIsMade)
{
    ASSERT_TRUE(Start(20));
    const double idle = IdleReference(view, xid);
    // The longest answer from the progress window until the printer has the whole file: the
    // print's own time, not the panel's closing nor the preview's.
    auto print = [&](Format format) -> Held {
        XRect panel {};
        if (!OpenPanel(format, panel))
            return {};
        const std::string file = Output(format);
        PressPrint(panel);
        if (!WaitFor(ProgressShows, 30000 * kSlowdown, 5))
            return {};
        const double longest = view.LongestPingWhile(
            xid,
            [&] {
                WaitFor([&] { return !program->Running() || Ended(file); }, 300000 * kSlowdown, 20);
            },
            20);
        const double stretch = view.Stretch();
        const bool whole = Whole(file, format);
        WaitFor([] { return !ProgressShows(); }, 30000 * kSlowdown, 20);
        unlink(file.c_str());
        Settled(kCaption + " - bilder20.vtproj", 200);
        std::printf("20 photographs to %s: longest answer %.0f ms of %.1f (idle %.1f ms, work "
                    "took %.1f times as long)\n",
            format == Format::PDF ? "PDF" : "PostScript", longest, AnswerBound(idle, stretch), idle,
            stretch);
        return whole ? Held { longest, AnswerBound(idle, stretch) } : Held {};
    };
    for (Format format : { Format::PDF, Format::PostScript }) {
        const char* name = format == Format::PDF ? "PDF" : "PostScript";
        Held held = print(format);
        ASSERT_TRUE(program->Running()) << name;
        ASSERT_GE(held.longest, 0) << name << ": not printed";
        // A busy machine now and then holds any program for a while: once more when the first
        // print was held longer than its bound, the print within its bound counting (a window
        // held by the print is held both times).
        if (held.Late()) {
            const Held again = print(format);
            if (again.longest >= 0 && !again.Late())
                held = again;
        }
        EXPECT_LT(held.longest, held.bound) << name;
    }
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// Through a print of photographs of 24 megapixels to PostScript the window answers as when it
// has nothing to do (pinged every 50 ms): from "Print" in GTK's panel, through the painting, the
// writing and the hand-over of the file, until the progress window and the print preview have
// gone. Each print is a new user's first: the preview's place is not kept yet.
TEST_F(Printing, TheWindowAnswersThroughAPrintOfLargePhotographs)
{
    const int count = 3;
    const std::string caption = kCaption + " - bilder" + std::to_string(count) + ".vtproj";
    ASSERT_TRUE(Start(count, 6000, 4000));
    const double idle = IdleReference(view, xid, 50);
    const std::string file = Output(Format::PostScript);
    // The longest answer through the print.
    ExpectWithinBound([&](long long& took) -> std::vector<Held> {
        for (const char* key : { "Maximized", "X", "Y", "Width", "Height" })
            LUserSettingDeleteItem("PrintPreviewDialog", key);
        XRect panel {};
        if (!OpenPanel(Format::PostScript, panel))
            return {};
        const auto start = Clock::now();
        double stretch = 1;
        bool whole = false;
        const double longest = PrintPinged(panel, file, Format::PostScript, 50, stretch, whole);
        took = Ms(Clock::now() - start);
        std::printf("%d photographs of 24 megapixels to PostScript: %.1f s, %lld bytes, longest "
                    "answer %.0f ms of %.1f (idle %.1f ms, work took %.1f times as long)\n",
            count, double(took) / 1000, FileSize(file), longest, AnswerBound(idle, stretch), idle,
            stretch);
        unlink(file.c_str());
        Settled(caption, 200);
        if (!whole)
            return {};
        return { Held { longest, AnswerBound(idle, stretch) } };
    });
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// From Ctrl+P to the end of a print of thirty photographs to PostScript, over one another at the
// label's size as a person gets them who adds them at once, the window answers as when it has
// nothing to do (pinged every 20 ms): while the print preview opens (its pictures painted, and
// the main window's, which loses the focus), and from "Print" in GTK's panel through the
// painting, the writing of the file and its hand-over until the progress window and the print
// preview have gone. The window paints the photographs' copies at the size shown, the same for
// photographs of 2 or of 24 megapixels; a print of 2 takes a busy machine minutes instead of an
// hour. Thirty: twenty held the window some 110 ms, within a busy machine's bound. Each print is
// a new user's first: the preview's place is not kept yet.
TEST_F(Printing, TheWindowAnswersFromCtrlPToTheEndOfAPrintOfManyPhotographs)
{
    const int count = 30;
    const std::string caption = kCaption + " - bilder" + std::to_string(count) + ".vtproj";
    ASSERT_TRUE(Start(count, 1800, 1200, true));
    const double idle = IdleReference(view, xid);
    const std::string file = Output(Format::PostScript);
    // The longest answer of the preview's opening and of the print, each held to its bound.
    ExpectWithinBound([&](long long& took) -> std::vector<Held> {
        for (const char* key : { "Maximized", "X", "Y", "Width", "Height" })
            LUserSettingDeleteItem("PrintPreviewDialog", key);
        bool previewed = false;
        const double opening = view.LongestPingWhile(
            xid,
            [&] {
                KeysTo(xid, "ctrl+p");
                previewed = WaitDialogWindow(s.rects, "Förhandsgranska", 60000 * kSlowdown) != 0;
                WaitProcessQuiet(program->Pid(), 120000 * kSlowdown);
            },
            20);
        const double openingStretch = view.Stretch();
        XRect panel {};
        const unsigned long id
            = previewed && Settled("Förhandsgranska", 300) ? PrintPanelFromPreview(panel, 500) : 0;
        if (!id)
            return {};
        ChoosePrintToFile(id, panel, Format::PostScript);
        const auto start = Clock::now();
        double printingStretch = 1;
        bool whole = false;
        const double printing
            = PrintPinged(panel, file, Format::PostScript, 20, printingStretch, whole);
        took = Ms(Clock::now() - start);
        const Held open { opening, AnswerBound(idle, openingStretch) };
        const Held printed { printing, AnswerBound(idle, printingStretch) };
        std::printf("%d photographs to PostScript: %.1f s, %lld bytes, longest answer opening the "
                    "preview %.0f ms of %.1f, printing %.0f ms of %.1f (idle %.1f ms, work took "
                    "%.1f and %.1f times as long)\n",
            count, double(took) / 1000, FileSize(file), open.longest, open.bound, printed.longest,
            printed.bound, idle, openingStretch, printingStretch);
        unlink(file.c_str());
        Settled(caption, 200);
        if (!whole)
            return {};
        return { open, printed };
    });
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// The progress window's bar moves while the photographs are printed.
TEST_F(Printing, TheProgressWindowMovesWhileAPrintIsMade)
{
    // Photographs large enough that the print lasts for several looks at its bar.
    ASSERT_TRUE(Start(20, 1800, 1200));
    // Its bar looked at while the print goes on, until it has moved.
    XRect panel {};
    ASSERT_TRUE(OpenPanel(Format::PostScript, panel));
    PressPrint(panel);
    ASSERT_TRUE(WaitFor(ProgressShows, 30000 * kSlowdown, 5));
    Shot("progress", kShots);
    // The window's controls are written out once it has been laid out: until then there is no
    // bar to look at.
    unsigned long progressWindow = 0;
    int barX = 0, barY = 0;
    WaitFor(
        [&] {
            return !ProgressShows()
                || FindDialogControl(s.rects, "Skriver ut", 104, progressWindow, barX, barY, 0);
        },
        30000 * kSlowdown, 20);
    std::string first;
    int looks = 0;
    bool moved = false;
    while (!moved && ProgressShows()) {
        const std::string now = BarNow(s.rects, "bar");
        if (now.empty() || !ProgressShows())
            break;
        ++looks;
        if (first.empty())
            first = now;
        else
            moved = Differ(first, now);
        Sleep(100);
    }
    std::printf("the bar %s (%d looks)\n", moved ? "moved" : "stood still", looks);
    EXPECT_GE(looks, 2) << "the print ended before its bar could be looked at twice";
    EXPECT_TRUE(moved);
    EXPECT_TRUE(
        WaitWhilePrinting([&] { return Whole(Output(Format::PostScript), Format::PostScript); }));
    WaitFor([] { return !ProgressShows(); }, 30000 * kSlowdown, 20);
    Settled(kCaption + " - bilder20.vtproj", 200);
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// "Avbryt" in the progress window ends a print of photographs at once, whatever it is writing,
// and leaves no file behind, the program going on as before.
TEST_F(Printing, AvbrytEndsAPrintAtOnce)
{
    // The program's temporary folder is the test's own.
    const std::string tmp = s.dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    s.Set("TMPDIR", tmp);
    ASSERT_TRUE(Start(20));
    XRect panel {};
    ASSERT_TRUE(OpenPanel(Format::PostScript, panel));
    PressPrint(panel);
    unsigned long window = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(
        FindDialogControl(s.rects, "Skriver ut", kLCmdCancel, window, x, y, 30000 * kSlowdown));
    // Well into the print: its pictures are being written.
    Sleep(500);
    ASSERT_TRUE(ProgressShows()) << "the print ended before it could be stopped";
    Shell("xdotool mousemove --sync --window " + std::to_string(window) + " " + std::to_string(x)
        + " " + std::to_string(y) + " click 1 2>/dev/null");
    const auto clicked = Clock::now();
    ASSERT_TRUE(WaitFor([] { return !ProgressShows(); }, 300000 * kSlowdown, 2));
    const double ms = double(Ms(Clock::now() - clicked));
    std::printf("from \"Avbryt\" to the print's end: %.0f ms\n", ms);
    EXPECT_LT(ms, 500.0 * kSlowdown);
    // Nothing is written, then or later: the print's worker lets go of its document on its own.
    WaitProcessQuiet(program->Pid(), 60000 * kSlowdown);
    EXPECT_FALSE(Exists(Output(Format::PostScript)));
    EXPECT_EQ(Shell("ls -A " + Quote(tmp)), "");
    // The window answers, and the project is as it was.
    const double idle = IdleReference(view, xid);
    const double stretch = view.Stretch();
    std::printf("work took %.1f times as long as on an idle machine\n", stretch);
    EXPECT_LT(idle, AnswerBound(0, stretch));
    EXPECT_EQ(Caption(xid), kCaption + " - bilder20.vtproj");
    // The print preview stays, as after any print that did not happen.
    EXPECT_TRUE(WindowShows("Förhandsgranska"));
    Keys("Escape");
    Settled(kCaption + " - bilder20.vtproj", 200);
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// A print that cannot be made is told, with its reason, and leaves nothing behind: here the
// temporary folder lies on a disk too small for the print's file.
TEST_F(Printing, APrintThatCannotBeMadeIsToldWithItsReason)
{
    const std::string small = s.dir + "/liten";
    mkdir(small.c_str(), 0755);
    if (!smalldisk::Mount(small, "512k"))
        GTEST_SKIP() << "no file system of our own can be mounted here";
    mounted = small;
    s.Set("TMPDIR", small);
    ASSERT_TRUE(Start(5));
    XRect panel {};
    ASSERT_TRUE(OpenPanel(Format::PDF, panel));
    ForgetAlert(s.rects);
    PressPrint(panel);
    const std::string said = AlertText(s.rects, 60000 * kSlowdown);
    Shot("cannot-print", kShots);
    EXPECT_EQ(said,
        "Skriv ut\nDet gick inte att skriva ut: det finns inte plats på disken för "
        "utskriftsfilen.\n");
    EXPECT_TRUE(ClickAlertButton(s.rects, "OK"));
    ASSERT_TRUE(program->Running());
    EXPECT_FALSE(Exists(Output(Format::PDF)));
    EXPECT_EQ(Shell("ls -A " + Quote(small)), "");
    EXPECT_TRUE(WindowShows("Förhandsgranska"));
    Keys("Escape");
    Settled(kCaption + " - bilder5.vtproj", 200);
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

// SIGTERM while the file chosen in the panel is being written (a print of photographs of 24
// megapixels, gigabytes of PDF): the program ends with 0, and the chosen name holds the whole
// print or nothing, never a part of it, with nothing left beside it.
TEST_F(Printing, ASignalWhileTheChosenFileIsWrittenLeavesNoPartOfIt)
{
    // Enough photographs that the file takes seconds to write.
    const int count = 14;
    folder = s.dir + "/utskrift";
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(Start(count, 6000, 4000));
    XRect panel {};
    ASSERT_TRUE(OpenPanel(Format::PDF, panel));
    PressPrint(panel);
    // The document is made and the program opens a file in the chosen folder: the chosen file,
    // or the one it is written into first (on a fast disk the file may be in place before it is
    // seen).
    const std::string file = folder + "/output.pdf";
    ASSERT_TRUE(WaitWhilePrinting([&] {
        return !program->Running() || !OpenFilesIn(program->Pid(), folder).empty() || Exists(file);
    })) << "the program wrote nothing in the chosen folder";
    ASSERT_TRUE(program->Running());
    const std::vector<std::string> writing = OpenFilesIn(program->Pid(), folder);
    const auto sent = Clock::now();
    ::kill(program->Pid(), SIGTERM);
    const int status = program->Wait(60000 * kSlowdown);
    const long long endedMs = Ms(Clock::now() - sent);
    std::printf("SIGTERM while %s was written: status %d after %lld ms, %s %lld bytes\n",
        writing.empty() ? "?" : writing[0].c_str(), status, endedMs, file.c_str(), FileSize(file));
    EXPECT_EQ(status, 0);
    if (Exists(file)) {
        EXPECT_TRUE(Whole(file, Format::PDF))
            << "a part of the print, " << FileSize(file) << " bytes";
    }
    for (const std::string& name : TemporaryFolder::List(folder))
        EXPECT_EQ(name, "output.pdf") << "left beside the chosen file";
}
