// The main window's command set, the enable rules of its menus and bars, and its keys.
#include "app/lxa/mac/MainDialog.h"

#include "app/VTClipboardOverlay.h"
#include "app/VTExport.h"
#include "app/VTLabelLayoutEditorDialog.h"
#include "app/VTLabelLayoutSelectDialog.h"
#include "app/VTOptions.h"
#include "app/VTOptionsDialog.h"
#include "app/VTPrintPreviewDialog.h"
#include "lfw/gen/LFile.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/graphics/LImageFile.h"
#include "lfw/mac/LAlert.h"
#include "lfw/mac/LClipboard.h"
#include "lfw/mac/LProgressDialog.h"
#include "lfw/mac/cocoa/LCocoaMenu.h"
#include "lfw/zor/LClipartDialog.h"
#include "lfw/zor/LLaunch.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LUiMenu.h"

#include <algorithm>
#include <optional>

namespace {

// Each command id below is built from a four-character text, so it sits apart from the small
// numeric ids the other menu and toolbar entries use.
constexpr int kCut = LFourCC("cut ");
constexpr int kCopy = LFourCC("copy");
constexpr int kPaste = LFourCC("past");
constexpr int kPreferences = LFourCC("pref");
constexpr int kLogoControl = 1033;

// Menu items that need an open project (the toolbar's list differs: no 1009, 1010, but 1024).
const int arMenuItemsHasProject[]
    = { 1008, 1009, 1010, 1011, 1012, 1045, 1046, 1020, 1021, 1022, 1023, 1025, 1026, 1027 };
// This list gates only the tabbed toolbar. ComputeEnableState sets both lists' items to whether a
// project is open.
const int arToolItemsHasProject[]
    = { 1008, 1011, 1012, 1045, 1046, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027 };
// These items need a single selected overlay in an open project, in the toolbar and in the menus
// alike.
const int arItemsHasSelection[] = { kCut, kCopy, 1019 };

} // namespace

// ---- Raise and lower --------------------------------------------------------------------------

bool MainDialog::CanRaise(const VTOverlayList& list, const VTOverlay* selected)
{
    // The top item first: it is told without a walk over the whole list.
    if (!selected || !selected->next || !list.Contains(selected))
        return false;
    // The item with no next is the top, and it cannot rise. A background image that is first stays
    // under everything. For [bg, a, b]: bg and b give false, a gives true.
    return !(selected == list.first && selected->GetType() == VTOverlayTypeImageBackground);
}

// Lowering needs an item below, so the first item never lowers. For [bg, a, b]: a gives false
// because it would go under the background, and b gives true. For [x, a], a gives true.
bool MainDialog::CanLower(const VTOverlayList& list, const VTOverlay* selected)
{
    if (!selected || !list.Contains(selected) || selected == list.first)
        return false;
    // Nothing goes under a background image.
    return !(list.first->GetType() == VTOverlayTypeImageBackground && list.first->next == selected);
}

// ---- Enable rules -----------------------------------------------------------------------------

MainDialog::EnableState MainDialog::ComputeEnableState() const
{
    // The three maps are filled independently, so the same command can be enabled differently in
    // the toolbar, the caption and the menus. Later sets of an id overwrite earlier ones.
    EnableState s;
    const bool open = project != nullptr;
    const VTOverlayList* list = nullptr;
    const VTOverlay* single = nullptr;
    // Without a project, both list and single come back null, so every selection-based rule below
    // is false.
    _ViewerSelection(list, single);
    const bool hasSingle = open && single != nullptr;
    // The history's current index is -1 when nothing can be undone. Redo is possible while current
    // is below the last step. With count 3: current 2 gives no redo, current 0 gives redo. Without
    // a viewer, -1 and 0 give neither undo nor redo.
    const bool canUndo = UndoIndex() != -1;
    const bool canRedo = UndoCount() != UndoIndex() + 1;
    const bool clipboard = open && _ClipboardHasContent();
    const bool saveable = open && project->GetSaveState() != VTProjectSaveStateSaved;
    // Each at worst a walk over the list (some 20 ms for 200,000 items): made once.
    const bool raise = hasSingle && list && CanRaise(*list, single);
    const bool lower = hasSingle && list && CanLower(*list, single);

    // operator[] inserts a missing key, so every id named here ends up in the map. That is what
    // lets EnableState equality detect any change.
    auto set = [](std::map<int, bool>& m, int id, bool on) { m[id] = on; };
    // The tabbed toolbar.
    set(s.toolbar, 1007, saveable);
    for (int id : arToolItemsHasProject)
        set(s.toolbar, id, open);
    for (int id : arItemsHasSelection)
        set(s.toolbar, id, hasSingle);
    set(s.toolbar, kPaste, clipboard);
    set(s.toolbar, 1030, raise);
    set(s.toolbar, 1031, lower);
    set(s.toolbar, 9401, open && canUndo);
    set(s.toolbar, 9402, open && canRedo);
    // The caption toolbar: undo and redo by the stack alone.
    set(s.caption, 1007, saveable);
    set(s.caption, 9401, canUndo);
    set(s.caption, 9402, canRedo);
    // The menus.
    set(s.menu, 1007, saveable);
    for (int id : arMenuItemsHasProject)
        set(s.menu, id, open);
    set(s.menu, kPaste, clipboard);
    for (int id : arItemsHasSelection)
        set(s.menu, id, hasSingle);
    set(s.menu, 1028, hasSingle);
    set(s.menu, 1029, hasSingle);
    set(s.menu, 1030, raise);
    set(s.menu, 1031, lower);
    set(s.menu, 9401, open && canUndo);
    set(s.menu, 9402, open && canRedo);
    return s;
}

