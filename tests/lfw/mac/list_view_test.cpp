// List and tree views in real windows, used as a person uses them: rows clicked, double- and
// right-clicked, headers clicked to sort, check boxes ticked, cells edited, the placeholder of an
// empty list, trees opened down to an item, the header's titles and the columns as they are seen
// and read out. Screenshots are kept under the build folder.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/LMacWindow.h"
#include "lfw/mac/cocoa/LCocoaListViewImpl.h"
#include "lfw/mac/cocoa/LCocoaPaintControlImpl.h"
#include "lfw/mac/cocoa/LCocoaTreeViewImpl.h"
#include "platform/ui/UI.h"
#include "support/ListViewShown.h"
#include "support/OutlineViewPoints.h"
#include "support/UiTestSupport.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Drives list and tree views inside real, shown windows and checks what they send, show and report
// back. Each test builds a TestWindow, which records every command id it receives in order and
// counts its EnableControls calls. It adds a list through MakeList, or a tree directly, and fills
// it. It then acts on the control through the window's LV and TV calls, through the control's
// manager, or with pointer events, sent through the X server (those tests skip without xdotool) or
// handed straight to GTK. Results are read back through the same calls, from GTK widgets and
// renderers, and from screenshots that are scanned pixel by pixel.
constexpr unsigned long kStyle = kLUiWindowTitled | kLUiWindowClosable;
// Control ids of the list and of the tree; one test also adds a second tree as kTree + 1.
constexpr int kList = 101;
constexpr int kTree = 102;
// Commands the controls are told to send. Count finds them among the recorded ids, so they must
// all differ from each other.
constexpr int kCmdSel = 201, kCmdDouble = 202, kCmdClick = 203, kCmdRight = 204, kCmdCheck = 205;

// Three columns, closed by the entry with a null title. "Namn" is the only entry whose last field
// is true, and the width tests treat it as the column that takes up changes in the list's width.
const LVColDynamicGlobal kColumns[] = {
    { "Namn", 12, 0, true },
    { "Storlek (Byte)", 11, 1, false },
    { "Hämtad", 12, 0, false },
    { nullptr, 0, 0, false },
};

// Records every command before the base class handles it, and counts calls to EnableControls, so a
// test can check how often each event fired and in which order.
struct TestWindow : LMacWindow {
    // Ids in the order they arrived, duplicates kept. Tests clear it to look only at what follows
    // one action.
    std::vector<int> commands;
    int enables = 0;
    // Runs on each command before LMacWindow::Command. One test uses it to destroy the window from
    // inside a selection command.
    std::function<void(int)> onCommand;
    void EnableControls() override { ++enables; }
    void Command(int id, int code) override
    {
        commands.push_back(id);
        if (onCommand)
            onCommand(id);
        LMacWindow::Command(id, code);
    }
    // Number of times id was received since the last clear; 0 if it never came.
    int Count(int id) const { return int(std::count(commands.begin(), commands.end(), id)); }
};

// SetUp skips every test when uitest::Init reports no display, so nothing below runs headless.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!uitest::Init())
            GTEST_SKIP() << "no display";
    }
    // A shown window with a list of the three columns at (10, 10) 380 x 240 points.
    LCocoaListViewImpl* MakeList(TestWindow& w, const LListFlags& flags = LListFlags {})
    {
        // Window size is in pixels and is scaled by GDK_SCALE; the list's frame is scaled by the
        // backing scale factor. At scale 2 the window is 800 x 600 and the list sits at (20, 20),
        // 760 x 480 pixels, which is still (10, 10) 380 x 240 points.
        w.CreateCocoaWindow(int(400 * EnvScale()), int(300 * EnvScale()), kStyle, false, nullptr);
        double scale = w.GetBackingScaleFactor();
        LCocoaListViewImpl* list = w.AddList(
            kList, flags, int(10 * scale), int(10 * scale), int(380 * scale), int(240 * scale));
        // The columns must be in place before InitCommon and the first rows, since later calls
        // index them by position.
        w.LVInit(kList, kColumns);
        w.InitCommon(kLCocoaDialogCenterNone, true);
        // Fails the test without aborting if the window is not shown in time; the list is returned
        // either way.
        EXPECT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
        return list;
    }
    // x is in points from the left of the row's content, and y is the middle of the row's
    // rectangle. Button 1 is a left click and 3 a right click; repeat 2 gives a double click.
    // Returns false when the X click could not be sent.
    static bool ClickRow(TestWindow& w, LCocoaOutlineViewImpl* view, int row, double x = 30,
        int button = 1, int repeat = 1)
    {
        LUiRect r = view->rectOfRow(row);
        LUiPoint p = RowContentPoint(view, x, r.y + r.height / 2);
        return uitest::XClickButton(w.GetNativeWindow(), p.x, p.y, button, repeat);
    }
    static void MakeKey(TestWindow& w)
    {
        // Presents the window to GTK and also focuses it through xdotool, because a click on a
        // window that is not key is ignored (see ClickRow in an inactive window).
        gtk_window_present(GTK_WINDOW(w.GetNativeWindow()->Gtk()));
        uitest::Run(
            "xdotool windowfocus --sync " + std::to_string(w.GetNativeWindow()->XWindowId()));
        // Waits up to 2000 ms and does not fail if the window never becomes key; the click that
        // follows shows the effect.
        uitest::PumpUntil([&] { return LNativeWindow::KeyWindow() == w.GetNativeWindow(); }, 2000);
    }
    static double EnvScale()
    {
        const char* scale = getenv("GDK_SCALE");
        // Any GDK_SCALE above 1 is taken as it is, and everything else counts as 1: "2" gives 2,
        // while "1", "0", a non-number or no variable give 1.
        return scale && atoi(scale) > 1 ? atoi(scale) : 1;
    }
    static std::string Shot(const char* name)
    {
        const char* scale = getenv("GDK_SCALE");
        // The suffix is added whenever GDK_SCALE is set, whatever its value. So "sorted" becomes
        // screenshots/list_view/sorted_scale2.png in the scaled run and sorted.png otherwise.
        return std::string("screenshots/list_view/") + name + (scale ? "_scale2" : "") + ".png";
    }
};

} // namespace

// The window is never shown here; these calls work on the controls' data alone.
TEST_F(ListViewTest, CallsOnOtherIdsAnswerEmptyValues)
{
    TestWindow w;
    w.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    w.AddList(kList, LListFlags {});
    w.LVInit(kList, kColumns);
    // A null first text adds no row and returns -1.
    EXPECT_EQ(w.LVAddRow(kList, nullptr), -1);
    // Twelve texts for three columns: the row is still added as row 0, and the texts 3 to 11 have
    // nowhere to go.
    int row = w.LVAddRow(kList, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
        static_cast<const char*>(nullptr));
    EXPECT_EQ(row, 0);
    LCocoaListViewManager* m = w.ListViewGetImplById(kList)->manager();
    char buf[260];
    EXPECT_STREQ(m->getItemText(buf, 0, 2), "2");
    // Only three columns: texts beyond them are dropped without harm.
    EXPECT_STREQ(m->getItemText(buf, 0, 11), "");
    // 0 and 55 name no control at all, and kTree names no control in this window. Every LV and TV
    // call on them returns -1, 0, null or an empty string, and the void calls simply return.
    for (int id : { 0, 55, kTree }) {
        EXPECT_EQ(w.LVAddRow(id, "a", static_cast<const char*>(nullptr)), -1);
        EXPECT_EQ(w.LVAddString(id, "a", 0, 1, 0), -1);
        // buf is filled with junk first, so the empty result proves the call wrote the terminator
        // and did not just leave the buffer as it was.
        strcpy(buf, "junk");
        EXPECT_STREQ(w.LVGetString(id, 0, buf), "");
        EXPECT_EQ(w.LVGetItemData(id, 0), 0u);
        EXPECT_EQ(w.LVGetSelCount(id), 0);
        EXPECT_EQ(w.LVGetCurSel(id), -1);
        w.LVSetCurSel(id, 0);
        w.LVClear(id);
        EXPECT_EQ(w.TVGetRoot(id), nullptr);
        EXPECT_EQ(w.TVGetSel(id), nullptr);
        EXPECT_EQ(w.TVAddItemFirst(id, "x", 0, 0, nullptr), nullptr);
        strcpy(buf, "junk");
        EXPECT_STREQ(w.TVGetText(id, nullptr, buf), "");
    }
    // Still one row: none of the calls on the other ids reached kList.
    EXPECT_EQ(m->rowCount(), 1);
    w.DestroyCommon();
}

