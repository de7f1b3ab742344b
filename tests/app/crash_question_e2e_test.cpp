// The start after a crash, as a person meets it under GNOME's window manager (mutter, on an X
// server of the test's own): the built `vorantel` killed (SIGKILL) and started again, the
// question about the abnormal end answered "Det kraschade", then "Rapportera fel" on a desktop
// with no program to open web pages. The questions stand alone (no main window that is not made
// yet shows under them: one at the monitor's whole size, which mutter may take for a request to
// go full screen); the user is told that the page could not be opened; the main window is then
// as after a normal start, pixel for pixel: its title row with its buttons, its menu bar and the
// toolbar, whose buttons that need a project are drawn greyed; a project opened does not make it
// full screen. Screenshots go to <build>/e2e-files.
#include "support/E2eSession.h"
#include "support/OwnScreen.h"
#include "support/TemporaryFolder.h"
#include "support/XServerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const char* const kShots = "e2e-files";

// The toolbar's buttons that do nothing without a project: Spara, Infogatext, Lägg till bilder,
// Lägg till Clipart, Lägg till ram, Kopiera CD-information, Etikettlayout and Skriv ut.
const int kNeedAProject[] = { 1007, 1020, 1021, 1022, 1023, 1024, 1011, 1012 };

// The screen's pixels of each of those buttons once the window has come to rest and the
// toolbar has placed them; the pointer is put off the toolbar first (a button under it would be
// drawn lit).
std::map<int, std::vector<uint32_t>> ButtonPixels(
    XServerView& x, const std::string& rects, unsigned long xid)
{
    std::map<int, std::vector<uint32_t>> out;
    Shell("timeout 5 xdotool mousemove 5 1000 2>/dev/null");
    WaitFor(
        [&] {
            const auto parts = Rectangles(rects);
            for (int id : kNeedAProject) {
                const auto found = parts.find("tool-" + std::to_string(id));
                if (found == parts.end() || found->second[2] <= 0)
                    return false;
            }
            return true;
        },
        8000, 50);
    x.WaitSettled(xid, 300, 8000);
    auto parts = Rectangles(rects);
    for (int id : kNeedAProject) {
        const std::vector<int>& r = parts["tool-" + std::to_string(id)];
        if (r.size() == 4)
            out[id] = x.Pixels(XRect { r[0], r[1], r[2], r[3] });
    }
    return out;
}

// The screen's pixels of the window's top, from the top of its frame down to its toolbar's
// buttons: the title row (drawn by the window itself or by the window manager), the menu bar and
// the toolbar's tabs.
std::vector<uint32_t> TopPixels(XServerView& x, const std::string& rects, unsigned long xid)
{
    XRect outer;
    const auto parts = Rectangles(rects);
    const auto first = parts.find("tool-1005");
    if (!x.OuterFrame(xid, outer) || first == parts.end() || first->second[1] <= outer.y)
        return {};
    return x.Pixels(XRect { outer.x, outer.y, outer.width, first->second[1] - outer.y });
}

// How many pixels of the two differ.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// The window manager's states of the window (_NET_WM_STATE), as xprop lists them.
std::string States(unsigned long xid)
{
    return Shell("timeout 5 xprop -id " + std::to_string(xid) + " _NET_WM_STATE 2>&1");
}

} // namespace

