// The project viewer on a real window: a CD project shown, overlays added, deleted, dragged and
// pasted (other programs' text and pictures through xclip), the undo history and its bounds,
// backgrounds, the same-format split and merge, and the autosave driven by injected ticks.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
// VT_ALSO_SCALED_TESTS=ProjectViewer.Shows*:*.ARealDrag*:*.SolidAfter*:*.CopiedOverlays* only:
// the canvas's pixels, the real pointer's drag and click and the mouse's place in millimetres; the
// edits, history, panels and autosaves do not change with the scale.
#include "app/VTClipboardOverlay.h"
#include "app/VTHistoryState.h"
#include "app/VTLabelLayoutData.h"
#include "app/VTOverlayCircularText.h"
#include "app/VTOverlayImage.h"
#include "app/VTOverlayText.h"
#include "app/VTPaintTemplatesAndOverlays.h"
#include "app/VTPictureFilesAdd.h"
#include "app/VTProject.h"
#include "app/VTProjectFile.h"
#include "app/VTProjectViewer.h"
#include "lfw/gen/LFile.h"
#include "lfw/gen/LStream.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/LClipboard.h"
#include "lfw/mac/LMacWindow.h"
#include "lfw/mac/cocoa/LCocoaInputUpDownImpl.h"
#include "lfw/mac/cocoa/LCocoaTextField.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LNativeWindow.h"
#include "platform/ui/LUiClipboard.h"
#include "platform/ui/UI.h"
#include "support/PanelTestSupport.h"
#include "support/PrivateHomes.h"
#include "support/ProjectTestSupport.h"
#include "support/ProjectViewerTestSupport.h"
#include "support/Screenshot.h"
#include "support/TemporaryFolder.h"
#include "support/UiTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using namespace pvtest;

namespace {

// Every test builds its own Fixture, so a test's viewer, project and window end with that test;
// this class adds nothing to WindowTest and only names the suite.
class ProjectViewer : public WindowTest { };

} // namespace

// --- the road ------------------------------------------------------------------------------------

TEST_F(ProjectViewer, ShowsTheDiscDesignAndAddsText)
{
    // With no arguments the fixture's viewer already shows a project: Design() and the autosave
    // timer are there before any SetProject call.
    Fixture f;
    // The window must be mapped before control frames or pixels are read; the assert ends the test
    // when showing fails.
    ASSERT_TRUE(f.Show());
    ASSERT_NE(f.Design(), nullptr);
    // A fresh project opens on its disc design, with the autosave timer running from the start and
    // nothing in the history.
    EXPECT_EQ(f.Design()->GetFormat(), VTTemplateFormatDisc);
    EXPECT_TRUE(f.viewer.TimerIsSet(kVTProjectViewerAutoSaveTimer));
    EXPECT_FALSE(f.viewer.CanUndo());
    // The canvas sits right of nothing and below the paginator's strip.
    int x = 0, y = 0, w = 0, h = 0;
    f.viewer.GetControlPixels(kVTProjectViewerCanvasId, x, y, w, h);
    EXPECT_EQ(x, 0);
    // At scale 1 the canvas is expected 540 points wide (1000 less 460) and 564 high (600 less
    // 36); at GDK_SCALE=2 every figure doubles, since GetControlPixels counts device pixels.
    EXPECT_EQ(y, 36 * Scale());
    EXPECT_EQ(w, (1000 - 460) * Scale());
    EXPECT_EQ(h, (600 - 36) * Scale());

    // SettledPixels captures the canvas once painting has settled and returns the capture as a
    // string, so two states can be compared exactly; the name is the screenshot's.
    const std::string before = f.SettledPixels("project-viewer-empty");
    f.viewer.AddOverlayText("Skivetikett");
    ASSERT_EQ(f.Count(), 1u);
    // The design was empty, so its first overlay is the one just added.
    auto* text = dynamic_cast<VTOverlayText*>(f.Design()->first);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText(), "Skivetikett");
    EXPECT_EQ(f.viewer.canvas.GetSingleSelectedItem(), text);
    EXPECT_FLOAT_EQ(text->centreX, 1);
    // Adding a text is recorded under "Text convert", the same caption the circular-text
    // conversion leaves later.
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Text convert");
    f.Pixels("project-viewer-text-selected");
    // The step remembers that nothing was selected: redo shows the text unselected.
    f.viewer.canvas.ClearSelectedItems();
    const std::string added = f.SettledPixels("project-viewer-text");
    EXPECT_TRUE(added != before);

    f.viewer.Undo();
    EXPECT_EQ(f.Count(), 0u);
    // Undo must give back the empty canvas pixel for pixel, not only the overlay count.
    EXPECT_TRUE(f.SettledPixels("project-viewer-undone") == before);
    EXPECT_TRUE(f.viewer.CanRedo());
    f.viewer.Redo();
    EXPECT_EQ(f.Count(), 1u);
    // Redo must reproduce the unselected capture exactly.
    EXPECT_TRUE(f.SettledPixels("project-viewer-redone") == added);
}

TEST_F(ProjectViewer, ARealDragIsOneStepAndUndoesWhole)
{
    // The drag moves the real pointer through xdotool; without it the test is skipped, not failed.
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    Fixture f(true, 620, 480);
    ASSERT_TRUE(f.Show());
    f.viewer.AddOverlayText("Dra mig");
    auto* text = f.Design()->first;
    ASSERT_NE(text, nullptr);
    // The text's centre in window points: the canvas below the 36-point strip.
    int cx = 0, cy = 0, cw = 0, ch = 0;
    // cx and cy are the canvas's top-left corner in device pixels; toPoints adds them before
    // dividing by the scale.
    f.viewer.GetControlPixels(kVTProjectViewerCanvasId, cx, cy, cw, ch);
    const double s = Scale();
    // toPoints maps a position on the design in millimetres to window points for xdotool. At scale
    // 1, if pixel 0 maps to -60 mm and pixel 100 to -40 mm, perMm is 5, so 0 mm lands 300 pixels
    // right of cx. Only the x probe sets perMm and y uses the same factor, so the canvas must
    // scale alike in both directions.
    auto toPoints = [&](float mmX, float mmY, double& px, double& py) {
        // Invert the canvas's fit by probing: a millimetre is the pixel distance of 1 mm.
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        f.viewer.canvas.TransformPointPixelsToMillimetres(x0, y0, 0, 0);
        f.viewer.canvas.TransformPointPixelsToMillimetres(x1, y1, 100, 100);
        const float perMm = 100 / (x1 - x0);
        px = (cx + (mmX - x0) * perMm) / s;
        py = (cy + (mmY - y0) * perMm) / s;
    };
    double fx = 0, fy = 0, tx = 0, ty = 0;
    toPoints(text->centreX, text->centreY, fx, fy);
    // The drop point is 20 mm right of the text's centre, at the same height.
    toPoints(text->centreX + 20, text->centreY, tx, ty);
    const float startX = text->centreX;
    // XDragWithin presses, moves and releases on the native window while polling the predicate. It
    // holds once more than 15 of the 20 mm are covered and the canvas no longer captures the
    // pointer, so the drop has been handled and not just the motion.
    const bool done = uitest::XDragWithin(f.window.GetNativeWindow(), fx, fy, tx, ty,
        [&] { return text->centreX > startX + 15 && !f.viewer.canvas.IsCaptured(); });
    // The streamed centreX tells how far the text got when the drag fails.
    EXPECT_TRUE(done) << text->centreX;
    // Two steps: adding the text and the whole drag; the motion events in between make none.
    EXPECT_EQ(f.viewer.history.count, 2u);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Overlay Size or Position");
    const std::string dragged = f.SettledPixels("project-viewer-dragged");
    f.viewer.Undo();
    // One undo puts the centre back exactly at the start, not at a point along the way.
    EXPECT_FLOAT_EQ(text->centreX, startX);
    const std::string undone = f.SettledPixels("project-viewer-drag-undone");
    EXPECT_TRUE(undone != dragged);
    f.viewer.Redo();
    // Redo and a second undo must match the earlier captures byte for byte, so each step restores
    // the same state every time.
    EXPECT_TRUE(f.SettledPixels("project-viewer-drag-redone") == dragged);
    f.viewer.Undo();
    EXPECT_TRUE(f.SettledPixels("project-viewer-drag-undone-again") == undone);
}

// --- the history ---------------------------------------------------------------------------------

TEST_F(ProjectViewer, HundredStepsAtMostAndEditsCutRedo)
{
    // One add and 100 rotations make 101 edits, but the history holds 100, so the expected count
    // shows the oldest step falling out.
    Fixture f;
    f.viewer.AddOverlayText("Ett");
    for (int i = 0; i < 100; ++i)
        f.viewer.EvProjectViewerPanelTextRotateRight();
    EXPECT_EQ(f.viewer.history.count, 100u);
    int undos = 0;
    // Undo until nothing is left, counting: with the cap, exactly 100 undos are possible.
    while (f.viewer.CanUndo()) {
        f.viewer.Undo();
        ++undos;
    }
    EXPECT_EQ(undos, 100);
    // The text stays: its adding was the step that fell out.
    EXPECT_EQ(f.Count(), 1u);
    // After two redos the next one is the second rotation, a right turn, which its caption names.
    f.viewer.Redo();
    f.viewer.Redo();
    EXPECT_STREQ(f.viewer.GetRedoCaption(), "Overlay Rotate right");
    // A new edit while redo steps remain discards them, and the undo caption then names the new
    // edit.
    f.viewer.EvProjectViewerPanelTextRotateLeft();
    EXPECT_FALSE(f.viewer.CanRedo());
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Overlay Rotate left");
}

TEST_F(ProjectViewer, CaptionsOfTheEdits)
{
    Fixture f;
    // Two texts so raise and lower have a neighbour to move past; B, added last, stays selected.
    f.viewer.AddOverlayText("A");
    f.viewer.AddOverlayText("B");
    // A table of pointers to the viewer's edit handlers, each with the caption it must leave; the
    // loop calls each through .* and checks GetUndoCaption straight after.
    struct Step {
        void (VTProjectViewer::*edit)();
        const char* caption;
    } steps[] = {
        { &VTProjectViewer::EvProjectViewerPanelTextRotateLeft, "Overlay Rotate left" },
        { &VTProjectViewer::EvProjectViewerPanelTextRotateRight, "Overlay Rotate right" },
        { &VTProjectViewer::EvProjectViewerPanelTextFlipHorizontal, "Text Flip horizontal" },
        { &VTProjectViewer::EvProjectViewerPanelTextFlipVertical, "Text Flip vertical" },
        { &VTProjectViewer::EvProjectViewerPanelTextLower, "Overlay Lower" },
        { &VTProjectViewer::EvProjectViewerPanelTextRaise, "Overlay Raise" },
    };
    for (const Step& s : steps) {
        (f.viewer.*s.edit)();
        EXPECT_STREQ(f.viewer.GetUndoCaption(), s.caption);
    }
    // The panel's field is set directly; the step comes only from the properties-changed call
    // after it.
    f.viewer.textPanel->text.SetEditText(1000, "B2");
    f.viewer.EvProjectViewerPanelTextPropertiesChanged();
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Text property");
    f.viewer.EvProjectViewerPanelTextAlignmentChanged(1);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Text alignment");
    // The canvas reports a change as after a move or resize, which the viewer records under the
    // size-or-position caption.
    f.viewer.EvProjectTemplateViewerOverlayChanged(f.viewer.canvas);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Overlay Size or Position");
    // Image edits do nothing on a text.
    const uint64_t n = f.viewer.history.count;
    f.viewer.EvProjectViewerPanelImageFlipHorizontal();
    f.viewer.EvProjectViewerPanelImagePropertiesChanged();
    EXPECT_EQ(f.viewer.history.count, n);
    // Deleting takes only the selected B and leaves A.
    f.viewer.DeleteSelectedItems();
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Overlay delete");
    EXPECT_EQ(f.Count(), 1u);
}

