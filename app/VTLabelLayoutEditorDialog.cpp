/*
 * Edits a label layout in a resizable dialog: page tabs above a page viewer on the left, and
 * property panels for the layout, the current page and the single selected template on the right.
 * Each tab's dataTag holds a pointer to its page. The dialog listens to the layout, the viewer and
 * the panels. Toolbar commands change the layout, and the layout's notifications then update the
 * tabs and the selection. VTLabelLayoutEditorDialogOpen runs the dialog on a copy and gives the
 * copy to the project only when the dialog is applied. CmOk refuses a layout with no pages or with
 * a page that has no template.
 */
#include "app/VTLabelLayoutEditorDialog.h"

#include "app/VTLabelLayoutData.h"
#include "app/VTLabelLayoutSelectDialog.h"
#include "app/VTOptions.h"
#include "app/VTPrinterTray.h"
#include "app/VTSmallDialogs.h"
#include "app/VTStationerySelectDialog.h"
#include "app/VTTemplateData.h"
#include "lfw/gen/LFile.h"
#include "lfw/gen/LFormat.h"
#include "lfw/gen/LString.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/ios/LProcessThread.h"
#include "lfw/mac/LAlert.h"
#include "lfw/mac/LMenu.h"
#include "lfw/mac/LProgressDialog.h"
#include "lfw/zor/LHelp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Rounds a layout measure to the nearest whole pixel.
int R(double v)
{
    return int(std::lround(v));
}

// A file-dialog filter made of description and pattern pairs separated by NULs, with a double NUL
// at the end.
const char* const kFilter = "Vorantel etikettlayout (*.vtlayout)\0*.vtlayout\0\0";

// Entries whose first field is 1 and whose texts are null separate the toolbar groups: file,
// pages, then templates.
const LToolBar::ToolBarItem kTools[] = {
    { 0, VTLabelLayoutEditorDialog::kCmdNew, 340, "Ny", "Ny", "Starta en ny etikettlayout" },
    { 0, VTLabelLayoutEditorDialog::kCmdStationery, 350, "Brevpapper", "Brevpapper",
        "Välj layout för mallar i kommersiella mallar" },
    { 0, VTLabelLayoutEditorDialog::kCmdImport, 342, "Importera", "Importera",
        "Importera en etikettlayout från en fil" },
    { 0, VTLabelLayoutEditorDialog::kCmdExport, 341, "Exportera", "Exportera",
        "Exportera den aktuella etikettlayouten till en fil" },
    { 1, 0, 0, nullptr, nullptr, nullptr },
    { 0, VTLabelLayoutEditorDialog::kCmdAddPage, 351, "Lägg till sida", "Lägg till sida",
        "Lägga till en ny sida" },
    { 0, VTLabelLayoutEditorDialog::kCmdRemovePage, 352, "Ta bort sida", "Ta bort sida",
        "Ta bort den aktuella sidan" },
    { 1, 0, 0, nullptr, nullptr, nullptr },
    { 0, VTLabelLayoutEditorDialog::kCmdAddTemplate, 353, "Lägg till mall", "Lägg till mall",
        "Lägga till en ny skiva eller ett nytt ärende" },
    { 0, VTLabelLayoutEditorDialog::kCmdDeleteTemplate, 354, "Ta bort mall", "Ta bort mall",
        "Ta bort den markerade skivan eller fodralet" },
};

// A question whose yes throws work away (templates, overlays): it opens with the keyboard on no.
int Ask(LWindow& window, const char* text, const char* caption, const char* yes, const char* no)
{
    // Returns the alert's result; callers treat 1, the first button, as yes.
    LAlert alert(window.GetContentView(), text, caption);
    alert.type = 0;
    LAlertCopyField(alert.button1, yes);
    LAlertCopyField(alert.button2, no);
    alert.focusButton = 2;
    return alert._Run();
}

// An error notice with only one choice, the same kind of alert that CmOk shows.
void Error(LWindow& window, const char* text, const char* caption)
{
    LAlert alert(window.GetContentView(), text, caption);
    alert.type = 2;
    alert._Run();
}

} // namespace

// Holds the edited layout, the project's designs and the caller's current-template pointer by
// reference. The dialog changes the layout and the pointer in place.
VTLabelLayoutEditorDialog::VTLabelLayoutEditorDialog(
    VTLabelLayout& layout, const LList<VTProjectTemplate>& designs, VTLabelLayoutTemplate*& current)
    : fLayout(layout)
    , fDesigns(designs)
    , rCurrent(current)
    , fViewer(true)
    , fContainer("", false, true, true, false)
{
}

VTLabelLayoutEditorDialog::~VTLabelLayoutEditorDialog()
{
    // Unregisters only when InitDialog registered and DestroyDialog has not already unregistered.
    if (bRegistered)
        fLayout.RemoveNotifyee(*this);
}

