// Dialogs at a larger interface font, as a person who has set GDK_DPI_SCALE=1.5 sees them: the
// built `vorantel` on an X server of its own (1280 x 1024) with text half as large again. No
// label of "Vorantel Inställningar" (both tabs), "Välj etikettlayout" or the print preview's panel
// is cut, broken inside a word or laid over another control: each label is at least as wide as
// its text, measured here with Pango in the font the program uses (DejaVu Sans, 10 points at
// 1.5 x 96 dpi); the buttons of "Välj etikettlayout" keep their titles to themselves (nothing is
// drawn between them and the descriptions) and the last one is whole. At twice the text on a
// low screen (1280 x 800 under openbox) "Vorantel Inställningar" stands inside the work area with
// its buttons on the screen, its fields inside their group, and "Avbryt" takes a click where it
// shows; the label-layout editor's panels hold their button's text whole. Places come from the
// program's rectangle file; screenshots go to <build>/test-artefacts.
// VT_WINDOW_MANAGER_TESTS=LargerText.*: TwiceTheText runs under openbox on its own screen in every
// run.
#include "support/E2eSession.h"
#include "support/OwnScreen.h"

// After the session: Xlib's macros would break the framework's names.
#include "support/DialogRectangles.h"
#include "support/XServerView.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <sstream>

using namespace e2e;

namespace {

constexpr double kDpiScale = 1.5;

std::string Text(const XRect& r)
{
    std::ostringstream s;
    s << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return s.str();
}

// The width in pixels of one line of the text in the interface's font at the larger resolution.
int TextWidth(const std::string& text, double dpiScale = kDpiScale)
{
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 96 * dpiScale);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("Sans 10");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
    return width;
}

struct Label {
    int id;
    const char* text;
    int before = 0; // the control that stands to its right (0: none)
    int extra = 0; // what the control shows beside its text (a check box's box)
};

class LargerText : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasTools() || !x.Ok())
            GTEST_SKIP() << "no display, xdotool, import or Xlib";
        s.Set("GDK_DPI_SCALE", "1.5");
        program = std::make_unique<Program>(
            std::vector<std::string> { "-new", "cd" }, s.Capture("vorantel"));
        main = WaitMainWindow(20000);
        if (main != 0)
            WaitFor([&] { return Rectangles<XRect>(s.rects).count("canvas") == 1; }, 15000);
    }

    void TearDown() override
    {
        if (main != 0) {
            EXPECT_EQ(QuitWithoutSaving(*program, s.rects, main), 0);
        }
    }

    // The dialog's controls once its rectangle file holds them (with the ids asked for).
    std::map<int, XRect> Controls(
        const std::string& title, unsigned long& xid, const std::vector<int>& ids)
    {
        std::map<int, XRect> out;
        WaitFor(
            [&] {
                xid = WaitDialogWindow(s.rects, title, 200);
                out = xid ? DialogControls(s.rects, xid) : std::map<int, XRect> {};
                for (int id : ids)
                    if (!out.count(id))
                        return false;
                return true;
            },
            15000, 100);
        return out;
    }

    // What is wrong with the labels: narrower than their texts, or running into the control to
    // their right.
    std::string Cut(const std::map<int, XRect>& controls, const std::vector<Label>& labels)
    {
        std::ostringstream out;
        for (const Label& l : labels) {
            if (!controls.count(l.id)) {
                out << l.text << ": not shown; ";
                continue;
            }
            const XRect r = controls.at(l.id);
            const int need = TextWidth(l.text) + l.extra;
            if (r.width < need)
                out << l.text << ": " << Text(r) << " for " << need << " pixels; ";
            if (l.before && controls.count(l.before) && r.Right() > controls.at(l.before).x)
                out << l.text << ": " << Text(r) << " runs into " << Text(controls.at(l.before))
                    << "; ";
        }
        return out.str();
    }

    Session s;
    XServerView x;
    std::unique_ptr<Program> program;
    unsigned long main = 0;
};

} // namespace

