// A change of the desktop's scale while the program runs, as a desktop's display settings make
// it: xsettingsd serves Gdk/WindowScalingFactor to the built `vorantel`, 1 then 2, and 2 then 1.
// Its windows are laid out and painted again as fresh windows at the new scale, without being
// resized: the main window (a project with a picture chosen, so that "Bildegenskaper" shows) and
// the label-layout editor open over it are compared with the same windows of a program started
// afresh at the new scale, at the same size: the places of their parts (VT_TEST_RECTANGLES_FILE)
// are the same, and so are their pixels, the whole window's and those of the design tabs, the
// toolbar and the editor's page tabs and panels each. Both runs' screenshots and where they
// differ are kept in <build>/test-artefacts (scale-change-*.png). "Om Vorantel" is laid out
// again too, and compared with a fresh box the same way; the tip a new project shows below the
// toolbar's "Infogatext" follows its item to where a fresh window at the new scale shows it.
// The desktop's text size (Xft/DPI) goes from 96 to 192 and back with each window the program
// opens open (EveryWindow), and each is opened again after the changes: its size and the places
// of its parts are those of the same window in a program started at that text size; a size the
// user gave a window comes back after the changes and is stored. The tests run on a screen of
// 2560 x 1440 of their own.
// VT_WINDOW_MANAGER: runs again under openbox.
// VT_WINDOW_MANAGER_TESTS=ScaleChange.*:*Sizes.*:*/Main:*/Welcome:*/Warning:*/Editor-*PaintedTexts*
// (under openbox every window of its kind is resized the same way: the main window, a dialog the
// user may resize, a fixed one, an alert; the painted texts' heights are no window manager's).
#include "lfw/gen/LUserSettings.h"
#include "support/ClipartTestSupport.h"
#include "support/DialogRectangles.h"
#include "support/E2eSession.h"
#include "support/OwnScreen.h"
#include "support/ProcessStatus.h"
#include "support/XServerView.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

using namespace e2e;

namespace {

constexpr int kOk = 0x6f6b2020; // 'ok  '
const std::string kAbout = "Om Vorantel", kPreview = "Förhandsgranska";
// The thread that makes the copies of pictures for the screen while the window shows stand-ins.
const std::string kScreenCopies = "Skärmkopior";

std::string Text(const XRect& r)
{
    std::ostringstream s;
    s << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return s.str();
}

// What the windows look like: the places of their parts and their pixels.
struct Look {
    std::map<std::string, XRect> parts;
    XRect window;
    std::vector<uint32_t> pixels;
};

// The pixels of a and b (the same size) inside the region (pixels of the window) that differ by
// more than a shade in a colour, drawn in red on b's pixels dimmed (the others left as they
// are); their count.
size_t Differences(const Look& a, const Look& b, const XRect& region, std::vector<uint32_t>& marked)
{
    size_t count = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const uint32_t p = a.pixels[i], q = b.pixels[i];
        const int x = int(i % size_t(b.window.width)), y = int(i / size_t(b.window.width));
        if (x < region.x || x >= region.Right() || y < region.y || y >= region.Bottom())
            continue;
        bool differs = false;
        for (int shift : { 0, 8, 16 })
            differs = differs || std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 24;
        marked[i] = differs ? 0xff0000 : (q >> 2) & 0x3f3f3f;
        count += differs;
    }
    return count;
}

// Saves pixels of the window's size as a PNG beside the screenshots.
void SavePixels(const std::vector<uint32_t>& pixels, const XRect& r, const std::string& name)
{
    const std::string dir = std::string(VT_BINARY_DIR) + "/test-artefacts";
    mkdir(dir.c_str(), 0755);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.width, r.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = pixels[size_t(y) * r.width + x];
    cairo_surface_mark_dirty(s);
    const char* wm = std::getenv("VT_WINDOW_MANAGER");
    cairo_surface_write_to_png(
        s, (dir + "/" + name + (wm && std::string(wm) == "1" ? "-wm" : "") + ".png").c_str());
    cairo_surface_destroy(s);
}

// True on the test's own screen of 2560 x 1440, where the test goes on (RunOnScreen); the scale
// comes from the desktop's settings there, not from the environment.
bool OnOwnScreen()
{
    if (!ownscreen::RunOnScreen("2560x1440"))
        return false;
    unsetenv("GDK_SCALE");
    return true;
}

class ScaleChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasTools() || !x.Ok())
            GTEST_SKIP() << "no display, xdotool, import or Xlib";
        if (Shell("command -v xsettingsd").empty())
            FAIL() << "xsettingsd is not installed (scripts/setup.sh --tests installs it)";
    }

    void TearDown() override
    {
        program.reset();
        if (settings > 0) {
            ::kill(settings, SIGTERM);
            WaitFor([&] { return ::kill(settings, 0) != 0; }, 5000);
        }
    }

    // xsettingsd serves the scale, or the text's resolution in dots per inch (Xft/DPI, which a
    // desktop's text scaling changes); true once the display has it.
    bool ServeScale(int scale)
    {
        return Serve("Gdk/WindowScalingFactor " + std::to_string(scale) + "\n");
    }
    bool ServeDpi(int dpi)
    {
        servedDpi = dpi;
        return Serve("Xft/DPI " + std::to_string(dpi * 1024) + "\n");
    }
    int servedDpi = 0;

    // xsettingsd serves the settings (started on the first call, told to read its file again
    // afterwards).
    bool Serve(const std::string& settingsText)
    {
        s.Write("xsettingsd.conf", settingsText);
        if (settings <= 0) {
            const std::string pid = Shell("xsettingsd -c " + Quote(s.dir + "/xsettingsd.conf")
                + " >/dev/null 2>&1 & echo $!");
            settings = pid.empty() ? 0 : pid_t(std::stol(pid));
            return settings > 0
                && WaitFor([&] { return x.SelectionOwned("_XSETTINGS_S0"); }, 5000, 50);
        }
        return ::kill(settings, SIGHUP) == 0;
    }

    // The program with a fresh copy of the sample project and a picture added to it, or with
    // the arguments given; its main window once the canvas is laid out. The picture comes by a
    // later start (`vorantel -addimage`), which ends once the picture is in the project: a look
    // at the window taken afterwards is not taken while the start still reads the picture.
    unsigned long Start(std::vector<std::string> args = {})
    {
        unlink(s.rects.c_str());
        const bool sample = args.empty();
        if (sample) {
            const std::string project = s.dir + "/skiva.vtproj";
            Shell("cp " + Quote(std::string(VT_TEST_DATA) + "/vtproj/regression.vtproj") + " "
                + Quote(project));
            args = { "-open", project };
        }
        program = std::make_unique<Program>(std::move(args), s.Capture("vorantel"));
        const unsigned long xid = WaitMainWindow(20000);
        if (xid != 0)
            WaitFor([&] { return Rectangles<XRect>(s.rects).count("canvas") == 1; }, 15000);
        if (xid != 0 && sample) {
            const std::string picture = s.dir + "/bild.png";
            Shell("cp " + Quote(std::string(VT_TEST_DATA) + "/images/base.png") + " "
                + Quote(picture));
            Program add({ "-addimage", picture }, s.Capture("vorantel-add"));
            EXPECT_EQ(add.Wait(120000), 0) << "the picture was not added: " << add.Errors();
        }
        return xid;
    }

    void Quit(unsigned long xid)
    {
        EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
        program.reset();
    }

    XRect Settled(unsigned long xid) { return x.RestingRect(xid, false, 300, 8000); }

    // Waits for the condition as long as the program works towards it (its processor time grows
    // at least every 20 seconds), at most five minutes: a loaded machine makes it slow, not
    // wrong. False when it did not come.
    bool WhileWorking(const std::function<bool()>& condition)
    {
        return WaitWhileWorking(program->Pid(), condition, 300000, 100, true);
    }

    // The X window of the dialog of that title once it has written its controls' places; 0 when
    // it did not come.
    unsigned long DialogShown(const std::string& title)
    {
        unsigned long dialog = 0;
        WhileWorking([&] { return (dialog = WaitDialogWindow(s.rects, title, 0)) != 0; });
        return dialog;
    }

    // The places the rectangle file names for the window: a dialog's controls, or the main
    // window's parts (its toolbar's buttons left out: the toolbar places them as it paints).
    std::map<std::string, XRect> Parts(unsigned long xid, bool dialog)
    {
        std::map<std::string, XRect> parts;
        if (dialog) {
            for (const auto& [id, r] : DialogControls(s.rects, xid))
                parts["control-" + std::to_string(id)] = r;
            return parts;
        }
        for (const auto& [name, r] : Rectangles<XRect>(s.rects))
            if (name.rfind("tool-", 0) != 0)
                parts[name] = r;
        return parts;
    }

    static bool SameParts(
        const std::map<std::string, XRect>& a, const std::map<std::string, XRect>& b)
    {
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
                   return p.first == q.first && p.second.x == q.second.x && p.second.y == q.second.y
                       && p.second.width == q.second.width && p.second.height == q.second.height;
               });
    }

    // The window's parts once the places are written after each layout: the same for 400 ms on
    // end (looked at often) is the last one.
    std::map<std::string, XRect> RestingParts(unsigned long xid, bool dialog)
    {
        std::map<std::string, XRect> parts = Parts(xid, dialog);
        auto since = Clock::now();
        WaitFor(
            [&] {
                std::map<std::string, XRect> now = Parts(xid, dialog);
                if (!SameParts(now, parts)) {
                    parts = std::move(now);
                    since = Clock::now();
                }
                return !parts.empty() && Clock::now() - since >= std::chrono::milliseconds(400);
            },
            8000, 50);
        return parts;
    }

    // The window at the screen's top left corner, made that large first when it may be (which
    // lays it out afresh) or left at the size it has; its look once the places the rectangle
    // file names (the main window's bars, viewer, canvas and design tabs) or its controls (a
    // dialog's) and its pixels have come to rest.
    Look LookAt(unsigned long xid, int width, int height, bool dialog, bool resize)
    {
        // The pointer in the screen's corner, away from the window: nothing shows hovered.
        const XRect screen = x.Screen();
        const std::string away = " mousemove " + std::to_string(screen.Right() - 1) + " "
            + std::to_string(screen.Bottom() - 1);
        Look look;
        // A window as large as the work area may have been maximised by the window manager.
        x.SetMaximized(xid, false);
        WaitFor(
            [&] {
                const XRect now = Settled(xid);
                XRect outer;
                const bool placed = x.OuterFrame(xid, outer) && outer.x == 0 && outer.y == 0;
                if (placed && (!resize || (now.width == width && now.height == height)))
                    return true;
                Shell("xdotool "
                    + (resize ? "windowsize " + std::to_string(xid) + " " + std::to_string(width)
                                + " " + std::to_string(height) + " "
                              : "")
                    + "windowmove " + std::to_string(xid) + " 0 0" + away + " 2>/dev/null");
                return false;
            },
            15000, 100);
        auto read = [&] { return Parts(xid, dialog); };
        look.parts = RestingParts(xid, dialog);
        // Its pixels once the program has come to rest, and the places as they are then (a
        // layout that came meanwhile is looked at again).
        for (int round = 0; round < 5; ++round) {
            x.WindowRect(xid, look.window);
            look.pixels = RestingPixels(xid, look.window);
            std::map<std::string, XRect> now = read();
            if (SameParts(now, look.parts))
                break;
            look.parts = std::move(now);
        }
        return look;
    }

    // The pixels of the rectangle of the screen once the program has come to rest: no copy of a
    // picture for the screen under way (the window shows a stand-in until the copy is made, and
    // is painted again then), the window not drawn into and its program answering; the same
    // pixels at two such moments on end.
    std::vector<uint32_t> RestingPixels(unsigned long xid, const XRect& r)
    {
        std::vector<uint32_t> pixels, before;
        for (int round = 0; round < 20 && (pixels.empty() || pixels != before); ++round) {
            EXPECT_TRUE(WhileWorking([&] { return !HasThread(program->Pid(), kScreenCopies); }))
                << "the copies of the pictures for the screen were never made";
            x.WaitSettled(xid);
            before = std::move(pixels);
            pixels = x.Pixels(r);
        }
        return pixels;
    }

    // The rescaled look against the fresh one: parts in the same places, pixels the same, the
    // whole window's and those of each region (pixels of the window) named; a few may differ
    // where antialiasing rounds otherwise.
    void ExpectSameLook(const Look& rescaled, const Look& fresh, const std::string& name,
        const std::map<std::string, XRect>& regions, size_t fewPerThousand = 1)
    {
        SavePixels(rescaled.pixels, rescaled.window, "scale-change-" + name + "-rescaled");
        SavePixels(fresh.pixels, fresh.window, "scale-change-" + name + "-fresh");
        ASSERT_EQ(rescaled.window.width, fresh.window.width) << name;
        ASSERT_EQ(rescaled.window.height, fresh.window.height) << name;
        std::ostringstream moved;
        for (const auto& [part, r] : fresh.parts) {
            auto it = rescaled.parts.find(part);
            if (it == rescaled.parts.end())
                moved << part << " missing; ";
            else if (it->second.x != r.x || it->second.y != r.y || it->second.width != r.width
                || it->second.height != r.height)
                moved << part << " " << Text(it->second) << " (fresh " << Text(r) << "); ";
        }
        for (const auto& [part, r] : rescaled.parts)
            if (!fresh.parts.count(part))
                moved << part << " " << Text(r) << " (not in the fresh window); ";
        EXPECT_EQ(moved.str(), "") << name;
        std::vector<uint32_t> marked = fresh.pixels;
        std::map<std::string, XRect> all = regions;
        all["window"] = XRect { 0, 0, fresh.window.width, fresh.window.height };
        for (const auto& [part, r] : all) {
            ASSERT_GT(r.width, 0) << name << " " << part;
            ASSERT_GT(r.height, 0) << name << " " << part;
            const size_t differing = Differences(rescaled, fresh, r, marked);
            if (part == "window")
                std::cout << name << ": " << differing << " pixels of the window's "
                          << size_t(r.width) * size_t(r.height) << " differ" << std::endl;
            EXPECT_LE(differing, size_t(r.width) * size_t(r.height) * fewPerThousand / 1000)
                << name << ", " << part << " " << Text(r) << ": " << differing << " pixels differ";
        }
        SavePixels(marked, fresh.window, "scale-change-" + name + "-differences");
    }

    // The regions of the main window compared by their pixels: the toolbar (with its tabs), the
    // design tabs and the panels' column, in pixels of the window.
    static std::map<std::string, XRect> MainRegions(const Look& look)
    {
        auto part = [&](const char* name) {
            XRect r = look.parts.count(name) ? look.parts.at(name) : XRect {};
            r.x -= look.window.x;
            r.y -= look.window.y;
            return r;
        };
        const XRect client = part("client"), viewer = part("viewer"), canvas = part("canvas");
        return { { "toolbar", XRect { client.x, client.y, client.width, viewer.y - client.y } },
            { "design tabs", part("tabstrip") },
            { "panels",
                XRect {
                    canvas.Right(), viewer.y, viewer.Right() - canvas.Right(), viewer.height } } };
    }

    // The label-layout editor's: its toolbar, its page tabs and its panels' column beside them.
    static std::map<std::string, XRect> EditorRegions(const Look& look)
    {
        auto part = [&](const char* name) {
            return look.parts.count(name) ? look.parts.at(name) : XRect {};
        };
        const XRect tabs = part("control-1009"), viewer = part("control-1013");
        return { { "toolbar", XRect { 0, 0, look.window.width, tabs.y } }, { "page tabs", tabs },
            { "panels",
                XRect { viewer.Right(), tabs.y, look.window.width - viewer.Right(),
                    viewer.Bottom() - tabs.y } } };
    }

    // Opens the label-layout editor over the main window (through the warning before it).
    unsigned long OpenEditor(unsigned long xid)
    {
        // What an editor or alert of an earlier start wrote is not taken for this one's.
        unlink((s.rects + ".dialog").c_str());
        ForgetAlert(s.rects);
        x.WaitSettled(xid);
        KeysTo(xid, "ctrl+e");
        EXPECT_TRUE(WhileWorking([&] { return Exists(s.rects + ".alert"); }))
            << "no warning before the editor";
        Keys("Return");
        const unsigned long editor = DialogShown("Redigera etikettlayout");
        EXPECT_NE(editor, 0u);
        if (editor)
            Settled(editor);
        return editor;
    }

    // Opens "Om Vorantel" (the first item of the first menu) or the print preview (Ctrl+P) over
    // the main window; its window once it is laid out.
    unsigned long OpenDialog(unsigned long xid, const std::string& title)
    {
        unlink((s.rects + ".dialog").c_str());
        x.WaitSettled(xid);
        KeysTo(xid, title == kAbout ? "F10 Down Return" : "ctrl+p");
        const unsigned long dialog = DialogShown(title);
        EXPECT_NE(dialog, 0u) << "no " << title;
        if (dialog)
            Settled(dialog);
        return dialog;
    }

    // A new project's main window (in xid) with that dialog opened over it (OpenDialog): the
    // dialog's window, 0 when either did not show.
    unsigned long StartWith(const std::string& title, unsigned long& xid)
    {
        xid = Start({ "-new", "cd" });
        EXPECT_NE(xid, 0u) << "no main window";
        return xid ? OpenDialog(xid, title) : 0;
    }

    // Closes the dialog of that title with Escape, once it has the keyboard.
    void CloseDialog(const std::string& title)
    {
        EXPECT_TRUE(WaitKeysGoTo(title, 15000));
        Keys("Escape");
        EXPECT_TRUE(WaitFor([&] { return !WindowShows(title); }, 5000, 100));
    }

    // The tip that shows (a window of the toolkit's tip type), 0 when none does.
    unsigned long ShownTip()
    {
        const std::vector<unsigned long> tips = x.ShownWindowsOfType("_NET_WM_WINDOW_TYPE_TOOLTIP");
        return tips.empty() ? 0 : tips.back();
    }

    // A tip as it shows: its place in pixels of the window, its pixels and which of them its
    // shape shows (the others show what lies below: the window, painted in its own time).
    struct Tip {
        XRect place;
        std::vector<uint32_t> pixels;
        std::vector<bool> shown;
    };

    // The tip that shows, once the window's place and the tip's drawing have come to rest; false
    // when none shows.
    bool LookAtTip(unsigned long xid, Tip& look)
    {
        const unsigned long tip = ShownTip();
        XRect r, now;
        if (tip == 0)
            return false;
        const XRect w = x.RestingRect(xid, false, 300, 3000);
        if (!x.WaitQuiet(tip, 300, 3000) || !x.WindowRect(tip, r))
            return false;
        look.pixels = x.Pixels(r);
        look.shown.assign(look.pixels.size(), false);
        for (const XRect& part : x.ShapeRectangles(tip))
            for (int y = std::max(part.y, 0); y < std::min(part.Bottom(), r.height); ++y)
                for (int i = std::max(part.x, 0); i < std::min(part.Right(), r.width); ++i)
                    look.shown[size_t(y) * size_t(r.width) + size_t(i)] = true;
        look.place = XRect { r.x - w.x, r.y - w.y, r.width, r.height };
        return ShownTip() == tip && x.WindowRect(xid, now) && now.x == w.x && now.y == w.y
            && look.pixels.size() == size_t(r.width) * size_t(r.height);
    }

    // Serves the new scale to the program while the editor is open over the main window, and
    // waits until the editor has laid its buttons out anew; both windows then stay on the
    // screen. A screenshot of the screen is kept.
    void ChangeScale(unsigned long xid, unsigned long editor, int from, int to)
    {
        const XRect ok = DialogControls(s.rects, editor)[kOk];
        ASSERT_GT(ok.height, 0);
        ASSERT_TRUE(ServeScale(to));
        EXPECT_TRUE(WhileWorking([&] {
            const XRect now = DialogControls(s.rects, editor)[kOk];
            return std::abs(now.height * from - ok.height * to) <= 2 * std::max(from, to);
        })) << "the editor stayed as it was";
        Settled(xid);
        Settled(editor);
        for (unsigned long w : { xid, editor }) {
            XRect outer;
            EXPECT_TRUE(x.OuterFrame(w, outer) && outer.Inside(x.WorkArea()))
                << "window " << Text(outer) << " in the work area " << Text(x.WorkArea());
        }
        SaveScreenPng(
            x, x.Screen(), "scale-change-" + std::to_string(from) + "-to-" + std::to_string(to));
    }

    Session s;
    XServerView x;
    std::unique_ptr<Program> program;
    pid_t settings = 0;
};

