/*
 * Backs an outline or list view with a GTK tree view over a VtOutlineModel that presents the
 * manager's nodes as GTK rows. Each LCocoaTableColumn in fColumns gets a GtkTreeViewColumn with
 * toggle, image and text renderers, whose cell-data functions and signals reach back into this
 * view through LCocoaOutlineGlue. Row indexes and nodes are translated through the manager, and
 * nodes become GTK paths through VtOutlineModelPath. GTK's selection changes are compared with
 * fLastSelection before the manager is told. Programmatic selection, attaching a model and
 * removing rows block the changed signal and report on their own. Column widths live in the column
 * records and reach GTK through applyColumnToGtk; dragged widths are read back, and flat lists
 * share changes of their width among stretching columns.
 */
#include "lfw/mac/cocoa/LCocoaOutlineViewImpl.h"

#include "lfw/gen/LCharSet.h"
#include "lfw/gen/LString.h"
#include "lfw/mac/cocoa/LAssociatedData.h"
#include "lfw/mac/cocoa/LCocoaOutlineTreeModel.h"
#include "lfw/mac/cocoa/LCocoaViewCategory.h"
#include "lfw/mac/cocoa/LCocoaWindow.h"
#include "platform/ui/LRunLoop.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The system font with its size changed by delta points (a new description).
PangoFontDescription* SystemFont(double delta)
{
    // Starts from the font name in GTK's settings, or Sans 10 when there are no settings or no
    // name. A size of 0 or less (a name without a size) becomes 10 points, so a delta of -2 then
    // gives 8.
    gchar* name = nullptr;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-font-name", &name, nullptr);
    PangoFontDescription* font = pango_font_description_from_string(name ? name : "Sans 10");
    g_free(name);
    double size = pango_font_description_get_size(font) / double(PANGO_SCALE);
    if (size <= 0)
        size = 10;
    // Pango sizes are in units of PANGO_SCALE (1024 per point): 10 points with a delta of -1 is
    // stored as 9216.
    pango_font_description_set_size(font, int(std::lround((size + delta) * PANGO_SCALE)));
    return font;
}

GdkRGBA Rgba(const LCocoaRowColor& c)
{
    return GdkRGBA { c.r, c.g, c.b, c.a };
}

} // namespace

// The GTK callbacks.
struct LCocoaOutlineGlue {
    // Binds a GTK callback to the view and the column it serves. Each column lives in its own heap
    // record, so this pointer stays valid while fColumns grows or is reordered; GTK frees each
    // copy through FreeCellData.
    struct CellData {
        LCocoaOutlineViewImpl* view;
        LCocoaTableColumn* column;
    };

    static void CellFunc(GtkTreeViewColumn*, GtkCellRenderer* renderer, GtkTreeModel* model,
        GtkTreeIter* iter, gpointer data)
    {
        auto* d = static_cast<CellData*>(data);
        // The model maps the GTK iter back to the manager's node; a row without one gets no
        // properties set.
        LCocoaTreeNode* node = VtOutlineModelNode(reinterpret_cast<VtOutlineModel*>(model), iter);
        if (!node)
            return;
        LCocoaRowColor bg;
        if (node->representedObject())
            bg = node->representedObject()->backgroundColor();
        // GTK reuses one renderer for all rows, so an unset colour turns the background off
        // explicitly; otherwise the previous row's colour would carry over.
        if (bg.set) {
            GdkRGBA rgba = Rgba(bg);
            g_object_set(renderer, "cell-background-rgba", &rgba, nullptr);
        } else {
            g_object_set(renderer, "cell-background-set", FALSE, nullptr);
        }
        // The same column record configures whichever of the column's renderers is being drawn.
        d->view->configureCell(*d->column, node, renderer);
    }

    static void FreeCellData(gpointer data) { delete static_cast<CellData*>(data); }

    static void SelectionChanged(GtkTreeSelection*, gpointer self)
    {
        static_cast<LCocoaOutlineViewImpl*>(self)->selectionChanged();
    }

    static gboolean SelectFunc(
        GtkTreeSelection* selection, GtkTreeModel*, GtkTreePath*, gboolean selected, gpointer self)
    {
        // GTK asks before every change of a row's selection, and FALSE refuses it; selected is the
        // row's state before the change, so TRUE means a deselect. During a removal every change
        // is refused. Without empty selection, deselecting when at most one row is selected is
        // refused, so a ctrl-click on the only selected row does nothing.
        auto* view = static_cast<LCocoaOutlineViewImpl*>(self);
        // While a row is taken out GTK must not move the selection to its neighbour.
        if (view->fFreezeSelection)
            return FALSE;
        // A row must stay selected: the last one is not given up.
        if (selected && !view->fAllowsEmptySelection
            && gtk_tree_selection_count_selected_rows(selection) <= 1)
            return FALSE;
        return TRUE;
    }

    static void Toggled(GtkCellRendererToggle*, gchar* path, gpointer self)
    {
        static_cast<LCocoaOutlineViewImpl*>(self)->checkToggled(path);
    }

    static void Edited(GtkCellRendererText*, gchar* path, gchar* text, gpointer data)
    {
        auto* d = static_cast<CellData*>(data);
        d->view->cellEdited(d->column, path, text);
    }

    static void EditingStarted(
        GtkCellRenderer*, GtkCellEditable* editable, gchar* path, gpointer data)
    {
        auto* d = static_cast<CellData*>(data);
        d->view->cellEditingStarted(d->column, editable, path);
    }

    static void EditingCanceled(GtkCellRenderer*, gpointer data)
    {
        auto* d = static_cast<CellData*>(data);
        // A cancelled edit clears the state endEditing relies on, so endEditing does not act on an
        // editable GTK has already dropped.
        d->view->fEditing = false;
        d->view->fEditable = nullptr;
    }

    // GTK gives a column the width the user drags the edge of its header to as its fixed width.
    static void FixedWidthChanged(GObject* column, GParamSpec*, gpointer data)
    {
        auto* d = static_cast<CellData*>(data);
        d->view->fixedWidthChanged(
            *d->column, gtk_tree_view_column_get_fixed_width(GTK_TREE_VIEW_COLUMN(column)));
    }

    static void HeaderClicked(GtkTreeViewColumn* column, gpointer self)
    {
        static_cast<LCocoaOutlineViewImpl*>(self)->headerClicked(column);
    }

    static gboolean ButtonPress(GtkWidget*, GdkEventButton* event, gpointer self)
    {
        auto* view = static_cast<LCocoaOutlineViewImpl*>(self);
        LUiRef<LView> hold(view);
        // The handler's result decides whether GTK still handles the press itself.
        return view->rowsButtonPress(event);
    }

    static gboolean FocusIn(GtkWidget*, GdkEvent*, gpointer self)
    {
        auto* view = static_cast<LCocoaOutlineViewImpl*>(self);
        LUiRef<LView> hold(view);
        // The cursor is placed on the selection before the owner hears of the focus, so keyboard
        // navigation starts from the selected row.
        view->cursorToSelection();
        view->focusGained();
        return FALSE;
    }

    // A right click on the header: the owner's right-click command; GTK has the click only when
    // none was delivered.
    static gboolean HeaderButtonPress(GtkWidget*, GdkEventButton* event, gpointer self)
    {
        auto* view = static_cast<LCocoaOutlineViewImpl*>(self);
        if (event->type != GDK_BUTTON_PRESS || event->button != 3)
            return FALSE;
        LUiRef<LView> hold(view);
        // getCommandId below 0 means the owner has no right-click command; FALSE then leaves the
        // press to GTK.
        return LCocoaView::getCommandId(view, &keyCmdCtrlRightClick) >= 0
            && LCocoaView::sendCommandWithKey(view, &keyCmdCtrlRightClick, view->lfwWindow());
    }

    static gboolean DrawAfter(GtkWidget*, cairo_t* cr, gpointer self)
    {
        auto* view = static_cast<LCocoaOutlineViewImpl*>(self);
        // Runs after GTK's own drawing: the placeholder and background picture go over the rows,
        // then the headers are drawn when the whole view is drawn in one pass.
        view->drawOverlay(cr);
        view->drawHeaderOfWholeView(cr);
        return FALSE;
    }

    static void SizeAllocated(GtkWidget*, GdkRectangle* allocation, gpointer self)
    {
        // Each allocation goes to widthAllocated, which returns at once for trees and for an
        // unchanged width.
        static_cast<LCocoaOutlineViewImpl*>(self)->widthAllocated(allocation->width);
    }

    static void RowExpanded(GtkTreeView*, GtkTreeIter*, GtkTreePath* path, gpointer self)
    {
        static_cast<LCocoaOutlineViewImpl*>(self)->rowExpanded(path, true);
    }

