/*
 * Tells a surface that keeps fonts (KeptFonts.h) which fonts drew text on it. NoteDrawnFonts walks
 * a layout's lines and runs and hands each run's font and glyphs to NoteDrawnFont. NoteDrawnFont
 * notes the font's cairo scaled font and, once, a null entry when any glyph was missing.
 */
#include "platform/text/DrawnFonts.h"

#include "platform/system/KeptFonts.h"

#include <pango/pangocairo.h>

namespace platform::text {

void NoteDrawnFont(cairo_t* cr, PangoFont* font, const PangoGlyphString* glyphs)
{
    if (!font || !platform::system::KeepsFontsOfTexts(cr))
        return;
    // A font that is not a cairo font is noted as null, the same entry a missing glyph's box gets.
    platform::system::NoteFontOfText(cr,
        PANGO_IS_CAIRO_FONT(font) ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font))
                                  : nullptr);
    // A glyph the font lacks is drawn as a box, in a font of Pango's own that cannot be told.
    for (int i = 0; glyphs && i < glyphs->num_glyphs; ++i) {
        const PangoGlyph glyph = glyphs->glyphs[i].glyph;
        // The first glyph with the unknown flag is enough, so the loop stops there.
        if (glyph != PANGO_GLYPH_EMPTY && (glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
            platform::system::NoteFontOfText(cr, nullptr);
            return;
        }
    }
}

void NoteDrawnFonts(cairo_t* cr, PangoLayout* layout)
{
    if (!layout || !platform::system::KeepsFontsOfTexts(cr))
        return;
    // Every line and every run of it is noted, whichever part of the layout was on the surface.
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next)
        for (GSList* r = static_cast<PangoLayoutLine*>(l->data)->runs; r; r = r->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(r->data);
            NoteDrawnFont(cr, run->item->analysis.font, run->glyphs);
        }
}

} // namespace platform::text