// How long a test waits at most for the tip to show (it goes ten seconds after it showed).
constexpr int kTipWaitMs = 30000;

// The windows' sizes in points at the scale of 1: at 2 neither fits the screen of 2560 x 1440,
// and both are fitted to its work area, made lower.
constexpr int kMainWidth = 1200, kMainHeight = 760, kEditorWidth = 950, kEditorHeight = 760;

} // namespace

TEST_F(ScaleChange, WindowsAreLaidOutAsFreshOnes)
{
    if (!OnOwnScreen())
        return;

    // From 1 to 2: the windows are given their sizes at 1 and are not resized by the test after
    // the change (only moved to the screen's corner).
    ASSERT_TRUE(ServeScale(1)) << "xsettingsd did not take the display";
    unsigned long xid = Start();
    ASSERT_NE(xid, 0u);
    Settled(xid);
    LookAt(xid, kMainWidth, kMainHeight, false, true);
    unsigned long editor = OpenEditor(xid);
    ASSERT_NE(editor, 0u);
    LookAt(editor, kEditorWidth, kEditorHeight, true, true);
    ChangeScale(xid, editor, 1, 2);
    const Look editorTo2 = LookAt(editor, 0, 0, true, false);
    CloseDialog("Redigera etikettlayout");
    const Look mainTo2 = LookAt(xid, 0, 0, false, false);
    Quit(xid);

    // At 2 from the start, at the sizes the change left; then from 2 to 1.
    xid = Start();
    ASSERT_NE(xid, 0u);
    Settled(xid);
    const Look mainAt2 = LookAt(xid, mainTo2.window.width, mainTo2.window.height, false, true);
    editor = OpenEditor(xid);
    ASSERT_NE(editor, 0u);
    const Look editorAt2
        = LookAt(editor, editorTo2.window.width, editorTo2.window.height, true, true);
    ChangeScale(xid, editor, 2, 1);
    const Look editorTo1 = LookAt(editor, 0, 0, true, false);
    CloseDialog("Redigera etikettlayout");
    const Look mainTo1 = LookAt(xid, 0, 0, false, false);
    Quit(xid);

    // At 1 from the start.
    ASSERT_TRUE(ServeScale(1));
    xid = Start();
    ASSERT_NE(xid, 0u);
    Settled(xid);
    const Look mainAt1 = LookAt(xid, mainTo1.window.width, mainTo1.window.height, false, true);
    editor = OpenEditor(xid);
    ASSERT_NE(editor, 0u);
    const Look editorAt1
        = LookAt(editor, editorTo1.window.width, editorTo1.window.height, true, true);
    CloseDialog("Redigera etikettlayout");
    Quit(xid);

    // The change made the windows lower at 2.
    EXPECT_LT(mainTo2.window.height, 2 * kMainHeight);
    EXPECT_LT(editorTo2.window.height, 2 * kEditorHeight);
    ExpectSameLook(mainTo2, mainAt2, "main-1-to-2", MainRegions(mainAt2));
    ExpectSameLook(editorTo2, editorAt2, "editor-1-to-2", EditorRegions(editorAt2));
    ExpectSameLook(mainTo1, mainAt1, "main-2-to-1", MainRegions(mainAt1));
    ExpectSameLook(editorTo1, editorAt1, "editor-2-to-1", EditorRegions(editorAt1));
}

// "Om Vorantel" open over the main window: after 1 -> 2 its look is that of a box opened afresh
// at 2, and after 2 -> 1 again that of a fresh box at 1 (its size, the places of its controls,
// its pixels).
TEST_F(ScaleChange, AboutBoxIsLaidOutAsAFreshOne)
{
    if (!OnOwnScreen())
        return;
    ASSERT_TRUE(ServeScale(1)) << "xsettingsd did not take the display";
    unsigned long xid = 0;
    unsigned long about = StartWith(kAbout, xid);
    ASSERT_NE(about, 0u);
    const Look at1 = LookAt(about, 0, 0, true, false);
    // The box is laid out anew at each change: its controls take other places.
    auto changeTo = [&](int scale) {
        const auto before = DialogControls(s.rects, about);
        ASSERT_TRUE(ServeScale(scale));
        EXPECT_TRUE(WhileWorking([&] {
            const auto now = DialogControls(s.rects, about);
            return !now.empty() && now.begin()->second.width != before.begin()->second.width;
        })) << "the about box stayed as it was at "
            << scale;
        Settled(about);
        SaveScreenPng(x, x.Screen(), "scale-change-about-to-" + std::to_string(scale));
    };
    changeTo(2);
    const Look to2 = LookAt(about, 0, 0, true, false);
    changeTo(1);
    const Look to1 = LookAt(about, 0, 0, true, false);
    CloseDialog(kAbout);
    Quit(xid);

    ASSERT_TRUE(ServeScale(2));
    about = StartWith(kAbout, xid);
    ASSERT_NE(about, 0u);
    const Look at2 = LookAt(about, 0, 0, true, false);
    CloseDialog(kAbout);
    Quit(xid);

    // A fresh box at 2 is the one at 1 twice as large, its controls in the same places in
    // points (but for the rounding of places taken from the character cell at each scale).
    EXPECT_EQ(at2.window.width, 2 * at1.window.width);
    EXPECT_EQ(at2.window.height, 2 * at1.window.height);
    std::ostringstream moved;
    for (const auto& [part, r] : at1.parts) {
        const XRect q = at2.parts.count(part) ? at2.parts.at(part) : XRect {};
        if (std::abs(q.x - 2 * r.x) > 3 || std::abs(q.y - 2 * r.y) > 3
            || std::abs(q.width - 2 * r.width) > 3 || std::abs(q.height - 2 * r.height) > 3)
            moved << part << " " << Text(q) << " (at 1 " << Text(r) << "); ";
    }
    EXPECT_EQ(moved.str(), "");
    ExpectSameLook(to2, at2, "about-1-to-2", {});
    ExpectSameLook(to1, at1, "about-2-to-1", {});
}