// Bursts of requests are coalesced: a zero-delay timer runs EnableControlsNow once the loop is
// idle. The immediate path is taken only when the visible state must change at once: the first
// time, a pending tip, or the project having opened or closed since last shown.
void MainDialog::EnableControls()
{
    // The viewer shows or goes once it has taken the whole project (_ViewerSetProject).
    if (viewerTakingProject) {
        // While SetProject runs, applying now would show or hide the viewer mid-setup. Deferring
        // lets _ViewerSetProject's closing call decide.
        enableTimer.Arm(0);
        return;
    }
    if (!stateApplied || firstTextTipPending || (project != nullptr) != projectShown)
        EnableControlsNow();
    else
        enableTimer.Arm(0);
}

// The timer can fire after the window began its destruction. The IsDestroyed check keeps it from
// touching the controls then.
void MainDialog::_EnableTimer(LRunLoopTimer*, void* data)
{
    auto* self = static_cast<MainDialog*>(data);
    if (!self->IsDestroyed())
        self->EnableControlsNow();
}

void MainDialog::EnableControlsNow()
{
    // Disarming first prevents an already queued idle call from computing the same state again.
    enableTimer.Disarm();
    EnableState s = ComputeEnableState();
    // Toolbar and caption buttons are touched only when some entry differs from what was last
    // applied. The menus are not set here; EvMenuOpen does that when a menu opens.
    if (!stateApplied || !(s == appliedState)) {
        _ApplyToolbarState(s);
        appliedState = std::move(s);
        stateApplied = true;
    }
    // The flag is cleared before scheduling, so the tip is scheduled once even if enabling runs
    // again before the design is painted.
    if (firstTextTipPending) {
        firstTextTipPending = false;
        // Once the project is on the screen.
        projectViewer.RunAfterDesignPaint([this] {
            if (!IsDestroyed())
                _ShowFirstTextTip();
        });
    }
    // projectShown records what was applied, so EnableControls can spot an open or close that is
    // not yet on the screen.
    projectShown = project != nullptr;
    _ShowProjectOrLogo(projectShown);
    _WriteTestRectangles();
}

void MainDialog::EvMenuOpen()
{
    // Menus are computed fresh each time one opens, independently of the toolbar state cached in
    // appliedState.
    EnableState s = ComputeEnableState();
    for (const auto& [id, on] : s.menu)
        LMainMenu::EnableMenuItem(id, on);
}

// ---- Keys -------------------------------------------------------------------------------------

namespace {

// Only key codes 123 through 126 with no modifier count as plain arrows. An arrow with any
// modifier still reaches the key map.
bool _IsPlainArrow(LKey key)
{
    unsigned code = key.KeyCode();
    return code >= 123 && code <= 126 && key.Modifiers() == 0;
}

// "=" and "-" are matched by the character typed, whatever Shift it took ("=" is Shift+0 on
// Swedish keys).
LKey _Normalised(LKey key)
{
    // The Shift bit is cleared only for Command with "=" or "-". The key map then matches one
    // entry whether or not Shift was needed to type the character.
    uint16_t c = key.Character();
    if ((key.Modifiers() & LKey::kCommand) && (c == '=' || c == '-'))
        return LKey(key.code & ~LKey::kShift);
    return key;
}

} // namespace