    static void RowCollapsed(GtkTreeView*, GtkTreeIter*, GtkTreePath* path, gpointer self)
    {
        static_cast<LCocoaOutlineViewImpl*>(self)->rowExpanded(path, false);
    }

    static gboolean QueryTooltip(
        GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer self)
    {
        auto* view = static_cast<LCocoaOutlineViewImpl*>(self);
        GtkTreeView* tree = GTK_TREE_VIEW(widget);
        GtkTreeModel* model = nullptr;
        GtkTreePath* path = nullptr;
        GtkTreeIter iter;
        // No row under the pointer or the keyboard focus means no tooltip.
        if (!gtk_tree_view_get_tooltip_context(tree, &x, &y, keyboard, &model, &path, &iter))
            return FALSE;
        // Expansion tips: the whole text of a cut cell.
        GtkTreeViewColumn* column = nullptr;
        int bx = 0, by = 0;
        gtk_tree_view_convert_widget_to_bin_window_coords(tree, x, y, &bx, &by);
        gtk_tree_view_get_path_at_pos(tree, bx, by, nullptr, &column, nullptr, nullptr);
        bool shown = false;
        LCocoaTreeNode* node = VtOutlineModelNode(view->fModel, &iter);
        LCocoaOutlineViewManager* manager = view->outlineManager();
        // Only the column under the pointer is considered; the loop stops at it whether or not a
        // tip is shown.
        for (auto& c : view->fColumns) {
            if (c->gtkColumn != column || !node || !node->representedObject() || !manager
                || !c->textRenderer)
                continue;
            const std::string* text = node->representedObject()->getColumnText(c->identifier);
            if (!text || text->empty())
                break;
            PangoLayout* layout = gtk_widget_create_pango_layout(widget, text->c_str());
            int w = 0, h = 0;
            pango_layout_get_pixel_size(layout, &w, &h);
            g_object_unref(layout);
            // A tip is shown only for cut text: the text's pixel width plus 12 is compared with
            // the column width. A 90-pixel text in a 100-pixel column gets a tip (102 > 100); an
            // 80-pixel text does not.
            if (w + 12 > gtk_tree_view_column_get_width(column)) {
                gtk_tooltip_set_text(tooltip, text->c_str());
                gtk_tree_view_set_tooltip_cell(tree, tooltip, path, column, nullptr);
                shown = true;
            }
            break;
        }
        // The path GTK returned is freed on every exit after the context check.
        gtk_tree_path_free(path);
        // TRUE shows the tooltip; FALSE shows none.
        return shown;
    }
};

LCocoaOutlineViewImpl::LCocoaOutlineViewImpl(const LUiRect& frame, LCocoaWindow* window)
    : LCocoaViewBase(frame, window)
{
    SetAcceptsFocus(true);
}

LCocoaOutlineViewImpl::~LCocoaOutlineViewImpl()
{
    // Any drag session ends before the widget and the model go.
    resetDraggingSession();
    if (fTree) {
        // The tree lets go of the model before the model is unreferenced below. The weak pointer
        // is removed so GTK no longer writes into this view.
        gtk_tree_view_set_model(GTK_TREE_VIEW(fTree), nullptr);
        g_object_remove_weak_pointer(G_OBJECT(fTree), reinterpret_cast<gpointer*>(&fTree));
    }
    if (fModel) {
        // The model's manager pointer is cleared before the unref, so the model holds none if it
        // outlives this reference.
        VtOutlineModelSetManager(fModel, nullptr);
        g_object_unref(fModel);
    }
}

void LCocoaOutlineViewImpl::attachManager(LCocoaOutlineViewManager* manager)
{
    // The tree is detached first so GTK never reads rows through the old manager, and it is
    // attached again only when there is a new manager.
    if (fModel) {
        if (fTree)
            gtk_tree_view_set_model(GTK_TREE_VIEW(fTree), nullptr);
        VtOutlineModelSetManager(fModel, manager);
        if (fTree && manager)
            attachModel();
    }
    // The last selection holds the old manager's nodes, so it is dropped.
    fLastSelection.clear();
}

GtkWidget* LCocoaOutlineViewImpl::CreateWidget()
{
    // The tree view scrolls itself in the enclosing scroll view.
    fModel = VtOutlineModelNew(outlineManager(), !_hierarchical);
    fTree = gtk_tree_view_new();
    // Cleared should GTK destroy the widget before this view goes.
    g_object_add_weak_pointer(G_OBJECT(fTree), reinterpret_cast<gpointer*>(&fTree));
    GtkTreeView* tree = GTK_TREE_VIEW(fTree);
    gtk_tree_view_set_headers_visible(tree, fHeaderVisible);
    gtk_tree_view_set_enable_search(tree, TRUE);
    gtk_tree_view_set_search_column(tree, 1);
    gtk_tree_view_set_show_expanders(tree, _hierarchical);
    gtk_widget_set_has_tooltip(fTree, TRUE);
    // Columns added before the widget existed are built now, in fColumns order.
    for (auto& c : fColumns)
        buildGtkColumn(*c);
    // Only flat lists use fixed-height mode; GTK requires fixed-width columns for it, which
    // buildGtkColumn sets.
    if (!_hierarchical)
        gtk_tree_view_set_fixed_height_mode(tree, TRUE);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_set_select_function(
        selection, &LCocoaOutlineGlue::SelectFunc, this, nullptr);
    // Re-applying the stored flag sets GTK's selection mode now that the selection object exists.
    setAllowsMultipleSelection(fAllowsMultipleSelection);
    g_signal_connect(selection, "changed", G_CALLBACK(&LCocoaOutlineGlue::SelectionChanged), this);
    g_signal_connect(
        fTree, "button-press-event", G_CALLBACK(&LCocoaOutlineGlue::ButtonPress), this);
    g_signal_connect(fTree, "focus-in-event", G_CALLBACK(&LCocoaOutlineGlue::FocusIn), this);
    // Connected after GTK's own handler, so the overlay is painted over the rows.
    g_signal_connect_after(fTree, "draw", G_CALLBACK(&LCocoaOutlineGlue::DrawAfter), this);
    g_signal_connect_after(
        fTree, "size-allocate", G_CALLBACK(&LCocoaOutlineGlue::SizeAllocated), this);
    g_signal_connect(fTree, "row-expanded", G_CALLBACK(&LCocoaOutlineGlue::RowExpanded), this);
    g_signal_connect(fTree, "row-collapsed", G_CALLBACK(&LCocoaOutlineGlue::RowCollapsed), this);
    g_signal_connect(fTree, "query-tooltip", G_CALLBACK(&LCocoaOutlineGlue::QueryTooltip), this);
    setUpRowDragging();
    gtk_widget_set_sensitive(fTree, IsEnabled());
    if (outlineManager())
        attachModel();
    updateSortIndicators();
    return fTree;
}

void LCocoaOutlineViewImpl::attachModel()
{
    if (!fTree || !fModel)
        return;
    // The changed signal is blocked while the model is set and rows are reopened, so the selection
    // changes these cause reach no one.
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    g_signal_handlers_block_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    gtk_tree_view_set_model(GTK_TREE_VIEW(fTree), GTK_TREE_MODEL(fModel));
    if (LCocoaOutlineViewManager* m = outlineManager())
        reexpand(m->rootNode(), nullptr);
    g_signal_handlers_unblock_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
}

void LCocoaOutlineViewImpl::detachModel()
{
    if (!fTree)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    g_signal_handlers_block_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    gtk_tree_view_set_model(GTK_TREE_VIEW(fTree), nullptr);
    g_signal_handlers_unblock_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    // The model is invalidated only after the tree no longer uses it.
    VtOutlineModelInvalidate(fModel);
    fLastSelection.clear();
}

void LCocoaOutlineViewImpl::reexpand(LCocoaTreeNode* node, GtkTreePath*)
{
    // Flat lists have no expanders and nothing to reopen.
    if (!_hierarchical || !fTree || !node)
        return;
    // Walks the subtree depth first with an explicit stack. Only children marked expanded are
    // opened and descended into, so anything under a collapsed child stays closed.
    std::vector<LCocoaTreeNode*> stack { node };
    while (!stack.empty()) {
        LCocoaTreeNode* n = stack.back();
        stack.pop_back();
        for (size_t i = 0; i < n->childCount(); ++i) {
            LCocoaTreeNode* c = n->childAt(i);
            if (c->isLeaf() || !c->representedObject() || !c->representedObject()->expanded())
                continue;
            GtkTreePath* p = VtOutlineModelPath(c);
            // With open_all FALSE, GTK opens only this row; its open descendants are reached
            // through the stack.
            gtk_tree_view_expand_row(GTK_TREE_VIEW(fTree), p, FALSE);
            gtk_tree_path_free(p);
            stack.push_back(c);
        }
    }
}

