// The clipart dialogs against a library on 127.0.0.1 over HTTPS that misbehaves: a server that
// stalls (the program keeps answering and "Avbryt" ends the wait), files that are missing, files
// that are no pictures, and a folder that holds pictures beside a sub-folder. Real windows, real
// clicks; where a wait is timed, the test turns no loop of its own meanwhile, so the times are
// those of the program's own loop. Screenshots are kept under the build folder.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
// VT_ALSO_SCALED_TESTS=ClipartFailureTest.AFolderListsItsOwnPictures* only: clicks on a folder's
// expander and rows at the scale's places; the failures are told alike at any scale.
#include "platform/ui/LEventHub.h"
#include "support/ClipartTestSupport.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace cliparttest;
using Clock = std::chrono::steady_clock;

namespace {

// Drives the clipart and frame dialogs from inside their own modal loop. Each test queues work
// with uitest::When before it calls Open; that work clicks real controls, pumps until a condition
// holds, and copies what it sees into locals that are mostly checked only after Open returns.
// ClipartFailureTest builds pointer helpers on ClipartDialogTest: ClickItem and ClickExpander find
// a tree node's row, Fetch selects a list row and then presses the download control, and Names
// reads the first column of every list row. KeyWatch and NoteUnmap stamp steady_clock times from
// inside event handlers. Files and Joined turn a cache folder into one sorted, space-separated
// string for exact comparison.
std::string Shot(const char* name)
{
    return uitest::ArtefactPath("clipart", name);
}

// Truncates the span to whole milliseconds. A `to` earlier than `from` gives a negative count, and
// so does a default time point taken against a real one, so callers assert both points were set
// before they use the result.
long Ms(Clock::time_point from, Clock::time_point to)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// Notes when the event hub hands a key of the window on (the program's loop took it).
class KeyWatch {
public:
    // Resolves the dialog's toplevel GdkWindow once. The monitor then compares it with the
    // toplevel of each key event's window, so a key sent to any child window of the dialog still
    // counts.
    explicit KeyWatch(LNativeWindow* window)
        : fWindow(gtk_widget_get_window(GTK_WIDGET(window->Gtk())))
    {
        // The monitor receives `this` as its data, so the object must outlive the registration,
        // and the destructor removes it. The unary plus turns the capture-less lambda into a plain
        // function pointer.
        fToken = LEventHub::AddMonitor(
            kLEventHubKey,
            +[](GdkEvent* event, void* data) {
                auto* self = static_cast<KeyWatch*>(data);
                // Only the first press is recorded: once `seen` latches, later presses and all
                // releases leave `at` unchanged.
                if (event->type == GDK_KEY_PRESS && !self->seen
                    && gdk_window_get_toplevel(event->key.window) == self->fWindow) {
                    self->seen = true;
                    self->at = Clock::now();
                }
                return false;
            },
            this);
    }
    // The callback dereferences `this`, so removal must happen before the memory goes. In the
    // stalled-library test a unique_ptr keeps the watch alive until the test body ends.
    ~KeyWatch() { LEventHub::RemoveMonitor(fToken); }
    // Written only by the monitor callback. `at` stays default-constructed until `seen` turns
    // true.
    bool seen = false;
    Clock::time_point at;

private:
    // Toplevel window the key events are matched against.
    GdkWindow* fWindow;
    // Handle returned by AddMonitor and given back to RemoveMonitor.
    uintptr_t fToken = 0;
};

// Notes when a window leaves the screen.
void NoteUnmap(LNativeWindow* window, Clock::time_point* at)
{
    // Overwrites `*at` on every unmap, and the handler is never disconnected. The pointed-to time
    // point must therefore stay valid for as long as the window can still unmap.
    g_signal_connect(window->Gtk(), "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        *static_cast<Clock::time_point*>(data) = Clock::now();
    }),
        at);
}

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    // With the error_code overload, a missing or unreadable folder yields an empty list instead of
    // throwing, so the expected-string comparison fails rather than aborting the test.
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order. Sorting makes the result stable, e.g. index.csv
    // comes before preview_sun.png.
    std::sort(names.begin(), names.end());
    return names;
}

// Every name, the last included, is followed by one space, so {"a","b"} becomes "a b ". That is
// why expected strings in the tests end in a space.
std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += n + " ";
    return text;
}

