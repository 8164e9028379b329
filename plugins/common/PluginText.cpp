/*
 * Prepares texts for the host: copies a wide text with its terminator, enters present tags in a
 * metadata table, and works out how much of a tag fits a byte buffer without splitting a
 * character. Nothing is kept between calls.
 */
#include "plugins/common/PluginText.h"

#include <algorithm>
#include <string>

namespace velmar {

namespace {

constexpr std::array<const char*, 4> kTagKeys = {"Title", "Artist", "Album", "Track"};
constexpr std::array<const char*, 4> kEncodingKeys = {"encTitle", "encArtist", "encAlbum",
                                                      "encTrack"};
// Indexed by a tag's encoding code, so the order must follow the kEnc values.
constexpr std::array<const char*, 4> kEncodingNames = {"ENC_SYSTEM", "ENC_UTF-16LE_BOM",
                                                       "ENC_UTF-16BE", "ENC_UTF-8"};

}  // namespace

std::int32_t CopyPluginText(std::u16string_view text, char16_t* buffer, std::int32_t size)
{
    // The terminator counts too: 3 characters need size 4, and size 3 is refused with nothing
    // written.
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
        // A code without a name still leaves the text in the table, just without its encoding
        // entry.
        if (tag.encoding < kEncodingNames.size())
            table[kEncodingKeys[i]] = kEncodingNames[tag.encoding];
    }
}

std::size_t FittingTagLength(const PluginTagText& tag, std::size_t size)
{
    const std::size_t room = size >= 2 ? size - 2 : 0;
    std::size_t n = std::min(tag.bytes.size(), room);
    if (n == tag.bytes.size())
        return n;
    if (tag.encoding == kEncUtf8) {
        // Never end inside a multi-byte sequence.
        while (n > 0 && (tag.bytes[n] & 0xC0) == 0x80)
            --n;
    } else if (tag.encoding == kEncUtf16Bom || tag.encoding == kEncUtf16Be) {
        // UTF-16 units take two bytes, so 7 becomes 6.
        n &= ~std::size_t{1};
        // Nor between the halves of a surrogate pair.
        if (n >= 2) {
            const bool le =
                tag.encoding == kEncUtf16Bom &&
                !(tag.bytes.size() >= 2 && tag.bytes[0] == 0xFE && tag.bytes[1] == 0xFF);
            const std::uint8_t high = le ? tag.bytes[n - 1] : tag.bytes[n - 2];
            // High bytes D8 to DB mark the first half of a pair, whose second half was cut off.
            if ((high & 0xFC) == 0xD8)
                n -= 2;
        }
    }
    return n;
}

}  // namespace velmar