TEST_F(ProjectViewer, RaiseAndLowerWithoutSelectionDoNothing)
{
    Fixture f;
    f.viewer.AddOverlayText("A");
    f.viewer.AddOverlayText("B");
    // Two texts, then nothing selected at all.
    f.viewer.canvas.ClearSelectedItems();
    const uint64_t n = f.viewer.history.count;
    // The first overlay is kept to show the stacking order untouched, not just the count.
    VTOverlay* first = f.Design()->first;
    // Raise, lower and delete all act on the selection, so with none each does nothing and adds no
    // step.
    f.viewer.EvProjectViewerPanelTextRaise();
    f.viewer.EvProjectViewerPanelImageLower();
    f.viewer.DeleteSelectedItems();
    EXPECT_EQ(f.viewer.history.count, n);
    EXPECT_EQ(f.Design()->first, first);
    EXPECT_EQ(f.Count(), 2u);
}

TEST_F(ProjectViewer, AThousandOverlaysUndoAsOneDesign)
{
    Fixture f;
    // sample::Text puts overlays straight into the design without the viewer, so these 1000 make
    // no step; they lie 50 to a row, x from i % 50 (0 to 49) and y from i / 50 (0 to 19).
    for (int i = 0; i < 1000; ++i)
        sample::Text(*f.Design(), "x", float(i % 50), float(i / 50));
    // The one recorded add, on top of the 1000.
    f.viewer.AddOverlayText("Sist");
    EXPECT_EQ(f.Count(), 1001u);
    f.viewer.DeleteSelectedItems();
    EXPECT_EQ(f.Count(), 1000u);
    // The first undo brings "Sist" back (1001), the second removes it again (1000); the count
    // shows the directly inserted overlays surviving both.
    f.viewer.Undo();
    f.viewer.Undo();
    EXPECT_EQ(f.Count(), 1000u);
    // Redoing the add gives 1001 once more.
    f.viewer.Redo();
    EXPECT_EQ(f.Count(), 1001u);
}

TEST_F(ProjectViewer, NothingHappensWithoutProject)
{
    // Fixture(false) still holds a project but gives the viewer none; later tests call
    // SetProject(f.project.get()) themselves.
    Fixture f(false);
    // Without a project every call below must do nothing: adding, deleting, copying, pasting, undo
    // and redo.
    f.viewer.AddOverlayText("x");
    LImageBuffer picture;
    sample::MakePicture(picture, 8, 8);
    f.viewer.AddOverlayImage(picture, "a.png");
    f.viewer.AddOverlayImageBackground(picture, "a.png");
    f.viewer.DeleteSelectedItems();
    EXPECT_FALSE(f.viewer.ClipboardPasteItems());
    EXPECT_FALSE(f.viewer.ClipboardCopySelectedItems());
    f.viewer.Undo();
    f.viewer.Redo();
    EXPECT_FALSE(f.viewer.CanUndo());
    EXPECT_EQ(f.viewer.GetCurrentTemplate(), nullptr);
    // No project also means no autosave timer.
    EXPECT_FALSE(f.viewer.TimerIsSet(kVTProjectViewerAutoSaveTimer));
}

// --- backgrounds ---------------------------------------------------------------------------------

TEST_F(ProjectViewer, BrushesAndBackgroundImagesReplaceEachOther)
{
    Fixture f;
    LImageBuffer picture;
    sample::MakePicture(picture, 40, 30);
    f.viewer.AddOverlayImageBackground(picture, "/bilder/bakgrund.png");
    f.viewer.AddOverlayText("Över");
    // The background picture lies at the bottom of the stack though the text was added after it.
    ASSERT_EQ(f.Design()->first->GetType(), VTOverlayTypeImageBackground);
    const uint64_t n = f.viewer.history.count;

    VTBackgroundFill fill;
    fill.brush.Reset(new LBrushInfo(SolidBrushInfo(LGuiColor { 1, 2, 3 })));
    // With true the colour change is still under way: the design changes at once but the history
    // count stays n.
    f.viewer.EvProjectViewerPanelTemplateBackgroundColourChanged(fill, true); // a drag step
    EXPECT_EQ(f.viewer.history.count, n);
    // A brush and a background picture exclude each other: setting the brush removed the bottom
    // background overlay and left only the text.
    EXPECT_EQ(f.Count(), 1u); // the bottom background image went
    EXPECT_NE(f.Design()->backgroundBrush.Get(), nullptr);
    VTBackgroundFill again;
    again.brush.Reset(new LBrushInfo(SolidBrushInfo(LGuiColor { 4, 5, 6 })));
    // With false the change ends and one step is recorded under "Background brush".
    f.viewer.EvProjectViewerPanelTemplateBackgroundColourChanged(again, false);
    EXPECT_EQ(f.viewer.history.count, n + 1);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Background brush");

    // A picture by path replaces the brush.
    TemporaryFolder folder;
    std::string png = (folder / "bild.png");
    // ImageMagick's convert at /usr/bin/convert writes the 20 by 10 test picture.
    ASSERT_EQ(system(("/usr/bin/convert -size 20x10 xc:red '" + png + "'").c_str()), 0);
    VTBackgroundFill image;
    image.path = png;
    // A fill with a path and no brush adds a background overlay at the bottom, drops the brush and
    // stores the path in the design.
    f.viewer.EvProjectViewerPanelTemplateBackgroundColourChanged(image, false);
    ASSERT_EQ(f.Count(), 2u);
    EXPECT_EQ(f.Design()->first->GetType(), VTOverlayTypeImageBackground);
    EXPECT_EQ(f.Design()->backgroundBrush.Get(), nullptr);
    EXPECT_EQ(std::string(f.Design()->backgroundImagePath), png);
    // Undone, the brush is back.
    f.viewer.Undo();
    EXPECT_NE(f.Design()->backgroundBrush.Get(), nullptr);
    EXPECT_EQ(f.Count(), 1u);
    f.viewer.Redo();
    ASSERT_EQ(f.Count(), 2u);

    // A picture whose path passes 259 bytes is read whole; the design, whose field the project
    // file holds as it is, keeps its file name rather than a cut path.
    std::string deep = folder.Path();
    // Each round adds 61 bytes, "/" and 60 'd', so the loop stops at the first length of 300 or
    // more, past the 259 bytes the design's field holds.
    while (deep.size() < 300)
        deep += "/" + std::string(60, 'd');
    ASSERT_EQ(system(("mkdir -p '" + deep + "'").c_str()), 0);
    const std::string longPng = deep + "/lång.png";
    ASSERT_EQ(system(("/usr/bin/convert -size 30x15 xc:blue '" + longPng + "'").c_str()), 0);
    VTBackgroundFill far;
    far.path = longPng;
    f.viewer.EvProjectViewerPanelTemplateBackgroundColourChanged(far, false);
    ASSERT_EQ(f.Design()->first->GetType(), VTOverlayTypeImageBackground);
    auto* background = dynamic_cast<VTOverlayImage*>(f.Design()->first);
    ASSERT_NE(background, nullptr);
    // Width 30 shows the picture was read from its whole path.
    EXPECT_EQ(background->GetImage().GetWidth(), 30);
    // The design keeps just the file name, as the path would not fit whole.
    EXPECT_STREQ(f.Design()->backgroundImagePath, "lång.png");

    // Deleting that background clears the design's path.
    snprintf(f.Design()->backgroundImagePath, 260, "%s", png.c_str());
    f.viewer.canvas.ClearSelectedItems();
    // The bottom background overlay alone is selected, so the delete takes only it.
    f.viewer.canvas.SetItemSelected(f.Design()->first, true, true);
    f.viewer.DeleteSelectedItems();
    EXPECT_STREQ(f.Design()->backgroundImagePath, "");
}

