#pragma once

// Splits one request line into the command and its arguments. An argument
// is a run of characters without blanks, or a double-quoted string in which
// a backslash takes the next character as it stands. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace velmar::serve {

struct Tokenized {
    std::vector<std::string> words;  // the command first; empty for a blank line
    std::string error;               // empty when the line is well formed
};

Tokenized TokenizeRequest(std::string_view line);

}  // namespace velmar::serve
