#include "plugins/aiff/AiffSamples.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "plugins/common/ByteOrder.h"

namespace velmar {

namespace {

#if defined(__x86_64__)
// 16 bytes at a time with one byte shuffle: whole samples of 2, 4 or 8 bytes
// per step, or five 3-byte samples (the sixteenth byte is rewritten by the
// next step). Out of place, so that no load waits on an overlapping store.
// Returns the bytes done.
__attribute__((target("ssse3"))) std::size_t SwapShuffled(const std::uint8_t* from,
                                                          std::uint8_t* to, std::size_t size,
                                                          unsigned sampleBytes)
{
    alignas(16) std::uint8_t order[16];
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned group = i / sampleBytes;
        const unsigned within = i % sampleBytes;
        order[i] = static_cast<std::uint8_t>(group * sampleBytes + sampleBytes - 1 - within);
    }
    const std::size_t step = sampleBytes == 3 ? 15 : 16;
    if (sampleBytes == 3)
        order[15] = 15;
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    std::size_t done = 0;
    for (; done + 16 <= size; done += step) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), _mm_shuffle_epi8(v, mask));
    }
    return done;
}
#endif

}  // namespace

void SwapSampleBytes(std::span<const std::uint8_t> from, std::uint8_t* to, unsigned sampleBytes)
{
    const std::uint8_t* p = from.data();
    std::size_t n = from.size() / sampleBytes;
#if defined(__x86_64__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle && (sampleBytes == 2 || sampleBytes == 3 || sampleBytes == 4 || sampleBytes == 8)) {
        const std::size_t done = SwapShuffled(p, to, n * sampleBytes, sampleBytes);
        p += done;
        to += done;
        n -= done / sampleBytes;
    }
#endif
    for (std::size_t i = 0; i < n; ++i, p += sampleBytes, to += sampleBytes) {
        for (unsigned b = 0; b < sampleBytes; ++b)
            to[b] = p[sampleBytes - 1 - b];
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
