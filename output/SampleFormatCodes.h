#pragma once

#include <cstdint>

#include "core/SampleFormat.h"

namespace velmar {

// Bytes of one sample's container as the renderer reads it: the code's top
// four bits.
constexpr std::uint32_t FormatContainerBytes(std::uint32_t code)
{
    return code >> 28;
}

constexpr bool FormatIsDsd(std::uint32_t code)
{
    return SampleFormatKind(code) == kSampleKindDsd;
}

static_assert(FormatContainerBytes(kSampleFormatPcm24) == 3);
static_assert(FormatContainerBytes(kSampleFormatFloat64) == 8);
static_assert(FormatIsDsd(kSampleFormatDsd32) && !FormatIsDsd(kSampleFormatFloat32));

}  // namespace velmar
