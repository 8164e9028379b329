/*
 * Checks the plug-in interface of the DSF and DFF readers against synthetic images built in memory
 * or in a temporary folder. The tests follow an instance through its life: refused before a good
 * Init, limited while nothing is open, then reading ranges and handing over format, tags and
 * metadata. Two output modes run through them: native, with 32 DSD bits in each word, and DoP,
 * with 16 DSD bits under a marker byte. Ranges have inclusive ends, and a buffer from ReadData has
 * to be released before the next read, unless another open replaces the file.
 */
#include <cstring>
#include <functional>
#include <string>

#include "plugins/DsdFixtures.h"
#include "plugins/PluginTestHelpers.h"

namespace velmar::test {
namespace {

using Call = std::function<std::int32_t(CPlayerPluginIF&)>;

// Every operation but Init, with valid arguments.
std::vector<std::pair<const char*, Call>> AllOperations()
{
    // Static, so the lambdas can use these without capturing them and the storage outlives this
    // function.
    static char16_t text[64];
    static std::uint8_t tagBuf[64];
    static std::uint8_t enc;
    // A well-formed image, so that a refusal by OpenMemory can only come from the missing Init.
    static const std::vector<std::uint8_t> image = BuildDsf(MakeStream(2, 4096, 2822400));
    return {
        {"GetPluginName", [](CPlayerPluginIF& p) { return p.GetPluginName(text, 64); }},
        {"GetExtension", [](CPlayerPluginIF& p) { return p.GetExtension(text, 64); }},
        {"GetVersion", [](CPlayerPluginIF& p) { return p.GetVersion(text, 64); }},
        {"OpenFile", [](CPlayerPluginIF& p) { return p.OpenFile(u"/nonexistent.dsf"); }},
        {"OpenMemory",
         [](CPlayerPluginIF& p) { return p.OpenMemory(image.data(), std::int64_t(image.size())); }},
        {"GetTotalSamples",
         [](CPlayerPluginIF& p) {
             // Left unset on purpose: only the return code is passed on.
             std::int32_t n;
             return p.GetTotalSamples(&n);
         }},
        {"GetDataSize",
         [](CPlayerPluginIF& p) {
             std::uint32_t n;
             return p.GetDataSize(&n);
         }},
        {"SetRange", [](CPlayerPluginIF& p) { return p.SetRange(0, 0); }},
        {"GetTags",
         [](CPlayerPluginIF& p) { return p.GetTags(tagBuf, 32, &enc, tagBuf + 32, 32, &enc); }},
        {"GetFormat",
         [](CPlayerPluginIF& p) {
             WAVEFORMATEX f;
             return p.GetFormat(&f);
         }},
        {"ReadData",
         [](CPlayerPluginIF& p) {
             std::uint8_t* d;
             std::int32_t n;
             return p.ReadData(&d, &n);
         }},
        {"ReleaseData", [](CPlayerPluginIF& p) { return p.ReleaseData(); }},
        {"IsMultiInstance",
         [](CPlayerPluginIF& p) {
             std::int32_t f;
             return p.IsMultiInstance(&f);
         }},
        {"GetBlockSamples",
         [](CPlayerPluginIF& p) {
             std::int32_t n;
             return p.GetBlockSamples(&n);
         }},
        {"IsDsd",
         [](CPlayerPluginIF& p) {
             std::int32_t f;
             return p.IsDsd(&f);
         }},
        {"SetOutputMode", [](CPlayerPluginIF& p) { return p.SetOutputMode(1); }},
        {"GetMetadata",
         [](CPlayerPluginIF& p) {
             const PluginMetadata* m;
             return p.GetMetadata(&m);
         }},
    };
}

// Uses two instances per reader: one that never sees Init and one whose Init was refused twice,
// for a wrong identifier and for null. Both must answer every operation alike.
TEST(PluginBoundary, EveryOperationAnswersNotInitialisedBeforeAndAfterARefusedInit)
{
    for (Reader reader : {Reader::Dsf, Reader::Dff}) {
        PluginPtr fresh = MakePlugin(reader, false);
        PluginPtr refused = MakePlugin(reader, false);
        PluginInterfaceId wrong = kPluginInterfaceId;
        // A single changed bit makes the identifier wrong.
        wrong.words[3] ^= 1;
        EXPECT_EQ(refused->Init(&wrong), kPluginNotInitialised);
        EXPECT_EQ(refused->Init(nullptr), kPluginNotInitialised);
        for (const auto& [name, call] : AllOperations()) {
            EXPECT_EQ(call(*fresh), kPluginNotInitialised) << name;
            EXPECT_EQ(call(*refused), kPluginNotInitialised) << name;
        }
        // A good identifier afterwards opens the door, a bad one closes it again.
        ASSERT_EQ(refused->Init(&kPluginInterfaceId), kPluginOk);
        std::int32_t flag = 0;
        // Works with no file open, so it shows that Init alone was enough.
        EXPECT_EQ(refused->IsDsd(&flag), kPluginOk);
        EXPECT_EQ(flag, 1);
        // A refused Init is not just ignored: it takes back the earlier success.
        EXPECT_EQ(refused->Init(&wrong), kPluginNotInitialised);
        EXPECT_EQ(refused->IsDsd(&flag), kPluginNotInitialised);
    }
}

// None of these answers needs an open file, so the readers are only initialised.
TEST(PluginBoundary, TextsOfBothReaders)
{
    // Expected answers of one reader. The block size differs between the two formats: 2048 samples
    // for DSF and 1 for DFF.
    struct Case {
        Reader reader;
        std::u16string name, extension;
        std::int32_t blockSamples;
    };
    for (const Case& c : {Case{Reader::Dsf, u"DSF Plugin", u"DSF", 2048},
                          Case{Reader::Dff, u"DFF Plugin", u"DFF", 1}}) {
        PluginPtr p = MakePlugin(c.reader);
        // One unit more than the length passed on, and zeroed, so the text is terminated even when
        // it is built from a full buffer.
        char16_t buf[100] = {};
        ASSERT_EQ(p->GetPluginName(buf, 99), kPluginOk);
        EXPECT_EQ(std::u16string(buf), c.name);
        ASSERT_EQ(p->GetExtension(buf, 99), kPluginOk);
        EXPECT_EQ(std::u16string(buf), c.extension);
        ASSERT_EQ(p->GetVersion(buf, 99), kPluginOk);
        EXPECT_EQ(std::u16string(buf), u"1.0.2");
        std::int32_t block = 0;
        ASSERT_EQ(p->GetBlockSamples(&block), kPluginOk);
        EXPECT_EQ(block, c.blockSamples);
        std::int32_t multi = 0;
        ASSERT_EQ(p->IsMultiInstance(&multi), kPluginOk);
        EXPECT_EQ(multi, 1);

        // The buffer must be longer than the text.
        EXPECT_EQ(p->GetPluginName(buf, std::int32_t(c.name.size())), kPluginBadArgument);
        // "DSF Plugin" has 10 units: a length of 10 is refused and 11, with room for the
        // terminator, is accepted.
        EXPECT_EQ(p->GetPluginName(buf, std::int32_t(c.name.size() + 1)), kPluginOk);
        EXPECT_EQ(p->GetVersion(nullptr, 99), kPluginBadArgument);
        // Lengths are signed, so zero and negative values have to be refused as well.
        EXPECT_EQ(p->GetExtension(buf, 0), kPluginBadArgument);
        EXPECT_EQ(p->GetExtension(buf, -4), kPluginBadArgument);
    }
}

// Goes from nothing open, through failed opens, to an image in memory. The first group has to stay
// before the successful OpenMemory.
TEST(PluginBoundary, ArgumentAndSequenceErrors)
{
    PluginPtr p = MakePlugin(Reader::Dsf);
    std::int32_t n = 0;
    // Starts at a value other than zero, so the 0 below proves that GetDataSize wrote it.
    std::uint32_t size = 7;
    // Nothing open yet.
    EXPECT_EQ(p->SetRange(0, 0), kPluginFailed);
    EXPECT_EQ(p->GetTotalSamples(&n), kPluginFailed);
    // Unlike GetTotalSamples, this succeeds with nothing open and reports zero bytes.
    EXPECT_EQ(p->GetDataSize(&size), kPluginOk);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(p->OpenFile(nullptr), kPluginBadArgument);
    EXPECT_EQ(p->OpenMemory(nullptr, 10), kPluginBadArgument);
    std::uint8_t byte = 0;
    // A valid pointer with a zero length is refused just like a null pointer.
    EXPECT_EQ(p->OpenMemory(&byte, 0), kPluginBadArgument);
    EXPECT_EQ(p->OpenFile(u"/nonexistent/velmar/file.dsf"), kPluginCannotOpen);
    // A folder counts as a file that cannot be opened, as does a missing path.
    EXPECT_EQ(p->OpenFile(u"/"), kPluginCannotOpen);
    // Nothing is open here, yet the answer is kPluginBadArgument and not kPluginFailed: the
    // pointer is checked first.
    EXPECT_EQ(p->GetTotalSamples(nullptr), kPluginBadArgument);
    EXPECT_EQ(p->GetFormat(nullptr), kPluginBadArgument);
    EXPECT_EQ(p->IsDsd(nullptr), kPluginBadArgument);
    EXPECT_EQ(p->IsMultiInstance(nullptr), kPluginBadArgument);

    const auto image = BuildDsf(MakeStream(2, 8192, 2822400));
    ASSERT_EQ(p->OpenMemory(image.data(), std::int64_t(image.size())), kPluginOk);
    EXPECT_EQ(p->SetRange(10, 9), kPluginBadArgument);
    EXPECT_EQ(p->SetRange(-1, 9), kPluginBadArgument);
    // The end is inclusive, so this is a valid range of one sample.
    EXPECT_EQ(p->SetRange(0, 0), kPluginOk);

    std::uint8_t* data = nullptr;
    std::int32_t bytes = 0;
    // Each output pointer is required on its own. These refusals hand out no buffer, so the read
    // below is not blocked by them.
    EXPECT_EQ(p->ReadData(nullptr, &bytes), kPluginBadArgument);
    EXPECT_EQ(p->ReadData(&data, nullptr), kPluginBadArgument);
    ASSERT_EQ(p->SetRange(0, 99), kPluginOk);
    ASSERT_EQ(p->ReadData(&data, &bytes), kPluginOk);
    EXPECT_EQ(bytes, 100 * 2 * 4);  // 4-byte words in either mode
    // The buffer is still held.
    EXPECT_EQ(p->ReadData(&data, &bytes), kPluginFailed);
    EXPECT_EQ(p->ReleaseData(), kPluginOk);
    // Releasing the buffer is enough to read again; no new SetRange is needed.
    EXPECT_EQ(p->ReadData(&data, &bytes), kPluginOk);
    EXPECT_EQ(p->ReleaseData(), kPluginOk);
}

// The image is opened in native mode, and both refused values must leave that mode in force.
TEST(PluginBoundary, OutputModeTwoIsRefusedAndChangesNothing)
{
    const auto image = BuildDsf(MakeStream(2, 8192, 2822400));
    OpenedPlugin p = OpenImage(Reader::Dsf, image, true);
    EXPECT_EQ(p->SetOutputMode(2), kPluginBadArgument);
    EXPECT_EQ(p->SetOutputMode(-1), kPluginBadArgument);
    WAVEFORMATEX f{};
    ASSERT_EQ(p->GetFormat(&f), kPluginOk);
    EXPECT_EQ(f.wBitsPerSample, 32);
    // Native mode puts 32 DSD bits in a sample: 2822400 / 32 = 88200. A switch to DoP would have
    // given 176400.
    EXPECT_EQ(f.nSamplesPerSec, 88200u);
    // Each sample takes 4 of the 8192 bytes per channel, which makes 2048.
    EXPECT_EQ(TotalSamples(*p), 8192 / 4);
}

// Rates and block aligns per reader, rate, channel count and mode.
TEST(PluginBoundary, FormatPerModeTable)
{
    // `native` chooses the output mode; the last three fields are what GetFormat has to report.
    struct Case {
        Reader reader;
        std::uint32_t rate;
        std::size_t channels;
        bool native;
        std::uint32_t samplesPerSec;
        std::uint16_t blockAlign;
        std::uint16_t bits;
    };
    // The sample rate is the DSD rate divided by 32 in native mode and by 16 in DoP: 5644800 gives
    // 176400 or 352800. Block align is 4 bytes per channel in both modes, so 24-bit DoP samples
    // still fill 4-byte words and six channels take 24 bytes.
    const Case cases[] = {
        {Reader::Dsf, 2822400, 2, true, 88200, 8, 32},
        {Reader::Dsf, 2822400, 2, false, 176400, 8, 24},
        {Reader::Dsf, 5644800, 6, true, 176400, 24, 32},
        {Reader::Dsf, 5644800, 6, false, 352800, 24, 24},
        {Reader::Dff, 2822400, 2, true, 88200, 8, 32},
        {Reader::Dff, 2822400, 2, false, 176400, 8, 24},
        {Reader::Dff, 5644800, 6, true, 176400, 24, 32},
        {Reader::Dff, 5644800, 6, false, 352800, 24, 24},
        {Reader::Dff, 11289600, 1, true, 352800, 4, 32},
    };
    for (const Case& c : cases) {
        const DsdStream s = MakeStream(c.channels, 4096, c.rate);
        const auto image = c.reader == Reader::Dsf ? BuildDsf(s) : BuildDff(s);
        OpenedPlugin p = OpenImage(c.reader, image, c.native);
        WAVEFORMATEX f;
        // Filled with a pattern so that a field GetFormat leaves untouched, such as a cbSize that
        // should be 0, fails the checks.
        std::memset(&f, 0xCC, sizeof f);
        ASSERT_EQ(p->GetFormat(&f), kPluginOk);
        SCOPED_TRACE(testing::Message() << int(c.reader) << " " << c.rate << " " << c.channels);
        EXPECT_EQ(f.wFormatTag, 1);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, c.samplesPerSec);
        EXPECT_EQ(f.nBlockAlign, c.blockAlign);
        // For the first row this is 8 * 88200 = 705600 bytes per second.
        EXPECT_EQ(f.nAvgBytesPerSec, std::uint32_t(c.blockAlign) * c.samplesPerSec);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        EXPECT_EQ(f.cbSize, 0);
        std::int32_t dsd = 0;
        EXPECT_EQ(p->IsDsd(&dsd), kPluginOk);
        // The source counts as DSD in DoP mode too, where the format looks like ordinary 24-bit
        // PCM.
        EXPECT_EQ(dsd, 1);
    }
}

// A text that does not fit makes the whole call fail; it is never shortened. The same call with
// enough room must then succeed.
TEST(PluginBoundary, GetTagsCopiesOrRefusesWithoutCutting)
{
    // Longer than the 512 bytes offered first, and shorter than the 1024 offered second.
    const std::string longTitle(600, 'T');
    Id3Tag tag;
    // The artist is UTF-16 with a byte order mark. Its length of 6 is given explicitly because the
    // text contains zero bytes, which would end a plain C string early.
    tag.frames = {TextFrame("TIT2", 3, longTitle), TextFrame("TPE1", 1,
                                                             std::string("\xFF\xFE"
                                                                         "A\0r\0",
                                                                         6))};
    DsfOptions options;
    options.id3 = BuildId3(tag);
    const auto image = BuildDsf(MakeStream(2, 4096, 2822400), options);
    OpenedPlugin p = OpenImage(Reader::Dsf, image, true);

    // The 0xEE filling makes written bytes visible, terminators included.
    std::vector<std::uint8_t> title(1024, 0xEE), artist(514, 0xEE);
    std::uint8_t titleEnc = 9, artistEnc = 9;
    // The artist would fit, but the title alone is enough to fail the call.
    EXPECT_EQ(p->GetTags(title.data(), 512, &titleEnc, artist.data(), 512, &artistEnc),
              kPluginFailed);
    // Nothing of the long title was cut into the buffer's end.
    EXPECT_EQ(title[511], 0xEE);

    ASSERT_EQ(p->GetTags(title.data(), 1024, &titleEnc, artist.data(), 512, &artistEnc), kPluginOk);
    EXPECT_EQ(std::string(title.begin(), title.begin() + 600), longTitle);
    // One zero byte ends a title in a single-byte or UTF-8 encoding, right after its 600 bytes.
    EXPECT_EQ(title[600], 0);
    // The encoding codes come through as they stand in the tag frames, replacing the 9 set above.
    EXPECT_EQ(titleEnc, 3);
    EXPECT_EQ(artistEnc, 1);
    EXPECT_EQ(std::string(artist.begin(), artist.begin() + 6), std::string("\xFF\xFE"
                                                                           "A\0r\0",
                                                                           6));
    // UTF-16 text is ended by two zero bytes, since a single one may be half of a character.
    EXPECT_EQ(artist[6], 0);
    EXPECT_EQ(artist[7], 0);

    EXPECT_EQ(p->GetTags(nullptr, 512, &titleEnc, artist.data(), 512, &artistEnc),
              kPluginBadArgument);
    EXPECT_EQ(p->GetTags(title.data(), 512, &titleEnc, artist.data(), 0, &artistEnc),
              kPluginBadArgument);
    // The encoding pointer is as necessary as the buffers.
    EXPECT_EQ(p->GetTags(title.data(), 512, nullptr, artist.data(), 512, &artistEnc),
              kPluginBadArgument);
}

// Each text appears under a readable name, with its encoding in a second entry whose name starts
// with "enc".
TEST(PluginBoundary, MetadataTableNamesTextsAndEncodings)
{
    Id3Tag tag;
    // The album is one big-endian UTF-16 character, so its first byte is zero and the length must
    // be given.
    tag.frames = {TextFrame("TIT2", 0, "Song"), TextFrame("TALB", 2, std::string("\0A", 2)),
                  TextFrame("TRCK", 7, "3/12")};
    DsfOptions options;
    options.id3 = BuildId3(tag);
    OpenedPlugin p = OpenImage(Reader::Dsf, BuildDsf(MakeStream(2, 4096, 2822400), options), true);
    const PluginMetadata* table = nullptr;
    ASSERT_EQ(p->GetMetadata(&table), kPluginOk);
    ASSERT_NE(table, nullptr);
    const PluginMetadata expected = {
        {"Title", "Song"},
        {"encTitle", "ENC_SYSTEM"},
        {"Album", std::string("\0A", 2)},
        {"encAlbum", "ENC_UTF-16BE"},
        {"Track", "3/12"},
    };
    EXPECT_EQ(*table, expected);  // an encoding code beyond 3 has no name
}

// Uses DoP mode, where the top byte of each word is a marker switching between 0x05 and 0xFA from
// one sample to the next.
TEST(PluginBoundary, MarkersRestartWithEveryRead)
{
    for (Reader reader : {Reader::Dsf, Reader::Dff}) {
        const DsdStream s = MakeStream(2, 8192, 2822400);
        const auto image = reader == Reader::Dsf ? BuildDsf(s) : BuildDff(s);
        OpenedPlugin p = OpenImage(reader, image, false);
        // Two reads of odd length: each starts with 0x05 and alternates.
        const auto a = ReadRange(*p, 0, 2);
        // Starts at sample 3. If markers followed the position in the file, or carried on from the
        // first read, this one would begin with 0xFA.
        const auto b = ReadRange(*p, 3, 5);
        ASSERT_EQ(a.size(), 3u * 8);
        ASSERT_EQ(b.size(), 3u * 8);
        for (const auto* words : {&a, &b}) {
            const std::uint8_t markers[] = {0x05, 0xFA, 0x05};
            for (std::size_t g = 0; g < 3; ++g) {
                // A sample is two little-endian 4-byte words, so the markers sit at bytes 3 and 7.
                // Both channels carry the same one within a sample.
                EXPECT_EQ((*words)[g * 8 + 3], markers[g]);
                EXPECT_EQ((*words)[g * 8 + 7], markers[g]);
            }
        }
        // Compares the DSD bytes as well: three samples from sample 3 on.
        EXPECT_EQ(b, ExpectedDop(s, 3, 3));
    }
}

// Opens three files in turn on one instance, with no close between them. Nothing of the earlier
// file may show through: length, samples or a buffer still held.
TEST(PluginBoundary, ReopeningReplacesTheFileAndItsTexts)
{
    TempDir dir;
    Id3Tag tag;
    tag.frames = {TextFrame("TIT2", 0, "First")};
    DsfOptions options;
    options.id3 = BuildId3(tag);
    // The two streams differ in channels, length, rate and seed, so data left over from the first
    // cannot pass for the second.
    const DsdStream a = MakeStream(2, 8192, 2822400, 1);
    const DsdStream b = MakeStream(1, 4096, 5644800, 2);
    WriteBytes(dir / "a.dsf", BuildDsf(a, options));
    WriteBytes(dir / "b.dsf", BuildDsf(b));
    WriteBytes(dir / "c.dsf", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});