// "Fast:" clicked after "Lutning:" gives the design's last solid colour of the session, after
// undo and redo too; a design opened with a gradient that had no other colour since gets opaque
// white; never black, never another design's colour.
TEST_F(ProjectViewer, SolidAfterAGradientIsTheDesignsLastSolidColour)
{
    // The radio buttons are clicked with the real pointer through xdotool.
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    Fixture f(false);
    // Every design as opened from a file with a gradient.
    for (VTProjectTemplate& design : f.project->templates) {
        // Each design gets a two-stop linear gradient before the viewer sees the project, as if
        // read from a file.
        auto* g = new LBrushInfo;
        g->kind = LBrushInfoKindLinearGradient;
        g->stopCount = 2;
        g->stopColors[0] = LGuiColorAlpha(0x1000, 0x2000, 0x3000, 255);
        g->stopColors[1] = LGuiColorAlpha(0x3000, 0x2000, 0x1000, 255);
        g->stopPositions[1] = 1;
        design.backgroundBrush.Reset(g);
    }
    // The project is set only after the brushes, so the viewer meets each design's gradient when
    // it first shows it.
    f.viewer.SetProject(f.project.get());
    ASSERT_TRUE(f.Show());
    VTWindowFullColorPicker& picker = f.viewer.templatePanel->picker;
    // click presses the first button 8 points in from the radio's left edge and halfway down,
    // converted to root coordinates, then pumps 150 ms so the click is handled before the brush is
    // read; it returns false when the picker has no such control.
    auto click = [&](int id) {
        LView* radio = picker.GetControlHandle(id);
        if (!radio)
            return false;
        // On the radio button's box, at its left.
        const LUiPoint p = radio->ConvertToRoot(LUiPoint { 8, radio->Frame().height / 2 });
        const bool ok = uitest::XClickButton(f.window.GetNativeWindow(), p.x, p.y, 1);
        uitest::Pump(150);
        return ok;
    };
    // brush returns a copy of the current design's brush, or a default LBrushInfo when there is
    // none, so no check dereferences null.
    auto brush = [&]() -> LBrushInfo {
        return f.Design()->backgroundBrush ? *f.Design()->backgroundBrush : LBrushInfo {};
    };
    // Colour components are 16-bit here: 0xFF00 in every channel is the expected white, alpha 255
    // opaque.
    const LGuiColorAlpha red(0xC800, 0x1E00, 0x1E00, 255);
    const LGuiColorAlpha white(0xFF00, 0xFF00, 0xFF00, 255);
    VTProjectTemplate* disc = f.Design();
    ASSERT_EQ(brush().kind, LBrushInfoKindLinearGradient);
    // First Solid on a design opened with a gradient and no solid colour since: opaque white.
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdSolid));
    EXPECT_EQ(brush().kind, LBrushInfoKindSolid);
    EXPECT_EQ(brush().color, white);

    // Red set and applied through the picker becomes the disc's last solid colour.
    LBrushInfo solid = SolidBrushInfo(red, red.alpha);
    picker.SetBrush(&solid);
    picker.Apply(); // as the colour chooser does
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdGradient));
    ASSERT_EQ(brush().kind, LBrushInfoKindLinearGradient);
    // Undo and redo between solid and gradient must not lose the red.
    f.viewer.Undo();
    EXPECT_EQ(brush().kind, LBrushInfoKindSolid);
    f.viewer.Redo();
    ASSERT_EQ(brush().kind, LBrushInfoKindLinearGradient);
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdSolid));
    EXPECT_EQ(brush().kind, LBrushInfoKindSolid);
    EXPECT_EQ(brush().color, red);
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdGradient));

    // Another design, still with its gradient: white, not the disc's red.
    VTLabelLayoutTemplate* other = nullptr;
    // Search the pages for the first position whose design is not the disc; both loops stop as
    // soon as one is found.
    for (VTLabelLayoutPage* p = f.project->GetLabelLayout()->pages.GetFirst(); p && !other;
         p = p->GetNext())
        for (VTLabelLayoutTemplate* t = p->first; t && !other; t = t->next)
            if (VTFindDesignForPosition(*f.project, t->id) != disc)
                other = t;
    ASSERT_NE(other, nullptr);
    // Showing that position switches f.Design() to its design, still on its own gradient.
    f.viewer.SelectLabelLayoutTemplate(other, true);
    ASSERT_NE(f.Design(), disc);
    ASSERT_EQ(brush().kind, LBrushInfoKindLinearGradient);
    // This design had no solid colour this session, so it gets white, not the disc's red.
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdSolid));
    EXPECT_EQ(brush().color, white);
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdGradient));

    // Back on the disc, and once more after the project was saved and opened again.
    VTLabelLayoutTemplate* first = f.project->GetLabelLayout()->pages.GetFirst()->first;
    f.viewer.SelectLabelLayoutTemplate(first, true);
    ASSERT_EQ(f.Design(), disc);
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdSolid));
    EXPECT_EQ(brush().color, red);
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdGradient));
    // The project is written to memory in the SDF format and read back into a new project, as a
    // save and reopen would do.
    LSizedArray<unsigned char> bytes;
    LOutputStreamByteArray out(bytes);
    LProcessInterfaceVoid job;
    ASSERT_EQ(VTProjectWriteSDF(job, out, *f.project), LProcessResultSuccess);
    auto reopened = std::make_unique<VTProject>();
    LInputStreamBuffer in(bytes.GetData(), bytes.GetSize());
    ASSERT_EQ(VTProjectReadSDF(job, in, *reopened), LProcessResultSuccess);
    // The viewer moves to the reopened project before the old one is freed at the end of the test.
    f.viewer.SetProject(reopened.get());
    std::swap(f.project, reopened); // the fixture lets go of the shown one
    f.viewer.SelectLabelLayoutTemplate(f.project->GetLabelLayout()->pages.GetFirst()->first, true);
    ASSERT_EQ(brush().kind, LBrushInfoKindLinearGradient);
    // The remembered red belonged to the session and was not saved: after reopening, Solid gives
    // white again.
    ASSERT_TRUE(click(VTWindowFullColorPicker::kIdSolid));
    EXPECT_EQ(brush().kind, LBrushInfoKindSolid);
    EXPECT_EQ(brush().color, white);
    uitest::Screenshot(f.window.GetNativeWindow(), "project-viewer-solid-after-gradient");
}

TEST_F(ProjectViewer, AnUnreadablePictureIsRefusedWithAnAlert)
{
    Fixture f;
    TemporaryFolder folder;
    // A file named .png that holds plain text, so its name promises a picture its bytes are not.
    std::string bad = (folder / "x.png");
    std::ofstream(bad) << "inte en bild";
    VTBackgroundFill fill;
    fill.path = bad;
    std::string headline;
    // AnswerAlert prepares "OK" as the answer to the next alert and records its headline.
    uitest::AnswerAlert(&headline, "OK");
    f.viewer.EvProjectViewerPanelTemplateBackgroundColourChanged(fill, false);
    // Refused: the headline is shown, nothing is added and there is nothing to undo.
    EXPECT_EQ(headline, "Ogiltig bildfil");
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_FALSE(f.viewer.CanUndo());
    // A file gone before its queued load: the job fails, nothing is added.
    VTProcessProjectViewerAddOverlayImage job;
    job.viewer = &f.viewer;
    snprintf(job.path, sizeof job.path, "%s", (folder / "borta.png").c_str());
    LProcessInterfaceVoid silent;
    EXPECT_NE(Process(silent, job), LProcessResultSuccess);
    EXPECT_EQ(f.Count(), 0u);
}

TEST_F(ProjectViewer, QueuedImageLoadNamesTheOverlayAfterTheFile)
{
    Fixture f;
    TemporaryFolder folder;
    std::string jpg = (folder / "semester.jpg");
    // convert writes a real JPEG for the job to load.
    ASSERT_EQ(system(("/usr/bin/convert -size 30x20 xc:blue '" + jpg + "'").c_str()), 0);
    VTProcessProjectViewerAddOverlayImage job;
    job.viewer = &f.viewer;
    snprintf(job.path, sizeof job.path, "%s", jpg.c_str());
    LProcessInterfaceVoid silent;
    EXPECT_EQ(Process(silent, job), LProcessResultSuccess);
    ASSERT_EQ(f.Count(), 1u);
    auto* image = dynamic_cast<VTOverlayImage*>(f.Design()->first);
    ASSERT_NE(image, nullptr);
    // The overlay's name takes the file's stem with .png, not the file's .jpg, as the expected
    // value shows.
    EXPECT_STREQ(image->GetSourcePath(), "semester.png");
}

// Files added through the progress window, read on workers: the add returns at once, each
// picture becomes an overlay named after its file, a file that cannot be read is told in a warning
// that offers to go on and is counted with its reason, and the outcome comes once, after the last.
TEST_F(ProjectViewer, PictureFilesAreAddedFromWorkersAndTheOutcomeToldOnce)
{
    Fixture f;
    ASSERT_TRUE(f.Show());
    TemporaryFolder folder;
    // Two readable pictures of different sizes and colours, so each overlay can be matched to its
    // file.
    const std::string jpg = (folder / "semester.jpg"), png = (folder / "strand.png");
    ASSERT_EQ(system(("/usr/bin/convert -size 30x20 xc:blue '" + jpg + "'").c_str()), 0);
    ASSERT_EQ(system(("/usr/bin/convert -size 12x40 xc:red '" + png + "'").c_str()), 0);
    int told = 0;
    VTPictureFilesAddOutcome outcome;
    // The callback counts how often the outcome is told and keeps the last one; the middle path
    // names a file never made.
    VTPictureFilesAdd add(
        f.viewer, { jpg, (folder / "borta.png"), png }, [&](const VTPictureFilesAddOutcome& o) {
            ++told;
            outcome = o;
        });
    std::string headline;
    // The warning about the missing file is answered "Fortsätt", so adding goes on to the third
    // file.
    uitest::AnswerAlert(&headline, "Fortsätt");
    ASSERT_TRUE(add.Start(f.window.GetContentView()));
    EXPECT_TRUE(add.IsRunning());
    // Straight after Start the design is still empty, as reading happens on workers.
    EXPECT_EQ(f.Count(), 0u) << "read on the window's thread";
    // PumpUntil turns the window's loop for up to 30 s until the outcome arrives; the workers'
    // pictures reach the design through that loop.
    EXPECT_TRUE(uitest::PumpUntil([&] { return told > 0; }, 30000));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(add.IsRunning());
    EXPECT_EQ(headline, "Varning");
    // asked counts every path given, added the pictures placed and failures those not read; error
    // carries the reason for the missing file.
    EXPECT_EQ(outcome.asked, 3u);
    EXPECT_EQ(outcome.added, 2u);
    EXPECT_EQ(outcome.failures, 1u);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.error, "Det gick inte att hitta filen.");
    ASSERT_EQ(f.Count(), 2u);
    auto* first = dynamic_cast<VTOverlayImage*>(f.Design()->first);
    // The overlays follow the order of the paths, with the failed one left out.
    auto* second = dynamic_cast<VTOverlayImage*>(f.Design()->first->next);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->GetSourcePath(), "semester.png");
    EXPECT_EQ(first->GetImage().GetWidth(), 30);
    EXPECT_STREQ(second->GetSourcePath(), "strand.png");
    EXPECT_EQ(second->GetImage().GetHeight(), 40);
    EXPECT_EQ(second->GetImage().GetPictureRow(0)[2], 255); // red

    // Told only in the outcome, the overlay named by its path; nothing to add starts nothing.
    told = 0;
    VTPictureFilesAdd quiet(
        f.viewer, { "/nirgends/bild.png", jpg }, [&](const VTPictureFilesAddOutcome& o) {
            ++told;
            outcome = o;
        });
    // tellFailures false shows no alert and leaves the failure to the outcome; keepPaths true
    // makes the overlay carry its full path.
    quiet.tellFailures = false;
    quiet.keepPaths = true;
    ASSERT_TRUE(quiet.Start(f.window.GetContentView()));
    EXPECT_TRUE(uitest::PumpUntil([&] { return told > 0; }, 30000));
    EXPECT_EQ(outcome.failures, 1u);
    EXPECT_EQ(outcome.added, 1u);
    ASSERT_EQ(f.Count(), 3u);
    EXPECT_STREQ(
        static_cast<VTOverlayImage*>(f.Design()->GetItemAt(2))->GetSourcePath(), jpg.c_str());
    // An empty list makes Start return false without calling the callback, so told stays at 1 from
    // the run before.
    VTPictureFilesAdd none(f.viewer, {}, [&](const VTPictureFilesAddOutcome&) { ++told; });
    EXPECT_FALSE(none.Start(f.window.GetContentView()));
    EXPECT_EQ(told, 1);
}

