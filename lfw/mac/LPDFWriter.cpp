#include "lfw/mac/LPDFWriter.h"

#include "platform/system/ChildProcess.h"
#include "platform/system/KeptFonts.h"
#include "platform/system/TextLock.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>

namespace {

// The exit status of the copy of the process that writes the file out when it could not: the
// errno of the write that failed, or this.
constexpr int kNotWritten = 200;

} // namespace

LBrushFromInfo::LBrushFromInfo(const LBrushInfo& info)
{
    unsigned long count = std::min<uint32_t>(info.stopCount, kLBrushInfoMaxStops);
    switch (info.kind) {
    case LBrushInfoKindSolid:
        mSolid = LGuiSolidBrush(info.color);
        mBrush = &mSolid;
        break;
    case LBrushInfoKindLinearGradient:
        mLinear.mStartX = info.geometry[0];
        mLinear.mStartY = info.geometry[1];
        mLinear.mEndX = info.geometry[2];
        mLinear.mEndY = info.geometry[3];
        mLinear.ChangeColor(info.stopColors, info.stopPositions, count);
        mLinear.mFromDocument = 1;
        mBrush = &mLinear;
        break;
    case LBrushInfoKindRadialGradient:
        mRadial.mCenterX = info.geometry[0];
        mRadial.mCenterY = info.geometry[1];
        mRadial.mUnused1 = 0;
        mRadial.mUnused2 = 0;
        mRadial.mRadiusX = info.geometry[2];
        mRadial.mRadiusY = info.geometry[3];
        mRadial.ChangeColor(info.stopColors, info.stopPositions, count);
        mBrush = &mRadial;
        break;
    default:
        break;
    }
}

LPDFWriter::LPDFWriter(const char* path, LPaperSizeID paperSize, LPaperSizeOrientation orientation,
    unsigned long resolution)
    : mResolution(float(resolution))
{
    // The page has the paper's true size: 595.28 x 841.89 points for A4 at 72 pixels an inch.
    double w = 0, h = 0;
    LPaperSizeGetPhysicalDimensionsMm(paperSize, w, h);
    if (!(w > 0 && h > 0))
        LPaperSizeGetPhysicalDimensionsMm(LPaperSizeA4, w, h);
    w = w / 25.4 * double(resolution);
    h = h / 25.4 * double(resolution);
    if (orientation == LPaperSizeOrientationLandscape)
        std::swap(w, h);
    mPageWidth = w;
    mPageHeight = h;
    SetSurfaceSize(int32_t(std::min(std::ceil(w), 2147483647.0)),
        int32_t(std::min(std::ceil(h), 2147483647.0)));
    mContext.SetClientRect(0, 0, float(mPageWidth), float(mPageHeight));
    if (!path || !*path || !(w > 0 && h > 0)) {
        mFailed = true;
        return;
    }
    // The file is written through our own stream so that every failed write (a full disc)
    // is seen and reported by Close.
    mFile = std::fopen(path, "wbe");
    if (!mFile) {
        mWriteErrno = errno;
        mFailed = true;
        return;
    }
    cairo_surface_t* surface
        = cairo_pdf_surface_create_for_stream(&LPDFWriter::Write, this, mPageWidth, mPageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::fclose(mFile);
        mFile = nullptr;
        mFailed = true;
        return;
    }
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "ZOR PDF-fil");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ZOR-program");
    platform::system::KeepFontsOfTexts(surface);
    if (!NewContext(surface)) {
        cairo_surface_destroy(surface);
        std::fclose(mFile);
        mFile = nullptr;
        mFailed = true;
        return;
    }
    mSurface = surface;
}

cairo_t* LPDFWriter::NewContext(cairo_surface_t* surface)
{
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return nullptr;
    }
    mContext.SetPlatformContext(cr);
    mTextMark = platform::system::TextLock::TakenOnThisThread();
    // The PDF page is y down from its top-left corner already: the base is the identity.
    mContext.RecordBaseTransform();
    return cr;
}

