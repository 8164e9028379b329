/*
 * Copies texts and tag bytes into caller buffers, refusing what does not fit, and enters tags in a
 * metadata table. The position of a tag in its set selects both of its keys, while its encoding
 * code selects the encoding's name.
 */
#include "plugins/common/PluginText.h"

#include <algorithm>
#include <string>

namespace velmar {

namespace {

// In the order of PluginTagIndex, as is kEncodingKeys; the three must change together.
constexpr std::array<const char*, 4> kTagKeys = {"Title", "Artist", "Album", "Track"};
constexpr std::array<const char*, 4> kEncodingKeys = {"encTitle", "encArtist", "encAlbum",
                                                      "encTrack"};
constexpr std::array<const char*, 4> kEncodingNames = {"ENC_SYSTEM", "ENC_UTF-16LE_BOM",
                                                       "ENC_UTF-16BE", "ENC_UTF-8"};

}  // namespace

std::int32_t CopyPluginText(std::u16string_view text, char16_t* buffer, std::int32_t size)
{
    // The terminator needs room too: a text of 5 characters takes a size of at least 6.
    if (buffer == nullptr || size <= 0 || static_cast<std::size_t>(size) <= text.size())
        return kPluginBadArgument;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return kPluginOk;
}

void AddTagMetadata(const PluginTagSet& tags, PluginMetadata& table)
{
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const PluginTagText& tag = tags[i];
        if (!tag.present)
            continue;
        table[kTagKeys[i]] = std::string(tag.bytes.begin(), tag.bytes.end());
        // A code beyond the known names still enters the text, but no encoding for it.
        if (tag.encoding < kEncodingNames.size())
            table[kEncodingKeys[i]] = kEncodingNames[tag.encoding];
    }
}

bool CopyTagBytes(const PluginTagText& tag, std::uint8_t* buffer, std::int32_t size)
{
    const std::size_t room = size > 0 ? static_cast<std::size_t>(size) : 0;
    const std::size_t n = tag.bytes.size();
    if (n > room)
        return false;
    std::copy(tag.bytes.begin(), tag.bytes.end(), buffer);
    // A text of 10 bytes gets two zeros in a room of 12, one in 11 and none in 10.
    std::fill(buffer + n, buffer + std::min(n + 2, room), std::uint8_t{0});
    return true;
}

}  // namespace velmar
