/*
 * Checks the AIFF reader plug-in by comparing the bytes it delivers with PCM the tests generated
 * themselves. Input files come from sox, from a hand-built AIFF-C, or from a sox file whose header
 * bytes are then patched. They are written to a temporary folder, opened through the plug-in
 * interface and read back as little-endian samples. The big-endian helpers serve both to build
 * chunks and to damage them at known offsets. The last test skips the plug-in and feeds 80-bit
 * sample rates straight to the conversion function.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/PcmFixtures.h"
#include "plugins/PluginTestHelpers.h"
#include "plugins/aiff/AiffSamples.h"
#include "plugins/aiff/CAiffReader.h"
#include "plugins/common/CPlugin_PCM.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// Prepares a plug-in up to the point where a file can be opened: Init first, then native output.
// The checks are EXPECTs, which are allowed in a function returning a value, so the plug-in is
// returned even when one fails.
PluginPtr MakeAiff()
{
    PluginPtr p(MakePcmPlugin<CAiffReader>());
    EXPECT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
    EXPECT_EQ(p->SetOutputMode(kOutputNative), kPluginOk);
    return p;
}

// The plug-in comes back whatever OpenFile returned, so a test that expects a refusal can go on to
// query it afterwards.
PluginPtr OpenAiff(const fs::path& path, std::int32_t expect = kPluginOk)
{
    PluginPtr p = MakeAiff();
    EXPECT_EQ(p->OpenFile(path.u16string().c_str()), expect) << path;
    return p;
}

// Takes the frame count and block size from the plug-in itself, so a wrong total shows up as a
// wrong byte count. A piece that does not divide the total makes the last read a short one: 30001
// frames by 7001 leave 1997.
std::vector<std::uint8_t> ReadAll(CPlayerPluginIF& p, std::int64_t piece)
{
    WAVEFORMATEX format{};
    EXPECT_EQ(p.GetFormat(&format), kPluginOk);
    std::int32_t total = 0;
    EXPECT_EQ(p.GetTotalSamples(&total), kPluginOk);
    return ReadFrames(p, 0, total, piece, format.nBlockAlign);
}

// Appends the low bytes of v, most significant first; higher bits are dropped. PutBe(out, 0x1234,
// 4) appends 00 00 12 34.
void PutBe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Overwrites in place, filling from the last byte backwards while v shifts down. It does not grow
// the vector, so at + bytes must lie within it.
void SetBe(std::vector<std::uint8_t>& f, std::size_t at, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
}

// The bytes are widened to unsigned before shifting, since a first byte of 0x80 or more would
// reach the sign bit of an int. The caller makes sure that four bytes exist at the offset.
std::uint32_t GetBe32(const std::vector<std::uint8_t>& f, std::size_t at)
{
    return (std::uint32_t{f[at]} << 24) | (std::uint32_t{f[at + 1]} << 16) |
           (std::uint32_t{f[at + 2]} << 8) | f[at + 3];
}

// Offset of a chunk's body inside the FORM; 0 when missing.
std::size_t FindChunk(const std::vector<std::uint8_t>& f, const char* id)
{
    // The walk starts after the 12 bytes of FORM, size and form type. The condition keeps the
    // 8-byte chunk header within the file before it is read.
    for (std::size_t at = 12; at + 8 <= f.size();) {
        const std::uint32_t size = GetBe32(f, at + 4);
        if (std::memcmp(f.data() + at, id, 4) == 0)
            return at + 8;
        // An odd body is followed by a pad byte that its size does not count: a size of 7 moves on
        // by 16.
        at += 8 + size + (size & 1);
    }
    // Cannot be mistaken for a find, because the earliest possible body starts at 20.
    return 0;
}

// Needs the 12-byte FORM header to be in place already, and an id of at least four characters,
// which is why callers write "ID3 " with a space.
void AppendChunk(std::vector<std::uint8_t>& f, const char* id,
                 const std::vector<std::uint8_t>& body)
{
    f.insert(f.end(), id, id + 4);
    PutBe(f, body.size(), 4);
    f.insert(f.end(), body.begin(), body.end());
    // The stored size stays that of the bare body; the pad byte counts only towards the FORM size
    // below.
    if (body.size() & 1)
        f.push_back(0);
    // The FORM size leaves out its own id and size field, hence the 8. Refreshing it here keeps
    // the file consistent after each added chunk.
    SetBe(f, 4, f.size() - 8, 4);
}

// The 80-bit extended form of a whole rate.
std::vector<std::uint8_t> Extended(std::uint32_t rate)
{
    std::vector<std::uint8_t> out;
    // Zero has no leading one bit, so the normalising loop below would not end.
    if (rate == 0) {
        out.assign(10, 0);
        return out;
    }
    // 16383 is the exponent bias, and 31 matches a rate whose top bit is already set. For 44100
    // (0xAC44) the loop shifts 16 times, giving exponent 16398 (0x400E) and a mantissa that starts
    // with AC 44.
    int exponent = 16383 + 31;
    std::uint64_t mantissa = std::uint64_t{rate} << 32;
    while (!(mantissa & (1ull << 63))) {
        mantissa <<= 1;
        --exponent;
    }
    PutBe(out, static_cast<std::uint64_t>(exponent), 2);
    PutBe(out, mantissa, 8);
    return out;
}

// An AIFF-C file of our own, for what sox does not write (little-endian 'sowt').
std::vector<std::uint8_t> BuildAifc(const PcmSpec& spec, const char* type,
                                    const std::vector<std::uint8_t>& samples)
{
    // The FORM size is left at zero here because AppendChunk fills it in.
    std::vector<std::uint8_t> f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'C'};
    std::vector<std::uint8_t> comm;
    PutBe(comm, spec.channels, 2);
    PutBe(comm, spec.frames, 4);
    PutBe(comm, spec.bits, 2);
    const std::vector<std::uint8_t> rate = Extended(spec.rate);
    comm.insert(comm.end(), rate.begin(), rate.end());
    comm.insert(comm.end(), type, type + 4);
    // An empty compression name: a length byte of 0 and one pad byte, which brings COMM to 24
    // bytes.
    comm.insert(comm.end(), {0, 0});
    AppendChunk(f, "COMM", comm);
    // SSND opens with a 4-byte offset and a 4-byte block size, both zero, so the samples follow at
    // once.
    std::vector<std::uint8_t> ssnd(8, 0);
    ssnd.insert(ssnd.end(), samples.begin(), samples.end());
    AppendChunk(f, "SSND", ssnd);
    return f;
}

// 8-bit samples are unsigned in WAV but signed in AIFF. Flipping the top bit converts between
// them: 0x80 (-128) becomes 0, and 0 becomes 0x80.
std::vector<std::uint8_t> Unsigned8(std::vector<std::uint8_t> pcm)
{
    for (std::uint8_t& b : pcm)
        b ^= 0x80;
    return pcm;
}

// The reader delivers 8-bit audio as 16-bit, with the sample in the high byte. In little-endian
// order 0x7F becomes 00 7F, which is 32512.
std::vector<std::uint8_t> Widened8(const std::vector<std::uint8_t>& pcm)
{
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : pcm)
        out.insert(out.end(), {0, b});
    return out;
}

// Sends the same PCM through sox into several AIFF variants and expects the format fields and the
// samples to survive unchanged.
TEST(AiffReader, SoxFilesArriveBitExact)
{
    TempDir dir;
    struct SoxCase {
        const char* name;
        PcmSpec spec;
        const char* soxOptions;  // for sox's output file
        const char* extension;
        std::uint16_t tag;
        unsigned containerBits;
    };
    // The last column is the width the plug-in reports, which differs from the source width for
    // 8-bit input and for the float files that sox makes from integer PCM.
    const SoxCase cases[] = {
        {"16-bit AIFF", {16, 2, 44100, 30001, 1}, "", "aiff", WAVE_FORMAT_PCM, 16},
        {"24-bit AIFF", {24, 2, 96000, 30001, 2}, "", "aiff", WAVE_FORMAT_PCM, 24},
        {"32-bit AIFF", {32, 2, 48000, 20001, 3}, "", "aif", WAVE_FORMAT_PCM, 32},
        {"8-bit AIFF", {8, 1, 22050, 10001, 4}, "", "aiff", WAVE_FORMAT_PCM, 16},
        {"6-channel AIFF", {24, 6, 48000, 10001, 5}, "", "aiff", WAVE_FORMAT_PCM, 24},
        {"16-bit AIFF-C", {16, 2, 44100, 20001, 6}, "", "aifc", WAVE_FORMAT_PCM, 16},
        {"32-bit float AIFF-C",
         {16, 2, 44100, 20001, 7},
         "-e floating-point -b 32",
         "aifc",
         WAVE_FORMAT_IEEE_FLOAT,
         32},
        {"64-bit float AIFF-C",
         {24, 2, 44100, 20001, 8},
         "-e floating-point -b 64",
         "aifc",
         WAVE_FORMAT_IEEE_FLOAT,
         64},
    };
    for (const SoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> pcm = MakePcm(c.spec);
        const fs::path wav = dir / "in.wav";
        WriteWav(wav, c.spec, c.spec.bits == 8 ? Unsigned8(pcm) : pcm);
        const fs::path aiff = dir / (std::string("out.") + c.extension);
        // -D turns off dithering, which could otherwise alter the samples and spoil the exact
        // comparison.
        ASSERT_TRUE(RunTool("sox -D " + Quote(wav) + " " + c.soxOptions + " " + Quote(aiff)));
        std::vector<std::uint8_t> expected;
        if (c.tag == WAVE_FORMAT_IEEE_FLOAT) {
            // Float as sox writes it into a WAV: what the WAV source would carry.
            ASSERT_TRUE(
                RunTool("sox -D " + Quote(wav) + " " + c.soxOptions + " " + Quote(dir / "f.wav")));
            expected = WavData(dir / "f.wav");
        } else {
            expected = c.spec.bits == 8 ? Widened8(pcm) : pcm;
        }
        PluginPtr p = OpenAiff(aiff);
        WAVEFORMATEX format{};
        ASSERT_EQ(p->GetFormat(&format), kPluginOk);
        EXPECT_EQ(format.wFormatTag, c.tag);
        EXPECT_EQ(format.nChannels, c.spec.channels);
        EXPECT_EQ(format.nSamplesPerSec, c.spec.rate);
        EXPECT_EQ(format.wBitsPerSample, c.containerBits);
        EXPECT_EQ(format.nBlockAlign, c.spec.channels * c.containerBits / 8);
        EXPECT_EQ(TotalSamples(*p), static_cast<std::int32_t>(c.spec.frames));
        const std::vector<std::uint8_t> out = ReadAll(*p, 7001);
        // Comparing inside EXPECT_TRUE makes a failure print two byte counts instead of vector
        // contents.
        EXPECT_TRUE(out == expected) << out.size() << " of " << expected.size();
        // And from the middle.
        const std::size_t align = format.nBlockAlign;
        // Seeking must land on a frame boundary: with 4-byte frames this is bytes 20000 to 20492.
        // The shortest case has 10001 frames, so the range exists in all of them.
        EXPECT_TRUE(ReadFrames(*p, 5000, 123, 123, format.nBlockAlign) ==
                    std::vector<std::uint8_t>(expected.begin() + 5000 * align,
                                              expected.begin() + 5123 * align));
    }
}

// The three types carry the same sound: 'sowt' stores it little-endian, 'twos' and 'NONE'
// big-endian, and the output must be the same little-endian PCM.
TEST(AiffReader, LittleEndianAifcIsCopiedAndBigEndianTurned)
{
    TempDir dir;
    for (const char* type : {"sowt", "twos", "NONE"}) {
        SCOPED_TRACE(type);
        const PcmSpec spec{16, 2, 48000, 5000, 9};
        const std::vector<std::uint8_t> pcm = MakePcm(spec);
        std::vector<std::uint8_t> samples = pcm;
        if (std::strcmp(type, "sowt") != 0)
            SwapSampleBytes(pcm, samples.data(), 2);
        WriteFileBytes(dir / "x.aifc", BuildAifc(spec, type, samples));
        PluginPtr p = OpenAiff(dir / "x.aifc");
        EXPECT_TRUE(ReadAll(*p, 4000) == pcm);
    }
}

TEST(AiffReader, NameAuthorAndId3ChunksGiveTags)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 1000, 10};
    WriteWav(dir / "in.wav", spec, MakePcm(spec));
    ASSERT_TRUE(RunTool("sox " + Quote(dir / "in.wav") + " " + Quote(dir / "plain.aiff")));
    std::vector<std::uint8_t> f = ReadBytes(dir / "plain.aiff");
    AppendChunk(f, "NAME", {'S', 'o', 'n', 'g'});
    // The trailing zero makes this body 7 bytes long, so the file also gets a pad byte here.
    AppendChunk(f, "AUTH", {'W', 'r', 'i', 't', 'e', 'r', 0});
    WriteFileBytes(dir / "named.aiff", f);
    {
        PluginPtr p = OpenAiff(dir / "named.aiff");
        // The encodings start at 9 so that a value left unwritten fails the checks. The buffers
        // are two bytes larger than the size passed, which leaves room for a terminator even in
        // UTF-16.
        std::uint8_t title[514] = {}, artist[514] = {}, te = 9, ae = 9;
        ASSERT_EQ(p->GetTags(title, 512, &te, artist, 512, &ae), kPluginOk);
        EXPECT_STREQ(reinterpret_cast<char*>(title), "Song");
        EXPECT_STREQ(reinterpret_cast<char*>(artist), "Writer");
        EXPECT_EQ(te, kEncSystem);
        EXPECT_EQ(ae, kEncSystem);
    }
    // An ID3v2.3 tag: UTF-16 title, Latin-1 artist, album.
    std::vector<std::uint8_t> frames;
    // An ID3v2.3 frame header is the id, a plain big-endian size and two flag bytes.
    auto frame = [&](const char* id, std::vector<std::uint8_t> body) {
        frames.insert(frames.end(), id, id + 4);
        PutBe(frames, body.size(), 4);
        frames.insert(frames.end(), {0, 0});
        frames.insert(frames.end(), body.begin(), body.end());
    };
    // The first byte of a body names its text encoding: 1 is UTF-16 with a byte order mark, 0
    // Latin-1 and 3 UTF-8.
    frame("TIT2", {1, 0xFF, 0xFE, 'T', 0, 'i', 0});
    frame("TPE1", {0, 'B', 'a', 'n', 'd'});
    frame("TALB", {3, 'L', 'P'});
    std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
    const std::size_t size = frames.size();
    // The tag size holds seven bits per byte, unlike the frame sizes. The three frames take 17 +
    // 15 + 13 = 45 bytes, so the last byte is 45 and the others are 0.
    tag.insert(tag.end(), {static_cast<std::uint8_t>((size >> 21) & 0x7F),
                           static_cast<std::uint8_t>((size >> 14) & 0x7F),
                           static_cast<std::uint8_t>((size >> 7) & 0x7F),
                           static_cast<std::uint8_t>(size & 0x7F)});
    tag.insert(tag.end(), frames.begin(), frames.end());
    // The NAME and AUTH chunks are still in f, so the checks below also show that the ID3 values
    // win over them.
    AppendChunk(f, "ID3 ", tag);
    WriteFileBytes(dir / "tagged.aiff", f);
    PluginPtr p = OpenAiff(dir / "tagged.aiff");
    std::uint8_t title[514] = {}, artist[514] = {}, te = 9, ae = 9;
    ASSERT_EQ(p->GetTags(title, 512, &te, artist, 512, &ae), kPluginOk);
    EXPECT_EQ(te, kEncUtf16Bom);
    // Compared as raw bytes, since the text contains zeros; the last two are the UTF-16
    // terminator.
    EXPECT_EQ(std::memcmp(title, "\xFF\xFET\0i\0\0\0", 8), 0);
    EXPECT_EQ(ae, kEncSystem);
    EXPECT_STREQ(reinterpret_cast<char*>(artist), "Band");
    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    EXPECT_EQ(table->at("Album"), "LP");
    EXPECT_EQ(table->at("encAlbum"), "ENC_UTF-8");
    EXPECT_EQ(table->at("Artist"), "Band");
}

TEST(AiffReader, BadInputFailsToOpenOrEndsCleanly)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 8000, 11};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    WriteWav(dir / "in.wav", spec, pcm);
    ASSERT_TRUE(RunTool("sox " + Quote(dir / "in.wav") + " " + Quote(dir / "ok.aiff")));
    const std::vector<std::uint8_t> ok = ReadBytes(dir / "ok.aiff");
    const std::size_t comm = FindChunk(ok, "COMM");
    const std::size_t ssnd = FindChunk(ok, "SSND");
    ASSERT_NE(comm, 0u);
    ASSERT_NE(ssnd, 0u);
    // Edits a copy, so the cases stay independent of one another and ok keeps its valid bytes.
    auto patched = [&](auto edit) {
        std::vector<std::uint8_t> f = ok;
        edit(f);
        return f;
    };
    struct BadCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Offsets within the COMM body: channels at 0, frames at 2, bits at 6, rate at 8. The sign of
    // the rate is the top bit of its first byte, and a chunk's id sits 8 bytes before its body.
    const BadCase refused[] = {
        {"SSND offset past the file", patched([&](auto& f) { SetBe(f, ssnd, 0x7FFFFFF0, 4); })},
        {"0 channels", patched([&](auto& f) { SetBe(f, comm, 0, 2); })},
        {"9 channels", patched([&](auto& f) { SetBe(f, comm, 9, 2); })},
        {"a rate of 0", patched([&](auto& f) { std::fill_n(f.begin() + comm + 8, 10, 0); })},
        {"a negative rate", patched([&](auto& f) { f[comm + 8] |= 0x80; })},
        {"0 bits", patched([&](auto& f) { SetBe(f, comm + 6, 0, 2); })},
        {"no SSND", patched([&](auto& f) { std::memcpy(f.data() + ssnd - 8, "XXXX", 4); })},
        {"a WAV named .aiff", ReadBytes(dir / "in.wav")},
        {"empty", {}},
        {"a compressed AIFF-C", BuildAifc(spec, "ulaw", pcm)},
        {"a FORM of something else",
         patched([&](auto& f) { std::memcpy(f.data() + 8, "8SVX", 4); })},
    };
    for (const BadCase& c : refused) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir / "x.aiff", c.bytes);
        PluginPtr p = OpenAiff(dir / "x.aiff", kPluginFailed);
        std::int32_t total = 0;
        // After a refused open the plug-in must not report a length either.
        EXPECT_EQ(p->GetTotalSamples(&total), kPluginFailed);
    }

    // Cut inside the samples, or a header that promises more: what is there plays.
    struct ShortCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t frames;
    };
    std::vector<std::uint8_t> cut = ok;
    // Keeps the 8 bytes before the samples, 3000 whole 4-byte frames and 3 bytes of the next. That
    // partial frame must not be counted.
    cut.resize(ssnd + 8 + 3000 * 4 + 3);
    // The expected length is the smaller of the frames COMM promises and the whole frames present,
    // so 1000000 promised gives 8000 and 5000 gives 5000.
    const ShortCase shortCases[] = {
        {"cut inside the samples", cut, 3000},
        {"more frames promised", patched([&](auto& f) { SetBe(f, comm + 2, 1000000, 4); }), 8000},
        {"fewer frames promised", patched([&](auto& f) { SetBe(f, comm + 2, 5000, 4); }), 5000},
        {"a FORM size past the file", patched([&](auto& f) { SetBe(f, 4, 0xFFFFFFF0, 4); }), 8000},
    };
    for (const ShortCase& c : shortCases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir / "y.aiff", c.bytes);
        PluginPtr p = OpenAiff(dir / "y.aiff");
        EXPECT_EQ(TotalSamples(*p), static_cast<std::int32_t>(c.frames));
        const std::vector<std::uint8_t> out = ReadAll(*p, 3333);
        EXPECT_TRUE(out == std::vector<std::uint8_t>(pcm.begin(), pcm.begin() + c.frames * 4));
    }
}

TEST(AiffSamples, ExtendedRatesRoundTrip)
{
    // The ends of the range matter most: 1 needs 31 shifts in Extended and 0xFFFFFFFF needs none.
    for (std::uint32_t rate : {1u, 8000u, 11025u, 44100u, 48000u, 88200u, 96000u, 192000u, 384000u,
                               1536000u, 0xFFFFFFFFu}) {
        const std::vector<std::uint8_t> bytes = Extended(rate);
        EXPECT_EQ(ExtendedToRate(std::span<const std::uint8_t, 10>(bytes.data(), 10)), rate);
    }
    // 44100.5 rounds up; infinities and 2^40 are refused.
    const std::uint8_t fraction[10] = {0x40, 0x0E, 0xAC, 0x44, 0x80, 0, 0, 0, 0, 0};
    // Exponent 0x400E less the bias is 15, so the integer part is the mantissa's first 16 bits,
    // 0xAC44, and the following 0x80 is one half.
    EXPECT_EQ(ExtendedToRate(fraction), 44101u);
    const std::uint8_t infinity[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ExtendedToRate(infinity), 0u);
    const std::uint8_t huge[10] = {0x40, 0x27, 0x80, 0, 0, 0, 0, 0, 0, 0};
    // 0x4027 less the bias is 40, beyond a 32-bit rate. The result 0 doubles as the refusal value.
    EXPECT_EQ(ExtendedToRate(huge), 0u);
}

}  // namespace
}  // namespace velmar::test