// The order matters. Fields that take arrows or edit keys get them first. The key map comes next,
// then tab switching, then moving the selected overlay, which happens only when the canvas has
// focus.
bool MainDialog::EvKeyDown(LKey key)
{
    if (DoesFocusedControlWantArrowKeys() && _IsPlainArrow(key))
        return false;
    // In a text field, copy, paste, cut, undo, redo and Delete go to the field rather than to the
    // design's own commands of the same keys.
    if (IsEditControlFocus()) {
        const uint32_t C = LKey::kCommand, S = LKey::kShift;
        const uint32_t editKeys[] = { C | 'C', C | 'V', C | 'X', C | 'Z', C | S | 'Z',
            LKey::Special(LKey::kDelete).code };
        if (std::find(std::begin(editKeys), std::end(editKeys), key.code) != std::end(editKeys))
            return false;
    }
    if (LKeyHandler::MapKeyToCommand(*this, _Normalised(key), arKeyMap, kKeyMapCount))
        return true;
    // Ctrl+Page Up and Ctrl+Page Down go to the design tab before or after, wherever the
    // keyboard is, as between a notebook's pages.
    constexpr unsigned kPageUp = 116, kPageDown = 121;
    // This needs an open project and exactly the Command modifier. Page Up selects the tab before
    // (-1) and Page Down the tab after (+1).
    if (project && key.Modifiers() == LKey::kCommand
        && (key.KeyCode() == kPageUp || key.KeyCode() == kPageDown)) {
        projectViewer.paginator.GetTabBar().SelectNeighbourTab(key.KeyCode() == kPageUp ? -1 : 1);
        return true;
    }
    // A single press moves by 1/250 of the design's smaller side, while a held key repeats at the
    // larger 1/75 step (see _MoveSelectionByKey).
    return _MoveSelectionByKey(key, 250.0f);
}

bool MainDialog::EvKeyRepeat(LKey key)
{
    if (DoesFocusedControlWantArrowKeys() && _IsPlainArrow(key))
        return false;
    return _MoveSelectionByKey(key, 75.0f);
}

// ---- Commands ---------------------------------------------------------------------------------

namespace {

// Posted by a paste that gave up on the clipboard's owner: the alert that tells of it.
constexpr int kCmdPasteOwnerSilent = 3391;

} // namespace

// Commands that fall through the switch refresh the enable state afterwards. The menu-open command
// and those passed on to LMainWindow return before that.
void MainDialog::Command(int id, int code)
{
    // Whatever the command reads (a save, a print, an undo, the menus' states), the text typed
    // into the panels a moment ago is in the project by then.
    if (project)
        projectViewer.CommitPendingEdits();
    switch (id) {
    // This returns straight away because EvMenuOpen already set the menus. Going on to
    // EnableControls would only re-arm the timer.
    case kCmdMenuOpen:
        EvMenuOpen();
        return;
    case 1005:
        CmNewDocument(nullptr);
        break;
    case 1006:
        CmOpenDocument();
        break;
    case 1007:
        CmProjectSave();
        break;
    case 1008:
        CmProjectSaveAs();
        break;
    case 1009:
        CmCloseDocument(true);
        break;
    case 1010:
        CmLabelLayoutSelect();
        break;
    case 1011:
        CmLabelLayoutEdit(nullptr);
        break;
    case 1012:
        CmPrint();
        break;
    case 1019:
        if (project)
            _ViewerDeleteSelection();
        break;
    case 1020:
        if (project)
            _ViewerAddText("");
        break;
    case 1021:
        CmOverlayAddImages();
        break;
    case 1022:
        CmOverlayAddClipart();
        break;
    case 1023:
        CmOverlayAddClipartFrame();
        break;
    case 1024:
        CmCDInfoMenuShow();
        break;
    case 1025:
        CmOverlayAddTextCDAlbum();
        break;
    case 1026:
        CmOverlayAddTextCDArtist();
        break;
    case 1027:
        CmOverlayAddTextCDTrackList();
        break;
    case 1028:
    case 1029:
        _RotateSelection(id == 1028);
        break;
    case 1030:
        CmOverlayRaise();
        break;
    case 1031:
        CmOverlayLower();
        break;
    // No action here, but it still refreshes the enable state below.
    case 1034:
        break;
    case 1035:
    case 1037:
    case 1039:
    case 1040:
    case 1041:
    case 1042:
    case 1043:
        _LaunchSibling(id);
        break;
    case 1045:
        CmExportToPDF();
        break;
    case 1046:
        CmExportToImage();
        break;
    case 9401:
        if (project)
            _ViewerUndo(true);
        break;
    case 9402:
        if (project)
            _ViewerUndo(false);
        break;
    case kCut:
        CmCut();
        break;
    case kCopy:
        CmCopy();
        break;
    case kPaste:
        CmPaste();
        break;
    case kCmdPasteOwnerSilent:
        PopupBoxWarning("Programmet som har lagt innehållet i Urklipp svarar inte. Försök igen "
                        "senare.",
            "Klistra in");
        break;
    case kPreferences:
        CmSettings();
        break;
    default:
        LMainWindow::Command(id, code);
        return;
    }
    // A command such as a close or quit may have destroyed the window. Enabling controls then
    // would touch freed controls.
    if (!IsDestroyed())
        EnableControls();
}

