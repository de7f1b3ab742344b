/*
 * Implements the options dialog: its general page (welcome flag, measurement unit, paper size,
 * paper margins), its background page (one flag), and helpers that read and write these as
 * user-setting strings. The general page keeps each margin in millimetres in marginWidth and
 * marginHeight, and only shows them converted into the selected unit. Margins are re-derived from
 * a field only when its rounded number differs from the stored margin's. The measurement unit is
 * written as soon as it changes, so Cancel on the sheet reaches the general page's CmCancel to put
 * it back. The initialising flag suppresses the page's own notifications while it fills fields.
 */
#include "app/VTOptionsDialog.h"

#include "app/VTDialogLayouts.h"
#include "app/VTOptions.h"
#include "lfw/gen/LFormat.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/LPaperSize.h"
#include "lfw/zor/LHelp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The commands the general page's controls send.
enum : int {
    // Command checks these ids as the range kCmdUnitChanged..kCmdHeightLeft, so they must stay
    // contiguous.
    kCmdUnitChanged = 2000,
    kCmdPaperChanged = 2001,
    kCmdWidthEdited = 2002,
    kCmdWidthLeft = 2003,
    kCmdHeightEdited = 2004,
    kCmdHeightLeft = 2005,
};

const char* UnitName(int unit)
{
    // Any unit other than 1 is labelled millimetres.
    return unit == 1 ? "in" : "mm";
}

// The value as a field of that many decimal places shows it.
double ToPlaces(double value, int places)
{
    // For example, 0.3937 at 2 places gives round(39.37) / 100 = 0.39.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

} // namespace

double VTLengthToUnit(double mm, int unit)
{
    // There are 25.4 mm per inch, so 12.7 mm becomes 0.5 in.
    return unit == 1 ? mm / 25.4 : mm;
}

double VTLengthFromUnit(double value, int unit)
{
    return unit == 1 ? value * 25.4 : value;
}

double VTPaperMarginSettingGet(const char* key)
{
    char text[260] = "";
    // A missing key reads as "0.0", so an absent margin is 0.
    _LUserSettingGetString(kVTOptionsSection, key, "0.0", text);
    double v = 0;
    const char* begin = text;
    // std::from_chars does not skip leading whitespace, so spaces are skipped here.
    while (*begin == ' ')
        ++begin;
    auto r = std::from_chars(begin, begin + std::strlen(begin), v);
    // from_chars parses a leading number, so "12abc" gives 12. A parse failure, NaN, infinity or a
    // negative value gives 0.
    if (r.ec != std::errc() || !std::isfinite(v) || v < 0)
        return 0;
    return v;
}

void VTFormatSettingNumber(char* out, size_t size, double value)
{
    if (!out || size == 0)
        return;
    // At most size - 1 characters are written, leaving room for the terminator. On overflow the
    // output becomes an empty string; 12.7 gives "12.700000" with '.' in any locale.
    auto r = std::to_chars(out, out + size - 1, value, std::chars_format::fixed, 6);
    *(r.ec == std::errc() ? r.ptr : out) = '\0';
}

bool VTSettingFlagGet(const char* key)
{
    char text[260] = "";
    _LUserSettingGetString(kVTOptionsSection, key, "1", text);
    // A missing key reads as "1", so the flag is on unless the stored value begins with '0'.
    return text[0] != '0';
}

// --- the general page ----------------------------------------------------------------------------

int VTOptionsPageGeneral::SelectedUnit()
{
    // No selection (-1) or row 0 both mean millimetres.
    return PDLGetCurSel(8604) == 1 ? 1 : 0;
}

