/*
 * Exports a label layout page either as a one-page PDF or as a raster image. Both routes measure
 * the sheet with VTSheetBox and build a matrix with VTSheetTransform that scales millimetres into
 * device units, rotates by the page angle and moves the origin to the middle of the box. Each
 * paintable position is then clipped, placed and painted with its design's background and
 * overlays. The PDF job writes to a temporary file through LFileSave and keeps it only on success.
 * The image job paints into a white buffer and hands it to an image save process whose formats the
 * export vetoer limits.
 */
#include "app/VTExport.h"

#include "app/VTPaintTemplatesAndOverlays.h"
#include "lfw/gen/LFile.h"
#include "lfw/gen/LFileSave.h"
#include "lfw/graphics/LImageFile.h"
#include "lfw/mac/LGraphicsPath.h"
#include "lfw/mac/LImageBufferPainter.h"
#include "lfw/mac/LPaintSurface.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr double kPointsPerMm = 2.8346457;
constexpr const char* kPDFExportFailed = "PDF-export misslyckades. Kontrollera med målfilen.";

// Records the message on the process and returns the error result, so each failure path is one
// return statement.
LProcessResult Fail(LProcessInterface& process, const char* text)
{
    process.SetError(text);
    return LProcessResultError;
}

} // namespace

// ================================================================================================
// Sheet geometry
// ================================================================================================

void VTSheetBox(
    const VTLabelLayout* layout, const VTLabelLayoutPage& page, float& width, float& height)
{
    // The box stays 0 x 0 when there is no layout, when the medium is neither disc nor paper, or
    // when the disc's tray lookup fails.
    width = height = 0;
    if (layout && layout->printMedium == VTPrintMediumDisc) {
        if (VTPrinterTrayGet(layout->printerTray)) {
            const VTCDDVDTraySizeInfo& tray = VTPrinterTrayGetTraySize(layout->printerTray);
            width = tray.width;
            height = tray.height;
        }
    } else if (layout && layout->printMedium == VTPrintMediumPaper) {
        double w = 0, h = 0;
        LPaperSizeGetPhysicalDimensionsMm(layout->paperSize, w, h);
        width = float(w);
        height = float(h);
    }
    // The angle is rounded to whole quarter turns and the sides swap on odd counts. For example,
    // A4's 210 x 297 becomes 297 x 210 at 90° or 270°, stays as it is at 180°, and 89° rounds to
    // one turn.
    const long quarterTurns = std::lround(page.GetRotationAngle() / 90.0f);
    if (quarterTurns % 2 != 0)
        std::swap(width, height);
}

// Builds a row-vector matrix whose upper 2x2 is the rotation scaled by unitsPerMm and whose row 3
// is the translation. For example, unitsPerMm 10, a 100 x 50 mm box and angle 0 give a scale of 10
// and an offset of (500, 250), so the millimetre origin lands in the middle of the sheet.
LMatrix<float> VTSheetTransform(
    float angleDegrees, float boxWidth, float boxHeight, float unitsPerMm)
{
    float s = 0, c = 1;
    VTSinCosDegrees(angleDegrees, s, c);
    const float k = unitsPerMm;
    LMatrix<float> m;
    m.m[0][0] = k * c;
    m.m[0][1] = k * s;
    m.m[1][0] = -k * s;
    m.m[1][1] = k * c;
    m.m[3][0] = k * boxWidth / 2;
    m.m[3][1] = k * boxHeight / 2;
    return m;
}

// ================================================================================================
// PDF
// ================================================================================================

