#include "plugins/aiff/AiffSamples.h"

#include <algorithm>

#include "plugins/common/ByteOrder.h"

namespace velmar {

void SwapSampleBytes(std::span<std::uint8_t> samples, unsigned sampleBytes)
{
    std::uint8_t* p = samples.data();
    const std::size_t n = samples.size() / sampleBytes;
    switch (sampleBytes) {
        case 2:
            for (std::size_t i = 0; i < n; ++i, p += 2)
                std::swap(p[0], p[1]);
            break;
        case 3:
            for (std::size_t i = 0; i < n; ++i, p += 3)
                std::swap(p[0], p[2]);
            break;
        case 4:
            for (std::size_t i = 0; i < n; ++i, p += 4) {
                std::uint32_t v;
                __builtin_memcpy(&v, p, 4);
                v = __builtin_bswap32(v);
                __builtin_memcpy(p, &v, 4);
            }
            break;
        case 8:
            for (std::size_t i = 0; i < n; ++i, p += 8) {
                std::uint64_t v;
                __builtin_memcpy(&v, p, 8);
                v = __builtin_bswap64(v);
                __builtin_memcpy(p, &v, 8);
            }
            break;
        default:
            break;
    }
}

void Widen8To16(std::span<const std::uint8_t> samples, std::uint8_t* out)
{
    for (std::uint8_t s : samples) {
        *out++ = 0;
        *out++ = s;
    }
}

std::uint32_t ExtendedToRate(std::span<const std::uint8_t, 10> bytes)
{
    if (bytes[0] & 0x80)
        return 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const std::uint64_t mantissa = byteorder::Be64(bytes.subspan<2, 8>());
    if (mantissa == 0 || exponent == 0x7FFF)
        return 0;
    // value = mantissa x 2^(exponent - 16383 - 63)
    const int shift = exponent - 16383 - 63;
    if (shift >= 0)
        return 0;  // at least 2^63
    if (shift <= -64)
        return 0;  // below one hertz, or nearly so
    const unsigned right = static_cast<unsigned>(-shift);
    const std::uint64_t whole = mantissa >> right;
    const bool roundUp = (mantissa >> (right - 1)) & 1u;
    const std::uint64_t rate = whole + (roundUp ? 1 : 0);
    return rate > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(rate);
}

}  // namespace velmar