void MainDialog::CmLabelLayoutSelect()
{
    if (!project)
        return;
    // The alert's answer is not read, so the layout dialog opens after it whatever was clicked.
    LAlert alert(GetContentView(),
        "Tänk på att om du ändrar etikettlayouten kan du ändra designen och inte ångras.",
        "Märker");
    alert.RunField();
    _SelectLabelLayoutForProject();
}

// t may be null (the menu command passes null). The editor then starts with no particular label
// position.
void MainDialog::CmLabelLayoutEdit(VTLabelLayoutTemplate* t)
{
    if (!project || !project->GetLabelLayout())
        return;
    LAlert alert(GetContentView(),
        "Tänk på att om du ändrar etikettlayouten kan du ändra designen och inte ångras.",
        "Märker");
    alert.RunField();
    _EditLabelLayout(t);
}

void MainDialog::CmCDInfoMenuShow()
{
    // The three entries send the same commands as the CD-text toolbar and menu items. The menu
    // opens left-aligned under the 1024 toolbar button, or at the origin when that button's bounds
    // are unknown.
    LPopupMenu menu(*this);
    menu.AppendMenuItem(1025, "Albumtitel...");
    menu.AppendMenuItem(1026, "Artist namn ...");
    menu.AppendMenuItem(1027, "Låtlista...");
    LPoint at { 0, 0 };
    _CDInfoMenuPoint(at);
    DisplayPopupMenuAtPointLeftAlign(menu, at);
}

void MainDialog::_AttachMenuOpening()
{
    // Clearing first lets this run again after the menu bar changes without attaching two
    // delegates to one submenu. The vector owns the delegates for as long as they are attached.
    menuDelegates.clear();
    LUiMenu* bar = LMainMenu::theMainMenu.GetMenu();
    if (!bar)
        return;
    // Only top-level items with a submenu get a delegate. Each sends kCmdMenuOpen to this window
    // when its menu opens.
    for (const auto& item : bar->Items()) {
        if (LUiMenu* sub = item->Submenu()) {
            auto delegate = std::make_unique<LMainMenuDelegate>();
            delegate->setLfwWindow(this);
            delegate->setMenuOpeningCommand(kCmdMenuOpen);
            delegate->attach(sub);
            menuDelegates.push_back(std::move(delegate));
        }
    }
}

// ---- Overlays, clipboard, settings, printing ---------------------------------------------------

void MainDialog::CmSettings()
{
    // Only a confirmed settings dialog redraws the window.
    if (VTOptionsDialogOpen(GetContentView()))
        RedrawWindow();
}

void MainDialog::CmCut()
{
    // The selection is deleted only when the copy succeeded, so a failed copy never loses the
    // overlays.
    if (project && projectViewer.ClipboardCopySelectedItems())
        projectViewer.DeleteSelectedItems();
}

void MainDialog::CmCopy()
{
    if (project)
        projectViewer.ClipboardCopySelectedItems();
}

void MainDialog::CmPaste()
{
    // A failed paste that did not give up on the clipboard's owner shows nothing here.
    if (!project)
        return;
    // A program that holds the clipboard and does not answer is told of, not waited for. The
    // keys and clicks that came during the wait go first (they wait in the display's queue), so
    // that the alert does not take them.
    if (!projectViewer.ClipboardPasteItems() && LClipboard::LastPasteGaveUp()) {
        // What the wait kept back (a drop, a second start's request) came after the paste and
        // is told after its message: a posted command would lose to the deferred work's timer.
        if (deferred.empty()) {
            // With no deferred work waiting, a posted command is enough to show the alert after
            // the queued input.
            PostCommand(kCmdPasteOwnerSilent);
        } else {
            // Putting the alert at the front of deferred shows it before the drops or requests
            // that waited during the paste. The timer then runs the queue shortly.
            deferred.insert(deferred.begin(), [this] { Command(kCmdPasteOwnerSilent, 0); });
            deferredTimer.Arm(100);
        }
    }
}

