// Both front ends read config.ini through one reader: the GUI's store
// (BuildConfigStore) and velmar-play's read-only copy (ReadConfigStore)
// must give the same values for every spelling the INI rules allow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/CAppConfigData.h"
#include "frontend/ConfigStore.h"
#include "support/FileText.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// What a row must read as. The initial values are the defaults expected from the readers, so a row
// names just the fields its text changes, and {} stands for "everything at its default".
struct Expect {
    std::int32_t decodeMode = 0;
    std::int32_t repeatMode = 0;
    std::int32_t shuffleMode = 0;
    std::int32_t ramMode = 0;
    std::int32_t bufferMs = 0;
    bool mp3Gapless = false;
    std::u16string device;
};

struct Case {
    const char* name;
    const char* text;
    Expect expect;
};

// Each row is a complete config.ini and goes through both readers. Most rows use a value other
// than the default, so that a key missed by a reader shows. The number beyond 32 bits is chosen
// with care: 4294967298 is 2^32 + 2, and cutting it to 32 bits would give 2, a repeat mode on
// offer, where the default 0 is expected.
const Case kCases[] = {
    {"plain", "[Config]\nDecodeMode=1\n", {.decodeMode = 1}},
    {"section in lower case", "[config]\nDecodeMode=1\n", {.decodeMode = 1}},
    {"key in lower case", "[Config]\ndecodemode=1\n", {.decodeMode = 1}},
    {"blanks around the equals sign", "[Config]\nDecodeMode = 1\n", {.decodeMode = 1}},
    {"duplicate keys: the first counts",
     "[Config]\nDecodeMode=1\nDecodeMode=0\n",
     {.decodeMode = 1}},
    {"duplicate sections: the first counts",
     "[Config]\nDecodeMode=1\n[Config]\nDecodeMode=0\n",
     {.decodeMode = 1}},
    {"line ends of another system",
     "[Config]\r\nDecodeMode=1\r\nRepeatMode=2\r\n",
     {.decodeMode = 1, .repeatMode = 2}},
    {"digits followed by text", "[Config]\nDecodeMode=2 (to PCM)\n", {.decodeMode = 2}},
    {"another section's key does not count", "[Window]\nDecodeMode=1\n", {}},
    {"only the exact word true is true", "[Config]\nMp3Gapless=TRUE\n", {.mp3Gapless = false}},
    {"true", "[Config]\nMp3Gapless=true\n", {.mp3Gapless = true}},
    {"device name with blanks kept inside",
     "[Config]\nDevice =  My DAC (hw:1,0)  \n",
     {.device = u"My DAC (hw:1,0)"}},
    // Choices the program does not offer read as the default.
    {"repeat mode out of range", "[Config]\nRepeatMode=99\n", {}},
    {"negative repeat mode", "[Config]\nRepeatMode=-1\n", {}},
    {"repeat playlist", "[Config]\nRepeatMode=2\n", {.repeatMode = 2}},
    {"shuffle out of range", "[Config]\nShuffleMode=2\n", {}},
    {"shuffle on", "[Config]\nShuffleMode=1\n", {.shuffleMode = 1}},
    {"memory mode out of range", "[Config]\nRamMode=3\n", {}},
    {"expand to memory", "[Config]\nRamMode=1\n", {.ramMode = 1}},
    {"decode mode out of range", "[Config]\nDecodeMode=3\n", {}},
    {"number beyond 32 bits", "[Config]\nRepeatMode=4294967298\n", {}},
    {"buffer length", "[Config]\nBufferMs=40\n", {.bufferMs = 40}},
    {"negative buffer length", "[Config]\nBufferMs=-5\n", {}},
};

