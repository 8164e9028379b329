/*
 * Turns one request line into words in a single pass from left to right, with stricter rules for
 * the first word than for the arguments. The first fault sets the error and ends the pass, so
 * words may then hold the part read before it; callers must look at the error first.
 */
#include "serve/RequestTokens.h"

namespace velmar::serve {
namespace {

bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

bool Control(char c)
{
    // char may be signed, and UTF-8 bytes from 0x80 up would then be negative and count as below
    // 0x20. The cast lets them through.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
}

bool CommandChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

Tokenized TokenizeRequest(std::string_view line)
{
    Tokenized result;
    // Accepts lines ended by CR LF; just one CR is taken off, and another would be refused as a
    // control character.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && Blank(line[i]))
            ++i;
        if (i == n)
            break;
        std::string word;
        // A quote opens a string only at the start of a word. The argument "a \"b\" c" in quotes
        // becomes the single word a "b" c, and "" gives an empty argument.
        if (line[i] == '"') {
            if (result.words.empty()) {
                result.error = "the command name is quoted";
                return result;
            }
            ++i;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash as the last character has nothing to take, so the loop ends with the
                // string unclosed.
                if (c == '\\') {
                    if (i == n)
                        break;
                    c = line[i++];
                }
                // Checked after the backslash is resolved, so escaping does not let a control
                // character in.
                if (Control(c)) {
                    result.error = "control character in an argument";
                    return result;
                }
                word += c;
            }
            if (!closed) {
                result.error = "missing closing '\"'";
                return result;
            }
            // Without this, "a"b would pass as two arguments with no blank between them.
            if (i < n && !Blank(line[i])) {
                result.error = "space expected after the closing '\"'";
                return result;
            }
        } else {
            while (i < n && !Blank(line[i])) {
                const char c = line[i++];
                if (c == '"' || Control(c)) {
                    result.error = "invalid unquoted character";
                    return result;
                }
                word += c;
            }
            // Only the command name is held to lower-case letters, digits and underscores;
            // arguments may hold other characters.
            if (result.words.empty()) {
                for (char c : word) {
                    if (!CommandChar(c)) {
                        result.error = "invalid command name";
                        return result;
                    }
                }
            }
        }
        result.words.push_back(std::move(word));
    }
    return result;
}

}  // namespace velmar::serve
