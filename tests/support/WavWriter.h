#pragma once

// Builds RIFF WAVE and ID3 fixtures byte by byte, so that every test writes
// exactly the file it needs (odd sizes, lying sizes, chunk orders).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar::test {

using Bytes = std::vector<std::uint8_t>;

inline void PutLe(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutBe(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutText(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes TextBytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// id, size (the body's unless given), body, pad byte when the body is odd.
inline Bytes Chunk(std::string_view id, const Bytes& body,
                   std::optional<std::uint32_t> sizeField = {})
{
    Bytes out;
    PutText(out, id.substr(0, 4));
    PutLe(out, sizeField.value_or(static_cast<std::uint32_t>(body.size())), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        out.push_back(0);
    return out;
}

// "RIFF" size form chunks...
inline Bytes Riff(const Bytes& chunks, std::string_view form = "WAVE",
                  std::optional<std::uint32_t> sizeField = {})
{
    Bytes body;
    PutText(body, form);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return Chunk("RIFF", body, sizeField);
}

// "RF64" 0xFFFFFFFF form, a ds64 chunk with the given 64-bit sizes and
// table (id, size), then the chunks; the data chunk is written with the
// 0xFFFFFFFF size that says "see ds64" unless `dataSizeField` is given.
struct LargeChunkSize {
    std::string_view id;
    std::uint64_t size = 0;
};
inline Bytes Ds64(std::uint64_t riffSize, std::uint64_t dataSize,
                  std::initializer_list<LargeChunkSize> table = {})
{
    Bytes body;
    PutLe(body, riffSize, 8);
    PutLe(body, dataSize, 8);
    PutLe(body, 0, 8);  // sample count, unused by readers of PCM
    PutLe(body, table.size(), 4);
    for (const LargeChunkSize& entry : table) {
        PutText(body, entry.id.substr(0, 4));
        PutLe(body, entry.size, 8);
    }
    return Chunk("ds64", body);
}
inline Bytes Rf64(const Bytes& ds64, const Bytes& chunks, std::string_view form = "WAVE")
{
    Bytes body;
    PutText(body, form);
    body.insert(body.end(), ds64.begin(), ds64.end());
    body.insert(body.end(), chunks.begin(), chunks.end());
    return Chunk("RF64", body, 0xFFFFFFFFu);
}

// A plain format body: 16 bytes, or 18 with cbSize.
inline Bytes FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits, bool withCbSize = false)
{
    Bytes out;
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    PutLe(out, tag, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, std::uint64_t{rate} * align, 4);
    PutLe(out, align, 2);
    PutLe(out, bits, 2);
    if (withCbSize)
        PutLe(out, 0, 2);
    return out;
}

// WAVE_FORMAT_EXTENSIBLE with the sub-format GUID whose first word is subFormat
// (1 PCM, 3 float) and the media-subtype tail.
inline Bytes FmtExtensible(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                           std::uint32_t subFormat, std::uint16_t cbSize = 22)
{
    Bytes out = FmtBody(0xFFFE, channels, rate, bits);
    PutLe(out, cbSize, 2);
    PutLe(out, bits, 2);       // valid bits
    PutLe(out, 0x3, 4);        // channel mask
    PutLe(out, subFormat, 4);  // Data1
    PutLe(out, 0x0000, 2);     // Data2
    PutLe(out, 0x0010, 2);     // Data3
    for (std::uint8_t b : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        out.push_back(b);
    return out;
}

// LIST of the given type holding text sub-chunks (each ended with a zero).
inline Bytes List(std::string_view type,
                  std::initializer_list<std::pair<std::string, std::string>> texts)
{
    Bytes body;
    PutText(body, type);
    for (const auto& [id, text] : texts) {
        Bytes t = TextBytes(text);
        t.push_back(0);
        const Bytes c = Chunk(id, t);
        body.insert(body.end(), c.begin(), c.end());
    }
    return Chunk("LIST", body);
}

// Sample bytes with a position pattern, so that order and offsets show.
inline Bytes Pattern(std::size_t bytes)
{
    Bytes out(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8) * 13 + (i >> 16)) & 0xFF);
    return out;
}

// An ID3v2.3/2.4 frame: 4-byte id, 32-bit size, 2 flag bytes, body.
inline Bytes Id3Frame(std::string_view id, const Bytes& body,
                      std::optional<std::uint32_t> sizeField = {})
{
    Bytes out;
    PutText(out, id.substr(0, 4));
    PutBe(out, sizeField.value_or(static_cast<std::uint32_t>(body.size())), 4);
    PutBe(out, 0, 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An ID3v2.2 frame: 3-byte id, 24-bit size, body.
inline Bytes Id3Frame22(std::string_view id, const Bytes& body)
{
    Bytes out;
    PutText(out, id.substr(0, 3));
    PutBe(out, body.size(), 3);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Encoding byte followed by the text bytes.
inline Bytes TextBody(std::uint8_t encoding, const Bytes& text)
{
    return Join({{encoding}, text});
}

inline Bytes Synchsafe(std::uint32_t value)
{
    return {static_cast<std::uint8_t>((value >> 21) & 0x7F),
            static_cast<std::uint8_t>((value >> 14) & 0x7F),
            static_cast<std::uint8_t>((value >> 7) & 0x7F),
            static_cast<std::uint8_t>(value & 0x7F)};
}

// "ID3", version, flags 0, synchsafe size of the frames (plus padding zeros).
inline Bytes Id3v2(std::uint8_t major, std::uint8_t revision, const Bytes& frames,
                   std::size_t padding = 0)
{
    Bytes out;
    PutText(out, "ID3");
    out.push_back(major);
    out.push_back(revision);
    out.push_back(0);
    const Bytes size = Synchsafe(static_cast<std::uint32_t>(frames.size() + padding));
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), frames.begin(), frames.end());
    out.insert(out.end(), padding, 0);
    return out;
}

// UTF-16 text units as bytes in the chosen order, optionally after a mark.
inline Bytes Utf16Bytes(std::u16string_view text, bool bigEndian, bool mark)
{
    Bytes out;
    if (mark)
        PutBe(out, bigEndian ? 0xFEFF : 0xFFFE, 2);
    for (char16_t c : text) {
        if (bigEndian)
            PutBe(out, c, 2);
        else
            PutLe(out, c, 2);
    }
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velmar::test