void VTLabelLayoutEditorDialog::InitDialog()
{
    SetCaption("Redigera etikettlayout");
    SetToolBarName("LabelLayoutEditor");
    SetToolBar(*this, kTools, sizeof kTools / sizeof kTools[0], nullptr, 0);
    LToolBar::AddHelp();
    UpdateToolBar();

    AddPaintControl(kTabBar);
    fTabBar.Init(*this, kTabBar);
    fTabBar.SetCommandIds(0, kCmdTabSelected, kCmdTabClose, 0);
    fTabBar.ShowCloseButtons(true);
    // A page's tab closes by a middle click too, under the same rule as its close button.
    fTabBar.SetMiddleClickCloses(true);
    AddPaintControl(kViewer);
    fViewer.Init(*this, kViewer);
    // A stop of Tab: Space chooses the next label position, the arrow keys move it.
    fViewer.SetKeyboardReachable();
    fViewer.AddNotifyee(*this);

    fContainer.Init(*this);
    RebuildLayoutPanel();
    pPanelPage = new VTLabelLayoutEditorPanelPageProperties(kPanelPage);
    fContainer.fList.AddPanel(pPanelPage, true);
    pPanelPage->AddNotifyee(*this);
    pPanelTemplate = new VTLabelLayoutEditorPanelTemplateProperties(kPanelTemplate, true);
    fContainer.fList.AddPanel(pPanelTemplate, true);
    pPanelTemplate->AddNotifyee(*this);
    fContainer.fList.EnableCollapse(false);
    for (int i = 0; i < 3; ++i)
        fContainer.fList.SetActivePanelByIndex(i, false);

    AddOkCancel("Tillämpa");
    // Tab reads the page column first (the page's tabs, then the page), then the panels.
    GetContentView()->SetKeyViewOrder({ GetControlHandle(kTabBar), GetControlHandle(kViewer) });
    InitFromLabelLayout();
    UpdatePanelVisibility();
    fLayout.AddNotifyee(*this);
    // This flag lets DestroyDialog and the destructor unregister exactly once.
    bRegistered = true;
    int w = 0, h = 0;
    GetClientSize(w, h);
    LayoutControls(w, h);
}

// The paper list depends on the medium: the panel is made again when the medium changes.
void VTLabelLayoutEditorDialog::RebuildLayoutPanel()
{
    // The panel is rebuilt only when none exists or its medium differs from the layout's.
    // Otherwise the current panel is kept.
    if (pPanelLayout && pPanelLayout->Medium() == fLayout.printMedium)
        return;
    if (pPanelLayout) {
        pPanelLayout->RemoveNotifyee(*this);
        pPanelLayout->SetName(fLayout.name);
    }
    // The layout panel is the first in the list; a new one takes the place of the old.
    LEmbeddedWindowTitled* old = pPanelLayout;
    // The new panel is added to the list first. The old one is then unlinked by walking the pNext
    // links to the pointer that refers to it, and deleted, so the list never holds a freed panel.
    pPanelLayout = new VTLabelLayoutEditorPanelProperties(kPanelLayout, fLayout.printMedium);
    fContainer.fList.AddPanel(pPanelLayout, false);
    pPanelLayout->AddNotifyee(*this);
    if (old) {
        old->Destroy();
        LEmbeddedWindowTitled** link = &fContainer.fList.pFirst;
        while (*link && *link != old)
            link = &(*link)->pNext;
        if (*link)
            *link = old->pNext;
        delete old;
    }
    // After the swap, collapsing stays off, the first panel is made active and the container is
    // laid out again for the new panel's controls.
    fContainer.fList.EnableCollapse(false);
    fContainer.fList.SetActivePanelByIndex(0, false);
    fContainer.RelayoutWindow();
}

void VTLabelLayoutEditorDialog::EvWindowReady()
{
    // Lays the controls out again once the window reports it is ready, using the client size it
    // has then.
    int w = 0, h = 0;
    GetClientSize(w, h);
    LayoutControls(w, h);
}

void VTLabelLayoutEditorDialog::DestroyDialog()
{
    // Each panel is unregistered before the container destroys it. The panel pointers are then
    // cleared, so later updates such as UpdateLabelLayoutControls skip them.
    if (pPanelLayout)
        pPanelLayout->RemoveNotifyee(*this);
    if (pPanelPage)
        pPanelPage->RemoveNotifyee(*this);
    if (pPanelTemplate)
        pPanelTemplate->RemoveNotifyee(*this);
    fContainer.Destroy();
    pPanelLayout = nullptr;
    pPanelPage = nullptr;
    pPanelTemplate = nullptr;
    if (bRegistered) {
        fLayout.RemoveNotifyee(*this);
        bRegistered = false;
    }
    fViewer.RemoveNotifyee(*this);
    fViewer.DestroyPaintControl();
    fTabBar.DestroyPaintControl();
    // The window size is stored under the dialog's section before the base class tears the window
    // down.
    WindowSizeSettingsStore(Section());
    LResizableDialog::DestroyDialog();
}