class ClipartFailureTest : public ClipartDialogTest {
protected:
    static bool ClickItem(LClipartDialog& d, LCocoaTreeNode* node)
    {
        LCocoaTreeViewImpl* tree = d.TreeViewGetImplById(LClipartDialog::kTree);
        // A null tree, a null node or any negative row from rowForItem all give -1, and then no
        // input is sent at all.
        const int row = tree && node ? tree->rowForItem(node) : -1;
        // ClickRow performs a real pointer click on that row of the tree control.
        return row >= 0 && ClickRow(d, LClipartDialog::kTree, row);
    }
    // Opens the folder the way a person does: a click on its row's expander arrow.
    static bool ClickExpander(LClipartDialog& d, LCocoaTreeNode* node)
    {
        LCocoaTreeViewImpl* tree = d.TreeViewGetImplById(LClipartDialog::kTree);
        const int row = tree && node ? tree->rowForItem(node) : -1;
        if (row < 0)
            return false;
        GtkTreeView* view = GTK_TREE_VIEW(tree->treeView());
        const LUiRect r = tree->rectOfRow(row);
        int bx = 0, by = 0;
        // get_path_at_pos expects bin-window coordinates. The probe point is x=1 at the row's
        // vertical middle, taken from rectOfRow's tree coordinates.
        gtk_tree_view_convert_tree_to_bin_window_coords(view, 1, int(r.y + r.height / 2), &bx, &by);
        GtkTreePath* path = nullptr;
        // If no row lies at that point, the helper returns false before any pointer input is sent.
        if (!gtk_tree_view_get_path_at_pos(view, bx, by, &path, nullptr, nullptr, nullptr))
            return false;
        GtkTreeViewColumn* column = gtk_tree_view_get_expander_column(view);
        // Uses the first column when no expander column is reported.
        if (!column)
            column = gtk_tree_view_get_column(view, 0);
        GdkRectangle cell;
        gtk_tree_view_get_cell_area(view, path, column, &cell);
        gtk_tree_path_free(path);
        // 14 is used only if the style property leaves `size` untouched.
        gint size = 14;
        gtk_widget_style_get(GTK_WIDGET(view), "expander-size", &size, nullptr);
        int wx = 0, wy = 0, cx = 0, cy = 0;
        // Aims left of the cell area by half the expander size plus 2 px, at the cell's vertical
        // middle. With size 14 and a cell starting at x=40 the point is x=40-7-2=31.
        gtk_tree_view_convert_bin_window_to_widget_coords(
            view, cell.x - size / 2 - 2, cell.y + cell.height / 2, &wx, &wy);
        GtkWidget* content = tree->Window()->ContentView()->Widget();
        // The point is moved from the tree widget into the window's content view, the widget whose
        // coordinates the X pointer helpers are given here.
        gtk_widget_translate_coordinates(GTK_WIDGET(view), content, wx, wy, &cx, &cy);
        // GTK opens a folder only under an arrow the pointer came to first.
        uitest::XMove(d.GetNativeWindow(), cx, cy);
        // Lets the motion be processed before the button press arrives.
        uitest::Pump(100);
        return uitest::XClick(d.GetNativeWindow(), cx, cy);
    }
    static std::string Names(LClipartDialog& d)
    {
        std::string text;
        // Rows is read again on each pass. The names come in the list's displayed order, not the
        // index file's order.
        for (int r = 0; r < Rows(d); ++r)
            text += Cell(d, r, 0) + " ";
        return text;
    }
    // Selects the folder's picture row with the real pointer and presses "Hämta".
    static bool Fetch(LClipartDialog& d, const char* name)
    {
        const int row = RowOf(d, name);
        // The chain stops at the first failure: an unknown name (row -1), a failed click, a
        // selection that never settles on exactly this one row, or a failed button press. The
        // download control is pressed only after the selection is confirmed.
        return row >= 0 && ClickRow(d, LClipartDialog::kList, row)
            && uitest::PumpUntil([&] {
                   return d.LVGetSelCount(LClipartDialog::kList) == 1
                       && d.LVGetFirstSel(LClipartDialog::kList) == row;
               })
            && ClickControl(d, LClipartDialog::kDownload);
    }
};

} // namespace

TEST_F(ClipartFailureTest, AStalledLibraryLeavesTheProgramAnsweringAndAvbrytEndsTheWait)
{
    Library library;
    // The top-level index request is left unanswered, so the dialog waits on the server from its
    // very first request.
    library.Hold("clipart/index.csv");
    // Far beyond every wait of the test: only "Avbryt" can end this one in time.
    LClipartDownloadLimits().timeoutMs = 20000;
    uitest::KeyboardLock keyboard;
    // Collects the alerts raised while it lives as title/message pairs, which are read after Open
    // returns.
    AlertAnswer answer;
    LClipartDialog dialog;
    char result[260];
    bool sawProgress = false, keySeen = false;
    std::string status;
    long keyMs = -1;
    // A default-constructed time point means "never happened". The ASSERT_NEs below rely on that.
    Clock::time_point keySent, clicked, gone;
    std::unique_ptr<KeyWatch> keys;
    // The window is drawn before its job starts, and the job then names what it waits for.
    uitest::When(
        [] {
            LMacWindow* progress = ProgressWindow();
            // Fires only once a progress window exists and its control 101 holds text, which is
            // the text later stored in `status`.
            return progress && !ControlText(*progress, 101).empty();
        },
        [&] {
            LMacWindow* progress = ProgressWindow();
            // If the window is already gone, cancelling the dialog still lets Open return, and the
            // test then fails on sawProgress instead of hanging.
            if (!progress) {
                dialog.PostCommand(kLCmdCancel);
                return;
            }
            sawProgress = true;
            status = ControlText(*progress, 101);
            // Lets the window draw before the screenshot is taken.
            uitest::Pump(100);
            uitest::SaveScreenshot(progress->GetNativeWindow(), Shot("stalled-library"));
            // The watch is installed before the key is sent, so even a key handled at once is
            // caught.
            keys = std::make_unique<KeyWatch>(progress->GetNativeWindow());
            // A separate xdotool process sends a real shift press to the progress window. Nothing
            // here pumps events, so only the program's own loop can dispatch that key.
            uitest::Run("xdotool windowfocus --sync "
                + std::to_string(progress->GetNativeWindow()->XWindowId())
                + " key --clearmodifiers shift >/dev/null 2>&1");
            // keyMs is measured from this moment, just after the external command has returned.
            keySent = Clock::now();
            // From here the program's own wait turns the loop.
            uitest::When([&] { return keys->seen; },
                [&] {
                    keySeen = keys->seen;
                    // keyMs stays -1 if the key was never seen, which fails the EXPECT_GE below.
                    keyMs = keySeen ? Ms(keySent, keys->at) : -1;
                    LMacWindow* p = ProgressWindow();
                    if (!p)
                        return;
                    // The unmap handler is connected before the click, so an unmap that happens
                    // inside the click is still timed.
                    NoteUnmap(p->GetNativeWindow(), &gone);
                    // The click goes to the progress window's own cancel control. `clicked` is
                    // stamped only after the click returns, so `gone` may even come slightly
                    // before it.
                    ClickControl(*p, kLCmdCancel);
                    clicked = Clock::now();
                });
        });
    const Clock::time_point opened = Clock::now();
    // Open runs the modal loop that fires the queued callbacks. It returns false because the wait
    // was cancelled.
    EXPECT_FALSE(dialog.Open(nullptr, result, nullptr));
    ASSERT_TRUE(sawProgress);
    EXPECT_EQ(status, "Ansluter till server...");
    EXPECT_TRUE(keySeen);
    EXPECT_GE(keyMs, 0);
    // The key must be handled within 500 ms of being sent, although the request it waits on is
    // held for 20 s.
    EXPECT_LT(keyMs, 500);
    ASSERT_NE(clicked, Clock::time_point());
    ASSERT_NE(gone, Clock::time_point());
    EXPECT_LT(Ms(clicked, gone), 500);
    // The measured times are stored as test properties next to the pass/fail result.
    RecordProperty("key_answered_ms", int(keyMs));
    RecordProperty("wait_ended_ms", int(Ms(clicked, gone)));
    // The user ended the wait: the dialog closes without a word, long before the time limit.
    EXPECT_TRUE(answer.alerts.empty());
    // 15000 ms is well under the 20000 ms limit set above, so only the cancel can have ended the
    // wait this soon.
    EXPECT_LT(Ms(opened, Clock::now()), 15000);
}