// Pictures read to be added later: each is handed over in its file's order and none is added; the
// first file that cannot be read whole (its data breaks off) ends the reading. A read only to
// learn that a file can be read keeps nothing.
TEST_F(ProjectViewer, PictureFilesReadForLaterAreHandedOverNotAdded)
{
    Fixture f;
    ASSERT_TRUE(f.Show());
    TemporaryFolder folder;
    const std::string jpg = (folder / "semester.jpg"), png = (folder / "strand.png");
    ASSERT_EQ(system(("/usr/bin/convert -size 30x20 xc:blue '" + jpg + "'").c_str()), 0);
    // plasma fills the 300 by 200 picture with noise, so its file is large and a cut to a third
    // breaks off inside the picture's data.
    ASSERT_EQ(system(("/usr/bin/convert -size 300x200 -seed 5 plasma: '" + png + "'").c_str()), 0);
    const std::string bytes = TemporaryFolder::ReadFile(png);
    const std::string cut = folder / "avklippt.png";
    // The cut copy keeps only the first third of the bytes.
    TemporaryFolder::WriteFile(cut, bytes.substr(0, bytes.size() / 3));
    int told = 0;
    VTPictureFilesAddOutcome outcome;
    std::vector<std::pair<size_t, std::string>> kept;
    // read runs one VTPictureFilesAdd with keep set, so each picture read goes to keep with its
    // index instead of into the design, and stopAtFailure makes the first unreadable file end the
    // run.
    auto read = [&](std::vector<std::string> paths) {
        told = 0;
        kept.clear();
        VTPictureFilesAdd reading(f.viewer, paths, [&](const VTPictureFilesAddOutcome& o) {
            ++told;
            outcome = o;
        });
        reading.tellFailures = false;
        reading.stopAtFailure = true;
        reading.keep = [&](size_t index, VTProcessPictureFileRead& r) {
            EXPECT_TRUE(r.picture.IsValid());
            // Each entry records the index, the width and the name, e.g. {0, "30 semester.png"}
            // for the 30 by 20 JPEG.
            kept.emplace_back(index, std::to_string(r.picture.GetWidth()) + " " + r.name);
        };
        ASSERT_TRUE(reading.Start(f.window.GetContentView()));
        EXPECT_TRUE(uitest::PumpUntil([&] { return told > 0; }, 30000));
    };
    read({ jpg, png });
    EXPECT_EQ(outcome.added, 2u);
    EXPECT_EQ(kept,
        (std::vector<std::pair<size_t, std::string>> {
            { 0, "30 semester.png" }, { 1, "300 strand.png" } }));
    EXPECT_EQ(f.Count(), 0u);
    // The JPEG is kept, the cut file fails and ends the run, so the PNG after it is never handed
    // over and kept has one entry.
    read({ jpg, cut, png });
    EXPECT_EQ(outcome.added, 1u);
    EXPECT_EQ(outcome.failures, 1u);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(f.Count(), 0u);

    LProcessInterfaceVoid quiet;
    VTProcessPictureFileRead check;
    check.path = png;
    // checkOnly reads only to learn whether the file can be read: success for the whole PNG, an
    // error for the cut one, and the job keeps no picture and no screenSource.
    check.checkOnly = true;
    EXPECT_EQ(Process(quiet, check), LProcessResultSuccess);
    EXPECT_FALSE(check.picture.IsValid());
    EXPECT_FALSE(check.screenSource.IsValid());
    check.path = cut;
    EXPECT_EQ(Process(quiet, check), LProcessResultError);
}

// The project file keeps at most 259 bytes of a picture's path: a picture from a longer path is
// named there by its file, never by a cut path that could be another file's; a name no file can
// have is not kept.
TEST_F(ProjectViewer, PicturesFromLongPathsKeepTheirFileNames)
{
    Fixture f;
    LImageBuffer picture;
    sample::MakePicture(picture, 20, 10);
    // 1 + 200 + 1 + 200 = 402 bytes before any file name, far past the 259 the project file keeps.
    const std::string folder = "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    f.viewer.AddOverlayImageBackground(picture, (folder + "/strand.jpg").c_str());
    f.viewer.AddOverlayImage(picture, (folder + "/katt.png").c_str());
    f.viewer.AddOverlayClipart(picture, (folder + "/stjärna.png").c_str(), 20, 20, true);
    // A single file name of 300 'n' and ".png", 304 bytes, longer than a Linux file name may be,
    // so an empty name is kept.
    f.viewer.AddOverlayImage(picture, ("/" + std::string(300, 'n') + ".png").c_str());
    std::vector<std::string> kept;
    // The source path of each image overlay in stacking order: background, picture, clipart, then
    // the long name.
    for (VTOverlay* o = f.Design()->first; o; o = o->next)
        if (auto* image = dynamic_cast<VTOverlayImage*>(o))
            kept.emplace_back(image->GetSourcePath());
    EXPECT_EQ(kept, (std::vector<std::string> { "strand.jpg", "katt.png", "stjärna.png", "" }));
}

// --- circular text -------------------------------------------------------------------------------

TEST_F(ProjectViewer, TooTallCircularTextIsRefused)
{
    Fixture f;
    f.viewer.AddOverlayText("Hög");
    auto* text = static_cast<VTOverlayText*>(f.Design()->first);
    // At size 200 the text is too tall for circular text.
    text->SetFont(LGuiFontEx(LGuiFont(200, false, false, false, "DejaVu Sans", false)));
    const uint64_t n = f.viewer.history.count;
    std::string headline;
    uitest::AnswerAlert(&headline, "OK");
    // The user ticks "Böjd text" in the panel.
    VTControlCheckBox& box = f.viewer.textPanel->circular;
    // Ticking the box and sending its command go the way a user's click does, through the panel to
    // the viewer.
    box.SetCheck(1000, true);
    box.SendCommand(1000);
    EXPECT_EQ(headline, "Varningstexthöjd");
    // Refused: no step, the same straight text in place, and the box unticked again.
    EXPECT_EQ(f.viewer.history.count, n);
    EXPECT_EQ(f.Design()->first, text);
    EXPECT_FALSE(box.GetCheck(1000)); // turned back

    // A text that fits turns into circular text and back, each one step.
    text->SetFont(LGuiFontEx(LGuiFont(10, false, false, false, "DejaVu Sans", false)));
    // The conversion replaces the overlay with a circular one, which is selected and is now the
    // design's first.
    f.viewer.EvProjectViewerPanelTextChangeCircularText(true);
    ASSERT_EQ(f.Design()->first->GetType(), VTOverlayTypeCircularText);
    EXPECT_EQ(f.viewer.canvas.GetSingleSelectedItem(), f.Design()->first);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Text convert");
    f.viewer.EvProjectViewerPanelTextChangeCircularText(false);
    EXPECT_EQ(f.Design()->first->GetType(), VTOverlayTypeText);
    // Undoing the turn back gives the circular overlay again.
    f.viewer.Undo();
    EXPECT_EQ(f.Design()->first->GetType(), VTOverlayTypeCircularText);
}

TEST_F(ProjectViewer, TextAndImagePanelsAreBuiltAfterTheFirstPaintedDesign)
{
    Fixture f;
    // Not on a disc face: "Böjd text" cannot be ticked, also in a panel built later.
    f.viewer.SetCircularTextAllowed(false);
    EXPECT_FALSE(LEmbeddedWindowList::IsPanelBuilt(f.viewer.textPanel));
    EXPECT_FALSE(LEmbeddedWindowList::IsPanelBuilt(f.viewer.imagePanel));
    ASSERT_TRUE(f.Show());
    // The panels are built once the first design has painted; up to 5 s are allowed.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] {
            return LEmbeddedWindowList::IsPanelBuilt(f.viewer.textPanel)
                && LEmbeddedWindowList::IsPanelBuilt(f.viewer.imagePanel);
        },
        5000));
    // Nothing is selected, so text and image panels stay hidden and the template panel shows.
    EXPECT_FALSE(f.viewer.textPanel->bVisible);
    EXPECT_FALSE(f.viewer.imagePanel->bVisible);
    EXPECT_TRUE(f.viewer.textPanel->GetContentView()->IsHidden());
    EXPECT_TRUE(f.viewer.templatePanel->bVisible);
    EXPECT_FALSE(f.viewer.textPanel->circular.IsWindowEnabled());
    // Allowing circular text again enables the box at once in the built panel.
    f.viewer.SetCircularTextAllowed(true);
    EXPECT_TRUE(f.viewer.textPanel->circular.IsWindowEnabled());
}

TEST_F(ProjectViewer, ATextSelectedBeforeThePanelsAreBuiltShowsItsPanel)
{
    Fixture f;
    f.viewer.SetCircularTextAllowed(false);
    // Before the window has ever painted: the panel is built when it is first shown.
    f.viewer.AddOverlayText("Tidig");
    ASSERT_TRUE(LEmbeddedWindowList::IsPanelBuilt(f.viewer.textPanel));
    EXPECT_FALSE(LEmbeddedWindowList::IsPanelBuilt(f.viewer.imagePanel));
    EXPECT_TRUE(f.viewer.textPanel->bVisible && !f.viewer.textPanel->bCollapsed);
    EXPECT_FALSE(f.viewer.templatePanel->bVisible);
    LStringLongTemplate<char> text;
    // The built panel's field already holds the new text.
    f.viewer.textPanel->text.GetEditText(1000, text);
    EXPECT_STREQ(text.c_str(), "Tidig");
    EXPECT_FALSE(f.viewer.textPanel->circular.IsWindowEnabled());
    ASSERT_TRUE(f.Show());
    uitest::Screenshot(f.window.GetNativeWindow(), "project-viewer-text-panel-built-on-demand");
}

// --- the clipboard -------------------------------------------------------------------------------

TEST_F(ProjectViewer, PastesOtherProgramsTextAndPictures)
{
    // xclip puts other programs' data on the clipboard; without it the test is skipped.
    if (!HaveXclip())
        GTEST_SKIP() << "no xclip";
    Fixture f;
    ASSERT_TRUE(f.Show());
    TemporaryFolder folder;
    std::string txt = (folder / "t.txt");
    std::ofstream(txt) << "Från en annan app";
    // XclipPut offers the file's bytes under the given target, here UTF-8 text.
    XclipPut(txt, "UTF8_STRING");
    EXPECT_TRUE(f.viewer.ClipboardPasteItems());
    ASSERT_EQ(f.Count(), 1u);
    auto* text = dynamic_cast<VTOverlayText*>(f.Design()->first);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText(), "Från en annan app");

    std::string png = (folder / "p.png");
    ASSERT_EQ(system(("/usr/bin/convert -size 16x12 xc:green '" + png + "'").c_str()), 0);
    XclipPut(png, "image/png");
    EXPECT_TRUE(f.viewer.ClipboardPasteItems());
    ASSERT_EQ(f.Count(), 2u);
    auto* image = dynamic_cast<VTOverlayImage*>(f.Design()->first->next);
    ASSERT_NE(image, nullptr);
    // A pasted picture has no file, so it gets this fixed name.
    EXPECT_STREQ(image->GetSourcePath(), "Inklist bild.png");
    EXPECT_EQ(image->GetImage().GetWidth(), 16);

    // A picture too large to hold (20,000 x 20,000): refused, no step.
    std::string huge = (folder / "huge.png");
    {
        // be32 appends a 32-bit value, most significant byte first.
        auto be32 = [](std::string& out, uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out += char((v >> shift) & 0xFF);
        };
        // chunk appends one PNG chunk: the data's length, then type and data, then zlib's crc32
        // over type and data together.
        auto chunk = [&](std::string& out, const char* type, const std::string& data) {
            be32(out, uint32_t(data.size()));
            std::string body = std::string(type, 4) + data;
            out += body;
            be32(out,
                uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
        };
        std::string ihdr;
        // The header claims 20,000 by 20,000 pixels, 400 million in all, while the file itself
        // stays tiny.
        be32(ihdr, 20000);
        be32(ihdr, 20000);
        ihdr += std::string("\x08\x02\x00\x00\x00", 5);
        std::string png("\x89PNG\r\n\x1a\n", 8);
        chunk(png, "IHDR", ihdr);
        chunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
        chunk(png, "IEND", "");
        std::ofstream(huge, std::ios::binary) << png;
    }
    XclipPut(huge, "image/png");
    // The refused paste must add no step.
    uint64_t steps = f.viewer.history.count;
    EXPECT_FALSE(f.viewer.ClipboardPasteItems());
    EXPECT_EQ(f.viewer.history.count, steps);

    // A record of ours that does not read: nothing, no step.
    std::string junk = (folder / "junk");
    std::ofstream(junk, std::ios::binary) << "SDF\x01garbage";
    // Bytes offered under the viewer's own overlay type that do not read as a record.
    XclipPut(junk, kVTClipboardOverlayType);
    const uint64_t n = f.viewer.history.count;
    EXPECT_FALSE(f.viewer.ClipboardPasteItems());
    EXPECT_EQ(f.viewer.history.count, n);
    // On a wrong count the message names the third overlay's type and, for a text, its words.
    ASSERT_EQ(f.Count(), 2u)
        << f.Design()->GetItemAt(2)->GetType() << " "
        << (f.Design()->GetItemAt(2)->GetType() == 0
                   ? static_cast<VTOverlayText*>(f.Design()->GetItemAt(2))->GetText()
                   : "");
}