TEST_F(ListViewTest, TwelveTextsFillTwelveColumns)
{
    // Twelve columns, closed by a null title as kColumns is.
    static const LVColDynamicGlobal twelve[] = { { "c", 3, 0, false }, { "c", 3, 0, false },
        { "c", 3, 0, false }, { "c", 3, 0, false }, { "c", 3, 0, false }, { "c", 3, 0, false },
        { "c", 3, 0, false }, { "c", 3, 0, false }, { "c", 3, 0, false }, { "c", 3, 0, false },
        { "c", 3, 0, false }, { "c", 3, 0, false }, { nullptr, 0, 0, false } };
    TestWindow w;
    w.CreateCocoaWindow(300, 200, kStyle, false, nullptr);
    w.AddList(kList, LListFlags {});
    w.LVInit(kList, twelve);
    w.LVAddString(kList, "first", 0, 0, 0);
    int row = w.LVAddRow(kList, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
        static_cast<const char*>(nullptr));
    // "first" is row 0, so the row of twelve texts comes back as 1, and each text lands in the
    // column with its own number.
    EXPECT_EQ(row, 1);
    LCocoaListViewManager* m = w.ListViewGetImplById(kList)->manager();
    char buf[260];
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(std::string(m->getItemText(buf, 1, c)), std::to_string(c));
    w.DestroyCommon();
}

// Additions only queue a reload; the reload runs later from the main loop, once for any number of
// additions before it.
TEST_F(ListViewTest, AThousandAdditionsReloadOnceAndKeepTheSelection)
{
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    // Registers kCmdSel as the list's selection command, and kCmdSel is counted from here on.
    w.HandleLVSelChange(kList, kCmdSel);
    for (int i = 0; i < 5; ++i)
        w.LVAddString(kList, "pre", 0, i, 0);
    w.LVSetCurSel(kList, 2);
    EXPECT_EQ(w.LVGetCurSel(kList), 2);
    // Selecting in code sends the selection command exactly once.
    EXPECT_EQ(w.Count(kCmdSel), 1);
    unsigned long before = list->manager()->reloadCount();
    int enables = w.enables;
    for (int i = 0; i < 1000; ++i)
        w.LVAddString(kList, ("row " + std::to_string(i)).c_str(), 0, i, 0);
    // Straight after the loop no reload has run yet; the thousand additions are all waiting in the
    // one queued reload.
    EXPECT_EQ(list->manager()->reloadCount(), before);
    // One reload for all the rows, from the loop (late on a busy machine), and no second one.
    uitest::PumpUntil([&] { return list->manager()->reloadCount() > before; });
    uitest::Pump(50);
    EXPECT_EQ(list->manager()->reloadCount(), before + 1);
    // The reload enables the controls once; the window becoming key or its focus moving on a
    // busy display may add a few, never one for each addition.
    EXPECT_GE(w.enables, enables + 1);
    EXPECT_LE(w.enables, enables + 8);
    // The selection survives the reload: still row 2, one row selected, and no new selection
    // command.
    EXPECT_EQ(w.LVGetCurSel(kList), 2);
    EXPECT_EQ(w.LVGetSelCount(kList), 1);
    EXPECT_EQ(w.Count(kCmdSel), 1);
    // Selecting none leaves no current row, so -1 comes back.
    w.LVSelectNone(kList);
    EXPECT_EQ(w.LVGetCurSel(kList), -1);
    w.DestroyCommon();
}

// Only a real click sends the selection command. Sorting and deleting in code move the selection
// with its row and send nothing.
TEST_F(ListViewTest, AClickSelectsWithOneCommandAndReloadsSendNone)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    LListFlags flags;
    flags.sortableHeader = true;
    LCocoaListViewImpl* list = MakeList(w, flags);
    w.HandleLVSelChange(kList, kCmdSel);
    // In the natural order these sort as f1, f2, f10, g, h. Row 1 is "f2" before the sort and
    // after it.
    for (const char* t : { "f10", "f2", "f1", "g", "h" })
        w.LVAddString(kList, t, 0, 0, 0);
    uitest::Pump(50);
    MakeKey(w);
    ASSERT_TRUE(ClickRow(w, list, 1));
    // The first command is awaited, then 100 ms more pass, so that a duplicate from the press and
    // the release would also be counted.
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(kCmdSel) >= 1; }));
    uitest::Pump(100);
    EXPECT_EQ(w.Count(kCmdSel), 1);
    EXPECT_EQ(w.LVGetCurSel(kList), 1);
    uitest::Pump(100);
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("selected"));
    // Sorting and deleting reload without a command.
    list->manager()->sortRowsUsingColumn(0, true);
    char buf[260];
    // After sorting, the selection follows its row: "f2" is still the selected text, now found at
    // its sorted place.
    EXPECT_STREQ(w.LVGetString(kList, w.LVGetCurSel(kList), buf), "f2");
    list->manager()->deleteRow(0);
    list->manager()->deleteRow(4);
    // The selection still names "f2" after both calls to deleteRow.
    EXPECT_STREQ(w.LVGetString(kList, w.LVGetCurSel(kList), buf), "f2");
    uitest::Pump(50);
    EXPECT_EQ(w.Count(kCmdSel), 1);
    w.DestroyCommon();
}