// The print preview open across 1 -> 2 is painted whole at once: its page, its column of panels
// and its button row look as those of a preview opened at 2 at the same size.
TEST_F(ScaleChange, PrintPreviewIsPaintedWhole)
{
    if (!OnOwnScreen())
        return;
    ASSERT_TRUE(ServeScale(1)) << "xsettingsd did not take the display";
    unsigned long xid = 0;
    unsigned long preview = StartWith(kPreview, xid);
    ASSERT_NE(preview, 0u);
    LookAt(preview, 0, 0, true, false);
    const XRect ok = DialogControls(s.rects, preview)[kOk];
    ASSERT_GT(ok.height, 0);
    ASSERT_TRUE(ServeScale(2));
    EXPECT_TRUE(WhileWorking([&] {
        return std::abs(DialogControls(s.rects, preview)[kOk].height - 2 * ok.height) <= 4;
    })) << "the preview stayed as it was";
    Settled(preview);
    const Look to2 = LookAt(preview, 0, 0, true, false);
    SaveScreenPng(x, x.Screen(), "scale-change-preview-1-to-2");
    CloseDialog(kPreview);
    Quit(xid);

    preview = StartWith(kPreview, xid);
    ASSERT_NE(preview, 0u);
    const Look at2 = LookAt(preview, to2.window.width, to2.window.height, true, true);
    CloseDialog(kPreview);
    Quit(xid);

    // The column of panels right of the page (from the first panel's title bar), and the row of
    // buttons below them.
    const XRect panel = at2.parts.count("control-1001") ? at2.parts.at("control-1001") : XRect {};
    const XRect button = at2.parts.count("control-" + std::to_string(kOk))
        ? at2.parts.at("control-" + std::to_string(kOk))
        : XRect {};
    // A few more pixels may differ than elsewhere: GTK draws the focus ring of the panels' check
    // box no more once the scale has changed (about 1,100 pixels at 2), although the check box
    // keeps the focus and the window shows where the focus is.
    ExpectSameLook(to2, at2, "preview-1-to-2",
        { { "panels", XRect { panel.x, 0, at2.window.width - panel.x, button.y } },
            { "buttons", XRect { 0, button.y, at2.window.width, at2.window.height - button.y } } },
        5);
}

// A new project shows a tip below the toolbar's "Infogatext": changed from 1 to 2 while it shows,
// it goes with its item, to where a window started at 2 shows it, painted as that one is.
TEST_F(ScaleChange, TipFollowsItsItem)
{
    if (!OnOwnScreen())
        return;
    const std::vector<std::string> project { "-new", "cd" };
    ASSERT_TRUE(ServeScale(2)) << "xsettingsd did not take the display";
    unsigned long xid = Start(project);
    ASSERT_NE(xid, 0u);
    Tip fresh;
    ASSERT_TRUE(WaitFor([&] { return LookAtTip(xid, fresh); }, kTipWaitMs, 50)) << "no tip at 2";
    SaveScreenPng(x, x.Screen(), "scale-change-tip-at-2");
    Quit(xid);

    // The tip goes ten seconds after it showed, whatever the window does meanwhile: where it went
    // before it stood at its new place painted anew (the change took longer on a loaded
    // machine), it is shown again by a new start and the change made again.
    XRect before, window;
    Tip after;
    size_t differing = 0, drawn = 0;
    bool placed = false, followed = false, went = true;
    for (int attempt = 1; attempt <= 3 && !followed && went; ++attempt) {
        ASSERT_TRUE(ServeScale(1));
        xid = Start(project);
        ASSERT_NE(xid, 0u);
        // The change comes as soon as the tip shows.
        ASSERT_TRUE(WaitFor([&] { return ShownTip() != 0; }, kTipWaitMs, 20)) << "no tip at 1";
        const auto shown = Clock::now();
        XRect tip;
        if (x.WindowRect(ShownTip(), tip) && x.WindowRect(xid, window))
            before = XRect { tip.x - window.x, tip.y - window.y, tip.width, tip.height };
        ASSERT_TRUE(ServeScale(2));
        // It stands where the fresh one stands (a pixel or two off where places in points
        // round otherwise), painted as the fresh one (its text, its box): a few pixels may
        // differ where antialiasing rounds otherwise.
        auto painted = [&] {
            if (after.pixels.size() != fresh.pixels.size())
                return false;
            differing = drawn = 0;
            for (size_t i = 0; i < after.pixels.size(); ++i) {
                if (!after.shown[i] || !fresh.shown[i])
                    continue;
                ++drawn;
                for (int shift : { 0, 8, 16 })
                    if (std::abs(int((after.pixels[i] >> shift) & 0xff)
                            - int((fresh.pixels[i] >> shift) & 0xff))
                        > 24) {
                        ++differing;
                        break;
                    }
            }
            return drawn > 0 && differing <= drawn / 100;
        };
        went = false;
        WaitFor(
            [&] {
                placed = LookAtTip(xid, after) && after.place.width == fresh.place.width
                    && std::abs(after.place.x - fresh.place.x) <= 2
                    && std::abs(after.place.y - fresh.place.y) <= 2;
                followed = placed && painted();
                went = ShownTip() == 0 && Clock::now() - shown > std::chrono::seconds(11);
                return followed || went;
            },
            kTipWaitMs, 50);
        SaveScreenPng(x, x.Screen(), "scale-change-tip-1-to-2");
        std::cout << "attempt " << attempt << ": " << Ms(Clock::now() - shown)
                  << " ms after the tip showed it " << (followed ? "followed its item" : "")
                  << (went ? "had gone" : "") << std::endl;
        Quit(xid);
    }
    EXPECT_TRUE(placed) << "the tip stood at " << Text(after.place) << " of the window"
                        << (went ? " when it went" : "") << " (at 1 " << Text(before)
                        << "), a fresh window's at " << Text(fresh.place);
    EXPECT_TRUE(!placed || followed)
        << differing << " of the " << drawn << " pixels the tip shows differ from the fresh one's";
}

// --- the desktop's text size ---------------------------------------------------------------------