TEST_F(ProjectViewer, CopiedOverlaysLandAtTheMouseOrBeside)
{
    if (!HaveXclip())
        GTEST_SKIP() << "no xclip";
    Fixture f;
    ASSERT_TRUE(f.Show());
    f.viewer.AddOverlayText("Kopia");
    VTOverlay* original = f.Design()->first;
    // The centre is set to 5 and 6 mm so the pasted copies' places can be checked against it.
    original->centreX = 5;
    original->centreY = 6;
    ASSERT_TRUE(f.viewer.ClipboardCopySelectedItems());
    // copied is set on the overlay that was copied.
    EXPECT_TRUE(original->copied);
    // Outside the canvas: 10 mm to the right.
    f.viewer.pasteMouseOverride = true;
    f.viewer.pasteMouseInside = false;
    ASSERT_TRUE(f.viewer.ClipboardPasteItems());
    VTOverlay* beside = f.Design()->first->next;
    ASSERT_NE(beside, nullptr);
    // Outside the canvas the copy lands at 5 + 10 = 15 mm in x, y unchanged at 6.
    EXPECT_FLOAT_EQ(beside->centreX, 15);
    EXPECT_FLOAT_EQ(beside->centreY, 6);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Text pasted");
    // Over the canvas: centred at the mouse.
    f.viewer.pasteMouseInside = true;
    f.viewer.pasteMouseX = 100;
    f.viewer.pasteMouseY = 120;
    float mx = 0, my = 0;
    // The expected place is the canvas's own conversion of pixel (100, 120), so the check holds at
    // either scale.
    f.viewer.canvas.TransformPointPixelsToMillimetres(mx, my, 100, 120);
    ASSERT_TRUE(f.viewer.ClipboardPasteItems());
    VTOverlay* atMouse = beside->next;
    ASSERT_NE(atMouse, nullptr);
    EXPECT_FLOAT_EQ(atMouse->centreX, mx);
    EXPECT_FLOAT_EQ(atMouse->centreY, my);
}

TEST_F(ProjectViewer, CircularTextPastedIntoACaseBecomesStraight)
{
    if (!HaveXclip())
        GTEST_SKIP() << "no xclip";
    Fixture f;
    ASSERT_TRUE(f.Show());
    // Circular text with a 50 mm outer radius, put into the design directly and then selected
    // alone for copying.
    auto* circular = new VTOverlayCircularText(
        "Runt", LGuiFontEx(LGuiFont(10, false, false, false, "DejaVu Sans", false)));
    circular->outerRadius = 50;
    f.Design()->InsertOverlay(circular, true);
    f.viewer.canvas.ClearSelectedItems();
    f.viewer.canvas.SetItemSelected(circular, true, true);
    ASSERT_TRUE(f.viewer.ClipboardCopySelectedItems());
    // The straight form made here only yields the expected centre, 10 mm to its right, and is
    // freed at once.
    VTOverlayText* straight = circular->ConvertToOverlayText();
    const float expectedX = straight->centreX + 10;
    delete straight;
    // With circular text not allowed, as on a case design, the paste must turn the copy straight.
    f.viewer.circularTextAllowed = false;
    f.viewer.pasteMouseOverride = true;
    f.viewer.pasteMouseInside = true; // circular text never follows the mouse
    ASSERT_TRUE(f.viewer.ClipboardPasteItems());
    VTOverlay* pasted = circular->next;
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetType(), VTOverlayTypeText);
    EXPECT_FLOAT_EQ(pasted->centreX, expectedX);
}

TEST_F(ProjectViewer, PastedBackgroundFillsTheDesign)
{
    if (!HaveXclip())
        GTEST_SKIP() << "no xclip";
    Fixture f;
    ASSERT_TRUE(f.Show());
    LImageBuffer picture;
    sample::MakePicture(picture, 40, 20);
    f.viewer.AddOverlayImageBackground(picture, "/bilder/b.png");
    ASSERT_TRUE(f.viewer.ClipboardCopySelectedItems());
    // The setting's name is used as it stands; with "1" the paste keeps the picture's ratio.
    LUserSettingSetString("Settings", "BacgroundAspectRatio", "1");
    f.viewer.pasteMouseOverride = true;
    ASSERT_TRUE(f.viewer.ClipboardPasteItems());
    // The pasted background replaces the bottom one, so the count stays one.
    ASSERT_EQ(f.Count(), 1u); // replaced the bottom one
    VTOverlay* b = f.Design()->first;
    EXPECT_EQ(b->GetType(), VTOverlayTypeImageBackground);
    // The kept 2:1 ratio of the 40 by 20 picture gives 120 mm high and 240 wide, centred at x 0.
    EXPECT_FLOAT_EQ(b->height, 120);
    EXPECT_FLOAT_EQ(b->width, 240);
    EXPECT_FLOAT_EQ(b->centreX, 0);
    EXPECT_STREQ(f.Design()->backgroundImagePath, "/bilder/b.png");
    EXPECT_EQ(f.Design()->backgroundBrush.Get(), nullptr);
    // With "0" the paste is 120 mm wide instead.
    LUserSettingSetString("Settings", "BacgroundAspectRatio", "0");
    ASSERT_TRUE(f.viewer.ClipboardPasteItems());
    EXPECT_FLOAT_EQ(f.Design()->first->width, 120);
}

// A picture whose PNG bytes are at hand (as for one read from a project file) is copied without
// its stream being written and pasted here with its pixels shared; another program still gets
// the overlay's stream with the whole picture.
TEST_F(ProjectViewer, CopiedPicturesShareTheirPixelsWithThePaste)
{
    if (!HaveXclip())
        GTEST_SKIP() << "no xclip";
    Fixture f;
    ASSERT_TRUE(f.Show());
    LImageBuffer picture;
    sample::MakePicture(picture, 300, 200);
    f.viewer.AddOverlayImage(picture, "/bilder/foto.png");
    auto* original = dynamic_cast<VTOverlayImage*>(f.Design()->first);
    ASSERT_NE(original, nullptr);
    LProcessInterfaceVoid quiet;
    LProcessResult encoded = LProcessResultError;
    // Encoding first leaves the PNG bytes with the image, as for a picture read from a project
    // file.
    ASSERT_TRUE(original->GetImage().EncodePNG(quiet, encoded));
    // RenderCount counts renders of clipboard data; unchanged after copy and paste, no stream was
    // made for either.
    const unsigned renders = LUiClipboard::RenderCount();
    ASSERT_TRUE(f.viewer.ClipboardCopySelectedItems());
    EXPECT_EQ(LUiClipboard::RenderCount(), renders);
    f.viewer.pasteMouseOverride = true;
    f.viewer.pasteMouseInside = false;
    ASSERT_TRUE(f.viewer.ClipboardPasteItems());
    auto* pasted = dynamic_cast<VTOverlayImage*>(original->next);
    ASSERT_NE(pasted, nullptr);
    // Same address: the paste shares the original's image.
    EXPECT_EQ(&pasted->GetImage(), &original->GetImage());
    EXPECT_EQ(LUiClipboard::RenderCount(), renders);

    TemporaryFolder folder;
    const std::string stream = folder / "overlay.bin";
    // xclip asks this process, whose loop turns meanwhile.
    bool read = false;
    std::atomic<bool> finished { false };
    std::thread xclip([&] {
        // timeout ends xclip after 20 s, inside the 25 s of pumping, so join cannot hang.
        read = system(("timeout 20 xclip -o -selection clipboard -t '"
                   + std::string(kVTClipboardOverlayType) + "' > '" + stream + "'")
                          .c_str())
            == 0;
        finished = true;
    });
    uitest::PumpUntil([&] { return finished.load(); }, 25000);
    xclip.join();
    ASSERT_TRUE(read);
    const std::string bytes = TemporaryFolder::ReadFile(stream);
    VTOverlay* overlay = nullptr;
    // The stream decodes as an overlay, which unique_ptr then owns.
    ASSERT_TRUE(VTClipboardOverlayRead(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), overlay));
    std::unique_ptr<VTOverlay> other(overlay);
    auto* image = dynamic_cast<VTOverlayImage*>(other.get());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetImage().GetWidth(), 300);
    ASSERT_EQ(image->GetImage().GetHeight(), 200);
    // Every 37th row (0, 37, up to 185), six rows of 300 pixels at 4 bytes each, must equal the
    // original's.
    for (int y = 0; y < 200; y += 37)
        EXPECT_EQ(std::memcmp(image->GetImage().GetPictureRow(y),
                      original->GetImage().GetPictureRow(y), 300 * 4),
            0)
            << "row " << y;
}

// --- the same-format box -------------------------------------------------------------------------

namespace {
// What Answer returns and how often it was called; both live for the whole file, so each use sets
// them first.
bool gAnswer = true;
int gAsked = 0;
// Answer takes the place of the viewer's same-format question, showing nothing and counting each
// call.
bool Answer(VTProjectViewer&, const char*)
{
    ++gAsked;
    return gAnswer;
}
} // namespace

TEST_F(ProjectViewer, SameFormatMergesAndSplitsAfterAsking)
{
    // Two discs on one page.
    auto* layout = new VTLabelLayout;
    // One page with two discs gives the project two designs before any merge.
    VTLabelLayoutPage* page = layout->AddPage();
    page->AddTemplate(VTTemplateFormatDisc, layout->NewTemplateID());
    page->AddTemplate(VTTemplateFormatDisc, layout->NewTemplateID());
    Fixture f(false);
    // The new project takes the layout built above.
    f.project = std::make_unique<VTProject>(layout);
    f.viewer.SetProject(f.project.get());
    ASSERT_EQ(f.project->templates.GetCount(), 2u);
    f.viewer.AddOverlayText("Ångra mig");
    // sameFormatAsk is a static hook; the old one is kept and put back at the end so later tests
    // meet the real question.
    auto restore = VTProjectViewer::sameFormatAsk;
    VTProjectViewer::sameFormatAsk = Answer;

    // Declined: the change returns false, nothing is merged and the history stays.
    gAnswer = false;
    EXPECT_FALSE(f.viewer.SameFormatChanged(true));
    EXPECT_FALSE(layout->sameFormat);
    EXPECT_EQ(f.project->templates.GetCount(), 2u);
    EXPECT_TRUE(f.viewer.CanUndo());

    gAnswer = true;
    // Accepted: the two designs become one.
    EXPECT_TRUE(f.viewer.SameFormatChanged(true));
    EXPECT_TRUE(layout->sameFormat);
    ASSERT_EQ(f.project->templates.GetCount(), 1u);
    // The history went with the designs it named.
    EXPECT_FALSE(f.viewer.CanUndo());
    f.viewer.Undo();
    EXPECT_EQ(f.Design(), f.project->templates.GetFirst());
    EXPECT_EQ(f.Count(), 1u);

    gAsked = 0;
    // Splitting while both positions share one design asks once and leaves each design with one
    // mapped ID.
    EXPECT_TRUE(f.viewer.SameFormatChanged(false));
    EXPECT_EQ(gAsked, 1);
    EXPECT_EQ(f.project->templates.GetCount(), 2u);
    for (VTProjectTemplate* d = f.project->templates.GetFirst(); d; d = d->GetNext())
        EXPECT_EQ(d->mappedIDs.GetCount(), 1u);
    // Nothing shared any more: no question.
    gAsked = 0;
    // With nothing shared, a second split asks nothing.
    EXPECT_TRUE(f.viewer.SameFormatChanged(false));
    EXPECT_EQ(gAsked, 0);
    VTProjectViewer::sameFormatAsk = restore;
    f.viewer.SetProject(nullptr);
}