void LCocoaOutlineViewImpl::rowExpanded(GtkTreePath* path, bool expanded)
{
    GtkTreeIter iter;
    // A path that no longer resolves to a row is ignored.
    if (!fModel || !gtk_tree_model_get_iter(GTK_TREE_MODEL(fModel), &iter, path))
        return;
    LCocoaTreeNode* node = VtOutlineModelNode(fModel, &iter);
    LCocoaOutlineViewManager* m = outlineManager();
    if (!node || !m)
        return;
    if (expanded) {
        // GTK expands only the row itself; reexpand then opens the children marked expanded
        // beneath it.
        m->outlineViewItemDidExpand(node);
        // Children that were open stay open, as the manager counts them.
        reexpand(node, path);
    } else {
        m->outlineViewItemDidCollapse(node);
    }
}

void LCocoaOutlineViewImpl::setSortableHeader(bool s)
{
    _sortableHeader = s;
    // Checkbox columns never sort, so their headers are never clickable.
    for (auto& c : fColumns)
        if (c->gtkColumn)
            gtk_tree_view_column_set_clickable(c->gtkColumn, s && !c->checkbox);
    updateSortIndicators();
}

void LCocoaOutlineViewImpl::setAllowsEmptySelection(bool a)
{
    // SelectFunc reads this at once; GTK's selection mode changes only at the next
    // setAllowsMultipleSelection.
    fAllowsEmptySelection = a;
}

void LCocoaOutlineViewImpl::setAllowsMultipleSelection(bool a)
{
    fAllowsMultipleSelection = a;
    if (!fTree)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    // Multiple selection takes precedence; otherwise SINGLE allows an empty selection and BROWSE
    // keeps exactly one row selected.
    GtkSelectionMode mode = a   ? GTK_SELECTION_MULTIPLE
        : fAllowsEmptySelection ? GTK_SELECTION_SINGLE
                                : GTK_SELECTION_BROWSE;
    gtk_tree_selection_set_mode(selection, mode);
}

void LCocoaOutlineViewImpl::setHeaderVisible(bool visible)
{
    fHeaderVisible = visible;
    if (fTree)
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(fTree), visible);
}

void LCocoaOutlineViewImpl::SetEnabled(bool enabled)
{
    LCocoaViewBase::SetEnabled(enabled);
    if (fTree)
        gtk_widget_set_sensitive(fTree, enabled);
    LCocoaOutlineViewManager* m = outlineManager();
    // An editable view with rows asks the manager to reload and restore the selection, so the
    // cells are configured again with the new enabled state.
    if (m && _editable && m->rowCount() > 0)
        m->reloadAndRestoreSelections();
}

// --- Update nesting.

void LCocoaOutlineViewImpl::beginUpdates()
{
    ++nBeginUpdatesCntr;
}

void LCocoaOutlineViewImpl::endUpdates()
{
    // An unmatched end is ignored, so the counter never wraps below zero.
    if (nBeginUpdatesCntr == 0)
        return;
    // Only the outermost end redraws, and only when the widget exists.
    if (--nBeginUpdatesCntr == 0 && ExistingWidget())
        SetNeedsDisplay();
}

void LCocoaOutlineViewImpl::runBlockEvenIfSuspended(const std::function<void()>& block)
{
    if (!block)
        return;
    // The counter reads zero while the block runs and is restored afterwards: with two nested
    // begins, the block sees 0 and the counter is 2 again when it returns.
    uint64_t saved = nBeginUpdatesCntr;
    nBeginUpdatesCntr = 0;
    block();
    nBeginUpdatesCntr = saved;
}

// --- Rows.

void LCocoaOutlineViewImpl::reloadData()
{
    if (!fTree || !fModel)
        return;
    // The scroll position is saved so the list stays where it was after the reload.
    GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(fTree));
    double top = v ? gtk_adjustment_get_value(v) : 0;
    detachModel();
    if (outlineManager())
        attachModel();
    // GTK measures the new rows only when idle: until then they have no height, and a press
    // that comes first finds no row under it and is lost.
    measureRows();
    if (v && top > 0) {
        // Set now, and set again from the run loop after GTK's pending layout, which may move it:
        // a position of 240 is applied twice.
        gtk_adjustment_set_value(v, top);
        LUiRef<LView> hold(this);
        // The hold keeps the view alive until the posted task runs. fTree is checked because the
        // weak pointer becomes null if the widget was destroyed in the meantime.
        LRunLoop::Post([hold, this, top] {
            if (fTree)
                if (GtkAdjustment* a = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(fTree)))
                    gtk_adjustment_set_value(a, top);
        });
    }
    updateSortIndicators();
    SetNeedsDisplay();
}

int LCocoaOutlineViewImpl::numberOfRows() const
{
    LCocoaOutlineViewManager* m = outlineManager();
    return m ? m->rowCount() : 0;
}

std::vector<LCocoaTreeNode*> LCocoaOutlineViewImpl::selectedNodes() const
{
    std::vector<LCocoaTreeNode*> nodes;
    // No widget, no model, or a tree without its model gives an empty list.
    if (!fTree || !fModel || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return nodes;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    // GTK returns newly allocated paths; each is turned into its node, and the list is freed
    // together with its paths.
    GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
    for (GList* l = rows; l; l = l->next) {
        GtkTreeIter iter;
        if (gtk_tree_model_get_iter(
                GTK_TREE_MODEL(fModel), &iter, static_cast<GtkTreePath*>(l->data)))
            if (LCocoaTreeNode* n = VtOutlineModelNode(fModel, &iter))
                nodes.push_back(n);
    }
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return nodes;
}

std::vector<int> LCocoaOutlineViewImpl::selectedRowIndexes() const
{
    std::vector<int> rows;
    // Nodes the manager no longer counts (index -1) are left out. The result is in ascending
    // order, whatever order GTK listed the rows in.
    for (LCocoaTreeNode* n : selectedNodes()) {
        int r = rowForItem(n);
        if (r >= 0)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int LCocoaOutlineViewImpl::numberOfSelectedRows() const
{
    if (!fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return 0;
    return gtk_tree_selection_count_selected_rows(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree)));
}

int LCocoaOutlineViewImpl::firstSelectedRow() const
{
    std::vector<int> rows = selectedRowIndexes();
    // The lowest selected index, or -1 when nothing is selected.
    return rows.empty() ? -1 : rows.front();
}

bool LCocoaOutlineViewImpl::isRowSelected(int row) const
{
    LCocoaTreeNode* node = itemAtRow(row);
    if (!node || !fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return false;
    GtkTreePath* p = VtOutlineModelPath(node);
    bool s
        = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree)), p);
    gtk_tree_path_free(p);
    return s;
}

void LCocoaOutlineViewImpl::selectRowIndexes(const std::vector<int>& rows, bool extend)
{
    if (!fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    // The changed signal is blocked while rows are set one by one, and selectionChanged runs once
    // at the end, so the manager hears of the new selection only once.
    g_signal_handlers_block_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    if (!extend)
        gtk_tree_selection_unselect_all(selection);
    for (int row : rows) {
        LCocoaTreeNode* node = itemAtRow(row);
        if (!node)
            continue;
        GtkTreePath* p = VtOutlineModelPath(node);
        gtk_tree_selection_select_path(selection, p);
        // The cursor moves only for a single, replacing selection, because moving it selects its
        // row alone.
        if (rows.size() == 1 && !extend)
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(fTree), p, nullptr, FALSE);
        gtk_tree_path_free(p);
        // Without multiple selection only the first row that has a node is selected: rows {4, 2}
        // select row 4.
        if (!fAllowsMultipleSelection)
            break;
    }
    g_signal_handlers_unblock_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    // The cursor is placed before the report, with the signal already unblocked.
    cursorToSelection();
    selectionChanged();
}

