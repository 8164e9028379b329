/*
 * Builds the text lines sent to clients: fields, error lines and times. Values, command names and
 * messages pass through AppendFlat, which keeps each of them on one line, because a line break
 * ends a reply line in the protocol. The functions append to or return plain strings and keep no
 * state.
 */
#include "serve/ReplyText.h"

#include <cmath>
#include <cstdio>

namespace velmar::serve {
namespace {

void AppendFlat(std::string& out, std::string_view text)
{
    for (char c : text)
        out += (c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

void AppendField(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    out += ": ";
    AppendFlat(out, value);
    out += '\n';
}

void AppendField(std::string& out, std::string_view key, std::int64_t value)
{
    AppendField(out, key, std::to_string(value));
}

std::string AckLine(Ack code, std::size_t listIndex, std::string_view command,
                    std::string_view message)
{
    std::string line =
        "ACK [" + std::to_string(static_cast<int>(code)) + "@" + std::to_string(listIndex) + "] {";
    // The command can come from client input, so it is flattened like the message.
    AppendFlat(line, command);
    line += "} ";
    AppendFlat(line, message);
    line += '\n';
    return line;
}

std::string SecondsText(double seconds)
{
    // NaN, infinities and negative times become "0.000".
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace velmar::serve