// The print preview open over the main window while the desktop's text goes from 96 to 192 dots
// per inch (Xft/DPI, as a desktop's text scaling changes it): the preview, the main window and a
// preview opened afterwards look as those of a program started at 192, at the same sizes (their
// parts in the same places, their pixels the same).
TEST_F(ScaleChange, TextSizeChangeLaysWindowsOutAsFreshOnes)
{
    if (!OnOwnScreen())
        return;
    ASSERT_TRUE(ServeDpi(96)) << "xsettingsd did not take the display";
    unsigned long xid = Start();
    ASSERT_NE(xid, 0u);
    Settled(xid);
    LookAt(xid, kMainWidth, kMainHeight, false, true);
    unsigned long preview = OpenDialog(xid, kPreview);
    ASSERT_NE(preview, 0u);
    LookAt(preview, 0, 0, true, false);
    const XRect ok = DialogControls(s.rects, preview)[kOk];
    ASSERT_GT(ok.height, 0);
    ASSERT_TRUE(ServeDpi(192));
    EXPECT_TRUE(WhileWorking([&] {
        return DialogControls(s.rects, preview)[kOk].height >= ok.height * 17 / 10;
    })) << "the preview stayed as it was";
    Settled(preview);
    SaveScreenPng(x, x.Screen(), "text-size-change-96-to-192");
    const Look changed = LookAt(preview, 0, 0, true, false);
    CloseDialog(kPreview);
    const Look mainChanged = LookAt(xid, 0, 0, false, false);
    preview = OpenDialog(xid, kPreview);
    ASSERT_NE(preview, 0u);
    const Look reopened = LookAt(preview, changed.window.width, changed.window.height, true, true);
    CloseDialog(kPreview);
    Quit(xid);

    // At 192 from the start.
    xid = Start();
    ASSERT_NE(xid, 0u);
    Settled(xid);
    const Look mainFresh
        = LookAt(xid, mainChanged.window.width, mainChanged.window.height, false, true);
    preview = OpenDialog(xid, kPreview);
    ASSERT_NE(preview, 0u);
    const Look fresh = LookAt(preview, changed.window.width, changed.window.height, true, true);
    CloseDialog(kPreview);
    Quit(xid);

    const XRect panel
        = fresh.parts.count("control-1001") ? fresh.parts.at("control-1001") : XRect {};
    const XRect button = fresh.parts.count("control-" + std::to_string(kOk))
        ? fresh.parts.at("control-" + std::to_string(kOk))
        : XRect {};
    const std::map<std::string, XRect> regions {
        { "panels", XRect { panel.x, 0, fresh.window.width - panel.x, button.y } },
        { "buttons", XRect { 0, button.y, fresh.window.width, fresh.window.height - button.y } }
    };
    // A few more pixels may differ than elsewhere: GTK places the text of a number field made
    // before the change some pixels higher than in one made at the new resolution (about 4,200
    // pixels here), in the same font and the field in the same place.
    ExpectSameLook(changed, fresh, "text-preview-96-to-192", regions, 9);
    ExpectSameLook(reopened, fresh, "text-preview-opened-after", regions, 5);
    ExpectSameLook(mainChanged, mainFresh, "text-main-96-to-192", MainRegions(mainFresh));
}

namespace {

// The heights of the runs of rows that hold text in the region (pixels of the window), from the
// top: a row holds text where it has a dark pixel (light ones for light text on a dark bar).
// Lines down the region (borders, separators) are left out.
std::vector<int> TextRows(const Look& look, XRect r, bool light = false)
{
    r.width = std::min(r.width, look.window.width - r.x);
    r.height = std::min(r.height, look.window.height - r.y);
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0)
        return {};
    auto ink = [&](int x, int y) {
        const uint32_t p
            = look.pixels[size_t(r.y + y) * size_t(look.window.width) + size_t(r.x + x)];
        const int luma
            = (299 * int((p >> 16) & 255) + 587 * int((p >> 8) & 255) + 114 * int(p & 255)) / 1000;
        return light ? luma > 220 : luma < 100;
    };
    std::vector<bool> line(size_t(r.width));
    for (int x = 0; x < r.width; ++x) {
        int n = 0;
        for (int y = 0; y < r.height; ++y)
            n += ink(x, y);
        line[size_t(x)] = n * 10 >= r.height * 9;
    }
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y <= r.height; ++y) {
        int n = 0, columns = 0;
        for (int x = 0; y < r.height && x < r.width; ++x)
            if (!line[size_t(x)]) {
                ++columns;
                n += ink(x, y);
            }
        if (n > 0 && n * 10 < columns * 9) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

int Tallest(const std::vector<int>& runs)
{
    return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
}

} // namespace

// The painted controls' texts at a larger text from the start (GDK_DPI_SCALE 2.0, Xft/DPI 192)
// are as much larger as the rest of the interface's: the toolbar's tab names and labels, the
// design tabs, the panels' title bars, the welcome dialog's choices, the label-layout editor's
// toolbar labels and page tabs. Each is measured on the screen, the height of its text in pixels.
TEST_F(ScaleChange, PaintedTextsFollowTheTextSize)
{
    if (!OnOwnScreen())
        return;
    struct Setting {
        const char* name;
        int dpi;
        const char* dpiScale;
    };
    const Setting settings[] = { { "1.0", 96, "1.0" }, { "GDK_DPI_SCALE 2.0", 96, "2.0" },
        { "Xft/DPI 192", 192, "1.0" } };
    std::map<std::string, std::map<std::string, int>> heights;
    for (const Setting& setting : settings) {
        ASSERT_TRUE(ServeDpi(setting.dpi)) << "xsettingsd did not take the display";
        s.Set("GDK_DPI_SCALE", setting.dpiScale);
        std::map<std::string, int>& h = heights[setting.name];
        const std::string shot
            = std::string("text-size-") + (setting.dpi == 192 ? "xft-192" : setting.dpiScale);

        // The welcome dialog of a start without a project.
        LUserSettingSetString("Settings", "WelcomeDialogShow", "1");
        unlink((s.rects + ".dialog").c_str());
        program = std::make_unique<Program>(std::vector<std::string> {}, s.Capture("vorantel"));
        const unsigned long welcome = WaitDialogWindow(s.rects, "Välkommen till Vorantel", 20000);
        LUserSettingSetString("Settings", "WelcomeDialogShow", "0");
        ASSERT_NE(welcome, 0u);
        Look choices = LookAt(welcome, 0, 0, true, false);
        SaveScreenPng(x, x.Screen(), shot + "-welcome");
        for (int id : { 200, 201, 202 })
            h["welcome choice " + std::to_string(id - 199)]
                = Tallest(TextRows(choices, choices.parts["control-" + std::to_string(id)]));
        Keys("Escape");
        EXPECT_TRUE(WaitFor([&] { return !WindowShows("Välkommen till Vorantel"); }, 5000, 100));
        Quit(WaitMainWindow(20000));

        // The main window of a project, and the label-layout editor over it.
        unsigned long xid = Start();
        ASSERT_NE(xid, 0u);
        Settled(xid);
        const Look main = LookAt(xid, 0, 0, false, false);
        SaveScreenPng(x, x.Screen(), shot + "-main");
        // The toolbar's buttons are not in the window's own list (they are placed as it paints);
        // the rectangle file has them.
        std::map<std::string, XRect> parts = main.parts;
        parts.merge(Rectangles<XRect>(s.rects));
        auto part = [&](const std::string& name) {
            XRect r = parts.count(name) ? parts.at(name) : XRect {};
            r.x -= main.window.x;
            r.y -= main.window.y;
            return r;
        };
        const XRect client = part("client"), item = part("tool-1005"), canvas = part("canvas"),
                    viewer = part("viewer"), strip = part("tabstrip");
        // The tabs' names above the buttons, left of the share bar; a button's label below its
        // icon; the first panel's title bar beside the design tabs.
        h["toolbar tabs"] = Tallest(
            TextRows(main, XRect { client.x, client.y, client.width / 2, item.y - client.y }));
        const std::vector<int> label = TextRows(main, item);
        h["toolbar label"] = label.empty() ? 0 : label.back();
        h["design tab"] = Tallest(TextRows(main, part("designtab-0")));
        h["panel title"] = Tallest(TextRows(main,
            XRect { canvas.Right(), viewer.y + 1, viewer.Right() - canvas.Right(),
                strip.height * 3 / 4 },
            true));
        const unsigned long editor = OpenEditor(xid);
        ASSERT_NE(editor, 0u);
        Look edit = LookAt(editor, 0, 0, true, false);
        SaveScreenPng(x, x.Screen(), shot + "-editor");
        const XRect tabs = edit.parts["control-1009"];
        const std::vector<int> labels
            = TextRows(edit, XRect { 0, 0, edit.window.width / 2, tabs.y });
        h["editor toolbar label"] = labels.empty() ? 0 : labels.back();
        h["editor page tab"] = Tallest(TextRows(edit, tabs));
        CloseDialog("Redigera etikettlayout");
        Quit(xid);
    }
    s.Set("GDK_DPI_SCALE", "1.0");

    for (const auto& [name, h] : heights) {
        std::cout << "text heights at " << name << ":";
        for (const auto& [control, height] : h)
            std::cout << " " << control << " " << height << ";";
        std::cout << std::endl;
    }
    // Twice the text: each text at least 1.6 times as high (the glyphs' pixels round).
    for (const char* larger : { "GDK_DPI_SCALE 2.0", "Xft/DPI 192" })
        for (const auto& [control, height] : heights["1.0"]) {
            EXPECT_GT(height, 4) << control << " at 1.0";
            EXPECT_GE(heights[larger][control] * 10, height * 16)
                << control << " at " << larger << ": " << heights[larger][control]
                << " pixels, at 1.0 " << height;
        }
}

// --- every window at a live change of the text size ----------------------------------------------

