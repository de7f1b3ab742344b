#include "platform/imageio/StoredPNG.h"

#include "platform/imageio/Checksums.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::imageio {

namespace {

// The most bytes a stored block holds.
constexpr size_t kBlockBytes = 65535;
// A stored block's header: the block's kind (final or not) and its length and that length's
// complement.
constexpr size_t kBlockHeader = 5;
// The private chunk that marks a file made here.
constexpr char kMark[] = "stOR";

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutBlockHeader(uint8_t* p, size_t length, bool final)
{
    p[0] = final ? 1 : 0;
    p[1] = uint8_t(length);
    p[2] = uint8_t(length >> 8);
    p[3] = uint8_t(~length);
    p[4] = uint8_t(~length >> 8);
}

// A whole chunk: length, kind, data, checksum.
void AppendChunk(std::vector<uint8_t>& out, const char* kind, const uint8_t* data, uint32_t size)
{
    const size_t at = out.size();
    out.resize(at + 12 + size);
    uint8_t* p = out.data() + at;
    Put32(p, size);
    std::memcpy(p + 4, kind, 4);
    if (size)
        std::memcpy(p + 8, data, size);
    Put32(p + 8 + size, Crc32(0, p + 4, 4 + size));
}

// Pixels of B8G8R8A8 as the file holds them: R, G, B (and A).
void ConvertPixelsPlain(const uint8_t* in, uint32_t count, bool alpha, uint8_t* out)
{
    if (alpha) {
        for (uint32_t x = 0; x < count; ++x, in += 4, out += 4) {
            uint32_t v;
            std::memcpy(&v, in, 4);
            v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            std::memcpy(out, &v, 4);
        }
        return;
    }
    // Four bytes stored for each pixel's three, the fourth overwritten by the next pixel; the
    // last pixel is stored byte by byte.
    uint32_t x = 0;
    for (; x + 1 < count; ++x, in += 4, out += 3) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        v = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16);
        std::memcpy(out, &v, 4);
    }
    if (x < count) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

#if defined(__x86_64__)
// The same four pixels at a time, by a shuffle of their bytes.
__attribute__((target("ssse3"))) void ConvertPixelsShuffled(
    const uint8_t* in, uint32_t count, bool alpha, uint8_t* out)
{
    uint32_t x = 0;
    if (alpha) {
        const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        for (; x + 4 <= count; x += 4, in += 16, out += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order));
    } else {
        // Sixteen bytes stored for the twelve of four pixels, the last four overwritten by the
        // next ones: while the pixels left fill sixteen bytes beyond those of the four.
        const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
        for (; x + 6 <= count; x += 4, in += 16, out += 12)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order));
    }
    ConvertPixelsPlain(in, count - x, alpha, out);
}
#endif

using ConvertPixels = void (*)(const uint8_t*, uint32_t, bool, uint8_t*);

ConvertPixels ChooseConvertPixels()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        return ConvertPixelsShuffled;
#endif
    return ConvertPixelsPlain;
}

// A row of B8G8R8A8 pixels as the file holds it: its filter byte (none) and its pixels.
void ConvertRow(const uint8_t* in, uint32_t width, bool alpha, uint8_t* out)
{
    static const ConvertPixels convert = ChooseConvertPixels();
    *out = 0;
    convert(in, width, alpha, out + 1);
}

} // namespace

StoredPNG::StoredPNG(const EncodeInput& input)
    : input_(input)
    , channels_(input.ignoreAlpha ? 3 : 4)
    , rowBytes_(1 + size_t(input.width) * channels_)
{
    input_.progress = nullptr;
}

std::vector<uint8_t> StoredPNG::Head() const
{
    static const uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> out(kSignature, kSignature + sizeof kSignature);
    uint8_t header[13];
    Put32(header, input_.width);
    Put32(header + 4, input_.height);
    header[8] = 8; // bits a channel
    header[9] = input_.ignoreAlpha ? 2 : 6; // RGB, RGBA
    header[10] = 0; // deflate
    header[11] = 0; // the five filters
    header[12] = 0; // not interlaced
    AppendChunk(out, "IHDR", header, sizeof header);
    if (input_.dpiX > 0 && input_.dpiY > 0) {
        uint8_t resolution[9];
        Put32(resolution, uint32_t(input_.dpiX / 0.0254 + 0.5));
        Put32(resolution + 4, uint32_t(input_.dpiY / 0.0254 + 0.5));
        resolution[8] = 1; // per metre
        AppendChunk(out, "pHYs", resolution, sizeof resolution);
    }
    AppendChunk(out, kMark, nullptr, 0);
    // Deflate with a window of 32 KiB, its compressor at its fastest.
    static const uint8_t kZlibHeader[2] = { 0x78, 0x01 };
    AppendChunk(out, "IDAT", kZlibHeader, sizeof kZlibHeader);
    return out;
}

