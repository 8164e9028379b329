#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ModuleReaderPlugin.h"
#include "plugins/OggFixtures.h"
#include "plugins/PcmFixtures.h"
#include "plugins/opus/OpusReaderSetup.h"
#include "plugins/vorbis/VorbisReaderSetup.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

enum class Ogg { Opus, Vorbis };

using Plugin = ModuleReaderPlugin;

// The reader of opus-reader.ppi or of vorbis-reader.ppi (Ogg by content),
// with its decoder linked in.
Plugin MakeReader(Ogg which)
{
    return FramedModuleReader(which == Ogg::Opus ? OpusReaderSetup() : VorbisReaderSetup());
}

std::vector<float> ReadAll(const Plugin& p, std::int64_t first, std::int64_t count,
                           unsigned channels, std::int64_t piece = 10000)
{
    return Floats(ReadFrames(*p.plugin, first, count, piece, channels * 4));
}

// A WAV of deterministic 16-bit samples.
fs::path MakeWav(const TempDir& dir, const std::string& name, const PcmSpec& spec)
{
    const fs::path wav = dir / (name + ".wav");
    WriteWav(wav, spec, MakePcm(spec));
    return wav;
}

struct Case {
    const char* name;
    Ogg encoder;
    unsigned channels;
    std::uint32_t rate;
    std::uint64_t frames;
};

class OggDecodes : public ::testing::TestWithParam<Case> {};

// Every frame the encoder was given comes out, at the stream's rate, in
// float, within one 16-bit step of the reference decoder (same channel
// order), read in pieces that do not fall on packet edges.
TEST_P(OggDecodes, LikeTheReferenceDecoderWithTheSourcesLength)
{
    const Case& c = GetParam();
    TempDir dir;
    const PcmSpec spec{16, c.channels, c.rate, c.frames, 7};
    const bool opus = c.encoder == Ogg::Opus;
    const fs::path file = dir / (std::string("in") + (opus ? ".opus" : ".ogg"));
    ASSERT_TRUE(EncodeOgg(MakeWav(dir, "in", spec), file, opus));
    const std::vector<std::int16_t> reference = ReferenceDecode(file, opus, c.channels);
    ASSERT_EQ(reference.size(), c.frames * c.channels) << "the reference keeps the length";

    for (const Ogg reader : {c.encoder, Ogg::Vorbis}) {
        SCOPED_TRACE(reader == Ogg::Opus ? "opus reader" : "ogg reader");
        const Plugin p = MakeReader(reader);
        ASSERT_EQ(Open(p, file), kPluginOk);
        WAVEFORMATEX format{};
        ASSERT_EQ(p->GetFormat(&format), kPluginOk);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
        EXPECT_EQ(format.wBitsPerSample, 32);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.nSamplesPerSec, opus ? 48000u : c.rate);
        ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), c.frames);
        const std::vector<float> ours = ReadAll(p, 0, Total(p), c.channels, 4321);
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_LE(LargestStepDistance(ours, reference), 1.0);
        EXPECT_EQ(p.reader->DamagedSamples(), 0u);
        // Past the end nothing more comes.
        EXPECT_TRUE(ReadAll(p, Total(p), 100, c.channels).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OggDecodes,
                         ::testing::Values(Case{"opus_stereo", Ogg::Opus, 2, 48000, 48000 + 123},
                                           Case{"opus_mono", Ogg::Opus, 1, 48000, 20000},
                                           Case{"opus_six", Ogg::Opus, 6, 48000, 30001},
                                           Case{"vorbis_stereo", Ogg::Vorbis, 2, 44100, 44100 + 7},
                                           Case{"vorbis_mono_96k", Ogg::Vorbis, 1, 96000, 50000},
                                           Case{"vorbis_six", Ogg::Vorbis, 6, 48000, 30001}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read that starts anywhere delivers what reading from the start delivers
// there (Opus within a step: its decoder state after a seek converges).
TEST(OggReader, SeeksLandOnTheSampleAsked)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 48000, 96000, 3};
    const fs::path wav = MakeWav(dir, "in", spec);
    for (const bool opus : {true, false}) {
        SCOPED_TRACE(opus ? "opus" : "vorbis");
        const fs::path file = dir / (opus ? "s.opus" : "s.ogg");
        ASSERT_TRUE(EncodeOgg(wav, file, opus));
        const Plugin p = MakeReader(opus ? Ogg::Opus : Ogg::Vorbis);
        ASSERT_EQ(Open(p, file), kPluginOk);
        const std::vector<float> all = ReadAll(p, 0, Total(p), 2);
        ASSERT_EQ(all.size(), spec.frames * 2);
        std::vector<std::int16_t> all16(all.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all16[i] = static_cast<std::int16_t>(
                std::clamp(std::lround(all[i] * 32768.0), -32768L, 32767L));
        for (const std::int64_t first : {70001, 12345, 0, 95000, 48000}) {
            SCOPED_TRACE(first);
            const std::vector<float> part = ReadAll(p, first, 1000, 2);
            ASSERT_EQ(part.size(), 2000u);
            EXPECT_LE(LargestStepDistance(part, all16, static_cast<std::size_t>(first) * 2), 1.0);
        }
    }
}

// Gain tags are read into the table and never applied; the comments fill
// title, artist and album.
TEST(OggReader, CommentsAndGainTagsAreReadNotApplied)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 48000, 24000, 5};
    const fs::path wav = MakeWav(dir, "in", spec);
    struct TagCase {
        bool opus;
        std::string options;
        const char* gainName;
        const char* gainValue;
    };
    const TagCase cases[] = {
        {true,
         "--title 'Über Song' --artist 'The Band' --album 'First' --comment TRACKNUMBER=3 "
         "--comment R128_TRACK_GAIN=-2048 --comment GENRE=Rock --comment GENRE=Pop",
         "R128_TRACK_GAIN", "-2048"},
        {false,
         "-t 'Über Song' -a 'The Band' -l 'First' -N 3 -c REPLAYGAIN_TRACK_GAIN='-9.50 dB' "
         "-c GENRE=Rock -c GENRE=Pop",
         "REPLAYGAIN_TRACK_GAIN", "-9.50 dB"},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.gainName);
        const fs::path file = dir / (c.opus ? "t.opus" : "t.ogg");
        const fs::path plain = dir / (c.opus ? "plain.opus" : "plain.ogg");
        ASSERT_TRUE(EncodeOgg(wav, file, c.opus, c.options));
        ASSERT_TRUE(EncodeOgg(wav, plain, c.opus));
        const Plugin p = MakeReader(c.opus ? Ogg::Opus : Ogg::Vorbis);
        ASSERT_EQ(Open(p, file), kPluginOk);
        const ReaderTags tags = TagsOf(p);
        EXPECT_EQ(tags.titleEncoding, kEncUtf8);
        EXPECT_EQ(tags.title, "Über Song");
        EXPECT_EQ(tags.artist, "The Band");
        EXPECT_EQ(tags.At("Album"), "First");
        EXPECT_EQ(tags.At("Title"), "Über Song");
        EXPECT_EQ(tags.At("Track"), "3");
        EXPECT_EQ(tags.At(c.gainName), c.gainValue);
        EXPECT_EQ(tags.At("GENRE"), "Rock; Pop");
        // The same samples as the file without the tags: no gain applied.
        const std::vector<float> tagged = ReadAll(p, 0, Total(p), 2);
        const Plugin q = MakeReader(c.opus ? Ogg::Opus : Ogg::Vorbis);
        ASSERT_EQ(Open(q, plain), kPluginOk);
        EXPECT_TRUE(tagged == ReadAll(q, 0, Total(q), 2));
    }
}

