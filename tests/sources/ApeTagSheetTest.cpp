/*
 * Builds APE tags byte by byte and checks that the cue sheet item is found, in memory through
 * ApeTagItem and on disk through ReadApeTagItem. Tag joins the output of Items and HeaderOrFooter
 * behind filler that stands for audio. One table holds sound and damaged images, and both readers
 * must give the same answer for each: the value or nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/ApeTagSheet.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Le32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Item {
    std::string key;
    std::string value;
};

// The value has no terminator, so its end is known only from the size written first; the key ends
// at its NUL.
Bytes Items(const std::vector<Item>& items)
{
    Bytes out;
    for (const Item& item : items) {
        Le32(out, static_cast<std::uint32_t>(item.value.size()));
        Le32(out, 0);
        out.insert(out.end(), item.key.begin(), item.key.end());
        out.push_back(0);
        out.insert(out.end(), item.value.begin(), item.value.end());
    }
    return out;
}

// "APETAGEX", version 2000, the size of items and footer, the count, flags.
Bytes HeaderOrFooter(std::uint32_t size, std::uint32_t count, std::uint32_t flags)
{
    Bytes out{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    Le32(out, 2000);
    Le32(out, size);
    Le32(out, count);
    Le32(out, flags);
    // The reserved bytes bring the record to 8 + 4 * 4 + 8 = 32 bytes, the 32 that Tag adds to the
    // size.
    out.resize(out.size() + 8, 0);
    return out;
}

// A negative sizeField means the true size, items plus footer without the header; other values go
// in unchecked to forge a wrong one.
Bytes Tag(const std::vector<Item>& items, bool header, std::int64_t sizeField = -1)
{
    const Bytes body = Items(items);
    const auto size = sizeField >= 0 ? static_cast<std::uint32_t>(sizeField)
                                     : static_cast<std::uint32_t>(body.size() + 32);
    const auto count = static_cast<std::uint32_t>(items.size());
    Bytes out(100, 0x55);  // audio before the tag
    if (header) {
        const Bytes h = HeaderOrFooter(size, count, 0xA0000000u);
        out.insert(out.end(), h.begin(), h.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    const Bytes f = HeaderOrFooter(size, count, header ? 0x80000000u : 0);
    out.insert(out.end(), f.begin(), f.end());
    return out;
}

TEST(ApeTagSheet, ItemOfTheTagAtTheEnd)
{
    const std::string sheet = "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const std::vector<Item> items = {{"Title", "x"}, {"CUESHEET", sheet}, {"Artist", "y"}};
    Bytes withId3v1 = Tag(items, false);
    Bytes id3v1(128, 0);
    id3v1[0] = 'T';
    id3v1[1] = 'A';
    id3v1[2] = 'G';
    withId3v1.insert(withId3v1.end(), id3v1.begin(), id3v1.end());
    Bytes cutItem = Tag({{"Cuesheet", sheet}}, false);
    // Without a header the first item starts right after the 100 filler bytes, so this is the low
    // byte of its value size: 51 becomes 255.
    cutItem[100] = 0xFF;  // the value claims more than the tag holds
    struct Case {
        const char* what;
        Bytes file;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {"with a header", Tag(items, true), sheet},
        {"footer only", Tag(items, false), sheet},
        {"before an ID3v1 tag", withId3v1, sheet},
        {"no such item", Tag({{"Title", "x"}}, true), std::nullopt},
        {"a size larger than the file", Tag(items, false, 1 << 20), std::nullopt},
        {"a size below the footer", Tag(items, false, 8), std::nullopt},
        {"a value past the tag", cutItem, std::nullopt},
        {"no tag", Bytes(300, 0), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ApeTagItem(c.file, "Cuesheet"), c.value);
        // From a file, after megabytes of audio too: the same item.
        for (const std::size_t audio : {std::size_t{0}, std::size_t{3} << 20}) {
            // With 3 MiB in front, the forged size of 1 MiB does fit in the file. The tag's start
            // then falls among filler bytes, and that must give no item either.
            Bytes file(audio, 0x33);
            file.insert(file.end(), c.file.begin(), c.file.end());
            const std::filesystem::path path = dir / "x.wv";
            // The stream is a temporary, so the file is closed at the end of the statement, before
            // it is read back.
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(file.data()),
                       static_cast<std::streamsize>(file.size()));
            EXPECT_EQ(ReadApeTagItem(PathToUtf16(path.string()), "Cuesheet"), c.value) << audio;
        }
    }
}

}  // namespace
}  // namespace velmar
