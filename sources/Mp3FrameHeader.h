#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmar {

// Fields of a 32-bit MPEG audio frame header (big-endian as read) and the
// ISO 11172-3 / 13818-3 tables behind them.
enum class MpegVersion { k25, kReserved, k2, k1 };

constexpr std::uint32_t Mp3HeaderAt(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

constexpr MpegVersion Mp3Version(std::uint32_t h)
{
    return static_cast<MpegVersion>((h >> 19) & 3);
}

// 1, 2 or 3; 0 is reserved.
constexpr int Mp3Layer(std::uint32_t h)
{
    const int bits = static_cast<int>((h >> 17) & 3);
    return bits == 0 ? 0 : 4 - bits;
}

constexpr std::uint32_t Mp3BitRateIndex(std::uint32_t h)
{
    return (h >> 12) & 15;
}
constexpr std::uint32_t Mp3SampleRateIndex(std::uint32_t h)
{
    return (h >> 10) & 3;
}
constexpr std::uint32_t Mp3Padding(std::uint32_t h)
{
    return (h >> 9) & 1;
}
// 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
constexpr std::uint32_t Mp3ChannelMode(std::uint32_t h)
{
    return (h >> 6) & 3;
}
constexpr std::uint32_t Mp3Emphasis(std::uint32_t h)
{
    return h & 3;
}
constexpr std::uint16_t Mp3Channels(std::uint32_t h)
{
    return Mp3ChannelMode(h) == 3 ? 1 : 2;
}

// Bits per second; 0 for the free format, the reserved index or a reserved layer/version.
constexpr std::uint32_t Mp3BitRate(std::uint32_t h)
{
    constexpr std::array<std::array<std::uint16_t, 16>, 5> kKbps{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // 2, II/III
    }};
    const MpegVersion v = Mp3Version(h);
    const int layer = Mp3Layer(h);
    if (v == MpegVersion::kReserved || layer == 0)
        return 0;
    std::size_t row = 0;
    if (v == MpegVersion::k1)
        row = static_cast<std::size_t>(layer - 1);
    else
        row = layer == 1 ? 3 : 4;
    return kKbps[row][Mp3BitRateIndex(h)] * 1000u;
}

// Hz; 0 for the reserved index or version.
constexpr std::uint32_t Mp3SampleRate(std::uint32_t h)
{
    constexpr std::array<std::uint32_t, 3> kMpeg1{44100, 48000, 32000};
    const std::uint32_t index = Mp3SampleRateIndex(h);
    if (index == 3)
        return 0;
    switch (Mp3Version(h)) {
        case MpegVersion::k1:
            return kMpeg1[index];
        case MpegVersion::k2:
            return kMpeg1[index] / 2;
        case MpegVersion::k25:
            return kMpeg1[index] / 4;
        default:
            return 0;
    }
}

constexpr std::uint32_t Mp3SamplesPerFrame(std::uint32_t h)
{
    switch (Mp3Layer(h)) {
        case 1:
            return 384;
        case 2:
            return 1152;
        case 3:
            return Mp3Version(h) == MpegVersion::k1 ? 1152 : 576;
        default:
            return 0;
    }
}

// Sync, version, layer, a real bit rate, a sample rate and an emphasis that is not reserved.
constexpr bool IsValidMp3Header(std::uint32_t h)
{
    return (h & 0xFFE00000u) == 0xFFE00000u && Mp3Version(h) != MpegVersion::kReserved &&
           Mp3Layer(h) != 0 && Mp3BitRate(h) > 0 && Mp3SampleRate(h) > 0 && Mp3Emphasis(h) != 2;
}

// Bytes of the whole frame, header included; 0 for an invalid header.
constexpr std::uint32_t Mp3FrameLength(std::uint32_t h)
{
    if (!IsValidMp3Header(h))
        return 0;
    const std::uint32_t bitRate = Mp3BitRate(h);
    const std::uint32_t rate = Mp3SampleRate(h);
    const std::uint32_t pad = Mp3Padding(h);
    switch (Mp3Layer(h)) {
        case 1:
            return (12 * bitRate / rate + pad) * 4;
        case 2:
            return 144 * bitRate / rate + pad;
        default:
            return (Mp3Version(h) == MpegVersion::k1 ? 144 : 72) * bitRate / rate + pad;
    }
}

// Side information after the header of a Layer III frame: MPEG-1 17/32
// bytes, MPEG-2 and 2.5 9/17 bytes for mono/other modes.
constexpr std::uint32_t Mp3SideInfoSize(std::uint32_t h)
{
    const bool mono = Mp3ChannelMode(h) == 3;
    if (Mp3Version(h) == MpegVersion::k1)
        return mono ? 17 : 32;
    return mono ? 9 : 17;
}

}  // namespace velmar
