#pragma once

#include <cstdint>
#include <span>

namespace velmar {

// The Xing/Info record of a first frame with the LAME extension that follows it.
struct Mp3XingRecord {
    bool isInfo = false;  // "Info" (constant bit rate) rather than "Xing"
    std::uint32_t flags = 0;
    std::uint32_t frames = 0;  // audio frames, the Xing frame itself not counted
    std::uint32_t bytes = 0;
    std::uint32_t quality = 0;
    std::uint8_t encoderVersion[9] = {};
    std::uint8_t revision = 0;
    std::uint8_t vbrMethod = 0;
    std::uint8_t lowPass = 0;
    float peak = 0;
    std::uint16_t radioGain = 0;
    std::uint16_t audiophileGain = 0;
    std::uint8_t encodingFlags = 0;
    std::uint8_t athType = 0;
    std::uint8_t bitRate = 0;
    std::uint32_t encoderDelay = 0;  // 12 bits
    std::uint32_t padding = 0;       // 12 bits
    std::uint8_t misc = 0;
    std::uint8_t mp3Gain = 0;
    std::uint16_t presetSurround = 0;
    std::uint32_t musicLength = 0;  // bytes from the Xing frame to the end of the audio
    std::uint16_t musicCrc = 0;
    std::uint16_t tagCrc = 0;
    bool lameValid = false;  // the tag CRC matches
};

// Bytes from the frame start to the end of the LAME extension, past the side information.
inline constexpr std::uint32_t kXingRecordBytes = 156;

// CRC-16/ARC (polynomial 0x8005 reflected, start 0).
std::uint16_t Crc16Arc(std::span<const std::uint8_t> bytes);

// Reads the record from the bytes of a first frame (header included, no
// more than the frame's length). False when the frame is MPEG-2.5, too
// short, has no "Xing"/"Info" identifier or lacks one of the fields.
bool ParseXingRecord(std::span<const std::uint8_t> frame, Mp3XingRecord* record);

}  // namespace velmar
