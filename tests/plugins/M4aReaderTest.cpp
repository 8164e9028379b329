/*
 * The reader is tested through the CPlayerPluginIF interface, while the gapless-text parser, the
 * trim arithmetic and the decoder table check are called directly. Most tests encode a generated
 * WAV with ffmpeg, open the result with Opened, read it through ReadSpan and compare it with the
 * WAV's samples or with ffmpeg's own decoding. Reading follows a fixed order of SetRange, ReadData
 * and ReleaseData, because a second ReadData is refused while the buffer is held. Damaged inputs
 * are copies of a good file with a few bytes changed, located through MoovOffset and the box
 * types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugins/M4aFixtures.h"
#include "plugins/PluginInterface.h"
#include "plugins/common/CPlugin_PCM.h"
#include "plugins/m4a/CM4aReader.h"
#include "plugins/m4a/M4aBoxes.h"
#include "plugins/m4a/M4aDecoderFunctions.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

struct M4aDeleter {
    void operator()(CPlayerPluginIF* p) const { delete p; }
};
using M4aPtr = std::unique_ptr<CPlayerPluginIF, M4aDeleter>;

// Without `code` a failed open fails the test; with it the result is only handed back, for tests
// that expect a refusal. The plug-in is returned in both cases, so such callers must look at the
// code before reading from it.
M4aPtr Opened(const fs::path& path, std::int32_t* code = nullptr)
{
    M4aPtr p(MakePcmPlugin<CM4aReader>());
    EXPECT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
    EXPECT_EQ(p->SetOutputMode(kOutputNative), kPluginOk);
    const std::int32_t rc = p->OpenFile(path.u16string().c_str());
    if (code != nullptr)
        *code = rc;
    else
        EXPECT_EQ(rc, kPluginOk) << path;
    return p;
}

WAVEFORMATEX FormatOf(CPlayerPluginIF& p)
{
    WAVEFORMATEX f{};
    EXPECT_EQ(p.GetFormat(&f), kPluginOk);
    return f;
}

std::int32_t Total(CPlayerPluginIF& p)
{
    // Starting from -1 keeps an answer that was never written from passing as a length.
    std::int32_t total = -1;
    EXPECT_EQ(p.GetTotalSamples(&total), kPluginOk);
    return total;
}

// Reads [first, end) as the host does, about a second at a time.
std::vector<std::uint8_t> ReadSpan(CPlayerPluginIF& p, std::int64_t first, std::int64_t end)
{
    const WAVEFORMATEX f = FormatOf(p);
    std::vector<std::uint8_t> out;
    std::int64_t at = first;
    while (at < end) {
        // The range is inclusive: at 44100 Hz the first block is 0 to 44099 and the next starts at
        // 44100. `end` may lie past the end of the track, in which case the plug-in delivers fewer
        // frames.
        const std::int64_t last = std::min<std::int64_t>(at + f.nSamplesPerSec, end) - 1;
        EXPECT_EQ(p.SetRange(static_cast<std::int32_t>(at), static_cast<std::int32_t>(last)),
                  kPluginOk);
        std::uint8_t* data = nullptr;
        std::int32_t bytes = 0;
        EXPECT_EQ(p.ReadData(&data, &bytes), kPluginOk);
        // Nothing delivered means no progress, so the loop has to stop here or it would ask for
        // the same range for ever. The buffer is released on this path too.
        if (bytes <= 0) {
            p.ReleaseData();
            break;
        }
        out.insert(out.end(), data, data + bytes);
        p.ReleaseData();
        // The position moves by the frames actually delivered, not by those asked for, so after a
        // short block the next range starts where it ended.
        at += bytes / f.nBlockAlign;
    }
    return out;
}

std::vector<std::uint8_t> ReadAll(CPlayerPluginIF& p)
{
    return ReadSpan(p, 0, Total(p));
}

std::vector<float> AsFloats(const std::vector<std::uint8_t>& bytes)
{
    // Copying avoids reading floats through a byte pointer; up to three bytes left over at the end
    // are dropped.
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

class M4aReader : public ::testing::Test {
protected:
    TempDir dir_;
};

struct AlacCase {
    // The name becomes part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::uint32_t rate;
    // The depth of the source samples; the plug-in's output rounds this up to whole bytes.
    int bits;
    int channels;
};

class M4aAlac : public M4aReader, public ::testing::WithParamInterface<AlacCase> {};

TEST_P(M4aAlac, DecodesToTheWavSamplesAndSeeksExactly)
{
    const AlacCase c = GetParam();
    const fs::path wav = dir_ / "in.wav";
    const fs::path m4a = dir_ / "in.m4a";
    ASSERT_TRUE(MakeToneWav(wav, c.rate, c.bits, c.channels, 2.5));
    ASSERT_TRUE(EncodeM4a(wav, m4a, "-c:a alac", c.rate));
    const std::vector<std::uint8_t> expected = WavData(wav);
    ASSERT_FALSE(expected.empty());

    M4aPtr p = Opened(m4a);
    const WAVEFORMATEX f = FormatOf(*p);
    // 16-bit audio comes out in 2 bytes and 24-bit audio packed in 3, not padded to 4. A frame of
    // the six-channel case is therefore 18 bytes.
    const std::uint32_t container = c.bits <= 16 ? 2 : 3;
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, c.rate);
    EXPECT_EQ(f.wBitsPerSample, container * 8);
    EXPECT_EQ(f.nBlockAlign, container * c.channels);
    const std::uint64_t frames = expected.size() / f.nBlockAlign;
    EXPECT_EQ(static_cast<std::uint64_t>(Total(*p)), frames) << "no sample lost or added";
    std::uint32_t size = 0;
    EXPECT_EQ(p->GetDataSize(&size), kPluginOk);
    EXPECT_EQ(size, expected.size());
    EXPECT_TRUE(ReadAll(*p) == expected) << "bit-exact";

    // Seeks anywhere, backwards and forwards, land on the exact sample.
    for (const std::uint64_t at :
         {frames / 2 + 7, std::uint64_t{4095}, std::uint64_t{1}, frames - 3}) {
        // The first span starts near the middle and the next ones go backwards. The span from 4095
        // crosses the edge of a 4096-sample ALAC packet, and the last one asks for 1000 frames
        // where only 3 remain.
        const std::vector<std::uint8_t> got =
            ReadSpan(*p, static_cast<std::int64_t>(at), static_cast<std::int64_t>(at + 1000));
        const std::size_t from = at * f.nBlockAlign;
        // The expected length is cut at the end of the track: from frames - 3 a 16-bit stereo file
        // has 3 frames left, so 12 bytes.
        const std::size_t n = std::min<std::size_t>(1000 * f.nBlockAlign, expected.size() - from);
        ASSERT_EQ(got.size(), n) << "at " << at;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + from)) << "at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, M4aAlac,
                         ::testing::Values(AlacCase{"s16_44k_stereo", 44100, 16, 2},
                                           AlacCase{"s24_96k_stereo", 96000, 24, 2},
                                           AlacCase{"s16_48k_mono", 48000, 16, 1},
                                           AlacCase{"s24_48k_six", 48000, 24, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(M4aReader, AacMatchesTheLibraryDecoderWithDelayAndPaddingTrimmed)
{
    const fs::path wav = dir_ / "in.wav";
    const fs::path m4a = dir_ / "in.m4a";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 3.3));
    // -aac_pns 0 turns off perceptual noise substitution, in which the decoder fills bands with
    // generated noise. Such noise need not repeat after a seek, so a sample-by-sample comparison
    // would not hold.
    ASSERT_TRUE(EncodeM4a(wav, m4a, "-c:a aac -b:a 192k -aac_pns 0", 44100));
    const std::uint64_t frames = WavData(wav).size() / 4;

    M4aPtr p = Opened(m4a);
    const WAVEFORMATEX f = FormatOf(*p);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
    EXPECT_EQ(f.wBitsPerSample, 32);
    EXPECT_EQ(f.nBlockAlign, 8);
    EXPECT_EQ(static_cast<std::uint64_t>(Total(*p)), frames)
        << "the decoded length equals the source's";
    // The whole decoded track is kept, since it serves twice: against ffmpeg's output here and as
    // the straight read for the seek below.
    const std::vector<float> got = AsFloats(ReadAll(*p));
    const std::vector<float> reference = ReferenceFloats(m4a, dir_ / "ref.f32");
    ASSERT_EQ(got.size(), frames * 2);
    // The library's own tool drops the delay but keeps the padding at the end.
    ASSERT_GE(reference.size(), got.size());
    // The samples are interleaved, so 2 * 2048 floats are 2048 stereo frames, the length of two
    // AAC packets of 1024. The excess must stay below that.
    ASSERT_LT(reference.size(), got.size() + 2 * 2048);
    float worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - reference[i]));
    EXPECT_LE(worst, 1e-6f);

    // A seek lands where a straight read would be, once the decoder has rebuilt its state.
    const std::int64_t at = 70001;
    // 70001 is not a multiple of 1024, so the seek has to land inside a packet and drop the
    // samples before the target.
    const std::vector<float> part = AsFloats(ReadSpan(*p, at, at + 4410));
    ASSERT_EQ(part.size(), 4410u * 2);
    float seekWorst = 0;
    for (std::size_t i = 0; i < part.size(); ++i)
        seekWorst = std::max(seekWorst, std::fabs(part[i] - got[at * 2 + i]));
    // The limit is a hundred times looser than for the straight read, because the decoder has been
    // restarted and its state comes from only a few earlier packets.
    EXPECT_LE(seekWorst, 1e-4f);
}

// The moov box of a file written with its moov last, and where it starts.
std::size_t MoovOffset(const std::vector<std::uint8_t>& file)
{
    // Walks the top-level boxes. Each starts with a big-endian 32-bit size, which counts its own
    // 8-byte header, followed by a four-letter type.
    std::size_t at = 0;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = (std::uint32_t(file[at]) << 24) | (file[at + 1] << 16) |
                                   (file[at + 2] << 8) | file[at + 3];
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "moov")
            return at;
        // A size below 8 cannot step over the header, and 0 would keep the loop on the same box
        // for ever, so the walk ends and the moov counts as not found.
        if (size < 8)
            break;
        at += size;
    }
    return std::string::npos;
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> Box(const char* type, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> out;
    // The stored size includes the 8 header bytes, so a 4-byte body gives 12. Nested boxes are
    // built from the inside out, as each size needs the finished body.
    PutBe32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Adds udta/meta/ilst with a free-form iTunSMPB item to the last box (moov).
void AddSmpb(const fs::path& path, const std::string& text)
{
    std::vector<std::uint8_t> file = ReadFileBytes(path);
    const std::size_t moov = MoovOffset(file);
    ASSERT_NE(moov, std::string::npos);
    auto withHeader = [](std::vector<std::uint8_t> flags, const std::string& s) {
        flags.insert(flags.end(), s.begin(), s.end());
        return flags;
    };
    std::vector<std::uint8_t> item;
    // mean and name start with 4 bytes of version and flags. data starts with a 4-byte type, where
    // 1 means UTF-8 text, and a 4-byte locale.
    for (const auto& part : {Box("mean", withHeader({0, 0, 0, 0}, "com.apple.iTunes")),
                             Box("name", withHeader({0, 0, 0, 0}, "iTunSMPB")),
                             Box("data", withHeader({0, 0, 0, 1, 0, 0, 0, 0}, text))})
        item.insert(item.end(), part.begin(), part.end());
    // The handler body is 4 bytes of version and flags, 4 reserved bytes and the handler type. The
    // 13 zeros added next are 12 reserved bytes and an empty, terminated name.
    std::vector<std::uint8_t> hdlr = {0, 0, 0, 0, 0, 0, 0, 0, 'm', 'd', 'i', 'r'};
    hdlr.resize(hdlr.size() + 13, 0);
    // In this form meta carries version and flags, so 4 bytes come before its child boxes.
    std::vector<std::uint8_t> meta = {0, 0, 0, 0};
    for (const auto& part : {Box("hdlr", hdlr), Box("ilst", Box("----", item))})
        meta.insert(meta.end(), part.begin(), part.end());
    const std::vector<std::uint8_t> udta = Box("udta", Box("meta", meta));
    // Only when the moov ends the file do bytes appended to the file become part of it. The audio
    // lies before it and does not move, so the chunk offsets inside the moov remain right.
    ASSERT_EQ(moov + ((std::uint32_t(file[moov]) << 24) | (file[moov + 1] << 16) |
                      (file[moov + 2] << 8) | file[moov + 3]),
              file.size())
        << "the moov is the last box";
    file.insert(file.end(), udta.begin(), udta.end());
    // The moov now runs to the new end of the file, and its size field has to say so, or the added
    // udta would be read as a separate top-level box.
    const std::uint32_t size = static_cast<std::uint32_t>(file.size() - moov);
    for (int i = 0; i < 4; ++i)
        file[moov + i] = static_cast<std::uint8_t>(size >> (8 * (3 - i)));
    WriteFileBytes(path, file);
}

TEST_F(M4aReader, AacWithoutEditListIsTrimmedByItsSmpbComment)
{
    const fs::path wav = dir_ / "in.wav";
    const fs::path withList = dir_ / "list.m4a";
    const fs::path withSmpb = dir_ / "smpb.m4a";
    ASSERT_TRUE(MakeToneWav(wav, 48000, 16, 2, 2.2));
    const std::uint64_t frames = WavData(wav).size() / 4;
    ASSERT_TRUE(EncodeM4a(wav, withList, "-c:a aac -aac_pns 0", 48000));
    ASSERT_TRUE(EncodeM4a(wav, withSmpb, "-c:a aac -aac_pns 0", 48000, "-use_editlist 0"));
    char smpb[128];
    // The fields are hexadecimal: a delay of 0x400, which is 1024 samples, a padding of 0 and the
    // true length. For 2.2 s at 48 kHz that is 105600 frames, written 0000000000019C80. With the
    // padding given as 0, the end can only be trimmed by the length.
    std::snprintf(smpb, sizeof smpb, " 00000000 00000400 %08X %016llX 00000000", 0u,
                  static_cast<unsigned long long>(frames));
    AddSmpb(withSmpb, smpb);

    M4aPtr a = Opened(withList);
    M4aPtr b = Opened(withSmpb);
    EXPECT_EQ(static_cast<std::uint64_t>(Total(*b)), frames);
    EXPECT_TRUE(ReadAll(*a) == ReadAll(*b)) << "the comment trims as the edit list does";
}

TEST_F(M4aReader, TagsAndMetadataComeFromTheItemList)
{
    const fs::path wav = dir_ / "in.wav";
    const fs::path m4a = dir_ / "tags.m4a";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.5));
    ASSERT_TRUE(EncodeM4a(wav, m4a, "-c:a alac", 44100,
                          "-metadata title='夜の曲' -metadata artist='Ärtist' -metadata "
                          "album='Album X' -metadata track=3/9 -metadata date=2024 -metadata "
                          "genre=Jazz -metadata album_artist='The Band'"));
    M4aPtr p = Opened(m4a);
    std::uint8_t title[512] = {};
    std::uint8_t artist[512] = {};
    // 0xFF is a start value, so the check for UTF-8 passes only if the call writes the encoding.
    std::uint8_t te = 0xFF;
    std::uint8_t ae = 0xFF;
    ASSERT_EQ(p->GetTags(title, 512, &te, artist, 512, &ae), kPluginOk);
    EXPECT_EQ(te, kEncUtf8);
    EXPECT_EQ(ae, kEncUtf8);
    EXPECT_STREQ(reinterpret_cast<char*>(title), "夜の曲");
    EXPECT_STREQ(reinterpret_cast<char*>(artist), "Ärtist");
    // A text longer than the buffer is refused, not cut.
    std::uint8_t small[8] = {};
    // The title takes 9 bytes in UTF-8 and a tenth for its terminator, so 8 bytes are too few. The
    // failure must also leave an empty string rather than the start of the title.
    EXPECT_EQ(p->GetTags(small, 8, &te, artist, 512, &ae), kPluginFailed);
    EXPECT_EQ(small[0], 0);

    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->at("Album"), "Album X");
    EXPECT_EQ(table->at("Track"), "3/9");
    EXPECT_EQ(table->at("Date"), "2024");
    EXPECT_EQ(table->at("Genre"), "Jazz");
    EXPECT_EQ(table->at("AlbumArtist"), "The Band");
    // Each text's encoding sits in the same table under its key with "enc" in front.
    EXPECT_EQ(table->at("encAlbum"), "ENC_UTF-8");
}

TEST_F(M4aReader, BoundaryAnswersAsEveryPlugInDoes)
{
    M4aPtr p(MakePcmPlugin<CM4aReader>());
    char16_t text[64];
    // Calls made before a successful Init are answered with kPluginNotInitialised. An Init with
    // the wrong interface id does not count, but it does not block the right one that follows.
    EXPECT_EQ(p->GetExtension(text, 64), kPluginNotInitialised);
    const PluginInterfaceId wrong = {{1, 2, 3, 4}};
    EXPECT_EQ(p->Init(&wrong), kPluginNotInitialised);
    ASSERT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
    ASSERT_EQ(p->GetExtension(text, 64), kPluginOk);
    EXPECT_EQ(std::u16string(text), u"M4A");
    // "M4A" needs four characters with its terminator, so a buffer of three is refused.
    EXPECT_EQ(p->GetExtension(text, 3), kPluginBadArgument);
    std::int32_t flag = -1;
    EXPECT_EQ(p->IsMultiInstance(&flag), kPluginOk);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(p->IsDsd(&flag), kPluginOk);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(p->SetRange(0, 0), kPluginFailed) << "nothing open";
    EXPECT_EQ(p->SetOutputMode(2), kPluginBadArgument);

    const fs::path wav = dir_ / "in.wav";
    const fs::path m4a = dir_ / "in.m4a";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.3));
    ASSERT_TRUE(EncodeM4a(wav, m4a, "-c:a alac", 44100));
    ASSERT_EQ(p->OpenFile(m4a.u16string().c_str()), kPluginOk);
    // Both ends of a range are inclusive, so 10 to 9 would be empty and is refused, while 0 to 99
    // below gives 100 frames of 4 bytes, or 400 bytes.
    EXPECT_EQ(p->SetRange(10, 9), kPluginBadArgument);
    ASSERT_EQ(p->SetRange(0, 99), kPluginOk);
    std::uint8_t* data = nullptr;
    std::int32_t bytes = 0;
    ASSERT_EQ(p->ReadData(&data, &bytes), kPluginOk);
    EXPECT_EQ(bytes, 400);
    EXPECT_EQ(p->ReadData(&data, &bytes), kPluginFailed) << "the buffer is still held";
    EXPECT_EQ(p->ReleaseData(), kPluginOk);
}

// Damaged and foreign files: a clean refusal or a clean end, never a crash
// or an allocation the file cannot back.
TEST_F(M4aReader, BadInputIsRefusedOrEndsCleanly)
{
    const fs::path wav = dir_ / "in.wav";
    const fs::path good = dir_ / "good.m4a";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 2.0));
    ASSERT_TRUE(EncodeM4a(wav, good, "-c:a alac", 44100));
    const std::vector<std::uint8_t> file = ReadFileBytes(good);
    const std::size_t moov = MoovOffset(file);
    ASSERT_NE(moov, std::string::npos);
    const std::uint64_t frames = WavData(wav).size() / 4;

    auto find = [&](const char* type) {
        const std::string t(type);
        // The search starts at the moov so that compressed audio before it cannot match a box type
        // by chance.
        for (std::size_t i = moov; i + 4 <= file.size(); ++i) {
            if (std::equal(t.begin(), t.end(), file.begin() + i))
                return i - 4;  // the box's size field
        }
        return std::string::npos;
    };
    // Overwrites one big-endian 32-bit field in a copy; the good file stays as it was, so each
    // case carries only its own damage.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> out = file;
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
        return out;
    };
    const std::size_t stsz = find("stsz");
    ASSERT_NE(stsz, std::string::npos);
    const std::size_t stts = find("stts");
    ASSERT_NE(stts, std::string::npos);
    auto damagedMdat = [&](std::vector<std::uint8_t> out) {
        // XOR with a non-zero value changes every byte it touches. The loop stops before the moov
        // and the length stays the same, so the tables remain intact and still describe the audio.
        for (std::size_t i = 40; i < moov && i < 40 + 3000; ++i)
            out[i] ^= 0x5A;
        return out;
    };

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        // True means the file must open and be readable to its end; false means OpenFile must
        // answer kPluginFailed.
        bool opens;
    };
    // stsz + 16 is the sample count, after the 8-byte header, version and flags, and the common
    // sample size. 50 million entries of 4 bytes would need 200 MB, far more than the file holds.
    // stts + 20 is the duration in the first entry, after the header, version and flags, entry
    // count and that entry's sample count. A box size of 0 is valid for the last box and means
    // that it reaches the end of the file.
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"text named m4a", std::vector<std::uint8_t>(300, 'x'), false},
        {"a WAV named m4a", ReadFileBytes(wav), false},
        {"moov missing (cut before it)", {file.begin(), file.begin() + moov}, false},
        {"moov cut in half", {file.begin(), file.begin() + moov + (file.size() - moov) / 2}, false},
        {"millions of sample sizes claimed", patched(stsz + 16, 50'000'000), false},
        {"moov size past the end", patched(moov, 0x7FFFFFF0), false},
        {"moov size 0 reaches the end", patched(moov, 0), true},
        {"box size below its header", patched(moov, 4), false},
        {"mdat damaged", damagedMdat(file), true},
        // Found by fuzzing: silence for a damaged packet sized by its claimed
        // duration. No codec's packet lasts that long: refused at open.
        {"damaged packets claiming a billion samples each",
         damagedMdat(patched(stts + 20, 1'000'000'000)), false},
        {"packets claiming 2^31 - 1 samples each", patched(stts + 20, 0x7FFFFFFF), false},
        {"packets of 4096 samples at 44.1 kHz", patched(stts + 20, 4096), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "bad.m4a";
        // Every case reuses this path; the plug-in of the previous case has been destroyed by
        // then, at the end of its loop pass.
        WriteFileBytes(path, c.bytes);
        std::int32_t rc = 0;
        M4aPtr p = Opened(path, &rc);
        if (!c.opens) {
            EXPECT_EQ(rc, kPluginFailed) << "opens, but is not a file of the format";
            continue;
        }
        ASSERT_EQ(rc, kPluginOk);
        const std::vector<std::uint8_t> got = ReadAll(*p);
        // No damage may make the track longer than its source: 2 s at 44.1 kHz is 88200 frames, so
        // at most 352800 bytes.
        EXPECT_LE(got.size(), frames * 4);
        if (c.name == "mdat damaged") {
            EXPECT_EQ(got.size(), frames * 4) << "a damaged frame keeps its length";
        }
    }
    // A path that cannot be opened as a file gives kPluginCannotOpen, which callers can tell from
    // the kPluginFailed given for unsuitable content.
    const fs::path folder = dir_ / "folder.m4a";
    fs::create_directory(folder);
    std::int32_t rc = 0;
    Opened(folder, &rc);
    EXPECT_EQ(rc, kPluginCannotOpen);
    Opened(dir_ / "missing.m4a", &rc);
    EXPECT_EQ(rc, kPluginCannotOpen);
}

TEST_F(M4aReader, OnlyAlacOrAacAsTheFirstAudioStream)
{
    const fs::path wav = dir_ / "in.wav";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.5));
    const fs::path mp3 = dir_ / "mp3.m4a";
    // -f mp4 names the container explicitly, so ffmpeg does not choose one from the .m4a ending.
    ASSERT_TRUE(EncodeM4a(wav, mp3, "-c:a libmp3lame -f mp4", 44100));
    std::int32_t rc = 0;
    Opened(mp3, &rc);
    EXPECT_EQ(rc, kPluginFailed) << "MP3 in MP4 is not ours";

    // A film with picture and two sound tracks: the first sound track plays.
    const fs::path film = dir_ / "film.m4a";
    // The picture is mapped first, so the first sound track is not the first stream of the file.
    // The test picture has no end of its own; -shortest stops the encoding when the sound runs
    // out.
    ASSERT_TRUE(RunTool("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=10 -i " +
                        Quoted(wav) + " -i " + Quoted(wav) +
                        " -map 0:v -map 1:a -map 2:a -c:v mpeg4 -c:a alac -shortest -f mp4 " +
                        Quoted(film)));
    M4aPtr p = Opened(film);
    EXPECT_EQ(FormatOf(*p).nChannels, 2);
    EXPECT_GT(ReadAll(*p).size(), 0u);
}

TEST(M4aBoxes, SmpbTextsAndTrims)
{
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t delay, padding, length;
    };
    // The second, third and fourth fields are delay, padding and length in hexadecimal. The
    // leading space and the fields after the length may be absent. A missing field, a digit that
    // is not hexadecimal, a length of zero or an empty text is refused.
    const Case cases[] = {
        {" 00000000 00000840 000001CA 00000000003F31F6 00000000", true, 0x840, 0x1CA, 0x3F31F6},
        {"00000000 00000000 00000000 0000000000000010", true, 0, 0, 16},
        {" 00000000 00000840", false, 0, 0, 0},
        {" 00000000 0000084G 000001CA 00000000003F31F6", false, 0, 0, 0},
        {" 00000000 00000840 000001CA 0000000000000000", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        M4aGapless g;
        EXPECT_EQ(ParseSmpbText(c.text, g), c.ok);
        if (c.ok) {
            EXPECT_EQ(g.smpbDelay, c.delay);
            EXPECT_EQ(g.smpbPadding, c.padding);
            EXPECT_EQ(g.smpbLength, c.length);
        }
    }

    M4aTrackFacts facts;
    facts.movieTimeScale = 1000;
    facts.mediaTimeScale = 44100;
    facts.gapless.fromEditList = true;
    facts.gapless.editMediaTime = 1024;
    facts.gapless.editDuration = 2000;  // 2 s in milliseconds
    // The two edit values use different units: the start counts in the media time scale, the
    // duration in the movie's. 1024 at 44100 stays 1024 samples, and 2000 at 1000 per second
    // becomes 2 * 44100 = 88200.
    M4aTrim t = TrimFor(facts, 100000, 44100);
    EXPECT_EQ(t.delay, 1024u);
    EXPECT_EQ(t.total, 88200u);
    t = TrimFor(facts, 50000, 44100);
    EXPECT_EQ(t.total, 50000u - 1024u) << "never more than the tables hold";
    facts.mediaTimeScale = 22050;  // band replication doubles the decoded rate
    // The start is rescaled to the decoded rate: 1024 * 44100 / 22050 = 2048 samples.
    t = TrimFor(facts, 200000, 44100);
    EXPECT_EQ(t.delay, 2048u);
    // A duration of 0 sets no limit, so all that follows the delay is kept: 200000 - 2048 = 197952
    // samples.
    facts.gapless.editDuration = 0;
    EXPECT_EQ(TrimFor(facts, 200000, 44100).total, 200000u - 2048u);
}

TEST(M4aDecoderModule, ATableOfAnotherIdentityVersionOrSizeIsRefused)
{
    // The table is copied so that each case can spoil one field of its own copy without touching
    // the table the decoder module handed out.
    const VelmarM4aDecoderApi good = *M4aDecoderFunctions();
    // An empty string means the table is accepted; otherwise the string is the reason for the
    // refusal, and the cases below look for part of it.
    EXPECT_EQ(M4aDecoderRefusal(&good), "");
    struct Case {
        const char* what;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*spoil)(VelmarM4aDecoderApi&);
        const char* reason;
    };
    const Case cases[] = {
        {"foreign", [](VelmarM4aDecoderApi& a) { a.identity = "another decoder"; }, "not a VELMAR"},
        {"no identity", [](VelmarM4aDecoderApi& a) { a.identity = nullptr; }, "not a VELMAR"},
        {"newer", [](VelmarM4aDecoderApi& a) { ++a.version; }, "needs version 1"},
        {"older", [](VelmarM4aDecoderApi& a) { a.version = 0; }, "is version 0"},
        {"short", [](VelmarM4aDecoderApi& a) { a.size = 8; }, "incomplete"},
        {"hole", [](VelmarM4aDecoderApi& a) { a.read = nullptr; }, "incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VelmarM4aDecoderApi spoilt = good;
        c.spoil(spoilt);
        EXPECT_NE(M4aDecoderRefusal(&spoilt).find(c.reason), std::string::npos)
            << M4aDecoderRefusal(&spoilt);
    }
    EXPECT_NE(M4aDecoderRefusal(nullptr), "");
}

}  // namespace
}  // namespace velmar::test
