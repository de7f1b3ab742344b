#include "app/VTStoredPictures.h"

#include "app/VTOverlayImage.h"
#include "app/VTProject.h"
#include "platform/imageio/StoredPNG.h"
#include "platform/system/System.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <system_error>
#include <unistd.h>

namespace {

// The raw bytes of a band: a megabyte, made within the processor's cache and written with one
// write.
constexpr size_t kBandBytes = 1 << 20;
// How much is written before it is sent on to the disk.
constexpr size_t kWriteOutBytes = 32 << 20;

thread_local VTStoredPictures* tInUse = nullptr;

// Whether every pixel of a B8G8R8A8 picture has alpha 255: the encoder then writes it as RGB,
// and so is it stored. The pixels are taken four at a time, their bytes ANDed together: the scan
// comes before any of the picture's bands are made, and byte by byte it took as long as most of
// them.
bool IsOpaque(const VTCountableImageBuffer& picture)
{
    constexpr uint64_t kAlpha = 0xFF000000FF000000u;
    const int width = picture.GetWidth(), height = picture.GetHeight();
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = picture.GetPictureRow(y);
        uint64_t all = ~uint64_t(0), more = ~uint64_t(0);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            uint64_t v[2];
            std::memcpy(v, p + size_t(x) * 4, sizeof v);
            all &= v[0];
            more &= v[1];
        }
        for (; x < width; ++x)
            all &= uint64_t(p[size_t(x) * 4 + 3]) << 24 | ~uint64_t(0xFF000000u);
        if (((all & more) & kAlpha) != kAlpha)
            return false;
    }
    return true;
}

} // namespace

// What the threads and the writing thread share. A picture is scanned first (whether it is
// opaque decides its file's header), then its bands are made. The bands are numbered in the order
// they are written and taken in that order, at most `ahead` beyond the first one not written;
// a thread that finds no band to take scans the next picture not scanned yet, so that the scans
// are done before their bands are wanted.
struct VTStoredPictures::Shared {
    enum Scan { kNotScanned, kScanning, kScanned };
    struct Picture {
        LCountedPtr<VTCountableImageBuffer> image;
        Scan scan = kNotScanned;
        std::unique_ptr<platform::imageio::StoredPNG> png; // once scanned
        uint32_t rowsPerBand = 1;
        size_t firstBand = 0;
        size_t bands = 0;
    };
    struct Band {
        size_t picture = 0;
        uint32_t firstRow = 0;
        uint32_t rows = 0;
        bool done = false;
        bool failed = false; // no memory for it
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        size_t capacity = 0;
        uint32_t adler = 0;
        uint64_t length = 0;
    };

    std::vector<Picture> pictures;
    std::vector<Band> bands;
    size_t ahead = 2;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0; // the first band not taken
    size_t written = 0; // the first band not written
    size_t nextScan = 0; // no picture before it is still to be scanned
    size_t current = 0; // the picture written next
    bool stop = false;
    // Bands written, kept for later bands to be made in.
    std::vector<std::pair<std::unique_ptr<uint8_t[]>, size_t>> spare;

    bool BandToTake() const { return next < bands.size() && next < written + ahead; }
    // The next picture to be scanned (pictures.size() when none is). Under the lock.
    size_t ScanToTake()
    {
        while (nextScan < pictures.size() && pictures[nextScan].scan != kNotScanned)
            ++nextScan;
        return nextScan;
    }

    // Scans picture p, or waits while another thread does; false when the writing ended. Under
    // the lock, which it lets go of while it works.
    bool Scanned(size_t p, std::unique_lock<std::mutex>& hold)
    {
        Picture& picture = pictures[p];
        if (picture.scan == kNotScanned) {
            picture.scan = kScanning;
            hold.unlock();
            const VTCountableImageBuffer& image = *picture.image;
            platform::imageio::EncodeInput input;
            input.firstRow = image.GetPictureRow(0);
            input.stride
                = image.IsBottomUp() ? -ptrdiff_t(image.GetStride()) : ptrdiff_t(image.GetStride());
            input.width = uint32_t(image.GetWidth());
            input.height = uint32_t(image.GetHeight());
            input.ignoreAlpha = IsOpaque(image);
            // The resolution as the encoder writes it.
            const int32_t resolution = image.GetFormat().horizontalResolution;
            if (resolution >= 1)
                input.dpiX = input.dpiY = double(float(resolution * 0.0254));
            auto png = std::make_unique<platform::imageio::StoredPNG>(input);
            hold.lock();
            picture.png = std::move(png);
            picture.scan = kScanned;
            changed.notify_all();
        }
        changed.wait(hold, [&] { return stop || picture.scan == kScanned; });
        return picture.scan == kScanned;
    }

