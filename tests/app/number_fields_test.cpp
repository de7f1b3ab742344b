// Numbers in the program's fields as the user reads and types them: the options sheet's margins
// kept as stored when only the unit they are shown in changes, and typed in inches stored to the
// field's two places; under a Swedish environment the decimal fields show a decimal comma while
// the settings are written with a point, and "Teckenstorlek:" takes the whole number before a
// separator typed into it.
#include "app/VTOptions.h"
#include "app/VTOptionsDialog.h"
#include "app/VTOverlayText.h"
#include "app/VTProjectViewerPanels.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/cocoa/LCocoaInputUpDownImpl.h"
#include "lfw/mac/cocoa/LCocoaTextField.h"
#include "platform/ui/LNativeWindow.h"
#include "support/ControlTestSupport.h"
#include "support/ProjectViewerTestSupport.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <locale.h>
#include <optional>
#include <string>

using namespace pvtest;

namespace {

using uitest::When;

bool Shown(LMacWindow& w)
{
    return w.GetNativeWindow() && w.GetNativeWindow()->Gtk()
        && gtk_widget_get_mapped(GTK_WIDGET(w.GetNativeWindow()->Gtk())) && w.IsInitialised();
}

std::string Stored(const char* key)
{
    char value[260];
    _LUserSettingGetString("Settings", key, "<none>", value);
    return value;
}

LCocoaInputUpDownImpl* UpDown(LWindow& w, int id)
{
    return dynamic_cast<LCocoaInputUpDownImpl*>(w.GetControlHandle(id));
}

std::string FieldText(LWindow& w, int id)
{
    LCocoaInputUpDownImpl* ud = UpDown(w, id);
    return ud ? ud->textField()->stringValue() : std::string("(no field)");
}

// The margin field takes the text as from the keyboard: its text changes and it reports that.
void TypeMargin(VTOptionsPageGeneral& page, int id, const char* text)
{
    LCocoaInputUpDownImpl* ud = UpDown(page, id);
    ASSERT_NE(ud, nullptr);
    ud->textField()->setText(text);
    page.SendCommand(id == 8611 ? 2002 : 2004);
}

void PressReturn(LMacWindow& w)
{
    gdk_display_sync(gdk_display_get_default());
    uitest::Run("timeout 10 xdotool windowfocus --sync "
        + std::to_string(w.GetNativeWindow()->XWindowId()) + " key Return");
}

// The options sheet opened, the action run in it once it shows, then Return (OK).
bool RunOptions(const std::function<void(VTOptionsDialog&)>& action)
{
    VTOptionsDialog dialog;
    When([&] { return Shown(dialog); },
        [&] {
            action(dialog);
            PressReturn(dialog);
        });
    return dialog.Open(nullptr);
}

// The environment names the locale for the test's length, as a user's session does; the
// process's own locale stays as the program sets it (numbers in "C").
class UsersLocale {
public:
    explicit UsersLocale(const char* name)
    {
        if (const char* was = getenv("LC_ALL"))
            fWas = was;
        setenv("LC_ALL", name, 1);
    }
    ~UsersLocale()
    {
        if (fWas)
            setenv("LC_ALL", fWas->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    static bool Installed(const char* name)
    {
        locale_t l = newlocale(LC_NUMERIC_MASK, name, locale_t(0));
        if (l)
            freelocale(l);
        return l != locale_t(0);
    }

private:
    std::optional<std::string> fWas;
};

class NumberFields : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        if (!uitest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        VTOptions::PaperSizeIDSet(LPaperSizeA4);
        LSettingSetMeasurementUnit(0);
    }
};

} // namespace

// Margins of 3,5 and 4,25 mm shown in inches (0.14 and 0.17) and the sheet closed with OK, no
// field touched: still 3.5 and 4.25 mm, shown so in millimetres again. A number typed in inches
// is kept to the field's two places.
TEST_F(NumberFields, SwitchingTheUnitKeepsTheMarginsAsStored)
{
    ASSERT_TRUE(RunOptions([](VTOptionsDialog& d) {
        TypeMargin(d.general, 8611, "3,5");
        TypeMargin(d.general, 8615, "4,25");
    }));
    EXPECT_EQ(Stored("PaperMarginWidth"), "3.500000");
    EXPECT_EQ(Stored("PaperMarginHeight"), "4.250000");

    std::string inches[2];
    ASSERT_TRUE(RunOptions([&](VTOptionsDialog& d) {
        d.general.PDLSetCurSel(8604, 1);
        d.general.SendCommand(2000);
        inches[0] = FieldText(d.general, 8611);
        inches[1] = FieldText(d.general, 8615);
    }));
    EXPECT_EQ(inches[0], "0.14");
    EXPECT_EQ(inches[1], "0.17");
    EXPECT_EQ(LUnitsGetMeasurementUnit(), 1);
    EXPECT_EQ(Stored("PaperMarginWidth"), "3.500000");
    EXPECT_EQ(Stored("PaperMarginHeight"), "4.250000");

    std::string millimetres[2];
    ASSERT_TRUE(RunOptions([&](VTOptionsDialog& d) {
        d.general.PDLSetCurSel(8604, 0);
        d.general.SendCommand(2000);
        millimetres[0] = FieldText(d.general, 8611);
        millimetres[1] = FieldText(d.general, 8615);
        d.general.PDLSetCurSel(8604, 1);
        d.general.SendCommand(2000);
        TypeMargin(d.general, 8611, "0.123");
    }));
    EXPECT_EQ(millimetres[0], "3.50");
    EXPECT_EQ(millimetres[1], "4.25");
    EXPECT_EQ(Stored("PaperMarginWidth"), "3.048000"); // 0.12 in, as the field shows it
    EXPECT_EQ(Stored("PaperMarginHeight"), "4.250000");
}

// Under sv_SE.UTF-8 the margins show "12,50" and "88,50"; "3,5" typed is stored with a point.
TEST_F(NumberFields, SwedishFieldsShowADecimalCommaAndStoreAPoint)
{
    if (!UsersLocale::Installed("sv_SE.UTF-8"))
        GTEST_SKIP() << "the sv_SE.UTF-8 locale is not installed (scripts/setup.sh --tests)";
    UsersLocale swedish("sv_SE.UTF-8");
    LUserSettingSetString("Settings", "PaperMarginWidth", "12.500000");
    LUserSettingSetString("Settings", "PaperMarginHeight", "88.500000");
    std::string shown[2];
    ASSERT_TRUE(RunOptions([&](VTOptionsDialog& d) {
        shown[0] = FieldText(d.general, 8611);
        shown[1] = FieldText(d.general, 8615);
        TypeMargin(d.general, 8611, "3,5");
    }));
    EXPECT_EQ(shown[0], "12,50");
    EXPECT_EQ(shown[1], "88,50");
    EXPECT_EQ(Stored("PaperMarginWidth"), "3.500000");
    EXPECT_EQ(Stored("PaperMarginHeight"), "88.500000");
    char text[32];
    VTFormatSettingNumber(text, sizeof text, 12.7);
    EXPECT_STREQ(text, "12.700000");
    snprintf(text, sizeof text, "%.1f", 0.2);
    EXPECT_STREQ(text, "0.2"); // the process writes numbers with a point
}

// "Teckenstorlek:" typed "12,5" and then "14.5" with the keyboard under sv_SE.UTF-8: the text
// takes 12 and 14 points, never 125 or 145.
TEST_F(NumberFields, TheFontSizeTakesTheWholeNumberBeforeASeparator)
{
    if (!UsersLocale::Installed("sv_SE.UTF-8"))
        GTEST_SKIP() << "the sv_SE.UTF-8 locale is not installed (scripts/setup.sh --tests)";
    UsersLocale swedish("sv_SE.UTF-8");
    Fixture f(true, 620, 480);
    ASSERT_TRUE(f.Show());
    f.viewer.AddOverlayText("Ab");
    auto* text = static_cast<VTOverlayText*>(f.Design()->first);
    VTControlNumericalInput& size = f.viewer.textPanel->size;
    LCocoaInputUpDownImpl* field = UpDown(size, 1001);
    ASSERT_NE(field, nullptr);

    uitest::KeyboardLock lock;
    ASSERT_TRUE(controltest::TakeKeyboard(f.window.GetNativeWindow()));
    for (auto [typed, points] : { std::pair { "12,5", 12 }, { "14.5", 14 } }) {
        SCOPED_TRACE(typed);
        // The keyboard's focus moves at once: the keys typed next reach the field.
        ASSERT_TRUE(field->Window()->MakeFirstResponder(field->textField()));
        controltest::Key("ctrl+a");
        controltest::Type(typed);
        // The keys are in the field before Tab leaves it.
        EXPECT_TRUE(uitest::PumpUntil([&] { return FieldText(size, 1001) == typed; }, 3000))
            << FieldText(size, 1001);
        controltest::Key("Tab");
        EXPECT_TRUE(uitest::PumpUntil(
            [&] {
                return text->GetFont().GetSize() == points
                    && FieldText(size, 1001) == std::to_string(points);
            },
            3000))
            << "the field shows " << FieldText(size, 1001) << ", the text has "
            << text->GetFont().GetSize() << " points";
    }
}