void VTOptionsPageGeneral::InitDialog()
{
    initialising = true;
    SetCheck(8602, VTSettingFlagGet(kVTSettingWelcomeDialogShow));

    PDLAddString(8604, "Millimeter", 0);
    PDLAddString(8604, "Inches", 1);
    initialUnit = LUnitsGetMeasurementUnit() == 1 ? 1 : 0;
    PDLSetCurSel(8604, initialUnit);
    // Selection changes in the unit list now send kCmdUnitChanged to Command.
    HandlePDLSelChange(8604, kCmdUnitChanged);

    const LPaperSizeID current = VTOptions::PaperSizeIDGet();
    int selected = -1;
    LPaperSizeIterator it;
    // Next is called once before the first IsValid test.
    for (it.Next(); it.IsValid(); it.Next()) {
        const LPaperSizeID id = it.GetPaperSize();
        if (id != 5 && id != 18)
            continue;
        int row = PDLAddString(8607, it.GetDisplayName(), static_cast<unsigned long>(id));
        if (id == current)
            selected = row;
    }
    // Falls back to the first row when the stored paper size is not among those listed.
    PDLSetCurSel(8607, selected >= 0 ? selected : 0);
    HandlePDLSelChange(8607, kCmdPaperChanged);

    // Both fields share these settings, which are set before Init.
    for (LDecimalInputControl* input : { &marginWidthInput, &marginHeightInput }) {
        input->decimalPlaces = 2;
        input->minimum = 0;
        input->step = 0.1;
    }
    marginWidthInput.Init(*this, 8611);
    marginHeightInput.Init(*this, 8615);
    HandleEditTextChange(8611, kCmdWidthEdited);
    HandleEditTextFocusLost(8611, kCmdWidthLeft);
    HandleEditTextChange(8615, kCmdHeightEdited);
    HandleEditTextFocusLost(8615, kCmdHeightLeft);
    // The stored margins are clamped to the paper before ShowMargins first displays them.
    marginWidth = VTPaperMarginSettingGet(kVTSettingPaperMarginWidth);
    marginHeight = VTPaperMarginSettingGet(kVTSettingPaperMarginHeight);
    SetPaperMarginControlMaxValues();
    SetPaperMarginControlLabels();
    ShowMargins();
    initialising = false;
}

void VTOptionsPageGeneral::SetPaperMarginControlMaxValues()
{
    const int row = PDLGetCurSel(8607);
    double w = 0, h = 0;
    if (row >= 0)
        LPaperSizeGetPhysicalDimensionsMm(LPaperSizeID(PDLGetItemData(8607, row)), w, h);
    const int unit = SelectedUnit();
    // Each maximum is half the paper dimension in the selected unit: a 210 mm width allows 105 mm,
    // or about 4.13 in.
    marginWidthInput.SetMaxValue(VTLengthToUnit(w / 2, unit));
    marginHeightInput.SetMaxValue(VTLengthToUnit(h / 2, unit));
    // What is kept never exceeds what the paper allows.
    marginWidth = std::min(marginWidth, w / 2);
    marginHeight = std::min(marginHeight, h / 2);
}

void VTOptionsPageGeneral::SetPaperMarginControlLabels()
{
    char text[260];
    LStringFormat(text, sizeof text, "Marginalbredd (%s):", UnitName(SelectedUnit()));
    SetStaticText(8613, text);
    LStringFormat(text, sizeof text, "Marginalhöjd (%s):", UnitName(SelectedUnit()));
    SetStaticText(8617, text);
}

void VTOptionsPageGeneral::ShowMargins()
{
    const bool was = initialising;
    // The old flag is saved and restored so that a call from InitDialog leaves initialising true.
    initialising = true;
    marginWidthInput.SetValue(*this, VTLengthToUnit(marginWidth, SelectedUnit()));
    marginHeightInput.SetValue(*this, VTLengthToUnit(marginHeight, SelectedUnit()));
    initialising = was;
}

void VTOptionsPageGeneral::Command(int id, int code)
{
    // Notifications raised while InitDialog or ShowMargins write controls are dropped, so the
    // page's own values are neither stored nor taken as typed.
    if (initialising && id >= kCmdUnitChanged && id <= kCmdHeightLeft)
        return;
    switch (id) {
    case kCmdUnitChanged:
        // The unit is stored at once, which is why CmCancel must restore initialUnit.
        LSettingSetMeasurementUnit(SelectedUnit());
        [[fallthrough]];
    case kCmdPaperChanged:
        SetPaperMarginControlMaxValues();
        SetPaperMarginControlLabels();
        ShowMargins();
        return;
    case kCmdWidthEdited:
        TakeTypedMargin(marginWidthInput, marginWidth);
        return;
    case kCmdHeightEdited:
        TakeTypedMargin(marginHeightInput, marginHeight);
        return;
    case kCmdWidthLeft:
    case kCmdHeightLeft:
        // Leaving a field takes nothing; typed values are read on every edit and again in CmOk.
        return;
    default:
        LPropertyPage::Command(id, code);
    }
}