void LCocoaOutlineViewImpl::deselectAll()
{
    if (!fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    g_signal_handlers_block_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    gtk_tree_selection_unselect_all(selection);
    g_signal_handlers_unblock_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    // selectionChanged still compares with fLastSelection, so deselecting an empty selection
    // reports nothing.
    selectionChanged();
}

void LCocoaOutlineViewImpl::deselectRow(int row)
{
    LCocoaTreeNode* node = itemAtRow(row);
    if (!node || !fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    GtkTreePath* p = VtOutlineModelPath(node);
    g_signal_handlers_block_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    gtk_tree_selection_unselect_path(selection, p);
    g_signal_handlers_unblock_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    gtk_tree_path_free(p);
    selectionChanged();
}

void LCocoaOutlineViewImpl::selectionChanged()
{
    LCocoaOutlineViewManager* m = outlineManager();
    if (!m)
        return;
    if (m->ignoresSelectionChange()) {
        // Reloads and deletions: the manager only notes it; the selection is compared again
        // once they are over.
        fLastSelectionStale = true;
        // The manager is told without any comparison being made.
        m->outlineViewSelectionDidChange();
        return;
    }
    std::vector<LCocoaTreeNode*> now = selectedNodes();
    // Nodes freed by a removal are dropped from the last selection before the two lists are
    // compared.
    if (fLastSelectionStale) {
        std::vector<LCocoaTreeNode*> live;
        for (LCocoaTreeNode* n : fLastSelection)
            if (m->ownsNode(n))
                live.push_back(n);
        fLastSelection.swap(live);
        fLastSelectionStale = false;
    }
    // GTK says "changed" also when nothing changed.
    if (now == fLastSelection)
        return;
    // The comparison is by node pointer, in the order GTK lists the rows.
    fLastSelection = now;
    m->outlineViewSelectionDidChange();
}

void LCocoaOutlineViewImpl::resyncSelection()
{
    // Adopts the current selection as the baseline without telling the manager.
    fLastSelection = selectedNodes();
    fLastSelectionStale = false;
    cursorToSelection();
}

void LCocoaOutlineViewImpl::cursorToSelection()
{
    // Acts only on a focused tree that has a model; keyboard navigation moves from the cursor.
    if (!fTree || !gtk_widget_has_focus(fTree) || !gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)))
        return;
    GtkTreeView* tree = GTK_TREE_VIEW(fTree);
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(tree, &cursor, nullptr);
    // An existing cursor is left where it is.
    if (cursor) {
        gtk_tree_path_free(cursor);
        return;
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
    if (rows) {
        // Setting the cursor selects its row alone: the others are selected again.
        g_signal_handlers_block_by_func(
            selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
        // With rows 2, 5 and 7 selected, the cursor goes to 2, which selects 2 alone; 5 and 7 are
        // then selected again, all while the changed signal is blocked.
        gtk_tree_view_set_cursor(tree, static_cast<GtkTreePath*>(rows->data), nullptr, FALSE);
        for (GList* r = rows->next; r; r = r->next)
            gtk_tree_selection_select_path(selection, static_cast<GtkTreePath*>(r->data));
        g_signal_handlers_unblock_by_func(
            selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    }
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

int LCocoaOutlineViewImpl::rowForItem(const LCocoaTreeNode* node) const
{
    LCocoaOutlineViewManager* m = outlineManager();
    return m ? m->indexOfNode(node) : -1;
}

LCocoaTreeNode* LCocoaOutlineViewImpl::itemAtRow(int row) const
{
    LCocoaOutlineViewManager* m = outlineManager();
    return m ? m->treeNodeOfRow(row, nullptr) : nullptr;
}

void LCocoaOutlineViewImpl::expandItem(LCocoaTreeNode* node)
{
    // The flag is set on the row model even when GTK cannot show it, so a later attach or reexpand
    // opens the row.
    if (!node || !node->representedObject())
        return;
    node->representedObject()->setExpanded(true);
    LCocoaOutlineViewManager* m = outlineManager();
    // GTK is touched only for a node the manager reports as visible, in a tree that has a model.
    if (!fTree || !m || !m->isNodeVisible(node)
        || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return;
    GtkTreePath* p = VtOutlineModelPath(node);
    gtk_tree_view_expand_row(GTK_TREE_VIEW(fTree), p, FALSE);
    gtk_tree_path_free(p);
}

void LCocoaOutlineViewImpl::collapseItem(LCocoaTreeNode* node)
{
    if (!node || !node->representedObject())
        return;
    node->representedObject()->setExpanded(false);
    LCocoaOutlineViewManager* m = outlineManager();
    if (!fTree || !m || !m->isNodeVisible(node)
        || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return;
    GtkTreePath* p = VtOutlineModelPath(node);
    gtk_tree_view_collapse_row(GTK_TREE_VIEW(fTree), p);
    gtk_tree_path_free(p);
}

void LCocoaOutlineViewImpl::scrollRowToVisible(int row)
{
    LCocoaTreeNode* node = itemAtRow(row);
    if (!node || !fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return;
    GtkTreePath* p = VtOutlineModelPath(node);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(fTree), p, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(p);
}

double LCocoaOutlineViewImpl::rowHeight() const
{
    // The first row's measured height; 20 before the tree is realized or when it has no rows.
    if (fTree && numberOfRows() > 0 && gtk_widget_get_realized(fTree)) {
        LUiRect r = rectOfRow(0);
        if (r.height > 0)
            return r.height;
    }
    return 20;
}

void LCocoaOutlineViewImpl::scrollByOneRow(bool down)
{
    if (!fTree)
        return;
    GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(fTree));
    // GTK's adjustment keeps the new value within its range, so scrolling past either end stops
    // there.
    if (v)
        gtk_adjustment_set_value(v, gtk_adjustment_get_value(v) + (down ? 1 : -1) * rowHeight());
}

// A new model gives GTK rows of no height until it measures them before the next frame: asked
// before that, every row lies at the top and no point hits a row. Measured here, the places are
// right as soon as the rows are in (after a sort, say).
void LCocoaOutlineViewImpl::measureRows() const
{
    // Only a realized tree is measured; the preferred width itself is not used.
    if (!fTree || !gtk_widget_get_realized(fTree))
        return;
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(fTree, &minimum, &natural);
}

LUiRect LCocoaOutlineViewImpl::rectOfRow(int row) const
{
    LCocoaTreeNode* node = itemAtRow(row);
    if (!node || !fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return LUiRect {};
    measureRows();
    GtkTreePath* p = VtOutlineModelPath(node);
    GdkRectangle area {};
    // The background area covers the whole row including its padding. Its y is converted from the
    // rows' window to tree coordinates, so it does not depend on the scroll position.
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(fTree), p, nullptr, &area);
    gtk_tree_path_free(p);
    int tx = 0, ty = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(GTK_TREE_VIEW(fTree), 0, area.y, &tx, &ty);
    // The width is the sum of the visible columns, not the widget's width: visible columns of 100,
    // 80 and 60 give 240.
    double width = 0;
    for (auto& c : fColumns)
        if (c->gtkColumn && gtk_tree_view_column_get_visible(c->gtkColumn))
            width += gtk_tree_view_column_get_width(c->gtkColumn);
    return LUiRect { 0, double(ty), width, double(area.height) };
}

LUiRect LCocoaOutlineViewImpl::rectOfCell(int row, int viewColumn) const
{
    LCocoaTreeNode* node = itemAtRow(row);
    LCocoaTableColumn* c = tableColumn(viewColumn);
    if (!node || !c || !c->gtkColumn || !fTree
        || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return LUiRect {};
    measureRows();
    GtkTreePath* p = VtOutlineModelPath(node);
    GdkRectangle area {};
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(fTree), p, c->gtkColumn, &area);
    gtk_tree_path_free(p);
    int tx = 0, ty = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(GTK_TREE_VIEW(fTree), area.x, area.y, &tx, &ty);
    return LUiRect { double(tx), double(ty), double(area.width), double(area.height) };
}

LUiRect LCocoaOutlineViewImpl::visibleRect() const
{
    // Without a widget, or before GTK has a visible area, the whole frame stands in.
    if (!fTree)
        return LUiRect { 0, 0, Frame().width, Frame().height };
    GdkRectangle r {};
    gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(fTree), &r);
    if (r.width <= 0)
        return LUiRect { 0, 0, Frame().width, Frame().height };
    return LUiRect { double(r.x), double(r.y), double(r.width), double(r.height) };
}

int LCocoaOutlineViewImpl::rowAtPoint(double x, double y) const
{
    if (!fTree || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return -1;
    measureRows();
    int bx = 0, by = 0;
    // Tree coordinates are turned into the rows' window coordinates for GTK's hit test; the int
    // casts drop fractions.
    gtk_tree_view_convert_tree_to_bin_window_coords(GTK_TREE_VIEW(fTree), int(x), int(y), &bx, &by);
    GtkTreePath* p = nullptr;
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(fTree), bx, by, &p, nullptr, nullptr, nullptr))
        return -1;
    GtkTreeIter iter;
    int row = -1;
    // The path found goes back to a row index through its node and the manager.
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(fModel), &iter, p))
        row = rowForItem(VtOutlineModelNode(fModel, &iter));
    gtk_tree_path_free(p);
    return row;
}

bool LCocoaOutlineViewImpl::isRowsWindow(GdkWindow* window) const
{
    // True only for the window GTK draws the rows into, so presses on the header's window do not
    // count.
    return fTree && window && gtk_widget_get_realized(fTree)
        && window == gtk_tree_view_get_bin_window(GTK_TREE_VIEW(fTree));
}

// --- Changes of the tree.

void LCocoaOutlineViewImpl::noteNodeInserted(LCocoaTreeNode* node)
{
    if (!fTree || !fModel || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr || !node)
        return;
    GtkTreePath* p = VtOutlineModelPath(node);
    GtkTreeIter iter;
    VtOutlineModelIter(fModel, node, &iter);
    // GTK is told after the manager has added the node; the path and iter come from the node's
    // current place.
    gtk_tree_model_row_inserted(GTK_TREE_MODEL(fModel), p, &iter);
    gtk_tree_path_free(p);
    LCocoaTreeNode* parent = node->parentNode();
    LCocoaOutlineViewManager* m = outlineManager();
    // A parent that has just gained its first child (childCount 1) is toggled to having children
    // so GTK draws its expander. The root has no row of its own.
    if (parent && m && parent != m->rootNode() && parent->childCount() == 1) {
        GtkTreePath* pp = VtOutlineModelPath(parent);
        GtkTreeIter pi;
        VtOutlineModelIter(fModel, parent, &pi);
        gtk_tree_model_row_has_child_toggled(GTK_TREE_MODEL(fModel), pp, &pi);
        gtk_tree_path_free(pp);
        // A parent the manager had open shows its first child.
        if (parent->representedObject() && parent->representedObject()->expanded()
            && m->isNodeVisible(parent)) {
            // expand_row may also run rowExpanded, which reopens the open children below.
            GtkTreePath* ep = VtOutlineModelPath(parent);
            gtk_tree_view_expand_row(GTK_TREE_VIEW(fTree), ep, FALSE);
            gtk_tree_path_free(ep);
        }
    }
}

void LCocoaOutlineViewImpl::noteNodeRemoved(LCocoaTreeNode* parent, size_t index)
{
    if (!fTree || !fModel || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr || !parent)
        return;
    // The path is built from the parent's path plus the old index, since the node is no longer in
    // the tree.
    GtkTreePath* p = VtOutlineModelPath(parent);
    gtk_tree_path_append_index(p, int(index));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    g_signal_handlers_block_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    // Both the changed signal and SelectFunc are silenced while GTK drops the row, so GTK neither
    // reports the selection nor moves it to a neighbour.
    fFreezeSelection = true;
    gtk_tree_model_row_deleted(GTK_TREE_MODEL(fModel), p);
    fFreezeSelection = false;
    g_signal_handlers_unblock_by_func(
        selection, reinterpret_cast<gpointer>(&LCocoaOutlineGlue::SelectionChanged), this);
    gtk_tree_path_free(p);
    LCocoaOutlineViewManager* m = outlineManager();
    // A parent left without children loses its expander.
    if (m && parent != m->rootNode() && parent->isLeaf()) {
        GtkTreePath* pp = VtOutlineModelPath(parent);
        GtkTreeIter pi;
        VtOutlineModelIter(fModel, parent, &pi);
        gtk_tree_model_row_has_child_toggled(GTK_TREE_MODEL(fModel), pp, &pi);
        gtk_tree_path_free(pp);
    }
    // The row taken out is forgotten as part of the last selection when it is next compared.
    fLastSelectionStale = true;
}

void LCocoaOutlineViewImpl::noteRowChanged(LCocoaTreeNode* node)
{
    if (!fTree || !fModel || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr || !node)
        return;
    GtkTreePath* p = VtOutlineModelPath(node);
    GtkTreeIter iter;
    VtOutlineModelIter(fModel, node, &iter);
    // GTK redraws the row, calling the cell-data functions again.
    gtk_tree_model_row_changed(GTK_TREE_MODEL(fModel), p, &iter);
    gtk_tree_path_free(p);
}

void LCocoaOutlineViewImpl::noteChildrenReordered(LCocoaTreeNode*)
{
    // Sorting is followed by a reload.
}

// --- Columns.

int LCocoaOutlineViewImpl::columnWithIdentifier(const std::string& identifier) const
{
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i]->identifier == identifier)
            return int(i);
    return -1;
}

