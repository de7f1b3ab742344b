/*
 * Builds and runs dialog windows on LMacWindow: a modal dialog made from a generated template
 * record or blank at a given size, a floating dialog that can close itself when its parent goes or
 * the focus leaves, a resize mixin, a resizable dialog that keeps its size in user settings, and a
 * dialog that offers a list of command links. Each Open path creates the native window, returns
 * false when no content view came of it, and then calls the virtual Run: LDialog runs modally,
 * LModelessDialog floats. Sizes are kept in points or character units so that EvTextSizeChanged
 * can work out pixels again from the current scale and character cell.
 */
#include "lfw/mac/LDialog.h"

#include "lfw/gen/LString.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/LControlFlags.h"
#include "lfw/mac/cocoa/LCocoaButtonImpl.h"
#include "lfw/mac/cocoa/LCocoaViewCategory.h"
#include "lfw/mac/cocoa/LCocoaWindowImpl.h"
#include "platform/ui/LNativeWindow.h"
#include "platform/ui/LView.h"

#include <algorithm>

namespace {

// Rounds half up for non-negative values: R(2.5) gives 3 and R(2.49) gives 2. Every character-unit
// size passes through it.
int R(double v)
{
    return int(v + 0.5);
}

// The default dialog style has a title bar and a close box but no resize handle.
constexpr unsigned long kTitledClosable = kLUiWindowTitled | kLUiWindowClosable;

} // namespace

// The window object a view belongs to (its window's, for a view inside a window).
LWindow* LDialogWindowOfView(LView* view)
{
    if (!view)
        return nullptr;
    // A content view maps straight to its window object. Any other view falls back to the content
    // view of its native window, and the result is null when neither maps to an LWindow.
    if (auto* w = dynamic_cast<LWindow*>(LCocoaWindow::GetThisProperty(view)))
        return w;
    LNativeWindow* native = view->Window();
    return native ? dynamic_cast<LWindow*>(LCocoaWindow::GetThisProperty(native->ContentView()))
                  : nullptr;
}

// --- LDialog -----------------------------------------------------------------------------------

LDialog::~LDialog()
{
    if (fPanel && IsOpen())
        DestroyCommon();
}

bool LDialog::IsOpen() const
{
    return IsAlive();
}

bool LDialog::Run(LWindow* parent, LCocoaDialogCenterMode mode)
{
    // The modal run; LModelessDialog overrides this to float, and every Open path ends here.
    return RunModal(parent, mode);
}

void LDialog::CreateBlank(int widthPixels, int heightPixels, unsigned long style)
{
    CreateCocoaWindow(widthPixels, heightPixels, style, fPanel, nullptr);
}

void LDialog::CreateFromLXA(const OpenGenData& data)
{
    // A second call on an open dialog only recentres and shows it; the record is not applied
    // again.
    if (IsOpen()) {
        CenterToParent();
        ShowWindow(true);
        return;
    }
    // The template's sizes are points at the default font: at a larger one the dialog and its
    // controls grow with the text.
    const double s = GetBackingScaleFactor() * TextScale();
    // With a 300x200-point template, a backing scale of 2 and a text scale of 1.25, s is 2.5 and
    // the window is 750x500 pixels (truncated, not rounded).
    CreateBlank(int(data.width * s), int(data.height * s), kTitledClosable);
    // When creation fails nothing more is set, so fTemplateWidth stays 0 and EvTextSizeChanged
    // leaves the dialog alone.
    if (!GetContentView())
        return;
    // Kept in points so that a later text size change can work out the pixels again.
    fTemplateWidth = data.width;
    fTemplateHeight = data.height;
    SetCaption(data.title);
    // Sets or clears only the close-box bit and keeps the other style bits.
    if (LNativeWindow* w = GetNativeWindow())
        w->SetStyleMask(data.closable ? (w->StyleMask() | kLUiWindowClosable)
                                      : (w->StyleMask() & ~unsigned(kLUiWindowClosable)));
    if (data.generator) {
        data.generator(*this, 0, 0, true);
        ScaleTemplateControls();
    }
    // The layout uses the client size the window actually got, which can differ from the size
    // asked for.
    int w = 0, h = 0;
    GetClientSize(w, h);
    LayoutOkCancelHelp(0, 0, w, h);
    // Kept inside the work area (what does not show then scrolls).
    SizeDialogPixelsMac(w, h, false);
}

