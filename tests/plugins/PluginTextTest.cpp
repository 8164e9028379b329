/*
 * Checks how many bytes of a tag text are kept when it must fit a buffer of a given size together
 * with its terminator, without splitting a character.
 */
#include <gtest/gtest.h>

#include "plugins/common/PluginText.h"

namespace velmar::test {
namespace {

PluginTagText Text(std::uint8_t encoding, std::vector<std::uint8_t> bytes)
{
    PluginTagText t;
    t.present = true;
    t.encoding = encoding;
    t.bytes = std::move(bytes);
    return t;
}

TEST(PluginText, LongTextsAreCutAtACharacterLeavingRoomForTheTerminator)
{
    struct CutCase {
        const char* name;
        PluginTagText text;
        std::size_t size;
        std::size_t length;
    };
    // Two bytes stay free for the terminator in every encoding, so size 5 leaves room for 3. The
    // three-byte sequence after 'a' would end at byte 4, so only 1 is kept. A byte order mark
    // counts towards the length, and a size below 2 must give 0.
    const CutCase cases[] = {
        {"fits", Text(kEncUtf8, {'a', 'b', 'c'}), 5, 3},
        {"one byte too long", Text(kEncSystem, {'a', 'b', 'c', 'd'}), 5, 3},
        {"UTF-8 not inside a sequence", Text(kEncUtf8, {'a', 0xE2, 0x82, 0xAC, 'b'}), 5, 1},
        {"UTF-8 after a whole sequence", Text(kEncUtf8, {'a', 0xC3, 0xA9, 'b', 'c'}), 5, 3},
        {"UTF-16 whole units", Text(kEncUtf16Be, {0, 'a', 0, 'b', 0, 'c'}), 5, 2},
        {"UTF-16LE pair kept whole",
         Text(kEncUtf16Bom, {0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), 8, 4},
        {"UTF-16BE pair kept whole", Text(kEncUtf16Be, {0, 'a', 0xD8, 0x3D, 0xDE, 0x00, 0, 'b'}), 6,
         2},
        {"UTF-16 with a big-endian mark", Text(kEncUtf16Bom, {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}),
         6, 2},
        {"no room at all", Text(kEncUtf8, {'a'}), 1, 0},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(FittingTagLength(c.text, c.size), c.length) << c.name;
}

}  // namespace
}  // namespace velmar::test