void MainDialog::CmOverlayAddImages()
{
    if (!project)
        return;
    // The dialog's filter lists only the load codecs that pass the vetoer. Without a filter, no
    // dialog is shown.
    VTImageCodecVetoer vetoer;
    LImageCodecFilterList list;
    LStringLongTemplate<char> filter;
    if (!list.Init(filter, LImageIOTypeLoad, vetoer))
        return;
    std::string folder;
    VTOptions::RecentFolderImageGet(folder);
    LStringListTemplate<char> paths;
    if (!LFile::BrowseMultipleReadFiles(
            GetContentView(), paths, "Välj bilder", folder, filter.GetString(), nullptr))
        return;
    // The folder is stored only after the user chose files, so a cancelled browse leaves the
    // remembered folder unchanged.
    LUserSettingSetString("Settings", kVTOptionsRecentFolderImage, folder.c_str());
    std::vector<std::string> files;
    for (size_t i = 0; i < paths.GetCount(); ++i)
        files.emplace_back(paths[i]);
    _ViewerAddImages(files);
}

namespace {

// A clipart or frame file chosen in the library, loaded; an alert when it cannot be read.
bool _LoadChosenPicture(LView* view, const char* path, LImageBuffer& buffer)
{
    // Success needs both a nonzero result from Load and a valid buffer. Anything else shows one
    // alert and returns false.
    if (LImage::Load(buffer, path, 3000) != 0 && buffer.IsValid())
        return true;
    LAlert alert(
        view, "Det går inte att läsa in bildfilen. Välj en annan bild.", "Ogiltig bildfil");
    alert.RunField();
    return false;
}

} // namespace

void MainDialog::CmOverlayAddClipart()
{
    // The flag stops a second clipart or frame dialog from opening while one is up. Both commands
    // share it.
    if (clipartDialogOpen || !project)
        return;
    clipartDialogOpen = true;
    char path[kLLongPathSize] = "";
    LClipartDialog dialog;
    // A dialog that returns true with an empty path adds nothing.
    if (dialog.Open(GetContentView(), path, nullptr) && path[0]) {
        LImageBuffer buffer;
        // project is tested again after the dialog and the load, so nothing is added once it is
        // null.
        if (_LoadChosenPicture(GetContentView(), path, buffer) && project)
            projectViewer.AddOverlayClipart(buffer, path);
    }
    clipartDialogOpen = false;
}

void MainDialog::CmOverlayAddClipartFrame()
{
    if (clipartDialogOpen || !project)
        return;
    clipartDialogOpen = true;
    // The 60 values stay in effect only where GetTemplateClientDimension leaves them untouched.
    // The dialog gets the client size, and the overlay is sized to the template size.
    int width = 60, height = 60, templateWidth = 60, templateHeight = 60;
    projectViewer.canvas.GetTemplateClientDimension(width, height, templateWidth, templateHeight);
    char path[kLLongPathSize] = "";
    LFrameClipartDialog dialog((unsigned long)width, (unsigned long)height);
    if (dialog.Open(GetContentView(), path, nullptr) && path[0]) {
        LImageBuffer buffer;
        if (_LoadChosenPicture(GetContentView(), path, buffer) && project)
            projectViewer.AddOverlayClipart(
                buffer, path, float(templateWidth), float(templateHeight), false);
    }
    clipartDialogOpen = false;
}

void MainDialog::CmOverlayRaise()
{
    const VTOverlayList* list = nullptr;
    const VTOverlay* single = nullptr;
    _ViewerSelection(list, single);
    VTProjectTemplate* design = projectViewer.GetCurrentTemplate();
    // The project and design checks come before CanRaise, so *list is only read when a design is
    // shown.
    if (!project || !design || !CanRaise(*list, single))
        return;
    // The order state is recorded before the move, so undo restores the order the overlays had
    // before it.
    projectViewer.history.Add(
        new VTCopyListOverlayOrderState("Overlay Raise", projectViewer.canvas, *design, true));
    projectViewer.NotifyUndoRedoChanged();
    projectViewer.canvas.RaiseItem();
    projectViewer.UpdatePanels();
}

void MainDialog::CmOverlayLower()
{
    const VTOverlayList* list = nullptr;
    const VTOverlay* single = nullptr;
    _ViewerSelection(list, single);
    VTProjectTemplate* design = projectViewer.GetCurrentTemplate();
    if (!project || !design || !CanLower(*list, single))
        return;
    // This mirrors CmOverlayRaise: the snapshot is taken first, then the item moves one place
    // down.
    projectViewer.history.Add(
        new VTCopyListOverlayOrderState("Overlay Lower", projectViewer.canvas, *design, false));
    projectViewer.NotifyUndoRedoChanged();
    projectViewer.canvas.LowerItem();
    projectViewer.UpdatePanels();
}