void VTLabelLayoutEditorDialog::Command(int id, int code)
{
    // Handled commands fall through to EnableControls. Unknown ones go to the base class and
    // return without it.
    switch (id) {
    case kCmdNew:
        CmLabelLayoutNew();
        break;
    case kCmdStationery:
        CmLabelLayoutStationery();
        break;
    case kCmdImport:
        CmLabelLayoutImport();
        break;
    case kCmdExport:
        CmLabelLayoutExport();
        break;
    case kCmdAddPage:
        // Pages can be added or removed only on paper, and removal needs more than one page.
        // EnableControls enables the toolbar buttons under the same rules.
        if (fLayout.printMedium == VTPrintMediumPaper)
            fLayout.AddPage();
        break;
    case kCmdRemovePage:
        if (fLayout.printMedium == VTPrintMediumPaper && fLayout.pages.GetCount() > 1)
            PageRemove(fTabBar.GetSelectedTab());
        break;
    case kCmdAddTemplate:
        CmTemplateAdd();
        break;
    case kCmdDeleteTemplate:
        CmTemplateDelete();
        break;
    case kCmdTabSelected:
        EvTabControlTabSelected();
        break;
    case kCmdTabClose:
        EvTabControlTabCloseRequested();
        break;
    default:
        LResizableDialog::Command(id, code);
        return;
    }
    EnableControls();
}

bool VTLabelLayoutEditorDialog::CmOk()
{
    // The first problem found is reported: an empty layout is checked first, then each page in
    // order. Returning false after the alert refuses the apply.
    const char* problem = nullptr;
    if (fLayout.pages.IsEmpty())
        problem = "Det verkar inte finnas några giltiga sidor.\nAlla etikettlayouter måste "
                  "innehålla minst en sida och en mall.";
    for (VTLabelLayoutPage* p = fLayout.pages.GetHead(); p && !problem; p = p->GetNext())
        if (!p->first)
            problem = "Alla sidor i etikettlayouten måste innehålla minst en mall.";
    if (problem) {
        LAlert alert(GetContentView(), problem, "Redigera etikettlayout");
        alert.type = 2;
        alert._Run();
        return false;
    }
    // A disc layout's tray is remembered in the options when it is applied.
    if (fLayout.printMedium == VTPrintMediumDisc)
        VTOptions::PrinterTrayIDSet(fLayout.printerTray);
    return true;
}

void VTLabelLayoutEditorDialog::CmHelp()
{
    LOpenHelpPage(GetContentView(), "dialogs_labellayoutedit");
}

void VTLabelLayoutEditorDialog::EnableControls()
{
    // A disc layout enables only import and export. Deleting needs exactly one selected template.
    // Close buttons on the tabs appear only when a page could be removed.
    const bool paper = fLayout.printMedium == VTPrintMediumPaper;
    const bool severalPages = fLayout.pages.GetCount() > 1;
    const bool single = fViewer.GetSingleSelectedItem() != nullptr;
    EnableToolBarItem(kCmdNew, paper);
    EnableToolBarItem(kCmdStationery, paper);
    EnableToolBarItem(kCmdAddPage, paper);
    EnableToolBarItem(kCmdRemovePage, paper && severalPages);
    EnableToolBarItem(kCmdAddTemplate, paper);
    EnableToolBarItem(kCmdDeleteTemplate, paper && single);
    EnableToolBarItem(kCmdImport, true);
    EnableToolBarItem(kCmdExport, true);
    fTabBar.ShowCloseButtons(paper && severalPages);
}

void VTLabelLayoutEditorDialog::LayoutControls(int width, int height)
{
    // Sizes come from character units and the backing scale. For example, with a character height
    // of 16 the bottom band is R(2.76 × 16) = 44, the buttons are 20 high, and in a 600-pixel
    // client they sit at 600 − 20 − 15 = 565.
    const double cw = CharWidthPixels(), ch = CharHeightPixels(), s = GetBackingScaleFactor();
    const int top = GetToolbarHeightPixels(GetContentView());
    const int band = R((0.59 + 1.23 + 0.94) * ch);
    const int bh = R(1.23 * ch);
    // The height is the client area's: the toolbar at its top, then the tabs, the page and the
    // panels, the button row at its bottom.
    const int by = height - bh - R(0.94 * ch);
    // Cancel is right-aligned 2 character widths from the edge, and OK sits to its left after a
    // gap of 1.25 widths. Each button is at least 96 points wide at the current scale.
    int right = width - R(2 * cw);
    const int minimum = int(96 * s);
    const int cancelW = std::max(MeasureButtonWidthPixels(kLCmdCancel), minimum);
    MoveControlPixels(kLCmdCancel, right - cancelW, by, cancelW, bh);
    right -= cancelW + R(1.25 * cw);
    const int okW = std::max(MeasureButtonWidthPixels(kLCmdOk), minimum);
    MoveControlPixels(kLCmdOk, right - okW, by, okW, bh);

    // The panels' column grows with the text, as their controls do.
    const int column = R(460 * s * TextScale());
    // The body keeps at least one pixel of height even in a tiny window; the viewer below the tabs
    // is clamped the same way.
    const int bodyBottom = std::max(top + 1, height - band);
    fContainer.MovePixels(std::max(0, width - column), top, column, bodyBottom - top);
    const int tabH = R(36 * s * TextScale()); // the tabs hold text: they grow with it
    const int leftW = std::max(1, width - column);
    MoveControlPixels(kTabBar, 0, top, leftW, tabH);
    MoveControlPixels(kViewer, 0, top + tabH, leftW, std::max(1, bodyBottom - top - tabH));
    fViewer.UpdateSize();
    fTabBar.UpdateSize();
    fTabBar.LayoutTabs();
    fViewer.Invalidate();
}

