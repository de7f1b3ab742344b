// PNG files whose pixel data is stored, not compressed: the zlib stream holds deflate's stored
// blocks of the rows, each row a filter byte of 0 and its pixels. Making one costs a copy of the
// pixels and their checksums, so that a picture written at once (at the program's end) is written
// as fast as the disk takes it; every PNG reader reads it.
//
// Such a file says so in a private chunk of its own ("stOR", ancillary, of no data, not to be
// copied by an editor that changes the pixels), so that a reader can tell it from a PNG that
// another writer made without compression.
//
// The file is made in pieces, written one after another in this order: the head, the rows in
// bands (made on any threads side by side: each band is a chunk of its own, and its share of the
// zlib stream's checksum is combined with the others' in order), then the tail. Takes B8G8R8A8
// rows (straight alpha) as Encode does; written as RGB when the alpha is left out, else as RGBA,
// 8 bits a channel, with the resolution when one is given.
#pragma once

#include "platform/imageio/ImageIO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::imageio {

class StoredPNG {
public:
    // The input's rows are read by Band, which may run while the input lives.
    explicit StoredPNG(const EncodeInput& input);

    // The signature, the header chunk, the resolution, the chunk that marks the file as made here
    // and the zlib stream's header.
    std::vector<uint8_t> Head() const;
    // The size of the band of count rows.
    size_t BandSize(uint32_t count) const;
    // The rows [first, first + count) into out (BandSize(count) bytes); their share of the zlib
    // stream's checksum into adler and the number of bytes it covers into length.
    void Band(
        uint32_t first, uint32_t count, uint8_t* out, uint32_t& adler, uint64_t& length) const;
    // The checksum of no bytes: where the combination of the bands' starts.
    static uint32_t NoBytes();
    // The checksum of the bytes of before followed by those of a band.
    static uint32_t Combine(uint32_t before, uint32_t band, uint64_t bandLength);
    // The final block, the checksum of all the rows (the bands' combined in order), the end.
    std::vector<uint8_t> Tail(uint32_t adler) const;

private:
    EncodeInput input_;
    uint32_t channels_;
    size_t rowBytes_; // a row in the file: its filter byte and its pixels
};

// Whether the PNG was made by StoredPNG: its chunk that says so comes before its pixel data.
// False for bytes that are no PNG.
bool IsStoredPNG(const uint8_t* data, size_t size);

} // namespace platform::imageio