void MainDialog::CmPrint()
{
    // Printing needs a layout page. With no project or no layout, nothing opens.
    VTLabelLayoutPage* page = project ? CurrentPage() : nullptr;
    if (!page)
        return;
    VTPrintPreviewDialogOpen(
        GetContentView(), *project, page, projectViewer.GetSelectedLabelLayoutTemplate());
}

void MainDialog::EvProjectSaveStateChanged(VTProject&)
{
    UpdateCaption();
    EnableControls();
}

// ---- The project viewer's events
// -----------------------------------------------------------------

void MainDialog::EvProjectViewerLabelLayoutSelectClicked(VTProjectViewer&)
{
    CmLabelLayoutSelect();
}

void MainDialog::EvProjectViewerLabelLayoutEditClicked(VTProjectViewer&, VTLabelLayoutTemplate* t)
{
    CmLabelLayoutEdit(t);
}

void MainDialog::EvProjectViewerOverlaySelectionChanged(VTProjectViewer&)
{
    EnableControls();
}

void MainDialog::EvProjectViewerUndoRedoChanged(VTProjectViewer&)
{
    EnableControls();
}

// Circular text is allowed only for a disc template. A null template disallows it.
void MainDialog::EvProjectViewerLabelLayoutSelectionChanged(VTLabelLayoutTemplate* t)
{
    // Circular text only on the disc face.
    const bool disc = t && t->format == VTTemplateFormatDisc;
    projectViewer.SetCircularTextAllowed(disc);
    EnableControls();
}

void MainDialog::EvProjectViewerContextMenuOpen(VTProjectViewer&)
{
    LPopupMenu menu(*this);
    LMenuAddItem(menu, kCut, "Klipp ut", arKeyMap, kKeyMapCount, 0);
    LMenuAddItem(menu, kCopy, "Kopiera", arKeyMap, kKeyMapCount, 0);
    LMenuAddItem(menu, kPaste, "Klistra in", arKeyMap, kKeyMapCount, 0);
    LMenuAddItem(menu, 1019, "Ta bort", arKeyMap, kKeyMapCount, 0);
    menu.AppendMenuSeparator();
    LMenuAddItem(menu, 1030, "Höja", arKeyMap, kKeyMapCount, 0);
    LMenuAddItem(menu, 1031, "Lägre", arKeyMap, kKeyMapCount, 0);
    // Each entry takes the menu rule of the same id. All six ids are set by ComputeEnableState, so
    // operator[] inserts nothing here.
    EnableState s = ComputeEnableState();
    for (int id : { kCut, kCopy, 1019, 1030, 1031, kPaste })
        menu.EnableMenuItem(id, s.menu[id]);
    DisplayPopupMenu(menu, false);
}

// ---- The project viewer's side ------------------------------------------------------------------

VTLabelLayoutPage* MainDialog::CurrentPage() const
{
    // The page list is walked linearly for the page holding the selected label position. With none
    // selected, or none found, the first page is used, which may be null for an empty layout.
    VTLabelLayout* layout = project ? project->GetLabelLayout() : nullptr;
    if (!layout)
        return nullptr;
    // The page of the label position shown, else the first.
    if (VTLabelLayoutTemplate* shown = projectViewer.GetSelectedLabelLayoutTemplate())
        for (VTLabelLayoutPage* page = layout->pages.GetFirst(); page;
             page = LList<VTLabelLayoutPage>::GetNext(page))
            if (page->Contains(shown))
                return page;
    return layout->pages.GetFirst();
}

int MainDialog::UndoIndex() const
{
    return int(projectViewer.history.current);
}

int MainDialog::UndoCount() const
{
    return int(projectViewer.history.count);
}

void MainDialog::_ViewerObserve()
{
    projectViewer.AddNotifyee(*this);
}

// While the flag is set, EnableControls only arms the timer. The call after clearing it applies
// the open or close in one step.
void MainDialog::_ViewerSetProject(VTProject* p)
{
    // The viewer is shown once it is set up for the project: shown while it sets up, each of its
    // panels would be laid out anew on the screen at every step.
    viewerTakingProject = true;
    projectViewer.SetProject(p);
    viewerTakingProject = false;
    EnableControls();
}

void MainDialog::_ViewerAddText(const char* text)
{
    projectViewer.AddOverlayText(text);
}

void MainDialog::_ViewerAddImages(
    const std::vector<std::string>& paths, VTPictureFilesAdd::Done done)
{
    _StartPictureAdd(paths, true, false, std::move(done));
}