namespace {

// The windows the program opens, each opened as a person opens it from the main window.
enum class Opened {
    Main, // the main window of a new project
    Welcome, // "Välkommen till Vorantel", at a start without a project
    Warning, // the alert before the label-layout editor
    SelectLayout, // "Välj etikettlayout" (Ctrl+N)
    Stationery, // "Välj mallar", from "Välj etikettlayout"
    Editor, // "Redigera etikettlayout" (Ctrl+E, through the warning)
    Preview, // "Förhandsgranska" (Ctrl+P)
    Options, // "Vorantel Inställningar" (Ctrl+Shift+O)
    About, // "Om Vorantel" (the first menu's first item)
    Clipart, // "ZOR Clipart-bibliotek" (the toolbar's "Lägg till Clipart")
    Frames, // "ZOR-rambibliotek" (the toolbar's frames)
    Suite, // "ZOR-programpaket" (the toolbar's "ZOR-Paket")
    Menus, // the menu bar's first two menus
};

struct WindowCase {
    Opened window;
    const char* name;
    const char* title; // the dialog's title; "" for the others
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

// The window's size and the places of its parts (pixels of the window), or the menus' sizes.
struct Shape {
    XRect window;
    std::map<std::string, XRect> parts;
};

// Whether two places differ by a few pixels at most.
bool Near(const XRect& p, const XRect& q)
{
    return std::abs(p.x - q.x) <= 3 && std::abs(p.y - q.y) <= 3 && std::abs(p.width - q.width) <= 3
        && std::abs(p.height - q.height) <= 3;
}

// What differs between a window and the fresh one beyond a few pixels ("" when nothing): its
// size, and the places of its parts (of those it has, with partsToo of all the fresh one has).
std::string ShapeDifferences(const Shape& a, const Shape& fresh, bool partsToo = true)
{
    std::ostringstream out;
    if (std::abs(a.window.width - fresh.window.width) > 3
        || std::abs(a.window.height - fresh.window.height) > 3)
        out << "window " << a.window.width << "x" << a.window.height << " (fresh "
            << fresh.window.width << "x" << fresh.window.height << "); ";
    for (const auto& [part, r] : fresh.parts) {
        auto it = a.parts.find(part);
        if (it == a.parts.end()) {
            if (partsToo)
                out << part << " missing; ";
        } else if (!Near(it->second, r))
            out << part << " " << Text(it->second) << " (fresh " << Text(r) << "); ";
    }
    for (const auto& [part, r] : a.parts)
        if (!fresh.parts.count(part))
            out << part << " " << Text(r) << " (not in the fresh window); ";
    return out.str();
}

} // namespace

class EveryWindow : public ScaleChange, public ::testing::WithParamInterface<WindowCase> {
protected:
    Opened Kind() const { return GetParam().window; }
    std::string Title() const { return GetParam().title; }
    // Whether the window can be opened again while the program runs.
    bool Reopens() const { return Kind() != Opened::Main && Kind() != Opened::Welcome; }

    // The program at the text size the display has, with a new project: its main window. A
    // start without a project shows the welcome dialog first: the main window is looked for once
    // it has gone (Quit).
    void StartProgram()
    {
        // What an earlier start stored of its windows is forgotten: this one is a fresh one.
        for (const char* section : { "MainWindow", "LabelLayoutEditor", "PrintPreviewDialog",
                 "StationerySelectDialog", "ClipartDialog" })
            for (const char* key : { "Maximized", "X", "Y", "Width", "Height" })
                LUserSettingDeleteItem(section, key);
        // The libraries of pictures and frames are served on 127.0.0.1.
        if ((Kind() == Opened::Clipart || Kind() == Opened::Frames) && !fLibrary) {
            fLibrary = std::make_unique<cliparttest::Library>();
            fLibrary->Standard("clipart");
            fLibrary->Standard("Frames");
        }
        fMain = 0;
        if (Kind() != Opened::Welcome) {
            fMain = Start({ "-new", "cd" });
            ASSERT_NE(fMain, 0u) << "no main window";
            return;
        }
        LUserSettingSetString("Settings", "WelcomeDialogShow", "1");
        unlink((s.rects + ".dialog").c_str());
        program = std::make_unique<Program>(std::vector<std::string> {}, s.Capture("vorantel"));
    }

    // Closes the window, and ends the program.
    void CloseAndQuit()
    {
        CloseWindow();
        if (fMain == 0)
            fMain = WaitMainWindow(20000);
        Quit(fMain);
    }

    // Clicks the main window's toolbar item (its rectangle file's "tool-<command>"). The toolbar
    // places its buttons as it paints, and until it has painted after a change of the text size
    // the file names them where they were (in the toolbar's new place): a button clicked once at
    // that text size is clicked again once the file names it where it was then, within a few
    // pixels (on a busy machine the toolbar is painted well after the setting came).
    void ClickTool(unsigned long xid, const std::string& tool)
    {
        fLastClick = tool;
        if (fToolPlaces[servedDpi].count(tool) == 1) {
            const XRect then = fToolPlaces[servedDpi].at(tool);
            fLastClick += " (before at " + Text(then) + ")";
            const bool came = WhileWorking([&] {
                const auto parts = Rectangles<XRect>(s.rects);
                return parts.count(tool) == 1 && Near(parts.at(tool), then);
            });
            fLastClick += came ? "" : " (not there again)";
        }
        const auto parts = Rectangles<XRect>(s.rects);
        ASSERT_EQ(parts.count(tool), 1u) << tool;
        const XRect r = parts.at(tool);
        fLastClick += " clicked at " + Text(r);
        fToolPlaces[servedDpi][tool] = r;
        Drive(xid, MoveWords(r.x + r.width / 2, r.y + r.height / 2) + "click 1");
    }

    // The alert that shows: the program's window that holds its first button.
    unsigned long AlertWindow()
    {
        std::ifstream in(s.rects + ".alert");
        std::string word, label;
        XRect b;
        if (!(in >> word >> label >> b.x >> b.y >> b.width >> b.height))
            return 0;
        for (const std::string& id :
            Lines(Shell("xdotool search --onlyvisible --classname '^vorantel$' 2>/dev/null"))) {
            XRect w;
            if (x.WindowRect(std::stoul(id), w) && b.Inside(w) && std::stoul(id) != fMain)
                return std::stoul(id);
        }
        return 0;
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                out.push_back(line);
        return out;
    }