TEST_F(ClipartFailureTest, AStalledDownloadIsCancelledAndLeavesNoPartialFile)
{
    Library library;
    library.Standard();
    // The real picture, served only after the stalled attempt has been cancelled.
    const std::string picture = Png(64, 64, 10, 20, 200);
    // Headers announcing 40000 bytes, a quarter of them, then nothing.
    library.Stall("clipart/Birds/sun.png",
        "HTTP/1.0 200 OK\r\nContent-Length: 40000\r\n\r\n" + std::string(10000, 'x'));
    // Long enough that only the cancel click can end the stalled transfer within the test's
    // checks.
    LClipartDownloadLimits().timeoutMs = 20000;
    LClipartDialog dialog;
    char result[260] = {};
    std::string during, after, filesAfter;
    bool stillOpen = false, listUsable = false;
    Clock::time_point clicked, stopped;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            ClickRow(dialog, LClipartDialog::kTree, 1); // Birds
            // The 5 rows come from Standard's Birds index. Because of the short-circuit, Fetch is
            // not tried when the listing never appears.
            if (!uitest::PumpUntil([&] { return Rows(dialog) == 5 && Listed(dialog); })
                || !Fetch(dialog, "sun")) {
                ADD_FAILURE() << "Birds not listed or sun not chosen";
                // Cancelling makes Open return, so the failure is reported instead of the test
                // hanging.
                dialog.PostCommand(kLCmdCancel);
                return;
            }
            // The download runs in the program's loop from here.
            uitest::When(
                [&] {
                    const std::string t = ControlText(dialog, LClipartDialog::kProgress);
                    // rfind(…, 0) == 0 is a prefix test. atoi from offset 7 skips "Laddar " and
                    // reads the digits before '%', e.g. "Laddar 25%" gives 25. The callback waits
                    // until at least 20 percent is shown.
                    return dialog.IsDownloading() && t.rfind("Laddar ", 0) == 0
                        && std::atoi(t.c_str() + 7) >= 20;
                },
                [&] {
                    during = ControlText(dialog, LClipartDialog::kProgress);
                    uitest::SaveScreenshot(dialog.GetNativeWindow(), Shot("download-stalled"));
                    // Cancels the running download, not the dialog; `after` and `stillOpen` check
                    // that.
                    ClickControl(dialog, LClipartDialog::kCancel);
                    clicked = Clock::now();
                    uitest::When([&] { return !dialog.IsDownloading(); },
                        [&] {
                            stopped = Clock::now();
                            after = ControlText(dialog, LClipartDialog::kProgress);
                            stillOpen = dialog.IsOpen();
                            uitest::Pump(100);
                            uitest::SaveScreenshot(
                                dialog.GetNativeWindow(), Shot("download-cancelled"));
                            // The cache listing is taken before the server is mended, so it shows
                            // only what the cancelled download left behind.
                            filesAfter = Joined(Files(Cache("Clipart/Birds")));
                            // The server mended, the same picture is fetched after all.
                            library.Put("clipart/Birds/sun.png", picture);
                            listUsable = dialog.LVGetSelCount(LClipartDialog::kList) == 1;
                            // If the download did not stop or the dialog closed, the dialog is
                            // cancelled so Open returns. Otherwise the still-selected sun row is
                            // fetched again, and that sets `result`.
                            if (dialog.IsDownloading() || !stillOpen)
                                dialog.PostCommand(kLCmdCancel);
                            else
                                ClickControl(dialog, LClipartDialog::kDownload);
                        });
                });
        });
    EXPECT_TRUE(dialog.Open(nullptr, result, nullptr));
    // A quarter of the picture came (the figure rounds the way the job counts).
    EXPECT_TRUE(during == "Laddar 24%" || during == "Laddar 25%") << during;
    ASSERT_NE(clicked, Clock::time_point());
    EXPECT_LT(Ms(clicked, stopped), 500);
    RecordProperty("download_stopped_ms", int(Ms(clicked, stopped)));
    EXPECT_EQ(after, "Avbruten");
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(listUsable);
    // Nothing of the stopped download stays: only the index and the preview.
    EXPECT_EQ(filesAfter, "index.csv preview_sun.png ");
    EXPECT_EQ(std::string(result), Cache("Clipart/Birds/sun.png"));
    EXPECT_EQ(TemporaryFolder::ReadFile(result), picture);
    // Two requests: the stalled one and the one after the server was mended.
    EXPECT_EQ(library.Count("clipart/Birds/sun.png"), 2);
}