    // Makes band i, taken by the caller. Under the lock, which it lets go of while it works.
    void Make(size_t i, std::unique_lock<std::mutex>& hold)
    {
        Band& band = bands[i];
        if (!Scanned(band.picture, hold))
            return;
        const platform::imageio::StoredPNG& png = *pictures[band.picture].png;
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
        if (!spare.empty()) {
            bytes = std::move(spare.back().first);
            capacity = spare.back().second;
            spare.pop_back();
        }
        hold.unlock();
        const size_t size = png.BandSize(band.rows);
        if (capacity < size) {
            bytes.reset(new (std::nothrow) uint8_t[size]);
            capacity = bytes ? size : 0;
        }
        uint32_t adler = 0;
        uint64_t length = 0;
        if (bytes)
            png.Band(band.firstRow, band.rows, bytes.get(), adler, length);
        hold.lock();
        band.failed = !bytes;
        band.bytes = std::move(bytes);
        band.capacity = capacity;
        band.size = size;
        band.adler = adler;
        band.length = length;
        band.done = true;
        changed.notify_all();
    }

    // A thread's work: bands and scans until there are none or the writing has ended.
    void Work()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] {
                return stop || BandToTake() || ScanToTake() < pictures.size()
                    || next >= bands.size();
            });
            if (stop)
                return;
            if (BandToTake()) {
                Make(next++, hold);
            } else if (const size_t p = ScanToTake(); p < pictures.size()) {
                Scanned(p, hold);
            } else {
                return;
            }
        }
    }

    // Waits until band i is made, making bands here meanwhile: band i when no thread has taken
    // it yet (no thread could be made, or they are all busy with the bands before it), else the
    // next one to take, so that the writing thread, whose writes take less than the making,
    // makes a share of them instead of waiting (on two processors, half). The writing thread.
    Band& Made(size_t i)
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!bands[i].done) {
            if (BandToTake())
                Make(next++, hold);
            else
                changed.wait(hold);
        }
        return bands[i];
    }

    // Band i has been written: its memory is kept for a later band.
    void Written(size_t i)
    {
        std::lock_guard<std::mutex> hold(lock);
        Band& band = bands[i];
        if (band.bytes)
            spare.emplace_back(std::move(band.bytes), band.capacity);
        written = i + 1;
        changed.notify_all();
    }
};

bool VTStoredPictures::ToBeStored(const VTCountableImageBuffer& picture)
{
    return picture.GetPixelFormat() == LPixelFormatB8G8R8A8 && picture.GetWidth() >= 1
        && picture.GetHeight() >= 1 && picture.GetData() && picture.IsValid()
        && !picture.GetEncodedPNG();
}

