// A hundred exports to PDF one after another with the project open in the shown main window, as
// the user makes them: "Spara till PDF", the name typed into its save panel with the keyboard, its
// progress window, the window's loop turning until the panel has gone. What the allocator holds
// grows by less than two and a half kilobytes an export: nothing made for one export outlives it
// while the project stays open.
// VT_TEST_TIMEOUT=600: an export costs a second on a loaded machine.
#include "app/VTLabelLayoutData.h"
#include "app/lxa/mac/MainDialog.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/LMenu.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LNativeWindow.h"
#include "support/PanelTestSupport.h"
#include "support/TemporaryFolder.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// After the test framework: Xlib's names would stand for numbers in its headers.
#include <gdk/gdkx.h>

namespace {

// GLib keeps the small blocks of its objects in caches of its own, which grow with how often its
// threads meet and are given back fifteen seconds after they were last used: in what the
// allocator holds they come and go by hundreds of kilobytes, and rise by some hundreds of bytes an
// export the more the busier the machine. The program starts itself again at once with GLib's
// blocks taken from the allocator itself (GLib reads this when it is loaded, before anything here
// runs).
__attribute__((constructor)) void BlocksFromTheAllocator(int, char** argv, char**)
{
    if (getenv("G_SLICE"))
        return;
    setenv("G_SLICE", "always-malloc", 1);
    execv("/proc/self/exe", argv);
}

class ExportMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(uitest::Init()) << "no display";
        ASSERT_TRUE(uitest::HaveXdotool());
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        LUserSettingSetString("Settings", "WelcomeDialogShow", "0");
        LUserSettingSetString("Settings", "SavePDFFolder", folder.Path().c_str());
        w = std::make_unique<MainDialog>();
        const char* argv[] = { "vorantel" };
        ASSERT_TRUE(w->MainWindowInit(1, argv));
        ASSERT_TRUE(uitest::ShowAndWait(w->GetNativeWindow()));
        ASSERT_TRUE(w->CmNewDocument(new VTLabelLayoutDataGenericCDStandard));
        w->projectViewer.AddOverlayText("Sommarens bästa låtar");
        uitest::Pump(300);
    }
    void TearDown() override
    {
        if (w && !w->IsDestroyed()) {
            w->CmCloseDocument(false);
            w->MainWindowDestroy();
        }
        w.reset();
        LMainMenu::SetMainMenu(nullptr);
    }

    // One export to "etikett.pdf" in the folder the panel starts in: the panel takes the keyboard
    // and the name is typed (while the loop turns); once the panel shows it, it is accepted
    // (again until it goes: it does not answer while it reads its folder). Then the loop turns
    // until the panel has been destroyed. True when the file came.
    bool Export()
    {
        const std::string path = folder.Path() + "/etikett.pdf";
        GtkWidget* shown = nullptr;
        uitest::WhenPanelUp([&shown](GtkWidget* panel) {
            shown = panel;
            g_object_add_weak_pointer(G_OBJECT(panel), reinterpret_cast<gpointer*>(&shown));
            // On the screen before it is given the keyboard.
            uitest::PumpUntilDrawn(panel);
            const auto xid = GDK_WINDOW_XID(gtk_widget_get_window(panel));
            uitest::Run("(timeout 10 xdotool windowfocus --sync " + std::to_string(xid)
                + " key --clearmodifiers ctrl+a type --delay 4 etikett.pdf >/dev/null 2>&1 &)");
            g_object_ref(panel);
            g_timeout_add(
                25,
                [](gpointer data) -> gboolean {
                    auto* panel = static_cast<GtkWidget*>(data);
                    if (LUiCurrentPanel() != panel || !gtk_widget_get_mapped(panel)) {
                        g_object_unref(panel);
                        return G_SOURCE_REMOVE;
                    }
                    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(panel));
                    if (name && std::strcmp(name, "etikett.pdf") == 0)
                        gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
                    g_free(name);
                    return G_SOURCE_CONTINUE;
                },
                panel);
            // Never left open should the keys not come.
            auto* open = new GtkWidget*(panel);
            g_object_add_weak_pointer(G_OBJECT(panel), reinterpret_cast<gpointer*>(open));
            uitest::After(15000, [open] {
                if (*open) {
                    g_object_remove_weak_pointer(
                        G_OBJECT(*open), reinterpret_cast<gpointer*>(open));
                    if (LUiCurrentPanel() == *open)
                        gtk_dialog_response(GTK_DIALOG(*open), GTK_RESPONSE_CANCEL);
                }
                delete open;
            });
        });
        w->CmExportToPDF();
        uitest::PumpUntil([&] { return !shown && !LModalLoop::Busy(); }, 20000);
        if (shown)
            g_object_remove_weak_pointer(G_OBJECT(shown), reinterpret_cast<gpointer*>(&shown));
        struct stat st;
        const bool made = stat(path.c_str(), &st) == 0 && st.st_size > 0;
        unlink(path.c_str());
        return made;
    }

    TemporaryFolder runtime;
    TemporaryFolder folder;
    std::unique_ptr<MainDialog> w;
};

// What the allocator holds now, in bytes.
double Held()
{
    return double(mallinfo2().uordblks);
}

// The growth of what is held, in bytes a step, from what was held after each step: the slope of
// the line that fits the sums of the changes best. A change of a quarter of a megabyte or more
// is a cache of the allocator, the toolkit or the fonts filling or emptying at once, and left
// out; what the steps themselves keep shows in every one of them.
double GrowthPerStep(const std::vector<double>& held, int* cachesLeftOut)
{
    std::vector<double> sums { 0 };
    *cachesLeftOut = 0;
    for (size_t i = 1; i < held.size(); ++i) {
        double change = held[i] - held[i - 1];
        if (std::abs(change) >= 262144) {
            change = 0;
            ++*cachesLeftOut;
        }
        sums.push_back(sums.back() + change);
    }
    const double n = double(sums.size()), meanX = (n - 1) / 2;
    double meanY = 0;
    for (double y : sums)
        meanY += y / n;
    double xy = 0, xx = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        xy += (double(i) - meanX) * (sums[i] - meanY);
        xx += (double(i) - meanX) * (double(i) - meanX);
    }
    return xy / xx;
}

} // namespace

TEST_F(ExportMemory, AHundredExportsKeepNothingOfTheirOwn)
{
    // The first exports fill what is kept for all of them: the fonts' and the toolkit's caches.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(Export()) << i;
    constexpr int kExports = 100;
    std::vector<double> held { Held() };
    for (int i = 0; i < kExports; ++i) {
        ASSERT_TRUE(Export()) << i;
        held.push_back(Held());
    }
    int caches = 0;
    const double growth = GrowthPerStep(held, &caches);
    std::printf("%d exports: %.0f bytes held before, %.0f after, %.0f bytes an export (%d "
                "caches filled or emptied at once)\n",
        kExports, held.front(), held.back(), growth, caches);
    // Those caches still fill slowly: up to some 1,700 bytes an export with nothing kept (and they
    // give some of it back later on). A block of two kilobytes kept by each export shows as 3,300;
    // one of a kilobyte as 1,600 to 2,100, which they hide.
    EXPECT_LT(growth, 2560.0);
}