// --- autosave ------------------------------------------------------------------------------------

TEST_F(ProjectViewer, AutosavesNewProjectsUnderCountedNames)
{
    Fixture f;
    // The autosaves go into DataFolder, whose path ends with "/".
    const std::string folder = DataFolder();
    // Tick(viewer, n) sends n autosave timer events; two are not enough for a save.
    Tick(f.viewer, 2);
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    // The third tick writes the new project's autosave under Untitled_ and a number.
    Tick(f.viewer, 1);
    const std::string first = Setting("AutoSave", "FileName");
    ASSERT_NE(first, "");
    EXPECT_EQ(first.rfind(folder + "Untitled_", 0), 0u) << first;
    EXPECT_TRUE(Exists(first));
    // Autosaving changes neither the save state nor the path.
    EXPECT_EQ(f.project->GetSaveState(), VTProjectSaveStateNew);
    EXPECT_STREQ(f.project->GetPath(), "Namnlöst.vtproj");
    // The number after "Untitled_" is read with atoi, which stops at the "_" after it.
    const int number = atoi(first.c_str() + folder.size() + strlen("Untitled_"));

    // Another project: the old autosave goes, the new one takes the next number.
    auto second = NewCDProject();
    // Showing another project removes the old autosave and clears the setting.
    f.viewer.SetProject(second.get());
    // Removed on the saves' file thread.
    VTProjectBackgroundSave::WaitForWrites();
    EXPECT_FALSE(Exists(first));
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    Tick(f.viewer, 3);
    // The new autosave takes the next number, e.g. Untitled_4 after Untitled_3.
    EXPECT_EQ(Setting("AutoSave", "FileName"),
        folder + "Untitled_" + std::to_string(number + 1) + "_autosave.vtproj");
    // It opens as a project.
    VTProject loaded;
    // VTProjectLoad opens the autosave as an ordinary project, with the three designs of a new CD
    // project.
    VTProjectLoad load;
    load.project = &loaded;
    snprintf(load.path, sizeof load.path, "%s", Setting("AutoSave", "FileName").c_str());
    LProcessInterfaceVoid silent;
    EXPECT_EQ(Process(silent, load), LProcessResultSuccess);
    EXPECT_EQ(loaded.templates.GetCount(), 3u);

    const std::string path = Setting("AutoSave", "FileName");
    // Closing removes the autosave and clears the setting once WaitForWrites lets the file thread
    // finish.
    f.viewer.SetProject(nullptr);
    VTProjectBackgroundSave::WaitForWrites();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    // The fixture's project is dropped only after the viewer let it go.
    f.project.reset();
}

TEST_F(ProjectViewer, EditedProjectsKeepTheirNameAndSavedOnesAreLeft)
{
    Fixture f;
    const std::string folder = DataFolder();
    // An edit marks the project modified.
    f.viewer.AddOverlayText("Ändrad");
    ASSERT_EQ(f.project->GetSaveState(), VTProjectSaveStateModified);
    Tick(f.viewer, 3);
    // A modified project with a path autosaves under its name: "Namnlöst.vtproj" gives
    // "Namnlöst_autosave.vtproj".
    EXPECT_EQ(Setting("AutoSave", "FileName"), folder + "Namnlöst_autosave.vtproj");
    EXPECT_EQ(f.project->GetSaveState(), VTProjectSaveStateModified);

    // Saved: no autosave, however many ticks.
    auto saved = NewCDProject();
    // Saved before it is shown, the project gets no autosave in six ticks.
    saved->SetSaveState(VTProjectSaveStateSaved);
    f.viewer.SetProject(saved.get());
    Tick(f.viewer, 6);
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    // Modified, then saved within the minute: none either.
    saved->SetSaveState(VTProjectSaveStateModified);
    Tick(f.viewer, 2);
    // A save between two modified states restarts the count: two ticks before and one after are
    // not three, so nothing is written.
    saved->SetSaveState(VTProjectSaveStateSaved);
    saved->SetSaveState(VTProjectSaveStateModified);
    Tick(f.viewer, 1);
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    f.viewer.SetProject(nullptr);
}

// An autosave is written off the window's thread: the tick only starts it, a tick while it runs
// starts no second one, and a project closed before it is written leaves no file behind (not its
// temporary file either) and no setting naming one.
TEST_F(ProjectViewer, AnAutosaveUnderWayGoesWithItsProject)
{
    Fixture f;
    const std::string folder = DataFolder();
    LImageBuffer picture;
    // A 3000 by 2000 picture makes the save take long enough to still run after the third tick.
    sample::MakePicture(picture, 3000, 2000, 9);
    f.viewer.AddOverlayImage(picture, "stor.png");
    // Three timer events start the save; until it is written the setting names no file.
    for (int i = 0; i < 3; ++i)
        f.viewer.EvTimer(kVTProjectViewerAutoSaveTimer);
    ASSERT_TRUE(f.viewer.IsAutoSaving());
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    // Another tick while it runs: still the one.
    f.viewer.EvTimer(kVTProjectViewerAutoSaveTimer);
    EXPECT_TRUE(f.viewer.IsAutoSaving());

    auto other = NewCDProject();
    // Showing another project abandons the running save.
    f.viewer.SetProject(other.get());
    EXPECT_FALSE(f.viewer.IsAutoSaving());
    // What the abandoned save's workers still post changes nothing: they end once the picture's
    // bytes are made (what they wait for), and what they posted then has run.
    const VTOverlay* added = f.project->templates.GetAt(0)->first;
    // The first image overlay of the old project's first design.
    while (added && added->GetType() != VTOverlayTypeImage)
        added = added->next;
    ASSERT_NE(added, nullptr);
    // Wait until the picture's PNG bytes exist, which the abandoned save's workers wait on, then
    // until the loop is idle, so anything they posted has run.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] {
            return static_cast<const VTOverlayImage*>(added)->GetImage().GetEncodedPNG() != nullptr;
        },
        30000));
    EXPECT_TRUE(uitest::PumpUntilIdle());
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    // No file in the data folder may name an autosave or start with a dot; the dot check covers a
    // temporary file.
    for (const std::string& name : TemporaryFolder::List(folder))
        EXPECT_TRUE(name.find("autosave") == std::string::npos && name[0] != '.') << name;

    // The picture's project again: the autosave is written whole and opens with the picture.
    f.viewer.SetProject(f.project.get());
    f.viewer.AddOverlayText("Ändrad");
    // Shown again and edited, the project autosaves after three ticks and the file loads with the
    // 3000-pixel picture.
    Tick(f.viewer, 3);
    const std::string path = Setting("AutoSave", "FileName");
    ASSERT_NE(path, "");
    VTProject loaded;
    VTProjectLoad load;
    load.project = &loaded;
    snprintf(load.path, sizeof load.path, "%s", path.c_str());
    LProcessInterfaceVoid silent;
    ASSERT_EQ(Process(silent, load), LProcessResultSuccess);
    const VTOverlay* first = loaded.templates.GetAt(0)->first;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetType(), VTOverlayTypeImage);
    EXPECT_EQ(static_cast<const VTOverlayImage*>(first)->GetImage().GetWidth(), 3000);
    EXPECT_EQ(f.project->GetSaveState(), VTProjectSaveStateModified);
    f.viewer.SetProject(nullptr);
}

TEST_F(ProjectViewer, AnEarlierRunsAutosaveIsKept)
{
    Fixture f(false);
    const std::string folder = DataFolder();
    // autoSaveCounter is static and carries over from earlier tests; next is the number a new
    // untitled autosave would take.
    const int next = VTProjectViewer::autoSaveCounter + 1;
    const std::string earlier = folder + "Untitled_" + std::to_string(next) + "_autosave.vtproj";
    // A file under that number, as an earlier run would leave it.
    std::ofstream(earlier) << "förra körningen";
    f.viewer.SetProject(f.project.get());
    Tick(f.viewer, 3);
    // The viewer passes over the taken number to next + 1 and leaves the old file's content as it
    // was.
    EXPECT_EQ(Setting("AutoSave", "FileName"),
        folder + "Untitled_" + std::to_string(next + 1) + "_autosave.vtproj");
    std::ifstream in(earlier);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "förra körningen");
    f.viewer.SetProject(nullptr);
}

