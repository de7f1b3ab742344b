#include "lfw/mac/LPaintImagePass.h"

#include "lfw/mac/LPaintContext.h"

#include <cmath>
#include <sys/mman.h>

namespace {

// The pixels of a pass over a window, mapped apart and left out of the copies of the process
// (fork): a copy, made to write out a print, never paints on the screen, and while it shared
// them each clear of a kept image below copied them page by page (the first paint after the
// copy was made took a second on a loaded machine). A plain image where no mapping is had.
cairo_surface_t* WindowImage(cairo_format_t format, int width, int height)
{
    const int stride = cairo_format_stride_for_width(format, width);
    const size_t size = size_t(stride) * size_t(height);
    void* pixels = stride > 0
        ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
        : MAP_FAILED;
    if (pixels == MAP_FAILED)
        return cairo_image_surface_create(format, width, height);
    madvise(pixels, size, MADV_DONTFORK);
    struct Mapping {
        void* at;
        size_t size;
    };
    static cairo_user_data_key_t key;
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pixels), format, width, height, stride);
    auto* mapping = new Mapping { pixels, size };
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(image, &key, mapping,
               [](void* data) {
                   auto* m = static_cast<Mapping*>(data);
                   munmap(m->at, m->size);
                   delete m;
               })
            != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        munmap(pixels, size);
        delete mapping;
        return cairo_image_surface_create(format, width, height);
    }
    return image;
}

// The images of the last passes over windows on this thread, kept for the next ones of the same
// size and kind: a new image at every paint is memory freshly mapped, which the system zeroes
// and the machine backs anew at its first touch, and on a loaded machine that cost most of a
// canvas's repaint (tens of ms for every expose). Several are kept, the latest first: views of
// different sizes (the canvas and a print's preview) repaint in turn at every expose, and one
// alone was never the size asked for.
constexpr int kKeptImages = 4;
struct KeptImages {
    cairo_surface_t* images[kKeptImages] = {};
    KeptImages() = default;
    KeptImages(const KeptImages&) = delete;
    KeptImages& operator=(const KeptImages&) = delete;
    ~KeptImages()
    {
        for (cairo_surface_t* image : images)
            if (image)
                cairo_surface_destroy(image);
    }
};
thread_local KeptImages tKept;

// An image of the size for a pass over the target: one kept when the target is a window's and
// one of the size and kind is at hand, else a new one. A kept image is cleared unless it has no
// alpha (its painter covers it whole).
cairo_surface_t* ImageFor(cairo_surface_t* target, cairo_format_t format, int width, int height)
{
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB)
        return cairo_image_surface_create(format, width, height);
    for (cairo_surface_t*& kept : tKept.images) {
        if (!kept || cairo_image_surface_get_format(kept) != format
            || cairo_image_surface_get_width(kept) != width
            || cairo_image_surface_get_height(kept) != height)
            continue;
        cairo_surface_t* image = kept;
        kept = nullptr;
        cairo_surface_set_device_offset(image, 0, 0);
        cairo_surface_set_device_scale(image, 1, 1);
        if (format != CAIRO_FORMAT_RGB24) {
            cairo_t* clear = cairo_create(image);
            cairo_set_operator(clear, CAIRO_OPERATOR_CLEAR);
            cairo_paint(clear);
            cairo_destroy(clear);
        }
        return image;
    }
    return WindowImage(format, width, height);
}

// The image of a pass that ended: kept first when it was over a window's surface (the oldest
// kept going when all places are taken), else let go of.
void ImageDone(cairo_surface_t* target, cairo_surface_t* image)
{
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB) {
        cairo_surface_destroy(image);
        return;
    }
    cairo_surface_t*& oldest = tKept.images[kKeptImages - 1];
    if (oldest)
        cairo_surface_destroy(oldest);
    for (int i = kKeptImages - 1; i > 0; --i)
        tKept.images[i] = tKept.images[i - 1];
    tKept.images[0] = image;
}

} // namespace

LPaintImagePass::LPaintImagePass(LPaintContext& context, Covered covered)
    : fContext(context)
    , fTarget(context.GetPlatformContext())
{
    if (!fTarget || cairo_status(fTarget) != CAIRO_STATUS_SUCCESS
        || cairo_surface_get_type(cairo_get_target(fTarget)) == CAIRO_SURFACE_TYPE_IMAGE)
        return;
    // The part being repainted, in the target's units and then in its pixels.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_save(fTarget);
    cairo_identity_matrix(fTarget);
    cairo_clip_extents(fTarget, &x1, &y1, &x2, &y2);
    cairo_restore(fTarget);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(fTarget), &sx, &sy);
    const double left = std::floor(x1 * sx), top = std::floor(y1 * sy);
    const double width = std::ceil(x2 * sx) - left, height = std::ceil(y2 * sy) - top;
    if (!(width > 0 && height > 0) || width > 32767 || height > 32767)
        return;
    // What the painter covers whole is opaque: an image without alpha, put on the window as it
    // is (a copy, where the display would otherwise blend every pixel).
    cairo_surface_t* image = ImageFor(cairo_get_target(fTarget),
        covered == Covered::kWhole ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, int(width),
        int(height));
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    cairo_surface_set_device_scale(image, sx, sy);
    cairo_surface_set_device_offset(image, -left, -top);
    fImage = image;
    fImageContext = cairo_create(fImage);
    // The same transform and the same part: what is drawn lands on the same pixels.
    cairo_matrix_t m;
    cairo_get_matrix(fTarget, &m);
    cairo_rectangle(fImageContext, x1, y1, x2 - x1, y2 - y1);
    cairo_clip(fImageContext);
    cairo_set_matrix(fImageContext, &m);
    fContext.SetPlatformContext(fImageContext);
}

LPaintImagePass::~LPaintImagePass()
{
    if (!fImage)
        return;
    fContext.SetPlatformContext(fTarget);
    cairo_destroy(fImageContext);
    cairo_surface_flush(fImage);
    cairo_save(fTarget);
    cairo_identity_matrix(fTarget);
    cairo_set_source_surface(fTarget, fImage, 0, 0);
    cairo_paint(fTarget);
    cairo_restore(fTarget);
    ImageDone(cairo_get_target(fTarget), fImage);
}
