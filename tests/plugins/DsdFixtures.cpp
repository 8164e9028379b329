/*
 * Builds test images byte by byte, together with the output expected from them. MakeStream yields
 * plain bytes per channel, first sample in the highest bit; BuildDsf and BuildDff lay these out as
 * files, with options that override header fields or add tags, while ExpectedNative and
 * ExpectedDop cut the same stream into the words a reader should deliver. A chunk's body is
 * complete before it is wrapped, because its size is written first. DSF numbers are little-endian,
 * DSDIFF and ID3 numbers big-endian.
 */
#include "plugins/DsdFixtures.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace velmar::test {

namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutBe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
}

// Stores 28 bits as four bytes of 7, highest first, with each top bit clear: 200 becomes 00 00 01
// 48. Bits above the 28th are lost.
void PutSynchsafe(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
}

std::uint8_t Reverse(std::uint8_t v)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>((r << 1) | ((v >> i) & 1));
    return r;
}

// A DSDIFF chunk: identifier, 64-bit size, body, pad byte after an odd size.
void PutChunk(std::vector<std::uint8_t>& out, const std::string& id,
              const std::vector<std::uint8_t>& body)
{
    PutText(out, id);
    // The size leaves out the pad byte: a 7-byte body states 7 but takes up 8. An enclosing chunk
    // does count that pad, as part of its own body.
    PutBe(out, body.size(), 8);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

std::vector<std::uint8_t> CountedText(const std::string& text)
{
    std::vector<std::uint8_t> body;
    PutBe(body, text.size(), 4);
    PutText(body, text);
    return body;
}

}  // namespace

// Fills the channels from one xorshift sequence that runs on from channel to channel, so they
// differ from one another, while equal arguments repeat the same stream.
DsdStream MakeStream(std::size_t channels, std::size_t bytesPerChannel, std::uint32_t rate,
                     std::uint32_t seed)
{
    DsdStream s;
    s.rate = rate;
    // A zero state would stay zero for good; the added constant keeps a seed of 0 from causing
    // that.
    std::uint32_t x = seed * 2654435761u + 12345u;
    s.channels.resize(channels);
    for (auto& ch : s.channels) {
        ch.resize(bytesPerChannel);
        for (auto& b : ch) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x >> 7);
        }
    }
    return s;
}

// The text bytes are copied as given, so the caller has to supply them already in the encoding
// that the first byte names.
Id3FrameSpec TextFrame(const std::string& id, std::uint8_t encoding, const std::string& text)
{
    Id3FrameSpec f;
    f.id = id;
    f.body.push_back(encoding);
    PutText(f.body, text);
    return f;
}