// Twenty rows with the texts "0" to "19". Deleting the selected ones one by one through the
// selected-rows iterator sends at most one selection command, and only once the iteration ends.
TEST_F(ListViewTest, DeletingAllSelectedRowsThroughTheIteratorSendsAtMostOne)
{
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    w.HandleLVSelChange(kList, kCmdSel);
    for (int i = 0; i < 20; ++i)
        w.LVAddString(kList, std::to_string(i).c_str(), 0, i, 0);
    // Reloads at once, so that the rows exist in the view before selectRowIndexes names them.
    list->manager()->ReloadAndRestoreSelectionsNow();
    // Selecting four rows in code counts as one selection change: one command.
    list->selectRowIndexes({ 2, 5, 6, 11 }, false);
    EXPECT_EQ(w.Count(kCmdSel), 1);
    LCocoaListViewManager* m = list->manager();
    // A snapshot of the selected rows. Each delete goes through it, so the indexes stay right
    // while the rows shift beneath them.
    auto selected = m->createSelectedRowsArray();
    ASSERT_TRUE(selected);
    for (int i = 0; i < int(selected->size()); ++i) {
        // The index i walks the snapshot; the first field is passed as it is used throughout this
        // file.
        LListViewIterator it { 1, i };
        m->deleteRowUsingIterator(&it, selected.get());
        // The selected rows after the deleted one moved up with it, the others stayed.
        EXPECT_EQ(list->numberOfSelectedRows(), int(selected->size()) - i - 1);
    }
    EXPECT_EQ(w.Count(kCmdSel), 1);
    // Ending the iteration may send one command for the changed selection, never more: 2 at most.
    m->endSelectedRowsIteration(selected.get());
    EXPECT_LE(w.Count(kCmdSel), 2);
    uitest::Pump(50);
    // 20 rows minus the 4 deleted (2, 5, 6, 11) leave 16: 0, 1, 3, 4, 7, 8, 9, 10, 12, ... So row
    // 2 is "3", row 7 is "10" and row 8 is "12".
    EXPECT_EQ(m->rowCount(), 16);
    char buf[260];
    EXPECT_STREQ(w.LVGetString(kList, 2, buf), "3");
    EXPECT_STREQ(w.LVGetString(kList, 7, buf), "10");
    EXPECT_STREQ(w.LVGetString(kList, 8, buf), "12");
    // Deleting the same handles again is refused.
    LListViewIterator again { 1, 0 };
    // The snapshot's rows are already gone, so this delete removes nothing and the count stays 16.
    m->deleteRowUsingIterator(&again, selected.get());
    EXPECT_EQ(m->rowCount(), 16);
    // Part of a selection deleted: one command at the end.
    list->selectRowIndexes({ 1, 3 }, false);
    int sent = w.Count(kCmdSel);
    auto two = m->createSelectedRowsArray();
    LListViewIterator first { 1, 0 };
    m->deleteRowUsingIterator(&first, two.get());
    // No command while the iteration is open, even though the selection has already shrunk.
    EXPECT_EQ(w.Count(kCmdSel), sent);
    m->endSelectedRowsIteration(two.get());
    // endSelectedRowsIteration sends the one command for the deleted row.
    EXPECT_EQ(w.Count(kCmdSel), sent + 1);
    w.DestroyCommon();
}

// The header of a sortable list sorts by natural order on a click and reverses on a second click.
// Header clicks are never reported as row clicks.
TEST_F(ListViewTest, HeaderClicksSortNaturallyBothWays)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    LListFlags flags;
    flags.sortableHeader = true;
    LCocoaListViewImpl* list = MakeList(w, flags);
    for (const char* t : { "f10", "f2", "f1" })
        w.LVAddString(kList, t, 0, 0, 0);
    list->manager()->setClickCommand(kCmdClick);
    list->manager()->setRightClickCommand(kCmdRight);
    uitest::Pump(50);
    EXPECT_EQ(list->manager()->getSortColumn(), 0);
    MakeKey(w);
    // The column's header button is located, and a point 20 pixels into it at half its height is
    // translated into the content view's coordinates for the X click.
    GtkTreeViewColumn* namn = list->tableColumn(0)->gtkColumn;
    GtkWidget* button = gtk_tree_view_column_get_button(namn);
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    int cx = 0, cy = 0;
    gtk_widget_translate_coordinates(gtk_widget_get_parent(button), w.GetContentView()->Widget(),
        a.x + 20, a.y + a.height / 2, &cx, &cy);
    ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), cx, cy));
    char buf[260];
    // The sort is applied through the main loop, so the test waits for the list's sort descriptor
    // to become valid before reading the rows.
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->sortDescriptor().valid; }));
    // Natural order: "f1" < "f2" < "f10", where a plain byte order would put "f10" before "f2".
    EXPECT_STREQ(w.LVGetString(kList, 0, buf), "f1");
    EXPECT_STREQ(w.LVGetString(kList, 1, buf), "f2");
    EXPECT_STREQ(w.LVGetString(kList, 2, buf), "f10");
    EXPECT_TRUE(gtk_tree_view_column_get_sort_indicator(namn));
    EXPECT_EQ(gtk_tree_view_column_get_sort_order(namn), GTK_SORT_ASCENDING);
    // The header shows a mapped label widget carrying the column's title, not a bare column title.
    EXPECT_TRUE(gtk_widget_get_mapped(gtk_tree_view_column_get_widget(namn)));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_tree_view_column_get_widget(namn))), "Namn");
    uitest::Pump(100);
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("sorted"));
    uitest::Pump(600); // not a double click
    // The same point again, 600 ms later so that it counts as a new click, flips the order to
    // descending.
    ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), cx, cy));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !list->sortDescriptor().ascending; }));
    EXPECT_STREQ(w.LVGetString(kList, 0, buf), "f10");
    EXPECT_EQ(gtk_tree_view_column_get_sort_order(namn), GTK_SORT_DESCENDING);
    // Header clicks are no row clicks.
    uitest::Pump(600);
    // A right click on the header, 600 ms after the last click, must send neither the click nor
    // the right-click command.
    ASSERT_TRUE(uitest::XClickButton(w.GetNativeWindow(), cx, cy, 3));
    uitest::Pump(200);
    EXPECT_EQ(w.Count(kCmdClick), 0);
    EXPECT_EQ(w.Count(kCmdRight), 0);
    w.DestroyCommon();
}

