#pragma once

#include <cstdint>

namespace velmar {

// Result codes of the decoded data queue (toolkit's CDecodedDataQueue), one
// bit per kind of failure; here so the renderer below it names them too.
inline constexpr std::uint32_t kQueueDone = 0;
inline constexpr std::uint32_t kQueueOtherSlot = 8;  // Pop: the oldest block is the other slot's
inline constexpr std::uint32_t kQueueSequential = 0x04000000;  // ClearSlot refused
inline constexpr std::uint32_t kQueueFull = 0x08000000;
inline constexpr std::uint32_t kQueueEmpty = 0x10000000;
inline constexpr std::uint32_t kQueueNullArgument = 0x20000000;
inline constexpr std::uint32_t kQueueNoMemory = 0x40000000;
inline constexpr std::uint32_t kQueueNoQueue = 0x80000000;

}  // namespace velmar