void MainDialog::_StartPictureAdd(const std::vector<std::string>& paths, bool tell, bool keepPaths,
    VTPictureFilesAdd::Done done, bool stopAtFailure)
{
    // When the add cannot start, done still runs once, with every path counted as failed. Example:
    // 3 paths give asked 3 and failures 3.
    auto failed = [&] {
        VTPictureFilesAddOutcome outcome;
        outcome.asked = paths.size();
        outcome.failures = (unsigned long)paths.size();
        if (done)
            done(outcome);
    };
    if (!project || paths.empty()) {
        failed();
        return;
    }
    // Only one VTPictureFilesAdd runs at a time. This request is captured by value and tried again
    // through RunWhenNoModal.
    if (pictureAdd) {
        // One add at a time: this one follows once the window is free again.
        RunWhenNoModal([this, paths, tell, keepPaths, done, stopAtFailure] {
            _StartPictureAdd(paths, tell, keepPaths, done, stopAtFailure);
        });
        return;
    }
    // The callback moves pictureAdd into a local before anything else. The member is therefore
    // null while done runs, so done can start another add. The ended add is destroyed when the
    // callback returns.
    pictureAdd = std::make_unique<VTPictureFilesAdd>(
        projectViewer, paths, [this, done](const VTPictureFilesAddOutcome& outcome) {
            // The add has ended; it is let go of when this returns.
            std::unique_ptr<VTPictureFilesAdd> ended = std::move(pictureAdd);
            EnableControls();
            if (done)
                done(outcome);
        });
    pictureAdd->tellFailures = tell;
    pictureAdd->keepPaths = keepPaths;
    pictureAdd->stopAtFailure = stopAtFailure;
    // If Start fails, the object is dropped before failed runs, so a retry from done is not put
    // off as if an add were under way.
    if (!pictureAdd->Start(GetContentView())) {
        pictureAdd.reset();
        failed();
    }
}

void MainDialog::_AddImageFile(const char* path)
{
    if (!project || !path || !*path)
        return;
    // Failures are not told one by one (tell is false). One alert follows the add instead, unless
    // nothing failed or the window is gone. keepPaths names the overlay by the file's path.
    _StartPictureAdd({ path }, false, true, [this](const VTPictureFilesAddOutcome& outcome) {
        if (outcome.failures == 0 || IsDestroyed())
            return;
        LAlert alert(GetContentView(), "Det går inte att läsa in bildfilen. Välj en annan bild.",
            "Ogiltig bildfil");
        alert.RunField();
    });
}

void MainDialog::_ViewerSelection(const VTOverlayList*& list, const VTOverlay*& single) const
{
    // The current design serves as the overlay list. GetSingleSelectedItem is not const, hence the
    // const_cast in this const method.
    list = project ? projectViewer.GetCurrentTemplate() : nullptr;
    single = list
        ? const_cast<VTProjectTemplateViewer&>(projectViewer.canvas).GetSingleSelectedItem()
        : nullptr;
}

bool MainDialog::_ClipboardHasContent() const
{
    LClipboard clipboard(GetContentView());
    // Paste is enabled by overlays copied in this program's own format, or by any image or text.
    return clipboard.HasCustomFormat(kVTClipboardOverlayType) || clipboard.HasImage()
        || clipboard.HasText();
}

void MainDialog::_ViewerDeleteSelection()
{
    projectViewer.DeleteSelectedItems();
}

bool MainDialog::_ViewerCopySelection()
{
    return projectViewer.ClipboardCopySelectedItems();
}

void MainDialog::_ViewerPaste()
{
    projectViewer.ClipboardPasteItems();
}

void MainDialog::_ViewerUndo(bool undo)
{
    if (undo)
        projectViewer.Undo();
    else
        projectViewer.Redo();
}

void MainDialog::_RotateSelection(bool left)
{
    VTProjectTemplate* design = projectViewer.GetCurrentTemplate();
    VTOverlay* overlay = design ? projectViewer.canvas.GetSingleSelectedItem() : nullptr;
    if (!project || !overlay)
        return;
    // The overlay's state is recorded before the rotation, so undo returns it to how it was. The
    // history then tells its listeners of the new step.
    projectViewer.history.Add(
        new VTCopySingleOverlayState(left ? "\"Overlay Rotate left\"" : "\"Overlay Rotate right\"",
            projectViewer.canvas, *design, overlay));
    projectViewer.NotifyUndoRedoChanged();
    if (left)
        projectViewer.canvas.RotateSelectedItemLeft();
    else
        projectViewer.canvas.RotateSelectedItemRight();
}