// The text the list draws in a row's first column: the cell is filled as for drawing.
static std::string ShownText(LCocoaListViewImpl* list, int row)
{
    // Fills the first column's cells for the row exactly as drawing would, then reads the text
    // renderer's "text" property. A missing model or a row past the end gives "". The path and the
    // string from g_object_get are freed here.
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list->treeView()));
    GtkTreeIter iter;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    bool found = model && gtk_tree_model_get_iter(model, &iter, path);
    gtk_tree_path_free(path);
    if (!found)
        return "";
    LCocoaTableColumn* c = list->tableColumn(0);
    gtk_tree_view_column_cell_set_cell_data(c->gtkColumn, model, &iter, FALSE, FALSE);
    gchar* text = nullptr;
    g_object_get(c->textRenderer, "text", &text, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// A sort asked for in code, while a reload is still queued, must leave the view's rows, their
// rectangles and the row under the pointer matching the sorted data.
TEST_F(ListViewTest, AnAscendingSortAskedForInCodeKeepsClicksOnTheRowsShown)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    LListFlags flags;
    flags.sortableHeader = true;
    flags.singleSelection = true;
    LCocoaListViewImpl* list = MakeList(w, flags);
    // An owner's own comparison, as dialogs that sort by name install one.
    LListViewSorter sorter(list);
    list->manager()->setLvSorter(&sorter);
    w.HandleLVSelChange(kList, kCmdSel);
    const char* names[] = { "f2", "b", "f10", "a", "e", "f1", "c" };
    // Each row's item data is 100 plus its index in names, so after sorting the data shows which
    // name a row came from.
    for (unsigned long i = 0; i < 7; ++i)
        w.LVAddString(kList, names[i], 0, 100 + i, 0);
    // Sorted at once, while the reload the new rows queued is still to come; where the rows
    // are is asked at once too, as an owner placing something over a row would.
    list->manager()->sortRowsUsingColumn(0, true);
    std::vector<LUiRect> rects;
    // The rectangles are read right after the sort, before the loop turns. They must already be
    // laid out: each row starts where the one above ends, and rowAtPoint at its middle gives back
    // the same row.
    for (int r = 0; r < 7; ++r)
        rects.push_back(list->rectOfRow(r));
    EXPECT_EQ(list->manager()->getSortColumn(), 0);
    EXPECT_TRUE(list->manager()->isSortAscending());
    for (int r = 1; r < 7; ++r) {
        EXPECT_GT(rects[size_t(r)].height, 0) << r;
        EXPECT_DOUBLE_EQ(rects[size_t(r)].y, rects[size_t(r - 1)].y + rects[size_t(r - 1)].height)
            << r;
        EXPECT_EQ(list->rowAtPoint(30, rects[size_t(r)].y + rects[size_t(r)].height / 2), r);
    }
    uitest::Pump(50);
    // Natural ascending order of names: letters first, then "f1", "f2", "f10".
    const char* ascending[] = { "a", "b", "c", "e", "f1", "f2", "f10" };
    char buf[260];
    for (int r = 0; r < 7; ++r) {
        EXPECT_STREQ(w.LVGetString(kList, r, buf), ascending[r]) << r;
        // Both the model (LVGetString) and what the view draws (ShownText) must agree with the
        // sorted order.
        EXPECT_EQ(ShownText(list, r), ascending[r]) << r;
    }
    EXPECT_EQ(
        gtk_tree_view_column_get_sort_order(list->tableColumn(0)->gtkColumn), GTK_SORT_ASCENDING);
    MakeKey(w);
    // The presses that reach the list: a click the X server gave elsewhere is clicked again,
    // a press the list had and did not select by fails.
    int presses = 0;
    // The handler only counts presses and returns FALSE, so GTK still passes each press on to the
    // list.
    g_signal_connect(list->treeView(), "button-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return FALSE;
        }),
        &presses);
    // Each row clicked selects the row under the pointer, with its own data.
    for (int r : { 1, 5, 6 }) {
        int sent = w.Count(kCmdSel);
        LUiPoint p = RowContentPoint(list, 30, rects[size_t(r)].y + rects[size_t(r)].height / 2);
        bool selected = false;
        // Up to two attempts. A click that never reached the list (the counter did not move) is
        // retried. A press that arrived but selected nothing fails at once.
        for (int attempt = 0; attempt < 2 && !selected; ++attempt) {
            int pressed = presses;
            ASSERT_TRUE(uitest::XClick(w.GetNativeWindow(), p.x, p.y));
            selected = uitest::PumpUntil([&] { return w.Count(kCmdSel) > sent; });
            if (!selected) {
                uitest::SaveScreenshot(w.GetNativeWindow(), Shot("click_not_selected"));
                ASSERT_EQ(presses, pressed) << "row " << r << ": pressed and not selected";
                std::cerr << "row " << r << ": the click never reached the list\n";
            }
        }
        ASSERT_TRUE(selected) << r;
        // Clicking must not move the rows: the row keeps the y it had straight after the sort.
        EXPECT_EQ(list->rectOfRow(r).y, rects[size_t(r)].y);
        int sel = w.LVGetCurSel(kList);
        EXPECT_EQ(sel, r);
        EXPECT_STREQ(w.LVGetString(kList, sel, buf), ascending[r]);
        EXPECT_EQ(ShownText(list, sel), ascending[r]);
        unsigned long data = w.LVGetItemData(kList, sel);
        ASSERT_GE(data, 100u);
        ASSERT_LT(data, 107u);
        // The item data links the clicked row back to its name. Row 1 ("b") has 101, row 5 ("f2")
        // has 100 and row 6 ("f10") has 102, each pointing into names at data - 100.
        EXPECT_STREQ(names[data - 100], ascending[r]);
        uitest::Pump(600); // not a double click
    }
    EXPECT_GE(presses, 3);
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("sorted_in_code"));
    // Sorting again the other way keeps the selected row.
    list->manager()->sortRowsUsingColumn(0, false);
    EXPECT_STREQ(w.LVGetString(kList, 0, buf), "f10");
    EXPECT_EQ(ShownText(list, 0), "f10");
    EXPECT_STREQ(w.LVGetString(kList, w.LVGetCurSel(kList), buf), "f10");
    w.DestroyCommon();
}

// A press that comes straight after a reload, before the loop has turned, selects the row
// under it: GTK measures new rows only when idle, and a press on rows not yet measured fell in
// empty space and was lost.
TEST_F(ListViewTest, APressRightAfterAReloadSelectsItsRow)
{
    // The press is built by hand and given straight to GTK, so it is handled right after the
    // reload with no turn of the main loop in between.
    TestWindow w;
    LListFlags flags;
    flags.singleSelection = true;
    LCocoaListViewImpl* list = MakeList(w, flags);
    w.HandleLVSelChange(kList, kCmdSel);
    for (const char* name : { "a", "b", "c", "d" })
        w.LVAddString(kList, name, 0, 0, 0);
    ASSERT_TRUE(uitest::PumpUntilDrawn(w.GetNativeWindow()));
    GtkTreeView* tree = GTK_TREE_VIEW(list->treeView());
    GtkTreePath* path = gtk_tree_path_new_from_indices(2, -1);
    GdkRectangle area {};
    // Row 2's background area is taken while it is drawn; its middle is where both events are
    // aimed.
    gtk_tree_view_get_background_area(tree, path, nullptr, &area);
    gtk_tree_path_free(path);
    ASSERT_GT(area.height, 0);
    // Queues a reload, which is still pending when the events are handled.
    list->manager()->reloadAndRestoreSelections();
    for (GdkEventType type : { GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE }) {
        GdkEvent* e = gdk_event_new(type);
        // The window is referenced because gdk_event_free drops the event's reference to it.
        e->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(tree)));
        e->button.x = 30;
        e->button.y = area.y + area.height / 2;
        e->button.button = 1;
        e->button.time = GDK_CURRENT_TIME;
        // The release carries the button-1 mask, as a real release of a held button does.
        e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        gdk_event_set_device(
            e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    // The press selects row 2 with a single selection command, even with the reload still pending.
    EXPECT_EQ(w.LVGetCurSel(kList), 2);
    EXPECT_EQ(w.Count(kCmdSel), 1);
    w.DestroyCommon();
}

// A single click sends the click command. A double click sends one click command followed by the
// double-click command. A right click sends only its own command.
TEST_F(ListViewTest, ClicksDoubleClicksAndRightClicksPostTheirCommands)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    for (const char* t : { "a", "b", "c" })
        w.LVAddString(kList, t, 0, 0, 0);
    list->manager()->setClickCommand(kCmdClick);
    w.HandleLVDoubleClick(kList, kCmdDouble);
    list->manager()->setRightClickCommand(kCmdRight);
    uitest::Pump(50);
    MakeKey(w);
    ASSERT_TRUE(ClickRow(w, list, 0));
    // After each step 600 ms pass, so the next click is not taken as part of a double click, and
    // the recorded commands are cleared.
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(kCmdClick) == 1; }));
    uitest::Pump(600);
    w.commands.clear();
    ASSERT_TRUE(ClickRow(w, list, 1, 30, 1, 2));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(kCmdDouble) == 1; }));
    uitest::Pump(200);
    EXPECT_EQ(w.Count(kCmdClick), 1);
    EXPECT_EQ(w.Count(kCmdDouble), 1);
    auto click = std::find(w.commands.begin(), w.commands.end(), kCmdClick);
    auto dbl = std::find(w.commands.begin(), w.commands.end(), kCmdDouble);
    // Order of arrival: the click of the first press comes before the double-click command.
    EXPECT_LT(click, dbl);
    uitest::Pump(600);
    w.commands.clear();
    ASSERT_TRUE(ClickRow(w, list, 2, 30, 3));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(kCmdRight) == 1; }));
    EXPECT_EQ(w.Count(kCmdClick), 0);
    w.DestroyCommon();
}

// Clicks on a window that is not key send nothing. If the window cannot give up the keyboard the
// test is skipped, and if the click itself makes the window key again nothing is checked.
TEST_F(ListViewTest, ClicksInAnInactiveWindowSendNothing)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    w.LVAddString(kList, "a", 0, 0, 0);
    list->manager()->setClickCommand(kCmdClick);
    uitest::Pump(50);
    uitest::FocusNowhere();
    uitest::PumpUntil([&] { return LNativeWindow::KeyWindow() == nullptr; }, 2000);
    if (LNativeWindow::KeyWindow() != nullptr)
        GTEST_SKIP() << "the window keeps the keyboard";
    ASSERT_TRUE(ClickRow(w, list, 0));
    uitest::Pump(300);
    // The click may have made the window key; only while it is still not key must there be no
    // click command.
    if (LNativeWindow::KeyWindow() == nullptr) {
        EXPECT_EQ(w.Count(kCmdClick), 0);
    }
    w.DestroyCommon();
}

