// What a paint through an image costs a window, as at an expose of two views of different sizes
// (the canvas and a print's preview) one after the other: each painted through an image pass
// onto a window's surface (an X pixmap), filling all of it with opaque colour.
// - BM_TwoViewsThroughPasses: as the views paint (their passes told the paint covers them).
// - BM_TwoViewsThroughPassesCleared: the same paints in passes that clear their images first and
//   keep their alpha, as a view that leaves some of itself unpainted has.
// Aim: the covered passes take no longer than the cleared ones. Needs a display (xvfb-run).
#include "lfw/mac/LPaintContext.h"
#include "lfw/mac/LPaintImagePass.h"
#include "lfw/mac/LPaintSurface.h"

#include <benchmark/benchmark.h>
#include <cairo-xlib.h>

namespace {

struct View {
    int width, height;
    Pixmap pixmap = 0;
    cairo_surface_t* surface = nullptr;
};

void PaintTwoViews(benchmark::State& state, LPaintImagePass::Covered covered)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    const int screen = DefaultScreen(display);
    View views[2] = { { 1000, 700 }, { 760, 900 } };
    for (View& v : views) {
        v.pixmap = XCreatePixmap(display, RootWindow(display, screen), unsigned(v.width),
            unsigned(v.height), unsigned(DefaultDepth(display, screen)));
        v.surface = cairo_xlib_surface_create(
            display, v.pixmap, DefaultVisual(display, screen), v.width, v.height);
    }
    for (auto _ : state) {
        for (View& v : views) {
            cairo_t* cr = cairo_create(v.surface);
            LPaintContext context(cr, v.width, v.height);
            context.mForScreen = true;
            {
                LPaintImagePass pass(context, covered);
                LPaintSurface::FillRectAA(context, LGuiColor(0xE600, 0xE600, 0xE600), 0, 0,
                    float(v.width), float(v.height));
                LPaintSurface::FillRectAA(context, LGuiColor(0xFFFF, 0xFFFF, 0xFFFF), 40, 40,
                    float(v.width - 80), float(v.height - 80));
            }
            cairo_destroy(cr);
        }
        XSync(display, False);
    }
    for (View& v : views) {
        cairo_surface_destroy(v.surface);
        XFreePixmap(display, v.pixmap);
    }
    XCloseDisplay(display);
}

void BM_TwoViewsThroughPasses(benchmark::State& state)
{
    PaintTwoViews(state, LPaintImagePass::Covered::kWhole);
}
BENCHMARK(BM_TwoViewsThroughPasses)->Unit(benchmark::kMillisecond);

void BM_TwoViewsThroughPassesCleared(benchmark::State& state)
{
    PaintTwoViews(state, LPaintImagePass::Covered::kPartly);
}
BENCHMARK(BM_TwoViewsThroughPassesCleared)->Unit(benchmark::kMillisecond);

} // namespace
