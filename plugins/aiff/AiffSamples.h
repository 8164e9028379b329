#pragma once

// Sample conversions of the AIFF reader into the little-endian container.
// Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmar {

// Copies samples of `sampleBytes` bytes with their byte order reversed.
void SwapSampleBytes(std::span<const std::uint8_t> from, std::uint8_t* to, unsigned sampleBytes);

// Signed 8-bit samples into the top byte of 16-bit little-endian ones.
void Widen8To16(std::span<const std::uint8_t> samples, std::uint8_t* out);

// The 80-bit extended number of a sample rate, rounded to whole hertz;
// 0 for a negative, infinite, or larger than 32-bit value.
std::uint32_t ExtendedToRate(std::span<const std::uint8_t, 10> bytes);

}  // namespace velmar
