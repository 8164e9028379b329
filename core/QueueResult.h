#pragma once

#include <cstdint>

namespace velmar {

// The result of an operation on the decoded data queue. The values keep the
// queue's bit per kind of failure; no operation answers more than one.
enum class QueueResult : std::uint32_t {
    Done = 0,
    OtherSlot = 8,            // Pop: the oldest block is the other slot's
    Sequential = 0x04000000,  // ClearSlot refused
    Full = 0x08000000,
    Empty = 0x10000000,
    NullArgument = 0x20000000,
    NoMemory = 0x40000000,
    NoQueue = 0x80000000,  // there is no queue (the player has none now)
};

// The result's name, for logs and test output.
constexpr const char* QueueResultName(QueueResult result)
{
    switch (result) {
        case QueueResult::Done:
            return "Done";
        case QueueResult::OtherSlot:
            return "OtherSlot";
        case QueueResult::Sequential:
            return "Sequential";
        case QueueResult::Full:
            return "Full";
        case QueueResult::Empty:
            return "Empty";
        case QueueResult::NullArgument:
            return "NullArgument";
        case QueueResult::NoMemory:
            return "NoMemory";
        case QueueResult::NoQueue:
            return "NoQueue";
    }
    return "?";
}

// Writes the name to any output stream (test output and logs).
template <class Stream>
Stream& operator<<(Stream& stream, QueueResult result)
{
    stream << QueueResultName(result);
    return stream;
}

}  // namespace velmar