void VTExportPaintTemplatesAndOverlaysPDF(LPDFWriter& writer, VTProject& project,
    const VTLabelLayoutPage* page, bool paintOutlines, float outlineWidth)
{
    // Without a page nothing is drawn and the writer's graphics state is left untouched.
    if (!page)
        return;
    LPaintContext& ctx = writer.GetPaintContext();
    // Three nested graphics states are used per position. The outer one holds the placement
    // transform, the middle one adds the position's clip, and the inner one adds the design's clip
    // for the background only. Overlays are therefore clipped by the position but not by the
    // design.
    for (const VTLabelLayoutTemplate* position = page->first; position; position = position->next) {
        if (!VTIsPaintablePosition(*position))
            continue;
        LGraphicsPath positionClip;
        if (VTTemplateData* data = position->GetTemplateData())
            data->GetClippingPath(positionClip);
        ctx.SaveGState();
        LPaintSurface::Transform(
            ctx, VTPlacementMatrix(position->rotation, position->centreX, position->centreY));
        ctx.SaveGState();
        LPaintSurface::ClipIntersect(ctx, positionClip);
        VTProjectTemplate* design = VTFindDesignForPosition(project, position->id);
        // A position with no design pops both states it pushed before it skips, so the
        // save/restore stack is balanced for the next position.
        if (!design) {
            ctx.RestoreGState();
            ctx.RestoreGState();
            continue;
        }
        LGraphicsPath designClip;
        if (VTTemplateData* data = design->GetTemplateData())
            data->GetClippingPath(designClip);
        ctx.SaveGState();
        LPaintSurface::ClipIntersect(ctx, designClip);
        // The background is painted only when the design has both a brush and template data.
        if (design->backgroundBrush && design->GetTemplateData())
            design->GetTemplateData()->PaintBackground(writer, design->backgroundBrush.Get());
        ctx.RestoreGState();
        for (VTOverlay* overlay = design->first; overlay; overlay = overlay->next) {
            if (!VTIsPaintableOverlay(*overlay))
                continue;
            ctx.SaveGState();
            LPaintSurface::Transform(ctx, VTOverlayPaintMatrix(*overlay));
            overlay->Paint(writer);
            ctx.RestoreGState();
        }
        // This pops the position's clip and keeps the placement transform, so the outline is drawn
        // whole at the position instead of being cut by its clip.
        ctx.RestoreGState();
        if (paintOutlines && design->GetTemplateData())
            design->GetTemplateData()->PaintOutline(writer, kVTTemplateOutlineColour, outlineWidth);
        // This pops the placement transform pushed for this position.
        ctx.RestoreGState();
    }
}

// Draws one page. A stop before BeginPage returns at once. Any later stop still restores the
// state, ends the page and lowers the open-page count again, so the writer always gets matched
// calls. Progress goes 0, 0.1, then 1.0 once drawing is done.
template <class W>
LProcessResult PrintingPDFFunction(W& writer, VTExport& job, LProcessInterface& process)
{
    process.SetStatus("Skapa PDF-dokument.", 0);
    process.SetProgress(0);
    if (process.IsToStop())
        return LProcessResultStopped;
    writer.BeginPage();
    LPaintContext& ctx = writer.GetPaintContext();
    ctx.SaveGState();
    writer.SetOpenPages(writer.GetOpenPages() + 1);

    process.SetStatus("Skriva till PDF-dokument.", 0);
    process.SetProgress(0.1);
    LProcessResult result = LProcessResultSuccess;
    // A stop after the page is begun falls through to the restore and EndPage below instead of
    // returning early.
    if (process.IsToStop()) {
        result = LProcessResultStopped;
    } else if (job.project && job.page) {
        float width = 0, height = 0;
        VTSheetBox(job.project->GetLabelLayout(), *job.page, width, height);
        // The sheet matrix replaces the page's transform, so positions given in millimetres are
        // drawn in points.
        writer.TransformReset(
            VTSheetTransform(job.page->GetRotationAngle(), width, height, float(kPointsPerMm)));
        VTExportPaintTemplatesAndOverlaysPDF(
            writer, *job.project, job.page, true, VTPrintTemplateOutlineWidthGet());
        process.SetStatus("Stänga PDF-dokument.", 0);
        process.SetProgress(1.0);
    }
    ctx.RestoreGState();
    writer.EndPage();
    writer.SetOpenPages(writer.GetOpenPages() - 1);
    return result;
}

// Explicit instantiation for LPDFWriter, the one writer type this file passes in.
template LProcessResult PrintingPDFFunction(LPDFWriter&, VTExport&, LProcessInterface&);