// x = 10 points puts the click on the check box in front of the text. Only row 1 changes; row 2,
// checked in code, stays checked.
TEST_F(ListViewTest, ACheckBoxClickTogglesItsRowAndSendsTheCheckCommand)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    LCocoaListViewManager* m = list->manager();
    m->setHasCheckboxColumn(true);
    m->setCheckStateChangeCommand(kCmdCheck);
    for (const char* t : { "a", "b", "c" })
        w.LVAddString(kList, t, 0, 0, 0);
    m->changeCheckState(2, true);
    uitest::Pump(50);
    MakeKey(w);
    ASSERT_TRUE(ClickRow(w, list, 1, 10));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(kCmdCheck) == 1; }));
    EXPECT_TRUE(m->isRowChecked(1));
    EXPECT_FALSE(m->isRowChecked(0));
    EXPECT_TRUE(m->isRowChecked(2));
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("checked"));
    w.DestroyCommon();
}

// A click on a cell of a row that is not selected selects that row and starts editing it at once.
// The entry's text is reported to the edit handler when editing ends.
TEST_F(ListViewTest, ClickingAnEditableCellOfAnUnselectedRowEditsIt)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    // Counts the begin events and keeps the control id and the text from the end event.
    struct Edits : LListViewEditHandler {
        int begun = 0, id = 0;
        std::string text;
        void EvEditBegin(int) override { ++begun; }
        void EvEditEnd(int controlId, const char* t) override
        {
            id = controlId;
            text = t;
        }
    } edits;
    TestWindow w;
    LListFlags flags;
    flags.editable = true;
    LCocoaListViewImpl* list = MakeList(w, flags);
    list->manager()->setEditHandler(&edits);
    w.HandleLVSelChange(kList, kCmdSel);
    for (const char* t : { "a", "b", "c" })
        w.LVAddString(kList, t, 0, 0, 0);
    uitest::Pump(50);
    // Row 0 is selected first, so the click on row 2 lands on a row that is not selected.
    w.LVSetCurSel(kList, 0);
    MakeKey(w);
    uitest::Pump(100);
    // x = 60 points from the left of the row's content, inside an editable cell.
    ASSERT_TRUE(ClickRow(w, list, 2, 60));
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->isEditing(); }));
    EXPECT_EQ(w.LVGetSelCount(kList), 1);
    EXPECT_EQ(w.LVGetCurSel(kList), 2);
    EXPECT_EQ(edits.begun, 1);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w.GetNativeWindow()->Gtk()));
    // Editing puts the focus on a GtkEntry; its text stands in for typing.
    ASSERT_TRUE(focus && GTK_IS_ENTRY(focus));
    gtk_entry_set_text(GTK_ENTRY(focus), "\xC3\x85sa");
    // Ending the edit in code sends EvEditEnd with the list's id and the entry's text exactly as
    // set.
    list->manager()->endRowEditing();
    EXPECT_EQ(edits.id, kList);
    EXPECT_EQ(edits.text, "\xC3\x85sa");
    EXPECT_FALSE(list->isEditing());
    w.DestroyCommon();
}

// An empty list draws its placeholder text. Adding the first row removes it; only a screenshot is
// kept for that part.
TEST_F(ListViewTest, AnEmptyListShowsItsPlaceholderUntilTheFirstRow)
{
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    w.LVSetStyleDefaultText(kList, "Markera den bild du vill använda");
    uitest::Pump(100);
    std::string path = Shot("placeholder");
    ASSERT_TRUE(uitest::SaveScreenshot(w.GetNativeWindow(), path));
    // Grey text, centred, about 20 points below the header.
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    LUiPoint top = RowContentPoint(list, 0, 0);
    double s = w.GetBackingScaleFactor();
    int stride = cairo_image_surface_get_stride(shot);
    unsigned char* px = cairo_image_surface_get_data(shot);
    // Start values: the minimums begin far above any pixel index and maxX below any, so maxX < 0
    // means no pixel matched.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30;
    int height = cairo_image_surface_get_height(shot), width = cairo_image_surface_get_width(shot);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The PNG is read into cairo's ARGB32 layout: one native-endian 32-bit word per pixel,
            // with red in bits 16-23, green in 8-15 and blue in 0-7.
            uint32_t v = *reinterpret_cast<uint32_t*>(px + y * stride + x * 4);
            int r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
            // A pixel counts when it is dark grey (red under 150, channels within 8 of each other)
            // and lies 5 to 60 points below the top of the rows and 15 to 385 points from the
            // left. At scale 2 with the rows' top at 30 points, y runs from 70 to 180 pixels.
            if (r < 150 && std::abs(r - g) < 8 && std::abs(g - b) < 8 && y > (top.y + 5) * s
                && y < (top.y + 60) * s && x > 15 * s && x < 385 * s) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
            }
        }
    cairo_surface_destroy(shot);
    ASSERT_GE(maxX, 0) << "no placeholder drawn";
    // The middle of the ink is converted back to points and compared with the middle of the
    // visible rows, within 4 points.
    double centre = (minX + maxX) / 2.0 / s;
    double listCentre = RowContentPoint(list, 0, 0).x + list->visibleRect().width / 2;
    EXPECT_NEAR(centre, listCentre, 4);
    // The top of the ink lies 20 points below the top of the rows, give or take 6.
    EXPECT_NEAR(minY / s - top.y, 20, 6);
    w.LVAddString(kList, "rad", 0, 0, 0);
    uitest::Pump(100);
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("placeholder_gone"));
    w.DestroyCommon();
}

// The window is on the heap. The selection command destroys it inside the handler, and after the
// loop has turned it is deleted by the test itself.
TEST_F(ListViewTest, AWindowClosedInsideASelectionCommandIsNotTouched)
{
    auto* w = new TestWindow;
    MakeList(*w);
    w->HandleLVSelChange(kList, kCmdSel);
    w->LVAddString(kList, "a", 0, 0, 0);
    w->LVAddString(kList, "b", 0, 0, 0);
    bool closed = false;
    // Only the first selection command destroys the window; closed guards against a second one.
    w->onCommand = [&](int id) {
        if (id == kCmdSel && !closed) {
            closed = true;
            w->DestroyCommon();
        }
    };
    // Sending the selection command runs the handler, and the list must not touch the destroyed
    // window afterwards.
    w->LVSetCurSel(kList, 1);
    EXPECT_TRUE(closed);
    // Anything that was queued while the window was alive runs here, after it is gone.
    uitest::Pump(50);
    delete w;
}

