#pragma once

#include <cstddef>

#include "output/AsioTypes.h"

namespace velmar {

// Bytes of one buffer half of a channel of the given sample type holding
// bufferFrames samples; 0 for a type whose size is not known here.
constexpr std::size_t AsioBufferHalfBytes(ASIOSampleType type, std::size_t bufferFrames)
{
    switch (type) {
        case ASIOSTInt16MSB:
        case ASIOSTInt16LSB:
            return bufferFrames * 2;
        case ASIOSTInt24MSB:
        case ASIOSTInt24LSB:
            return bufferFrames * 3;
        case ASIOSTInt32MSB:
        case ASIOSTFloat32MSB:
        case ASIOSTInt32MSB16:
        case ASIOSTInt32MSB18:
        case ASIOSTInt32MSB20:
        case ASIOSTInt32MSB24:
        case ASIOSTInt32LSB:
        case ASIOSTFloat32LSB:
        case ASIOSTInt32LSB16:
        case ASIOSTInt32LSB18:
        case ASIOSTInt32LSB20:
        case ASIOSTInt32LSB24:
            return bufferFrames * 4;
        case ASIOSTFloat64MSB:
        case ASIOSTFloat64LSB:
            return bufferFrames * 8;
        case ASIOSTDSDInt8LSB1:
        case ASIOSTDSDInt8MSB1:
            return bufferFrames / 8;
        default:
            return 0;
    }
}

// Samples held by a number of bytes of the given type; 0 for an unknown type.
constexpr std::size_t AsioSamplesOfBytes(ASIOSampleType type, std::size_t bytes)
{
    const std::size_t perSample = AsioBufferHalfBytes(type, 8);  // bytes of 8 samples
    return perSample == 0 ? 0 : bytes * 8 / perSample;
}

static_assert(AsioBufferHalfBytes(ASIOSTInt32LSB, 441) == 1764);
static_assert(AsioBufferHalfBytes(ASIOSTDSDInt8MSB1, 28224) == 3528);
static_assert(AsioSamplesOfBytes(ASIOSTInt16LSB, 6) == 3);
static_assert(AsioSamplesOfBytes(ASIOSTDSDInt8MSB1, 3) == 24);

}  // namespace velmar
