// The fonts a surface's texts were drawn with, kept referenced for as long as the surface lives:
// what the surface holds of its texts (a recording's commands, the page a print document has not
// written out yet) can then be let go of on any thread without the text lock (TextLock.h), since
// none of its fonts is let go of for the last time there. The kept fonts go when the surface is
// destroyed, under the text lock; the surface is destroyed by a thread that may take it.
//
// The text layer notes the fonts of each text it draws (NoteFontOfText). Where a text's font
// cannot be told (a glyph the font lacks, drawn by Pango as a box with a font of its own) the
// surface's fonts are not all kept, and what it holds is let go of under the text lock.
//
// cairo.
#pragma once

#include <cairo.h>

namespace platform::system {

// From now on the fonts of the texts drawn onto the surface are kept (see above).
void KeepFontsOfTexts(cairo_surface_t* surface);
// Whether the surface keeps the fonts of the texts drawn onto it, all of them since
// KeepFontsOfTexts: what it holds can be let go of without the text lock.
bool FontsOfTextsKept(cairo_surface_t* surface);

// Destroys the surface: what it holds is let go of without the text lock when it kept its texts'
// fonts, all of them, else under the lock.
void DestroyKeepingFonts(cairo_surface_t* surface);
// Lets go of the page a page description surface (PDF, PostScript, SVG) holds unwritten, as
// DestroyKeepingFonts does: its end then writes no such page. Nothing for a finished surface.
void ClearPageKeepingFonts(cairo_surface_t* surface);

// For the text layer, the text lock held. Whether the context draws onto a surface that keeps its
// texts' fonts.
bool KeepsFontsOfTexts(cairo_t* cr);
// A text was drawn onto the context, as it is now, with the font Pango set for it; null when a
// font of the text cannot be told.
void NoteFontOfText(cairo_t* cr, cairo_scaled_font_t* font);

} // namespace platform::system