void LDialog::EvTextSizeChanged()
{
    LMacWindow::EvTextSizeChanged();
    // The base handler always runs first; only a dialog made from a template and still alive is
    // resized here.
    if (fTemplateWidth <= 0 || !GetContentView())
        return;
    const double s = GetBackingScaleFactor() * TextScale();
    // Same formula as CreateFromLXA, but the computed size goes straight to the layout instead of
    // being read back from the window.
    const int w = int(fTemplateWidth * s), h = int(fTemplateHeight * s);
    LayoutOkCancelHelp(0, 0, w, h);
    SizeDialogPixelsMac(w, h, false);
    ControlsLaidOut();
}

bool LDialog::Open(LView* parent, const OpenGenData& data)
{
    // The dialog is only brought forward, and false is returned so the call cannot pass for an OK.
    if (IsOpen()) {
        CreateFromLXA(data); // brought forward only
        return false;
    }
    CreateFromLXA(data);
    if (!GetContentView())
        return false;
    // The parent serves only to find the owner window; the dialog is still centred on the screen.
    return Run(LDialogWindowOfView(parent), kLCocoaDialogCenterScreen);
}

bool LDialog::OpenBlankNonResizable(LView* parent, float widthChars, float heightChars)
{
    if (IsOpen())
        return false;
    // For example, 40x12 characters at a 7.2x16 pixel cell give R(288) x R(192), so 288x192
    // pixels.
    CreateBlank(
        R(widthChars * CharWidthPixels()), R(heightChars * CharHeightPixels()), kTitledClosable);
    if (!GetContentView())
        return false;
    return Run(LDialogWindowOfView(parent), kLCocoaDialogCenterScreen);
}

bool LDialog::OpenBlankNonResizable(LView* parent, int width, int height)
{
    if (IsOpen())
        return false;
    // In units of two points: a width of 100 at scale 2 gives 400 pixels.
    double s = GetBackingScaleFactor();
    CreateBlank(int(2 * width * s), int(2 * height * s), kTitledClosable);
    if (!GetContentView())
        return false;
    return Run(LDialogWindowOfView(parent), kLCocoaDialogCenterScreen);
}

// --- LModelessDialog ---------------------------------------------------------------------------

LModelessDialog::~LModelessDialog()
{
    // The observer is removed first so that the destroy callback, which holds this as its data, is
    // not left registered. A dialog still open is then closed with OK.
    StopObserving();
    if (IsOpen())
        Close(kLCmdOk);
}

bool LModelessDialog::Run(LWindow* parent, LCocoaDialogCenterMode mode)
{
    // Floats instead of running modally; fShow is passed on to RunFloating.
    return RunFloating(parent, mode, fShow);
}

void LModelessDialog::StopObserving()
{
    // Guarded so that a dialog that is not observing removes nothing.
    if (fObservedParent) {
        LMacWindow::RemoveDestroyObserver(ParentDestroyed, this);
        fObservedParent = nullptr;
    }
}

void LModelessDialog::ParentDestroyed(LNativeWindow* window, void* data)
{
    auto* self = static_cast<LModelessDialog*>(data);
    if (!window)
        return;
    // The callback is called as any observed native window is destroyed; when it is the dialog's
    // own window, the dialog only stops observing.
    if (window == self->GetNativeWindow()) {
        self->StopObserving(); // the dialog itself goes
        return;
    }
    // Only the observed parent closes the dialog, and only while auto-close is on and the dialog
    // is open.
    if (window == self->fObservedParent && self->fAutoClose && self->IsOpen())
        self->Close(kLCmdCancel);
}