// Selecting an item four levels deep opens every level above it and scrolls it into view. Check
// boxes move a tree's text to the right, and deleting an item takes its whole subtree with it.
TEST_F(ListViewTest, TreeSelectsDeepItemsAndShiftsTextForCheckBoxes)
{
    TestWindow w;
    w.CreateCocoaWindow(int(300 * EnvScale()), int(300 * EnvScale()), kStyle, false, nullptr);
    LTreeFlags flags;
    auto* tree = w.AddTreeView(kTree, flags);
    double s = w.GetBackingScaleFactor();
    // The tree's id names its scroll view, so the frame is set on that, in points.
    w.GetControlHandle(kTree)->SetFrame(LUiRect { 10, 10, 280, 120 }); // its scroll view
    (void)s;
    w.TVInit(kTree);
    LTreeFlags checks;
    checks.flags = kLTreeFlagCheckboxes;
    auto* checked = w.AddTreeView(kTree + 1, checks);
    w.GetControlHandle(kTree + 1)->SetFrame(LUiRect { 10, 140, 280, 120 });
    w.TVInit(kTree + 1);
    w.HandleTVSelChange(kTree, kCmdSel);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    LCocoaTreeNode* root = w.TVAddItemFirst(kTree, "Images", 0, 1, nullptr);
    for (int i = 0; i < 30; ++i)
        w.TVAddItemSorted(kTree, ("Mapp " + std::to_string(30 - i)).c_str(), 0, 0, root);
    LCocoaTreeNode* last = tree->manager()->firstChildOfItem(root);
    while (tree->manager()->nextSiblingOfItem(last))
        last = tree->manager()->nextSiblingOfItem(last);
    char buf[260];
    EXPECT_STREQ(w.TVGetText(kTree, last, buf), "Mapp 30");
    LCocoaTreeNode* l2 = w.TVAddItemFirst(kTree, "Nivå 2", 0, 2, last);
    LCocoaTreeNode* l3 = w.TVAddItemFirst(kTree, "Nivå 3", 0, 3, l2);
    LCocoaTreeNode* deep = w.TVAddItemFirst(kTree, "Djup", 0, 4, l3);
    // The first child has no previous sibling.
    EXPECT_EQ(
        tree->manager()->previousSiblingOfItem(tree->manager()->firstChildOfItem(root)), nullptr);
    EXPECT_EQ(w.TVGetRoot(kTree), root);
    // One selection command for the select, and every ancestor of deep is expanded.
    w.TVSelectItem(kTree, deep);
    EXPECT_EQ(w.TVGetSel(kTree), deep);
    EXPECT_EQ(w.Count(kCmdSel), 1);
    EXPECT_TRUE(last->representedObject()->expanded());
    EXPECT_TRUE(l3->representedObject()->expanded());
    uitest::Pump(200);
    // Scrolled into view.
    LUiRect row = tree->rectOfRow(tree->manager()->getItemIndex(deep));
    LUiRect visible = tree->visibleRect();
    EXPECT_GE(row.y, visible.y);
    EXPECT_LE(row.y + row.height, visible.y + visible.height + 1);
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("tree"));
    // Check boxes move the text 20 points right.
    w.TVAddItemFirst(kTree + 1, "Images", 0, 1, nullptr);
    uitest::Pump(50);
    // Both trees' text renderers are measured within their columns; the check box comes in front
    // of the text and shifts it by 20.
    int plainStart = 0, checkStart = 0, width = 0;
    ASSERT_TRUE(gtk_tree_view_column_cell_get_position(
        tree->tableColumn(0)->gtkColumn, tree->tableColumn(0)->textRenderer, &plainStart, &width));
    ASSERT_TRUE(gtk_tree_view_column_cell_get_position(checked->tableColumn(0)->gtkColumn,
        checked->tableColumn(0)->textRenderer, &checkStart, &width));
    EXPECT_EQ(checkStart - plainStart, 20);
    // A deleted item leaves the view with its subtree.
    tree->manager()->deleteItem(l2);
    uitest::Pump(100);
    EXPECT_EQ(w.TVGetSel(kTree), nullptr);
    EXPECT_STREQ(w.TVGetText(kTree, deep, buf), "");
    w.TVSelectItem(kTree, deep);
    w.DestroyCommon();
}

// Row rectangles are in pixels and start below the header. A background picture is drawn blended,
// in the bottom-right corner of the scroll view.
TEST_F(ListViewTest, RowRectanglesAreInPixelsBelowTheHeaderAndPicturesSitBottomRight)
{
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    for (const char* t : { "a", "b", "c" })
        w.LVAddString(kList, t, 0, 0, 0);
    uitest::Pump(100);
    double s = w.GetBackingScaleFactor();
    // Row -1 has no rectangle: its bottom is 0.
    LCocoaRectangle none = list->getRowBounds(-1);
    EXPECT_EQ(none.bottom, 0);
    LCocoaRectangle r0 = list->getRowBounds(0), r1 = list->getRowBounds(1);
    // Row 0 starts at 0, so the header is not part of the row space, and row 1 starts where row 0
    // ends.
    EXPECT_EQ(r0.top, 0); // the header is not counted
    EXPECT_EQ(r1.top, r0.bottom);
    EXPECT_GT(r0.bottom, 0);
    // Row height is in points and the rectangle in pixels: at scale 2 a 20-point row ends at 40,
    // within 1.
    EXPECT_NEAR(r0.bottom, list->rowHeight() * s, 1);
    LCocoaRectangle cell = list->getCellBounds(1, 1);
    EXPECT_GE(cell.top, r1.top);
    EXPECT_LE(cell.bottom, r1.bottom);
    EXPECT_GT(cell.left, 0); // the second column
    // A red picture at 60 % over the white rows, in the bottom-right corner.
    cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(red);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    list->setBackgroundImage(red);
    cairo_surface_destroy(red);
    uitest::Pump(100);
    std::string path = Shot("background");
    ASSERT_TRUE(uitest::SaveScreenshot(w.GetNativeWindow(), path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    LUiRect f = w.GetControlHandle(kList)->Frame(); // the scroll view around the list
    int stride = cairo_image_surface_get_stride(shot);
    // Turns point coordinates into a pixel of the screenshot by multiplying by the backing scale.
    auto pixel = [&](double x, double y) {
        unsigned char* px = cairo_image_surface_get_data(shot);
        return *reinterpret_cast<uint32_t*>(px + int(y * s) * stride + int(x * s) * 4);
    };
    // Inside the scroller's frame, a few points from the corner.
    uint32_t v = pixel(f.x + f.width - 8, f.y + f.height - 8);
    int r = (v >> 16) & 255, g = (v >> 8) & 255;
    EXPECT_GT(r, 200);
    // Red over white at 60 % leaves green near 255 x 0.4 = 102, which falls between 60 and 140. An
    // opaque picture would give 0, and no picture would give 255.
    EXPECT_GT(g, 60); // blended, not opaque
    EXPECT_LT(g, 140);
    cairo_surface_destroy(shot);
    w.DestroyCommon();
}

// A tree with check boxes. The check box of the clicked row toggles, and a row checked in code
// keeps its state when the rows above it move.
TEST_F(ListViewTest, TreeCheckBoxesAreClickedPerRow)
{
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    TestWindow w;
    w.CreateCocoaWindow(int(300 * EnvScale()), int(200 * EnvScale()), kStyle, false, nullptr);
    LTreeFlags checks;
    checks.flags = kLTreeFlagCheckboxes;
    auto* tree = w.AddTreeView(kTree, checks);
    w.GetControlHandle(kTree)->SetFrame(LUiRect { 10, 10, 280, 180 }); // its scroll view
    w.TVInit(kTree);
    tree->manager()->setCheckStateChangeCommand(kCmdCheck);
    w.InitCommon(kLCocoaDialogCenterNone, true);
    ASSERT_TRUE(uitest::ShowAndWait(w.GetNativeWindow()));
    // "a" with a child "c", and "b" after "a" at the top level.
    LCocoaTreeNode* a = w.TVAddItemFirst(kTree, "a", 0, 0, nullptr);
    w.TVAddItemSorted(kTree, "b", 0, 0, nullptr);
    w.TVAddItemSorted(kTree, "c", 0, 0, a);
    // While "a" is closed the rows are a, b, so row 1 is "b".
    tree->manager()->changeCheckState(1, true); // "b" while "a" is closed
    // Selecting "c" opens "a". The rows become a, c, b, and the check set on "b" is now at row 2.
    w.TVSelectItem(kTree, tree->manager()->firstChildOfItem(a));
    uitest::Pump(100);
    MakeKey(w);
    // Open, "b" is row 2; the check box sits in front of the text, after the expander.
    int startX = 0, width = 0;
    gtk_tree_view_column_cell_get_position(
        tree->tableColumn(0)->gtkColumn, tree->tableColumn(0)->toggleRenderer, &startX, &width);
    GdkRectangle cell;
    GtkTreePath* p = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_get_cell_area(
        GTK_TREE_VIEW(tree->treeView()), p, tree->tableColumn(0)->gtkColumn, &cell);
    gtk_tree_path_free(p);
    // The click lands on the middle of the toggle renderer inside row 0's cell area: the cell's x,
    // plus the renderer's offset, plus half its width.
    ASSERT_TRUE(ClickRow(w, tree, 0, cell.x + startX + width / 2.0));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(kCmdCheck) == 1; }));
    // Only row 0 ("a") changed. "c" is unchecked and "b" keeps the check set in code.
    EXPECT_TRUE(tree->manager()->isRowChecked(0));
    EXPECT_FALSE(tree->manager()->isRowChecked(1));
    EXPECT_TRUE(tree->manager()->isRowChecked(2));
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("tree_checked"));
    w.DestroyCommon();
}