    PluginPtr p = MakePlugin(Reader::Dsf);
    // Set once before the first open. The later sample counts show that the mode outlasts a change
    // of file.
    ASSERT_EQ(p->SetOutputMode(kOutputNative), kPluginOk);
    ASSERT_EQ(p->OpenFile((dir / "a.dsf").u16string().c_str()), kPluginOk);
    EXPECT_EQ(TotalSamples(*p), 2048);
    std::uint8_t* held = nullptr;
    std::int32_t bytes = 0;
    ASSERT_EQ(p->SetRange(0, 10), kPluginOk);
    // Deliberately not released, so that the next open finds a buffer in use.
    ASSERT_EQ(p->ReadData(&held, &bytes), kPluginOk);

    // The held buffer goes with the old file.
    ASSERT_EQ(p->OpenFile((dir / "b.dsf").u16string().c_str()), kPluginOk);
    // 4096 bytes per channel at 4 bytes a sample.
    EXPECT_EQ(TotalSamples(*p), 1024);
    // Reading works although the earlier buffer was never released, so opening has cleared that
    // state too.
    EXPECT_EQ(ReadRange(*p, 0, 1023), ExpectedNative(b, 0, 1024));
    std::uint8_t title[16] = {}, artist[16] = {}, te = 0, ae = 0;
    ASSERT_EQ(p->GetTags(title, 16, &te, artist, 16, &ae), kPluginOk);
    EXPECT_EQ(title[0], 0);

    // Not a DSF file: opens, reads as empty.
    ASSERT_EQ(p->OpenFile((dir / "c.dsf").u16string().c_str()), kPluginOk);
    EXPECT_EQ(TotalSamples(*p), 0);
    // Starts at 1 so that the zero has to come from the call.
    std::uint32_t size = 1;
    EXPECT_EQ(p->GetDataSize(&size), kPluginOk);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(ReadRange(*p, 0, 100).empty());
}

}  // namespace
}  // namespace velmar::test
