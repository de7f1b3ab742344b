// The fonts of the texts drawn onto a surface that keeps them (platform/system/KeptFonts.h),
// noted as the texts are drawn, with the text lock held. Nothing is done for other surfaces.
#pragma once

typedef struct _cairo cairo_t;
typedef struct _PangoFont PangoFont;
typedef struct _PangoGlyphString PangoGlyphString;
typedef struct _PangoLayout PangoLayout;

namespace platform::text {

// The layout's lines were drawn onto the context as it is now.
void NoteDrawnFonts(cairo_t* cr, PangoLayout* layout);
// The glyphs were drawn in the font onto the context as it is now.
void NoteDrawnFont(cairo_t* cr, PangoFont* font, const PangoGlyphString* glyphs);

} // namespace platform::text
