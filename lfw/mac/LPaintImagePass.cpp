#include "lfw/mac/LPaintImagePass.h"

#include "lfw/mac/LPaintContext.h"

#include <cmath>
#include <sys/mman.h>

namespace {

// The pixels of a pass over a window, mapped apart and left out of the copies of the process
// (fork): a copy, made to write out a print, never paints on the screen, and while it shared
// them each clear of the kept image below copied them page by page (the first paint after the
// copy was made took a second on a loaded machine). A plain image where no mapping is had.
cairo_surface_t* WindowImage(int width, int height)
{
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const size_t size = size_t(stride) * size_t(height);
    void* pixels = stride > 0
        ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
        : MAP_FAILED;
    if (pixels == MAP_FAILED)
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    madvise(pixels, size, MADV_DONTFORK);
    struct Mapping {
        void* at;
        size_t size;
    };
    static cairo_user_data_key_t key;
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, stride);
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
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    return image;
}

// The image of the last pass over a window on this thread, kept for the next one of the same
// size: a new image at every paint is memory freshly mapped, which the system zeroes and the
// machine backs anew at its first touch, and on a loaded machine that cost most of a canvas's
// repaint (tens of ms for every expose). Reused, it is cleared, which touches only memory at hand.
struct KeptImage {
    cairo_surface_t* image = nullptr;
    KeptImage() = default;
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;
    ~KeptImage()
    {
        if (image)
            cairo_surface_destroy(image);
    }
};
thread_local KeptImage tKept;

// An image of the size for a pass over the target: the one kept when the target is a window's
// and the size is the same, else a new one.
cairo_surface_t* ImageFor(cairo_surface_t* target, int width, int height)
{
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB)
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (tKept.image && cairo_image_surface_get_width(tKept.image) == width
        && cairo_image_surface_get_height(tKept.image) == height) {
        cairo_surface_t* image = tKept.image;
        tKept.image = nullptr;
        cairo_surface_set_device_offset(image, 0, 0);
        cairo_surface_set_device_scale(image, 1, 1);
        cairo_t* clear = cairo_create(image);
        cairo_set_operator(clear, CAIRO_OPERATOR_CLEAR);
        cairo_paint(clear);
        cairo_destroy(clear);
        return image;
    }
    return WindowImage(width, height);
}

// The image of a pass that ended: kept when it was over a window's surface, else let go of.
void ImageDone(cairo_surface_t* target, cairo_surface_t* image)
{
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB) {
        cairo_surface_destroy(image);
        return;
    }
    if (tKept.image)
        cairo_surface_destroy(tKept.image);
    tKept.image = image;
}

} // namespace

LPaintImagePass::LPaintImagePass(LPaintContext& context)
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
    cairo_surface_t* image = ImageFor(cairo_get_target(fTarget), int(width), int(height));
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
