// The checksums of PNG chunks and zlib streams against zlib's own, and a stored PNG made in bands
// read back by another reader: Python's zlib (every chunk's CRC and the stream's Adler-32) and
// libpng.
#include "platform/imageio/Checksums.h"
#include "platform/imageio/StoredPNG.h"
#include "support/CommandOutput.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

using namespace platform::imageio;

namespace {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

uint32_t ZlibCrc(uint32_t crc, const uint8_t* data, size_t size)
{
    return uint32_t(crc32_z(crc, data, size));
}

uint32_t ZlibAdler(uint32_t adler, const uint8_t* data, size_t size)
{
    return uint32_t(adler32_z(adler, data, size));
}

// Checks each chunk's CRC, inflates the pixel data (which checks its Adler-32) and writes it
// out: python3 -c this <png> <rows>.
constexpr const char* kReadStoredPNG = R"(import sys, zlib, struct
b = open(sys.argv[1], "rb").read()
at, idat = 8, b""
while at < len(b):
    n, = struct.unpack(">I", b[at:at + 4])
    kind = b[at + 4:at + 8]
    crc, = struct.unpack(">I", b[at + 8 + n:at + 12 + n])
    assert zlib.crc32(b[at + 4:at + 8 + n]) == crc, kind
    if kind == b"IDAT": idat += b[at + 8:at + 8 + n]
    at += 12 + n
open(sys.argv[2], "wb").write(zlib.decompress(idat))
print("ok"))";

} // namespace

// Every length to 300 at every alignment to 63, from running values, then large lengths: random
// bytes and all 0xFF (Adler-32's sums at their largest, from its largest running value).
TEST(Checksums, AsZlibsAtAnyLengthAndAlignment)
{
    const std::vector<uint8_t> bytes = RandomBytes(300 + 64, 1);
    for (size_t size = 0; size <= 300; ++size)
        for (size_t at = 0; at < 64; ++at) {
            const uint8_t* p = bytes.data() + at;
            const uint32_t crc = uint32_t(size * 2654435761u + at);
            const uint32_t adler = uint32_t((size * 977 + at) % 65521) << 16 | (at * 1013 % 65521);
            ASSERT_EQ(Crc32(crc, p, size), ZlibCrc(crc, p, size)) << size << " at " << at;
            ASSERT_EQ(Adler32(adler, p, size), ZlibAdler(adler, p, size)) << size << " at " << at;
        }
    EXPECT_EQ(Crc32(7, nullptr, 0), ZlibCrc(7, nullptr, 0));
    EXPECT_EQ(Adler32(7, nullptr, 0), ZlibAdler(7, nullptr, 0));

    const size_t large = (5 << 20) + 37;
    const std::vector<uint8_t> random = RandomBytes(large, 2);
    const std::vector<uint8_t> full(large, 0xFF);
    for (const std::vector<uint8_t>* data : { &random, &full })
        for (size_t size : { size_t(4096), size_t(65536 + 17), size_t(1 << 20) - 3, large })
            for (uint32_t start : { 0u, 0xFFFFFFFFu, 0x1234ABCDu }) {
                const uint8_t* p = data->data() + large - size;
                EXPECT_EQ(Crc32(start, p, size), ZlibCrc(start, p, size)) << size;
            }
    for (const std::vector<uint8_t>* data : { &random, &full })
        for (size_t size : { size_t(4096), size_t(65536 + 17), size_t(1 << 20) - 3, large })
            for (uint32_t start : { 1u, 0xFFF0FFF0u, 0x0000FFF0u }) {
                const uint8_t* p = data->data() + large - size;
                EXPECT_EQ(Adler32(start, p, size), ZlibAdler(start, p, size)) << size;
            }
}