VTStoredPictures::VTStoredPictures(VTProject& project, int descriptor)
    : fShared(std::make_shared<Shared>())
    , fDescriptor(descriptor)
{
    Shared& s = *fShared;
    // In the order the project's writer meets them.
    for (const VTProjectTemplate& design : project.templates) {
        for (const VTOverlay* overlay = design.first; overlay; overlay = overlay->next) {
            const VTOverlayImage* image = VTOverlayAsImage(overlay);
            if (!image || !image->HasValidImage() || !ToBeStored(image->GetImage()))
                continue;
            Shared::Picture picture;
            picture.image = image->image;
            const uint32_t height = uint32_t(picture.image->GetHeight());
            const size_t rowBytes = 1 + size_t(picture.image->GetWidth()) * 4;
            picture.rowsPerBand = uint32_t(std::clamp<size_t>(kBandBytes / rowBytes, 1, height));
            picture.firstBand = s.bands.size();
            for (uint32_t row = 0; row < height; row += picture.rowsPerBand) {
                Shared::Band band;
                band.picture = s.pictures.size();
                band.firstRow = row;
                band.rows = std::min(picture.rowsPerBand, height - row);
                s.bands.push_back(std::move(band));
            }
            picture.bands = s.bands.size() - picture.firstBand;
            s.pictures.push_back(std::move(picture));
        }
    }
    if (s.bands.empty())
        return;
    // As many as the processors beside the writing thread: more only take the processor from it
    // (the write of a band takes less than its making, a few threads keep ahead of it).
    const size_t threads = std::min<size_t>(
        size_t(std::max(platform::system::ProcessorCount() - 1, 0)), s.bands.size());
    s.ahead = 2 * threads + 2;
    for (size_t i = 0; i < threads; ++i) {
        try {
            fThreads.emplace_back([shared = fShared] { shared->Work(); });
        } catch (const std::system_error&) {
            // The writing thread makes what the threads made cannot.
            break;
        }
    }
}

VTStoredPictures::~VTStoredPictures()
{
    {
        std::lock_guard<std::mutex> hold(fShared->lock);
        fShared->stop = true;
        fShared->changed.notify_all();
    }
    for (std::thread& t : fThreads)
        t.join();
}

VTStoredPictures::Here::Here(VTStoredPictures& stored)
    : fOuter(tInUse)
{
    tInUse = &stored;
}

VTStoredPictures::Here::~Here()
{
    tInUse = fOuter;
}

VTStoredPictures* VTStoredPictures::InUse()
{
    return tInUse;
}

bool VTStoredPictures::IsNext(const VTCountableImageBuffer& picture) const
{
    const Shared& s = *fShared;
    return s.current < s.pictures.size() && s.pictures[s.current].image.get() == &picture;
}

bool VTStoredPictures::WriteInPieces(const void* bytes, size_t length, const Write& write)
{
    const auto* from = static_cast<const uint8_t*>(bytes);
    for (size_t done = 0; done < length;) {
        const size_t n = std::min(kBandBytes, length - done);
        if (!write(from + done, n))
            return false;
        WriteOut(n);
        done += n;
    }
    return true;
}

void VTStoredPictures::WriteOut(size_t written)
{
    // What is in the file goes to the disk while the rest is made, so that the file's flush at
    // its end (LFileSave::Commit) finds little left to write. Not waited for: the flush tells
    // a failure.
    fUnsent += written;
    if (fDescriptor < 0 || fUnsent < kWriteOutBytes)
        return;
    const off_t end = ::lseek(fDescriptor, 0, SEEK_CUR);
    if (end > fSent)
        ::sync_file_range(fDescriptor, fSent, end - fSent, SYNC_FILE_RANGE_WRITE);
    fSent = std::max<int64_t>(end, fSent);
    fUnsent = 0;
}

LProcessResult VTStoredPictures::WriteNext(LProcessInterface& process, const Write& write)
{
    Shared& s = *fShared;
    if (s.current >= s.pictures.size())
        return LProcessResultError;
    const size_t p = s.current++;
    {
        std::unique_lock<std::mutex> hold(s.lock);
        s.Scanned(p, hold);
    }
    const Shared::Picture& picture = s.pictures[p];
    const std::vector<uint8_t> head = picture.png->Head();
    if (!write(head.data(), head.size()))
        return LProcessResultError;
    uint32_t adler = platform::imageio::StoredPNG::NoBytes();
    for (size_t k = 0; k < picture.bands; ++k) {
        if (process.IsToStop())
            return LProcessResultStopped;
        const size_t i = picture.firstBand + k;
        Shared::Band& band = s.Made(i);
        if (band.failed || !write(band.bytes.get(), band.size))
            return LProcessResultError;
        adler = platform::imageio::StoredPNG::Combine(adler, band.adler, band.length);
        s.Written(i);
        WriteOut(band.size);
        process.SetProgress(double(k + 1) / double(picture.bands));
    }
    const std::vector<uint8_t> tail = picture.png->Tail(adler);
    return write(tail.data(), tail.size()) ? LProcessResultSuccess : LProcessResultError;
}
