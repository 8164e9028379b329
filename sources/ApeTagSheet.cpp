/*
 * Fetches the text of one named item from an APEv2 tag at the end of a file. ReadApeTagItem reads
 * the file's last 160 bytes, takes the tag's size from a footer found there, reads just that much
 * of the tail and hands it to ApeTagItem. That tries a tag ending at the buffer's end, then one
 * ending 128 bytes earlier, in front of an ID3v1 tag. ItemBefore does the parsing for both and
 * gives nullopt as soon as a size or key does not fit inside the tag.
 */
#include "sources/ApeTagSheet.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/CReadFile.h"

namespace velmar {
namespace {

constexpr std::size_t kFooterBytes = 32;
constexpr std::size_t kId3v1Bytes = 128;
// Far above any tag with a sheet and its texts; a larger tag is not read.
constexpr std::size_t kMaxTagBytes = 1u << 20;

// The caller must make sure that four bytes follow at, since span indexing checks nothing. Each
// byte is widened before its shift, so a top byte of 0x80 or more does not overflow a signed int.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Only ASCII letters are folded ('C', 67, becomes 'c', 99); other bytes must match exactly.
bool SameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::optional<std::string> ItemBefore(std::span<const std::uint8_t> tail, std::size_t end,
                                      std::string_view key)
{
    if (end < kFooterBytes)
        return std::nullopt;
    const std::span<const std::uint8_t> footer = tail.subspan(end - kFooterBytes, kFooterBytes);
    if (!std::equal(footer.begin(), footer.begin() + 8, "APETAGEX"))
        return std::nullopt;
    // The size counts the items and the footer, not a header before them.
    const std::size_t size = Le32(footer, 12);
    const std::uint32_t count = Le32(footer, 16);
    // A size below 32 would start the items behind their own end, and one above end would wrap the
    // subtraction below. With end 160 and size 100 the items occupy bytes 60 to 127.
    if (size < kFooterBytes || size > end)
        return std::nullopt;
    std::size_t at = end - size;
    const std::size_t itemsEnd = end - kFooterBytes;
    // Nine bytes are the least an item can take: size, flags and the key's zero. at never passes
    // itemsEnd, so the subtraction cannot wrap.
    for (std::uint32_t i = 0; i < count && itemsEnd - at >= 9; ++i) {
        const std::size_t valueBytes = Le32(tail, at);
        at += 8;  // size and flags
        const auto keyEnd = std::find(tail.begin() + static_cast<std::ptrdiff_t>(at),
                                      tail.begin() + static_cast<std::ptrdiff_t>(itemsEnd), 0);
        if (keyEnd == tail.begin() + static_cast<std::ptrdiff_t>(itemsEnd))
            return std::nullopt;
        const std::string_view name(reinterpret_cast<const char*>(tail.data() + at),
                                    static_cast<std::size_t>(keyEnd - tail.begin()) - at);
        at += name.size() + 1;
        // Compared with the bytes left instead of adding to at, so that no sum can overflow.
        if (valueBytes > itemsEnd - at)
            return std::nullopt;
        if (SameKey(name, key))
            return std::string(reinterpret_cast<const char*>(tail.data() + at), valueBytes);
        at += valueBytes;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ApeTagItem(std::span<const std::uint8_t> tail, std::string_view key)
{
    if (std::optional<std::string> value = ItemBefore(tail, tail.size(), key))
        return value;
    if (tail.size() >= kId3v1Bytes && tail[tail.size() - kId3v1Bytes] == 'T' &&
        tail[tail.size() - kId3v1Bytes + 1] == 'A' && tail[tail.size() - kId3v1Bytes + 2] == 'G')
        return ItemBefore(tail, tail.size() - kId3v1Bytes, key);
    return std::nullopt;
}

std::optional<std::string> ReadApeTagItem(const std::u16string& path, std::string_view key)
{
    CReadFile file;
    if (!file.Open(path))
        return std::nullopt;
    // The footer ends the file or stands before an ID3v1 tag: the last bytes
    // give the tag's size, and then only the tag is read, not the audio.
    const std::uint64_t size = file.Size();
    std::array<std::uint8_t, kId3v1Bytes + kFooterBytes> last{};
    const std::size_t lastBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, last.size()));
    const std::span<std::uint8_t> end(last.data(), lastBytes);
    if (file.ReadAt(size - lastBytes, end) != static_cast<std::int64_t>(lastBytes))
        return std::nullopt;
    std::uint64_t need = 0;
    // Both footer places are checked and the larger need wins: a 500-byte tag before an ID3v1 tag
    // needs 628 bytes.
    for (const std::size_t after : {std::size_t{0}, kId3v1Bytes}) {
        if (lastBytes < after + kFooterBytes)
            break;
        const std::span<const std::uint8_t> footer =
            end.subspan(lastBytes - after - kFooterBytes, kFooterBytes);
        if (std::equal(footer.begin(), footer.begin() + 8, "APETAGEX"))
            need = std::max<std::uint64_t>(need, std::uint64_t{Le32(footer, 12)} + after);
    }
    if (need == 0)
        return std::nullopt;
    // If this cuts off part of a tag, ItemBefore finds its size larger than the tail and rejects
    // it.
    need = std::min<std::uint64_t>({need, size, kMaxTagBytes + kId3v1Bytes});
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(need));
    if (file.ReadAt(size - need, tail) != static_cast<std::int64_t>(tail.size()))
        return std::nullopt;
    return ApeTagItem(tail, key);
}

}  // namespace velmar