void LModelessDialog::SetAutoCloseOnFocusLost(bool on)
{
    fAutoClose = on;
    // The observer is registered once. It is skipped when there is no parent window or the
    // parent's window is the dialog's own.
    if (on && !fObservedParent) {
        LView* parent = GetParentHandle(GetContentView());
        if (LNativeWindow* pw = parent ? parent->Window() : nullptr;
            pw && pw != GetNativeWindow()) {
            fObservedParent = pw;
            LMacWindow::AddDestroyObserver(ParentDestroyed, this);
        }
    }
    // The settings that apply only to panels are made only when the native window is a Cocoa
    // panel.
    auto* panel = dynamic_cast<LCocoaPanelImpl*>(GetNativeWindow());
    if (panel) {
        panel->setWorksWhenModal(on);
        panel->setAutoCloseOnFocusLost(on);
    }
    if (LNativeWindow* w = GetNativeWindow()) {
        // An auto-closing dialog sits at pop-up level, any other at floating level; a window
        // already visible is shown again after the change.
        w->SetLevel(on ? LUiWindowLevel::PopUp : LUiWindowLevel::Floating);
        if (on && w->IsVisible())
            ShowWindow(true);
    }
}

void LModelessDialog::EvDeactivate()
{
    // Losing the focus closes only an auto-closing dialog that is open.
    if (!fAutoClose || !IsOpen())
        return;
    if (LNativeWindow* w = GetNativeWindow())
        w->MakeFirstResponder(nullptr); // the field being edited commits
    ShowWindow(false);
    // The parameterless Close, which closes with Cancel.
    Close();
}

void LModelessDialog::Close(int code)
{
    if (!GetContentView())
        return; // never created, or gone
    // Cleared before closing, so a deactivation during the close finds fAutoClose off and does not
    // close a second time.
    fAutoClose = false;
    StopObserving();
    LMacWindow::Close(code);
}

// --- LResizable ----------------------------------------------------------------------------------

void LResizable::ResizableHook(LWindow& w)
{
    // lastWidth and lastHeight start at 0, so the first resize event always lays the controls out.
    window = &w;
    w.ResizableHandlerSet(this);
}

bool LResizable::IsOwnLiveWindow(LNativeWindow& w) const
{
    // Every event handler checks this, so events for another native window or a dead one are
    // ignored.
    return window && window->GetNativeWindow() == &w && window->IsAlive();
}

int LResizable::EdgeCode(const LUiRect& o, const LUiRect& n)
{
    // Width-unchanged is tested before height-unchanged, so a pure move returns 3 or 6. For old
    // (10,10,100,100) and new (0,10,110,100) the height is the same and the left edge moved,
    // giving 1. For new (10,0,120,110) the top and right moved but not the left, giving 5.
    bool leftMoved = n.x != o.x;
    bool topMoved = n.y != o.y;
    bool rightMoved = n.x + n.width != o.x + o.width;
    bool bottomMoved = n.y + n.height != o.y + o.height;
    if (n.width == o.width)
        return topMoved ? 3 : 6;
    if (n.height == o.height)
        return leftMoved ? 1 : 2;
    if (leftMoved && bottomMoved && !topMoved)
        return 7;
    if (rightMoved && bottomMoved && !topMoved && !leftMoved)
        return 8;
    if (leftMoved && topMoved)
        return 4;
    if (rightMoved && topMoved && !leftMoved)
        return 5;
    return 0;
}

void LResizable::RelayoutControls(LCocoaWindow& w)
{
    auto* mw = dynamic_cast<LMacWindow*>(&w);
    // Skipped when the window is not an LMacWindow, or is not yet initialised or no longer alive.
    if (!mw || !mw->IsInitialised() || !mw->IsAlive())
        return;
    int width = 0, height = 0;
    mw->GetClientSize(width, height);
    // The layout flag is off while LayoutControls runs and on again before ControlsLaidOut is
    // told.
    mw->SetLayoutFlag(false);
    LayoutControls(width, height);
    mw->SetLayoutFlag(true);
    mw->ControlsLaidOut();
}

void LResizable::EvWindowDidResize(LNativeWindow& native, const LUiRect&)
{
    if (!IsOwnLiveWindow(native))
        return;
    // Holds a reference to the content view for the length of the handler.
    LUiRef<LView> hold(window->GetContentView());
    int w = 0, h = 0;
    window->GetWindowSize(w, h);
    // The controls are laid out again only when the window size differs from the last one laid
    // out; the window is redrawn on every call.
    if (w != lastWidth || h != lastHeight) {
        RelayoutControls(*window);
        lastWidth = w;
        lastHeight = h;
    }
    window->RedrawWindow();
}

