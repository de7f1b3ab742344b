#include "platform/system/KeptFonts.h"

#include "platform/system/TextLock.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace platform::system {

namespace {

// A font Pango set and the transform it drew under: cairo draws with the font made for both.
struct Drawn {
    cairo_scaled_font_t* font;
    double xx, yx, xy, yy;
    bool operator==(const Drawn& o) const
    {
        return font == o.font && xx == o.xx && yx == o.yx && xy == o.xy && yy == o.yy;
    }
};

struct DrawnHash {
    size_t operator()(const Drawn& d) const
    {
        size_t h = std::hash<const void*>()(d.font);
        for (double v : { d.xx, d.yx, d.xy, d.yy })
            h = h * 31 + std::hash<double>()(v);
        return h;
    }
};

struct Kept {
    // Pango's fonts are held too: one let go of could come back at the same address.
    std::unordered_map<Drawn, cairo_scaled_font_t*, DrawnHash> drawn;
    std::unordered_set<cairo_scaled_font_t*> fonts;
    bool whole = true;
};

const cairo_user_data_key_t kKeptKey = {};

void Release(void* data)
{
    auto* kept = static_cast<Kept*>(data);
    TextLock lock;
    for (const auto& entry : kept->drawn)
        cairo_scaled_font_destroy(entry.first.font);
    for (cairo_scaled_font_t* font : kept->fonts)
        cairo_scaled_font_destroy(font);
    delete kept;
}

Kept* KeptOf(cairo_surface_t* surface)
{
    return surface ? static_cast<Kept*>(cairo_surface_get_user_data(surface, &kKeptKey)) : nullptr;
}

} // namespace

void KeepFontsOfTexts(cairo_surface_t* surface)
{
    if (!surface || KeptOf(surface))
        return;
    auto* kept = new Kept;
    if (cairo_surface_set_user_data(surface, &kKeptKey, kept, Release) != CAIRO_STATUS_SUCCESS)
        delete kept;
}

bool FontsOfTextsKept(cairo_surface_t* surface)
{
    const Kept* kept = KeptOf(surface);
    return kept && kept->whole;
}

void DestroyKeepingFonts(cairo_surface_t* surface)
{
    if (FontsOfTextsKept(surface)) {
        // Its fonts go last, with the surface, under the lock (Release).
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return;
    }
    TextLock lock;
    cairo_surface_destroy(surface);
}

void ClearPageKeepingFonts(cairo_surface_t* surface)
{
    // Cleared whole, the page's drawing is dropped, not recorded over.
    auto clear = [surface] {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
    };
    if (FontsOfTextsKept(surface)) {
        clear();
        return;
    }
    TextLock lock;
    clear();
}

bool KeepsFontsOfTexts(cairo_t* cr)
{
    return cr && KeptOf(cairo_get_target(cr));
}

void NoteFontOfText(cairo_t* cr, cairo_scaled_font_t* font)
{
    if (!cr)
        return;
    cairo_surface_t* target = cairo_get_target(cr);
    Kept* kept = KeptOf(target);
    if (!kept)
        return;
    if (!font || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        kept->whole = false;
        return;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const Drawn drawn { font, m.xx, m.yx, m.xy, m.yy };
    // Inside a group the font is made for the group's surface: looked up each time.
    const bool grouped = cairo_get_group_target(cr) != target;
    if (!grouped && kept->drawn.count(drawn))
        return;
    // The font cairo draws the text with, as it made it when Pango drew: for Pango's font, the
    // context's transform and the options of the surface.
    cairo_save(cr);
    cairo_set_scaled_font(cr, font);
    cairo_scaled_font_t* used = cairo_get_scaled_font(cr);
    const bool made = cairo_scaled_font_status(used) == CAIRO_STATUS_SUCCESS;
    if (!made)
        kept->whole = false;
    else if (kept->fonts.insert(used).second)
        cairo_scaled_font_reference(used);
    cairo_restore(cr);
    if (made && !grouped)
        kept->drawn.emplace(
            Drawn { cairo_scaled_font_reference(font), m.xx, m.yx, m.xy, m.yy }, used);
}

} // namespace platform::system
