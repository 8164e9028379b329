/*
 * Checks ChooseDefaultDevice against a table of name lists: the usable name that sorts first by
 * UTF-16 code unit wins, file capture names are held back until nothing else is usable, and an
 * empty result means no choice.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/DefaultDevice.h"

namespace velmar {
namespace {

TEST(DefaultDeviceTest, FirstByCodeUnitsCaptureLast)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> names;
        std::vector<std::u16string> unusable;
        std::u16string expected;
    };
    // Code units decide: a10 precedes a9 because 1 sorts before 9, and Zebra precedes apple
    // because capitals have lower values.
    const Case cases[] = {
        {"empty", {}, {}, u""},
        {"code-unit order, not natural", {u"b", u"a10", u"a9"}, {}, u"a10"},
        {"upper case first", {u"apple", u"Zebra"}, {}, u"Zebra"},
        {"capture only when nothing else",
         {u"File capture", u"Zed: USB (hw:1,0)", u"File capture (unpaced)"},
         {},
         u"Zed: USB (hw:1,0)"},
        {"capture alone", {u"File capture (unpaced)", u"File capture"}, {}, u"File capture"},
        {"unusable skipped", {u"A", u"B", u"File capture"}, {u"A"}, u"B"},
        {"capture when no other is usable", {u"A", u"File capture"}, {u"A"}, u"File capture"},
        {"nothing usable", {u"A"}, {u"A"}, u""},
        {"wide names", {u"\u3042", u"WASAPI: x"}, {}, u"WASAPI: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto usable = [&](const std::u16string& n) {
            return std::find(c.unusable.begin(), c.unusable.end(), n) == c.unusable.end();
        };
        EXPECT_EQ(ChooseDefaultDevice(c.names, usable), c.expected);
        // The call without a predicate can match the expected name just when the case rules
        // nothing out.
        if (c.unusable.empty()) {
            EXPECT_EQ(ChooseDefaultDevice(c.names), c.expected);
        }
    }
}

}  // namespace
}  // namespace velmar