bool MainDialog::_MoveSelectionByKey(LKey key, float divisor)
{
    VTProjectTemplateViewer& canvas = projectViewer.canvas;
    // The move happens only when the canvas itself has keyboard focus, so arrows in other panels
    // are left alone.
    if (!project || !canvas.GetCollection() || !canvas.HasKeyboardFocus())
        return false;
    const LBoundingBox2T<float> b = canvas.GetCollectionBoundingBox();
    // The step is a fraction of the collection's smaller side. For a 500 by 300 box, a press moves
    // 300/250 = 1.2 and a repeat moves 300/75 = 4.
    const float step = std::min(b.right - b.left, b.bottom - b.top) / divisor;
    const bool moved = canvas.MoveSelectedItemViaKey(key, step);
    if (moved)
        canvas.Invalidate();
    return moved;
}

VTLabelLayout* MainDialog::_SelectLabelLayout()
{
    return VTLabelLayoutSelectDialogOpen(GetContentView());
}

void MainDialog::_SelectLabelLayoutForProject()
{
    // LPtr owns the chosen layout. A cancelled dialog returns null and leaves the project
    // unchanged.
    LPtr<VTLabelLayout> layout(VTLabelLayoutSelectDialogOpen(GetContentView()));
    if (layout && project) {
        // The undo steps may name designs the new layout dropped, so the history is reset.
        // EnableControls then greys undo and redo, and overlays are clamped into the new
        // collection.
        project->SetLabelLayout(layout);
        // A layout change cannot be undone: the steps could name designs that went.
        projectViewer.ResetHistory();
        EnableControls();
        projectViewer.canvas.ClampItemsToCollection();
    }
    // The details panel and canvas are refreshed even when the dialog was cancelled.
    if (projectViewer.labelLayoutPanel)
        projectViewer.labelLayoutPanel->UpdateDetails();
    projectViewer.canvas.Invalidate();
}

void MainDialog::_EditLabelLayout(VTLabelLayoutTemplate* t)
{
    // The dialog works on an LPtr, so the project is lent to it and read back from the holder
    // afterwards. Whatever the dialog left there becomes the project.
    LPtr<VTProject> holder(project);
    VTLabelLayoutTemplate* current = t;
    int applied = VTLabelLayoutEditorDialogOpen(GetContentView(), holder, current);
    project = holder.Release();
    // A zero result means nothing was applied, so the selection and the history stay as they were.
    if (!applied)
        return;
    if (current)
        projectViewer.EvProjectViewerPanelLabelLayoutSelectionChanged(current);
    // Whatever the editor changed, the undo steps may name designs that are gone.
    projectViewer.ResetHistory();
    EnableControls();
}

void MainDialog::_CDInfoMenuPoint(LPoint& at)
{
    int x = 0, y = 0, w = 0, h = 0;
    // The popup point is the bottom-left corner of button 1024. If its bounds cannot be read, the
    // origin is used.
    if (GetTabbedToolBar().GetTabbedToolBarControlBounds(1024, x, y, w, h))
        at = LPoint { x, y + h };
    else
        at = LPoint { 0, 0 };
}

void MainDialog::_LaunchSibling(int command)
{
    LLaunchSiblingCommand(GetContentView(), command);
}

void MainDialog::_ApplyToolbarState(const EnableState& state)
{
    // Every id in the toolbar map is set, so both enabled and disabled states are applied. The
    // caption buttons get their own map.
    for (const auto& [id, on] : state.toolbar)
        GetTabbedToolBar().EnableToolBarItem(id, on);
    for (const auto& [id, on] : state.caption)
        captionToolbar.EnableButton(id, on);
}

void MainDialog::_ShowFirstTextTip()
{
    GetTabbedToolBar().TabbedToolBarBubbleTipRun(
        1020, "Klicka här om du vill lägga till text på skivan", "");
}

void MainDialog::_ShowProjectOrLogo(bool projectOpen)
{
    // Only a change is shown: drawing the whole window again whenever the commands' states are
    // looked at would paint every overlay again with each one added.
    LView* logo = GetControlHandle(kLogoControl);
    LView* view = projectViewer.GetContentView();
    // This returns when the logo's hidden state already matches an open project and the viewer's
    // matches a closed one. With a project open, a hidden logo and a shown viewer, nothing is
    // redrawn. A missing view counts as already matching.
    if ((!logo || logo->IsHidden() == projectOpen) && (!view || view->IsHidden() != projectOpen))
        return;
    _ShowControl(logo, !projectOpen);
    _ShowControl(view, projectOpen);
}
