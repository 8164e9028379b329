/*
 * Encodes WAV and DSF sources with the wavpack tool, opens the results through the WavPack reader
 * plug-in and compares what it delivers with the source, with wvunpack's decode or with generated
 * DSD words. The PCM tests go through a ModuleReaderPlugin: MakeReader builds it, Open loads a
 * file, and then Format, Total and ReadAll look at the opened track. The DSD test drives
 * CPlayerPluginIF directly, in the order Init, SetOutputMode, OpenFile, and uses the DSF reader as
 * its reference for the format. Files live in a TempDir that belongs to the test. The tests need
 * wavpack, wvunpack and ffmpeg on the machine, as a RunTool that does not succeed fails the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugins/DsdFixtures.h"
#include "plugins/ModuleReaderPlugin.h"
#include "plugins/PcmFixtures.h"
#include "plugins/PluginTestHelpers.h"
#include "plugins/wavpack/CWavPackPlugin.h"
#include "plugins/wavpack/WavPackDecoder.h"
#include "plugins/wavpack/WavPackReaderSetup.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

using Plugin = ModuleReaderPlugin;

// The reader of wavpack-reader.ppi with its decoder linked in.
Plugin MakeReader()
{
    return FramedModuleReader(WavPackReaderSetup());
}

// Reads `count` frames from frame `first` on, in requests of `piece` frames. The frame size is
// taken from the opened file's format, so a file must be open. The default of 3333 makes requests
// straddle block edges: with blocks of 4410 frames they start at 0, 3333 and 6666, and the second
// one crosses the edge at 4410. Near the end of the track the result can be shorter than asked, so
// callers check its size.
std::vector<std::uint8_t> ReadAll(const Plugin& p, std::int64_t first, std::int64_t count,
                                  std::int64_t piece = 3333)
{
    const WAVEFORMATEX format = Format(p);
    return ReadFrames(*p.plugin, first, count, piece, format.nBlockAlign);
}

// The options go into the command line unquoted, so one string can carry several switches and must
// bring its own quotes for values with blanks. The two paths are quoted here. With -y the tool
// does not stop to ask before it overwrites a file.
bool Wavpack(const std::string& options, const fs::path& in, const fs::path& out)
{
    return RunTool("wavpack -q -y " + options + " " + Quote(in) + " -o " + Quote(out));
}

// wvunpack's own decode of `file` (and its correction file when beside it): the WAV's data.
std::vector<std::uint8_t> Unpack(const fs::path& file)
{
    fs::path wav = file;
    // The suffix is added to the whole name, so in.wv gives in.wv.ref.wav next to it and cannot
    // overwrite a source WAV in the same folder.
    wav += ".ref.wav";
    // EXPECT rather than ASSERT, since googletest's ASSERT macros work only in functions returning
    // void. After a failure here WavData still runs.
    EXPECT_TRUE(RunTool("wvunpack -q -y " + Quote(file) + " -o " + Quote(wav)));
    return WavData(wav);
}

// The sample form of the WAV that wavpack is given. It also decides the format tag, the container
// size and whether Expected has to convert the data.
enum class Source { Pcm, Float, Unsigned8 };

struct Case {
    const char* name;
    Source source;
    // For Float and Unsigned8 neither the source nor the expected container depends on this value.
    unsigned bits;  // of the PCM source
    unsigned channels;
    std::uint32_t rate;
    std::uint64_t frames;
    const char* options;  // wavpack's
};

// The source WAV of a case: our samples, or ffmpeg's conversion of them to
// 32-bit float or 8-bit unsigned.
fs::path MakeSource(const TempDir& dir, const Case& c)
{
    // Converted sources start from 16-bit samples whatever `bits` says: u8_mono has 8 there, yet
    // 16-bit samples are made and ffmpeg reduces them.
    const PcmSpec spec{c.source == Source::Pcm ? c.bits : 16, c.channels, c.rate, c.frames, 11};
    const fs::path pcm = dir / "pcm.wav";
    WriteWav(pcm, spec, MakePcm(spec));
    if (c.source == Source::Pcm)
        return pcm;
    const fs::path converted = dir / "converted.wav";
    EXPECT_TRUE(RunTool("ffmpeg -v error -y -i " + Quote(pcm) + " -c:a " +
                        (c.source == Source::Float ? "pcm_f32le" : "pcm_u8") + " " +
                        Quote(converted)));
    return converted;
}

// What the reader delivers for the source's data: the same bytes, or 8-bit
// unsigned samples as signed 16-bit ones.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& data, Source source)
{
    if (source != Source::Unsigned8)
        return data;
    std::vector<std::uint8_t> out;
    out.reserve(data.size() * 2);
    // Output is little-endian, so the low byte 0 goes first and the sample becomes the high byte.
    // Flipping its top bit moves the zero point from 0x80 to 0: 0x80 becomes 0x0000, 0xFF becomes
    // 0x7F00 (32512) and 0x00 becomes 0x8000 (-32768).
    for (const std::uint8_t b : data) {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(b ^ 0x80));
    }
    return out;
}

class WavPackDecodes : public ::testing::TestWithParam<Case> {};

// Every sample comes out as the source had it (and as wvunpack decodes it),
// in the container the source's bytes give, read in pieces that do not fall
// on block edges, with the exact length.
TEST_P(WavPackDecodes, BitExactLikeWvunpack)
{
    const Case& c = GetParam();
    TempDir dir;
    const fs::path source = MakeSource(dir, c);
    const fs::path file = dir / "in.wv";
    ASSERT_TRUE(Wavpack(c.options, source, file));
    const std::vector<std::uint8_t> data = WavData(source);
    // Settles that the encoded file holds the source before the reader is judged, so a later
    // mismatch points at the reader. The comparison is in the source's own form; 8-bit data is
    // widened only in `expected`.
    ASSERT_EQ(Unpack(file), data) << "the encoding is lossless";
    const std::vector<std::uint8_t> expected = Expected(data, c.source);

    const Plugin p = MakeReader();
    ASSERT_EQ(Open(p, file), kPluginOk);
    const WAVEFORMATEX format = Format(p);
    // The tag must be the plain one for the six and eight channel cases too, not
    // WAVE_FORMAT_EXTENSIBLE.
    EXPECT_EQ(format.wFormatTag,
              c.source == Source::Float ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, c.channels);
    EXPECT_EQ(format.nSamplesPerSec, c.rate);
    // Bits are rounded up to whole bytes: 20 bits give (20 + 7) / 8 = 3 bytes, so the reader must
    // report 24 bits. Unsigned 8-bit input is delivered in 2 bytes and float in 4.
    const unsigned container =
        c.source == Source::Unsigned8 ? 2 : (c.source == Source::Float ? 4 : (c.bits + 7) / 8);
    EXPECT_EQ(format.wBitsPerSample, container * 8);
    ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), c.frames);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both buffers.
    EXPECT_TRUE(ReadAll(p, 0, Total(p)) == expected);
    EXPECT_EQ(p.reader->DamagedSamples(), 0u);
    EXPECT_TRUE(ReadAll(p, Total(p), 100).empty()) << "nothing past the end";
    // A read starting anywhere delivers what the whole read delivered there.
    const std::size_t align = format.nBlockAlign;
    // The first start makes the read end exactly on the last frame, and the next two go backwards,
    // so the reader has to seek both ways. For 44117 frames the starts are 43117, 14705 and 7. A
    // case needs about 1500 frames or more: with much fewer, 1000 frames from a third of the way
    // in would run past the end and miss the exact size check.
    for (const std::int64_t first : {static_cast<std::int64_t>(c.frames) - 1000,
                                     static_cast<std::int64_t>(c.frames) / 3, std::int64_t{7}}) {
        SCOPED_TRACE(first);
        const std::vector<std::uint8_t> part = ReadAll(p, first, 1000, 1000);
        ASSERT_EQ(part.size(), 1000 * align);
        // `first` counts frames, so it is multiplied by the frame size to give the byte offset in
        // `expected`.
        EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin() + first * align));
    }
}

// The last argument turns `name` into a part of the test's name. Googletest wants these to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, WavPackDecodes,
    ::testing::Values(Case{"s16_stereo", Source::Pcm, 16, 2, 44100, 44100 + 17, ""},
                      Case{"s16_mono_high", Source::Pcm, 16, 1, 48000, 30000, "-h"},
                      Case{"s24_stereo_96k", Source::Pcm, 24, 2, 96000, 50001, "-x"},
                      Case{"s20_in_24", Source::Pcm, 20, 2, 48000, 20000, ""},
                      Case{"s32_stereo", Source::Pcm, 32, 2, 192000, 40000, "-f"},
                      Case{"s24_six", Source::Pcm, 24, 6, 48000, 30001, ""},
                      Case{"s16_eight", Source::Pcm, 16, 8, 44100, 12000, ""},
                      Case{"f32_stereo", Source::Float, 16, 2, 48000, 25000, ""},
                      Case{"u8_mono", Source::Unsigned8, 8, 1, 22050, 11025, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A hybrid file plays from its lossy part alone, as wvunpack decodes that
// part; with the correction file beside it, losslessly.
TEST(WavPackReader, HybridFilesWithAndWithoutTheCorrectionFile)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 44100, 4};
    const fs::path wav = dir / "in.wav";
    WriteWav(wav, spec, MakePcm(spec));
    const fs::path file = dir / "hybrid.wv";
    // -b3 asks for hybrid encoding at 3 bits a sample, and -c for the correction file, which
    // wavpack puts next to the output with the ending .wvc.
    ASSERT_TRUE(Wavpack("-b3 -c", wav, file));
    ASSERT_TRUE(fs::exists(dir / "hybrid.wvc"));
    const std::vector<std::uint8_t> source = WavData(wav);
    {
        // The block ends this reader's life before the correction file is moved away, so the
        // second half starts with a new reader.
        const Plugin p = MakeReader();
        ASSERT_EQ(Open(p, file), kPluginOk);
        EXPECT_TRUE(p.reader->HasCompanion());
        ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), spec.frames);
        EXPECT_TRUE(ReadAll(p, 0, Total(p)) == source) << "lossless with the correction file";
    }
    // Under another base name the file is no longer taken for the companion of hybrid.wv, so
    // wvunpack, too, decodes the lossy part alone.
    fs::rename(dir / "hybrid.wvc", dir / "aside.wvc");
    const std::vector<std::uint8_t> lossy = Unpack(file);
    ASSERT_EQ(lossy.size(), source.size());
    // Without this difference the comparison at the end could not tell lossy playback from
    // lossless.
    ASSERT_FALSE(lossy == source) << "at 3 bits a sample the lossy part differs";
    const Plugin p = MakeReader();
    ASSERT_EQ(Open(p, file), kPluginOk);
    EXPECT_FALSE(p.reader->HasCompanion());
    ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), spec.frames);
    EXPECT_TRUE(ReadAll(p, 0, Total(p)) == lossy) << "the lossy part as wvunpack decodes it";
    // A missing correction file lowers the quality but must not be counted as damage.
    EXPECT_EQ(p.reader->DamagedSamples(), 0u);
}

// APEv2 tags fill title, artist and album; the rest goes into the table.
TEST(WavPackReader, ApeTagsBecomeTagTextsAndTheTable)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 10000, 5};
    const fs::path wav = dir / "in.wav";
    WriteWav(wav, spec, MakePcm(spec));
    const fs::path file = dir / "t.wv";
    // The single quotes are for the shell, which would otherwise split the values at their blanks.
    ASSERT_TRUE(
        Wavpack("-w 'Title=Über Song' -w 'Artist=The Band' -w Album=First -w Track=3 "
                "-w Genre=Rock -w REPLAYGAIN_TRACK_GAIN='-3.10 dB'",
                wav, file));
    const Plugin p = MakeReader();
    ASSERT_EQ(Open(p, file), kPluginOk);
    const ReaderTags tags = TagsOf(p);
    // The title holds a non-ASCII letter, so a wrong conversion or a wrong encoding label would
    // show.
    EXPECT_EQ(tags.titleEncoding, kEncUtf8);
    EXPECT_EQ(tags.title, "Über Song");
    EXPECT_EQ(tags.artist, "The Band");
    EXPECT_EQ(tags.At("Album"), "First");
    EXPECT_EQ(tags.At("Track"), "3");
    EXPECT_EQ(tags.At("Genre"), "Rock");
    EXPECT_EQ(tags.At("REPLAYGAIN_TRACK_GAIN"), "-3.10 dB");
    // A gain of -3.10 dB would scale samples by about 0.70, so equal bytes show that the tag is
    // reported and not applied.
    EXPECT_TRUE(ReadAll(p, 0, Total(p)) == WavData(wav)) << "no gain applied";
}

// A damaged block becomes silence of its length (the track keeps its
// length, the blocks around it are untouched) and is counted; foreign and
// cut files are refused or end cleanly.
TEST(WavPackReader, DamagedForeignAndCutFiles)
{
    TempDir dir;
    // Five seconds are 220500 frames, which the block size of 4410 used below splits into 50
    // blocks.
    const PcmSpec spec{16, 2, 44100, 5 * 44100, 6};
    const fs::path wav = dir / "in.wav";
    WriteWav(wav, spec, MakePcm(spec));
    const fs::path good = dir / "good.wv";
    // Blocks of a tenth of a second, so the damage hits one block in the middle.
    ASSERT_TRUE(Wavpack("--blocksize=4410", wav, good));
    const std::vector<std::uint8_t> source = WavData(wav);
    std::vector<std::uint8_t> bytes = ReadBytes(good);
    const std::size_t middle = bytes.size() / 2;
    // XOR with a value other than zero changes each of the 16 bytes for certain; writing a fixed
    // value could leave some as they were.
    for (std::size_t i = middle; i < middle + 16; ++i)
        bytes[i] ^= 0x5A;
    WriteFileBytes(dir / "bad.wv", bytes);
    {
        const Plugin p = MakeReader();
        ASSERT_EQ(Open(p, dir / "bad.wv"), kPluginOk);
        ASSERT_EQ(static_cast<std::uint64_t>(Total(p)), spec.frames);
        const std::vector<std::uint8_t> damaged = ReadAll(p, 0, Total(p));
        ASSERT_EQ(damaged.size(), source.size()) << "the track keeps its length";
        EXPECT_GT(p.reader->DamagedSamples(), 0u);
        // The middle of the compressed bytes is only roughly the middle of the music, so just the
        // outer quarters are required to be intact. A quarter is 220500 bytes or 55125 frames,
        // about 12 blocks on either side.
        const std::size_t quarter = source.size() / 4;
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + quarter, damaged.begin()));
        EXPECT_TRUE(std::equal(source.end() - quarter, source.end(), damaged.end() - quarter));
        EXPECT_FALSE(damaged == source);
    }
    {
        // Blocks past the first few lose their headers: a seek into them
        // fails, and reading goes on from the start as if nothing happened.
        std::vector<std::uint8_t> headless = ReadBytes(good);
        std::size_t found = 0;
        for (std::size_t i = 0; i + 4 <= headless.size(); ++i) {
            // `found` goes up only on a match, so the first three blocks keep their marker and the
            // later ones lose its first letter. After the loop it holds the number of markers
            // seen, which the check below uses to make sure that enough blocks were hit.
            if (std::memcmp(&headless[i], "wvpk", 4) == 0 && ++found > 3)
                headless[i] = 'X';
        }
        ASSERT_GT(found, 10u);
        WriteFileBytes(dir / "headless.wv", headless);
        const Plugin p = MakeReader();
        ASSERT_EQ(Open(p, dir / "headless.wv"), kPluginOk);
        // Counted in frames here, unlike the byte offset of the same name outside this block.
        const std::int64_t middle = Total(p) / 2;
        // How much arrives from a place without headers is left open; the read must just come back
        // and not deliver more than asked.
        const std::vector<std::uint8_t> there = ReadAll(p, middle, 1000);
        EXPECT_LE(there.size(), 1000u * spec.BlockAlign());
        // 4410 frames are exactly the first block, which kept its header, so the failed seek must
        // leave no trace in them.
        const std::vector<std::uint8_t> start = ReadAll(p, 0, 4410);
        ASSERT_EQ(start.size(), 4410u * spec.BlockAlign());
        EXPECT_TRUE(std::equal(start.begin(), start.end(), source.begin()));
    }
    std::vector<std::uint8_t> noise(5000);
    // A fixed formula in place of a random source gives the same bytes on every run.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    WriteFileBytes(dir / "noise.wv", noise);
    std::vector<std::uint8_t> header = ReadBytes(good);
    // A WavPack block header is 32 bytes long, so 20 bytes do not even hold the first one.
    header.resize(20);
    WriteFileBytes(dir / "header.wv", header);
    // A file that exists but is not usable WavPack gives kPluginFailed, while one that is not
    // there gives kPluginCannotOpen.
    EXPECT_EQ(Open(MakeReader(), wav), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(), dir / "noise.wv"), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(), dir / "header.wv"), kPluginFailed);
    EXPECT_EQ(Open(MakeReader(), dir / "missing.wv"), kPluginCannotOpen);

    std::vector<std::uint8_t> cut = ReadBytes(good);
    cut.resize(cut.size() * 2 / 3);
    WriteFileBytes(dir / "cut.wv", cut);
    const Plugin p = MakeReader();
    const std::int32_t opened = Open(p, dir / "cut.wv");
    // A cut file may open or be refused. If it opens, the length must not exceed the original's,
    // and the first half must be right; the cut at two thirds leaves a margin for blocks that
    // compress differently.
    if (opened == kPluginOk) {
        const std::int32_t total = Total(p);
        EXPECT_LE(static_cast<std::uint64_t>(total), spec.frames);
        const std::vector<std::uint8_t> read = ReadAll(p, 0, total);
        EXPECT_LE(read.size(), source.size());
        const std::size_t half = source.size() / 2;
        // Must hold before the comparison, which reads `half` bytes from `read`.
        ASSERT_GE(read.size(), half);
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + half, read.begin()));
    } else {
        EXPECT_EQ(opened, kPluginFailed);
    }
}

// WavPack DSD (wavpack over a DSF) plays as DSD: the DSF's own words in
// native and DSD-over-PCM mode, with the DSF reader's format and length,
// from the start and from inside; PCM files still open as PCM.
TEST(WavPackReader, DsdFilesDeliverTheWordsOfTheirDsf)
{
    // Hides the PCM tests' Case inside this test.
    struct Case {
        std::size_t channels;
        std::uint32_t rate;
        std::size_t bytes;  // per channel
    };
    TempDir dir;
    // The byte counts are multiples of 4, so they split into whole words in both modes. 3 * 4096 +
    // 1000 leaves the last of the DSF's 4096-byte channel blocks partly filled.
    for (const Case& c :
         {Case{2, 2822400, 3 * 4096 + 1000}, Case{6, 2822400, 5000}, Case{2, 5644800, 20000}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.rate);
        const DsdStream s = MakeStream(c.channels, c.bytes, c.rate, 7);
        WriteBytes(dir / "in.dsf", BuildDsf(s));
        ASSERT_TRUE(
            RunTool("wavpack -q -y " + Quote(dir / "in.dsf") + " -o " + Quote(dir / "in.wv")));
        for (const bool native : {true, false}) {
            SCOPED_TRACE(native ? "native" : "DoP");
            PluginPtr dsf = MakePlugin(Reader::Dsf);
            std::unique_ptr<CPlayerPluginIF> wv(MakeWavPackPlugin(&WavPackDecoderTable));
            ASSERT_TRUE(wv);
            ASSERT_EQ(wv->Init(&kPluginInterfaceId), kPluginOk);
            // Both readers get the same mode, after Init and before OpenFile, so that their
            // formats can be compared.
            for (CPlayerPluginIF* p : {dsf.get(), wv.get()})
                ASSERT_EQ(p->SetOutputMode(native ? kOutputNative : kOutputDsdOverPcm), kPluginOk);
            ASSERT_EQ(dsf->OpenFile((dir / "in.dsf").u16string().c_str()), kPluginOk);
            ASSERT_EQ(wv->OpenFile((dir / "in.wv").u16string().c_str()), kPluginOk);
            std::int32_t isDsd = 0;
            ASSERT_EQ(wv->IsDsd(&isDsd), kPluginOk);
            EXPECT_EQ(isDsd, 1);
            // Both start zeroed, so bytes that neither call writes cannot make the memcmp fail.
            WAVEFORMATEX ours{}, theirs{};
            ASSERT_EQ(wv->GetFormat(&ours), kPluginOk);
            ASSERT_EQ(dsf->GetFormat(&theirs), kPluginOk);
            EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0);
            // A word holds 4 bytes of a channel in native mode and 2 in DSD over PCM: 13288 bytes
            // are 3322 or 6644 words.
            const std::size_t words = c.bytes / (native ? 4 : 2);
            ASSERT_EQ(TotalSamples(*wv), static_cast<std::int32_t>(words));
            // ReadRange takes the last word's index, not a count, hence the - 1.
            EXPECT_EQ(ReadRange(*wv, 0, static_cast<std::int32_t>(words) - 1),
                      native ? ExpectedNative(s, 0, words) : ExpectedDop(s, 0, words));
            const std::size_t first = words / 3;
            EXPECT_EQ(ReadRange(*wv, static_cast<std::int32_t>(first),
                                static_cast<std::int32_t>(words) - 1),
                      native ? ExpectedNative(s, first, words - first)
                             : ExpectedDop(s, first, words - first));
        }
    }
    // A damaged block is DSD silence of its length, the rest untouched.
    {
        // Four seconds: 2822400 / 8 * 4 = 1411200 bytes per channel, or 352800 native words.
        const DsdStream s = MakeStream(2, 2822400 / 8 * 4, 2822400, 12);
        WriteBytes(dir / "long.dsf", BuildDsf(s));
        ASSERT_TRUE(
            RunTool("wavpack -q -y " + Quote(dir / "long.dsf") + " -o " + Quote(dir / "long.wv")));
        std::vector<std::uint8_t> bytes = ReadBytes(dir / "long.wv");
        const std::size_t middle = bytes.size() / 2;
        for (std::size_t i = middle; i < middle + 16; ++i)
            bytes[i] ^= 0x5A;
        WriteFileBytes(dir / "bad.wv", bytes);
        std::unique_ptr<CPlayerPluginIF> wv(MakeWavPackPlugin(&WavPackDecoderTable));
        ASSERT_EQ(wv->Init(&kPluginInterfaceId), kPluginOk);
        ASSERT_EQ(wv->SetOutputMode(kOutputNative), kPluginOk);
        ASSERT_EQ(wv->OpenFile((dir / "bad.wv").u16string().c_str()), kPluginOk);
        const std::size_t words = s.Bytes() / 4;
        ASSERT_EQ(TotalSamples(*wv), static_cast<std::int32_t>(words));
        const std::vector<std::uint8_t> got =
            ReadRange(*wv, 0, static_cast<std::int32_t>(words) - 1);
        const std::vector<std::uint8_t> clean = ExpectedNative(s, 0, words);
        ASSERT_EQ(got.size(), clean.size()) << "the track keeps its length";
        const std::size_t quarter = clean.size() / 4;
        EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + quarter, got.begin()));
        EXPECT_TRUE(std::equal(clean.end() - quarter, clean.end(), got.end() - quarter));
        // Where it differs it is a mute pattern (alternating bits), never a
        // run of zeros or ones: those are full-scale steps in DSD.
        std::size_t differ = 0, mute = 0;
        // The outer quarters were compared above, so only the middle half is searched for
        // differences.
        for (std::size_t i = quarter; i < got.size() - quarter; ++i) {
            if (got[i] == clean[i])
                continue;
            ++differ;
            // The four accepted bytes have as many ones as zeros, which averages to silence in
            // DSD. A muted byte that happens to equal the original was skipped above and enters
            // neither count.
            mute += got[i] == 0x55 || got[i] == 0xAA || got[i] == 0x69 || got[i] == 0x96;
        }
        // Also keeps the next check from passing as 0 == 0.
        EXPECT_GT(differ, 1000u) << "the damaged block is not played as it was";
        EXPECT_EQ(mute, differ);
    }

    // The same plug-in object opens a PCM WavPack file as PCM.
    const PcmSpec spec{16, 2, 44100, 5000, 8};
    WriteWav(dir / "pcm.wav", spec, MakePcm(spec));
    ASSERT_TRUE(Wavpack("", dir / "pcm.wav", dir / "pcm.wv"));
    std::unique_ptr<CPlayerPluginIF> wv(MakeWavPackPlugin(&WavPackDecoderTable));
    ASSERT_EQ(wv->Init(&kPluginInterfaceId), kPluginOk);
    // in.wv is left over from the last pass of the loop at the top. It is opened first so that the
    // PCM file has to replace the DSD state of the same object, with no call in between.
    ASSERT_EQ(wv->OpenFile((dir / "in.wv").u16string().c_str()), kPluginOk);
    ASSERT_EQ(wv->OpenFile((dir / "pcm.wv").u16string().c_str()), kPluginOk);
    // Starts at the opposite of the expected answer, so a call that left it unwritten would fail
    // the test.
    std::int32_t isDsd = 1;
    ASSERT_EQ(wv->IsDsd(&isDsd), kPluginOk);
    EXPECT_EQ(isDsd, 0);
    // Pieces of 1234 frames make four full reads and a last one of 64; 4 is the frame size of
    // 16-bit stereo.
    EXPECT_EQ(ReadFrames(*wv, 0, 5000, 1234, 4), WavData(dir / "pcm.wav"));
    EXPECT_EQ(wv->OpenFile((dir / "missing.wv").u16string().c_str()), kPluginCannotOpen);
    EXPECT_EQ(wv->OpenFile((dir / "pcm.wav").u16string().c_str()), kPluginFailed);
}

}  // namespace
}  // namespace velmar::test