TEST_F(ClipartFailureTest, MissingFilesAreToldWithNameAndReason)
{
    Library library;
    library.Standard();
    // Three folders, with \r\n line ends. Their order fixes the tree children: 0 Birds, 1 Gone, 2
    // Slow.
    library.Put("clipart/index.csv", "Birds/index.csv\r\nGone/index.csv\r\nSlow/index.csv\r\n");
    library.Hold("clipart/Slow/index.csv");
    // Three pictures. ghost gets a preview but no picture file, and star's picture is held.
    library.Put("clipart/Birds/index.csv", "sun,1\nghost,2\nstar,3\n");
    library.Put("clipart/Birds/preview_ghost.png", Png(40, 30, 0, 0, 200));
    library.Hold("clipart/Birds/star.png");
    AlertAnswer answer;
    LClipartDialog dialog;
    char result[260] = {};
    std::string goneText, birdsText, ghostCell, slowText;
    int goneRows = -1;
    bool ghostPreview = false, openAfter = false;
    size_t alertsAfterFolder = 0, alertsAfterGhost = 0;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            // Declared first in the callback, so what it does on leaving scope comes after every
            // step below, including an ASSERT's early return from the callback.
            CloseAtEnd guard { dialog };
            LCocoaTreeNode* root = dialog.TVGetRoot(LClipartDialog::kTree);
            // An ASSERT in this void callback returns only from the callback. The dialog is still
            // ended by the guard.
            ASSERT_EQ(root->childCount(), 3u);
            // Slow never answers; its wait is ended with "Avbryt" (the time limit lies far off).
            LClipartDownloadLimits().timeoutMs = 20000;
            // Queued before Slow is clicked, so the progress window's cancel control is pressed as
            // soon as that window appears.
            uitest::When([] { return ProgressWindow() != nullptr; },
                [] {
                    if (LMacWindow* progress = ProgressWindow())
                        ClickControl(*progress, kLCmdCancel);
                });
            ClickItem(dialog, root->childAt(2));
            // Waits at most 5000 ms. The text is read either way and checked after Open.
            uitest::PumpUntil([&] { return ListText(dialog) == "Inläsningen avbröts."; }, 5000);
            slowText = ListText(dialog);
            // The remaining waits use 3000 ms again, short enough for a missing file to be
            // reported quickly.
            LClipartDownloadLimits().timeoutMs = 3000;

            ClickItem(dialog, root->childAt(1)); // Gone: its index is not on the server
            uitest::PumpUntil([&] { return !answer.alerts.empty(); }, 5000);
            uitest::Pump(100);
            // Should be 1: the cancelled Slow folder raised no alert, and Gone raised one.
            alertsAfterFolder = answer.alerts.size();
            goneText = ListText(dialog);
            goneRows = Rows(dialog);
            uitest::SaveScreenshot(dialog.GetNativeWindow(), Shot("folder-missing"));

            ClickItem(dialog, root->childAt(0)); // Birds
            ASSERT_TRUE(uitest::PumpUntil([&] { return Rows(dialog) == 3 && Listed(dialog); }));
            birdsText = ListText(dialog);
            // ghost has a preview but no picture.
            ClickRow(dialog, LClipartDialog::kList, RowOf(dialog, "ghost"));
            ghostPreview = uitest::PumpUntil([&] { return dialog.Preview()->HasImage(); });
            ClickControl(dialog, LClipartDialog::kDownload);
            // Waits for an alert beyond the folder's one, at most 5000 ms.
            uitest::PumpUntil([&] { return answer.alerts.size() > alertsAfterFolder; }, 5000);
            uitest::Pump(100);
            alertsAfterGhost = answer.alerts.size();
            openAfter = dialog.IsOpen() && !dialog.IsDownloading();
            // Column 2 is the row's fetched-state cell. It reads "Hämtad" for a cached picture in
            // the text-file test, and it must stay empty here.
            ghostCell = Cell(dialog, RowOf(dialog, "ghost"), 2);

            // star never comes: the time limit ends the wait, and that is told as well.
            LClipartDownloadLimits().timeoutMs = 600;
            ASSERT_TRUE(Fetch(dialog, "star"));
            uitest::PumpUntil([&] { return answer.alerts.size() > alertsAfterGhost; }, 5000);
        });
    // False, because no picture was fetched and the guard ended the dialog.
    EXPECT_FALSE(dialog.Open(nullptr, result, nullptr));
    // One alert each for Gone, ghost and star. The cancelled Slow folder adds none.
    ASSERT_EQ(answer.alerts.size(), 3u);
    // The stopped folder says so; the user needs no message box for what he did himself.
    EXPECT_EQ(slowText, "Inläsningen avbröts.");
    EXPECT_EQ(alertsAfterFolder, 1u);
    EXPECT_EQ(answer.alerts[0].first, "Hämtningsfel");
    EXPECT_EQ(
        answer.alerts[0].second, "Mappen \"Gone\" kunde inte läsas. Den finns inte på servern.");
    EXPECT_EQ(goneText, "Mappen kunde inte läsas.");
    EXPECT_EQ(goneRows, 0);
    EXPECT_EQ(birdsText, "Markera den bild du vill använda och tryck på hämtning.");
    EXPECT_TRUE(ghostPreview);
    EXPECT_EQ(alertsAfterGhost, 2u);
    EXPECT_EQ(answer.alerts[1].first, "Hämtningsfel");
    EXPECT_EQ(
        answer.alerts[1].second, "Bilden \"ghost\" kunde inte hämtas. Den finns inte på servern.");
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(ghostCell, "");
    EXPECT_EQ(
        answer.alerts[2].second, "Bilden \"star\" kunde inte hämtas. Servern svarade inte i tid.");
    EXPECT_STREQ(result, "");
    // Only the previews came; no picture is in the cache.
    EXPECT_EQ(
        Joined(Files(Cache("Clipart/Birds"))), "index.csv preview_ghost.png preview_star.png ");
}