bool LResizable::EvWindowShouldZoom(LNativeWindow& native)
{
    if (!IsOwnLiveWindow(native))
        return false;
    // A command below 1 (the default of -1) means none is set, so the system zoom goes ahead.
    // Otherwise the command is sent and the system zoom is refused.
    int command = native.IsZoomed() ? unzoomCommand : zoomCommand;
    if (command < 1)
        return true;
    window->SendCommand(command);
    return false;
}

void LResizable::EvWindowWillMiniaturize(LNativeWindow& native)
{
    // Only a positive command is sent; the miniaturize itself is not stopped.
    if (miniaturizeCommand > 0 && IsOwnLiveWindow(native))
        window->SendCommand(miniaturizeCommand);
}

// --- LResizableDialog ----------------------------------------------------------------------------

LResizableDialog::~LResizableDialog() = default;

bool LResizableDialog::Open(LView* parent, const char* section, int width, int height, int minWidth,
    int minHeight, int, int)
{
    if (IsOpen()) {
        ShowWindow(true);
        return false;
    }
    float cw = CharWidthPixels(), ch = CharHeightPixels();
    // The first size uses the character cell known before the window exists. The cell is read
    // again below once the window has its own.
    CreateCocoaWindow(R(width * cw), R(height * ch),
        kLUiWindowTitled | kLUiWindowClosable | kLUiWindowResizable, false, nullptr);
    LView* content = GetContentView();
    if (!content)
        return false;
    HookKeyHandler();
    fSection = section;
    // The window's own character cell from here on.
    cw = CharWidthPixels();
    ch = CharHeightPixels();
    // The mixin hook and the smallest size apply only when the content view maps back to a window
    // object.
    if (GetThisProperty(content)) {
        ResizableHook(*this);
        fMinWidthChars = minWidth;
        fMinHeightChars = minHeight;
        MinimumSizeSet(R(minWidth * cw), R(minHeight * ch));
    }
    // A stored place stays while it is on the monitor of the window the dialog is opened from;
    // without one, or on another monitor, the dialog is centred on that window's monitor.
    LUiScreen stored, opener;
    // When no owner or opener screen can be found, a stored place is kept as it is. When one is
    // found, the place is kept only if both screens have the same origin.
    bool placed = StoredScreen(section, stored);
    if (LWindow* owner = LDialogWindowOfView(parent);
        placed && owner && owner->GetNativeWindow() && owner->GetNativeWindow()->Screen(opener))
        placed = stored.frame.x == opener.frame.x && stored.frame.y == opener.frame.y;
    // Kept in characters for EvTextSizeChanged; 0 means the dialog was not opened here.
    fWidthChars = width;
    fHeightChars = height;
    // A stored size is one the user chose (the dialog stores no other), also when the smallest
    // size at this text or the work area made the window larger or smaller than it.
    if (WindowSizeSettingsRestore(
            section, R(width * cw), R(height * ch), R(minWidth * cw), R(minHeight * ch), false))
        if (LNativeWindow* w = GetNativeWindow()) {
            // The stored size is in pixels and becomes points here. For example, 800x600 stored,
            // scale 2, a 40-pixel status bar and 30 points of top slots give 400 x (640/2 + 30),
            // so 400x350.
            const double s = GetBackingScaleFactor();
            const int statusBar = GetStatusbarHeightPixels(content);
            w->StoredSizeIsUsers(LUiSize { LUserSettingGet<int>(section, "Width", 0) / s,
                (LUserSettingGet<int>(section, "Height", 0) + statusBar) / s
                    + w->TopSlotsHeight(true) });
        }
    // A dialog with a kept place is not centred.
    return Run(
        LDialogWindowOfView(parent), placed ? kLCocoaDialogCenterNone : kLCocoaDialogCenterScreen);
}

void LResizableDialog::Close(int code)
{
    // The size is stored only with a section and while the window is alive.
    if (fSection && IsAlive())
        WindowSizeSettingsStore(fSection);
    LMacKeyDialog<LDialog>::Close(code);
}