    // The menus that show, from the bottom up; the one that shows (0 when none, or more than
    // one, do).
    std::vector<unsigned long> ShownMenus()
    {
        std::vector<unsigned long> menus
            = x.ShownWindowsOfType("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
        for (unsigned long m : x.ShownWindowsOfType("_NET_WM_WINDOW_TYPE_POPUP_MENU"))
            menus.push_back(m);
        return menus;
    }
    unsigned long ShownMenu()
    {
        const std::vector<unsigned long> menus = ShownMenus();
        return menus.size() == 1 ? menus.front() : 0;
    }

    // Opens the window over the main window; the window to look at (the first menu for the
    // menus, after the second has shown once), 0 when it did not show.
    unsigned long Open(unsigned long xid)
    {
        if (Kind() == Opened::Welcome)
            return DialogShown(Title());
        unlink((s.rects + ".dialog").c_str());
        ForgetAlert(s.rects);
        x.WaitSettled(xid);
        switch (Kind()) {
        case Opened::Main:
            // The main window keeps its size at another text size (its size is stored and given
            // back at the next start, as the user's): it is given the size a program started at
            // 192 gives it, as a person gives it a size.
            if (fMainSize.width > 0)
                WaitFor(
                    [&] {
                        const XRect now = Settled(xid);
                        if (now.width == fMainSize.width && now.height == fMainSize.height)
                            return true;
                        Shell("xdotool windowsize " + std::to_string(xid) + " "
                            + std::to_string(fMainSize.width) + " "
                            + std::to_string(fMainSize.height) + " 2>/dev/null");
                        return false;
                    },
                    15000, 100);
            return xid;
        case Opened::Welcome:
            return xid;
        case Opened::Warning:
            KeysTo(xid, "ctrl+e");
            WhileWorking([&] { return AlertWindow() != 0; });
            return AlertWindow();
        case Opened::Editor:
            return OpenEditor(xid);
        case Opened::About:
        case Opened::Preview:
            return OpenDialog(xid, Title());
        case Opened::SelectLayout:
        case Opened::Stationery: {
            KeysTo(xid, "ctrl+n");
            const unsigned long select = DialogShown("Välj etikettlayout");
            if (Kind() == Opened::SelectLayout || select == 0)
                return select;
            // "Välj mallar...".
            x.WaitSettled(select);
            const XRect link = DialogControls(s.rects, select)[1007];
            XRect w;
            x.WindowRect(select, w);
            unlink((s.rects + ".dialog").c_str());
            Drive(select,
                MoveWords(w.x + link.x + link.width / 2, w.y + link.y + link.height / 2)
                    + "click 1");
            return DialogShown(Title());
        }
        case Opened::Options:
            KeysTo(xid, "ctrl+shift+o");
            return DialogShown(Title());
        case Opened::Clipart:
        case Opened::Frames:
            ClickTool(xid, Kind() == Opened::Clipart ? "tool-1022" : "tool-1023");
            return DialogShown(Title());
        case Opened::Suite:
            ClickTool(xid, "tool-98");
            return DialogShown(Title());
        case Opened::Menus: {
            // Both menus shown once before they are looked at: GTK keeps what it measured then.
            KeysTo(xid, "F10");
            unsigned long first = 0;
            WaitFor([&] { return (first = ShownMenu()) != 0; }, 5000, 50);
            Keys("Right");
            WaitFor([&] { return ShownMenu() != first && ShownMenu() != 0; }, 5000, 50);
            Keys("Left");
            WaitFor([&] { return ShownMenu() == first; }, 5000, 50);
            return ShownMenu() == first ? first : 0;
        }
        }
        return 0;
    }

    // Closes what Open opened (the main window stays).
    void CloseWindow()
    {
        switch (Kind()) {
        case Opened::Main:
            return;
        case Opened::Menus:
            Keys("Escape Escape");
            EXPECT_TRUE(WaitFor([&] { return ShownMenus().empty(); }, 5000, 100));
            return;
        case Opened::Warning:
            // Its one answer opens the editor.
            Keys("Return");
            EXPECT_NE(DialogShown("Redigera etikettlayout"), 0u);
            CloseDialog("Redigera etikettlayout");
            return;
        case Opened::Stationery:
            CloseDialog(Title());
            CloseDialog("Välj etikettlayout");
            return;
        default:
            CloseDialog(Title());
        }
    }

    // The window's shape now; for the menus, the first menu's and the second's (shown by a move
    // to it and back).
    Shape ShapeNow(unsigned long xid, bool resting)
    {
        Shape shape;
        x.WindowRect(xid, shape.window);
        switch (Kind()) {
        case Opened::Warning:
            break;
        case Opened::Options:
            // Its tabs (the places its rectangle file gives its pages' controls in a window just
            // opened are those before GTK put the pages below the tabs).
            for (const auto& [index, r] : DialogTabs(s.rects, xid))
                shape.parts["tab-" + std::to_string(index)] = r;
            break;
        case Opened::Menus: {
            if (!resting)
                break;
            Keys("Right");
            unsigned long menu = 0;
            WaitFor([&] { return (menu = ShownMenu()) != xid && menu != 0; }, 5000, 50);
            XRect second;
            if (menu != xid && menu != 0 && x.WindowRect(menu, second))
                shape.parts["second menu"] = XRect { 0, 0, second.width, second.height };
            Keys("Left");
            WaitFor([&] { return ShownMenu() == xid; }, 5000, 50);
            break;
        }
        case Opened::Main:
            // Parts of the main window are places on the screen.
            for (auto& [name, r] : resting ? RestingParts(xid, false) : Parts(xid, false))
                shape.parts[name]
                    = XRect { r.x - shape.window.x, r.y - shape.window.y, r.width, r.height };
            break;
        default:
            shape.parts = resting ? RestingParts(xid, true) : Parts(xid, true);
        }
        if (resting)
            shape.window = Settled(xid);
        shape.window.x = shape.window.y = 0;
        return shape;
    }

    // The window's shape once the program has laid it out as the fresh one (as long as it works
    // towards it); what differs then ("" when nothing).
    std::string Follows(unsigned long xid, const Shape& fresh, const std::string& when)
    {
        WhileWorking([&] { return ShapeDifferences(ShapeNow(xid, false), fresh, false).empty(); });
        // Its screenshot once it and the main window below it have been painted.
        x.WaitSettled(xid);
        if (fMain != 0 && fMain != xid)
            x.WaitSettled(fMain);
        SaveScreenPng(x, x.Screen(), "text-size-" + std::string(GetParam().name) + "-" + when);
        const Shape now = ShapeNow(xid, true);
        std::cout << GetParam().name << " " << when << ": " << now.window.width << "x"
                  << now.window.height << " (fresh " << fresh.window.width << "x"
                  << fresh.window.height << ")" << std::endl;
        const std::string wrong = ShapeDifferences(now, fresh);
        return wrong.empty() ? "" : when + ": " + wrong;
    }

    unsigned long fMain = 0;
    // The last toolbar button clicked, where, and where it was before (told when no window came).
    std::string fLastClick;
    // Where each toolbar button clicked was, by the text size served then.
    std::map<int, std::map<std::string, XRect>> fToolPlaces;
    XRect fMainSize; // the main window's size in the program started at 192
    std::unique_ptr<cliparttest::Library> fLibrary;
};

// Each window the program opens, open while the desktop's text goes from 96 to 192 dots per inch
// and back, and opened again after each change, has the size and the layout of the same window
// in a program started at that text size (its parts within a few pixels): a window the user did
// not resize follows the text both ways, stores no size of its own, and a menu is measured anew.
TEST_P(EveryWindow, FollowsTheTextSizeAsAFreshOne)
{
    if (!OnOwnScreen())
        return;
    // The window in a program started at 192.
    ASSERT_TRUE(ServeDpi(192)) << "xsettingsd did not take the display";
    StartProgram();
    unsigned long window = Open(fMain);
    ASSERT_NE(window, 0u) << "no window at 192";
    const Shape at192 = ShapeNow(window, true);
    SaveScreenPng(x, x.Screen(), "text-size-" + std::string(GetParam().name) + "-fresh-192");
    CloseAndQuit();
    if (Kind() == Opened::Main)
        fMainSize = at192.window;

    // Started at 96, the window open while the text changes to 192 and back, then opened again
    // at 96 and at 192.
    ASSERT_TRUE(ServeDpi(96));
    StartProgram();
    window = Open(fMain);
    ASSERT_NE(window, 0u) << "no window at 96";
    const Shape at96 = ShapeNow(window, true);
    std::string wrong;
    ASSERT_TRUE(ServeDpi(192));
    wrong += Follows(window, at192, "96-to-192");
    ASSERT_TRUE(ServeDpi(96));
    wrong += Follows(window, at96, "192-to-96");
    if (Reopens()) {
        CloseWindow();
        window = Open(fMain);
        ASSERT_NE(window, 0u) << "no window opened again at 96: " << fLastClick;
        wrong += Follows(window, at96, "opened-at-96");
        CloseWindow();
        ASSERT_TRUE(ServeDpi(192));
        window = Open(fMain);
        ASSERT_NE(window, 0u) << "no window opened again at 192: " << fLastClick;
        wrong += Follows(window, at192, "opened-at-192");
    }
    CloseAndQuit();
    EXPECT_EQ(wrong, "") << "at 96 " << Text(at96.window) << ", at 192 " << Text(at192.window);
}

INSTANTIATE_TEST_SUITE_P(TextSizeChange, EveryWindow,
    ::testing::Values(WindowCase { Opened::Main, "Main", "" },
        WindowCase { Opened::Welcome, "Welcome", "Välkommen till Vorantel" },
        WindowCase { Opened::Warning, "Warning", "" },
        WindowCase { Opened::SelectLayout, "SelectLayout", "Välj etikettlayout" },
        WindowCase { Opened::Stationery, "Stationery", "Välj mallar" },
        WindowCase { Opened::Editor, "Editor", "Redigera etikettlayout" },
        WindowCase { Opened::Preview, "Preview", "Förhandsgranska" },
        WindowCase { Opened::Options, "Options", "Vorantel Inställningar" },
        WindowCase { Opened::About, "About", "Om Vorantel" },
        WindowCase { Opened::Clipart, "Clipart", "ZOR Clipart-bibliotek" },
        WindowCase { Opened::Frames, "Frames", "ZOR-rambibliotek" },
        WindowCase { Opened::Suite, "Suite", "ZOR-programpaket" },
        WindowCase { Opened::Menus, "Menus", "" }),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// The label-layout editor given a size by the user at 96: at 192 it is as large as its smallest
// size there (which is larger), back at 96 it has the user's size again, and it opens at that size
// once closed: the user's size is kept and stored, what the text made of it is not.
TEST_F(ScaleChange, ASizeTheUserGaveComesBackAndIsStored)
{
    if (!OnOwnScreen())
        return;
    ASSERT_TRUE(ServeDpi(96)) << "xsettingsd did not take the display";
    const unsigned long xid = Start({ "-new", "cd" });
    ASSERT_NE(xid, 0u);
    unsigned long editor = OpenEditor(xid);
    ASSERT_NE(editor, 0u);
    // The user's size: larger than the editor's own at 96, smaller than its smallest at 192.
    LookAt(editor, 1100, 800, true, true);
    auto sized = [&](int width, int height) {
        return WhileWorking([&] {
            const XRect now = Settled(editor);
            return now.width == width && now.height == height;
        });
    };
    ASSERT_TRUE(ServeDpi(192));
    EXPECT_TRUE(WhileWorking([&] { return Settled(editor).width > 1100; }))
        << "the editor did not grow to its smallest size at 192";
    SaveScreenPng(x, x.Screen(), "text-size-users-editor-at-192");
    ASSERT_TRUE(ServeDpi(96));
    EXPECT_TRUE(sized(1100, 800)) << "back at 96 " << Text(Settled(editor));
    CloseDialog("Redigera etikettlayout");
    editor = OpenEditor(xid);
    ASSERT_NE(editor, 0u);
    EXPECT_TRUE(sized(1100, 800)) << "opened again " << Text(Settled(editor));
    CloseDialog("Redigera etikettlayout");
    Quit(xid);
}

// --- sizes the screen or the window manager gave
// --------------------------------------------------

class KeptSizes : public EveryWindow {
protected:
    // The settings section the dialog keeps its place and size under.
    const char* Section() const
    {
        return Kind() == Opened::Editor ? "LabelLayoutEditor"
            : Kind() == Opened::Preview ? "PrintPreviewDialog"
                                        : "StationerySelectDialog";
    }

    // What the program stored of the dialog's size ("" when nothing).
    std::string Stored() const
    {
        std::string out;
        for (const char* key : { "Width", "Height" })
            if (LUserSettingTestExists(Section(), key))
                out += std::string(key) + "="
                    + std::to_string(LUserSettingGet<int>(Section(), key, 0)) + " ";
        if (LUserSettingGet<int>(Section(), "Maximized", 0) != 0)
            out += "Maximized=1";
        return out;
    }

    // The text size served, and the dialog laid out for it (its controls moved).
    void TextSizeTaken(unsigned long window, int dpi)
    {
        const Shape before = ShapeNow(window, true);
        ASSERT_TRUE(ServeDpi(dpi));
        auto changed
            = [&] { return ShapeDifferences(ShapeNow(window, false), before, false) != ""; };
        EXPECT_TRUE(WhileWorking(changed)) << "the dialog stayed as it was at " << dpi;
        const Shape now = ShapeNow(window, true);
        SaveScreenPng(x, x.Screen(), Shot(std::to_string(dpi)));
        std::cout << GetParam().name << " at " << dpi << ": " << Text(now.window) << std::endl;
    }

    std::string Shot(const std::string& when) const
    {
        return "kept-sizes-" + std::string(GetParam().name) + "-" + Manager() + "-" + when;
    }
    // Whether the window manager shows the window maximised.
    static bool Maximized(unsigned long window)
    {
        return Shell("timeout 10 xprop -id " + std::to_string(window) + " _NET_WM_STATE")
                   .find("_NET_WM_STATE_MAXIMIZED_VERT")
            != std::string::npos;
    }
    static std::string Manager()
    {
        const char* wm = std::getenv("VT_WINDOW_MANAGER");
        return wm && std::string(wm) == "xfwm4" ? "xfwm4" : "openbox";
    }
};

// The dialogs that keep a size the user gives them, on a screen of 1600 x 1000 under a window
// manager: xfwm4, which maximises a window as large as the screen as it shows it (openbox in the
// run under VT_WINDOW_MANAGER). Left open while the text goes 96 -> 144 -> 192 -> 96, a dialog is
// fitted to the screen at the larger sizes (openbox tells the size asked before the fit once more
// after it), and back at 96 has the size and layout of one opened at 96; opened at 192 it is as
// large as the screen (xfwm4 maximises it), and back at 96 the same. Neither the fit nor the
// window manager's maximising is the user's: nothing of the size is stored, and the dialog opens
// again at 96 at its own size, not maximised. Maximised by the user, it opens maximised again.
// The preview resized by the user at 96, opened at 192 (fitted to the screen) and closed
// untouched, keeps the user's size stored and opens at it at 96.
TEST_P(KeptSizes, OnlyTheUsersSizeIsStored)
{
    const bool openbox = std::getenv("VT_WINDOW_MANAGER") != nullptr;
    if (!ownscreen::RunOnScreen("1600x1000", openbox ? ownscreen::kOpenbox : ownscreen::kXfwm4))
        return;
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(x.HasWindowManager()) << Manager() << " did not start";
    ASSERT_TRUE(ServeDpi(96)) << "xsettingsd did not take the display";
    StartProgram();
    unsigned long window = Open(fMain);
    ASSERT_NE(window, 0u) << "no dialog at 96";
    const Shape at96 = ShapeNow(window, true);
    std::cout << GetParam().name << " at 96: " << Text(at96.window) << std::endl;
    TextSizeTaken(window, 144);
    TextSizeTaken(window, 192);
    ASSERT_TRUE(ServeDpi(96));
    std::string wrong = Follows(window, at96, "192-to-96-" + Manager());
    CloseWindow();
    window = Open(fMain);
    ASSERT_NE(window, 0u) << "no dialog opened again at 96";
    wrong += Follows(window, at96, "opened-again-at-96-" + Manager());
    CloseAndQuit();
    const std::string afterChanges = Stored();

    // Opened at 192 (xfwm4 maximises it), the text back at 96 while it is open; closed and
    // opened again at 96.
    ASSERT_TRUE(ServeDpi(192));
    StartProgram();
    window = Open(fMain);
    ASSERT_NE(window, 0u) << "no dialog at 192";
    SaveScreenPng(x, x.Screen(), Shot("opened-at-192"));
    std::cout << GetParam().name << " opened at 192: " << Text(Settled(window))
              << (Maximized(window) ? ", maximised" : "") << std::endl;
    ASSERT_TRUE(ServeDpi(96));
    wrong += Follows(window, at96, "opened-at-192-to-96-" + Manager());
    CloseWindow();
    window = Open(fMain);
    ASSERT_NE(window, 0u) << "no dialog at 96 after 192";
    wrong += Follows(window, at96, "opened-at-96-after-192-" + Manager());
    CloseAndQuit();
    EXPECT_EQ(wrong, "") << "at 96 " << Text(at96.window);
    EXPECT_EQ(afterChanges, "") << "stored after 96 -> 144 -> 192 -> 96";
    EXPECT_EQ(Stored(), "") << "stored after it was opened at 192";

    // Maximised by the user (through the window manager), it opens maximised again.
    StartProgram();
    window = Open(fMain);
    ASSERT_NE(window, 0u);
    x.SetMaximized(window, true);
    EXPECT_TRUE(WaitFor([&] { return Maximized(window); }, 8000, 100)) << "not maximised";
    CloseWindow();
    window = Open(fMain);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(WaitFor([&] { return Maximized(window); }, 8000, 100))
        << "the maximised state the user chose was not kept";
    x.SetMaximized(window, false);
    if (Kind() == Opened::Preview) {
        const int width = at96.window.width + 60, height = at96.window.height + 40;
        auto users = [&] {
            const XRect now = Settled(window);
            return now.width == width && now.height == height;
        };
        EXPECT_TRUE(WaitFor([&] { return !Maximized(window); }, 8000, 100));
        Shell("timeout 10 xdotool windowsize " + std::to_string(window) + " "
            + std::to_string(width) + " " + std::to_string(height));
        EXPECT_TRUE(WhileWorking(users)) << "not resized to " << width << "x" << height;
        CloseWindow();
        const std::string stored = Stored();
        ASSERT_TRUE(ServeDpi(192));
        window = Open(fMain);
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(WhileWorking([&] { return !users(); })) << "not larger at 192";
        std::cout << "the user's " << width << "x" << height << " (" << stored
                  << ") opened at 192: " << Text(Settled(window)) << std::endl;
        CloseWindow();
        EXPECT_EQ(Stored(), stored) << "stored after it was opened at 192 and closed untouched";
        ASSERT_TRUE(ServeDpi(96));
        window = Open(fMain);
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(WhileWorking(users)) << "at 96 again: " << Text(Settled(window));
    }
    CloseAndQuit();
}

INSTANTIATE_TEST_SUITE_P(TextSizeChange, KeptSizes,
    ::testing::Values(WindowCase { Opened::Editor, "Editor", "Redigera etikettlayout" },
        WindowCase { Opened::Preview, "Preview", "Förhandsgranska" },
        WindowCase { Opened::Stationery, "Stationery", "Välj mallar" }),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });
