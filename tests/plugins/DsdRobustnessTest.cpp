/*
 * Feeds cut and altered DSF and DSDIFF images to the readers and checks that opening, sizing and
 * reading answer with permitted codes. The test builds one valid image per format, derives damaged
 * copies and hands each to Exercise, which opens it in both output modes and goes from totals
 * through tags and format to range reads. Audio bytes are not compared, just codes and whole-frame
 * sizes.
 */
#include <random>

#include "plugins/DsdFixtures.h"
#include "plugins/PluginTestHelpers.h"

namespace velmar::test {
namespace {

// Exercises a damaged image the way a host would; nothing may crash, and
// every answer is one of the plug-in's codes.
void Exercise(Reader reader, const std::vector<std::uint8_t>& image)
{
    for (bool native : {true, false}) {
        PluginPtr p = MakePlugin(reader);
        ASSERT_EQ(p->SetOutputMode(native ? 1 : 0), kPluginOk);
        // The caller owns the image and p is destroyed at the end of each pass, so the bytes
        // outlive the plug-in.
        ASSERT_EQ(p->OpenMemory(image.data(), std::int64_t(image.size())), kPluginOk);
        std::int32_t total = -1;
        const std::int32_t rc = p->GetTotalSamples(&total);
        ASSERT_TRUE(rc == kPluginOk || rc == kPluginFailed);
        std::uint32_t size = 0;
        const std::int32_t sizeRc = p->GetDataSize(&size);
        ASSERT_TRUE(sizeRc == kPluginOk || sizeRc == kPluginTooLarge);
        std::uint8_t title[512], artist[512], te, ae;
        p->GetTags(title, 512, &te, artist, 512, &ae);
        WAVEFORMATEX f;
        ASSERT_EQ(p->GetFormat(&f), kPluginOk);
        if (rc != kPluginOk)
            continue;
        // With a total of 0 the last two entries become 0 and -1, and the negative one is skipped.
        for (std::int32_t first : {0, 5, 2048, total / 2, total - 1}) {
            if (first < 0)
                continue;
            std::int32_t code = 0;
            const auto data = ReadRange(*p, first, first + 4095, &code);
            ASSERT_TRUE(code == kPluginOk || code == kPluginFailed);
            // A frame is one 4-byte word per channel; for 0 channels the divisor becomes 1, since
            // a remainder by 0 is undefined.
            ASSERT_EQ(data.size() % (std::size_t(f.nChannels) * 4 + (f.nChannels == 0)), 0u);
        }
    }
}

TEST(DsdRobustness, TruncatedAndDamagedImages)
{
    Id3Tag tag;
    tag.frames = {TextFrame("TIT2", 1, "\xFF\xFEZ"), TextFrame("TPE1", 0, "A")};
    DsfOptions dsfOptions;
    dsfOptions.id3 = BuildId3(tag);
    DffOptions dffOptions;
    dffOptions.artist = "Art";
    dffOptions.title = "Tit";
    dffOptions.comments = {{0, "c"}};
    dffOptions.id3 = BuildId3(tag);
    const DsdStream s = MakeStream(2, 9000, 2822400);
    const std::pair<Reader, std::vector<std::uint8_t>> images[] = {
        {Reader::Dsf, BuildDsf(s, dsfOptions)}, {Reader::Dff, BuildDff(s, dffOptions)}};

    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 random(20261220);
    for (const auto& [reader, image] : images) {
        // Every cut in the headers, then coarser cuts through the data and the tags.
        for (std::size_t len = 1; len < image.size(); len += len < 300 ? 1 : 997)
            Exercise(reader, std::vector<std::uint8_t>(image.begin(), image.begin() + len));
        for (int round = 0; round < 300; ++round) {
            auto damaged = image;
            const int flips = 1 + round % 4;
            for (int i = 0; i < flips; ++i) {
                // Damage stays within the first 200 bytes, where it hits header fields rather than
                // being lost in the audio.
                const std::size_t at = random() % std::min<std::size_t>(damaged.size(), 200);
                damaged[at] = static_cast<std::uint8_t>(random());
            }
            Exercise(reader, damaged);
        }
    }
}

}  // namespace
}  // namespace velmar::test