bool VTLabelLayoutEditorDialog::EvKeyDown(LKey key)
{
    // Ctrl+Page Up and Ctrl+Page Down go to the page before or after, wherever the keyboard is.
    constexpr unsigned kPageUp = 116, kPageDown = 121;
    // The modifiers must be exactly Command. With Shift also held, the key goes on to the viewer.
    if (key.Modifiers() == LKey::kCommand
        && (key.KeyCode() == kPageUp || key.KeyCode() == kPageDown)) {
        fTabBar.SelectNeighbourTab(key.KeyCode() == kPageUp ? -1 : 1);
        return true;
    }
    // The viewer gets the key first, so its keyboard moves of positions take precedence over the
    // dialog's defaults.
    return fViewer.EvKeyDown(key) || LResizableDialog::EvKeyDown(key);
}

bool VTLabelLayoutEditorDialog::EvKeyRepeat(LKey key)
{
    return fViewer.EvKeyRepeat(key);
}

VTLabelLayoutPage* VTLabelLayoutEditorDialog::CurrentPage() const
{
    // Turns the selected tab's dataTag back into the page pointer stored when the tab was made.
    // Returns null when no tab is selected.
    LTab* tab = fTabBar.GetSelectedTab();
    return tab ? reinterpret_cast<VTLabelLayoutPage*>(tab->dataTag) : nullptr;
}

// --- Filling.

void VTLabelLayoutEditorDialog::InitFromLabelLayout()
{
    // Rebuilds every tab from the layout's pages. If the caller named a current template, the tab
    // holding a template with the same ID is selected and rCurrent becomes that template, or null
    // if none matches. The match is by ID, not by pointer.
    fViewer.SetLabelLayout(&fLayout);
    fTabBar.RemoveAllTabs();
    for (VTLabelLayoutPage* p = fLayout.pages.GetHead(); p; p = p->GetNext())
        fTabBar.AddTab("", reinterpret_cast<unsigned long>(p));
    UpdateTabControlLabels();
    VTLabelLayoutTemplate* select = nullptr;
    if (!rCurrent) {
        // Without a current template, the first tab is selected; with no pages, none is.
        if (fTabBar.GetTabCount())
            fTabBar.SelectTabAtIndex(0);
    } else {
        for (unsigned i = 0; i < fTabBar.GetTabCount() && !select; ++i) {
            auto* page = reinterpret_cast<VTLabelLayoutPage*>(fTabBar.GetTabAtIndex(i)->dataTag);
            for (VTLabelLayoutTemplate* t = page->first; t; t = t->next)
                if (t->GetID() == rCurrent->GetID()) {
                    fTabBar.SelectTabAtIndex(i);
                    select = t;
                    break;
                }
        }
        rCurrent = select;
    }
    // The layout panel is rebuilt here too, so New, Stationery and Import can change the medium.
    RebuildLayoutPanel();
    UpdateLabelLayoutControls();
    UpdatePageControls();
    // The template is selected only after UpdatePageControls has put its page in the viewer.
    if (select)
        fViewer.SetItemSelected(select, true, true);
}

void VTLabelLayoutEditorDialog::UpdateTabControlLabels()
{
    // Tabs are numbered by position and relabelled after every add or removal, so the labels stay
    // "Sidan 1", "Sidan 2", … without gaps.
    for (unsigned i = 0; i < fTabBar.GetTabCount(); ++i) {
        char text[64];
        LStringFormat(text, sizeof text, "Sidan %lu", (unsigned long)(i + 1));
        fTabBar.SetTabTextAtIndex(i, text);
    }
}

void VTLabelLayoutEditorDialog::UpdateLabelLayoutControls()
{
    if (!pPanelLayout)
        return;
    pPanelLayout->SetName(fLayout.name);
    // The panel's list holds trays for a disc and paper sizes for paper, so the value chosen
    // depends on the medium.
    pPanelLayout->SelectData(fLayout.printMedium == VTPrintMediumDisc ? long(fLayout.printerTray)
                                                                      : long(fLayout.paperSize));
}

void VTLabelLayoutEditorDialog::UpdatePageControls()
{
    VTLabelLayoutPage* page = CurrentPage();
    // With no selected tab, the viewer is given null and shows no page.
    fViewer.SetCollection(page);
    if (pPanelPage && page)
        pPanelPage->SetOrientation(page->GetOrientation());
    UpdatePanelVisibility();
    EnableControls();
}

void VTLabelLayoutEditorDialog::UpdatePanelVisibility()
{
    const bool single = fViewer.GetSingleSelectedItem() != nullptr;
    // The template panel is shown only while exactly one template is selected.
    const int index = fContainer.fList.GetPanelIndexFromTitleBarId(kPanelTemplate);
    if (index >= 0)
        fContainer.fList.SetPanelVisible(index, single);
}

void VTLabelLayoutEditorDialog::EvTabControlTabSelected()
{
    UpdatePageControls();
}