// The position of the column's identifier in the manager's column list, which can differ from the
// view order once columns have moved; -1 without a manager or match.
int LCocoaOutlineViewImpl::dataColumnOf(const LCocoaTableColumn& column) const
{
    LCocoaOutlineViewManager* m = outlineManager();
    if (!m)
        return -1;
    const auto& ids = m->columnIDs();
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == column.identifier)
            return int(i);
    return -1;
}

void LCocoaOutlineViewImpl::addTableColumn(const LCocoaTableColumn& column)
{
    // The record is copied into a heap object of its own so CellData pointers to it stay valid.
    // Copied GTK pointers are cleared so buildGtkColumn makes fresh ones.
    fColumns.push_back(std::make_unique<LCocoaTableColumn>(column));
    LCocoaTableColumn& c = *fColumns.back();
    c.gtkColumn = nullptr;
    c.textRenderer = c.imageRenderer = c.toggleRenderer = nullptr;
    if (fTree)
        buildGtkColumn(c);
}

void LCocoaOutlineViewImpl::buildGtkColumn(LCocoaTableColumn& c)
{
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    c.gtkColumn = column;
    // Fixed sizing: GTK takes the width applyColumnToGtk sets, and fixed-height mode needs this
    // sizing.
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    GtkWidget* label = gtk_label_new(c.title.c_str());
    // The header label is two points smaller than the system font.
    PangoFontDescription* small = SystemFont(-2);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_desc_new(small));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);
    pango_font_description_free(small);
    gtk_widget_show(label);
    gtk_tree_view_column_set_widget(column, label);
    // Alignment 1 is right and 2 is centre; any other value keeps GTK's default.
    if (c.alignment == 1)
        gtk_tree_view_column_set_alignment(column, 1.0f);
    else if (c.alignment == 2)
        gtk_tree_view_column_set_alignment(column, 0.5f);
    // The first column of a hierarchical view is the tree column; with _hasCheckboxes it also gets
    // a checkbox before its image and text.
    bool treeColumn = _hierarchical && fColumns.size() && fColumns.front().get() == &c;
    if (c.checkbox || (treeColumn && _hasCheckboxes)) {
        c.toggleRenderer = gtk_cell_renderer_toggle_new();
        // A 16-pixel-wide toggle with no padding.
        gtk_cell_renderer_set_fixed_size(c.toggleRenderer, 16, -1);
        gtk_cell_renderer_set_padding(c.toggleRenderer, 0, 0);
        gtk_tree_view_column_pack_start(column, c.toggleRenderer, FALSE);
        g_signal_connect(
            c.toggleRenderer, "toggled", G_CALLBACK(&LCocoaOutlineGlue::Toggled), this);
        // Each renderer gets its own CellData, which GTK frees together with the cell-data
        // function.
        gtk_tree_view_column_set_cell_data_func(column, c.toggleRenderer,
            &LCocoaOutlineGlue::CellFunc, new LCocoaOutlineGlue::CellData { this, &c },
            &LCocoaOutlineGlue::FreeCellData);
    }
    // Checkbox columns have only the toggle; the others get an image and a text renderer, and only
    // the text renderer expands into the spare width.
    if (!c.checkbox) {
        c.imageRenderer = gtk_cell_renderer_pixbuf_new();
        // A 26-pixel image slot, right-aligned against the text.
        gtk_cell_renderer_set_fixed_size(c.imageRenderer, 26, -1);
        gtk_cell_renderer_set_alignment(c.imageRenderer, 1.0f, 0.5f);
        gtk_tree_view_column_pack_start(column, c.imageRenderer, FALSE);
        gtk_tree_view_column_set_cell_data_func(column, c.imageRenderer,
            &LCocoaOutlineGlue::CellFunc, new LCocoaOutlineGlue::CellData { this, &c },
            &LCocoaOutlineGlue::FreeCellData);
        c.textRenderer = c.dropDown ? gtk_cell_renderer_combo_new() : gtk_cell_renderer_text_new();
        if (c.dropDown) {
            // The list is filled by the owner as it opens (an empty one until then).
            GtkListStore* empty = gtk_list_store_new(1, G_TYPE_STRING);
            g_object_set(
                c.textRenderer, "has-entry", FALSE, "model", empty, "text-column", 0, nullptr);
            g_object_unref(empty);
        }
        PangoFontDescription* font = SystemFont(-1);
        // Text is ellipsized in the middle, one point below the system font, and aligned like the
        // header.
        g_object_set(c.textRenderer, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, "font-desc", font,
            "xalign",
            c.alignment == 1       ? 1.0
                : c.alignment == 2 ? 0.5
                                   : 0.0,
            nullptr);
        pango_font_description_free(font);
        gtk_tree_view_column_pack_start(column, c.textRenderer, TRUE);
        // One CellData serves the text cell-data function and the three edit signals; GTK frees it
        // along with the cell-data function.
        auto* data = new LCocoaOutlineGlue::CellData { this, &c };
        gtk_tree_view_column_set_cell_data_func(column, c.textRenderer,
            &LCocoaOutlineGlue::CellFunc, data, &LCocoaOutlineGlue::FreeCellData);
        g_signal_connect(c.textRenderer, "edited", G_CALLBACK(&LCocoaOutlineGlue::Edited), data);
        g_signal_connect(c.textRenderer, "editing-started",
            G_CALLBACK(&LCocoaOutlineGlue::EditingStarted), data);
        g_signal_connect(c.textRenderer, "editing-canceled",
            G_CALLBACK(&LCocoaOutlineGlue::EditingCanceled), data);
    }
    g_signal_connect(column, "clicked", G_CALLBACK(&LCocoaOutlineGlue::HeaderClicked), this);
    applyColumnToGtk(c);
    // A separate CellData serves the width notification; it is freed when the handler's closure
    // goes.
    g_signal_connect_data(
        column, "notify::fixed-width", G_CALLBACK(&LCocoaOutlineGlue::FixedWidthChanged),
        new LCocoaOutlineGlue::CellData { this, &c },
        [](gpointer data, GClosure*) { LCocoaOutlineGlue::FreeCellData(data); }, GConnectFlags(0));
    // The column is appended last, then moved after the columns built before it in fColumns. When
    // B is built after A and C, position is 1 and B goes after A; position 0 moves a column to the
    // front (before is null).
    gtk_tree_view_append_column(GTK_TREE_VIEW(fTree), column);
    // Columns keep the view order.
    int position = 0;
    for (auto& other : fColumns) {
        if (other.get() == &c)
            break;
        if (other->gtkColumn)
            ++position;
    }
    GtkTreeViewColumn* before = nullptr;
    if (position > 0) {
        GList* cols = gtk_tree_view_get_columns(GTK_TREE_VIEW(fTree));
        before = static_cast<GtkTreeViewColumn*>(g_list_nth_data(cols, guint(position - 1)));
        g_list_free(cols);
    }
    gtk_tree_view_move_column_after(GTK_TREE_VIEW(fTree), column, before);
    // Header right clicks are caught on the column's button.
    if (GtkWidget* button = gtk_tree_view_column_get_button(column))
        g_signal_connect(
            button, "button-press-event", G_CALLBACK(&LCocoaOutlineGlue::HeaderButtonPress), this);
    // The tree column carries the expanders.
    if (treeColumn)
        gtk_tree_view_set_expander_column(GTK_TREE_VIEW(fTree), column);
}