// Logical streams one after another in one file play through as one track.
TEST(OggReader, ChainedStreamsPlayThrough)
{
    TempDir dir;
    for (const bool opus : {true, false}) {
        SCOPED_TRACE(opus ? "opus" : "vorbis");
        const char* ext = opus ? ".opus" : ".ogg";
        std::vector<std::uint8_t> chain;
        std::vector<std::int16_t> reference;
        std::uint64_t frames = 0;
        for (unsigned i = 0; i < 3; ++i) {
            const PcmSpec spec{16, 2, 48000, 15000 + 1111 * i, 10 + i};
            const fs::path part = dir / ("part" + std::to_string(i) + ext);
            ASSERT_TRUE(EncodeOgg(
                MakeWav(dir, "part" + std::to_string(i), spec), part, opus,
                opus ? "--serial " + std::to_string(100 + i) : "-s " + std::to_string(100 + i)));
            const std::vector<std::uint8_t> bytes = ReadBytes(part);
            chain.insert(chain.end(), bytes.begin(), bytes.end());
            const std::vector<std::int16_t> ref = ReferenceDecode(part, opus);
            reference.insert(reference.end(), ref.begin(), ref.end());
            frames += spec.frames;
        }
        const fs::path file = dir / (std::string("chain") + ext);
        WriteFileBytes(file, chain);
        const Plugin p = MakeReader(opus ? Ogg::Opus : Ogg::Vorbis);
        ASSERT_EQ(Open(p, file), kPluginOk);
        ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), frames);
        const std::vector<float> ours = ReadAll(p, 0, Total(p), 2);
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_LE(LargestStepDistance(ours, reference), 1.0);
    }
}

