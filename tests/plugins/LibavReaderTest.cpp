/*
 * Checks the readers built on libav, and the Ogg ones beside them, by encoding generated PCM with
 * outside tools and opening the result. SetupFor picks the reader from the file's extension,
 * MakeReader builds it and Open starts it; the tests ask for format, total and samples only after
 * that. Lossless files must give back the source bytes, lossy ones must stay close to ffmpeg's own
 * decode. The last test hands over damaged, false and cut files and checks the result codes and
 * what still plays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ModuleReaderPlugin.h"
#include "plugins/OggFixtures.h"
#include "plugins/PcmFixtures.h"
#include "plugins/libav/LibavReaderSetups.h"
#include "plugins/vorbis/VorbisReaderSetup.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

using Plugin = ModuleReaderPlugin;

// A reader with its decoders linked in.
Plugin MakeReader(const CModuleReader::Setup& setup)
{
    return FramedModuleReader(setup);
}

std::vector<std::uint8_t> ReadAll(const Plugin& p, std::int64_t first, std::int64_t count,
                                  std::int64_t piece = 3333)
{
    // The bytes per frame come from the plug-in's own format, so the file has to be open before
    // this is called.
    return ReadFrames(*p.plugin, first, count, piece, Format(p).nBlockAlign);
}

// Which reader a file goes to, by its extension.
CModuleReader::Setup SetupFor(const fs::path& file)
{
    // The comparison is exact, so an extension in capitals falls through to the Vorbis setup, as
    // .ogg does. That setup also has to play FLAC in Ogg, which the ogg_flac_in_ogg case uses.
    const std::string ext = file.extension().string();
    if (ext == ".tta")
        return TtaReaderSetup();
    if (ext == ".caf")
        return CafReaderSetup();
    if (ext == ".mka")
        return MkaReaderSetup();
    if (ext == ".webm")
        return WebmReaderSetup();
    if (ext == ".ape")
        return ApeReaderSetup();
    if (ext == ".oga")
        return OgaReaderSetup();
    return VorbisReaderSetup();
}

struct LosslessCase {
    const char* name;
    unsigned bits;
    unsigned channels;
    std::uint32_t rate;
    std::uint64_t frames;
    const char* file;     // name and extension
    const char* encoder;  // command after the input WAV, before the output
};

class LibavLossless : public ::testing::TestWithParam<LosslessCase> {};

// A lossless file made by a reference encoder gives back the source's
// samples exactly, with its length, read in pieces and from anywhere.
TEST_P(LibavLossless, BitExactWithTheSourcesLength)
{
    const LosslessCase& c = GetParam();
    TempDir dir;
    const PcmSpec spec{c.bits, c.channels, c.rate, c.frames, 13};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    WriteWav(dir / "in.wav", spec, pcm);
    const fs::path file = dir / c.file;
    const std::string encoder = c.encoder;
    // The tools want their arguments in different orders: flac gets -o and the output before the
    // input. Only the start of the string is looked at, so "-c:a flac" still goes to ffmpeg.
    const std::string command =
        encoder.rfind("flac", 0) == 0
            ? encoder + " -o " + Quote(file) + " " + Quote(dir / "in.wav")
            : "ffmpeg -v error -y -i " + Quote(dir / "in.wav") + " " + encoder + " " + Quote(file);
    ASSERT_TRUE(RunTool(command));

    const Plugin p = MakeReader(SetupFor(file));
    ASSERT_EQ(Open(p, file), kPluginOk);
    const WAVEFORMATEX format = Format(p);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, c.channels);
    EXPECT_EQ(format.nSamplesPerSec, c.rate);
    EXPECT_EQ(format.wBitsPerSample, spec.ContainerBytes() * 8);
    ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), c.frames);
    EXPECT_TRUE(ReadAll(p, 0, Total(p)) == pcm);
    EXPECT_EQ(p.reader->DamagedSamples(), 0u);
    EXPECT_TRUE(ReadAll(p, Total(p), 100).empty()) << "nothing past the end";
    const std::size_t align = spec.BlockAlign();
    // The first start reaches the last frame of the track, the next two go backwards. For 44117
    // frames they are 43117, 14705 and 7, each with 1000 frames to read.
    for (const std::int64_t first : {static_cast<std::int64_t>(c.frames) - 1000,
                                     static_cast<std::int64_t>(c.frames) / 3, std::int64_t{7}}) {
        SCOPED_TRACE(first);
        const std::vector<std::uint8_t> part = ReadAll(p, first, 1000, 1000);
        // Asserted before the comparison, which walks `part` and could run past the source if too
        // much came back.
        ASSERT_EQ(part.size(), 1000 * align);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), pcm.begin() + first * align));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LibavLossless,
    ::testing::Values(
        LosslessCase{"tta_16", 16, 2, 44100, 44100 + 17, "a.tta", "-c:a tta"},
        LosslessCase{"tta_24_six", 24, 6, 48000, 30001, "a.tta", "-c:a tta"},
        LosslessCase{"alac_caf_16", 16, 2, 44100, 54441, "a.caf", "-c:a alac"},
        LosslessCase{"alac_caf_24", 24, 2, 96000, 50000, "a.caf", "-c:a alac"},
        LosslessCase{"flac_mka_16", 16, 2, 44100, 44100 + 5, "a.mka", "-c:a flac"},
        LosslessCase{"flac_mka_24_six", 24, 6, 48000, 24000, "a.mka", "-c:a flac"},
        LosslessCase{"ogg_flac_oga", 16, 2, 44100, 44100 + 3, "a.oga", "flac -s --ogg"},
        LosslessCase{"ogg_flac_in_ogg", 24, 2, 96000, 30000, "a.ogg", "flac -s --ogg"}),
    [](const auto& info) { return std::string(info.param.name); });

// `opus` chooses the encoder and the expected rate: Opus is decoded at 48000 here whatever went
// in, while Vorbis keeps the source rate.
struct LossyCase {
    const char* name;
    bool opus;
    unsigned channels;
    std::uint32_t rate;
    std::uint64_t frames;
    const char* file;
    // Matroska's Vorbis has no end trim: the last packet's padding stays,
    // in ffmpeg's decode as in ours.
    bool exactLength;
};

class LibavLossy : public ::testing::TestWithParam<LossyCase> {};

// Opus and Vorbis in Matroska or WebM decode within a 16-bit step of
// ffmpeg's own decode, with the length the encoder was given.
TEST_P(LibavLossy, LikeTheReferenceDecodeWithTheSourcesLength)
{
    const LossyCase& c = GetParam();
    TempDir dir;
    const PcmSpec spec{16, c.channels, c.rate, c.frames, 17};
    WriteWav(dir / "in.wav", spec, MakePcm(spec));
    const fs::path file = dir / c.file;
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + Quote(dir / "in.wav") + " -c:a " +
                        (c.opus ? "libopus" : "libvorbis") + " " + Quote(file)));
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + Quote(file) + " -c:a pcm_s16le " +
                        Quote(dir / "ref.wav")));
    // The reference is ffmpeg's decode of the same file and not the source PCM, since lossy coding
    // changes the samples.
    const std::vector<std::int16_t> reference = Wav16(dir / "ref.wav");

    const Plugin p = MakeReader(SetupFor(file));
    ASSERT_EQ(Open(p, file), kPluginOk);
    const WAVEFORMATEX format = Format(p);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
    EXPECT_EQ(format.nSamplesPerSec, c.opus ? 48000u : c.rate);
    EXPECT_EQ(format.nChannels, c.channels);
    const std::vector<float> ours = Floats(ReadAll(p, 0, Total(p)));
    if (c.exactLength)
        EXPECT_EQ(static_cast<std::uint64_t>(Total(p)), c.frames);
    else
        EXPECT_GE(static_cast<std::uint64_t>(Total(p)), c.frames);
    // Both counts are single samples over all channels. They must agree before the two can be
    // compared position by position; this holds for the padded Vorbis case too, as ffmpeg keeps
    // the same padding.
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_LE(LargestStepDistance(ours, reference), 1.0);
    // A read from the middle gives what the whole read gave there.
    const std::int64_t first = Total(p) / 2 + 11;
    const std::vector<float> part = Floats(ReadAll(p, first, 2000));
    ASSERT_EQ(part.size(), 2000u * c.channels);
    // `first` counts frames while the reference is a flat list of samples, hence the factor. For
    // 48321 stereo frames the read starts at frame 24171 and the comparison at reference sample
    // 48342.
    EXPECT_LE(LargestStepDistance(part, reference, static_cast<std::size_t>(first) * c.channels),
              1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LibavLossy,
    ::testing::Values(LossyCase{"opus_webm", true, 2, 48000, 48000 + 321, "a.webm", true},
                      LossyCase{"vorbis_webm", false, 2, 44100, 44100 + 9, "a.webm", false},
                      LossyCase{"opus_mka_six", true, 6, 48000, 30000, "a.mka", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags of each container fill title, artist and album and the table.
TEST(LibavReader, TagsBecomeTagTextsAndTheTable)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 8000, 19};
    WriteWav(dir / "in.wav", spec, MakePcm(spec));
    for (const char* name : {"t.tta", "t.mka", "t.caf"}) {
        SCOPED_TRACE(name);
        const fs::path file = dir / name;
        // Each container gets a lossless codec that its reader has to accept; the tags are what is
        // under test.
        const std::string codec = file.extension() == ".tta"   ? "tta"
                                  : file.extension() == ".caf" ? "alac"
                                                               : "flac";
        ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + Quote(dir / "in.wav") + " -c:a " + codec +
                            " -metadata 'title=Über Song' -metadata 'artist=The Band' "
                            "-metadata album=First " +
                            Quote(file)));
        const Plugin p = MakeReader(SetupFor(file));
        ASSERT_EQ(Open(p, file), kPluginOk);
        const ReaderTags tags = TagsOf(p);
        EXPECT_EQ(tags.title, "Über Song");
        EXPECT_EQ(tags.artist, "The Band");
        EXPECT_EQ(tags.At("Album"), "First");
    }
}

// Damaged data becomes silence of its length and is counted; foreign,
// lying and cut files are refused or end cleanly.
TEST(LibavReader, DamagedForeignLyingAndCutFiles)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 5 * 44100, 23};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    WriteWav(dir / "in.wav", spec, pcm);
    const fs::path good = dir / "good.tta";
    ASSERT_TRUE(
        RunTool("ffmpeg -v error -y -i " + Quote(dir / "in.wav") + " -c:a tta " + Quote(good)));
    std::vector<std::uint8_t> bytes = ReadBytes(good);
    const std::size_t middle = bytes.size() / 2;
    // XOR with a nonzero value changes each of the 16 bytes whatever it held, so the damage cannot
    // vanish by chance.
    for (std::size_t i = middle; i < middle + 16; ++i)
        bytes[i] ^= 0x5A;
    WriteFileBytes(dir / "bad.tta", bytes);
    {
        const Plugin p = MakeReader(TtaReaderSetup());
        ASSERT_EQ(Open(p, dir / "bad.tta"), kPluginOk);
        ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), spec.frames);
        const std::vector<std::uint8_t> damaged = ReadAll(p, 0, Total(p));
        ASSERT_EQ(damaged.size(), pcm.size()) << "the track keeps its length";
        EXPECT_GT(p.reader->DamagedSamples(), 0u);
        // Damage must stay local. The track lasts five seconds with the hit near its middle, so
        // the first and last 1.25 seconds, 220500 bytes each, must match the source; the last
        // quarter also shows that the silence kept the timing.
        const std::size_t quarter = pcm.size() / 4;
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + quarter, damaged.begin()));
        EXPECT_TRUE(std::equal(pcm.end() - quarter, pcm.end(), damaged.end() - quarter));
    }

    // A TTA header claiming more frames than the file can hold is refused.
    std::vector<std::uint8_t> lying = ReadBytes(good);
    ASSERT_GE(lying.size(), 22u);
    // Bytes 14 to 17 of a TTA1 header are the little-endian sample count, which becomes
    // 0x7FFFFFFF, or 2147483647.
    lying[14] = lying[15] = lying[16] = 0xFF;
    lying[17] = 0x7F;
    WriteFileBytes(dir / "lying.tta", lying);
    std::vector<std::uint8_t> noise(5000);
    // A fixed formula instead of random data, so the file is the same on each run.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    WriteFileBytes(dir / "noise.mka", noise);
    // Starts with the marker of an APE file, but what follows the first eight bytes is filler, so
    // the marker alone must not be enough to open it.
    std::vector<std::uint8_t> ape = {'M', 'A', 'C', ' ', 0x96, 0x0F, 0, 0};
    ape.resize(200, 0xEE);
    WriteFileBytes(dir / "claims.ape", ape);
    EXPECT_EQ(Open(MakeReader(TtaReaderSetup()), dir / "lying.tta"), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(MkaReaderSetup()), dir / "noise.mka"), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(ApeReaderSetup()), dir / "claims.ape"), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(CafReaderSetup()), dir / "in.wav"), kPluginFailed);
    // A missing file has its own code, kPluginCannotOpen, apart from the kPluginFailed of a file
    // that is there but cannot be used.
    EXPECT_EQ(Open(MakeReader(TtaReaderSetup()), dir / "missing.tta"), kPluginCannotOpen);

    // MP3 in Matroska is not one of ours: refused, not played.
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + Quote(dir / "in.wav") + " -c:a libmp3lame " +
                        Quote(dir / "mp3.mka")));
    EXPECT_EQ(Open(MakeReader(MkaReaderSetup()), dir / "mp3.mka"), kPluginFailed);

    for (const char* name : {"cut.tta", "cut.mka"}) {
        SCOPED_TRACE(name);
        const fs::path full = dir / (std::string("full") + fs::path(name).extension().string());
        ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + Quote(dir / "in.wav") + " -c:a " +
                            (fs::path(name).extension() == ".tta" ? "tta" : "flac") + " " +
                            Quote(full)));
        std::vector<std::uint8_t> cut = ReadBytes(full);
        cut.resize(cut.size() * 2 / 3);
        WriteFileBytes(dir / name, cut);
        const Plugin p = MakeReader(SetupFor(dir / name));
        const std::int32_t opened = Open(p, dir / name);
        // A cut file may be refused, but only with kPluginFailed. If it opens, no more than the
        // source's length may come, and at least half of it, which has to match; two thirds of the
        // compressed bytes are there, so half leaves some slack for uneven compression.
        if (opened != kPluginOk) {
            EXPECT_EQ(opened, kPluginFailed);
            continue;
        }
        const std::vector<std::uint8_t> read = ReadAll(p, 0, Total(p));
        EXPECT_LE(read.size(), pcm.size());
        const std::size_t half = pcm.size() / 2;
        ASSERT_GE(read.size(), half);
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + half, read.begin()));
    }
}

}  // namespace
}  // namespace velmar::test