std::vector<std::uint8_t> BuildId3(const Id3Tag& tag)
{
    std::vector<std::uint8_t> frames;
    if (tag.extendedSize != 0) {
        // Version 3 leaves the size field's own 4 bytes out of the count: flags and padding size
        // make 6, and 4 more bytes make 10. Version 4 counts the whole extended header.
        if (tag.version == 3) {
            PutBe(frames, tag.extendedSize, 4);
            PutBe(frames, 0, 2);
            PutBe(frames, tag.padding, 4);
            if (tag.extendedSize == 10)
                PutBe(frames, 0xDEADBEEF, 4);
        } else {
            PutSynchsafe(frames, tag.extendedSize);
            frames.push_back(1);
            // Five bytes are written by now, so this fills up to extendedSize in total; the value
            // must be at least 5.
            frames.resize(frames.size() + tag.extendedSize - 5, 0);
        }
    }
    for (const Id3FrameSpec& f : tag.frames) {
        PutText(frames, f.id);
        // Frame sizes are synchsafe in version 4 but plain in version 3: a body of 200 bytes is
        // written as 00 00 01 48 or 00 00 00 C8. Below 128 the two agree.
        if (tag.version == 4)
            PutSynchsafe(frames, static_cast<std::uint32_t>(f.body.size()));
        else
            PutBe(frames, f.body.size(), 4);
        frames.push_back(0);
        frames.push_back(f.flags2);
        frames.insert(frames.end(), f.body.begin(), f.body.end());
    }
    frames.resize(frames.size() + tag.padding, 0);
    std::vector<std::uint8_t> out;
    PutText(out, "ID3");
    out.push_back(static_cast<std::uint8_t>(tag.version));
    out.push_back(0);
    out.push_back(tag.extendedSize != 0 ? 0x40 : 0);
    // Covers the extended header, frames and padding, but not this 10-byte header.
    PutSynchsafe(out, static_cast<std::uint32_t>(frames.size()));
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

std::vector<std::uint8_t> BuildDsf(const DsdStream& stream, const DsfOptions& options)
{
    const std::size_t channels = stream.channels.size();
    const std::size_t bytes = stream.Bytes();
    // Rounds up: 30001 bytes need 8 blocks, and the unused 2767 bytes at the end of each channel's
    // last block are zero.
    const std::size_t blocks = (bytes + 4095) / 4096;
    std::vector<std::uint8_t> data;
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < 4096; ++i) {
                const std::size_t at = b * 4096 + i;
                const std::uint8_t v = at < bytes ? stream.channels[c][at] : 0;
                // A channel fills a whole 4096-byte block before the next channel's begins. DSF
                // with 1 bit per sample wants the first sample in the lowest bit, the opposite of
                // the stream, hence the reversal.
                data.push_back(options.bitsPerSample == 8 ? v : Reverse(v));
            }
        }
    }
    // DSF chunk sizes include the 12-byte chunk header, unlike those written by PutChunk.
    const std::uint64_t dataChunk = 12 + data.size();
    const std::uint64_t total = 28 + 52 + dataChunk + options.id3.size();
    std::vector<std::uint8_t> out;
    PutText(out, "DSD ");
    PutLe(out, 28, 8);
    PutLe(out, total, 8);
    // The tag's offset is past the 28-byte and 52-byte chunks and the data chunk; zero means there
    // is no tag.
    PutLe(out, options.id3.empty() ? 0 : 28 + 52 + dataChunk, 8);
    PutText(out, "fmt ");
    PutLe(out, 52, 8);
    PutLe(out, 1, 4);  // format version
    PutLe(out, 0, 4);  // raw DSD
    PutLe(out, channels == 6 ? 6 : 2, 4);
    PutLe(out, options.channelsField >= 0 ? std::uint64_t(options.channelsField) : channels, 4);
    PutLe(out, stream.rate, 4);
    PutLe(out, options.bitsPerSample, 4);
    PutLe(out, options.sampleCount >= 0 ? std::uint64_t(options.sampleCount) : bytes * 8, 8);
    PutLe(out, options.blockSize, 4);
    PutLe(out, 0, 4);
    PutText(out, "data");
    PutLe(out, dataChunk, 8);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), options.id3.begin(), options.id3.end());
    return out;
}