bool VTOptionsPageGeneral::CmOk()
{
    LUserSettingSetString(
        kVTOptionsSection, kVTSettingWelcomeDialogShow, GetCheck(8602) ? "1" : "0");
    LSettingSetMeasurementUnit(SelectedUnit());
    const int row = PDLGetCurSel(8607);
    // The welcome flag and unit are already written by this point; an unusable paper size shows a
    // tip and keeps the sheet open.
    if (row < 0 || !VTOptions::PaperSizeIDSet(LPaperSizeID(PDLGetItemData(8607, row)))) {
        BubbleTipShow(GetBubbleTip(), 8607, "Ogiltig pappersstorlek", 0, nullptr);
        return false;
    }
    // The margins as kept in millimetres: a field shows its margin rounded in the unit chosen,
    // and only a number typed over that is the user's.
    TakeTypedMargin(marginWidthInput, marginWidth);
    TakeTypedMargin(marginHeightInput, marginHeight);
    char text[64];
    // Written with '.', which VTPaperMarginSettingGet reads back with from_chars.
    VTFormatSettingNumber(text, sizeof text, marginWidth);
    LUserSettingSetString(kVTOptionsSection, kVTSettingPaperMarginWidth, text);
    VTFormatSettingNumber(text, sizeof text, marginHeight);
    LUserSettingSetString(kVTOptionsSection, kVTSettingPaperMarginHeight, text);
    return true;
}

void VTOptionsPageGeneral::TakeTypedMargin(const LDecimalInputControl& input, double& margin)
{
    const int unit = SelectedUnit();
    const int places = input.decimalPlaces;
    const double typed = ToPlaces(input.GetValue(*this), places);
    // With margin 10 mm in inches, the field shows 0.39. If it still shows 0.39, the margin stays
    // 10 mm instead of becoming 9.906. A typed 0.6 makes it 15.24 mm.
    if (typed != ToPlaces(VTLengthToUnit(margin, unit), places))
        margin = VTLengthFromUnit(typed, unit);
}

bool VTOptionsPageGeneral::CmCancel()
{
    // Undoes the unit change that Command stored immediately.
    if (LUnitsGetMeasurementUnit() != initialUnit)
        LSettingSetMeasurementUnit(initialUnit);
    return true;
}

void VTOptionsPageGeneral::CmHelp()
{
    LOpenHelpPage(GetContentView(), "options_general");
}

// --- the background page -------------------------------------------------------------------------

void VTOptionsPageBackground::InitDialog()
{
    SetCheck(9601, VTSettingFlagGet(kVTSettingBackgroundAspectRatio));
}

bool VTOptionsPageBackground::CmOk()
{
    LUserSettingSetString(
        kVTOptionsSection, kVTSettingBackgroundAspectRatio, GetCheck(9601) ? "1" : "0");
    return true;
}

void VTOptionsPageBackground::CmHelp()
{
    LOpenHelpPage(GetContentView(), "options_background");
}

// --- the sheet -----------------------------------------------------------------------------------

VTOptionsDialog::VTOptionsDialog()
{
    const LDialog::OpenGenData generalData { kVTOptionsGeneralWidth, kVTOptionsGeneralHeight,
        "De allmänna", false, DlgGendlgOPTIONSGENERAL<LDialog> };
    const LDialog::OpenGenData backgroundData { kVTOptionsBackgroundWidth,
        kVTOptionsBackgroundHeight, "Bakgrund", false, DlgGendlgOPTIONSBACKGROUND<LDialog> };
    AddPage(general, generalData, nullptr);
    AddPage(background, backgroundData, nullptr);
}

bool VTOptionsDialog::Open(LView* parent)
{
    return LPropertySheet::Open(parent, "Vorantel Inställningar", 0, 0);
}

bool VTOptionsDialog::CmCancel()
{
    // Both pages receive the cancel so the general page can restore the unit it already stored.
    general.CmCancel();
    background.CmCancel();
    return true;
}

bool VTOptionsDialogOpen(LView* parent)
{
    // The sheet and its pages exist only for this call; the result is true when the sheet was
    // accepted.
    VTOptionsDialog dialog;
    return dialog.Open(parent);
}
