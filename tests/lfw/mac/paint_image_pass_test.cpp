// Paints through an image onto a window's surface (an X pixmap of the test's display), as the
// canvas and the print's preview paint at an expose: views of two sizes in turn, each pass's
// pixels landing exactly where they were drawn, also at twice the pixels (GDK_SCALE=2), and a
// view that leaves some of itself unpainted showing what the window had there before.
#include "lfw/mac/LPaintContext.h"
#include "lfw/mac/LPaintImagePass.h"
#include "lfw/mac/LPaintSurface.h"

#include <gtest/gtest.h>

#include <cairo-xlib.h>
#include <cstdint>

namespace {

using Covered = LPaintImagePass::Covered;

class PaintImagePass : public ::testing::Test {
protected:
    struct View {
        int width = 0, height = 0;
        Pixmap pixmap = 0;
        cairo_surface_t* surface = nullptr;
    };

    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no display";
    }
    void TearDown() override
    {
        for (View& v : views) {
            if (v.surface)
                cairo_surface_destroy(v.surface);
            if (v.pixmap)
                XFreePixmap(display, v.pixmap);
        }
        if (display)
            XCloseDisplay(display);
    }

    // A window's surface of width x height device pixels, shown at scale.
    View& Make(int index, int width, int height, double scale = 1)
    {
        const int screen = DefaultScreen(display);
        View& v = views[index];
        v.width = width;
        v.height = height;
        v.pixmap = XCreatePixmap(display, RootWindow(display, screen), unsigned(width),
            unsigned(height), unsigned(DefaultDepth(display, screen)));
        v.surface = cairo_xlib_surface_create(
            display, v.pixmap, DefaultVisual(display, screen), width, height);
        cairo_surface_set_device_scale(v.surface, scale, scale);
        return v;
    }

    // One paint of the view through a pass: the colour over the whole view (when ground), then a
    // white square of 4 x 4 units at 2, 2.
    static void Paint(View& v, Covered covered, const LGuiColor* ground)
    {
        double sx = 1, sy = 1;
        cairo_surface_get_device_scale(v.surface, &sx, &sy);
        const double w = v.width / sx, h = v.height / sy;
        cairo_t* cr = cairo_create(v.surface);
        {
            LPaintContext context(cr, w, h);
            context.mForScreen = true;
            LPaintImagePass pass(context, covered);
            EXPECT_TRUE(pass.IsActive());
            if (ground)
                LPaintSurface::FillRectAA(context, *ground, 0, 0, float(w), float(h));
            LPaintSurface::FillRectAA(context, LGuiColor::FromRGB8(255, 255, 255), 2, 2, 4, 4);
        }
        cairo_destroy(cr);
    }

    // The view's device pixels as 0xRRGGBB, row after row.
    static std::vector<uint32_t> Pixels(View& v)
    {
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, v.width, v.height);
        cairo_t* cr = cairo_create(copy);
        cairo_surface_set_device_scale(v.surface, 1, 1);
        cairo_set_source_surface(cr, v.surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(copy);
        std::vector<uint32_t> pixels;
        const unsigned char* data = cairo_image_surface_get_data(copy);
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x)
                pixels.push_back(reinterpret_cast<const uint32_t*>(
                                     data + y * cairo_image_surface_get_stride(copy))[x]
                    & 0xFFFFFF);
        cairo_surface_destroy(copy);
        return pixels;
    }

    // Where the white square of Paint lies at scale s in a view width device pixels wide.
    static bool InSquare(int i, int width, int s)
    {
        const int x = i % width, y = i / width;
        return x >= 2 * s && x < 6 * s && y >= 2 * s && y < 6 * s;
    }

    Display* display = nullptr;
    View views[2];
};

} // namespace

TEST_F(PaintImagePass, ViewsOfTwoSizesInTurnLandExactlyAndUnpaintedPixelsStay)
{
    View& a = Make(0, 40, 30);
    View& b = Make(1, 24, 50);
    const LGuiColor red = LGuiColor::FromRGB8(255, 0, 0), blue = LGuiColor::FromRGB8(0, 0, 255),
                    green = LGuiColor::FromRGB8(0, 255, 0);
    // Each in turn, twice, as at two exposes: the second paint of each reuses an image.
    Paint(a, Covered::kWhole, &red);
    Paint(b, Covered::kWhole, &blue);
    Paint(a, Covered::kWhole, &green);
    Paint(b, Covered::kWhole, &red);
    const std::vector<uint32_t> pa = Pixels(a), pb = Pixels(b);
    for (size_t i = 0; i < pa.size(); ++i)
        ASSERT_EQ(pa[i], InSquare(int(i), a.width, 1) ? 0xFFFFFFu : 0x00FF00u) << i;
    for (size_t i = 0; i < pb.size(); ++i)
        ASSERT_EQ(pb[i], InSquare(int(i), b.width, 1) ? 0xFFFFFFu : 0xFF0000u) << i;

    // A paint of the square alone: the rest of the view stays as the window had it (green), not
    // what an image of the same size held from an earlier paint, of either kind.
    Paint(b, Covered::kPartly, &blue);
    cairo_t* cr = cairo_create(b.surface);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    Paint(b, Covered::kPartly, nullptr);
    const std::vector<uint32_t> partly = Pixels(b);
    for (size_t i = 0; i < partly.size(); ++i)
        ASSERT_EQ(partly[i], InSquare(int(i), b.width, 1) ? 0xFFFFFFu : 0x00FF00u) << i;
}

TEST_F(PaintImagePass, AtTwiceThePixelsEveryDevicePixelIsCovered)
{
    View& v = Make(0, 64, 48, 2);
    const LGuiColor grey = LGuiColor::FromRGB8(0xE6, 0xE6, 0xE6);
    Paint(v, Covered::kWhole, &grey);
    Paint(v, Covered::kWhole, &grey);
    const std::vector<uint32_t> pixels = Pixels(v);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], InSquare(int(i), v.width, 2) ? 0xFFFFFFu : 0xE6E6E6u) << i;
}