// Uses EXPECT throughout, so one run shows every field that is wrong; the text passed in names the
// reader and the row.
void ExpectValues(const CAppConfigData& config, const Expect& expect, const std::string& what)
{
    EXPECT_EQ(config.DecodeMode.value, expect.decodeMode) << what;
    EXPECT_EQ(config.RepeatMode.value, expect.repeatMode) << what;
    EXPECT_EQ(config.ShuffleMode.value, expect.shuffleMode) << what;
    EXPECT_EQ(config.RamMode.value, expect.ramMode) << what;
    EXPECT_EQ(config.BufferMs.value, expect.bufferMs) << what;
    EXPECT_EQ(config.Mp3Gapless.value, expect.mp3Gapless) << what;
    EXPECT_TRUE(config.Device.value == expect.device) << what;
}

TEST(ConfigRead, EverySpellingReadsAlikeInBothFrontEnds)
{
    for (const Case& c : kCases) {
        // A new folder for each row, so nothing written for an earlier row can be read by mistake.
        test::TempDir dir;
        const fs::path file = dir / "config.ini";
        // Binary mode keeps the \r\n of the row on line ends as it stands. The stream is a
        // temporary and closes at the end of the statement, so the text is on disk before it is
        // read.
        std::ofstream(file, std::ios::binary) << c.text;

        // The read-only copy comes first, so it sees the file before the store has opened it.
        ExpectValues(ReadConfigStore(dir.path()), c.expect, std::string("read-only: ") + c.name);
        std::shared_ptr<CAppConfigData> store = BuildConfigStore(dir.path());
        ExpectValues(*store, c.expect, std::string("store: ") + c.name);
        // Reading alone never rewrites the file.
        EXPECT_EQ(test::ReadFileText(file), c.text) << c.name;
    }
}

TEST(ConfigRead, TheReadOnlyCopyNeverCreatesOrWrites)
{
    test::TempDir dir;
    // Two levels are missing. Checking the upper one below is enough, since "such" cannot exist
    // without "no".
    const fs::path missing = dir / "no" / "such";
    CAppConfigData config = ReadConfigStore(missing);
    EXPECT_EQ(config.DecodeMode.value, 0);
    // Not every default is zero: without a file the gapless threshold must be -45.
    EXPECT_EQ(config.ThrGapless.value, -45);
    EXPECT_FALSE(fs::exists(dir / "no"));

    // Changed and saved by its holder, the copy still writes nothing.
    const fs::path file = dir / "config.ini";
    // The comment line is there to be lost: a rewrite of the file from the values alone would drop
    // it, even with DecodeMode unchanged.
    std::ofstream(file, std::ios::binary) << "; kept\n[Config]\nDecodeMode=1\n";
    CAppConfigData read = ReadConfigStore(dir.path());
    ASSERT_EQ(read.DecodeMode.value, 1);
    // Differs from the 1 in the file, so a Save that wrote anything would show in the comparison.
    read.DecodeMode.value = 2;
    read.Save();
    EXPECT_EQ(test::ReadFileText(file), "; kept\n[Config]\nDecodeMode=1\n");
}

TEST(ConfigRead, EngineSettingsCarryWhatWasRead)
{
    // The values differ from the defaults, for example -60 against -45 for the threshold, so a
    // setting that is not carried over cannot pass unnoticed.
    test::TempDir dir;
    std::ofstream(dir / "config.ini", std::ios::binary)
        << "[Config]\nDevice=File capture\nMp3Gapless=true\nThrGapless=-60\nDecodeMode=2\n"
           "RamMode=1\nBufferMs=20\n";
    const TkEngineSettings settings = EngineSettingsOf(ReadConfigStore(dir.path()));
    EXPECT_TRUE(settings.device == u"File capture");
    EXPECT_TRUE(settings.mp3Gapless);
    EXPECT_EQ(settings.thrGapless, -60);
    EXPECT_EQ(settings.decodeMode, 2);
    EXPECT_EQ(settings.ramMode, 1);
    EXPECT_EQ(settings.bufferMs, 20);
}

}  // namespace
}  // namespace velmar
