// Windows of the built `vorantel` destroyed by another program (`xdotool windowclose`, as other
// tools and window managers do) over an edit. A menu of the menu bar and a pull-down list's menu
// so destroyed while they show are closed as Escape closes them, and drop down again. The print
// preview, "Vorantel Inställningar" and the label-layout editor are answered as their close buttons
// answer them: the program goes on, its main window takes the keys again and still has the edit
// (Ctrl+S writes it), and a unit chosen in "Vorantel Inställningar" and the disc moved in the
// preview are taken back as their closes take them back. The welcome dialog of a start without a
// project is answered as its close is too (no project). The main window itself so destroyed ends
// the program with status 0, the edit
// autosaved and offered at the next start. No refusal of the display ends the program (GDK's own
// handler would end it with status 1). Screenshots are kept in <build>/e2e-destroyed-windows.
//
// VT_WINDOW_MANAGER: runs a second time with openbox managing the windows.
// VT_WINDOW_MANAGER_TESTS=-DestroyedMenu.*: no window manager handles a menu.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
#include "app/VTAutoSaveFiles.h"
#include "app/VTLabelLayout.h"
#include "lfw/gen/LUserSettings.h"
#include "support/E2eSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// After the test framework and the program's headers: Xlib's names would stand for numbers in
// them.
#include "support/DialogRectangles.h"
#include "support/XServerView.h"

using namespace e2e;

namespace {

const char* const kShots = "e2e-destroyed-windows";

// Destroys the X window as `xdotool windowclose` does (XDestroyWindow).
void DestroyFromOutside(unsigned long window)
{
    Shell("timeout 10 xdotool windowclose " + std::to_string(window) + " 2>/dev/null");
}

struct Dialog {
    const char* name; // of the test
    const char* title;
    const char* keys; // that open it over the main window; null: the welcome dialog at start
    bool warned; // a warning comes first, answered with Return
    bool unitChosen; // "Inches" is chosen in it before it is destroyed
    int movedBy; // the control clicked to move the disc before it is destroyed, or 0
};

const Dialog kDialogs[] = {
    { "Preview", "Förhandsgranska", "ctrl+p", false, false, 1005 },
    { "Options", "Vorantel Inställningar", "ctrl+shift+o", false, true, 0 },
    { "LayoutEditor", "Redigera etikettlayout", "ctrl+e", true, false, 0 },
    { "Welcome", "Välkommen till Vorantel", nullptr, false, false, 0 },
};

// Where the saved project's label layout puts the centres of its pages' positions (mm).
std::vector<std::pair<float, float>> SavedPlaces(const std::string& path)
{
    VTProject project;
    VTProjectLoad record;
    record.project = &project;
    std::snprintf(record.path, sizeof record.path, "%s", path.c_str());
    LProcessInterfaceVoid quiet;
    EXPECT_EQ(Process(quiet, record), LProcessResultSuccess) << path;
    std::vector<std::pair<float, float>> places;
    if (const VTLabelLayout* layout = project.GetLabelLayout())
        for (const VTLabelLayoutPage* page = layout->pages.GetHead(); page; page = page->GetNext())
            for (const VTLabelLayoutTemplate* t = page->first; t; t = t->next)
                places.emplace_back(t->centreX, t->centreY);
    return places;
}

// The main window the only window shown but for tooltips: once a dialog has gone, the main
// window's control under the pointer where the dialog stood shows its tooltip, as it should (a
// tooltip bears the program's name, as every window without a title of its own).
bool MainWindowAloneButTooltips(XServerView& x)
{
    return MainWindowAloneBeside(x.ShownWindowsOfType("_NET_WM_WINDOW_TYPE_TOOLTIP").size());
}

void PrintTo(const Dialog& d, std::ostream* out)
{
    *out << d.title;
}

class DestroyedDialog : public testing::TestWithParam<Dialog> { };

} // namespace

TEST_P(DestroyedDialog, IsAnsweredAsItsCloseAndTheEditStays)
{
    if (!HasTools())
        GTEST_SKIP() << "no display or no xdotool";
    const Dialog& d = GetParam();
    Session s;
    LSettingSetMeasurementUnit(0);
    const std::string project = SaveMarked(s.dir + "/kept.vtproj", "förr");
    const auto places = SavedPlaces(project);
    std::unique_ptr<Program> program;
    unsigned long xid = 0;
    if (d.keys) {
        xid = StartOn(project, program);
        ASSERT_NE(xid, 0u);
        Program add({ "-addtext", s.Write("ny.txt", "ny") });
        ASSERT_EQ(add.Wait(15000 * kSlowdown), 0);
        ForgetAlert(s.rects);
        KeysTo(xid, d.keys);
        if (d.warned) {
            ASSERT_TRUE(WaitFor([&] { return Exists(s.rects + ".alert"); }, 8000, 50));
            Keys("Return");
        }
    } else {
        LUserSettingSetString("Settings", "WelcomeDialogShow", "1");
        program = std::make_unique<Program>(std::vector<std::string> {});
    }
    const unsigned long dialog = WaitDialogWindow(s.rects, d.title, 20000 * kSlowdown);
    ASSERT_NE(dialog, 0u) << "no " << d.title;
    // The other unit, chosen in "Vorantel Inställningar" (Tab to "Enheter", Down), takes effect
    // at once. Down again on the last unit changes nothing.
    if (d.unitChosen) {
        ASSERT_TRUE(WaitKeysGoTo(d.title));
        Keys("Tab");
        for (int i = 0; i < 3 && LUnitsGetMeasurementUnit() != 1; ++i) {
            Keys("Down");
            WaitFor([] { return LUnitsGetMeasurementUnit() == 1; }, 2000, 50);
        }
        ASSERT_EQ(LUnitsGetMeasurementUnit(), 1);
    }
    // The disc moved to the sheet's right edge (the alignment's arrow to the right): its close
    // puts it back.
    if (d.movedBy) {
        ASSERT_TRUE(ClickDialogControl(s.rects, d.title, d.movedBy));
    }
    Shot(std::string(d.name) + "-open", kShots);

    DestroyFromOutside(dialog);
    EXPECT_TRUE(WaitFor([&] { return !WindowShows(d.title) || !program->Running(); }, 8000, 50));
    XServerView x;
    if (!WaitFor([&] { return MainWindowAloneButTooltips(x); }, 8000 * kSlowdown, 50)) {
        std::string names;
        for (const std::string& name : WindowNames())
            names += " \"" + name + "\"";
        FAIL() << "the windows shown:" << names << "; the program "
               << (program->Running() ? "runs" : "ended");
    }
    ASSERT_TRUE(program->Running()) << "the program ended with status " << program->Wait(0);
    Shot(std::string(d.name) + "-destroyed", kShots);
    if (d.keys) {
        // The modal run has ended: the main window takes Ctrl+S, and the edit is saved with it.
        ASSERT_TRUE(SaveInPlace(xid, project));
        EXPECT_EQ(Count(SavedTexts(project), "ny"), 1u);
        EXPECT_EQ(SavedPlaces(project), places) << "a place changed in it was kept";
    } else {
        xid = WaitMainWindow();
        EXPECT_EQ(Caption(xid), kCaption) << "a project was opened";
    }
    EXPECT_EQ(LUnitsGetMeasurementUnit(), 0) << "the unit chosen was kept";
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, DestroyedDialog, testing::ValuesIn(kDialogs),
    [](const testing::TestParamInfo<Dialog>& info) { return std::string(info.param.name); });

