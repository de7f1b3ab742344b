#include "platform/imageio/Checksums.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::imageio {

namespace {

uint32_t Crc32Zlib(uint32_t crc, const uint8_t* data, size_t size)
{
    return uint32_t(crc32_z(crc, data, size));
}

uint32_t Adler32Zlib(uint32_t adler, const uint8_t* data, size_t size)
{
    return uint32_t(adler32_z(adler, data, size));
}

#if defined(__x86_64__)

// CRC-32 by folding: the bytes are polynomials over GF(2), least significant bit first (the bit
// order of zlib's CRC), and the CRC of a message M is M(x) * x^32 modulo P(x). Four 128-bit lanes
// run through the input 64 bytes apart; a lane is moved 512 bits on (its two halves multiplied by
// x^576 and x^512, reduced modulo P to 32 bits beforehand) and added to the next 16 bytes it
// meets. At the end the lanes fold into one, and the last 128 bits are reduced to 64 and then to
// 32 by Barrett's reduction.
//
// In the registers bit 0 is the highest power. The carry-less product of two 64-bit values so
// held is one power short of their product held in 128 bits, so a factor x^n is kept as x^(n-1).

// x^32 + ... of zlib's CRC, its bit d the coefficient of x^d (x^32 implied).
constexpr uint32_t kPolynomial = 0x04C11DB7;

// x^n modulo P, bit d the coefficient of x^d.
constexpr uint32_t XPowerModP(unsigned n)
{
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i)
        r = (r << 1) ^ ((r >> 31) ? kPolynomial : 0);
    return r;
}

// A polynomial of a degree below bits held with its bit d at bit bits - 1 - d.
constexpr uint64_t Reflect(uint64_t v, unsigned bits)
{
    uint64_t r = 0;
    for (unsigned d = 0; d < bits; ++d)
        if (v >> d & 1)
            r |= uint64_t(1) << (bits - 1 - d);
    return r;
}

// The factor x^n as one operand of a carry-less product whose other operand holds x^63 at bit 0.
constexpr uint64_t Factor(unsigned n)
{
    return Reflect(XPowerModP(n - 1), 64);
}

// The quotient of x^64 by P, of degree 32.
constexpr uint64_t BarrettQuotient()
{
    unsigned __int128 rest = static_cast<unsigned __int128>(1) << 64;
    const unsigned __int128 p = (static_cast<unsigned __int128>(1) << 32) | kPolynomial;
    uint64_t q = 0;
    for (int d = 64; d >= 32; --d)
        if (rest >> d & 1) {
            q |= uint64_t(1) << (d - 32);
            rest ^= p << (d - 32);
        }
    return q;
}

// P and the quotient held from x^32 at bit 0.
constexpr uint64_t kP33 = Reflect((uint64_t(1) << 32) | kPolynomial, 33);
constexpr uint64_t kMu33 = Reflect(BarrettQuotient(), 33);
static_assert(kP33 == ((uint64_t(0xEDB88320) << 1) | 1), "zlib's polynomial, bit-reversed");
// The factors that move a lane's two halves on by 512 bits, by 128, and those of the reduction.
constexpr uint64_t kBy512High = Factor(512 + 64), kBy512Low = Factor(512);
constexpr uint64_t kBy128High = Factor(128 + 64), kBy128Low = Factor(128);
constexpr uint64_t kBy96 = Factor(96), kBy64 = Factor(64);

