#pragma once

// The reply lines of the protocol: "key: value" fields, the greeting, and the
// error line "ACK [code@index] {command} message". Pure.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmar::serve {

inline constexpr std::string_view kGreeting = "OK MPD 0.23.0\n";

// The protocol's error numbers.
enum class Ack : int {
    kNotList = 1,
    kArgument = 2,
    kPassword = 3,
    kPermission = 4,
    kUnknown = 5,
    kNoExist = 50,
    kPlaylistMax = 51,
    kSystem = 52,
    kPlaylistLoad = 53,
    kUpdateAlready = 54,
    kPlayerSync = 55,
    kExist = 56,
};

// A command's failure: the error number and the message for the client.
struct CommandError {
    Ack code = Ack::kUnknown;
    std::string message;
};

// Appends "key: value\n"; line breaks in the value become blanks, so a tag
// can never start a line of its own.
void AppendField(std::string& out, std::string_view key, std::string_view value);
void AppendField(std::string& out, std::string_view key, std::int64_t value);

// "ACK [code@index] {command} message\n"; the command and message lose
// their line breaks as well.
std::string AckLine(Ack code, std::size_t listIndex, std::string_view command,
                    std::string_view message);

// Seconds with three decimals, "12.345".
std::string SecondsText(double seconds);

}  // namespace velmar::serve