// A drop-down column asks its handler for the choices each time editing starts, and reports the
// chosen index and title when editing ends.
TEST_F(ListViewTest, DropDownCellsAreFilledByTheOwnerAndReportTheChoice)
{
    // Keeps the last values from both events, so row and column show whichever came last.
    struct Choices : LListViewDropDownHandler {
        int fills = 0, id = 0, row = -1, column = -1, item = -1;
        std::string title;
        void EvDropDownFill(int, int dataColumn, int r, std::vector<std::string>& items) override
        {
            ++fills;
            column = dataColumn;
            row = r;
            items = { "Ja", "Nej", "Kanske" };
        }
        void EvDropDownChoice(int controlId, int r, int dataColumn, int i, const char* t) override
        {
            id = controlId;
            row = r;
            column = dataColumn;
            item = i;
            title = t;
        }
    } choices;
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    LCocoaListViewManager* m = list->manager();
    m->setDropDownColumnsHandler(&choices);
    // Each pair starts with a column index. The list of pairs ends with an entry whose first value
    // is -1; here only column 2 becomes a drop-down.
    const int32_t columns[][2] = { { 2, 0 }, { -1, 0 } };
    m->setDropDownColumns(columns);
    EXPECT_TRUE(list->tableColumn(2)->dropDown);
    for (const char* t : { "a", "b" })
        w.LVAddString(kList, t, 0, 0, 0);
    m->setItemText("Nej", 1, 2);
    uitest::Pump(100);
    // Editing row 1, column 2 in code fills the drop-down once with that row and column.
    list->editItem(1, 2);
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->isEditing(); }));
    EXPECT_EQ(choices.fills, 1);
    EXPECT_EQ(choices.row, 1);
    EXPECT_EQ(choices.column, 2);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w.GetNativeWindow()->Gtk()));
    GtkWidget* combo = focus;
    // The focus is on a widget inside the combo box, so the test walks up its parents to the
    // GtkComboBox.
    while (combo && !GTK_IS_COMBO_BOX(combo))
        combo = gtk_widget_get_parent(combo);
    ASSERT_TRUE(combo);
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    ASSERT_TRUE(model);
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 3);
    // Index 2 is "Kanske" among the three items that EvDropDownFill put in.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
    list->endEditing();
    uitest::Pump(50);
    EXPECT_EQ(choices.id, kList);
    EXPECT_EQ(choices.item, 2);
    EXPECT_EQ(choices.title, "Kanske");
    char buf[260];
    // The cell text is replaced by the chosen title.
    EXPECT_STREQ(m->getItemText(buf, 1, 2), "Kanske");
    w.DestroyCommon();
}

// The additions queue a reload. Destroying the list in between clears its manager, so the queued
// reload must find nothing to do, and later calls on the id answer as for an id with no list.
TEST_F(ListViewTest, AQueuedReloadAfterTheManagerWentDoesNothing)
{
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    w.HandleLVDoubleClick(kList, kCmdDouble);
    w.LVAddString(kList, "a", 0, 0, 0);
    EXPECT_TRUE(list->manager()->reloadQueued());
    w.LVDestroy(kList);
    EXPECT_EQ(list->manager(), nullptr);
    // Turns the loop so that the queued reload, if it still runs, runs now with no manager.
    uitest::Pump(100); // the queued reload finds its manager gone
    EXPECT_EQ(w.LVAddString(kList, "b", 0, 0, 0), -1);
    EXPECT_EQ(w.LVGetSelCount(kList), 0);
    EXPECT_EQ(w.LVGetCurSel(kList), -1);
    char buf[260] = "junk";
    EXPECT_STREQ(w.LVGetString(kList, 0, buf), "");
    uitest::Pump(50);
    w.DestroyCommon();
}

// The id names a scroll view that holds the list as its document, and the tree view inside it
// scrolls itself. A move by id moves the scroll view.
TEST_F(ListViewTest, ListsAndTreesScrollInTheWindowsScrollView)
{
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    double s = w.GetBackingScaleFactor();
    // The id names the scroll view; the list is its document and the tree view scrolls itself
    // right inside the scrolled window.
    auto* scroll = dynamic_cast<LCustomCocoaScrollView*>(w.GetControlHandle(kList));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->documentView(), list);
    EXPECT_EQ(w.ListViewGetImplById(kList), list);
    EXPECT_EQ(gtk_widget_get_parent(list->treeView()), scroll->Widget());
    EXPECT_EQ(scroll->borderType(), 2);
    int x = 0, y = 0, width = 0, height = 0;
    // Position and size come back in pixels: 10 and 380 points become 20 and 760 at scale 2.
    w.GetControlPixels(kList, x, y, width, height);
    EXPECT_NEAR(x, 10 * s, 1);
    EXPECT_NEAR(width, 380 * s, 1);
    // Enough rows to scroll: the vertical bar shows and a page down moves the rows.
    for (int i = 0; i < 200; ++i)
        w.LVAddString(kList, ("rad " + std::to_string(i)).c_str(), 0, 0, 0);
    // The tree view and the scrolled window share one vertical adjustment, so a value set here
    // scrolls the rows.
    GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list->treeView()));
    EXPECT_EQ(v, gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll->Widget())));
    // GTK measures the rows a few at a time when the machine is busy: the bar can show before
    // the range holds every row, and a value set then is clamped back to the top.
    uitest::PumpUntil(
        [&] {
            return scroll->isScrollerVisible(true)
                && gtk_adjustment_get_upper(v) >= 2 * gtk_adjustment_get_page_size(v);
        },
        5000);
    EXPECT_TRUE(scroll->isScrollerVisible(true));
    // A value set while GTK still measures the rows may be clamped back to the top as the range
    // grows (seen once in a whole run): it is set again until it holds, as a person scrolls again.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] {
            if (gtk_adjustment_get_value(v) > 0)
                return true;
            // Tries to scroll down one page and checks again on the next turn; it succeeds as soon
            // as a value above 0 holds.
            gtk_adjustment_set_value(v, gtk_adjustment_get_page_size(v));
            return false;
        },
        5000));
    uitest::PumpUntilDrawn(w.GetNativeWindow());
    ASSERT_TRUE(uitest::SaveScreenshot(w.GetNativeWindow(), Shot("scrolled-list")));
    // Moving by id moves the scroll view, the list still filling it.
    w.LVMovePixels(kList, kColumns, int(20 * s), int(20 * s), int(300 * s), int(200 * s));
    uitest::Pump(50);
    // The scroll view moves to x = 20 points. The list stays at 0 inside it, no wider than the
    // scroll view.
    EXPECT_NEAR(scroll->Frame().x, 20, 0.5);
    EXPECT_NEAR(list->Frame().x, 0, 0.01);
    EXPECT_LE(list->Frame().width, 300);

    // A tree added afterwards gets its own scroll view under kTree, and the tree view sits
    // directly inside its widget.
    auto* tree = w.AddTreeView(kTree, LTreeFlags {});
    ASSERT_NE(tree, nullptr);
    auto* treeScroll = dynamic_cast<LCustomCocoaScrollView*>(w.GetControlHandle(kTree));
    ASSERT_NE(treeScroll, nullptr);
    EXPECT_EQ(w.TreeViewGetImplById(kTree), tree);
    EXPECT_EQ(gtk_widget_get_parent(tree->treeView()), treeScroll->Widget());
    w.DestroyCommon();
}

