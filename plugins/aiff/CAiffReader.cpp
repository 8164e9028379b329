/*
 * Turns an AIFF or AIFF-C file into a sample layout, a frame count, tags and little-endian frames.
 * Parse walks the chunks once and leaves behind where the samples start, how wide they are and in
 * which byte order; ReadFrames relies on those fields, so it must follow a successful Parse. Text
 * chunks and an ID3 chunk feed the same tags, with ID3 merged last. Forget resets the fields this
 * class adds.
 */
#include "plugins/aiff/CAiffReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "plugins/aiff/AiffSamples.h"
#include "plugins/common/ByteOrder.h"
#include "plugins/common/Id3TextFrames.h"

namespace velmar {

namespace {

// Longer NAME or AUTH texts are cut; longer ID3 chunks are not read.
constexpr std::uint32_t kMaxTextBytes = 64 * 1024;
constexpr std::uint32_t kMaxId3Bytes = 16 * 1024 * 1024;

bool IsId(std::span<const std::uint8_t> bytes, const char* id)
{
    return std::memcmp(bytes.data(), id, 4) == 0;
}

}  // namespace

void CAiffReader::Forget()
{
    dataOffset_ = 0;
    commFrames_ = 0;
    fileSampleBytes_ = 0;
    order_ = Order::Big;
    scratch_.clear();
    scratch_.shrink_to_fit();
}

bool CAiffReader::ReadCommon(std::uint64_t offset, std::uint32_t size, bool compressed)
{
    std::array<std::uint8_t, 22> c{};
    // Channels (2 bytes), frames (4), bits (2) and the extended rate (10) make 18; AIFF-C adds a
    // 4-byte encoding id.
    const std::size_t need = compressed ? 22 : 18;
    if (size < need || ReadAt(offset, std::span(c).first(need)) != need)
        return false;
    const std::uint16_t channels = byteorder::Be16(std::span(c).subspan<0, 2>());
    commFrames_ = byteorder::Be32(std::span(c).subspan<2, 4>());
    const std::uint16_t bits = byteorder::Be16(std::span(c).subspan<6, 2>());
    const std::uint32_t rate = ExtendedToRate(std::span(c).subspan<8, 10>());
    if (channels == 0 || channels > kMaxChannels || !PlayablePcmRate(rate))
        return false;
    layout_.channels = channels;
    layout_.rate = rate;
    order_ = Order::Big;
    layout_.isFloat = false;
    const auto type = std::span(c).subspan<18, 4>();
    // Float widths come from the encoding id alone; the declared bit count is not checked for
    // them.
    if (compressed && (IsId(type, "fl32") || IsId(type, "FL32"))) {
        layout_.isFloat = true;
        fileSampleBytes_ = 4;
    } else if (compressed && (IsId(type, "fl64") || IsId(type, "FL64"))) {
        layout_.isFloat = true;
        fileSampleBytes_ = 8;
    } else if (!compressed || IsId(type, "NONE") || IsId(type, "twos") || IsId(type, "sowt")) {
        if (bits < 1 || bits > 32)
            return false;
        if (compressed && IsId(type, "sowt"))
            order_ = Order::Little;
        // Samples occupy whole bytes: 12 bits take 2, 20 bits take 3.
        fileSampleBytes_ = (bits + 7u) / 8u;
    } else {
        return false;  // a compressed encoding
    }
    // 8-bit samples travel in a 16-bit container: the player has no 8-bit one.
    layout_.containerBytes = static_cast<std::uint16_t>(std::max(fileSampleBytes_, 2u));
    return true;
}

void CAiffReader::ReadText(std::uint64_t offset, std::uint32_t size, PluginTagText& tag)
{
    std::vector<std::uint8_t> text(std::min(size, kMaxTextBytes));
    text.resize(ReadAt(offset, text));
    // The chunk may carry its own terminator.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    tag.present = true;
    tag.encoding = kEncSystem;
    tag.bytes = std::move(text);
}

void CAiffReader::ReadId3(std::uint64_t offset, std::uint32_t size, PluginTagSet& tags)
{
    if (size > kMaxId3Bytes)
        return;
    std::vector<std::uint8_t> chunk(size);
    chunk.resize(ReadAt(offset, chunk));
    Id3SpanInput in(chunk);
    ReadId3TextFrames(in, chunk.size(), tags);
}

bool CAiffReader::Parse()
{
    std::array<std::uint8_t, 12> form{};
    if (ReadAt(0, form) != form.size() || !IsId(form, "FORM"))
        return false;
    const auto kind = std::span(form).subspan<8, 4>();
    const bool compressed = IsId(kind, "AIFC");
    if (!compressed && !IsId(kind, "AIFF"))
        return false;
    // The FORM size does not count its own id and size field, hence the added 8; bytes after the
    // form are not scanned for chunks.
    const std::uint64_t end = std::min<std::uint64_t>(
        SourceSize(), 8ull + byteorder::Be32(std::span(form).subspan<4, 4>()));

    bool common = false;
    bool sound = false;
    std::uint64_t dataBytes = 0;
    PluginTagSet id3;
    // A header must fit before end, so body never exceeds end and end - body below cannot wrap.
    for (std::uint64_t at = 12; at + 8 <= end;) {
        std::array<std::uint8_t, 8> header{};
        if (ReadAt(at, header) != header.size())
            break;
        const std::uint32_t size = byteorder::Be32(std::span(header).subspan<4, 4>());
        const std::uint64_t body = at + 8;
        // A chunk that claims more than the file holds is taken as far as it goes.
        const auto inFile = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, end - body));
        if (IsId(header, "COMM")) {
            if (!ReadCommon(body, inFile, compressed))
                return false;
            common = true;
        } else if (IsId(header, "SSND") && !sound) {
            std::array<std::uint8_t, 8> s{};
            if (inFile < 8 || ReadAt(body, s) != s.size())
                return false;
            const std::uint32_t skip = byteorder::Be32(std::span(s).subspan<0, 4>());
            // Widened to 64 bits, since a skip near 2^32 plus 8 would wrap and pass the test.
            if (std::uint64_t{skip} + 8 > inFile)
                return false;  // the first sample lies past the chunk or the file
            dataOffset_ = body + 8 + skip;
            // The 8 bytes are the offset and block size fields: a chunk of 1008 with skip 0 leaves
            // 1000 bytes of samples.
            dataBytes = inFile - 8 - skip;
            sound = true;
        } else if (IsId(header, "NAME")) {
            ReadText(body, inFile, tags_[kTagTitle]);
        } else if (IsId(header, "AUTH")) {
            ReadText(body, inFile, tags_[kTagArtist]);
        } else if (IsId(header, "ID3 ") || IsId(header, "id3 ")) {
            ReadId3(body, inFile, id3);
        }
        // Odd chunks carry a pad byte outside their size: size 5 moves on by 6 from body. The
        // declared size is used, not inFile, so a chunk that overclaims ends the walk.
        at = body + size + (size & 1u);
    }
    if (!common || !sound)
        return false;
    // An ID3 tag says more than the plain text chunks.
    for (std::size_t i = 0; i < id3.size(); ++i) {
        // A field the ID3 tag lacks keeps its NAME or AUTH text.
        if (id3[i].present)
            tags_[i] = std::move(id3[i]);
    }
    const std::uint64_t frameBytes = std::uint64_t{fileSampleBytes_} * layout_.channels;
    // ReadCommon has made both factors of frameBytes at least 1. 16-bit stereo has 4-byte frames,
    // so 1002 data bytes hold 250; if COMM says 300, totalFrames_ is 250 and claimedFrames_ 300.
    totalFrames_ = std::min(commFrames_, dataBytes / frameBytes);
    if (commFrames_ > totalFrames_)
        claimedFrames_ = commFrames_;
    AddTagMetadata(tags_, metadata_);
    return true;
}