// A data folder whose path is longer than the old 260 bytes, and a project name as long as a
// file name may be: the autosave is written and named whole, and opens again.
TEST_F(ProjectViewer, LongDataFoldersAndNamesAreKeptWhole)
{
    TemporaryFolder home;
    std::string deep = home.Path();
    // Each round adds a 28-byte folder name ("å" takes two bytes) until the path is at least 700
    // bytes.
    while (deep.size() < 700)
        deep += "/en mapp med ett långt namn";
    ASSERT_TRUE(LFile::CreateFolderTree(deep.c_str()));
    // The old value is kept so it can be put back at the end.
    const char* old = getenv("XDG_DATA_HOME");
    const std::string oldData = old ? old : "";
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    const std::string folder = DataFolder();
    // The data folder follows XDG_DATA_HOME, with "vorantel/" below it.
    ASSERT_EQ(folder, deep + "/vorantel/");

    Fixture f;
    std::string name;
    // Two-byte characters until 240 bytes, 120 of them.
    while (name.size() < 240)
        name += "\xC3\xA5"; // å
    f.project->SetPath((home.Path() + "/" + name + ".vtproj").c_str());
    f.viewer.AddOverlayText("Ändrad");
    Tick(f.viewer, 3);
    const std::string path = Setting("AutoSave", "FileName");
    // The name is shortened at a character boundary so that the file name fits; the folder is
    // whole.
    EXPECT_EQ(path.rfind(folder + name.substr(0, 234) + "_autosave.vtproj", 0), 0u) << path;
    // 234 bytes, 117 whole characters, plus the 16 of "_autosave.vtproj" make 250, within the 255
    // checked here.
    EXPECT_LE(path.size() - folder.size(), 255u);
    EXPECT_TRUE(Exists(path));
    VTProject loaded;
    VTProjectLoad load;
    load.project = &loaded;
    snprintf(load.path, sizeof load.path, "%s", path.c_str());
    LProcessInterfaceVoid silent;
    EXPECT_EQ(Process(silent, load), LProcessResultSuccess);
    f.viewer.SetProject(nullptr);
    VTProjectBackgroundSave::WaitForWrites();
    // Closing removes even this long-named file.
    EXPECT_FALSE(Exists(path));
    // XDG_DATA_HOME is restored so later tests use the usual folder.
    if (oldData.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

TEST_F(ProjectViewer, AReadOnlyFolderFailsSilentlyAndIsRetried)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Fixture f;
    const std::string folder = DataFolder();
    // 0555 lets the folder be read and entered but not written.
    chmod(folder.c_str(), 0555);
    Tick(f.viewer, 3);
    // The failed save leaves the setting empty and tells nothing.
    EXPECT_EQ(Setting("AutoSave", "FileName"), "");
    chmod(folder.c_str(), 0755);
    // Back at 0755 the next three ticks save, so a failure does not stop later tries.
    Tick(f.viewer, 3);
    EXPECT_NE(Setting("AutoSave", "FileName"), "");
    f.viewer.SetProject(nullptr);
}

TEST_F(ProjectViewer, AMissingDataFolderIsMadeAgain)
{
    Fixture f;
    const std::string folder = DataFolder();
    // The whole data folder is removed before the third tick.
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
    Tick(f.viewer, 3);
    const std::string path = Setting("AutoSave", "FileName");
    EXPECT_NE(path, "");
    // The save made the folder again and wrote into it.
    EXPECT_TRUE(Exists(path));
    f.viewer.SetProject(nullptr);
}

TEST_F(ProjectViewer, DestroyedViewerLeavesNoTimer)
{
    auto project = NewCDProject();
    {
        // The viewer is made, given the project and destroyed inside this block, while the project
        // lives on.
        Fixture f(false);
        f.viewer.SetProject(project.get());
        EXPECT_TRUE(f.viewer.TimerIsSet(kVTProjectViewerAutoSaveTimer));
    }
    // The project outlives the viewer and no longer reports to it.
    project->SetSaveState(VTProjectSaveStateModified);
    uitest::Pump(50);
    // The test passes when the save-state change and the pump ran without reaching the destroyed
    // viewer.
    SUCCEED();
}

// --- the panels ----------------------------------------------------------------------------------

namespace {

// PanelShown walks the viewer's panel list for the panel with this title bar id and returns
// whether it is visible; an id not found gives false.
bool PanelShown(VTProjectViewer& v, int titleBarId)
{
    for (LEmbeddedWindowTitled* p = v.panels.fList.pFirst; p; p = p->pNext)
        if (p->GetTitleBarId() == titleBarId)
            return p->bVisible;
    return false;
}

// PanelOpen also requires the panel not to be collapsed.
bool PanelOpen(VTProjectViewer& v, int titleBarId)
{
    for (LEmbeddedWindowTitled* p = v.panels.fList.pFirst; p; p = p->pNext)
        if (p->GetTitleBarId() == titleBarId)
            return p->bVisible && !p->bCollapsed;
    return false;
}

// Select leaves exactly o selected, or nothing when o is null.
void Select(Fixture& f, VTOverlay* o)
{
    f.viewer.canvas.ClearSelectedItems();
    if (o)
        f.viewer.canvas.SetItemSelected(o, true, true);
}

} // namespace

TEST_F(ProjectViewer, PanelsFollowTheSelectedKind)
{
    Fixture f;
    ASSERT_TRUE(f.Show());
    // Nothing selected: the background.
    EXPECT_FALSE(PanelShown(f.viewer, kVTPanelTextProperties));
    EXPECT_FALSE(PanelShown(f.viewer, kVTPanelImageProperties));
    EXPECT_TRUE(PanelOpen(f.viewer, kVTPanelTemplate));
    // With nothing selected the template panel bears the background's title.
    EXPECT_STREQ(f.viewer.templatePanel->GetTitle(), "Bakgrundsegenskaper");
    EXPECT_TRUE(PanelShown(f.viewer, kVTPanelLabelLayout));
    uitest::Screenshot(f.window.GetNativeWindow(), "project-viewer-panels-none");

    LImageBuffer picture;
    sample::MakePicture(picture, 20, 10);
    f.viewer.AddOverlayImageBackground(picture, "/bilder/semester/strand.jpg");
    VTOverlay* background = f.Design()->first;
    f.viewer.AddOverlayImage(picture, "/bilder/katt.png");
    VTOverlay* image = background->next;
    f.viewer.AddOverlayClipart(picture, "/clipart/stjärna.png", 20, 20, true);
    VTOverlay* clipart = image->next;
    f.viewer.AddOverlayText("Rak");
    VTOverlay* text = clipart->next;
    // Circular text is put into the design directly, with no step, so the panels can be checked
    // for it too.
    auto* circular = new VTOverlayCircularText(
        "Böjd", LGuiFontEx(LGuiFont(10, false, false, false, "DejaVu Sans", false)));
    f.Design()->InsertOverlay(circular, true);

    // Each kind of text opens the text panel alone.
    for (VTOverlay* o : { text, static_cast<VTOverlay*>(circular) }) {
        Select(f, o);
        EXPECT_TRUE(PanelOpen(f.viewer, kVTPanelTextProperties));
        EXPECT_FALSE(PanelShown(f.viewer, kVTPanelImageProperties));
        EXPECT_FALSE(PanelShown(f.viewer, kVTPanelTemplate));
    }
    // The circular text was selected last, so the box is ticked.
    EXPECT_TRUE(f.viewer.textPanel->circular.GetCheck(1000));
    for (VTOverlay* o : { image, clipart, background }) {
        Select(f, o);
        EXPECT_FALSE(PanelShown(f.viewer, kVTPanelTextProperties));
        EXPECT_TRUE(PanelOpen(f.viewer, kVTPanelImageProperties));
        // Only the background also shows the template panel beside the image panel.
        EXPECT_EQ(PanelShown(f.viewer, kVTPanelTemplate), o == background);
    }
    uitest::Screenshot(f.window.GetNativeWindow(), "project-viewer-panels-background");
    // Only the last part of the path, after the label with its two blanks.
    char label[260] = "";
    f.viewer.imagePanel->fileName.GetStaticText(1000, label);
    EXPECT_STREQ(label, "Filnamn i original:  ");
    // The path "/bilder/semester/strand.jpg" shows as "strand", without folder or extension.
    EXPECT_STREQ(f.viewer.imagePanel->fileName.GetText(), "strand");
    Select(f, image);
    EXPECT_STREQ(f.viewer.imagePanel->fileName.GetText(), "katt");
    // Back to nothing selected, the template panel is open again.
    Select(f, nullptr);
    EXPECT_TRUE(PanelOpen(f.viewer, kVTPanelTemplate));
}

TEST_F(ProjectViewer, TypingInTheTextFieldIsOneStepAfterAPause)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    Fixture f(true, 620, 480);
    ASSERT_TRUE(f.Show());
    // Adding an empty text focuses the panel's field, where the typing goes.
    f.viewer.AddOverlayText("");
    auto* text = static_cast<VTOverlayText*>(f.Design()->first);
    EXPECT_TRUE(f.viewer.textPanel->text.IsControlFocus(1000));
    const uint64_t before = f.viewer.history.count;
    {
        // The keyboard lock is held while xdotool types and let go at the end of the block.
        uitest::KeyboardLock lock;
        // Flushes pending X requests so the window is ready before xdotool focuses it.
        gdk_display_sync(gdk_display_get_default());
        // windowfocus --sync waits until the window with this X id has focus, then the word is
        // typed with 30 ms between keys.
        uitest::Run("xdotool windowfocus --sync "
            + std::to_string(f.window.GetNativeWindow()->XWindowId())
            + " type --delay 30 Skivetikett");
        uitest::PumpUntil([&] { return std::string(text->GetText()) == "Skivetikett"; }, 3000);
    }
    EXPECT_STREQ(text->GetText(), "Skivetikett");
    // Eleven keys make a single step, recorded after the typing has paused.
    EXPECT_EQ(f.viewer.history.count, before + 1);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Text property");
    f.Pixels("project-viewer-typed");
    f.viewer.Undo();
    EXPECT_STREQ(text->GetText(), "");
}

TEST_F(ProjectViewer, TextPanelValuesAndBadInput)
{
    Fixture f;
    f.viewer.AddOverlayText("Kort");
    auto* text = static_cast<VTOverlayText*>(f.Design()->first);
    VTProjectViewerPanelTextProperties& panel = *f.viewer.textPanel;
    // Sizes outside 1 to 200 are clamped.
    auto* size = static_cast<LCocoaInputUpDownImpl*>(panel.size.GetControlHandle(1001));
    ASSERT_NE(size, nullptr);
    size->textField()->setText("0");
    f.viewer.EvProjectViewerPanelTextPropertiesChanged();
    // 0 is raised to 1 and 500 lowered to 200.
    EXPECT_EQ(text->GetFont().GetSize(), 1);
    size->textField()->setText("500");
    f.viewer.EvProjectViewerPanelTextPropertiesChanged();
    EXPECT_EQ(text->GetFont().GetSize(), 200);
    // A text of 100,000 characters, with Windows line ends made Unix ones.
    std::string huge(100000, 'x');
    // The string keeps its 100,000 characters with "\r\n" at 10 and 11; turned into "\n" it is
    // 99,999 long.
    huge.replace(10, 2, "\r\n");
    panel.text.SetEditText(1000, huge.c_str());
    f.viewer.EvProjectViewerPanelTextPropertiesChanged();
    EXPECT_EQ(strlen(text->GetText()), 99999u);
    EXPECT_EQ(text->GetText()[10], '\n');
    // The face is kept though it is not installed, and becomes the face of new texts.
    EXPECT_STRNE(f.viewer.lastFontFace, "");
    // Setting values reports nothing from the check box.
    const uint64_t n = f.viewer.history.count;
    // Putting the design's values into the panel must not report back as a user change: no step.
    f.viewer.UpdatePanels();
    panel.SetCircularCheck(true);
    EXPECT_EQ(f.viewer.history.count, n);
}

// A dialog left open over the work holds no autosave up: the third tick writes it inside the
// modal run as outside.
TEST_F(ProjectViewer, TheTickInsideAModalRunAutosavesAllTheSame)
{
    Fixture f;
    {
        // The scope holds a modal run, and the counting works inside it as outside: nothing after
        // two ticks, a file after the third.
        LModalCounterScope modal;
        Tick(f.viewer, 2);
        EXPECT_EQ(Setting("AutoSave", "FileName"), "");
        Tick(f.viewer, 1);
        EXPECT_NE(Setting("AutoSave", "FileName"), "");
    }
    f.viewer.SetProject(nullptr);
}

TEST_F(ProjectViewer, TheSameFormatQuestionIsAnAlert)
{
    auto* layout = new VTLabelLayout;
    VTLabelLayoutPage* page = layout->AddPage();
    page->AddTemplate(VTTemplateFormatDisc, layout->NewTemplateID());
    page->AddTemplate(VTTemplateFormatDisc, layout->NewTemplateID());
    Fixture f(false);
    f.project = std::make_unique<VTProject>(layout);
    f.viewer.SetProject(f.project.get());
    std::string headline;
    // The question is answered "Avbryt", so the merge is refused.
    uitest::AnswerAlert(&headline, "Avbryt");
    EXPECT_FALSE(f.viewer.SameFormatChanged(true));
    EXPECT_EQ(headline, "Samma format kryssruta");
    EXPECT_FALSE(layout->sameFormat);
    // The panel's box is turned back without a report.
    f.viewer.labelLayoutPanel->SetSameFormatCheck(true);
    EXPECT_TRUE(f.viewer.labelLayoutPanel->sameFormat.GetCheck(1000));
    // Closing the project unticks the box and the name reads "no project".
    f.viewer.SetProject(nullptr);
    EXPECT_FALSE(f.viewer.labelLayoutPanel->sameFormat.GetCheck(1000));
    char name[260] = "";
    f.viewer.labelLayoutPanel->name.GetStaticText(1001, name);
    EXPECT_STREQ(f.viewer.labelLayoutPanel->name.GetText(), "no project");
}