namespace {

// The whole points GTK is given for a column's width.
int GtkColumnWidth(const LCocoaTableColumn& c)
{
    // At least the minimum and at least 1, rounded: width 0 with minimum 10.4 gives 10, and width
    // 0.3 with minimum 0 gives 1.
    return std::max(1, int(std::lround(std::max(c.width, c.minWidth))));
}

} // namespace

void LCocoaOutlineViewImpl::applyColumnToGtk(LCocoaTableColumn& c)
{
    if (!c.gtkColumn)
        return;
    const int width = GtkColumnWidth(c);
    gtk_tree_view_column_set_min_width(c.gtkColumn, int(std::lround(c.minWidth)));
    // A maximum of 100000 or more means no maximum, which GTK takes as -1.
    gtk_tree_view_column_set_max_width(
        c.gtkColumn, c.maxWidth >= 1e5 ? -1 : int(std::lround(c.maxWidth)));
    gtk_tree_view_column_set_fixed_width(c.gtkColumn, width);
    // The mask's bit of value 2 lets the user drag the column's edge. The bit of value 1 marks a
    // stretching column: trees let GTK expand it, and flat lists share width to it in
    // widthAllocated.
    gtk_tree_view_column_set_resizable(c.gtkColumn, (c.resizingMask & 2) != 0);
    gtk_tree_view_column_set_visible(c.gtkColumn, !c.hidden);
    gtk_tree_view_column_set_expand(c.gtkColumn, _hierarchical && (c.resizingMask & 1) != 0);
    gtk_tree_view_column_set_clickable(c.gtkColumn, _sortableHeader && !c.checkbox);
    // The header shows the label; the column's own title is what assistive technologies read
    // as the column's description.
    gtk_tree_view_column_set_title(c.gtkColumn, c.title.c_str());
    if (GtkWidget* label = gtk_tree_view_column_get_widget(c.gtkColumn))
        gtk_label_set_text(GTK_LABEL(label), c.title.c_str());
}

// A fixed width other than the one the column was given is the user's, dragged with the edge of
// the column's header: the column keeps it, so that it is what the owner reads and saves, and
// what later fitting starts from.
void LCocoaOutlineViewImpl::fixedWidthChanged(LCocoaTableColumn& c, int width)
{
    // Notifications for widths set by applyColumnToGtk equal GtkColumnWidth and are ignored, as
    // are widths below 1.
    if (width < 1 || width == GtkColumnWidth(c))
        return;
    // The dragged width stays within the column's limits: 500 with a maximum of 300 gives 300.
    c.width = std::min(std::max(double(width), c.minWidth), c.maxWidth);
}

// A list shares a change of its width among the columns that stretch, as a table whose columns
// resize uniformly with it: they take what the visible columns leave over or lack, each never
// below its minimum, so that the columns fit the visible width and none is pushed out of sight.
// Trees stretch their column through GTK.
void LCocoaOutlineViewImpl::widthAllocated(int width)
{
    // Runs once per new width. fFittedWidth also stops the allocation that the relayout below
    // triggers.
    if (_hierarchical || width <= 1 || width == fFittedWidth)
        return;
    fFittedWidth = width;
    double used = 0;
    std::vector<LCocoaTableColumn*> stretching;
    for (auto& c : fColumns) {
        if (c->hidden)
            continue;
        // Each visible column counts at its effective width, never less than its minimum.
        used += std::max(c->width, c->minWidth);
        if (c->resizingMask & 1)
            stretching.push_back(c.get());
    }
    if (stretching.empty())
        return;
    // The surplus or shortfall per stretching column: width 500 with 420 used and 2 stretching
    // columns gives 40 each; width 380 gives -20 each.
    double share = (width - used) / double(stretching.size());
    bool changed = false;
    for (LCocoaTableColumn* c : stretching) {
        // Each stretching column moves by the share but stays within its limits; what one column
        // cannot take is not passed to the others. A 60-point column with minimum 50 and a share
        // of -20 becomes 50.
        double fitted
            = std::min(std::max(std::max(c->width, c->minWidth) + share, c->minWidth), c->maxWidth);
        // Changes that vanish after rounding to whole points are skipped.
        if (std::lround(fitted) == std::lround(c->width))
            continue;
        c->width = fitted;
        applyColumnToGtk(*c);
        changed = true;
    }
    // GTK lets go of a resize asked for while it allocates: the columns are laid out again at
    // once, in the same place.
    if (changed && gtk_widget_get_realized(fTree)) {
        // The same allocation is re-applied after the sizes are requested again. The nested
        // widthAllocated returns at once because the width equals fFittedWidth.
        GtkAllocation a;
        gtk_widget_get_allocation(fTree, &a);
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_width(fTree, &minimum, &natural);
        gtk_widget_get_preferred_height_for_width(fTree, a.width, &minimum, &natural);
        gtk_widget_size_allocate(fTree, &a);
    }
}

// GTK draws a tree view's header only when the header's own window is drawn: drawn whole in one
// pass (a picture of the window, or any drawing outside an expose), the header is still clipped
// to the rows and stays empty. The header buttons are drawn here in that case.
void LCocoaOutlineViewImpl::drawHeaderOfWholeView(cairo_t* cr)
{
    if (!fTree || !gtk_tree_view_get_headers_visible(GTK_TREE_VIEW(fTree)))
        return;
    GdkWindow* rows = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(fTree));
    // Nothing is added unless the rows' window is part of this drawing.
    if (!rows || !gtk_cairo_should_draw_window(cr, rows))
        return;
    for (auto& c : fColumns) {
        GtkWidget* button = c->gtkColumn ? gtk_tree_view_column_get_button(c->gtkColumn) : nullptr;
        if (!button || c->hidden || !gtk_widget_is_drawable(button))
            continue;
        GdkWindow* header = gtk_widget_get_window(button);
        // Buttons are drawn here only when the cairo context also covers the header's own window,
        // as when the whole view is drawn at once. In an ordinary expose the loop stops at the
        // first button.
        if (!header || header == rows || !gtk_cairo_should_draw_window(cr, header))
            return;
        gtk_container_propagate_draw(GTK_CONTAINER(fTree), button, cr);
    }
}