void LResizableDialog::EvTextSizeChanged()
{
    LMacKeyDialog<LDialog>::EvTextSizeChanged();
    const float cw = CharWidthPixels(), ch = CharHeightPixels();
    // The smallest size is applied again when either dimension was set.
    if (fMinWidthChars > 0 || fMinHeightChars > 0)
        MinimumSizeSet(R(fMinWidthChars * cw), R(fMinHeightChars * ch));
    LNativeWindow* w = GetNativeWindow();
    // Nothing more is done without a window, when the user zoomed it, or when the dialog was not
    // opened through Open.
    if (!w || w->IsZoomedByUser() || fWidthChars <= 0)
        return;
    // Maximised by the window manager as it showed, as large as the screen at the text it had
    // then: the dialog takes the size it has at the new text.
    if (w->IsZoomed())
        w->Zoom();
    // A size the user chose is kept: set as the content size without the top slots.
    if (const std::optional<LUiSize> user = w->UserSize()) {
        w->SetContentSize(user->width, user->height - w->TopSlotsHeight(true));
        return;
    }
    int x = 0, y = 0, vw = 0, vh = 0;
    // Otherwise the character size at the new cell is fitted into the visible area, no smaller
    // than the smallest size.
    if (!VisibleAreaPixels(nullptr, x, y, vw, vh))
        return;
    int width = R(fWidthChars * cw), height = R(fHeightChars * ch);
    SizeClientInside(vw, vh, width, height, R(fMinWidthChars * cw), R(fMinHeightChars * ch));
}

void LResizableDialog::WindowSizeSettingsStore(const char* key)
{
    LNativeWindow* w = GetNativeWindow();
    // With no user size, or with one that is the stored one, only the place is stored (the false
    // flag with zero sizes).
    const std::optional<LUiSize> user = w ? w->UserSize() : std::nullopt;
    // The size stored stays while the user has not resized the window: what it has may be that
    // size fitted to the screen or grown to the smallest size at another text.
    if (!user || w->UserSizeIsStored()) {
        WindowSettingsStore(key, false, 0, 0);
        return;
    }
    // The client area the user's window has, without the toolbar and status bar.
    const double s = GetBackingScaleFactor();
    // Points become pixels. For example, a 400x350-point user size, 30 points of top slots, scale
    // 2 and a 40-pixel status bar store 800 x (640 - 40), so 800x600.
    WindowSettingsStore(key, true, R(user->width * s),
        R((user->height - w->TopSlotsHeight()) * s) - GetStatusbarHeightPixels(GetContentView()));
}

void LResizableDialog::DestroyDialog()
{
    // Stored without the IsAlive check that Close makes.
    if (fSection)
        WindowSizeSettingsStore(fSection);
    LMacKeyDialog<LDialog>::DestroyDialog();
}

// --- LDialogMenu ---------------------------------------------------------------------------------

LDialogMenuHooks& LDialogMenuHooksGet()
{
    // A function-local static: one instance of the hooks, shared by all menus and made on first
    // use.
    static LDialogMenuHooks hooks;
    return hooks;
}

LDialogMenu::LDialogMenu(LView* parent, const char* title, const char* heading, const char* subText,
    const LDialogMenuItem* items, int defaultId, bool closable)
    : pParent(parent)
    , szTitle(title)
    , szHeading(heading)
    , szSubText(subText)
    , pItems(items)
    , iDefaultId(defaultId)
    , bClosable(closable)
{
    // The default label is copied, truncated to the buffer.
    utf8strlcpy(szShowAgainLabel, "Visa den här dialogrutan igen", sizeof szShowAgainLabel);
    // The items are counted up to the first id of 0 or less; null items give no links.
    if (items)
        while (items[iCount].id > 0)
            ++iCount;
}

void LDialogMenu::SetShowAgainCheckBoxLabel(const char* label)
{
    utf8strlcpy(szShowAgainLabel, label ? label : "", sizeof szShowAgainLabel);
}

