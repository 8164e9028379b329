#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmar {

// The APEv2 tag at the end of a WavPack or Monkey's Audio file, where
// rippers store the image's cue sheet as the item "Cuesheet".

// The value of the item named key (any letter case) of the APEv2 tag that
// ends tail (the last bytes of a file), or ends right before an ID3v1 tag
// there. nullopt when there is no whole tag or no such item. Pure.
std::optional<std::string> ApeTagItem(std::span<const std::uint8_t> tail, std::string_view key);

// The same for the file at path; only a tail of bounded size is read.
std::optional<std::string> ReadApeTagItem(const std::u16string& path, std::string_view key);

}  // namespace velmar