void LCocoaOutlineViewImpl::moveColumn(int from, int to)
{
    if (from < 0 || to < 0 || size_t(from) >= fColumns.size() || size_t(to) >= fColumns.size()
        || from == to)
        return;
    // The record moves within fColumns (its address, and so its CellData pointers, stay
    // unchanged), and GTK's columns are then reordered to match: moving 0 to 2 in A, B, C gives B,
    // C, A.
    auto moved = std::move(fColumns[size_t(from)]);
    fColumns.erase(fColumns.begin() + from);
    fColumns.insert(fColumns.begin() + to, std::move(moved));
    if (!fTree)
        return;
    GtkTreeViewColumn* prev = nullptr;
    for (auto& c : fColumns) {
        if (!c->gtkColumn)
            continue;
        // Each built column is placed after the previous one, starting from the front.
        gtk_tree_view_move_column_after(GTK_TREE_VIEW(fTree), c->gtkColumn, prev);
        prev = c->gtkColumn;
    }
}

void LCocoaOutlineViewImpl::setColumnWidth(int viewColumn, double width)
{
    LCocoaTableColumn* c = tableColumn(viewColumn);
    if (!c)
        return;
    // Clamped before it reaches GTK: a width of 5 with minimum 20 becomes 20.
    c->width = std::min(std::max(width, c->minWidth), c->maxWidth);
    applyColumnToGtk(*c);
}

void LCocoaOutlineViewImpl::setColumnHidden(int viewColumn, bool hidden)
{
    if (LCocoaTableColumn* c = tableColumn(viewColumn)) {
        c->hidden = hidden;
        // The columns shown fit the width again as GTK lays them out.
        fFittedWidth = -1;
        applyColumnToGtk(*c);
    }
}

void LCocoaOutlineViewImpl::setColumnTitle(int viewColumn, const std::string& title)
{
    if (LCocoaTableColumn* c = tableColumn(viewColumn)) {
        c->title = title;
        applyColumnToGtk(*c);
    }
}

void LCocoaOutlineViewImpl::setColumnEditable(int viewColumn, bool editable)
{
    if (LCocoaTableColumn* c = tableColumn(viewColumn)) {
        c->editable = editable;
        // configureCell reads the flag at the next redraw.
        SetNeedsDisplay();
    }
}

void LCocoaOutlineViewImpl::setColumnDropDown(int viewColumn)
{
    LCocoaTableColumn* c = tableColumn(viewColumn);
    // Checkbox columns and columns that already drop down are left alone.
    if (!c || c->dropDown || c->checkbox)
        return;
    c->dropDown = true;
    if (!fTree || !c->gtkColumn)
        return;
    // The cells are made again with a drop-down renderer.
    gtk_tree_view_remove_column(GTK_TREE_VIEW(fTree), c->gtkColumn);
    // The old GTK column is gone, and its CellData go with it. buildGtkColumn makes a new column
    // with a combo renderer and moves it back to its place.
    c->gtkColumn = nullptr;
    c->textRenderer = c->imageRenderer = c->toggleRenderer = nullptr;
    buildGtkColumn(*c);
}

void LCocoaOutlineViewImpl::setSortDescriptor(const LCocoaSortDescriptor& descriptor)
{
    fSortDescriptor = descriptor;
    updateSortIndicators();
    // Only a valid descriptor asks the manager to sort; an invalid one just clears the indicators.
    if (descriptor.valid)
        if (LCocoaOutlineViewManager* m = outlineManager())
            m->outlineViewSortDescriptorsDidChange();
}

void LCocoaOutlineViewImpl::updateSortIndicators()
{
    for (auto& c : fColumns) {
        if (!c->gtkColumn)
            continue;
        // A column shows the indicator only while headers sort and the descriptor's key equals its
        // identifier.
        bool sorted
            = _sortableHeader && fSortDescriptor.valid && fSortDescriptor.key == c->identifier;
        gtk_tree_view_column_set_sort_indicator(c->gtkColumn, sorted);
        if (sorted)
            gtk_tree_view_column_set_sort_order(
                c->gtkColumn, fSortDescriptor.ascending ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
    }
}

void LCocoaOutlineViewImpl::headerClicked(GtkTreeViewColumn* column)
{
    if (!_sortableHeader)
        return;
    for (auto& c : fColumns) {
        if (c->gtkColumn != column || c->checkbox)
            continue;
        LCocoaSortDescriptor d;
        d.valid = true;
        d.key = c->identifier;
        // A second click on the sorted column reverses the order; a click on another column starts
        // with that column's own default direction.
        if (fSortDescriptor.valid && fSortDescriptor.key == c->identifier)
            d.ascending = !fSortDescriptor.ascending;
        else
            d.ascending = c->sortAscending;
        setSortDescriptor(d);
        return;
    }
}

// --- Cells.

void LCocoaOutlineViewImpl::configureCell(
    LCocoaTableColumn& c, LCocoaTreeNode* node, GtkCellRenderer* renderer)
{
    LCocoaOutlineViewRowModel* row = node->representedObject();
    LCocoaOutlineViewManager* m = outlineManager();
    if (!row || !m)
        return;
    // The checkbox can be clicked only while the view is enabled.
    if (c.toggleRenderer)
        g_object_set(
            c.toggleRenderer, "active", row->checkboxState(), "activatable", IsEnabled(), nullptr);
    LCocoaOutlineViewItemModel* item = row->getColumnItem(c.identifier);
    if (c.imageRenderer && renderer == c.imageRenderer) {
        // The image slot is shown only when the item can have an image and the manager has images.
        // Otherwise the renderer is hidden and leaves no empty slot.
        bool area = item && item->canShowImage() && m->imageCount() > 0;
        cairo_surface_t* image = nullptr;
        if (area) {
            image = item->image();
            // Selected rows show the item's selected image when it has one.
            if (item->selectedImage() && fTree) {
                GtkTreePath* p = VtOutlineModelPath(node);
                if (gtk_tree_selection_path_is_selected(
                        gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree)), p))
                    image = item->selectedImage();
                gtk_tree_path_free(p);
            }
        }
        g_object_set(c.imageRenderer, "visible", area, "surface", image, nullptr);
    }
    if (c.textRenderer && renderer == c.textRenderer) {
        const char* text = item && item->hasText() ? item->text().c_str() : "";
        // A cell shows at most a few thousand bytes of a long text (the store keeps it whole):
        // laying out a megabyte for every drawing would stall the list.
        std::string shown;
        constexpr size_t kShown = 4096;
        // Longer text is cut at the start of the UTF-8 character before byte 4096, so no character
        // is split, and an ellipsis is appended: an ASCII text of 10000 bytes shows 4095 bytes.
        // shown outlives the g_object_set below, which copies it.
        if (item && item->text().size() > kShown) {
            const char* end = g_utf8_find_prev_char(text, text + kShown);
            shown.assign(text, end ? size_t(end - text) : 0);
            shown += "\u2026";
            text = shown.c_str();
        }
        // Drop-down columns are editable whenever the view is enabled; text columns also need both
        // the view's and the column's editable flag.
        bool editable = (c.dropDown || (_editable && c.editable)) && IsEnabled();
        g_object_set(
            c.textRenderer, "text", text, "editable", editable, "sensitive", IsEnabled(), nullptr);
    }
}

void LCocoaOutlineViewImpl::checkToggled(const char* pathText)
{
    GtkTreePath* p = gtk_tree_path_new_from_string(pathText);
    GtkTreeIter iter;
    LCocoaTreeNode* node = nullptr;
    if (p && fModel && gtk_tree_model_get_iter(GTK_TREE_MODEL(fModel), &iter, p))
        node = VtOutlineModelNode(fModel, &iter);
    if (p)
        gtk_tree_path_free(p);
    LCocoaOutlineViewManager* m = outlineManager();
    // Clicks reaching a disabled view are ignored.
    if (!node || !node->representedObject() || !m || !IsEnabled())
        return;
    LUiRef<LView> hold(this);
    // The state is flipped in the row model, then the row is redrawn and the manager is told.
    node->representedObject()->setCheckboxState(!node->representedObject()->checkboxState());
    noteRowChanged(node);
    m->handleCheckboxClick();
}

void LCocoaOutlineViewImpl::cellEditingStarted(
    LCocoaTableColumn* column, GtkCellEditable* editable, const char* pathText)
{
    // Recorded so endEditing can finish the edit from outside.
    fEditing = true;
    fEditable = editable;
    GtkTreePath* p = gtk_tree_path_new_from_string(pathText);
    GtkTreeIter iter;
    LCocoaTreeNode* node = nullptr;
    if (p && fModel && gtk_tree_model_get_iter(GTK_TREE_MODEL(fModel), &iter, p))
        node = VtOutlineModelNode(fModel, &iter);
    if (p)
        gtk_tree_path_free(p);
    LUiRef<LView> hold(this);
    // A drop-down's list is filled afresh each time it opens, and the items are kept so that the
    // chosen index can be found later.
    if (column->dropDown && GTK_IS_COMBO_BOX(editable)) {
        // The owner fills the list as it opens.
        fDropDownItems.clear();
        dropDownOpening(rowForItem(node), dataColumnOf(*column), fDropDownItems);
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        for (const std::string& item : fDropDownItems) {
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            gtk_list_store_set(store, &it, 0, LMacNSStringFromString(item.c_str()).c_str(), -1);
        }
        gtk_combo_box_set_model(GTK_COMBO_BOX(editable), GTK_TREE_MODEL(store));
        // The combo box keeps its own reference to the store.
        g_object_unref(store);
        return;
    }
    // Text cells tell the manager that editing began, giving the data column rather than the view
    // column.
    if (LCocoaOutlineViewManager* m = outlineManager())
        m->handleBeginEditing(node, dataColumnOf(*column));
}

