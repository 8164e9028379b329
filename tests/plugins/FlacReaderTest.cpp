/*
 * Drives the FLAC reader through the plug-in interface and compares the samples it delivers with
 * the PCM the files were encoded from. A test encodes into its own temporary folder, in several
 * cases then patches, cuts or rebuilds the file's bytes, opens the result and reads it in pieces.
 * The patching helpers work on fixed offsets, so they need STREAMINFO as the first block, right
 * after the four-byte marker. Where a file is damaged or lies about itself, the length of the
 * output is checked besides the samples.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/PcmFixtures.h"
#include "plugins/PluginTestHelpers.h"
#include "plugins/common/CPlugin_PCM.h"
#include "plugins/flac/CFlacReader.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// Takes a new plug-in through the order the tests rely on: Init, then the output mode, then
// OpenFile. The checks are EXPECT, so the plug-in comes back even when a step fails and the
// calling test goes on with it.
PluginPtr OpenFlac(const fs::path& path, std::int32_t expect = kPluginOk)
{
    PluginPtr p(MakePcmPlugin<CFlacReader>());
    EXPECT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
    EXPECT_EQ(p->SetOutputMode(kOutputNative), kPluginOk);
    EXPECT_EQ(p->OpenFile(path.u16string().c_str()), expect) << path;
    return p;
}

// Reads from frame 0 to the total the plug-in itself reports, not to spec.frames, so a header that
// promises more or fewer frames shows in the size of the result. `piece` is the number of frames
// asked for at a time; `spec` only gives the bytes per frame, taken as at least 2.
std::vector<std::uint8_t> ReadAll(CPlayerPluginIF& p, const PcmSpec& spec, std::int64_t piece)
{
    std::int32_t total = 0;
    EXPECT_EQ(p.GetTotalSamples(&total), kPluginOk);
    return ReadFrames(p, 0, total, piece, spec.BlockAlign() < 2 ? 2 : spec.BlockAlign());
}

std::uint32_t Be24(const std::vector<std::uint8_t>& f, std::size_t at)
{
    return (std::uint32_t{f[at]} << 16) | (std::uint32_t{f[at + 1]} << 8) | f[at + 2];
}

// Offset of the first frame: after the last metadata block.
std::size_t FramesOffset(const std::vector<std::uint8_t>& f)
{
    std::size_t at = 4;
    for (;;) {
        // A block header is four bytes: the top bit of the first marks the last block, and the
        // other three hold the body length. The flag is read before `at` moves on, because the
        // step goes past the block it belongs to. With STREAMINFO alone the result is 4 + 4 + 34 =
        // 42. The walk ends only at a set flag, so the image must have one.
        const bool last = (f[at] & 0x80) != 0;
        at += 4 + Be24(f, at + 1);
        if (last)
            return at;
    }
}

void SetTotalSamples(std::vector<std::uint8_t>& f, std::uint64_t total)
{
    // Bytes 18..25: rate, channels, bits and the 36-bit total, big-endian.
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | f[18 + i];
    // The upper 28 bits, which hold rate, channels and sample size, stay as they were; a total
    // wider than 36 bits loses its top. For 80000, which is 0x13880, bytes 23 to 25 become 01 38
    // 80, while byte 22 and the low half of byte 21 become 0.
    word = (word & ~0xFFFFFFFFFull) | (total & 0xFFFFFFFFFull);
    for (int i = 7; i >= 0; --i, word >>= 8)
        f[18 + i] = static_cast<std::uint8_t>(word);
}

// STREAMINFO, then the given block as the last one, then the frames.
std::vector<std::uint8_t> WithBlock(const std::vector<std::uint8_t>& f, std::uint8_t type,
                                    const std::vector<std::uint8_t>& body, std::uint32_t length)
{
    // The first 42 bytes are the marker, the block header and the 34 bytes of STREAMINFO. Any
    // other metadata of the source file is left out, since the copy resumes at FramesOffset.
    std::vector<std::uint8_t> out(f.begin(), f.begin() + 8 + 34);
    // STREAMINFO may have been the last block of the source; with its flag left set a decoder
    // would take the new block for audio frames.
    out[4] &= 0x7F;
    out.push_back(static_cast<std::uint8_t>(0x80 | type));
    // The length comes from the caller and not from body.size(), which lets a test write a header
    // that claims 0xFFFFFF bytes over a body of only four.
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(FramesOffset(f)), f.end());
    return out;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds a Vorbis comment body: vendor string, count, then the entries, with a little-endian
// length in front of each string, unlike the big-endian lengths of FLAC's block headers. Entries
// read K0=v, K1=v and so on, so their keys all differ. Three of them make 12 + 3 * (4 + 4) = 36
// bytes.
std::vector<std::uint8_t> CommentBlock(std::uint32_t count)
{
    std::vector<std::uint8_t> body;
    PutLe32(body, 4);
    body.insert(body.end(), {'t', 'e', 's', 't'});
    PutLe32(body, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string text = "K" + std::to_string(i) + "=v";
        PutLe32(body, static_cast<std::uint32_t>(text.size()));
        body.insert(body.end(), text.begin(), text.end());
    }
    return body;
}

// `containerBits` is the sample size the plug-in must report: the encoded size rounded up to whole
// bytes, so 20-bit audio comes in 24 bits and 12-bit audio in 16.
struct FormatCase {
    PcmSpec spec;
    unsigned containerBits;
};

TEST(FlacReader, DecodesEncoderOutputBitExactIntoTheWavContainer)
{
    TempDir dir;
    const FormatCase cases[] = {
        {{16, 2, 44100, 30000, 1}, 16},  {{24, 2, 96000, 30000, 2}, 24},
        {{24, 2, 192000, 40000, 3}, 24}, {{32, 2, 48000, 20000, 4}, 32},
        {{16, 1, 44100, 25000, 5}, 16},  {{24, 6, 48000, 20000, 6}, 24},
        {{20, 2, 44100, 20000, 7}, 24},  {{12, 2, 22050, 10000, 8}, 16},
    };
    for (const FormatCase& c : cases) {
        const std::string name = std::to_string(c.spec.bits) + "-" +
                                 std::to_string(c.spec.channels) + "-" +
                                 std::to_string(c.spec.rate);
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> pcm = MakePcm(c.spec);
        PluginPtr p = OpenFlac(EncodeFlac(dir.path(), name, c.spec, pcm));
        WAVEFORMATEX format{};
        ASSERT_EQ(p->GetFormat(&format), kPluginOk);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, c.spec.channels);
        EXPECT_EQ(format.nSamplesPerSec, c.spec.rate);
        EXPECT_EQ(format.wBitsPerSample, c.containerBits);
        EXPECT_EQ(format.nBlockAlign, c.spec.channels * c.containerBits / 8);
        EXPECT_EQ(format.nAvgBytesPerSec, format.nBlockAlign * c.spec.rate);
        EXPECT_EQ(TotalSamples(*p), static_cast<std::int32_t>(c.spec.frames));
        std::uint32_t size = 0;
        EXPECT_EQ(p->GetDataSize(&size), kPluginOk);
        EXPECT_EQ(size, c.spec.frames * format.nBlockAlign);
        // Starts at 1 so that a call which returns success without writing the flag fails the next
        // check.
        std::int32_t flag = 1;
        EXPECT_EQ(p->IsDsd(&flag), kPluginOk);
        EXPECT_EQ(flag, 0);
        // Pieces that never line up with the encoder's blocks.
        const std::vector<std::uint8_t> out =
            ReadFrames(*p, 0, static_cast<std::int64_t>(c.spec.frames), 7777, format.nBlockAlign);
        EXPECT_TRUE(out == pcm) << "decoded " << out.size() << " of " << pcm.size() << " bytes";
    }
}

TEST(FlacReader, SeeksToAnySampleExactlyAndBack)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 44100 * 4, 11};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    PluginPtr p = OpenFlac(EncodeFlac(dir.path(), "seek", spec, pcm, "-b 4096"));
    const std::int64_t total = static_cast<std::int64_t>(spec.frames);
    // With blocks of 4096 frames the list touches both sides of a block edge, the first and the
    // last frame, and goes backwards several times: 100000 to 3, 88200 to 88199, and 150001 to 0.
    // State left over from an earlier position would show as a mismatch.
    const std::int64_t starts[] = {0, 1,     4095,  4096,      4097,   100000,
                                   3, 88200, 88199, total - 1, 150001, 0};
    for (std::int64_t first : starts) {
        SCOPED_TRACE(first);
        const std::int64_t count = std::min<std::int64_t>(5000, total - first);
        const std::vector<std::uint8_t> out = ReadFrames(*p, first, count, 5000, 4);
        const std::vector<std::uint8_t> want(pcm.begin() + first * 4,
                                             pcm.begin() + (first + count) * 4);
        EXPECT_TRUE(out == want);
    }
    // Past the end: nothing, and no failure.
    EXPECT_TRUE(
        ReadRange(*p, static_cast<std::int32_t>(total), static_cast<std::int32_t>(total + 10))
            .empty());
}

TEST(FlacReader, VorbisCommentsGiveTagsAndMetadata)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 4000, 3};
    std::string longTitle;
    // Each round adds six bytes, so the title ends at exactly 600: too long for a 512-byte buffer,
    // short enough for 1024.
    while (longTitle.size() < 600)
        longTitle += "\xC3\xA9t\xE2\x82\xAC";  // two- and three-byte characters
    // The options are quoted for a shell, hence also the escaped space in the gain. ARTIST is
    // given twice and the first must win; the album peak is written in lower case but looked up in
    // upper case below.
    const fs::path file =
        EncodeFlac(dir.path(), "tags", spec, MakePcm(spec),
                   "-T 'TITLE=Caf\xC3\xA9 \xE6\x9D\xB1' -T 'ARTIST=The Band' -T 'ARTIST=Guest' -T "
                   "ALBUM=Record "
                   "-T TRACKNUMBER=3 -T DATE=2024 -T GENRE=Jazz -T 'ALBUMARTIST=Various' "
                   "-T REPLAYGAIN_TRACK_GAIN=-6.50\\ dB -T replaygain_album_peak=0.98");
    PluginPtr p = OpenFlac(file);
    std::uint8_t title[514] = {}, artist[514] = {}, te = 0, ae = 0;
    ASSERT_EQ(p->GetTags(title, 512, &te, artist, 512, &ae), kPluginOk);
    EXPECT_EQ(te, kEncUtf8);
    EXPECT_EQ(ae, kEncUtf8);
    EXPECT_STREQ(reinterpret_cast<char*>(title), "Caf\xC3\xA9 \xE6\x9D\xB1");
    EXPECT_STREQ(reinterpret_cast<char*>(artist), "The Band");
    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    const std::pair<const char*, const char*> expected[] = {
        {"ALBUM", "Record"},
        {"TRACKNUMBER", "3"},
        {"DATE", "2024"},
        {"GENRE", "Jazz"},
        {"ALBUMARTIST", "Various"},
        {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
        {"REPLAYGAIN_ALBUM_PEAK", "0.98"},
        {"Title", "Caf\xC3\xA9 \xE6\x9D\xB1"},
        {"Artist", "The Band"},
        {"encTitle", "ENC_UTF-8"},
        {"Album", "Record"},
        {"Track", "3"},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(table->count(key)) << key;
        EXPECT_EQ(table->at(key), value) << key;
    }

    // A title longer than the host's buffer is refused whole, nothing cut into
    // the buffer; with room for it, it comes whole.
    const fs::path longFile =
        EncodeFlac(dir.path(), "long", spec, MakePcm(spec), "-T 'TITLE=" + longTitle + "'");
    PluginPtr q = OpenFlac(longFile);
    std::vector<std::uint8_t> cut(514, 0xEE);
    EXPECT_EQ(q->GetTags(cut.data(), 512, &te, artist, 512, &ae), kPluginFailed);
    EXPECT_EQ(cut, std::vector<std::uint8_t>(514, 0xEE));
    // Filled with 0xEE rather than zeros, so the string compared below ends in the right place
    // only when the reader writes the terminator itself.
    std::vector<std::uint8_t> whole(1026, 0xEE);
    ASSERT_EQ(q->GetTags(whole.data(), 1024, &te, artist, 512, &ae), kPluginOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.data())), longTitle);
}

// Which blocks of `block` frames differ from the original; each must be silent.
std::vector<std::size_t> SilencedBlocks(const std::vector<std::uint8_t>& out,
                                        const std::vector<std::uint8_t>& pcm,
                                        std::size_t blockBytes)
{
    // `out` must be at least as long as `pcm`, which the caller asserts first. A block counts once
    // a single byte differs, and then all of its bytes must be zero; the search stops at the first
    // block that breaks this.
    std::vector<std::size_t> silenced;
    for (std::size_t at = 0; at < pcm.size(); at += blockBytes) {
        const std::size_t n = std::min(blockBytes, pcm.size() - at);
        if (std::memcmp(out.data() + at, pcm.data() + at, n) == 0)
            continue;
        silenced.push_back(at / blockBytes);
        for (std::size_t i = 0; i < n; ++i) {
            if (out[at + i] != 0) {
                ADD_FAILURE() << "block " << at / blockBytes << " differs but is not silent";
                return silenced;
            }
        }
    }
    return silenced;
}

TEST(FlacReader, DamagedFramesBecomeSilenceOfTheirLength)
{
    TempDir dir;
    // Thirty blocks of exactly 4096 frames under -b 4096, so one lost FLAC frame is one block of
    // 4096 * 4 = 16384 output bytes in SilencedBlocks.
    const PcmSpec spec{16, 2, 44100, 4096 * 30, 21};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    const std::vector<std::uint8_t> clean =
        ReadBytes(EncodeFlac(dir.path(), "clean", spec, pcm, "-b 4096"));
    const std::size_t frames = FramesOffset(clean);

    // A frame whose header is lost is skipped by libFLAC and its time filled
    // by the reader. A frame that fails its CRC is dropped by libFLAC 1.4 as
    // well (some releases hand it over silenced instead): either way the
    // timeline holds.
    enum class Filler { Reader, Either };
    struct DamageCase {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        Filler filler;
    };
    // A sync code of a frame header somewhere past the middle.
    std::size_t sync = frames + (clean.size() - frames) / 2;
    // FF F8 opens a frame header in a stream of fixed block size. The two bytes in front of it are
    // the CRC-16 that closes the previous frame, which is why the first case inverts the bytes at
    // sync - 2 and sync - 1.
    while (sync + 1 < clean.size() && !(clean[sync] == 0xFF && clean[sync + 1] == 0xF8))
        ++sync;
    ASSERT_LT(sync + 1, clean.size());
    const DamageCase cases[] = {
        {"a frame's CRC",
         sync - 2,
         {static_cast<std::uint8_t>(~clean[sync - 2]), static_cast<std::uint8_t>(~clean[sync - 1])},
         Filler::Either},
        {"bits inside a frame",
         frames + (clean.size() - frames) / 3,
         {0x5A, 0xA5, 0x3C, 0xC3},
         Filler::Either},
        {"a frame header's sync", sync, {0x00, 0x00}, Filler::Reader},
        {"two frames in a row", frames + (clean.size() - frames) * 2 / 3,
         std::vector<std::uint8_t>(3000, 0x11), Filler::Reader},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> damaged = clean;
        std::copy(c.bytes.begin(), c.bytes.end(),
                  damaged.begin() + static_cast<std::ptrdiff_t>(c.at));
        WriteFileBytes(dir / "damaged.flac", damaged);
        PluginPtr p = OpenFlac(dir / "damaged.flac");
        EXPECT_EQ(TotalSamples(*p), static_cast<std::int32_t>(spec.frames));
        const std::vector<std::uint8_t> out = ReadAll(*p, spec, 10000);
        ASSERT_EQ(out.size(), pcm.size()) << "the track keeps its length";
        const std::vector<std::size_t> silenced = SilencedBlocks(out, pcm, 4096 * 4);
        EXPECT_GE(silenced.size(), 1u);
        EXPECT_LE(silenced.size(), 3u);
        const auto& reader = static_cast<CFlacReader&>(static_cast<CPlugin_PCM&>(*p).Reader());
        EXPECT_LE(reader.SilencedFrames(), 3u * 4096);
        if (c.filler == Filler::Reader) {
            EXPECT_GE(reader.SilencedFrames(), 4096u);
        }

        // The damage report covers the frames that differ, from the first of them.
        const std::size_t align = spec.BlockAlign();
        std::uint64_t differing = 0;
        std::uint64_t firstDiffering = kPluginNoFrame;
        for (std::size_t f = 0; f < pcm.size() / align; ++f) {
            if (!std::equal(out.begin() + f * align, out.begin() + (f + 1) * align,
                            pcm.begin() + f * align)) {
                ++differing;
                firstDiffering = std::min<std::uint64_t>(firstDiffering, f);
            }
        }
        auto& frame = static_cast<CPlugin_PCM&>(*p);
        PluginDamage met;
        ASSERT_EQ(frame.GetDamage(&met), kPluginOk);
        // Not an equality: a source frame that was already zero is silenced without differing.
        EXPECT_GE(met.silencedFrames, differing);
        EXPECT_LE(met.silencedFrames, 3u * 4096);
        EXPECT_LE(met.firstDamaged, firstDiffering);
        // Together with the line above, the report must start no more than 4095 frames before the
        // first difference. A first damaged frame of 61440, the start of block 15, allows a first
        // difference from 61440 to 65535.
        EXPECT_GT(met.firstDamaged + 4096, firstDiffering);
        EXPECT_EQ(met.endedAt, kPluginNoFrame);
        EXPECT_EQ(met.totalFrames, spec.frames);
        // Read once more from the start: the same damage, counted once.
        EXPECT_EQ(ReadAll(*p, spec, 7000), out);
        PluginDamage again;
        ASSERT_EQ(frame.GetDamage(&again), kPluginOk);
        EXPECT_EQ(again.silencedFrames, met.silencedFrames);
        EXPECT_EQ(again.firstDamaged, met.firstDamaged);
    }
}

TEST(FlacReader, TotalsFromTheHeaderOrFoundByDecoding)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 50000, 31};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    const std::vector<std::uint8_t> clean =
        ReadBytes(EncodeFlac(dir.path(), "total", spec, pcm, "-b 4096"));
    struct TotalCase {
        const char* name;
        std::uint64_t header;
        std::int32_t reported;
        std::size_t delivered;
    };
    // A header total of 0 means unknown in FLAC, and the reader has to find 50000 itself. A total
    // that is too high is reported as given but only 50000 frames arrive; one that is too low also
    // ends the delivery, at 30000.
    const TotalCase cases[] = {
        {"told", 50000, 50000, 50000},
        {"unknown", 0, 50000, 50000},
        {"more than there is", 80000, 80000, 50000},
        {"less than there is", 30000, 30000, 30000},
    };
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> f = clean;
        SetTotalSamples(f, c.header);
        WriteFileBytes(dir / "patched.flac", f);
        PluginPtr p = OpenFlac(dir / "patched.flac");
        EXPECT_EQ(TotalSamples(*p), c.reported);
        const std::vector<std::uint8_t> out = ReadAll(*p, spec, 9000);
        ASSERT_EQ(out.size(), c.delivered * 4);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), pcm.begin()));
        // A seek works whatever the header said.
        EXPECT_TRUE(ReadFrames(*p, 20000, 100, 100, 4) ==
                    std::vector<std::uint8_t>(pcm.begin() + 80000, pcm.begin() + 80400));
    }
}

TEST(FlacReader, TruncatedFilePlaysWhatIsThereAndEnds)
{
    TempDir dir;
    const PcmSpec spec{24, 2, 48000, 60000, 41};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    std::vector<std::uint8_t> f = ReadBytes(EncodeFlac(dir.path(), "cut", spec, pcm));
    f.resize(f.size() * 6 / 10);
    WriteFileBytes(dir / "cut.flac", f);
    PluginPtr p = OpenFlac(dir / "cut.flac");
    const std::vector<std::uint8_t> out = ReadAll(*p, spec, 8000);
    // Compressed size does not follow time evenly, so the bounds are wide: of 360000 source bytes,
    // more than 144000 and fewer than 288000 must come out.
    EXPECT_GT(out.size(), pcm.size() * 4 / 10);
    EXPECT_LT(out.size(), pcm.size() * 8 / 10);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), pcm.begin()));
    // Asking again past what is there ends cleanly.
    EXPECT_TRUE(ReadFrames(*p, static_cast<std::int64_t>(out.size() / 6), 1000, 1000, 6).empty());
}

TEST(FlacReader, BadInputFailsToOpenOrEndsCleanly)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 20000, 51};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    const std::vector<std::uint8_t> clean = ReadBytes(EncodeFlac(dir.path(), "bad", spec, pcm));
    std::vector<std::uint8_t> wav = ReadBytes(dir / "bad.wav");
    std::vector<std::uint8_t> noInfo = clean;
    noInfo[4] = 0x84;  // the first block is no STREAMINFO
    std::vector<std::uint8_t> zeroRate = clean;
    // The rate takes 20 bits: bytes 18 and 19 and the upper half of byte 20. The mask clears that
    // half and keeps the lower one, which belongs to channels and sample size.
    zeroRate[18] = zeroRate[19] = 0;
    zeroRate[20] &= 0x0F;

    struct BadCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool opens;
    };
    const BadCase cases[] = {
        {"a WAV named .flac", wav, false},
        {"empty", {}, false},
        {"only the marker", {'f', 'L', 'a', 'C'}, false},
        {"no STREAMINFO first", noInfo, false},
        {"a rate of 0", zeroRate, false},
        {"a comment block longer than the file", WithBlock(clean, 4, CommentBlock(3), 0xFFFFFF),
         true},
        {"an application block longer than the file",
         WithBlock(clean, 2, {'a', 'b', 'c', 'd'}, 0xFFFFFF), true},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir / "x.flac", c.bytes);
        // Set up by hand and not with OpenFlac, which would record a refused open as a failure.
        PluginPtr p(MakePcmPlugin<CFlacReader>());
        ASSERT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
        const std::int32_t rc = p->OpenFile((dir / "x.flac").u16string().c_str());
        if (!c.opens) {
            EXPECT_EQ(rc, kPluginFailed);
            std::int32_t total = 0;
            EXPECT_EQ(p->GetTotalSamples(&total), kPluginFailed);
            continue;
        }
        // Either refused, or it plays no more than the header promised and ends.
        if (rc == kPluginOk) {
            const std::vector<std::uint8_t> out = ReadAll(*p, spec, 5000);
            EXPECT_LE(out.size(), pcm.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), pcm.begin()));
        } else {
            EXPECT_EQ(rc, kPluginFailed);
        }
    }
}

TEST(FlacReader, AHundredThousandCommentsOpenAndPlay)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 20000, 61};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    const std::vector<std::uint8_t> clean = ReadBytes(EncodeFlac(dir.path(), "many", spec, pcm));
    const std::vector<std::uint8_t> body = CommentBlock(100000);
    // The length field has 24 bits. This body takes 1188902 bytes, 12 for the vendor string and
    // the count and the rest for the entries, so it fits and the header can state its true size.
    ASSERT_LT(body.size(), 0xFFFFFFu);
    WriteFileBytes(dir / "many.flac",
                   WithBlock(clean, 4, body, static_cast<std::uint32_t>(body.size())));
    PluginPtr p = OpenFlac(dir / "many.flac");
    EXPECT_TRUE(ReadAll(*p, spec, 20000) == pcm);
    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    // The table is bounded; the first comments are in it.
    EXPECT_LE(table->size(), FlacDecoder::kMaxComments + 8);
    EXPECT_EQ(table->count("K0"), 1u);
}

}  // namespace
}  // namespace velmar::test
