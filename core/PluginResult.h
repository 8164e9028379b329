#pragma once

#include <cstdint>

namespace velmar {

// What a reader plug-in answers, as the host reads it. The values are the
// plug-in boundary's own codes; a number becomes a result only through
// PluginResultOf, and may then be none of the names (a plug-in's own
// number), which every switch over the results must allow for.
enum class PluginResult : std::int32_t {
    Ok = 0,
    Failed = -1,          // copy, read or seek; wrong sequence
    BadArgument = -2,     // null, size too small, bad range or mode
    CannotOpen = -3,      // the file cannot be opened
    NoMemory = -4,        // a buffer cannot be had
    NotInitialised = -5,  // before Init, or identifier refused
    TooLarge = -6,        // data size does not fit 32 bits
    // Some plug-ins answer a call out of sequence with the host's own number
    // for a refused argument.
    OutOfSequence = -1000,
};

constexpr PluginResult PluginResultOf(std::int32_t code)
{
    return static_cast<PluginResult>(code);
}

// The result's name, for logs and test output.
constexpr const char* PluginResultName(PluginResult result)
{
    switch (result) {
        case PluginResult::Ok:
            return "Ok";
        case PluginResult::Failed:
            return "Failed";
        case PluginResult::BadArgument:
            return "BadArgument";
        case PluginResult::CannotOpen:
            return "CannotOpen";
        case PluginResult::NoMemory:
            return "NoMemory";
        case PluginResult::NotInitialised:
            return "NotInitialised";
        case PluginResult::TooLarge:
            return "TooLarge";
        case PluginResult::OutOfSequence:
            return "OutOfSequence";
    }
    return "?";
}

template <class Stream>
Stream& operator<<(Stream& stream, PluginResult result)
{
    stream << PluginResultName(result);
    return stream;
}

}  // namespace velmar