TEST_F(ClipartFailureTest, ATextFileIsNoPictureAndIsFetchedAgainOnceMended)
{
    Library library;
    library.Standard();
    const std::string picture = Png(64, 64, 200, 30, 30);
    // A text body sent with a success status, so only the content shows it is not a picture.
    library.Put("clipart/Birds/sun.png", "404 page, but with status 200\n");
    // An earlier run kept a moon that is no picture.
    std::filesystem::create_directories(Cache("Clipart/Birds"));
    TemporaryFolder::WriteFile(Cache("Clipart/Birds/moon.png"), "<html>moon</html>");
    AlertAnswer answer;
    LClipartDialog dialog;
    char result[260] = {};
    std::string sunCell, moonCellBefore;
    bool sunGone = false, alertSeen = false;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            CloseAtEnd guard { dialog };
            ClickRow(dialog, LClipartDialog::kTree, 1); // Birds
            ASSERT_TRUE(uitest::PumpUntil([&] { return Rows(dialog) == 5 && Listed(dialog); }));
            // Read before any fetch, so it shows the state the dialog derived from the seeded file
            // alone.
            moonCellBefore = Cell(dialog, RowOf(dialog, "moon"), 2);
            ASSERT_TRUE(Fetch(dialog, "sun"));
            alertSeen = uitest::PumpUntil([&] { return !answer.alerts.empty(); }, 5000);
            uitest::PumpUntil([&] { return !dialog.IsDownloading(); });
            sunCell = Cell(dialog, RowOf(dialog, "sun"), 2);
            // The rejected download must not be kept in the cache.
            sunGone = !LFile::TestFileExists(Cache("Clipart/Birds/sun.png").c_str());
            library.Put("clipart/Birds/sun.png", picture);
            // The sun row is still selected, so pressing the download control alone retries it
            // against the mended server.
            ClickControl(dialog, LClipartDialog::kDownload);
            uitest::PumpUntil([&] { return result[0] != 0; }, 5000);
        });
    EXPECT_TRUE(dialog.Open(nullptr, result, nullptr));
    ASSERT_TRUE(alertSeen);
    EXPECT_EQ(answer.alerts[0].first, "Ogiltig bild");
    EXPECT_EQ(answer.alerts[0].second, "Bilden \"sun\" från servern är ingen giltig bild.");
    EXPECT_EQ(sunCell, "");
    EXPECT_TRUE(sunGone);
    EXPECT_EQ(std::string(result), Cache("Clipart/Birds/sun.png"));
    EXPECT_EQ(TemporaryFolder::ReadFile(result), picture);
    // Two requests: the text body and the mended picture.
    EXPECT_EQ(library.Count("clipart/Birds/sun.png"), 2);

    // The moon in the cache is no picture either: it is fetched anew without a word.
    EXPECT_EQ(moonCellBefore, "Hämtad");
    LClipartDialog again;
    char second[260] = {};
    // A fresh collector, so only alerts from the second dialog count.
    AlertAnswer none;
    uitest::When([&] { return Shown(again); },
        [&] {
            CloseAtEnd guard { again };
            ClickRow(again, LClipartDialog::kTree, 1);
            ASSERT_TRUE(uitest::PumpUntil([&] { return Rows(again) == 5 && Listed(again); }));
            ASSERT_TRUE(Fetch(again, "moon"));
            uitest::PumpUntil([&] { return second[0] != 0; }, 5000);
        });
    EXPECT_TRUE(again.Open(nullptr, second, nullptr));
    EXPECT_TRUE(none.alerts.empty());
    // One request in total: the first dialog never fetched moon, and the second fetched it once
    // instead of using the bad cached copy.
    EXPECT_EQ(library.Count("clipart/Birds/moon.png"), 1);
    LImageBuffer loaded;
    // The fetched moon must decode as a picture.
    EXPECT_TRUE(LClipartLoadPicture(second, loaded));
}

TEST_F(ClipartFailureTest, ATextFileIsNoFrameAndIsFetchedAgainOnceMended)
{
    Library library;
    // The standard layout under the "Frames" prefix instead of "clipart".
    library.Standard("Frames");
    library.Put("Frames/Birds/sun.png", "just text");
    AlertAnswer answer;
    // 300×200 is the size checked on the result at the end.
    LFrameClipartDialog dialog(300, 200);
    char result[260] = {};
    bool gone = false;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            CloseAtEnd guard { dialog };
            ClickRow(dialog, LClipartDialog::kTree, 1); // Birds
            ASSERT_TRUE(uitest::PumpUntil([&] { return Rows(dialog) == 5 && Listed(dialog); }));
            ASSERT_TRUE(Fetch(dialog, "sun"));
            ASSERT_TRUE(uitest::PumpUntil([&] { return !answer.alerts.empty(); }, 5000));
            uitest::PumpUntil([&] { return !dialog.IsDownloading(); });
            gone = !LFile::TestFileExists(Cache("Frames/Birds/sun.png").c_str());
            library.Put("Frames/Birds/sun.png", Png(50, 80, 0, 200, 0));
            ClickControl(dialog, LClipartDialog::kDownload);
            uitest::PumpUntil([&] { return result[0] != 0; }, 5000);
        });
    EXPECT_TRUE(dialog.Open(nullptr, result, nullptr));
    ASSERT_EQ(answer.alerts.size(), 1u);
    EXPECT_EQ(answer.alerts[0].first, "Ogiltig bild");
    EXPECT_EQ(answer.alerts[0].second, "Tidsbilden är ogiltig.");
    EXPECT_TRUE(gone);
    EXPECT_EQ(library.Count("Frames/Birds/sun.png"), 2);
    // The result is the border_sun.png file in the Frames cache, not the downloaded sun.png
    // itself.
    EXPECT_EQ(std::string(result), Cache("Frames/border_sun.png"));
    const std::string size
        = uitest::Run(std::string("/usr/bin/convert '") + result + "' -format '%w %h' info:");
    EXPECT_EQ(size, "300 200");
}