LProcessResult Process(LProcessInterface& process, VTExport& job)
{
    // The buffer stays empty when there is no target, and the status line then shows no file name.
    // The format caps the shown name at 259 characters.
    char file[kLPathSize] = "";
    if (job.targetPath)
        LFile::_GetFileFromPath(file, job.targetPath);
    process.SetStatusF(0, "Spara etikettlayouten på %.259s", file);
    process.SetStatus("Vänligen vänta...", 1);
    process.SetProgress(0);
    // The status is set before this check, so even a rejected job shows its target.
    if (!job.targetPath || !*job.targetPath || !job.project || !job.page)
        return Fail(process, kPDFExportFailed);

    // The PDF is written under a temporary name beside the target and renamed over it whole.
    LFileSave save;
    LFileSaveProcess saving(process, save);
    if (!save.Begin(job.targetPath))
        return Fail(saving, kPDFExportFailed);

    const VTLabelLayout* layout = job.project->GetLabelLayout();
    // Only a paper layout passes its paper size to the writer; a disc layout passes
    // LPaperSizeInvalid.
    LPaperSizeID paper = layout && layout->printMedium == VTPrintMediumPaper ? layout->paperSize
                                                                             : LPaperSizeInvalid;
    LProcessResult result;
    bool written = false;
    std::string failure; // the writer's own reason, where no write failed
    {
        // The writer lives only in this block, so it is destroyed before the temporary file is
        // committed or discarded. Its failure text is copied out before that happens.
        LPDFWriter writer(save.GetTemporaryPath(), paper, job.page->orientation, 72);
        // Packing the pictures into the file takes seconds: a stop (the user's, or the
        // program's end) ends it at the picture under way.
        writer.SetStopQuery([&process] { return process.IsToStop(); });
        process.SetProgress(0.3);
        // The page drawing reports its progress through a sub-process bounded by 0.3 and 0.7 of
        // the whole.
        LProcessInterfaceSubProcess sub(process, 0.3, 0.7);
        result = PrintingPDFFunction(writer, job, sub);
        // The file is finished here; a failed write or a drawing error of the PDF library
        // means the file is not whole.
        written = writer.Close();
        // A stop outranks a failed write: the write error is noted on the save only when the
        // writer was not stopped.
        if (writer.Stopped())
            result = LProcessResultStopped;
        else if (!written)
            save.NoteWriteError(writer.GetWriteError());
        failure = writer.GetFailureText();
    }
    // Drawing can succeed while the close fails. The writer's own reason is then shown, or the
    // generic message when it gave none.
    if (result == LProcessResultSuccess && !written)
        result = Fail(saving, failure.empty() ? kPDFExportFailed : failure.c_str());
    // Any result other than success throws the temporary file away and leaves the target as it
    // was. Success renames it over the target, and a failed rename is still reported as an error.
    if (result != LProcessResultSuccess)
        save.Discard();
    else if (!save.Commit())
        result = Fail(saving, kPDFExportFailed);
    return result;
}

// ================================================================================================
// Images
// ================================================================================================

double VTImagePixels(float mm, unsigned long pixelsPerInch)
{
    // Rounded to a thousandth of a pixel first, so that a size that is exact in inches (Letter's
    // 8.5 x 11) does not gain a pixel from the rounding of its millimetres.
    double px = std::round(double(mm) * double(pixelsPerInch) / 25.4 * 1000.0) / 1000.0;
    // Non-positive sizes give 0, and any fraction rounds up to a whole pixel. For example, 210 mm
    // at 96 ppi is 793.7007…, which becomes 793.701 and then 794 pixels.
    return px > 0 ? std::ceil(px) : 0;
}

