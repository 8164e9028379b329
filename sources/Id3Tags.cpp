/*
 * Reads ID3 tags into an Id3Tag or into separate title and artist strings. The file readers first
 * clear the caller's tag, check that the tag lies within the given data range, and publish a
 * result only once the whole read has succeeded. ID3v1 is cut from fixed positions at the end of
 * the data. ID3v2 is loaded whole, then handed to a frame walker chosen by its version bytes. The
 * walkers share one rule: a frame's size is checked against the bytes left before its body is
 * used.
 */
#include "sources/Id3Tags.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "sources/TagText.h"

namespace velmar {
namespace {

// Most significant byte first: 00 01 02 gives 258. The caller must have checked that three bytes
// are there.
std::uint32_t Be24(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

std::uint32_t Be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | Be24(p + 1);
}

// Only the bytes of id are folded to upper case, so want must be given in upper case. As many
// bytes of id are read as want has characters, without a check here.
bool SameIdIgnoringCase(const std::uint8_t* id, std::string_view want)
{
    for (std::size_t i = 0; i < want.size(); ++i) {
        auto c = static_cast<char>(id[i]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != want[i])
            return false;
    }
    return true;
}

// Text after the encoding byte, ended with two zero bytes as the decoder expects.
std::u16string FrameText(std::uint8_t encoding, std::span<const std::uint8_t> text)
{
    std::vector<std::uint8_t> raw(text.begin(), text.end());
    raw.push_back(0);
    raw.push_back(0);
    return DecodeTagText(raw, encoding);
}

// Hexadecimal number as _strtoui64 reads it: blanks, sign, optional 0x.
// False when no digit follows.
bool ReadHex(std::string_view s, std::size_t& pos, std::uint64_t& value)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    while (pos < s.size() && (s[pos] == ' ' || (s[pos] >= '\t' && s[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        negative = s[pos] == '-';
        ++pos;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // The 0x is skipped only when a hexadecimal digit follows it. Otherwise the 0 itself is the
    // number and reading stops at the x.
    if (pos + 2 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X') &&
        digit(s[pos + 2]) >= 0)
        pos += 2;
    if (pos >= s.size() || digit(s[pos]) < 0)
        return false;
    std::uint64_t v = 0;
    bool overflow = false;
    for (; pos < s.size() && digit(s[pos]) >= 0; ++pos) {
        // Tested before the shift: above 2^60 - 1 the top four bits are in use and would be lost.
        // The loop goes on after an overflow so that pos still ends behind the whole number.
        if (v > (UINT64_MAX >> 4))
            overflow = true;
        v = (v << 4) | static_cast<std::uint64_t>(digit(s[pos]));
    }
    // An overflow gives the largest value whatever the sign. A minus otherwise wraps round, so
    // "-1" also gives UINT64_MAX.
    value = overflow ? UINT64_MAX : (negative ? 0 - v : v);
    return true;
}

// "iTunSMPB", its zero, then blank-separated hexadecimal fields: the second
// is the delay, the third the padding, the fourth the sample count.
void ReadSmpbComment(std::span<const std::uint8_t> bytes, Id3Tag* tag)
{
    constexpr std::string_view kDescription = "iTunSMPB";
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (all.substr(0, kDescription.size()) != kDescription)
        return;
    const std::size_t zero = all.find('\0', kDescription.size());
    if (zero == std::string_view::npos)
        return;
    std::string_view value = all.substr(zero + 1);
    // Without a second zero, find returns npos and the value runs to the end of the bytes.
    value = value.substr(0, value.find('\0'));
    std::uint64_t fields[4] = {};
    std::size_t pos = 0;
    // Reading stops at the first field that is no number. That field and the later ones stay 0, so
    // a short comment still yields the values before it.
    for (std::uint64_t& field : fields) {
        if (!ReadHex(value, pos, field))
            break;
    }
    // The cast keeps the low 32 bits of a longer number.
    tag->smpbDelay = static_cast<std::uint32_t>(fields[1]);
    tag->smpbPadding = static_cast<std::uint32_t>(fields[2]);
    tag->smpbSamples = fields[3];
}

// Version 2.2: 3-byte ids and 3-byte sizes.
bool Walk22(std::span<const std::uint8_t> frames, Id3Tag* tag)
{
    std::size_t pos = 0;
    // The size check below keeps pos from passing the end, so this subtraction cannot wrap. Six
    // bytes are the smallest possible frame, a header with no body.
    while (frames.size() - pos > 5) {
        const std::uint8_t* f = frames.data() + pos;
        const std::uint64_t size = Be24(f + 3);
        // The sum is formed in 64 bits and cannot overflow. Zero padding passes as frames of size
        // 0 and is stepped over six bytes at a time.
        if (size + 6 > frames.size() - pos)
            return false;
        const std::string_view id(reinterpret_cast<const char*>(f), 3);
        // A size of at least 1 is needed before f[6], the encoding byte, may be read. The text is
        // then one byte shorter than the frame body.
        if (size >= 1 && (id == "TAL" || id == "TP1" || id == "TT2" || id == "TRK")) {
            const std::u16string text =
                FrameText(f[6], {f + 7, static_cast<std::size_t>(size - 1)});
            if (id == "TAL")
                tag->album = text;
            else if (id == "TP1")
                tag->artist = text;
            else if (id == "TT2")
                tag->title = text;
            else
                tag->trackNumber = LeadingNumber(text);
        } else if (id == "COM" && size >= 1 && f[6] == 0) {
            // The comment bytes run from after code and language to 6 bytes short of the end.
            if (size > 10)
                ReadSmpbComment({f + 10, static_cast<std::size_t>(size - 10)}, tag);
        }
        pos += static_cast<std::size_t>(size) + 6;
    }
    return true;
}

// Version 2.3 and later: 4-byte ids, plain 32-bit sizes, 2 flag bytes.
bool Walk23(std::span<const std::uint8_t> frames, Id3Tag* tag)
{
    std::size_t pos = 0;
    while (frames.size() - pos >= 10) {
        const std::uint8_t* f = frames.data() + pos;
        const std::uint64_t size = Be32(f + 4);
        // Texts stored from earlier frames remain in the tag when this fails, so the caller must
        // discard them if it wants all or nothing.
        if (size + 10 > frames.size() - pos)
            return false;
        // A zero where an id should start marks padding, which ends the walk successfully.
        if (f[0] == 0)
            return true;
        if (size >= 1) {
            // Decoding is put off until an id matches, so other frames cost no text conversion. It
            // relies on the size check above, since f[10] is the first body byte.
            const auto text = [&] {
                return FrameText(f[10], {f + 11, static_cast<std::size_t>(size - 1)});
            };
            if (SameIdIgnoringCase(f, "TIT2"))
                tag->title = text();
            else if (SameIdIgnoringCase(f, "TPE1"))
                tag->artist = text();
            else if (SameIdIgnoringCase(f, "TALB"))
                tag->album = text();
            else if (SameIdIgnoringCase(f, "TRCK"))
                tag->trackNumber = LeadingNumber(text());
        }
        pos += static_cast<std::size_t>(size) + 10;
    }
    return true;
}

// An 8-bit ID3v1 field: up to its zero, trailing blanks dropped.
std::u16string Id3v1Field(std::span<const std::uint8_t, 30> field)
{
    // A field that fills all 30 bytes has no zero; find then returns the end and n is 30.
    std::size_t n =
        static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin());
    while (n > 0 && field[n - 1] == ' ')
        --n;
    std::vector<std::uint8_t> raw(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(n));
    raw.push_back(0);
    raw.push_back(0);
    return DecodeTagText(raw, kTagTextAnsi);
}

}  // namespace

bool ReadId3v1(CSmartFileReader& reader, std::uint64_t dataStart, std::uint64_t dataLength,
               Id3Tag* tag)
{
    if (tag == nullptr)
        return false;
    *tag = Id3Tag{};
    // The second test keeps the sum below from wrapping.
    if (dataLength < kId3v1Bytes || dataStart > UINT64_MAX - dataLength)
        return false;
    const std::uint64_t end = dataStart + dataLength;
    const auto block = reader.Read(end - kId3v1Bytes, kId3v1Bytes);
    if (block.size() < kId3v1Bytes || std::memcmp(block.data(), "TAG", 3) != 0)
        return false;
    // Collected in a local tag, so that the caller's stays empty on every failure above.
    Id3Tag found;
    found.title = Id3v1Field(block.subspan<3, 30>());
    found.artist = Id3v1Field(block.subspan<33, 30>());
    found.album = Id3v1Field(block.subspan<63, 30>());
    found.tagOffset = end - kId3v1Bytes;
    found.tagSize = kId3v1Bytes;
    // The enhanced block lies directly before the 128-byte tag, and 355 bytes cover both. When it
    // is found only the offset and size grow, so that callers cut off both blocks; the texts still
    // come from the short tag.
    if (dataLength >= kId3v1EnhancedBytes) {
        const auto enhanced = reader.Read(end - kId3v1EnhancedBytes, 4);
        if (enhanced.size() == 4 && std::memcmp(enhanced.data(), "TAG+", 4) == 0) {
            found.tagOffset = end - kId3v1EnhancedBytes;
            found.tagSize = kId3v1EnhancedBytes;
        }
    }
    found.present = true;
    *tag = std::move(found);
    return true;
}

// Fills the texts but neither clears the tag nor sets present, offset or size; ReadId3v2 does that
// around the call.
bool ParseId3v2(std::span<const std::uint8_t> wholeTag, Id3Tag* tag)
{
    if (wholeTag.size() < kId3v2HeaderBytes || std::memcmp(wholeTag.data(), "ID3", 3) != 0)
        return false;
    // Each size byte carries seven bits, and the header is not counted: 00 00 02 01 is 2 * 128 + 1
    // = 257, so the tag takes 267 bytes.
    const std::uint64_t total = std::uint64_t{SynchsafeSize(wholeTag.subspan<6, 4>())} + 10;
    if (wholeTag.size() < total)
        return false;
    const auto frames = wholeTag.subspan(kId3v2HeaderBytes, total - kId3v2HeaderBytes);
    // Only version 2 with revision 0 has the short frame headers here; every other version goes to
    // Walk23.
    const bool v22 = wholeTag[3] == 2 && wholeTag[4] == 0;
    return v22 ? Walk22(frames, tag) : Walk23(frames, tag);
}

void ReadId3ChunkTexts(std::span<const std::uint8_t> chunk, std::u16string* title,
                       std::u16string* artist)
{
    if (chunk.size() < kId3v2HeaderBytes || std::memcmp(chunk.data(), "ID3", 3) != 0)
        return;
    const std::uint64_t total = std::uint64_t{SynchsafeSize(chunk.subspan<6, 4>())} + 10;
    if (chunk.size() < total)
        return;
    const std::uint8_t* tagBytes = chunk.data();
    // Invariant while remaining > 0: pos + remaining == total.
    std::uint64_t pos = kId3v2HeaderBytes;
    std::uint64_t remaining = total - kId3v2HeaderBytes;
    // The order matters: tagBytes[pos] may be read only while bytes remain.
    while (remaining > 0 && tagBytes[pos] != 0) {
        if (remaining < 10)
            break;
        const std::uint8_t* f = tagBytes + pos;
        const std::uint64_t size = Be32(f + 4);
        std::u16string* field = nullptr;
        // A title frame met when the title is already filled leaves field null and is skipped like
        // a foreign frame.
        if (SameIdIgnoringCase(f, "TIT2") && title->empty())
            field = title;
        else if (SameIdIgnoringCase(f, "TPE1") && artist->empty())
            field = artist;
        if (field != nullptr) {
            if (size == 0 || size + 10 > remaining)
                break;
            *field = FrameText(f[10], {f + 11, static_cast<std::size_t>(size - 1)});
        }
        // A skipped frame may claim more than is left and push pos past the tag. The clamp then
        // makes remaining 0, which ends the loop before pos is used again.
        pos += size + 10;
        remaining -= std::min(remaining, size + 10);
    }
}

bool ReadId3v2(CSmartFileReader& reader, std::uint64_t dataStart, std::uint64_t dataLength,
               Id3Tag* tag)
{
    if (tag == nullptr)
        return false;
    *tag = Id3Tag{};
    if (dataLength < kId3v2HeaderBytes)
        return false;
    const auto header = reader.Read(dataStart, kId3v2HeaderBytes);
    if (header.size() < kId3v2HeaderBytes || std::memcmp(header.data(), "ID3", 3) != 0)
        return false;
    const std::uint64_t total = std::uint64_t{SynchsafeSize(header.subspan<6, 4>())} + 10;
    // The inner minimum makes the space left 0, instead of wrapping, when dataStart lies behind
    // the end of the file.
    if (dataLength < total || total > reader.FileSize() - std::min(dataStart, reader.FileSize()))
        return false;
    // The checks above bound the buffer by the file's own size.
    if (total > reader.BufferSize() && !reader.Reserve(static_cast<std::size_t>(total)))
        return false;
    const auto whole = reader.Read(dataStart, static_cast<std::size_t>(total));
    if (whole.size() < total)
        return false;
    // Parsing into a local tag keeps half-read texts of a damaged tag from reaching the caller.
    Id3Tag found;
    if (!ParseId3v2(whole, &found))
        return false;
    found.present = true;
    found.tagOffset = dataStart;
    found.tagSize = total;
    *tag = std::move(found);
    return true;
}

}  // namespace velmar
