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

// Copies a tag text whole into a host buffer of `size` bytes, then as much of
// a two-byte terminator as the buffer reaches (the host's buffers have two
// zeroed bytes beyond `size`). A longer text is refused, never cut: false, the
// buffer untouched; the host asks again with more room.
bool CopyTagBytes(const PluginTagText& tag, std::uint8_t* buffer, std::int32_t size);

}  // namespace velmar