size_t StoredPNG::BandSize(uint32_t count) const
{
    const size_t raw = size_t(count) * rowBytes_;
    const size_t blocks = (raw + kBlockBytes - 1) / kBlockBytes;
    return 12 + raw + blocks * kBlockHeader;
}

void StoredPNG::Band(
    uint32_t first, uint32_t count, uint8_t* out, uint32_t& adler, uint64_t& length) const
{
    const size_t size = BandSize(count);
    size_t rawLeft = size_t(count) * rowBytes_;
    length = rawLeft;
    Put32(out, uint32_t(size - 12));
    std::memcpy(out + 4, "IDAT", 4);
    uint32_t crc = Crc32(0, out + 4, 4);
    uint32_t sum = NoBytes();
    uint8_t* p = out + 8;
    size_t blockLeft = 0;
    // Starts the next block when the last one is full; its header goes into the checksum.
    const auto blockRoom = [&] {
        if (blockLeft == 0) {
            blockLeft = std::min(kBlockBytes, rawLeft);
            PutBlockHeader(p, blockLeft, false);
            crc = Crc32(crc, p, kBlockHeader);
            p += kBlockHeader;
        }
        return blockLeft;
    };
    std::vector<uint8_t> row;
    const bool alpha = !input_.ignoreAlpha;
    for (uint32_t y = first; y < first + count; ++y) {
        const uint8_t* in = input_.firstRow + ptrdiff_t(y) * input_.stride;
        if (blockRoom() >= rowBytes_) {
            // Straight into the block.
            ConvertRow(in, input_.width, alpha, p);
            sum = Adler32(sum, p, rowBytes_);
            crc = Crc32(crc, p, rowBytes_);
            p += rowBytes_;
            blockLeft -= rowBytes_;
            rawLeft -= rowBytes_;
            continue;
        }
        // Across the end of the block.
        row.resize(rowBytes_);
        ConvertRow(in, input_.width, alpha, row.data());
        sum = Adler32(sum, row.data(), rowBytes_);
        for (size_t done = 0; done < rowBytes_;) {
            const size_t part = std::min(rowBytes_ - done, blockRoom());
            std::memcpy(p, row.data() + done, part);
            crc = Crc32(crc, p, part);
            p += part;
            done += part;
            blockLeft -= part;
            rawLeft -= part;
        }
    }
    Put32(p, crc);
    adler = sum;
}

uint32_t StoredPNG::NoBytes()
{
    return uint32_t(adler32(0, nullptr, 0));
}

uint32_t StoredPNG::Combine(uint32_t before, uint32_t band, uint64_t bandLength)
{
    return uint32_t(adler32_combine64(before, band, z_off64_t(bandLength)));
}

std::vector<uint8_t> StoredPNG::Tail(uint32_t adler) const
{
    uint8_t end[kBlockHeader + 4];
    PutBlockHeader(end, 0, true);
    Put32(end + kBlockHeader, adler);
    std::vector<uint8_t> out;
    AppendChunk(out, "IDAT", end, sizeof end);
    AppendChunk(out, "IEND", nullptr, 0);
    return out;
}

bool IsStoredPNG(const uint8_t* data, size_t size)
{
    static const uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = Get32(data + at);
        const uint8_t* kind = data + at + 4;
        if (length > size - at - 12 || std::memcmp(kind, "IDAT", 4) == 0
            || std::memcmp(kind, "IEND", 4) == 0)
            return false;
        if (std::memcmp(kind, kMark, 4) == 0)
            return true;
        at += 12 + size_t(length);
    }
    return false;
}

} // namespace platform::imageio
