#pragma once

// One "NAME=value" comment of an Ogg stream's comment header as (upper-case
// name, value). Pure.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar {

// More comments than this are read but not kept.
inline constexpr std::size_t kMaxKeptComments = 4096;

// Appends the comment unless it has no "=" or an empty name.
inline void AddVorbisComment(std::string_view comment,
                             std::vector<std::pair<std::string, std::string>>& into)
{
    const std::size_t eq = comment.find('=');
    if (eq == std::string_view::npos || eq == 0 || into.size() >= kMaxKeptComments)
        return;
    std::string name(comment.substr(0, eq));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    into.emplace_back(std::move(name), std::string(comment.substr(eq + 1)));
}

}  // namespace velmar