int LDialogMenu::Run()
{
    if (!bCancelAllowed)
        bShowCancel = false;
    // Reset, so a run that ends without a choice gives -1.
    iChosenId = -1;
    // The size is in two-point units and PlaceControls sizes the window again. The chosen id is
    // returned only when the run ends true.
    return OpenBlankNonResizable(pParent, 200, 200) ? iChosenId : -1;
}

namespace {

LView* AddFlatLink(LWindow& window, int id, const char* title, const char* note)
{
    std::string text = title ? title : "";
    // The note goes on a second line of the button text.
    if (note && *note)
        text += std::string("\n") + note;
    LButtonFlags flags;
    flags.flat = true;
    return window.AddButton(id, text.c_str(), flags);
}

void MeasureFlatLink(LWindow& window, int id, const LDialogMenuItem& item, int& w, int& h)
{
    int lines = item.note && *item.note ? 2 : 1;
    w = window.MeasureButtonWidthPixels(id);
    // One or two lines at 1.23 cells each: a 16-pixel cell and two lines give int(39.36 + 0.5), so
    // 39.
    h = int(lines * window.CharHeightPixels() * 1.23 + 0.5);
}

} // namespace

void LDialogMenu::InitDialog()
{
    SetCaption(szTitle);
    LStaticFlags wrap;
    AddStatic(101, szHeading ? szHeading : "", wrap);
    if (szSubText && *szSubText)
        AddStatic(102, szSubText, wrap);
    LDialogMenuHooks& hooks = LDialogMenuHooksGet();
    // Link i has id 200 + i; the heading is 101, the subtext 102 and the check box 104. With no
    // item matching iDefaultId, the first link is the default.
    int defaultLink = 200;
    for (int i = 0; i < iCount; ++i) {
        int id = 200 + i;
        if (hooks.addCommandLink)
            hooks.addCommandLink(*this, id, pItems[i].text, pItems[i].note);
        else
            AddFlatLink(*this, id, pItems[i].text, pItems[i].note);
        // With duplicate ids the last match becomes the default.
        if (pItems[i].id == iDefaultId)
            defaultLink = id;
    }
    if (bShowAgainShown) {
        AddCheckBox(104, szShowAgainLabel);
        SetCheck(104, bShowAgain);
    }
    if (bShowCancel)
        AddCancel(0, 0, 96, bClosable ? "Stäng" : "Avbryt");
    // The line is added only when a row follows the links.
    if (bShowAgainShown || bShowCancel)
        pLine = AddHLine(-1);
    PlaceControls();
    if (iCount > 0) {
        // The default link takes the OK button style.
        _SetButtonStyleOk(defaultLink);
        // Painted links take the focus, so that Return chooses the default one.
        if (LView* link = GetControlHandle(defaultLink); link && link->AcceptsFocus())
            SetFocus(defaultLink);
    }
    // Centring comes after PlaceControls, so it uses the final size.
    CenterDialog();
    // A choice that may be cancelled closes from the window manager's frame as with Escape; only
    // one that must be answered has no close box.
    if (LNativeWindow* w = GetNativeWindow())
        w->SetStyleMask((bClosable || bCancelAllowed)
                ? (w->StyleMask() | kLUiWindowClosable)
                : (w->StyleMask() & ~unsigned(kLUiWindowClosable)));
}

void LDialogMenu::EvTextSizeChanged()
{
    LDialog::EvTextSizeChanged();
    if (GetContentView()) {
        // A choice dialog has no template width, so the base handler lays nothing out; the
        // controls are placed here instead.
        PlaceControls();
        ControlsLaidOut();
    }
}

