#pragma once

#include <cstdint>
#include <optional>

namespace velmar {

// The result of every source operation. The numbers are the system's own
// source codes; they leave the engine only as the number an error text shows
// for a code it does not know (see ErrorTextForCode).
enum class SourceResult : std::int32_t {
    Ok = 0,
    BadArgument = -1000,  // or operation not offered
    WrongState = -1001,   // no source open, sequence refused
    CannotOpen = -1100,   // file or device cannot be opened
    BadFormat = -1101,    // damaged or not the expected format
    NoMemory = -1102,     // no data buffer
    ReadFailed = -1103,   // reading the audio data failed
    TooLarge = -1104,     // 4 GiB or more, length beyond 32 bits
    EndOfData = -1200,    // the range is exhausted
};

// The one way from a number to a result: nothing for a number that names none.
constexpr std::optional<SourceResult> SourceResultFromCode(std::int32_t code)
{
    const auto result = static_cast<SourceResult>(code);
    switch (result) {
        case SourceResult::Ok:
        case SourceResult::BadArgument:
        case SourceResult::WrongState:
        case SourceResult::CannotOpen:
        case SourceResult::BadFormat:
        case SourceResult::NoMemory:
        case SourceResult::ReadFailed:
        case SourceResult::TooLarge:
        case SourceResult::EndOfData:
            return result;
    }
    return std::nullopt;
}

constexpr std::int32_t CodeOf(SourceResult result)
{
    return static_cast<std::int32_t>(result);
}

// The result's name, for logs and test output.
constexpr const char* SourceResultName(SourceResult result)
{
    switch (result) {
        case SourceResult::Ok:
            return "Ok";
        case SourceResult::BadArgument:
            return "BadArgument";
        case SourceResult::WrongState:
            return "WrongState";
        case SourceResult::CannotOpen:
            return "CannotOpen";
        case SourceResult::BadFormat:
            return "BadFormat";
        case SourceResult::NoMemory:
            return "NoMemory";
        case SourceResult::ReadFailed:
            return "ReadFailed";
        case SourceResult::TooLarge:
            return "TooLarge";
        case SourceResult::EndOfData:
            return "EndOfData";
    }
    return "?";
}

// Writes the name to any output stream (test output and logs), without
// pulling the stream headers into every user of the results.
template <class Stream>
Stream& operator<<(Stream& stream, SourceResult result)
{
    stream << SourceResultName(result);
    return stream;
}

static_assert(SourceResultFromCode(-1101) == SourceResult::BadFormat);
static_assert(!SourceResultFromCode(-5).has_value());

}  // namespace velmar