std::uint64_t CAiffReader::ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    const std::uint64_t frameBytes = std::uint64_t{fileSampleBytes_} * layout_.channels;
    const std::uint64_t offset = dataOffset_ + first * frameBytes;
    const auto want = static_cast<std::size_t>(count * frameBytes);
    // One-byte little-endian samples fail the width test and go on to be widened; wider ones
    // always return here, so the swap below sees only big-endian data.
    if (order_ == Order::Little && fileSampleBytes_ == layout_.containerBytes) {
        // Already in the delivered form.
        return ReadAt(offset, std::span(out, want)) / frameBytes;
    }
    // Through a small buffer that stays in the cache, converted on the way out.
    constexpr std::size_t kPiece = 60 * 1024;
    // Whole frames per piece, at least one: 18-byte frames give 3413 x 18 = 61434 bytes.
    const std::size_t piece = std::max<std::size_t>(kPiece / frameBytes, 1) * frameBytes;
    scratch_.resize(piece);
    std::uint64_t frames = 0;
    for (std::size_t done = 0; done < want;) {
        const std::size_t n = std::min(piece, want - done);
        const std::size_t got = ReadAt(offset + done, std::span(scratch_).first(n));
        const std::size_t whole = got / frameBytes * frameBytes;
        const auto bytes = std::span<const std::uint8_t>(scratch_).first(whole);
        std::uint8_t* to = out + frames * layout_.BlockAlign();
        if (fileSampleBytes_ == 1)
            Widen8To16(bytes, to);
        else
            SwapSampleBytes(bytes, to, fileSampleBytes_);
        frames += whole / frameBytes;
        done += whole;
        // n is a whole number of frames, so a full read always advances done by n and only a short
        // one stops the loop early.
        if (got < n)
            break;
    }
    return frames;
}

}  // namespace velmar