void VTLabelLayoutEditorDialog::EvTabControlTabCloseRequested()
{
    // Uses the tab the bar asked to close, which need not be the selected one, under the same rule
    // as the Remove Page command.
    if (fLayout.printMedium == VTPrintMediumPaper && fLayout.pages.GetCount() > 1)
        PageRemove(fTabBar.GetTabToClose());
}

// --- The layout's events.

void VTLabelLayoutEditorDialog::EvLabelLayoutMediumChanged(VTLabelLayout&)
{
    fViewer.Invalidate();
}

void VTLabelLayoutEditorDialog::EvLabelLayoutPageAdded(VTLabelLayout&, VTLabelLayoutPage& page)
{
    // The new page's tab is added at the end, the tabs are relabelled, and the new tab is
    // selected.
    LTab* tab = fTabBar.AddTab("", reinterpret_cast<unsigned long>(&page));
    UpdateTabControlLabels();
    if (tab)
        fTabBar.SelectTab(*tab);
    UpdatePageControls();
}

void VTLabelLayoutEditorDialog::EvLabelLayoutPageDeleting(VTLabelLayout&, VTLabelLayoutPage& page)
{
    // The viewer lets go of the page before it is deleted, and the page's tab is found through its
    // dataTag.
    if (fViewer.GetCollection() == &page)
        fViewer.SetCollection(nullptr);
    fTabBar.RemoveTabWithDataTag(reinterpret_cast<unsigned long>(&page));
    UpdateTabControlLabels();
    UpdatePageControls();
}

void VTLabelLayoutEditorDialog::EvLabelLayoutPageOrientationChanged(
    VTLabelLayout&, VTLabelLayoutPage&, LPaperSizeOrientation)
{
    fViewer.Invalidate();
}

void VTLabelLayoutEditorDialog::EvLabelLayoutTemplateAdded(
    VTLabelLayout&, VTLabelLayoutPage&, VTLabelLayoutTemplate& t)
{
    // A newly added template becomes the only selection.
    fViewer.ClearSelectedItems();
    fViewer.SetItemSelected(&t, true, true);
    fViewer.Invalidate();
}

void VTLabelLayoutEditorDialog::EvLabelLayoutTemplateDeleting(
    VTLabelLayout&, VTLabelLayoutPage&, VTLabelLayoutTemplate& t)
{
    // Clears rCurrent when it points at the template being deleted, so the caller's pointer never
    // outlives it.
    fViewer.SetItemSelected(&t, false, true);
    if (rCurrent == &t)
        rCurrent = nullptr;
}

void VTLabelLayoutEditorDialog::EvLabelLayoutTemplatesChanged(VTLabelLayout&, VTLabelLayoutPage&)
{
    fViewer.Invalidate();
}

// --- The canvas.

void VTLabelLayoutEditorDialog::EvLabelLayoutPageViewerSelectionChanged(VTLabelLayoutPageViewer&)
{
    // rCurrent follows only a single selection. Clearing the selection leaves it on the last
    // single choice.
    if (VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem()) {
        if (pPanelTemplate)
            pPanelTemplate->SetValues(fLayout, CurrentPage(), t);
        rCurrent = t;
    }
    UpdatePanelVisibility();
    EnableControls();
}

void VTLabelLayoutEditorDialog::EvLabelLayoutPageViewerContextMenuOpen(VTLabelLayoutPageViewer&)
{
    LPopupMenu menu(*this);
    // The menu item shares the toolbar's delete command id, so a click is handled by the same
    // Command case.
    menu.AppendMenuItem(kCmdDeleteTemplate, "Ta bort");
    menu.EnableMenuItem(kCmdDeleteTemplate, fViewer.GetSingleSelectedItem() != nullptr);
    DisplayPopupMenu(menu, false);
}

// --- Paper and orientation.