TEST_F(ClipartFailureTest, AFolderListsItsOwnPicturesEveryTimeItIsSelected)
{
    Library library;
    // The root holds one folder, Djur, and one picture, Sol.
    library.Put("clipart/index.csv", "Djur/index.csv\r\nSol,3\r\n");
    // Four pictures and one sub-folder entry, Fåglar.
    library.Put(
        "clipart/Djur/index.csv", "Björn,10\nIgelkott,11\nRäv,12\nÄlg,13\nFåglar/index.csv\n");
    library.Put("clipart/Djur/Fåglar/index.csv", "Sparv,5\nKråka,6\n");
    LClipartDialog dialog;
    char result[260] = {};
    std::string rootFirst, djurFirst, faglar, djurSecond, rootSecond, djurThird;
    size_t subFolders = 0;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            CloseAtEnd guard { dialog };
            LCocoaTreeNode* root = dialog.TVGetRoot(LClipartDialog::kTree);
            // The root's own list shows only Sol.
            uitest::PumpUntil([&] { return Rows(dialog) == 1; });
            rootFirst = Names(dialog);
            LCocoaTreeNode* djur = root->childAt(0);
            ClickItem(dialog, djur);
            uitest::PumpUntil([&] { return Rows(dialog) == 4 && Listed(dialog); });
            djurFirst = Names(dialog);
            // Djur already has its one child node before it is expanded.
            ASSERT_EQ(djur->childCount(), 1u);
            ClickExpander(dialog, djur);
            LCocoaTreeViewImpl* tree = dialog.TreeViewGetImplById(LClipartDialog::kTree);
            // Images, Djur and now Fåglar.
            uitest::PumpUntil([&] { return tree->numberOfRows() == 3; });
            // The new row is measured in idle time, then drawn.
            uitest::PumpUntilIdle();
            uitest::PumpUntilDrawn(dialog.GetNativeWindow());
            uitest::SaveScreenshot(dialog.GetNativeWindow(), Shot("folder-opened"));
            // Djur's only child is Fåglar.
            ClickItem(dialog, djur->childAt(0));
            uitest::PumpUntil([&] { return Rows(dialog) == 2 && Listed(dialog); });
            faglar = Names(dialog);
            ClickItem(dialog, djur);
            uitest::PumpUntil([&] { return Rows(dialog) == 4 && Listed(dialog); });
            djurSecond = Names(dialog);
            uitest::SaveScreenshot(dialog.GetNativeWindow(), Shot("folder-again"));
            ClickItem(dialog, root);
            uitest::PumpUntil([&] { return Rows(dialog) == 1; });
            rootSecond = Names(dialog);
            ClickItem(dialog, djur);
            uitest::PumpUntil([&] { return Rows(dialog) == 4 && Listed(dialog); });
            djurThird = Names(dialog);
            subFolders = djur->childCount();
        });
    // The result is not checked. Open is only the loop the callback runs in, and the guard ends
    // it.
    dialog.Open(nullptr, result, nullptr);
    EXPECT_EQ(rootFirst, "Sol ");
    EXPECT_EQ(djurFirst, "Björn Igelkott Räv Älg ");
    // The index lists Sparv before Kråka, and the list shows them sorted.
    EXPECT_EQ(faglar, "Kråka Sparv ");
    EXPECT_EQ(djurSecond, djurFirst);
    EXPECT_EQ(rootSecond, "Sol ");
    EXPECT_EQ(djurThird, djurFirst);
    EXPECT_EQ(subFolders, 1u);
    // Each index was asked for once; later selections read the cache.
    EXPECT_EQ(library.Count("clipart/index.csv"), 1);
    EXPECT_EQ(library.Count("clipart/Djur/index.csv"), 1);
    EXPECT_EQ(library.Count("clipart/Djur/Fåglar/index.csv"), 1);
}

TEST_F(ClipartFailureTest, EveryFailureOfTheLibraryIsNamed)
{
    // Opens the dialog, which fails to read the library, and answers the alert it shows.
    auto opening = [] {
        AlertAnswer answer;
        LClipartDialog dialog;
        char result[260];
        // A library read after all is closed again (the test fails then, but ends).
        auto alive = std::make_shared<bool>(true);
        uitest::When([&dialog, alive] { return *alive && Shown(dialog); },
            [&dialog, alive] {
                if (*alive)
                    dialog.PostCommand(kLCmdCancel);
            });
        EXPECT_FALSE(dialog.Open(nullptr, result, nullptr));
        *alive = false;
        EXPECT_EQ(answer.alerts.size(), 1u);
        // An empty pair stands for "no alert", so the caller's comparison fails instead of reading
        // past the end.
        return answer.alerts.empty() ? std::pair<std::string, std::string>() : answer.alerts[0];
    };
    const std::string network = "Det gick inte att ansluta till servern. Kontrollera din "
                                "internetuppkoppling och försök igen.";
    {
        // Nothing listens on the port: the connection itself cannot be made.
        int port = 0;
        {
            // The server lives only for this inner block, to obtain a port. Once it is destroyed,
            // nothing listens there.
            LoopbackServer gone;
            port = gone.Port();
        }
        LUserSettingSetString("Online", kLOnlineComponentServer,
            ("https://127.0.0.1:" + std::to_string(port)).c_str());
        EXPECT_EQ(opening(), std::make_pair(std::string("Anslutningsfel"), network));
    }
    {
        // The Library's own comment says it answers 404 to everything; Standard is not called.
        Library missing; // answers 404 to everything
        EXPECT_EQ(opening(),
            std::make_pair(std::string("Hämtningsfel"),
                std::string("Biblioteket kunde inte läsas. Den finns inte på servern.")));
    }
    {
        Library other("other"); // a certificate for other.example
        other.Standard();
        EXPECT_EQ(opening().second,
            "Biblioteket kunde inte läsas. Serverns certifikat gäller inte för namnet 127.0.0.1. "
            "Anslutningen är inte säker.");
    }
    {
        Library silent;
        silent.Hold("clipart/index.csv");
        // 600 ms makes the held index time out quickly, and 3000 ms is restored for the blocks
        // after this one.
        LClipartDownloadLimits().timeoutMs = 600;
        EXPECT_EQ(opening().second, "Biblioteket kunde inte läsas. Servern svarade inte i tid.");
        LClipartDownloadLimits().timeoutMs = 3000;
    }
    {
        // A file stands where the cache's folders go: nothing can be kept, and the server is
        // not asked.
        Library library;
        library.Standard();
        // Two parent levels above Cache(""). The whole folder is removed and replaced by a regular
        // file of the same name.
        const std::string top = std::filesystem::path(Cache("")).parent_path().parent_path();
        std::filesystem::remove_all(top);
        TemporaryFolder::WriteFile(top, "no folder");
        ASSERT_TRUE(std::filesystem::is_regular_file(top));
        EXPECT_EQ(opening().second,
            "Biblioteket kunde inte läsas. Filen kunde inte skrivas till eller läsas från "
            "cachemappen.");
        // The server log must stay empty: the cache failure ends the read before any request is
        // made.
        EXPECT_TRUE(library.Log().empty());
        // The file is removed so the cache location is usable again.
        std::filesystem::remove(top);
    }
}

