// zlib's two checksums, CRC-32 (of PNG chunks) and Adler-32 (of zlib streams), with exactly its
// results and conventions: each continues the running value it is given (0 for CRC-32 and 1 for
// Adler-32 before any bytes), so that a stream's checksum may be taken in pieces of any length.
// On x86-64 they use the processor's carry-less multiplication and vector sums when it has them
// (checked once, at the first call), at several times zlib's own speed; elsewhere zlib's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::imageio {

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

} // namespace platform::imageio