// "Vorantel Inställningar" on both its tabs.
TEST_F(LargerText, OptionsLabelsAreWhole)
{
    ASSERT_NE(main, 0u);
    KeysTo(main, "ctrl+shift+o");
    unsigned long xid = 0;
    // The check box's own box and its gap beside the text.
    const int box = 20;
    auto controls = Controls("Vorantel Inställningar", xid, { 8602, 8605, 8608, 8613, 8617 });
    ASSERT_NE(xid, 0u);
    x.WaitSettled(xid);
    SaveScreenPng(x, x.Screen(), "larger-text-options");
    EXPECT_EQ(
        Cut(controls,
            { { 8602, "Visa välkomstdialogruta när Vorantel startar", 0, box },
                { 8605, "Enheter:", 8604 }, { 8608, "Standardpappersstorlek:", 8607 },
                { 8610, "Stödlinjer för pappersmarginal" }, { 8613, "Marginalbredd (mm):", 8611 },
                { 8617, "Marginalhöjd (mm):", 8615 } }),
        "");
    // The margin labels stand inside their group.
    ASSERT_EQ(controls.count(8610), 1u);
    for (int id : { 8613, 8617, 8611, 8615 })
        EXPECT_TRUE(controls.count(id) && controls.at(id).Inside(controls.at(8610)))
            << id << " " << Text(controls[id]) << " in the group " << Text(controls.at(8610));
    unlink((s.rects + ".dialog").c_str());
    KeysTo(xid, "ctrl+Page_Down");
    controls = Controls("Vorantel Inställningar", xid, { 9601 });
    ASSERT_NE(xid, 0u);
    x.WaitSettled(xid);
    SaveScreenPng(x, x.Screen(), "larger-text-options-background");
    EXPECT_EQ(
        Cut(controls, { { 9601, "Underhåll proportioner för bakgrundsbilder", 0, box } }), "");
    Keys("Escape");
    EXPECT_TRUE(WaitFor([&] { return !WindowShows("Vorantel Inställningar"); }, 5000, 100));
}

// "Välj etikettlayout": its buttons' titles stay on the buttons, its descriptions whole, its last
// button inside the window.
TEST_F(LargerText, LabelLayoutChoicesAreWhole)
{
    ASSERT_NE(main, 0u);
    KeysTo(main, "ctrl+n");
    unsigned long xid = 0;
    const std::vector<int> buttons { 1000, 1002, 1011, 1004, 1007, 1009 };
    const std::vector<int> texts { 1001, 1003, 1012, 1005, 1008, 1010 };
    auto controls = Controls("Välj etikettlayout", xid, { 1000, 1009, 1010, 1006 });
    ASSERT_NE(xid, 0u);
    x.WaitSettled(xid);
    controls = DialogControls(s.rects, xid);
    XRect w;
    ASSERT_TRUE(x.WindowRect(xid, w));
    SaveScreenPng(x, w, "larger-text-select-layout");
    const auto client = DialogEntries(s.rects, xid, "client");
    ASSERT_EQ(client.size(), 1u);
    std::cout << "Välj etikettlayout at GDK_DPI_SCALE=1.5: " << client[0].second.width << " x "
              << client[0].second.height << " pixels" << std::endl;
    EXPECT_LE(controls[1009].Bottom() + 2, client[0].second.height) << Text(controls[1009]);
    EXPECT_LE(controls[1009].Bottom() + 2, w.height) << Text(controls[1009]);
    // Between each button and its description only the dialog's background shows: no title
    // runs over.
    const std::vector<uint32_t> pixels = x.Pixels(w);
    ASSERT_EQ(pixels.size(), size_t(w.width) * size_t(w.height));
    for (size_t i = 0; i < buttons.size(); ++i) {
        const XRect b = controls[buttons[i]], t = controls[texts[i]];
        EXPECT_LT(b.Right(), t.x) << buttons[i] << " " << Text(b) << ", " << Text(t);
        const uint32_t background = pixels[size_t(b.y) * size_t(w.width) + size_t(t.x - 1)];
        int drawn = 0;
        for (int y = b.y; y < std::min(b.Bottom(), w.height); ++y)
            for (int xx = b.Right() + 3; xx < t.x - 1; ++xx)
                drawn += pixels[size_t(y) * size_t(w.width) + size_t(xx)] != background;
        EXPECT_EQ(drawn, 0) << "beside the button " << buttons[i] << " " << Text(b);
        EXPECT_LE(t.Bottom(), client[0].second.height) << texts[i] << " " << Text(t);
    }
    Keys("Escape");
    EXPECT_TRUE(WaitFor([&] { return !WindowShows("Välj etikettlayout"); }, 5000, 100));
}