TEST_F(ClipartFailureTest, ATricklingServerHoldsNeitherTheNextPreviewNorHämtaPastItsTime)
{
    Library library;
    library.Standard();
    // A byte every 100 ms for hours: no wait for the server is ever long, the transfer is.
    library.Trickle("clipart/Birds/preview_sun.png", 100000, 100);
    library.Trickle("clipart/Birds/sun.png", 100000, 100);
    // 64 << 20 is 67108864. The time fields are checked through the result below: the fetch must
    // end after at least 2000 ms and within the 8000 ms wait.
    LClipartDownloadLimits() = LHTTPDownloadLimits { uint64_t(64) << 20, 20000, 2500 };
    AlertAnswer answer;
    LClipartDialog dialog;
    char result[260] = {};
    bool sunAsked = false, moonAsked = false, moonShown = false, alerted = false;
    std::string during;
    long fetchMs = -1;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            CloseAtEnd guard { dialog };
            ClickRow(dialog, LClipartDialog::kTree, 1); // Birds
            ASSERT_TRUE(uitest::PumpUntil([&] { return Rows(dialog) == 5 && Listed(dialog); }));
            ClickRow(dialog, LClipartDialog::kList, RowOf(dialog, "sun"));
            // Baseline count, so the wait below looks only for pieces sent after this click.
            const int sent = library.server.PiecesSent();
            sunAsked = uitest::PumpUntil(
                [&] { return library.Count("clipart/Birds/preview_sun.png") == 1; }, 3000);
            // A few bytes of it came.
            uitest::PumpUntil([&] { return library.server.PiecesSent() >= sent + 3; }, 3000);
            // The next picture's preview is asked for at once, long before the first would end.
            ClickRow(dialog, LClipartDialog::kList, RowOf(dialog, "moon"));
            // Within 1500 ms, far sooner than the trickling preview of sun could finish.
            moonAsked = uitest::PumpUntil(
                [&] { return library.Count("clipart/Birds/preview_moon.png") == 1; }, 1500);
            moonShown = uitest::PumpUntil(
                [&] { return dialog.Preview()->HasImage() && !dialog.Preview()->IsDownloading(); },
                3000);
            uitest::PumpUntilDrawn(dialog.GetNativeWindow());
            uitest::SaveScreenshot(dialog.GetNativeWindow(), Shot("trickle-next-preview"));
            // "Hämta" of the trickled picture ends when the whole transfer's time is up (the
            // download turns the loop itself: what it shows meanwhile is seen from a timer).
            uitest::When([&] { return dialog.IsDownloading(); },
                [&] { during = ControlText(dialog, LClipartDialog::kProgress); });
            ASSERT_TRUE(Fetch(dialog, "sun"));
            const Clock::time_point clicked = Clock::now();
            // Returns false if no alert comes within 8000 ms, and fetchMs is measured either way.
            alerted = uitest::PumpUntil([&] { return !answer.alerts.empty(); }, 8000);
            fetchMs = Ms(clicked, Clock::now());
        });
    EXPECT_FALSE(dialog.Open(nullptr, result, nullptr));
    EXPECT_TRUE(sunAsked);
    EXPECT_TRUE(moonAsked);
    EXPECT_TRUE(moonShown);
    EXPECT_EQ(during.rfind("Laddar ", 0), 0u) << during;
    ASSERT_TRUE(alerted);
    RecordProperty("trickled_fetch_ended_ms", int(fetchMs));
    EXPECT_GE(fetchMs, 2000);
    EXPECT_EQ(
        answer.alerts[0].second, "Bilden \"sun\" kunde inte hämtas. Servern svarade inte i tid.");
    EXPECT_STREQ(result, "");
    // The timed-out transfer must leave no picture in the cache.
    EXPECT_FALSE(LFile::TestFileExists(Cache("Clipart/Birds/sun.png").c_str()));
}