__attribute__((target("pclmul"))) inline __m128i Constants(uint64_t low, uint64_t high)
{
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// x moved on by the distance of k's factors, added to next.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul"))) inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul"))) uint32_t Crc32Folded(
    uint32_t crc, const uint8_t* data, size_t size)
{
    if (size < 64)
        return Crc32Zlib(crc, data, size);
    const __m128i by512 = Constants(kBy512High, kBy512Low);
    const __m128i by128 = Constants(kBy128High, kBy128Low);
    const __m128i reduce = Constants(kBy96, kBy64);
    const __m128i barrett = Constants(kMu33, kP33);

    // zlib's running value is the register's complement; the register adds to the first bytes.
    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x0 = Fold(x0, by512, Load(data));
        x1 = Fold(x1, by512, Load(data + 16));
        x2 = Fold(x2, by512, Load(data + 32));
        x3 = Fold(x3, by512, Load(data + 48));
    }
    __m128i x = Fold(Fold(Fold(x0, by128, x1), by128, x2), by128, x3);
    for (; size >= 16; data += 16, size -= 16)
        x = Fold(x, by128, Load(data));

    // x * x^32: its upper half times x^96 plus its lower half moved on by 32 bits, 96 bits.
    __m128i v = _mm_xor_si128(
        _mm_clmulepi64_si128(x, reduce, 0x00), _mm_slli_si128(_mm_srli_si128(x, 8), 4));
    // Its 32 bits above x^64 times x^64 reduced: 64 bits, in the upper half.
    v = _mm_xor_si128(v, _mm_clmulepi64_si128(v, reduce, 0x10));
    const uint64_t w = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    // Barrett: the quotient by P is (w / x^32 * mu) / x^32; w less that quotient times P is the
    // remainder, in w's lower 32 bits (held in bits 32 to 63).
    const __m128i q = _mm_clmulepi64_si128(
        _mm_cvtsi64_si128(static_cast<long long>(w & 0xFFFFFFFFu)), barrett, 0x00);
    const __m128i qLow = _mm_and_si128(q, _mm_cvtsi64_si128(0xFFFFFFFFll));
    const uint64_t qp
        = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(qLow, barrett, 0x10)));
    const uint32_t reg = uint32_t((w ^ qp) >> 32);
    return size ? Crc32Zlib(~reg, data, size) : ~reg;
}

// Adler-32 with 256-bit sums. Over n bytes d[0..n) after sums a and b, a grows by the bytes' sum
// and b by n * a plus the sum of (n - i) * d[i]. Each 32 bytes add to three vectors of 32-bit
// lanes: their sums (s1), the sums of the 32 bytes before them (s3, times 32 at the end) and
// their sums weighted 32 down to 1 (s2). Before a lane of s3 can overflow (it grows by up to
// 8 * 255 * k after k steps) the block's sums go into a and b, reduced modulo 65521.
constexpr uint32_t kBase = 65521;
constexpr size_t kStepsPerBlock = 1024; // s3 below 2040 * 1024 * 1023 / 2 < 2^31

// The sum of the eight lanes, which may pass 32 bits.
__attribute__((target("avx2"))) inline uint64_t SumLanes(__m256i v)
{
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    uint64_t sum = 0;
    for (uint32_t lane : lanes)
        sum += lane;
    return sum;
}

__attribute__((target("avx2"))) uint32_t Adler32Vector(
    uint32_t adler, const uint8_t* data, size_t size)
{
    uint64_t a = adler & 0xFFFF, b = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
        18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (size >= 32) {
        const size_t steps = size / 32 < kStepsPerBlock ? size / 32 : kStepsPerBlock;
        __m256i s1 = zero, s2 = zero, s3 = zero;
        for (size_t i = 0; i < steps; ++i, data += 32) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
            s3 = _mm256_add_epi32(s3, s1);
            s1 = _mm256_add_epi32(s1, _mm256_sad_epu8(d, zero));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_maddubs_epi16(d, weights), ones));
        }
        const uint64_t n = steps * 32;
        b = (b + n * a + 32 * SumLanes(s3) + SumLanes(s2)) % kBase;
        a = (a + SumLanes(s1)) % kBase;
        size -= n;
    }
    for (; size; --size) {
        a += *data++;
        b += a;
    }
    return uint32_t(b % kBase) << 16 | uint32_t(a % kBase);
}

#endif

using Checksum = uint32_t (*)(uint32_t, const uint8_t*, size_t);

Checksum ChooseCrc32()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("pclmul"))
        return Crc32Folded;
#endif
    return Crc32Zlib;
}

Checksum ChooseAdler32()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return Adler32Vector;
#endif
    return Adler32Zlib;
}

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size)
{
    static const Checksum chosen = ChooseCrc32();
    // As zlib: no bytes at all give the value to start from.
    return data ? chosen(crc, data, size) : 0;
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size)
{
    static const Checksum chosen = ChooseAdler32();
    return data ? chosen(adler, data, size) : 1;
}

} // namespace platform::imageio
