/*
 * Pins the exact wording of the error texts, so a change to a message, its punctuation or its
 * number format fails here.
 */
#include <gtest/gtest.h>

#include "core/ErrorTexts.h"

namespace velmar {
namespace {

TEST(ErrorTexts, CatalogueForCodes)
{
    const std::u16string path = u"/music/曲.wav";
    struct Case {
        std::int32_t code;
        std::u16string text;
    };
    // Codes 0 and -1200 give an empty text, and -1000 and -1001 leave the path out. Other unknown
    // codes appear as eight lower-case hex digits of the 32-bit value, so -5 becomes fffffffb.
    const Case cases[] = {
        {0, u""},
        {-1200, u""},
        {-1000, u"Parameter error occurred (may be a BUG)"},
        {-1001, u"Illegal control sequence error occurred (may be a BUG)"},
        {-1100, u"Can't open file (\"/music/曲.wav\")"},
        {-1101, u"Audio file is broken (\"/music/曲.wav\")"},
        {-1102, u"Can't allocate enough memory (\"/music/曲.wav\")"},
        {-1103, u"Error has been occurred when reading audio data (\"/music/曲.wav\")"},
        {-1104, u"Too large file (\"/music/曲.wav\")"},
        {-5, u"Unknown error (error code = fffffffb)"},
        {0x1234, u"Unknown error (error code = 00001234)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorTextForCode(c.code, path), c.text) << c.code;
}

TEST(ErrorTexts, DeviceTexts)
{
    EXPECT_EQ(DeviceUnavailableText(u"File capture"),
              u"Playback device is not available (device = File capture)");
    // The fraction is cut off, not rounded: 2822400.9 must print as 2822400.
    EXPECT_EQ(UnsupportedFormatText(u"WASAPI: Speakers", true, 2822400.9),
              u"Playback device does not support source media format (device = WASAPI: Speakers "
              u"/ DSD / 2822400 [Hz])");
    EXPECT_EQ(UnsupportedFormatText(u"hw", false, 44100.0),
              u"Playback device does not support source media format (device = hw / PCM / 44100 "
              u"[Hz])");
    // Here the code is printed in signed decimal, unlike the hex of the unknown-error text.
    EXPECT_EQ(DeviceErrorText(-1000), u"audio device error (code = -1000)");
}

}  // namespace
}  // namespace velmar
