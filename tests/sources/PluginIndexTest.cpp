/*
 * Checks the plug-in index both as text and as a lookup table. The first test formats the sample
 * index, parses it back and formats it again, then feeds the parser texts that each carry one
 * fault. The second adds two modules to the same sample and asks which module an extension belongs
 * to. Sample builds a new index on every call, so a change made in one test does not reach the
 * other.
 */
#include <gtest/gtest.h>

#include <string>

#include "sources/PluginIndex.h"

namespace velmar {
namespace {

PluginIndex Sample()
{
    PluginIndex index;
    index.folder = "/usr/lib/x/Plugin";
    // The first modified time has 19 digits, more than a double holds exactly, so a parser that
    // went through floating point would fail the check below. The unusable module has an empty
    // extension text, and the last one has letters outside ASCII.
    index.modules = {
        {"a-reader.ppi", 64, 12, 4096, 1700000000123456789, 1700000000123456790, true, u"AAA"},
        {"b-reader.ppi", 64, 13, 8192, 5, 6, false, u""},
        {"c-reader.ppi", 64, 14, 1, 7, 8, true, u"AAA, ÄÖ"},
    };
    return index;
}

// What a run wrote is read back whole; anything else is no index at all.
TEST(PluginIndex, ReadsBackWhatWasWrittenAndNothingElse)
{
    const std::string text = FormatPluginIndex(Sample());
    const std::optional<PluginIndex> back = ParsePluginIndex(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->folder, Sample().folder);
    ASSERT_EQ(back->modules.size(), 3u);
    EXPECT_EQ(back->modules[0].modifiedNs, 1700000000123456789);
    EXPECT_FALSE(back->modules[1].usable);
    EXPECT_EQ(back->modules[2].extensions, u"AAA, ÄÖ");
    EXPECT_EQ(FormatPluginIndex(*back), text);

    const std::string line = "a-reader.ppi\t1\t2\t3\t4\t5\t1\tAAA\n";
    const std::string head = "velmar plug-in index 1\n/f\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case refused[] = {
        {"cut short", text.substr(0, text.size() - 3)},
        {"another first line", "velmar plug-in index 2\n/f\n" + line},
        {"no folder", "velmar plug-in index 1\n\n" + line},
        {"a field missing", head + "a-reader.ppi\t1\t2\t3\t4\t5\tAAA\n"},
        {"a number that is none", head + "a-reader.ppi\t1\tx\t3\t4\t5\t1\tAAA\n"},
        {"a flag that is none", head + "a-reader.ppi\t1\t2\t3\t4\t5\t2\tAAA\n"},
        {"not a module name", head + "a-reader.so\t1\t2\t3\t4\t5\t1\tAAA\n"},
        {"a name twice", head + line + line},
        {"text that is not UTF-8", head + "a-reader.ppi\t1\t2\t3\t4\t5\t1\t\xff\n"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(ParsePluginIndex(c.text)) << c.what;
}

// The module a whole load would give an extension: the later one of the
// same extension text, modules that made no plug-in left out.
TEST(PluginIndex, NamesTheModuleAWholeLoadWouldGiveTheExtension)
{
    PluginIndex index = Sample();
    // Differs from a-reader's text only in case, so it replaces that module; e-reader is unusable,
    // so its extension must find nothing.
    index.modules.push_back({"d-reader.ppi", 64, 15, 1, 1, 1, true, u"aaa"});
    index.modules.push_back({"e-reader.ppi", 64, 16, 1, 1, 1, false, u"EEE"});
    struct Case {
        const char16_t* extension;
        std::optional<std::string> module;
    };
    const Case cases[] = {
        {u"aaa", "d-reader.ppi"},  // takes a-reader's place, before c-reader's list
        {u"ÄÖ", "c-reader.ppi"},
        {u"EEE", std::nullopt},
        {u"wav", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndexedModuleFor(index, c.extension), c.module);
}

}  // namespace
}  // namespace velmar