// The main window destroyed over an edit younger than any autosave: the program ends as at the
// session's end, the edit autosaved, and the next start offers it.
TEST(DestroyedMainWindow, KeepsTheEditForTheNextStart)
{
    if (!HasTools())
        GTEST_SKIP() << "no display or no xdotool";
    Session s;
    const std::string project = SaveMarked(s.dir + "/kept.vtproj", "förr");
    const std::string autosave = VTAutoSaveFolder() + "kept_autosave.vtproj";
    {
        std::unique_ptr<Program> program;
        const unsigned long xid = StartOn(project, program);
        ASSERT_NE(xid, 0u);
        Program add({ "-addtext", s.Write("ny.txt", "ny") });
        ASSERT_EQ(add.Wait(15000 * kSlowdown), 0);
        ASSERT_EQ(autosaves::Left(), std::vector<std::string> {});
        DestroyFromOutside(xid);
        EXPECT_EQ(program->Wait(15000 * kSlowdown), 0);
    }
    EXPECT_EQ(AutosaveNamed(), autosave);
    EXPECT_EQ(Count(SavedTexts(autosave), "ny"), 1u);
    ReopenAndSave(s, project, "main-window-offered", kShots);
    EXPECT_EQ(Count(SavedTexts(project), "ny"), 1u);
}

// The menu bar's first menu (F10), then the menu of the pull-down list "Enheter" in "Vorantel
// Inställningar" (the space bar), each destroyed by another program while it shows: it goes as
// after Escape, and drops down again when asked (before, neither ever showed again until the
// program was started anew). The program goes on and ends as it should.
TEST(DestroyedMenu, DropsDownAgain)
{
    if (!HasTools())
        GTEST_SKIP() << "no display or no xdotool";
    XServerView x;
    ASSERT_TRUE(x.Ok());
    Session s;
    const std::string project = SaveMarked(s.dir + "/kept.vtproj", "förr");
    std::unique_ptr<Program> program;
    const unsigned long xid = StartOn(project, program);
    ASSERT_NE(xid, 0u);
    auto shown = [&] {
        std::vector<unsigned long> menus
            = x.ShownWindowsOfType("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
        for (unsigned long m : x.ShownWindowsOfType("_NET_WM_WINDOW_TYPE_POPUP_MENU"))
            menus.push_back(m);
        return menus;
    };
    // Drops the menu down, destroys it, and drops it down again.
    auto destroyAndAgain = [&](const std::string& name, const std::function<void()>& dropDown) {
        dropDown();
        const bool down = WaitFor([&] { return shown().size() == 1; }, 8000 * kSlowdown, 50);
        Shot(name + "-open", kShots);
        ASSERT_TRUE(down) << name << " did not drop down (" << shown().size() << " menus show)";
        DestroyFromOutside(shown().front());
        EXPECT_TRUE(WaitFor([&] { return shown().empty(); }, 8000 * kSlowdown, 50))
            << name << " still shows";
        ASSERT_TRUE(program->Running()) << "the program ended with status " << program->Wait(0);
        dropDown();
        EXPECT_TRUE(WaitFor([&] { return shown().size() == 1; }, 8000 * kSlowdown, 50))
            << name << " did not drop down again";
        Shot(name + "-again", kShots);
        Keys("Escape");
        EXPECT_TRUE(WaitFor([&] { return shown().empty(); }, 8000 * kSlowdown, 50));
    };
    destroyAndAgain("menu", [&] { KeysTo(xid, "F10"); });
    KeysTo(xid, "ctrl+shift+o");
    ASSERT_TRUE(WaitKeysGoTo("Vorantel Inställningar"));
    // Tab to the check box, Tab to "Enheter"'s list, which drops down with the space bar.
    Keys("Tab Tab");
    destroyAndAgain("pull-down-list", [] { Keys("space"); });
    Keys("Escape");
    ASSERT_TRUE(WaitFor([&] { return MainWindowAloneButTooltips(x); }, 8000 * kSlowdown, 50));
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}
