#pragma once

// Tag texts as plug-ins hand them to the host, and the texts of the plug-in
// itself. Pure data and copies; any thread.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "plugins/PluginInterface.h"

namespace velmar {

// One tag text as a file gave it: raw bytes and their encoding code.
struct PluginTagText {
    bool present = false;
    std::uint8_t encoding = kEncSystem;
    std::vector<std::uint8_t> bytes;

    void Clear()
    {
        present = false;
        encoding = kEncSystem;
        bytes.clear();
    }
    void Set(std::uint8_t code, std::string_view text)
    {
        present = true;
        encoding = code;
        bytes.assign(text.begin(), text.end());
    }
};

enum PluginTagIndex : std::size_t { kTagTitle = 0, kTagArtist = 1, kTagAlbum = 2, kTagTrack = 3 };
using PluginTagSet = std::array<PluginTagText, 4>;

// Copies text and terminator into a wide buffer of `size` characters: -2 when it does not fit.
std::int32_t CopyPluginText(std::u16string_view text, char16_t* buffer, std::int32_t size);

// Puts "Title", "Artist", "Album", "Track" and their "enc..." names into the table.
void AddTagMetadata(const PluginTagSet& tags, PluginMetadata& table);

// The length of the longest whole-character prefix of a text in that
// encoding that leaves room for a two-byte terminator in `size` bytes.
std::size_t FittingTagLength(const PluginTagText& tag, std::size_t size);

}  // namespace velmar