void LDialogMenu::PlaceControls()
{
    float cw = CharWidthPixels(), ch = CharHeightPixels();
    double s = GetBackingScaleFactor();
    // M is the side margin, T the top and bottom margin, G the gap between rows and L the least
    // row height. A 7x16 cell gives M=14, T=15, G=9 and L=20.
    int M = R(2 * cw), T = R(0.94 * ch), G = R(0.59 * ch), L = R(1.23 * ch);
    const bool subText = szSubText && *szSubText;
    LDialogMenuHooks& hooks = LDialogMenuHooksGet();
    std::vector<int> heights(size_t(iCount), L);
    // At least 50 character cells plus both margins: 378 pixels at a 7-pixel cell. The widest link
    // widens it further.
    int W = R(50 * cw) + 2 * M;
    for (int i = 0; i < iCount; ++i) {
        int id = 200 + i;
        int w = 0, h = 0;
        if (hooks.measureCommandLink)
            hooks.measureCommandLink(*this, id, w, h);
        else
            MeasureFlatLink(*this, id, pItems[i], w, h);
        // Each link is at least L high.
        heights[size_t(i)] = std::max(h, L);
        W = std::max(W, w);
    }
    int cancelWidth = 0;
    // The cancel button is at least 96 points wide.
    if (bShowCancel)
        cancelWidth = std::max(MeasureButtonWidthPixels(kLCmdCancel), int(96 * s));
    // The bottom row needs the check box (capped at 300 pixels), gaps of 1.25 cells and the cancel
    // button.
    int row = std::min(bShowAgainShown ? MeasureCheckBoxWidthPixels(104) : 0, 300) + R(1.25 * cw)
        + (bShowCancel ? cancelWidth + R(1.25 * cw) : 0);
    W = std::min(std::max(W, row), 100000);

    int y = T;
    // The heading is measured as wrapped at the column width W.
    int hh = MeasureStaticTextHeightPixels(101, W);
    MoveControlPixels(101, M, y, W, std::max(hh, L));
    y += std::max(hh, L);
    if (subText) {
        y += G;
        int sh = MeasureStaticTextHeightPixels(102, W);
        MoveControlPixels(102, M, y, W, std::max(sh, L));
        y += std::max(sh, L);
    }
    for (int i = 0; i < iCount; ++i) {
        y += G;
        MoveControlPixels(200 + i, M, y, W, heights[size_t(i)]);
        y += heights[size_t(i)];
    }
    if (bShowAgainShown || bShowCancel) {
        y += G;
        // The line is one pixel thick, or as many pixels as the whole scale factor.
        MoveControlPixels(pLine, M, y, W, std::max(1, int(s)));
        y += G + 1;
    }
    if (bShowAgainShown)
        MoveControlPixels(104, M, y, W - (bShowCancel ? cancelWidth : 0), L);
    if (bShowCancel || bShowAgainShown)
        y += L;
    int clientW = W + 2 * M, clientH = y + T;
    SizeDialogPixelsMac(clientW, clientH, false);
    // LayoutOkCancelHelp places the cancel button within the whole client area.
    if (bShowCancel)
        LayoutOkCancelHelp(0, 0, clientW, clientH);
}

void LDialogMenu::RememberCheckBox()
{
    // Reads the box only when it is shown and its control still exists; otherwise bShowAgain keeps
    // its value.
    if (bShowAgainShown && GetControlHandle(104))
        bShowAgain = GetCheck(104);
}

void LDialogMenu::Command(int id, int code)
{
    if (id >= 200 && id < 200 + iCount) {
        // The link id maps back to its item's id, which Run then returns because the dialog closes
        // with OK.
        iChosenId = pItems[id - 200].id;
        RememberCheckBox();
        Close(kLCmdOk);
        return;
    }
    // Return chooses the default link also when the links are painted (no default button).
    if (id == kLCmdOk && iCount > 0) {
        // The same search as in InitDialog, so the last matching item wins.
        int link = 200;
        for (int i = 0; i < iCount; ++i)
            if (pItems[i].id == iDefaultId)
                link = 200 + i;
        Command(link, code);
        return;
    }
    // The base command may close the window; the check box is read only if the held content view
    // still belongs to this dialog.
    LUiRef<LView> content(GetContentView());
    LDialog::Command(id, code);
    if (LCocoaView::isStillWindowOf(content.Get(), this))
        RememberCheckBox();
}

bool LDialogMenu::EvDefaultKey()
{
    // With no links, Return is left unhandled.
    if (iCount <= 0)
        return false;
    Command(kLCmdOk, 0);
    return true;
}

bool LDialogMenu::CmOk()
{
    RememberCheckBox();
    return true;
}

bool LDialogMenu::CmCancel()
{
    // Cancel is refused when it is not allowed, and the check box is then not read.
    if (!bCancelAllowed)
        return false;
    RememberCheckBox();
    return true;
}