std::vector<std::uint8_t> BuildDff(const DsdStream& stream, const DffOptions& options)
{
    const std::size_t channels = stream.channels.size();
    std::vector<std::uint8_t> form;
    PutText(form, "DSD ");
    {
        std::vector<std::uint8_t> ver;
        PutBe(ver, 0x01050000, 4);
        PutChunk(form, "FVER", ver);
    }
    {
        std::vector<std::uint8_t> prop;
        PutText(prop, "SND ");
        std::vector<std::uint8_t> fs;
        PutBe(fs, stream.rate, 4);
        PutChunk(prop, "FS  ", fs);
        std::vector<std::uint8_t> chnl;
        PutBe(chnl, options.channelsField >= 0 ? std::uint64_t(options.channelsField) : channels,
              2);
        for (std::size_t c = 0; c < channels; ++c)
            PutText(chnl, c == 0 ? "SLFT" : c == 1 ? "SRGT" : "C00" + std::to_string(c % 10));
        PutChunk(prop, "CHNL", chnl);
        std::vector<std::uint8_t> cmpr;
        PutText(cmpr, options.dst ? "DST " : "DSD ");
        const std::string name = options.dst ? "DST Encoded" : "not compressed";
        cmpr.push_back(static_cast<std::uint8_t>(name.size()));
        PutText(cmpr, name);
        // This pad lies inside the chunk and counts in its size: "not compressed" with its length
        // byte takes 15 bytes and gets one, "DST Encoded" takes 12 and gets none.
        if ((name.size() + 1) & 1)
            cmpr.push_back(0);
        PutChunk(prop, "CMPR", cmpr);
        PutChunk(form, "PROP", prop);
    }
    if (!options.comments.empty()) {
        std::vector<std::uint8_t> comt;
        PutBe(comt, options.comments.size(), 2);
        for (const auto& [type, text] : options.comments) {
            PutBe(comt, 2026, 2);
            comt.insert(comt.end(), {12, 20, 3, 15});
            PutBe(comt, type, 2);
            PutBe(comt, 0, 2);
            PutBe(comt, text.size(), 4);
            PutText(comt, text);
            // The text count above leaves this pad out; a reader that does not skip it finds the
            // next comment one byte off.
            if (text.size() & 1)
                comt.push_back(0);
        }
        PutChunk(form, "COMT", comt);
    }
    if (!options.artist.empty() || !options.title.empty()) {
        std::vector<std::uint8_t> diin;
        if (!options.artist.empty())
            PutChunk(diin, "DIAR", CountedText(options.artist));
        if (!options.title.empty())
            PutChunk(diin, "DITI", CountedText(options.title));
        PutChunk(form, "DIIN", diin);
    }
    if (options.dst) {
        std::vector<std::uint8_t> dst;
        std::vector<std::uint8_t> frte;
        PutBe(frte, 2, 4);
        PutBe(frte, 75, 2);
        PutChunk(dst, "FRTE", frte);
        for (int i = 0; i < 2; ++i)
            PutChunk(dst, "DSTF", std::vector<std::uint8_t>(37, static_cast<std::uint8_t>(i)));
        PutChunk(form, "DST ", dst);
    } else {
        std::vector<std::uint8_t> sound;
        // Channels alternate byte by byte here, with no blocks as in DSF: byte t of channel c lies
        // at t * channels + c.
        for (std::size_t t = 0; t < stream.Bytes(); ++t) {
            for (std::size_t c = 0; c < channels; ++c)
                sound.push_back(stream.channels[c][t]);
        }
        PutChunk(form, "DSD ", sound);
    }
    if (!options.id3.empty())
        PutChunk(form, "ID3 ", options.id3);
    std::vector<std::uint8_t> out;
    PutChunk(out, "FRM8", form);
    return out;
}

// Word w takes bytes 4w to 4w + 3 of each channel, so word 5 takes 20 to 23. Nothing checks the
// bounds: the caller must keep first + count within Bytes() / 4.
std::vector<std::uint8_t> ExpectedNative(const DsdStream& stream, std::size_t first,
                                         std::size_t count)
{
    std::vector<std::uint8_t> out;
    for (std::size_t w = first; w < first + count; ++w) {
        for (const auto& ch : stream.channels) {
            for (std::size_t i = 0; i < 4; ++i)
                out.push_back(ch[4 * w + i]);
        }
    }
    return out;
}

std::vector<std::uint8_t> ExpectedDop(const DsdStream& stream, std::size_t first, std::size_t count)
{
    std::vector<std::uint8_t> out;
    for (std::size_t w = first; w < first + count; ++w) {
        // The marker alternates from the start of the range, not of the stream, so a range that
        // begins at word 13 still begins with 0x05. It is the top byte of a little-endian 32-bit
        // word, with the earlier data byte just below it, the later one next and a zero at the
        // bottom.
        const std::uint8_t marker = ((w - first) % 2 == 0) ? 0x05 : 0xFA;
        for (const auto& ch : stream.channels) {
            out.push_back(0);
            out.push_back(ch[2 * w + 1]);
            out.push_back(ch[2 * w]);
            out.push_back(marker);
        }
    }
    return out;
}

// Tries each offset instead of walking chunks, so nested ones are found too. The size must match
// because "DSD " also occurs as the form type and in CMPR. Starting at 12, past the FRM8 header,
// leaves 0 free to mean not found.
std::size_t FindChunk(const std::vector<std::uint8_t>& image, const char* id, std::uint64_t size)
{
    for (std::size_t i = 12; i + 12 <= image.size(); ++i) {
        if (std::memcmp(&image[i], id, 4) != 0)
            continue;
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < 8; ++k)
            v = (v << 8) | image[i + 4 + k];
        if (v == size)
            return i;
    }
    return 0;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace velmar::test