TEST_F(ClipartFailureTest, AFolderNamedImagesIsAFolderOfItsOwn)
{
    Library library;
    // Images is listed before Djur, but the tree shows them sorted, so childAt(1) is the Images
    // folder.
    library.Put("clipart/index.csv", "Images/index.csv\r\nDjur/index.csv\r\nSol,3\r\n");
    library.Put("clipart/Images/index.csv", "Foto,7\nGamla/index.csv\n");
    library.Put("clipart/Images/Gamla/index.csv", "Bild,1\n");
    library.Put("clipart/Djur/index.csv", "Räv,2\n");
    const std::string photo = Png(30, 20, 0, 90, 200);
    library.Put("clipart/Images/Foto.png", photo);
    library.Put("clipart/Images/preview_Foto.png", Png(30, 20, 0, 90, 200));
    LClipartDialog dialog;
    char result[260] = {};
    std::string topLevel, imagesRows, imagesFolder, gamlaRows, gamlaFolder, rootRows;
    std::string imagesChildren;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            CloseAtEnd guard { dialog };
            LCocoaTreeNode* root = dialog.TVGetRoot(LClipartDialog::kTree);
            char text[260];
            for (size_t i = 0; i < root->childCount(); ++i)
                topLevel
                    += std::string(dialog.TVGetText(LClipartDialog::kTree, root->childAt(i), text))
                    + " ";
            LCocoaTreeNode* images = root->childAt(1);
            ClickItem(dialog, images);
            // Waits for Foto specifically, since Cell(0,0) still reads the previous list until the
            // switch.
            uitest::PumpUntil([&] { return Rows(dialog) == 1 && Cell(dialog, 0, 0) == "Foto"; });
            imagesRows = Names(dialog);
            imagesFolder = dialog.CurrentFolder();
            for (size_t i = 0; i < images->childCount(); ++i)
                imagesChildren += std::string(dialog.TVGetText(
                                      LClipartDialog::kTree, images->childAt(i), text))
                    + " ";
            ASSERT_EQ(images->childCount(), 1u);
            ClickExpander(dialog, images);
            LCocoaTreeViewImpl* tree = dialog.TreeViewGetImplById(LClipartDialog::kTree);
            // Four rows: the root, Djur, Images and Images' sub-folder Gamla.
            uitest::PumpUntil([&] { return tree->numberOfRows() == 4; });
            uitest::PumpUntilIdle();
            uitest::PumpUntilDrawn(dialog.GetNativeWindow());
            ClickItem(dialog, images->childAt(0));
            uitest::PumpUntil([&] { return Cell(dialog, 0, 0) == "Bild"; });
            gamlaRows = Names(dialog);
            // The current folder is the full path, Images/Gamla.
            gamlaFolder = dialog.CurrentFolder();
            uitest::PumpUntilDrawn(dialog.GetNativeWindow());
            uitest::SaveScreenshot(dialog.GetNativeWindow(), Shot("folder-named-images"));
            ClickItem(dialog, root);
            uitest::PumpUntil([&] { return Cell(dialog, 0, 0) == "Sol"; });
            rootRows = Names(dialog);
            ClickItem(dialog, images);
            uitest::PumpUntil([&] { return Cell(dialog, 0, 0) == "Foto"; });
            ASSERT_TRUE(Fetch(dialog, "Foto"));
            uitest::PumpUntil([&] { return result[0] != 0; }, 5000);
        });
    EXPECT_TRUE(dialog.Open(nullptr, result, nullptr));
    EXPECT_EQ(topLevel, "Djur Images ");
    EXPECT_EQ(imagesRows, "Foto ");
    EXPECT_EQ(imagesFolder, "Images");
    EXPECT_EQ(imagesChildren, "Gamla ");
    EXPECT_EQ(gamlaRows, "Bild ");
    EXPECT_EQ(gamlaFolder, "Images/Gamla");
    EXPECT_EQ(rootRows, "Sol ");
    EXPECT_EQ(std::string(result), Cache("Clipart/Images/Foto.png"));
    EXPECT_EQ(TemporaryFolder::ReadFile(result), photo);
    // Images' index was requested once, although the folder was selected twice.
    EXPECT_EQ(library.Count("clipart/Images/index.csv"), 1);
}

TEST_F(ClipartFailureTest, APictureWhoseNameHoldsASlashIsFetchedOrToldTruly)
{
    Library library;
    library.Put("clipart/index.csv", "Djur/index.csv\r\n");
    // Two names hold a slash and stand for files in a sub-path. Only Sparv and its preview are
    // put; Kråka is absent.
    library.Put("clipart/Djur/index.csv", "Fåglar/Sparv,5\nFåglar/Kråka,6\nRäv,7\n");
    const std::string sparrow = Png(24, 24, 120, 80, 40);
    library.Put("clipart/Djur/Fåglar/Sparv.png", sparrow);
    library.Put("clipart/Djur/Fåglar/preview_Sparv.png", Png(20, 20, 120, 80, 40));
    AlertAnswer answer;
    LClipartDialog dialog;
    char result[260] = {};
    bool preview = false;
    std::string kråka;
    uitest::When([&] { return Shown(dialog); },
        [&] {
            CloseAtEnd guard { dialog };
            ClickRow(dialog, LClipartDialog::kTree, 1); // Djur
            ASSERT_TRUE(uitest::PumpUntil([&] { return Rows(dialog) == 3 && Listed(dialog); }));
            // Kråka is not on the server: the alert names the picture and the true reason.
            ASSERT_TRUE(Fetch(dialog, "Fåglar/Kråka"));
            uitest::PumpUntil([&] { return !answer.alerts.empty(); }, 5000);
            uitest::PumpUntil([&] { return !dialog.IsDownloading(); });
            ClickRow(dialog, LClipartDialog::kList, RowOf(dialog, "Fåglar/Sparv"));
            preview = uitest::PumpUntil([&] { return dialog.Preview()->HasImage(); });
            uitest::PumpUntilDrawn(dialog.GetNativeWindow());
            uitest::SaveScreenshot(dialog.GetNativeWindow(), Shot("slash-preview"));
            ASSERT_TRUE(Fetch(dialog, "Fåglar/Sparv"));
            uitest::PumpUntil([&] { return result[0] != 0; }, 5000);
        });
    EXPECT_TRUE(dialog.Open(nullptr, result, nullptr));
    ASSERT_EQ(answer.alerts.size(), 1u);
    EXPECT_EQ(answer.alerts[0].second,
        "Bilden \"Fåglar/Kråka\" kunde inte hämtas. Den finns inte på servern.");
    EXPECT_TRUE(preview);
    // The slash in the name becomes a sub-folder of the Djur cache folder.
    EXPECT_EQ(std::string(result), Cache("Clipart/Djur/Fåglar/Sparv.png"));
    EXPECT_EQ(TemporaryFolder::ReadFile(result), sparrow);
}