// A checksum taken in two pieces, split anywhere, is the checksum of the whole.
TEST(Checksums, ContinueAcrossSplits)
{
    const std::vector<uint8_t> bytes = RandomBytes(200000, 3);
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    const uint32_t crc = ZlibCrc(0, p, n), adler = ZlibAdler(1, p, n);
    for (size_t split : { 1, 3, 15, 16, 17, 63, 64, 65, 127, 1000, 32768 + 5, 65536, 199999 }) {
        EXPECT_EQ(Crc32(Crc32(0, p, split), p + split, n - split), crc) << split;
        EXPECT_EQ(Adler32(Adler32(1, p, split), p + split, n - split), adler) << split;
    }
}

// A picture whose rows cross the stored blocks' ends, made in bands of unequal sizes whose
// checksums are combined: every chunk's CRC and the stream's Adler-32 are right (Python's zlib
// checks both), the rows are the pixels as given, and libpng reads the same pixels.
TEST(Checksums, AStoredPNGMadeInBandsReadsBack)
{
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    for (bool alpha : { false, true }) {
        const uint32_t w = 3001, h = 37, channels = alpha ? 4 : 3;
        const std::vector<uint8_t> pixels = RandomBytes(size_t(w) * h * 4, 4 + alpha);
        EncodeInput input;
        input.firstRow = pixels.data();
        input.stride = ptrdiff_t(w) * 4;
        input.width = w;
        input.height = h;
        input.ignoreAlpha = !alpha;
        input.dpiX = input.dpiY = 300;
        const StoredPNG png(input);
        std::vector<uint8_t> file = png.Head();
        uint32_t adler = StoredPNG::NoBytes();
        for (uint32_t first = 0, count = 1; first < h; first += count, count = count * 2 + 1) {
            count = std::min(count, h - first);
            std::vector<uint8_t> band(png.BandSize(count));
            uint32_t bandAdler = 0;
            uint64_t length = 0;
            png.Band(first, count, band.data(), bandAdler, length);
            adler = StoredPNG::Combine(adler, bandAdler, length);
            file.insert(file.end(), band.begin(), band.end());
        }
        const std::vector<uint8_t> tail = png.Tail(adler);
        file.insert(file.end(), tail.begin(), tail.end());
        ASSERT_TRUE(IsStoredPNG(file.data(), file.size()));

        const std::string path = folder / "stored.png", rows = folder / "rows";
        TemporaryFolder::WriteFile(path, std::string(file.begin(), file.end()));
        const std::string said = CommandOutput(
            "python3 -I -S -c '" + std::string(kReadStoredPNG) + "' " + path + " " + rows + " 2>&1",
            nullptr, 60);
        ASSERT_EQ(said, "ok\n") << alpha;
        const std::string raw = TemporaryFolder::ReadFile(rows);
        const size_t rowBytes = 1 + size_t(w) * channels;
        ASSERT_EQ(raw.size(), rowBytes * h) << alpha;
        std::string expected;
        for (uint32_t y = 0; y < h; ++y) {
            expected += '\0';
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* bgra = &pixels[(size_t(y) * w + x) * 4];
                expected += { char(bgra[2]), char(bgra[1]), char(bgra[0]) };
                if (alpha)
                    expected += char(bgra[3]);
            }
        }
        EXPECT_TRUE(raw == expected) << alpha;

        MemorySource source(file.data(), file.size());
        std::vector<uint8_t> decoded;
        DecodedInfo info;
        ASSERT_EQ(Decode(
                      Format::PNG, source,
                      [&](uint32_t dw, uint32_t dh, size_t& stride) {
                          stride = size_t(dw) * 4;
                          decoded.assign(stride * dh, 0);
                          return decoded.data();
                      },
                      info),
            Result::Ok)
            << alpha;
        ASSERT_EQ(decoded.size(), pixels.size());
        for (size_t i = 0; i < pixels.size(); i += 4)
            ASSERT_TRUE(std::memcmp(&decoded[i], &pixels[i], 3) == 0
                && decoded[i + 3] == (alpha ? pixels[i + 3] : 0xFF))
                << alpha << " pixel " << i / 4;
    }
}