// The header shows the table's titles, also in a picture of the whole window, and the
// accessibility tree reads them out as the columns' descriptions.
TEST_F(ListViewTest, TheHeaderShowsAndReadsOutTheTitles)
{
    using namespace listshown;
    // Each column's title and accessible description must equal its title in kColumns, and there
    // must be more than 10 ink pixels both in the header title's rectangle and in row 0's cell of
    // that column.
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    // One row of three texts, so every column has ink to find in row 0.
    w.LVAddRow(kList, "Sol", "3", "Hämtad", static_cast<const char*>(nullptr));
    ASSERT_TRUE(uitest::PumpUntilDrawn(w.GetNativeWindow()));
    const std::string path = Shot("header");
    ASSERT_TRUE(uitest::SaveScreenshot(w.GetNativeWindow(), path));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    const std::vector<Column> columns = Columns(list);
    ASSERT_EQ(columns.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kColumns[i].title);
        EXPECT_EQ(columns[size_t(i)].title, kColumns[i].title);
        EXPECT_EQ(columns[size_t(i)].description, kColumns[i].title);
        EXPECT_GT(InkPixels(shot, HeaderTitleRect(list, i), w.GetBackingScaleFactor()), 10);
        EXPECT_GT(InkPixels(shot, CellRect(list, 0, i), w.GetBackingScaleFactor()), 10);
    }
    cairo_surface_destroy(shot);
    w.DestroyCommon();
}

// "Namn" stretches: it takes what a change of the list's width leaves over or lacks, never below
// its minimum, and the other columns stay in sight.
TEST_F(ListViewTest, StretchingColumnsFollowTheWidthOfTheList)
{
    // Widths are compared with those at the starting 380 points. Narrower or wider, only column 0
    // changes; back at 380 all three widths are as they were.
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    w.LVAddRow(kList, "Sol", "3", "Hämtad", static_cast<const char*>(nullptr));
    const double s = w.GetBackingScaleFactor();
    auto widthTo = [&](int points) {
        // Moves and resizes the list by id in pixels, then waits for the tree view to be allocated
        // two points less than asked for, within 1. For 300 that is 298.
        w.MoveControlPixels(kList, int(10 * s), int(10 * s), int(points * s), int(240 * s));
        EXPECT_TRUE(uitest::PumpUntil([&] {
            return std::abs(gtk_widget_get_allocated_width(list->treeView()) - (points - 2)) <= 1;
        }));
        EXPECT_TRUE(uitest::PumpUntilDrawn(w.GetNativeWindow()));
        return listshown::Columns(list);
    };
    const auto start = listshown::Columns(list);
    const auto narrow = widthTo(300);
    EXPECT_LT(narrow[0].width, start[0].width);
    EXPECT_EQ(narrow[1].width, start[1].width);
    EXPECT_EQ(narrow[2].width, start[2].width);
    // The last column ends exactly at the tree view's right edge.
    EXPECT_EQ(narrow[2].x + narrow[2].width, gtk_widget_get_allocated_width(list->treeView()));
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("narrow"));
    // At 120 points column 0 can shrink no further than its minWidth.
    EXPECT_EQ(widthTo(120)[0].width, int(list->tableColumn(0)->minWidth));
    const auto again = widthTo(380);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(again[i].width, start[i].width) << i;
    const auto wide = widthTo(500);
    EXPECT_GT(wide[0].width, start[0].width);
    EXPECT_EQ(wide[2].width, start[2].width);
    w.DestroyCommon();
}

// The edge of a column's header dragged with the real pointer: the column's width is the user's,
// read back and saved as such, and a later change of the list's width keeps it while "Namn"
// takes what is left, the last column ending at the list's right edge.
TEST_F(ListViewTest, AColumnWidthDraggedByTheUserIsKeptReadAndSaved)
{
    // Drags the right edge of the header of column 1 ("Storlek (Byte)") 50 points to the right
    // with the real pointer.
    if (!uitest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    using namespace listshown;
    TestWindow w;
    LCocoaListViewImpl* list = MakeList(w);
    LCocoaListViewManager* m = list->manager();
    w.LVAddRow(kList, "Sol", "3", "Hämtad", static_cast<const char*>(nullptr));
    ASSERT_TRUE(uitest::PumpUntilDrawn(w.GetNativeWindow()));
    const double s = w.GetBackingScaleFactor();
    const std::vector<Column> start = Columns(list);
    ASSERT_EQ(start.size(), 3u);
    // The right edge of "Storlek (Byte)" in the header, dragged 50 points to the right.
    GtkWidget* button = gtk_tree_view_column_get_button(list->tableColumn(1)->gtkColumn);
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    int x = 0, y = 0;
    // The point is one pixel in from the right of column 1's header button, at half its height, in
    // the content view's coordinates.
    gtk_widget_translate_coordinates(
        button, w.GetNativeWindow()->ContentView()->Widget(), a.width - 1, a.height / 2, &x, &y);
    const int dragged = start[1].width + 50;
    // XDragWithin moves the pointer from x to x + 50 on the same row, with a check that the width
    // of column 1 has reached start + 50.
    ASSERT_TRUE(uitest::XDragWithin(
        w.GetNativeWindow(), x, y, x + 50, y, [&] { return Columns(list)[1].width == dragged; }));
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("column-dragged"));
    EXPECT_EQ(m->getColumnWidth(1), dragged);
    const char* section = "ListViewTestDraggedWidths";
    // Column 1 is saved under "ColumnWidth2": the key's number is one more than the column's
    // index.
    m->saveColumnWidths(section);
    EXPECT_EQ(LUserSettingGet<double>(section, "ColumnWidth2", 0), double(dragged));

    // The list grows and shrinks, as its window's layout gives it a new width.
    for (int points : { 500, 330 }) {
        SCOPED_TRACE(points);
        // A new width for the list in each round, first 500 then 330 points; column 1 keeps the
        // dragged width every time.
        w.MoveControlPixels(kList, int(10 * s), int(10 * s), int(points * s), int(240 * s));
        ASSERT_TRUE(uitest::PumpUntil([&] {
            return std::abs(gtk_widget_get_allocated_width(list->treeView()) - (points - 2)) <= 1;
        }));
        EXPECT_TRUE(uitest::PumpUntilDrawn(w.GetNativeWindow()));
        const std::vector<Column> now = Columns(list);
        EXPECT_EQ(now[1].width, dragged);
        EXPECT_EQ(now[2].width, start[2].width);
        // Column 0 takes up the change, and the last column still ends at the tree view's right
        // edge.
        EXPECT_EQ(now[2].x + now[2].width, gtk_widget_get_allocated_width(list->treeView()));
        EXPECT_EQ(m->getColumnWidth(1), dragged);
    }
    uitest::SaveScreenshot(w.GetNativeWindow(), Shot("column-dragged-then-narrowed"));
    w.DestroyCommon();
}
