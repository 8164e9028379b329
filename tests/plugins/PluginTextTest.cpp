/*
 * Checks CopyTagBytes against a table of texts, buffer sizes and expected buffer contents. Each
 * case runs on a fresh buffer prefilled with 0xEE, and the whole buffer is compared, so a stray
 * write shows up as well as a wrong copy.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plugins/common/PluginText.h"

namespace velmar::test {
namespace {

PluginTagText Text(std::uint8_t encoding, std::vector<std::uint8_t> bytes)
{
    PluginTagText t;
    // Set even when bytes is empty, so the empty case is a tag that exists but holds no text.
    t.present = true;
    t.encoding = encoding;
    t.bytes = std::move(bytes);
    return t;
}

TEST(PluginText, TagTextsAreCopiedWholeOrRefusedUntouched)
{
    struct CopyCase {
        const char* name;
        PluginTagText text;
        std::int32_t size;
        bool fits;
        // The buffer of size + 2 bytes (filled with 0xEE) afterwards.
        std::vector<std::uint8_t> after;
    };
    // Two zero bytes follow the text as far as size allows: 2 bytes in size 4 get both, in size 3
    // one, and 4 bytes in size 4 none.
    const CopyCase cases[] = {
        {"room for the terminator",
         Text(kEncUtf8, {'a', 'b'}),
         4,
         true,
         {'a', 'b', 0, 0, 0xEE, 0xEE}},
        {"terminator as far as the size",
         Text(kEncSystem, {'a', 'b'}),
         3,
         true,
         {'a', 'b', 0, 0xEE, 0xEE}},
        {"exactly the size",
         Text(kEncUtf16Be, {0, 'a', 0, 'b'}),
         4,
         true,
         {0, 'a', 0, 'b', 0xEE, 0xEE}},
        {"one byte too long",
         Text(kEncSystem, {'a', 'b', 'c', 'd'}),
         3,
         false,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"a long UTF-8 text is not cut at a character",
         Text(kEncUtf8, {'a', 0xC3, 0xA9, 'b', 'c'}),
         4,
         false,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"empty text", Text(kEncSystem, {}), 1, true, {0, 0xEE, 0xEE}},
    };
    for (const CopyCase& c : cases) {
        // The 2 extra bytes lie beyond the size passed on and must stay 0xEE.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.size) + 2, 0xEE);
        EXPECT_EQ(CopyTagBytes(c.text, buffer.data(), c.size), c.fits) << c.name;
        EXPECT_EQ(buffer, c.after) << c.name;
    }
}

}  // namespace
}  // namespace velmar::test