TEST_F(ProjectViewer, APendingTextReportAfterCloseOrDestructionDoesNothing)
{
    auto project = NewCDProject();
    {
        Fixture f(false);
        f.viewer.SetProject(project.get());
        f.viewer.AddOverlayText("Före");
        auto* text = static_cast<VTOverlayText*>(f.Design()->first);
        // Typed, and the project closed before the 250 ms are up.
        f.viewer.textPanel->text.SetEditText(1000, "Efter");
        // Sent as typing would send it; the change is applied only later, after the delay the
        // comment above gives.
        f.viewer.textPanel->text.SendCommand(2000);
        // Closed before the report runs: 400 ms later, past the 250, the text is unchanged and no
        // step was made.
        f.viewer.SetProject(nullptr);
        uitest::Pump(400);
        EXPECT_STREQ(text->GetText(), "Före");
        EXPECT_FALSE(f.viewer.CanUndo());
        // Typed again, and the viewer goes.
        f.viewer.SetProject(project.get());
        f.viewer.textPanel->text.SetEditText(1000, "Igen");
        // This report is still pending when the viewer is destroyed at the end of the block.
        f.viewer.textPanel->text.SendCommand(2000);
    }
    // Pumping past the delay after destruction must leave the project's text as it was.
    uitest::Pump(400);
    EXPECT_STREQ(
        static_cast<VTOverlayText*>(project->templates.GetFirst()->first)->GetText(), "Före");
}

namespace {

// Observer counts each kind of notification and records the positions reported shown and edited.
struct Observer : VTProjectViewerNotifyee {
    int undoRedo = 0, selections = 0, menus = 0, selects = 0, edits = 0;
    std::vector<VTLabelLayoutTemplate*> shown;
    VTLabelLayoutTemplate* edited = nullptr;
    void EvProjectViewerUndoRedoChanged(VTProjectViewer&) override { ++undoRedo; }
    void EvProjectViewerOverlaySelectionChanged(VTProjectViewer&) override { ++selections; }
    void EvProjectViewerContextMenuOpen(VTProjectViewer&) override { ++menus; }
    void EvProjectViewerLabelLayoutSelectClicked(VTProjectViewer&) override { ++selects; }
    void EvProjectViewerLabelLayoutEditClicked(VTProjectViewer&, VTLabelLayoutTemplate* t) override
    {
        ++edits;
        edited = t;
    }
    void EvProjectViewerLabelLayoutSelectionChanged(VTLabelLayoutTemplate* t) override
    {
        shown.push_back(t);
    }
};

} // namespace

TEST_F(ProjectViewer, ObserversHearEditsSelectionsAndThePanelsButtons)
{
    Fixture f;
    Observer o;
    // Registered for the whole test and removed at its end.
    f.viewer.AddNotifyee(o);
    f.viewer.AddOverlayText("Hörd");
    // One add: one undo-redo report and at least one selection report.
    EXPECT_EQ(o.undoRedo, 1);
    EXPECT_GE(o.selections, 1);
    f.viewer.Undo();
    f.viewer.Redo();
    // Undo and redo add one each: 1 + 2 = 3.
    EXPECT_EQ(o.undoRedo, 3);
    f.viewer.canvas.EvContextMenuOpen();
    EXPECT_EQ(o.menus, 1);
    // The panel's two buttons each report once, the edit one with the position selected.
    f.viewer.labelLayoutPanel->selectButton.SendCommand(1000);
    f.viewer.labelLayoutPanel->editButton.SendCommand(1000);
    EXPECT_EQ(o.selects, 1);
    EXPECT_EQ(o.edits, 1);
    EXPECT_EQ(o.edited, f.viewer.GetSelectedLabelLayoutTemplate());
    ASSERT_NE(o.edited, nullptr);
    EXPECT_EQ(o.edited->GetFormat(), VTTemplateFormatDisc);

    // Another position through the paginator's choice: the case front's design is shown.
    VTLabelLayoutTemplate* front = nullptr;
    // Find the CD case front position anywhere in the layout.
    for (VTLabelLayoutPage* p = f.project->GetLabelLayout()->pages.GetFirst(); p && !front;
         p = p->GetNext())
        for (VTLabelLayoutTemplate* t = p->first; t && !front; t = t->next)
            if (t->GetFormat() == VTTemplateFormatCaseCDFront)
                front = t;
    ASSERT_NE(front, nullptr);
    o.shown.clear();
    // The panel's choice shows that position's design, tells observers once, and the paginator
    // follows it.
    f.viewer.EvProjectViewerPanelLabelLayoutSelectionChanged(front);
    EXPECT_EQ(f.Design()->GetFormat(), VTTemplateFormatCaseCDFront);
    ASSERT_EQ(o.shown.size(), 1u);
    EXPECT_EQ(o.shown[0], front);
    EXPECT_EQ(f.viewer.paginator.GetCurrentTemplate(), front);
    f.viewer.RemoveNotifyee(o);
}

TEST_F(ProjectViewer, CaseSpineWidthFollowsThePosition)
{
    Fixture f(false);
    // A DVD layout, among whose positions the DVD case is found.
    f.project = std::make_unique<VTProject>(new VTLabelLayoutDataGenericDVDStandard);
    f.viewer.SetProject(f.project.get());
    VTLabelLayoutTemplate* dvd = nullptr;
    for (VTLabelLayoutPage* p = f.project->GetLabelLayout()->pages.GetFirst(); p && !dvd;
         p = p->GetNext())
        for (VTLabelLayoutTemplate* t = p->first; t && !dvd; t = t->next)
            if (t->GetFormat() == VTTemplateFormatCaseDVD)
                dvd = t;
    ASSERT_NE(dvd, nullptr);
    // The spine width is set on the position's data before it is shown.
    dvd->GetTemplateData()->SetSpineWidth(9.5f);
    // Showing the position with true copies its spine width into the design.
    f.viewer.SelectLabelLayoutTemplate(dvd, true);
    ASSERT_EQ(f.Design()->GetFormat(), VTTemplateFormatCaseDVD);
    EXPECT_FLOAT_EQ(f.Design()->GetTemplateData()->GetSpineWidth(), 9.5f);
    // The panel's choice does not copy it.
    dvd->GetTemplateData()->SetSpineWidth(12);
    // The panel's choice leaves the design's 9.5 in place.
    f.viewer.EvProjectViewerPanelLabelLayoutSelectionChanged(dvd);
    EXPECT_FLOAT_EQ(f.Design()->GetTemplateData()->GetSpineWidth(), 9.5f);
    f.viewer.SetProject(nullptr);
}

TEST_F(ProjectViewer, PanelButtonsAreUndoableEdits)
{
    Fixture f;
    ASSERT_TRUE(f.Show());
    f.viewer.AddOverlayText("A");
    f.viewer.AddOverlayText("B");
    auto* b = static_cast<VTOverlayText*>(f.Design()->first->next);
    // Rotate left with the text panel's transform row.
    f.viewer.textPanel->transform.SendCommand(1000);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Overlay Rotate left");
    // The expected 270 is the quarter turn left kept as a positive angle.
    EXPECT_FLOAT_EQ(b->rotation, 270);
    // Lower: B goes under A; raise is offered again.
    f.viewer.textPanel->transform.SendCommand(1005);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Overlay Lower");
    // B, lowered under A, is now the design's first.
    EXPECT_EQ(f.Design()->first, b);
    // The alignment pad.
    f.viewer.textPanel->alignment.SendCommand(1000 + 2);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Text alignment");
    // A solid background brush from the fill editor, one step.
    const uint64_t n = f.viewer.history.count;
    LBrushInfo solid = SolidBrushInfo(LGuiColor { 10, 20, 30 });
    f.viewer.templatePanel->picker.SetBrush(&solid);
    f.viewer.templatePanel->picker.Apply();
    EXPECT_EQ(f.viewer.history.count, n + 1);
    EXPECT_STREQ(f.viewer.GetUndoCaption(), "Background brush");
    ASSERT_NE(f.Design()->backgroundBrush.Get(), nullptr);
    EXPECT_EQ(f.Design()->backgroundBrush->kind, solid.kind);
    uitest::Screenshot(f.window.GetNativeWindow(), "project-viewer-panel-edits");
}

TEST_F(ProjectViewer, AnUnusableDataFolderFailsSilentlyAndIsRetried)
{
    Fixture f;
    std::string folder = DataFolder();
    // Trailing slashes are dropped so the path names the folder itself, where a plain file is then
    // made.
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    // A file where the folder should be: nothing can be written there, even by root.
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
    std::ofstream(folder) << "ingen mapp";
    // A value already in the setting must survive the failed save.
    LUserSettingSetString("AutoSave", "FileName", "förra");
    Tick(f.viewer, 3);
    EXPECT_EQ(Setting("AutoSave", "FileName"), "förra");
    // With the file gone, the next three ticks make the folder and save into it.
    unlink(folder.c_str());
    Tick(f.viewer, 3);
    const std::string path = Setting("AutoSave", "FileName");
    EXPECT_EQ(path.rfind(folder + "/Untitled_", 0), 0u) << path;
    EXPECT_TRUE(Exists(path));
    // Only the autosave itself is there: no temporary file was left behind.
    int files = 0;
    // Every entry in the folder is counted; only the autosave may be there.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    f.viewer.SetProject(nullptr);
}

TEST_F(ProjectViewer, TheLabelLayoutPanelPagesThroughTheLayout)
{
    Fixture f;
    ASSERT_TRUE(f.Show());
    VTProjectViewerPanelLabelLayout& panel = *f.viewer.labelLayoutPanel;
    // The default project's layout has at least two pages, so paging can be checked.
    const size_t pages = f.project->GetLabelLayout()->pages.GetCount();
    ASSERT_GE(pages, 2u);
    // iCurrentPage counts from 1.
    EXPECT_EQ(panel.pages.iCurrentPage, 1u);
    EXPECT_EQ(panel.pages.iPageCount, pages);
    EXPECT_STREQ(panel.name.GetText(), f.project->GetLabelLayout()->name);
    const VTTemplateFormat first = f.Design()->GetFormat();
    // The next page shows another design, and panel and paginator agree on the position.
    panel.pages.SendCommand(1002); // next
    EXPECT_EQ(panel.pages.iCurrentPage, 2u);
    EXPECT_NE(f.Design()->GetFormat(), first);
    EXPECT_EQ(f.viewer.GetSelectedLabelLayoutTemplate(), f.viewer.paginator.GetCurrentTemplate());
    // A click on the panel's title makes it the open one.
    f.viewer.EvInterWinMessage(kLTitledPanelTitleClicked, kVTPanelLabelLayout, 0);
    EXPECT_FALSE(panel.bCollapsed);
    uitest::Screenshot(f.window.GetNativeWindow(), "project-viewer-second-page");
    // Paging back shows the first design again.
    panel.pages.SendCommand(1000); // previous
    EXPECT_EQ(panel.pages.iCurrentPage, 1u);
    EXPECT_EQ(f.Design()->GetFormat(), first);
}