// The print preview's panel column holds "Ändra skrivbara områden för skivor..." whole: the
// panels' title bars (as wide as the column) leave room for the button's text, its margins and
// its border.
TEST_F(LargerText, PrintPreviewPanelHoldsItsButton)
{
    ASSERT_NE(main, 0u);
    KeysTo(main, "ctrl+p");
    unsigned long xid = 0;
    // The title bars of "Skriv ut egenskaper" and "Egenskaper för mall".
    auto controls = Controls("Förhandsgranska", xid, { 1001, 1002 });
    ASSERT_NE(xid, 0u);
    x.WaitSettled(xid);
    SaveScreenPng(x, x.Screen(), "larger-text-print-preview");
    const int need = TextWidth("Ändra skrivbara områden för skivor...") + 2 * 15 + 2 * 12;
    EXPECT_GE(controls[1002].width, need) << "the column " << Text(controls[1002]);
    Keys("Escape");
    EXPECT_TRUE(WaitFor([&] { return !WindowShows("Förhandsgranska"); }, 5000, 100));
}

// Twice the text on a screen of 1280 x 800 under openbox.
class TwiceTheText : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasTools() || !x.Ok())
            GTEST_SKIP() << "no display, xdotool, import or Xlib";
    }

    Session s;
    XServerView x;
    std::unique_ptr<Program> program;
};