TEST(CrashQuestion, AfterItsAnswersTheWindowIsAsAfterANormalStart)
{
    if (!HasTools())
        GTEST_SKIP() << "no display or no xdotool";
    if (!ownscreen::RunOnScreen("1280x1024", ownscreen::kMutter))
        return;
    XServerView x;
    ASSERT_TRUE(x.Ok());
    const std::string manager
        = Shell("id=$(timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | sed 's/.*# //'); "
                "timeout 5 xprop -id \"$id\" _NET_WM_NAME 2>&1");
    ASSERT_NE(manager.find("Mutter"), std::string::npos) << manager;
    Session s;

    // A normal start: the toolbar as it is to be; then the run is killed.
    std::map<int, std::vector<uint32_t>> normal;
    std::vector<uint32_t> normalTop;
    {
        Program killed({});
        const unsigned long xid = WaitMainWindow();
        ASSERT_NE(xid, 0u);
        // At rest: the same pixels in two looks in a row (a busy machine paints late).
        EXPECT_TRUE(WaitFor(
            [&] {
                auto buttons = ButtonPixels(x, s.rects, xid);
                auto top = TopPixels(x, s.rects, xid);
                const bool same = !top.empty() && buttons == normal && top == normalTop;
                normal = std::move(buttons);
                normalTop = std::move(top);
                return same;
            },
            60000, 200));
        Shot("crash-question-normal-start", kShots);
        ::kill(killed.Pid(), SIGKILL);
        EXPECT_EQ(killed.Wait(5000), 128 + SIGKILL);
    }
    ASSERT_EQ(normal.size(), std::size(kNeedAProject));
    ASSERT_FALSE(normalTop.empty());
    ::unlink(s.rects.c_str());

    // The next start on a desktop where no program opens web pages.
    TemporaryFolder noPrograms;
    std::unique_ptr<Program> program;
    {
        EnvironmentScope path;
        path.Set("PATH", noPrograms.Path());
        ForgetAlert(s.rects);
        program = std::make_unique<Program>(std::vector<std::string> {});
    }
    ASSERT_EQ(AlertHeadline(s.rects, 15000), "Onormalt avslut upptäckt");
    Shot("crash-question-asked", kShots);
    EXPECT_EQ(Shell("timeout 5 xdotool search --onlyvisible --name '^Vorantel av ZOR Software' "
                    "2>/dev/null"),
        "")
        << "a main window shows under the question";
    ASSERT_TRUE(ClickAlertButton(s.rects, "Det_kraschade"));
    ASSERT_EQ(AlertHeadline(s.rects), "Onormalt avslut upptäckt");
    ASSERT_TRUE(ClickAlertButton(s.rects, "Rapportera_fel"));
    const std::string told = AlertText(s.rects);
    EXPECT_EQ(told.rfind("Sidan kunde inte öppnas\nDet finns inget program som kan öppna "
                         "webbsidor (xdg-open saknas).",
                  0),
        0u)
        << told;
    Shot("crash-question-page-not-opened", kShots);
    if (!told.empty()) {
        ASSERT_TRUE(ClickAlertButton(s.rects, "OK"));
    }

    const unsigned long xid = WaitMainWindow();
    ASSERT_NE(xid, 0u);
    // Looked at until it is as after the normal start, or long enough that it will not be.
    std::map<int, std::vector<uint32_t>> after;
    std::vector<uint32_t> afterTop;
    WaitFor(
        [&] {
            after = ButtonPixels(x, s.rects, xid);
            afterTop = TopPixels(x, s.rects, xid);
            return after == normal && afterTop == normalTop;
        },
        30000, 200);
    Shot("crash-question-answered", kShots);
    EXPECT_EQ(Differing(afterTop, normalTop), 0u)
        << "the title row and menu bar, of " << normalTop.size() << " pixels";
    for (int id : kNeedAProject) {
        const auto found = after.find(id);
        ASSERT_NE(found, after.end()) << id;
        EXPECT_EQ(Differing(found->second, normal[id]), 0u)
            << "tool-" << id << " of " << found->second.size() << " pixels";
    }
    // A project opened (by a later start) does not turn it full screen.
    {
        Program open({ SaveSample(s.dir + "/skiva.vtproj") });
        EXPECT_EQ(open.Wait(15000), 0);
    }
    EXPECT_TRUE(WaitCaption(xid, kCaption + " - skiva.vtproj")) << Caption(xid);
    x.WaitSettled(xid, 300, 8000);
    const std::string states = States(xid);
    EXPECT_NE(states.find("_NET_WM_STATE"), std::string::npos) << states;
    EXPECT_EQ(states.find("FULLSCREEN"), std::string::npos) << states;
    Shot("crash-question-project", kShots);
    EXPECT_EQ(QuitWithoutSaving(*program, s.rects, xid), 0);
}
