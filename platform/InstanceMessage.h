#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// The copy-data message between two instances over the per-user socket:
// a 16-byte header (dwData as 64-bit and cbData as 32-bit little-endian
// numbers, then four zero bytes), cbData bytes of UTF-16LE text, and one byte
// of answer from the receiver once it has taken the text.
inline constexpr std::size_t kInstanceHeaderBytes = 16;
// Texts above this are refused by the receiver.
inline constexpr std::uint32_t kInstanceMaxTextBytes = 1u << 20;
inline constexpr int kInstanceSendTimeoutMs = 3000;

struct InstanceHeader {
    std::uint64_t dwData = 0;
    std::uint32_t cbData = 0;
};

// Pure helpers: no threads, no locks.
std::vector<std::uint8_t> EncodeInstanceHeader(const InstanceHeader& header);
InstanceHeader DecodeInstanceHeader(std::span<const std::uint8_t, kInstanceHeaderBytes> bytes);
// The text as UTF-16LE bytes, the terminator left out.
std::vector<std::uint8_t> EncodeInstanceText(std::u16string_view text);
// cbData / 2 units; an odd last byte is dropped.
std::u16string DecodeInstanceText(std::span<const std::uint8_t> bytes);
// The paths in order joined by "|".
std::u16string JoinInstancePaths(const std::vector<std::u16string>& paths);
// Split at "|": empty pieces between separators are skipped, the piece after
// the last separator (or the whole text) is always kept.
std::vector<std::u16string> SplitInstancePaths(std::u16string_view text);

enum class SendResult {
    kDelivered,
    kNoReceiver,  // nobody listens: no running instance
    kFailed,      // refused, timed out or broken off
};

// Connects to the running instance and sends one message with the given
// dwData and payload, waiting at most timeoutMs for all of it and the answer.
SendResult SendInstanceMessage(const std::filesystem::path& socketPath, std::uint64_t dwData,
                               std::span<const std::uint8_t> payload,
                               int timeoutMs = kInstanceSendTimeoutMs);
// Only connects and closes again: the look-up of the running window.
bool InstanceReceiverExists(const std::filesystem::path& socketPath);

}  // namespace velmar