void LPDFWriter::EndContext()
{
    if (cairo_t* cr = mContext.GetPlatformContext()) {
        mContext.SetPlatformContext(nullptr);
        // It holds the font it drew with last (see TextLock.h).
        platform::system::TextLock lock;
        cairo_destroy(cr);
    }
}

LPDFWriter::~LPDFWriter()
{
    Close();
}

cairo_status_t LPDFWriter::Write(void* closure, const unsigned char* data, unsigned int length)
{
    auto* self = static_cast<LPDFWriter*>(closure);
    // A copy of the process wrote the file, or none could: what this surface still gives is not
    // written.
    if (self->mGivenAway)
        return CAIRO_STATUS_WRITE_ERROR;
    // The copy asks nothing of the program: it is killed when the stop comes.
    if (!self->mStopped && self->mStopQuery && !self->mInChild) {
        // Asked every few milliseconds, not at every write: the operators of a page come a
        // few bytes at a time.
        const auto now = std::chrono::steady_clock::now();
        if (now >= self->mNextStopQuery) {
            self->mNextStopQuery = now + kStopQueryInterval;
            self->mStopped = self->mStopQuery();
        }
    }
    if (self->mStopped) {
        // Given up, not failed: no errno to tell.
        self->mWriteFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    if (self->mWriteFailed || !self->mFile || std::fwrite(data, 1, length, self->mFile) != length) {
        if (!self->mWriteFailed && self->mFile)
            self->mWriteErrno = errno;
        self->mWriteFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

bool LPDFWriter::IsValid() const
{
    if (mFailed || mWriteFailed || !mSurface)
        return false;
    cairo_t* cr = mContext.GetPlatformContext();
    return cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS
        && (!cr || cairo_status(cr) == CAIRO_STATUS_SUCCESS);
}

bool LPDFWriter::Close()
{
    if (!mSurface)
        return !mFailed;
    bool ok = IsValid();
    if (mContext.GetPlatformContext()) {
        // A page not ended is ended with the file.
        if (mRecording)
            mKept.push_back(mRecording);
        else if (mKept.empty() && platform::system::TextLock::TakenOnThisThread() != mTextMark)
            mKept.push_back(nullptr);
        mRecording = nullptr;
        EndContext();
    }
    if (mKept.empty()) {
        // Pictures alone: written out here, without the text lock.
        cairo_surface_finish(mSurface);
        ok = ok && cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS;
    } else {
        ok = WriteOutKept() && ok;
    }
    DropKept();
    platform::system::DestroyKeepingFonts(mSurface);
    mSurface = nullptr;
    if (mFile) {
        if (std::fflush(mFile) != 0) {
            if (!mWriteErrno)
                mWriteErrno = errno;
            ok = false;
        }
        if (std::fclose(mFile) != 0) {
            if (!mWriteErrno)
                mWriteErrno = errno;
            ok = false;
        }
        mFile = nullptr;
    }
    ok = ok && !mWriteFailed && !mStopped;
    mFailed = !ok;
    return ok;
}

bool LPDFWriter::WriteOutKept()
{
    // What the surface gave so far goes to the file first: the copy writes on from there, and
    // nothing is left here to be written twice.
    if (!mFile || std::fflush(mFile) != 0) {
        if (mFile && !mWriteErrno)
            mWriteErrno = errno;
        mWriteFailed = true;
        return false;
    }
    const std::function<int()> work = [this] {
        mInChild = true;
        const bool written = WriteKept();
        if (std::fflush(mFile) != 0 && !mWriteErrno)
            mWriteErrno = errno;
        if (written && !mWriteErrno)
            return 0;
        return mWriteErrno > 0 && mWriteErrno < kNotWritten ? mWriteErrno : kNotWritten;
    };
    const platform::system::ChildEnd end = platform::system::RunInChild(
        work, [this] { return mStopQuery && mStopQuery(); },
        platform::system::PutFileBack(fileno(mFile)));
    using How = platform::system::ChildEnd::How;
    mGivenAway = true;
    if (end.how == How::kNotMade) {
        // Not written here: that would hold the text lock, and with it the window's thread, for
        // as long as the writing takes.
        mNoCopy = end.status ? end.status : EAGAIN;
    } else if (end.how == How::kStopped) {
        mStopped = true;
    } else if (end.how == How::kDied) {
        mEndedBy = end.status ? end.status : SIGKILL;
    } else if (end.how == How::kExited && end.status > 0 && end.status < kNotWritten) {
        mWriteErrno = end.status;
    }
    return end.how == How::kExited && end.status == 0;
}

std::string LPDFWriter::GetFailureText() const
{
    if (mEndedBy)
        return "PDF-export misslyckades: processen som skrev dokumentet avbröts av signalen "
            + platform::system::SignalName(mEndedBy) + ", så det kunde inte skrivas färdigt.";
    if (!mNoCopy)
        return "";
    return "PDF-export misslyckades: ingen process kunde startas som skriver dokumentet ("
        + platform::system::NotMadeReason(mNoCopy) + ").";
}

bool LPDFWriter::WriteKept()
{
    for (cairo_surface_t* page : mKept) {
        if (page) {
            cairo_pdf_surface_set_size(mSurface, mPageWidth, mPageHeight);
            cairo_t* cr = cairo_create(mSurface);
            cairo_set_source_surface(cr, page, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        cairo_surface_show_page(mSurface);
    }
    cairo_surface_finish(mSurface);
    return cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS && !mWriteFailed;
}

void LPDFWriter::DropKept()
{
    // The page of texts the surface holds was written out elsewhere, or is not wanted.
    if (!mKept.empty() && !mKept.front())
        platform::system::ClearPageKeepingFonts(mSurface);
    for (cairo_surface_t* page : mKept)
        if (page)
            platform::system::DestroyKeepingFonts(page);
    mKept.clear();
}

void LPDFWriter::BeginPage()
{
    if (!mSurface)
        return;
    if (mKept.empty()) {
        cairo_pdf_surface_set_size(mSurface, mPageWidth, mPageHeight);
        if (!mContext.GetPlatformContext())
            NewContext(mSurface);
        mTextMark = platform::system::TextLock::TakenOnThisThread();
        return;
    }
    // The surface holds a page of texts until the file is closed: this one is recorded, to be
    // painted onto it then.
    EndContext();
    if (mRecording)
        mKept.push_back(mRecording);
    cairo_rectangle_t extents { 0, 0, mPageWidth, mPageHeight };
    mRecording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    platform::system::KeepFontsOfTexts(mRecording);
    NewContext(mRecording);
}

void LPDFWriter::EndPage()
{
    cairo_t* cr = mContext.GetPlatformContext();
    if (!cr)
        return;
    // The page is painted on the thread that ends it.
    const bool text = platform::system::TextLock::TakenOnThisThread() != mTextMark;
    if (mRecording || text || !mKept.empty()) {
        // Kept, to be written out with the others when the file is closed.
        mKept.push_back(mRecording);
        mRecording = nullptr;
        EndContext();
        return;
    }
    // Pictures alone: written out now.
    cairo_show_page(cr);
}

void LPDFWriter::TransformReset(const LMatrix<float>& m)
{
    // The page is y down already, so the page flip of a y-up PDF context is the identity here.
    LPaintSurface::TransformReset(mContext, m);
}

void LPDFWriter::FillPath(const LBrushInfo& info, const LGraphicsPath& path)
{
    LBrushFromInfo brush(info);
    if (brush.Get())
        LPaintSurface::FillPath(mContext, *brush.Get(), path);
}

void LPDFWriter::DrawPath(
    const LBrushInfo& info, const LGraphicsPath& path, float width, const LLineStyle* style)
{
    LBrushFromInfo brush(info);
    if (brush.Get())
        LPaintSurface::DrawPath(mContext, *brush.Get(), path, width, style);
}

float LPDFWriter::MeasureTextPreciseWidth(const char* utf8)
{
    float w = 0, h = 0;
    LPaintSurface::MeasureText(mContext, w, h, utf8, LBoundingBox2T<float>(0, 0, 0, 0),
        LDrawTextFormat(LAlignmentXLeft, LAlignmentYTop, LTextWrappingWord, LTextTrimmingNone));
    return w;
}