// On every failure this returns false with the image reset, so callers never see a half-made
// buffer.
bool VTRenderPageToImage(LImageBuffer& image, VTProject& project, const VTLabelLayoutPage& page,
    unsigned long pixelsPerInch)
{
    image.Reset();
    float width = 0, height = 0;
    VTSheetBox(project.GetLabelLayout(), page, width, height);
    // Device units per millimetre; 300 ppi gives 300 / 25.4 ≈ 11.811.
    const double unitsPerMm = double(pixelsPerInch) / 25.4;
    const double w = VTImagePixels(width, pixelsPerInch);
    const double h = VTImagePixels(height, pixelsPerInch);
    // The upper bounds keep the int conversions below in range, and the negated test also rejects
    // NaN. LImageSizeAcceptable then applies the image library's own size limit.
    if (!(w >= 1 && h >= 1 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF)
        || !LImageSizeAcceptable(int64_t(w), int64_t(h)))
        return false;
    LImageFormat format(LPixelFormatB8G8R8A8, int(w), int(h));
    // Pixels per inch divided by metres per inch gives pixels per metre; 300 ppi becomes
    // lround(11811.02) = 11811.
    format.horizontalResolution = format.verticalResolution
        = int32_t(std::lround(double(pixelsPerInch) / 0.0254));
    image.AllocateNewBuffer(format);
    LProcessInterfaceVoid quiet;
    // Clear returns nonzero on failure, and the buffer is then reset so no unpainted image is
    // returned.
    if (!image.IsValid() || image.Clear(quiet, LPixelColour(255, 255, 255, 255)) != 0) {
        image.Reset();
        return false;
    }
    // White paper: every pixel is opaque and stays so, whatever is drawn over it.
    LImageBufferPainterDirect painter(image, true);
    if (!painter.HasDrawingContext()) {
        image.Reset();
        return false;
    }
    LPaintContext& ctx = painter.GetPaintContext();
    LPaintSurface::TransformReset(
        ctx, VTSheetTransform(page.GetRotationAngle(), width, height, float(unitsPerMm)));
    // Painted with template outlines, at the outline width from the print settings.
    PaintTemplatesAndOverlays(ctx, project, &page, true, VTPrintTemplateOutlineWidthGet());
    return true;
}

// The checks run in order: job fields, the codec taken from the path's extension, then the vetoer.
// Only after these pass is the page rendered; a stop is checked before saving.
LProcessResult Process(LProcessInterface& process, VTImageExport& job)
{
    if (!job.targetPath || !*job.targetPath || !job.project || !job.page)
        return Fail(process, "Det gick inte att spara bilden");
    VTImageExportCodecVetoer vetoer;
    LImageCodec codec;
    if (!codec.InitFromFilePath(job.targetPath))
        return Fail(process, "Filtypen känns inte igen.");
    if (!vetoer.IsEnabled(codec, LImageIOTypeSave))
        return Fail(process, "Filformatet stöds inte.");
    LImageBuffer image;
    {
        // The painter is finished (the pixels back in straight alpha) before the picture is
        // saved.
        if (!VTRenderPageToImage(image, *job.project, *job.page, job.pixelsPerInch))
            return Fail(process, "Det gick inte att spara bilden");
    }
    // A stop that comes during rendering skips the save, so no file is written.
    if (process.IsToStop())
        return LProcessResultStopped;
    LImageEncodeSettings settings;
    // The same vetoer is passed to the save, so it enforces the same list of formats that was
    // checked above.
    LProcessImageSaveFile save(image, job.targetPath, settings, 3000, &vetoer);
    return Process(process, save);
}

// ================================================================================================
// Codec rules
// ================================================================================================

bool VTImageExportCodecVetoer::IsEnabled(LImageCodec codec, LImageIOType type) const
{
    // The base vetoer's refusal wins; the switch can only narrow it further. This list has four
    // formats and is narrower than VTImageCodecVetoer's list.
    if (!LImageCodecVetoer::IsEnabled(codec, type))
        return false;
    switch (uint32_t(codec)) {
    case LImageCodec::JPEG:
    case LImageCodec::JPEG2000:
    case LImageCodec::PNG:
    case LImageCodec::TIFF:
        return true;
    default:
        return false;
    }
}

bool VTImageCodecVetoer::IsEnabled(LImageCodec codec, LImageIOType type) const
{
    // As above, the base rules come first; this list then admits eleven formats.
    if (!LImageCodecVetoer::IsEnabled(codec, type))
        return false;
    switch (uint32_t(codec)) {
    case LImageCodec::BMP:
    case LImageCodec::GIF:
    case LImageCodec::JPEG:
    case LImageCodec::PCX:
    case LImageCodec::PNG:
    case LImageCodec::PNM:
    case LImageCodec::PSD:
    case LImageCodec::RAS:
    case LImageCodec::TGA:
    case LImageCodec::TIFF:
    case LImageCodec::WBMP:
        return true;
    default:
        return false;
    }
}