void VTLabelLayoutEditorDialog::EvPaperSizeChanged(LPaperSizeID id)
{
    // The medium change is announced only when the medium or paper size actually changes. The tray
    // is reset to 0 whenever paper is chosen.
    if (!(fLayout.printMedium == VTPrintMediumPaper && fLayout.paperSize == id)) {
        fLayout.printMedium = VTPrintMediumPaper;
        fLayout.paperSize = id;
        fLayout.printerTray = VTPrinterTrayID(0);
        fLayout.NotifyMediumChanged();
    }
    AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvPaperSizeChanged(VTPrinterTrayID id)
{
    fLayout.printMedium = VTPrintMediumDisc;
    fLayout.printerTray = id;
    // With a single page holding exactly one template, that template is moved to the tray's
    // offset. Layouts with more templates keep their placement.
    VTLabelLayoutPage* only = fLayout.pages.GetCount() == 1 ? fLayout.pages.GetHead() : nullptr;
    if (only && only->first && !only->first->next) {
        const VTCDDVDTraySizeInfo& tray = VTPrinterTrayGetTraySize(id);
        only->first->centreX = tray.offsetX;
        only->first->centreY = tray.offsetY;
        only->first->NotifyTransformChanged();
    }
    fLayout.NotifyMediumChanged();
    AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvPaperOrientationChanged(LPaperSizeOrientation orientation)
{
    VTLabelLayoutPage* page = CurrentPage();
    if (!page)
        return;
    if (page->GetOrientation() != orientation)
        page->SetOrientation(orientation);
    // Every template on the page has its placement alignment reset to -1, as after a rotation.
    for (VTLabelLayoutTemplate* t = page->first; t; t = t->next)
        t->placementAlignment = -1;
    AfterTemplateEdit();
}

// --- The template panel.

void VTLabelLayoutEditorDialog::AfterTemplateEdit()
{
    // Keeps the items inside the page, refreshes the template panel for the current single
    // selection (null when there is none) and redraws.
    fViewer.ClampItemsToCollection();
    if (pPanelTemplate)
        pPanelTemplate->SetValues(fLayout, CurrentPage(), fViewer.GetSingleSelectedItem());
    fViewer.Invalidate();
}

void VTLabelLayoutEditorDialog::EvTemplatePrintableAreaButtonPressed()
{
    VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem();
    // The canvas is refreshed only when the dimensions dialog returns true.
    if (t && VTDiscDimensionsDialogOpen(GetContentView(), t))
        AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvTemplatePositionXChanged(float value)
{
    VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem();
    // These panel edits need one selected template and a current page; spine width, below, needs
    // only the template.
    if (!t || !CurrentPage())
        return;
    VTTemplateSetPositionX(*CurrentPage(), *t, value);
    AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvTemplatePositionYChanged(float value)
{
    VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem();
    if (!t || !CurrentPage())
        return;
    VTTemplateSetPositionY(*CurrentPage(), *t, value);
    AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvTemplateEdgePositionChanged(VTEdges edge, float distance)
{
    VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem();
    if (!t || !CurrentPage())
        return;
    VTTemplateSetEdgePosition(fLayout, *CurrentPage(), *t, int(edge), distance);
    AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvTemplateSpineWidthChanged(float width)
{
    VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem();
    if (!t)
        return;
    VTTemplateSetSpineWidth(*t, width);
    AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvTemplateAlignmentChanged(LAlignment alignment)
{
    VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem();
    if (!t || !CurrentPage())
        return;
    VTTemplateSetAlignment(fLayout, *CurrentPage(), *t, alignment);
    AfterTemplateEdit();
}

void VTLabelLayoutEditorDialog::EvTemplateRotateLeft()
{
    if (VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem()) {
        fViewer.RotateSelectedItemLeft();
        t->placementAlignment = -1;
        AfterTemplateEdit();
    }
}

void VTLabelLayoutEditorDialog::EvTemplateRotateRight()
{
    if (VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem()) {
        fViewer.RotateSelectedItemRight();
        t->placementAlignment = -1;
        AfterTemplateEdit();
    }
}

void VTLabelLayoutEditorDialog::EvTemplateRaise()
{
    // Raising or lowering changes only the stacking order, so a redraw is enough and no panel is
    // refreshed.
    fViewer.RaiseSelectedItem();
    fViewer.Invalidate();
}

void VTLabelLayoutEditorDialog::EvTemplateLower()
{
    fViewer.LowerSelectedItem();
    fViewer.Invalidate();
}

// --- Commands.

bool VTLabelLayoutEditorDialog::IsMapped(int32_t id) const
{
    // True when any design maps this template ID, whether or not it has overlays.
    for (VTProjectTemplate* d = fDesigns.GetHead(); d; d = d->GetNext())
        for (VTLabelLayoutTemplateID* m = d->mappedIDs.GetHead(); m; m = m->GetNext())
            if (m->id == id)
                return true;
    return false;
}

bool VTLabelLayoutEditorDialog::IsMappedWithOverlay(int32_t id) const
{
    // Only designs with at least one overlay count here.
    for (VTProjectTemplate* d = fDesigns.GetHead(); d; d = d->GetNext()) {
        if (!d->first)
            continue;
        for (VTLabelLayoutTemplateID* m = d->mappedIDs.GetHead(); m; m = m->GetNext())
            if (m->id == id)
                return true;
    }
    return false;
}

bool VTLabelLayoutEditorDialog::RemoveUnmappedTemplateOrWithOverlay(const char* caption)
{
    bool withOverlay = false, unmapped = false;
    // Scans every page and stops as soon as both kinds have been found.
    for (unsigned i = 0; i < fTabBar.GetTabCount() && !(withOverlay && unmapped); ++i) {
        auto* page = reinterpret_cast<VTLabelLayoutPage*>(fTabBar.GetTabAtIndex(i)->dataTag);
        for (VTLabelLayoutTemplate* t = page->first; t && !(withOverlay && unmapped); t = t->next) {
            withOverlay = withOverlay || IsMappedWithOverlay(t->GetID());
            unmapped = unmapped || !IsMapped(t->GetID());
        }
    }
    // The overlay question comes first. Cancelling it stops the command before the unmapped
    // question is asked.
    if (withOverlay
        && Ask(*this, "Det finns en mall med överlägg. Vill du kasta den och dess överlägg?",
               caption, "Ignorera", "Avbryt")
            != 1)
        return false;
    if (unmapped)
        return Ask(*this, "Du har precis lagt till en mall. Vill du kasta den?", caption,
                   "Ignorera", "Avbryt")
            == 1;
    // Returns true when nothing needs asking, or when every question was answered with "Ignorera".
    return true;
}

void VTLabelLayoutEditorDialog::CmLabelLayoutNew()
{
    if (!RemoveUnmappedTemplateOrWithOverlay("Ny etikettlayout"))
        return;
    // The fresh layout gets one page and is assigned over the edited layout in place. The
    // selection is cleared first, so the viewer holds no template from before.
    VTLabelLayoutDataCustom fresh;
    fresh.AddPage();
    fViewer.ClearSelectedItems();
    fLayout = fresh;
    rCurrent = nullptr;
    InitFromLabelLayout();
}

void VTLabelLayoutEditorDialog::CmLabelLayoutStationery()
{
    if (!RemoveUnmappedTemplateOrWithOverlay("Ny mallsetikettlayout"))
        return;
    // Owns the chosen layout, which is null when the stationery dialog was cancelled.
    std::unique_ptr<VTLabelLayout> chosen(VTStationerySelectDialogOpen(GetContentView()));
    if (!chosen)
        return;
    fViewer.ClearSelectedItems();
    fLayout = *chosen;
    rCurrent = nullptr;
    InitFromLabelLayout();
    UpdatePanelVisibility();
}

void VTLabelLayoutEditorDialog::CmLabelLayoutImport()
{
    if (!RemoveUnmappedTemplateOrWithOverlay("Importera etikettlayout från en fil"))
        return;
    std::string path, folder;
    VTLabelLayoutRecentFolderGet(folder);
    if (!LFile::BrowseReadFilePath(GetContentView(), path, "Importera etikettlayout", folder,
            kFilter, ".vtlayout", "Importera"))
        return;
    LUserSettingSetString("Settings", kVTOptionsRecentFolderProject, folder.c_str());
    auto loaded = std::make_unique<VTLabelLayout>();
    // These defaults are set before the file is read into the new layout.
    loaded->printMedium = VTPrintMediumPaper;
    loaded->paperSize = LPaperSizeID(18);
    loaded->largestTemplateID = -1;
    loaded->sameFormat = false;
    VTLabelLayoutLoad job;
    job.layout = loaded.get();
    std::snprintf(job.path, sizeof job.path, "%s", path.c_str());
    // Read on a worker: the window answers however slowly the file's folder does.
    LProcessThreadData<VTLabelLayoutLoad> worker(job);
    LProcessDialog<LProcessThreadData<VTLabelLayoutLoad>> progress(
        "Importera etikettlayout", worker);
    progress.Open(GetContentView());
    // Any result other than success leaves the edited layout untouched.
    if (progress.result != LProcessResultSuccess)
        return;
    // A layout for the other medium is refused in either direction, and the edited layout is kept.
    if (loaded->printMedium == VTPrintMediumPaper && fLayout.printMedium == VTPrintMediumDisc) {
        Error(*this,
            "Den importerade layouten har utformats för papperet, men du redigerar en layout för "
            "den utskrivbara skivan!",
            "Importera etikettlayout");
        return;
    }
    if (loaded->printMedium == VTPrintMediumDisc && fLayout.printMedium == VTPrintMediumPaper) {
        Error(*this,
            "Den importerade layouten har utformats för en utskrivbar skiva, men du redigerar en "
            "layout för papperet!",
            "Importera etikettlayout");
        return;
    }
    fViewer.ClearSelectedItems();
    // The loaded layout is copied over the edited one in place, so the dialog goes on editing the
    // same object.
    fLayout = *loaded;
    rCurrent = nullptr;
    InitFromLabelLayout();
    UpdatePanelVisibility();
}

void VTLabelLayoutEditorDialog::CmLabelLayoutExport()
{
    bool any = false;
    // Export is refused when no page holds any template.
    for (VTLabelLayoutPage* p = fLayout.pages.GetHead(); p && !any; p = p->GetNext())
        any = p->first != nullptr;
    if (!any) {
        LAlert alert(GetContentView(),
            "Tomma layoutsidor för etikett. Lägg till några mallar innan du exporterar.",
            "Tom etikettlayout");
        alert.type = 1;
        alert._Run();
        return;
    }
    std::string path = "Namnlöst.vtlayout", folder;
    VTLabelLayoutRecentFolderGet(folder);
    if (!LFile::BrowseSaveFilePathOverwrite(
            GetContentView(), path, "Layout för exportetikett", folder, kFilter, "vtlayout"))
        return;
    LUserSettingSetString("Settings", kVTOptionsRecentFolderProject, folder.c_str());
    char name[kLPathSize];
    LFile::_GetFileNameFromPath(name, path.c_str());
    // The chosen file's name becomes the layout's name when it differs, cut to the name buffer's
    // size, and the panel shows it.
    if (std::strcmp(name, fLayout.name) != 0) {
        utf8strlcpy(fLayout.name, name, sizeof fLayout.name);
        UpdateLabelLayoutControls();
    }
    VTLabelLayoutSave job;
    job.layout = &fLayout;
    std::snprintf(job.path, sizeof job.path, "%s", path.c_str());
    // Written on a worker, as the import is read.
    LProcessThreadData<VTLabelLayoutSave> worker(job);
    LProcessDialog<LProcessThreadData<VTLabelLayoutSave>> progress(
        "Exportera etikettlayout", worker);
    progress.Open(GetContentView());
}

void VTLabelLayoutEditorDialog::CmTemplateAdd()
{
    // The format stays -1 when the add dialog sets none, and the check below then adds nothing.
    VTTemplateFormat format = VTTemplateFormat(-1);
    if (!VTAddTemplateDialogOpen(GetContentView(), format))
        return;
    VTLabelLayoutPage* page = CurrentPage();
    if (!page || format < 0)
        return;
    // The template gets a fresh ID from the layout. The layout's TemplateAdded notification then
    // makes it the only selection.
    page->AddTemplate(format, fLayout.NewTemplateID());
}

void VTLabelLayoutEditorDialog::CmTemplateDelete()
{
    VTLabelLayoutTemplate* t = fViewer.GetSingleSelectedItem();
    if (!t)
        return;
    // A warning is shown only when a design with overlays maps this template. The text depends on
    // whether the layout keeps one format.
    if (IsMappedWithOverlay(t->GetID())) {
        const char* text = fLayout.sameFormat
            ? "Den valda mallen har överlägg. Kontrollera att det finns en liknande mall på den "
              "här eller en annan sida. Annars tas överläggen bort när du har klickat på Ta bort "
              "och tillämpa.\r\n\r\nVill du ta bort mallen ändå?"
            : "Den valda mallen har överlägg. Dessa tas också bort när du har klickat på Ta bort "
              "och tillämpa.\r\n\r\nVill du ta bort mall och överlägg ändå?";
        if (Ask(*this, text, "Mallen har överlägg", "Ta bort", "Avbryt") != 1)
            return;
    }
    // The viewer deletes the template, and the layout's TemplateDeleting notification clears
    // rCurrent if it pointed there.
    fViewer.DeleteSelectedItems();
    UpdatePanelVisibility();
}

void VTLabelLayoutEditorDialog::PageRemove(LTab* tab)
{
    // Ignores a tab that is missing or no longer in the bar.
    if (!tab || !fTabBar.HasTab(tab))
        return;
    auto* page = reinterpret_cast<VTLabelLayoutPage*>(tab->dataTag);
    bool overlays = false;
    for (VTLabelLayoutTemplate* t = page->first; t && !overlays; t = t->next)
        overlays = IsMappedWithOverlay(t->GetID());
    if (overlays) {
        const char* text = fLayout.sameFormat
            ? "Den valda sidan har en mall med överlägg. Kontrollera att det finns en annan sida "
              "med en liknande mall. Annars tas överläggen bort när du har klickat på Ta bort och "
              "tillämpa.\r\n\r\nVill du ta bort sidan ändå?"
            : "Den valda sidan har en mall med överlägg. Dessa tas också bort när du har klickat "
              "på Ta bort och tillämpa.\r\n\r\nTa bort sida och överlägg ändå?";
        if (Ask(*this, text, "Sidan har mall med överlägg", "Ta bort", "Avbryt") != 1)
            return;
    }
    // The current page hands the selection on first: to the tab before it, or for the first
    // tab to the one after it.
    if (fTabBar.GetSelectedTab() == tab) {
        int index = -1;
        for (unsigned i = 0; i < fTabBar.GetTabCount(); ++i)
            if (fTabBar.GetTabAtIndex(i) == tab)
                index = int(i);
        // For example, removing the selected tab at index 2 selects index 1, and removing index 0
        // selects index 1. When it is the only tab, index 1 is out of range and nothing is
        // selected.
        const int next = index > 0 ? index - 1 : index + 1;
        if (next >= 0 && unsigned(next) < fTabBar.GetTabCount())
            fTabBar.SelectTabAtIndex(unsigned(next));
    }
    // The selection is cleared before the page goes. DeletePage's PageDeleting notification then
    // removes the tab and relabels the others.
    fViewer.ClearSelectedItems();
    fLayout.DeletePage(page);
}

int VTLabelLayoutEditorDialogOpen(
    LView* parent, LPtr<VTProject>& project, VTLabelLayoutTemplate*& current)
{
    // Returns 0 without a dialog when there is no project or no layout.
    if (!project || !project->GetLabelLayout())
        return 0;
    // The dialog edits a copy, so cancelling leaves the project's own layout untouched.
    LPtr<VTLabelLayout> copy(new VTLabelLayout(*project->GetLabelLayout()));
    bool applied = false;
    {
        // The dialog is scoped, so it is destroyed and has unregistered from the copy before the
        // copy goes to the project.
        VTLabelLayoutEditorDialog dialog(*copy, project->templates, current);
        applied = dialog.Open(parent, "LabelLayoutEditor", 115, 38, 115, 38, 0, 0);
    }
    if (!applied)
        return 0;
    // Applied: the edited copy replaces the project's layout, and 1 is returned.
    project->SetLabelLayout(copy);
    return 1;
}