// Damaged pages become silence of their length: the track keeps its
// length, the samples before the damage are untouched, and it is counted.
TEST(OggReader, DamagedPagesBecomeSilenceOfTheirLength)
{
    TempDir dir;
    // Long enough that the middle is not the first page of music (opusenc
    // fills a page a second): a stream's start is where its first page says.
    const PcmSpec spec{16, 2, 48000, 5 * 48000, 9};
    const fs::path wav = MakeWav(dir, "in", spec);
    for (const bool opus : {true, false}) {
        SCOPED_TRACE(opus ? "opus" : "vorbis");
        const fs::path good = dir / (opus ? "good.opus" : "good.ogg");
        ASSERT_TRUE(EncodeOgg(wav, good, opus));
        std::vector<std::uint8_t> bytes = ReadBytes(good);
        // Bytes in the middle of the file: inside a page's payload, so its
        // checksum fails and the page is lost.
        const std::size_t middle = bytes.size() / 2;
        for (std::size_t i = middle; i < middle + 64; ++i)
            bytes[i] ^= 0x5A;
        const fs::path bad = dir / (opus ? "bad.opus" : "bad.ogg");
        WriteFileBytes(bad, bytes);

        const Plugin g = MakeReader(opus ? Ogg::Opus : Ogg::Vorbis);
        ASSERT_EQ(Open(g, good), kPluginOk);
        const std::vector<float> clean = ReadAll(g, 0, Total(g), 2);
        const Plugin p = MakeReader(opus ? Ogg::Opus : Ogg::Vorbis);
        ASSERT_EQ(Open(p, bad), kPluginOk);
        ASSERT_EQ(Total(p), Total(g));
        const std::vector<float> damaged = ReadAll(p, 0, Total(p), 2);
        ASSERT_EQ(damaged.size(), clean.size()) << "the track keeps its length";
        EXPECT_GT(p.reader->DamagedSamples(), 0u);
        // The first quarter lies before the damage and is decoded as before.
        const std::size_t quarter = clean.size() / 4;
        EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + quarter, damaged.begin()));
        // Silence stands where the lost page was, and the music resumes after it.
        std::size_t zeros = 0;
        for (std::size_t i = quarter; i < damaged.size(); ++i)
            zeros += damaged[i] == 0.0f;
        EXPECT_GE(zeros, p.reader->DamagedSamples() * 2);
        const std::size_t tail = damaged.size() - damaged.size() / 8;
        double energy = 0;
        for (std::size_t i = tail; i < damaged.size(); ++i)
            energy += std::abs(damaged[i]);
        EXPECT_GT(energy, 0.0);
    }
}

// What is not an Ogg stream of the reader's codec is refused at open, and a
// cut file opens and ends where its data ends.
TEST(OggReader, ForeignAndCutFilesAreRefusedOrEndCleanly)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 48000, 48000, 2};
    const fs::path wav = MakeWav(dir, "in", spec);
    const fs::path vorbis = dir / "v.ogg";
    const fs::path opus = dir / "o.opus";
    ASSERT_TRUE(EncodeOgg(wav, vorbis, false));
    ASSERT_TRUE(EncodeOgg(wav, opus, true));
    std::vector<std::uint8_t> noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    WriteFileBytes(dir / "noise.ogg", noise);
    std::vector<std::uint8_t> headerOnly = ReadBytes(opus);
    headerOnly.resize(40);
    WriteFileBytes(dir / "header.opus", headerOnly);

    EXPECT_EQ(Open(MakeReader(Ogg::Opus), vorbis), kPluginFailed) << "Vorbis is not Opus";
    EXPECT_EQ(Open(MakeReader(Ogg::Opus), wav), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(Ogg::Vorbis), wav), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(Ogg::Vorbis), dir / "noise.ogg"), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(Ogg::Opus), dir / "header.opus"), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(Ogg::Opus), dir / "missing.opus"), kPluginCannotOpen);

    for (const fs::path& file : {vorbis, opus}) {
        SCOPED_TRACE(file.filename().string());
        std::vector<std::uint8_t> cut = ReadBytes(file);
        cut.resize(cut.size() * 2 / 3);
        const fs::path cutFile = dir / ("cut" + file.extension().string());
        WriteFileBytes(cutFile, cut);
        const Plugin p = MakeReader(Ogg::Vorbis);
        const std::int32_t opened = Open(p, cutFile);
        if (opened != kPluginOk) {
            EXPECT_EQ(opened, kPluginFailed);
            continue;
        }
        const std::int32_t total = Total(p);
        EXPECT_LT(total, 48000);
        EXPECT_EQ(ReadAll(p, 0, total, 2).size(), static_cast<std::size_t>(total) * 2);
    }
}

}  // namespace
}  // namespace velmar::test