// "Vorantel Inställningar" stands inside the work area, its OK, "Avbryt" and help button inside
// it and on the screen, its margin fields inside their group; "Avbryt" closes it where it shows.
// The label-layout editor's column of panels holds "Ändra skrivbara områden för skivor..." whole.
TEST_F(TwiceTheText, OptionsAndEditorFitALowScreen)
{
    if (!ownscreen::RunOnScreen("1280x800", "VT_WINDOW_MANAGER=1"))
        return;
    constexpr int kOk = 0x6f6b2020, kCancel = 0x6e6f7421, kHelp = 0x61686c70;
    s.Set("GDK_DPI_SCALE", "2.0");
    program = std::make_unique<Program>(
        std::vector<std::string> { "-new", "cd" }, s.Capture("vorantel"));
    const unsigned long main = WaitMainWindow(20000);
    ASSERT_NE(main, 0u);
    WaitFor([&] { return Rectangles<XRect>(s.rects).count("canvas") == 1; }, 15000);

    KeysTo(main, "ctrl+shift+o");
    unsigned long xid = 0;
    std::map<int, XRect> controls;
    XRect w, outer;
    // What is wrong once placed by the window manager and laid out with the control asked for
    // ("" when the dialog stands inside the work area with its buttons on the screen).
    auto fitted = [&](int control) {
        std::string wrong;
        WaitFor(
            [&] {
                xid = WaitDialogWindow(s.rects, "Vorantel Inställningar", 200);
                controls = xid ? DialogControls(s.rects, xid) : std::map<int, XRect> {};
                std::ostringstream out;
                if (!xid || !x.WindowRect(xid, w) || !x.OuterFrame(xid, outer))
                    out << "no dialog; ";
                else if (!outer.Inside(x.WorkArea()))
                    out << "frame " << Text(outer) << " outside the work area "
                        << Text(x.WorkArea()) << "; ";
                for (int id : { control, kOk, kCancel, kHelp }) {
                    if (!controls.count(id)) {
                        out << id << " not shown; ";
                        continue;
                    }
                    const XRect r = controls[id];
                    const XRect onScreen { w.x + r.x, w.y + r.y, r.width, r.height };
                    if (id != control
                        && (!r.Inside(XRect { 0, 0, w.width, w.height })
                            || !onScreen.Inside(x.Screen())))
                        out << "button " << id << " at " << Text(onScreen) << " of the window "
                            << Text(w) << "; ";
                }
                wrong = out.str();
                return wrong.empty();
            },
            15000, 100);
        return wrong;
    };
    const std::string wrong = fitted(8610);
    x.WaitSettled(xid);
    SaveScreenPng(x, x.Screen(), "larger-text-twice-options");
    std::cout << "Vorantel Inställningar at GDK_DPI_SCALE=2.0 on 1280 x 800: frame " << Text(outer)
              << ", work area " << Text(x.WorkArea()) << std::endl;
    EXPECT_EQ(wrong, "");
    ASSERT_EQ(controls.count(8610), 1u);
    for (int id : { 8611, 8615 })
        EXPECT_TRUE(controls.count(id) && controls.at(id).Inside(controls.at(8610)))
            << id << " " << Text(controls[id]) << " in the group " << Text(controls.at(8610));
    // The other tab, which holds less, and back: the same again.
    unlink((s.rects + ".dialog").c_str());
    KeysTo(xid, "ctrl+Page_Down");
    EXPECT_EQ(fitted(9601), "") << "Bakgrund";
    const auto tabs = DialogTabs(s.rects, xid);
    ASSERT_EQ(tabs.count(0), 1u);
    unlink((s.rects + ".dialog").c_str());
    Drive(xid,
        MoveWords(
            w.x + tabs.at(0).x + tabs.at(0).width / 2, w.y + tabs.at(0).y + tabs.at(0).height / 2)
            + "click 1");
    EXPECT_EQ(fitted(8610), "") << "De allmänna again";
    SaveScreenPng(x, x.Screen(), "larger-text-twice-options-again");
    ASSERT_EQ(controls.count(kCancel), 1u);
    const XRect cancel = controls[kCancel];
    Shell("xdotool "
        + MoveWords(w.x + cancel.x + cancel.width / 2, w.y + cancel.y + cancel.height / 2)
        + "click 1 2>/dev/null");
    EXPECT_TRUE(WaitFor([&] { return !WindowShows("Vorantel Inställningar"); }, 5000, 100))
        << "the click on Avbryt at " << Text(cancel) << " of " << Text(w);

    unlink((s.rects + ".dialog").c_str());
    KeysTo(main, "ctrl+e");
    ASSERT_NE(AlertText(s.rects), "") << "no warning before the editor";
    Keys("Return");
    const unsigned long editor = WaitDialogWindow(s.rects, "Redigera etikettlayout");
    ASSERT_NE(editor, 0u);
    // The title bar of "Egenskaper för etikettlayout", as wide as the column of panels: room for
    // the text of the template panel's button, its margins and its border.
    constexpr int kLayoutPanel = 1010;
    WaitFor([&] { return DialogControls(s.rects, editor).count(kLayoutPanel) == 1; }, 8000, 100);
    x.WaitSettled(editor);
    controls = DialogControls(s.rects, editor);
    SaveScreenPng(x, x.Screen(), "larger-text-twice-editor");
    const int need = TextWidth("Ändra skrivbara områden för skivor...", 2.0) + 2 * 18 + 2 * 12;
    EXPECT_GE(controls[kLayoutPanel].width, need)
        << "the column " << Text(controls[kLayoutPanel]);
    Keys("Escape");
    EXPECT_TRUE(WaitFor([&] { return !WindowShows("Redigera etikettlayout"); }, 5000, 100));
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, main), 0);
}