void LCocoaOutlineViewImpl::cellEdited(
    LCocoaTableColumn* column, const char* pathText, const char* text)
{
    fEditing = false;
    fEditable = nullptr;
    GtkTreePath* p = gtk_tree_path_new_from_string(pathText);
    GtkTreeIter iter;
    LCocoaTreeNode* node = nullptr;
    if (p && fModel && gtk_tree_model_get_iter(GTK_TREE_MODEL(fModel), &iter, p))
        node = VtOutlineModelNode(fModel, &iter);
    if (p)
        gtk_tree_path_free(p);
    LUiRef<LView> hold(this);
    // The chosen text is matched back to the list last offered; text not in the list gives -1, and
    // with duplicate entries the last match wins. The row's text is updated before the owner hears
    // of the choice.
    if (column->dropDown) {
        int item = -1;
        for (size_t i = 0; i < fDropDownItems.size(); ++i)
            if (text && fDropDownItems[i] == text)
                item = int(i);
        LCocoaOutlineViewManager* m = outlineManager();
        if (node && m && node->representedObject()) {
            int data = dataColumnOf(*column);
            // The column's item takes the text; failing that, a list row model stores it under the
            // column identifier.
            if (auto* item = node->representedObject()->getColumnItem(column->identifier))
                item->setText(text ? text : "");
            else if (data >= 0)
                if (auto* row = dynamic_cast<LCocoaListViewRowModel*>(node->representedObject()))
                    row->setText(text ? text : "", column->identifier);
            noteRowChanged(node);
        }
        dropDownChosen(rowForItem(node), dataColumnOf(*column), item, text ? text : "");
        return;
    }
    // Text cells end editing through the manager; a null text becomes empty.
    if (LCocoaOutlineViewManager* m = outlineManager())
        m->handleEndEditing(node, dataColumnOf(*column), text ? text : "");
}

void LCocoaOutlineViewImpl::endEditing()
{
    if (!fEditing || !fEditable)
        return;
    GtkCellEditable* editable = fEditable;
    // The reference keeps the editable alive through editing_done and remove_widget, whose
    // handlers may release GTK's own reference. fEditable is already cleared, so handlers running
    // in between see no edit.
    g_object_ref(editable);
    fEditable = nullptr;
    gtk_cell_editable_editing_done(editable);
    gtk_cell_editable_remove_widget(editable);
    g_object_unref(editable);
    fEditing = false;
}

void LCocoaOutlineViewImpl::editItem(int row, int viewColumn)
{
    LCocoaTreeNode* node = itemAtRow(row);
    LCocoaTableColumn* c = tableColumn(viewColumn);
    if (!node || !c || !c->gtkColumn || !c->textRenderer || !fTree
        || gtk_tree_view_get_model(GTK_TREE_VIEW(fTree)) == nullptr)
        return;
    // Forces the column editable, then starts the edit by placing the cursor on the text cell with
    // start_editing TRUE.
    c->editable = true;
    GtkTreePath* p = VtOutlineModelPath(node);
    gtk_widget_grab_focus(fTree);
    gtk_tree_view_set_cursor_on_cell(GTK_TREE_VIEW(fTree), p, c->gtkColumn, c->textRenderer, TRUE);
    gtk_tree_path_free(p);
}

void LCocoaOutlineViewImpl::focusGained()
{
    // Tells the owner through its focus command.
    LCocoaView::sendCommandWithKey(this, &keyCmdTVFocusSet, pWindow);
}

bool LCocoaOutlineViewImpl::rowsButtonPress(GdkEventButton* event)
{
    // A first- or third-button press first takes the focus away from other edit controls.
    if (event->type == GDK_BUTTON_PRESS && (event->button == 1 || event->button == 3))
        LCocoaView::loseEditControlFocus(this);
    if (event->type == GDK_BUTTON_PRESS && event->button == 3 && isRowsWindow(event->window)) {
        // The owner's right-click command first; GTK has the click only when none was delivered.
        if (LCocoaView::getCommandId(this, &keyCmdCtrlRightClick) >= 0
            && LCocoaView::sendCommandWithKey(this, &keyCmdCtrlRightClick, pWindow))
            return true;
        // When no command is delivered, FALSE lets GTK handle the right click.
        return false;
    }
    // Only a first-button press in the rows of an enabled, editable view can start an edit here.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || !_editable || !IsEnabled()
        || !isRowsWindow(event->window))
        return false;
    GtkTreePath* p = nullptr;
    GtkTreeViewColumn* column = nullptr;
    if (!gtk_tree_view_get_path_at_pos(
            GTK_TREE_VIEW(fTree), int(event->x), int(event->y), &p, &column, nullptr, nullptr))
        return false;
    LCocoaTableColumn* hit = nullptr;
    // Only text columns marked editable count; drop-downs are left to GTK.
    for (auto& c : fColumns)
        if (c->gtkColumn == column && c->textRenderer && c->editable && !c->dropDown)
            hit = c.get();
    bool handled = false;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(fTree));
    // A press on an editable cell of a row that is already selected is left to GTK.
    if (hit && !gtk_tree_selection_path_is_selected(selection, p)) {
        // An editable cell of an unselected row: that row alone is selected, and edited.
        GtkTreeIter iter;
        if (gtk_tree_model_get_iter(GTK_TREE_MODEL(fModel), &iter, p)) {
            int row = rowForItem(VtOutlineModelNode(fModel, &iter));
            // The row is selected alone and reported through selectRowIndexes before editing
            // starts.
            selectRowIndexes({ row }, false);
        }
        gtk_widget_grab_focus(fTree);
        gtk_tree_view_set_cursor_on_cell(
            GTK_TREE_VIEW(fTree), p, hit->gtkColumn, hit->textRenderer, TRUE);
        handled = true;
    }
    gtk_tree_path_free(p);
    // TRUE stops GTK's own handling of the press, which would otherwise change the selection
    // again.
    return handled;
}

// --- Placeholder and background picture.

void LCocoaOutlineViewImpl::setDefaultText(const char* text)
{
    // Stored converted and redrawn; a null text clears the placeholder.
    _defaultText = text ? std::string(LMacNSStringFromString(text).c_str()) : std::string();
    SetNeedsDisplay();
    if (fTree)
        gtk_widget_queue_draw(fTree);
}

void LCocoaOutlineViewImpl::setBackgroundImage(cairo_surface_t* image)
{
    // Held by an LCocoaImageRef for as long as it is set.
    fBackgroundImage = LCocoaImageRef(image);
    if (fTree)
        gtk_widget_queue_draw(fTree);
}

void LCocoaOutlineViewImpl::drawOverlay(cairo_t* cr)
{
    if (!fTree)
        return;
    GtkAllocation alloc;
    gtk_widget_get_allocation(fTree, &alloc);
    int binX = 0, binY = 0;
    // The rows' origin in widget coordinates, so the placeholder sits 20 points below the header.
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(fTree), 0, 0, &binX, &binY);
    // The placeholder appears only in an empty view that has text: one point above the system
    // font, grey, centred horizontally. A 200-wide text in a 400-wide view starts at x 100.
    if (numberOfRows() == 0 && !_defaultText.empty()) {
        PangoLayout* layout = gtk_widget_create_pango_layout(fTree, _defaultText.c_str());
        PangoFontDescription* font = SystemFont(+1);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0x55 / 255.0, 0x55 / 255.0, 0x55 / 255.0);
        cairo_move_to(cr, (alloc.width - w) * 0.5, binY + 20);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }
    if (cairo_surface_t* image = fBackgroundImage.get()) {
        double sx = 1, sy = 1;
        // The device scale turns pixels into points: a 200-pixel image at scale 2 is 100 points
        // wide.
        cairo_surface_get_device_scale(image, &sx, &sy);
        double iw = cairo_image_surface_get_width(image) / sx;
        double ih = cairo_image_surface_get_height(image) / sy;
        cairo_save(cr);
        // The picture sits in the bottom-right corner at 60% opacity.
        cairo_set_source_surface(cr, image, alloc.width - iw, alloc.height - ih);
        cairo_paint_with_alpha(cr, 0.6);
        cairo_restore(cr);
    }
}
