/*
 * Checks an INI reader and writer, first on text in memory and then on files in a temporary
 * folder. The memory tests parse a text and look at single values, or at the whole serialized text
 * so that lines nobody wrote to are checked too. The file tests let a load, a save, a given-up
 * write or a dying process work on a known file and compare what is on disk afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/CAtomicFile.h"
#include "platform/CIniFile.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next line runs.
void WriteRaw(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

CIniFile Parsed(std::string_view text)
{
    CIniFile ini;
    ini.Parse(text);
    return ini;
}

struct ReadCase {
    const char* name;
    const char* text;
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;  // with the default "dflt"
};

TEST(IniFileTest, ReadsLikeThePrivateProfile)
{
    // The default differs from the values in the texts, so a missing key shows as dflt and an
    // empty value as an empty string. Of a repeated section the first alone is searched: Device
    // stands in the second [Config], so the default comes back.
    const ReadCase cases[] = {
        {"plain", "[Config]\nDevice=abc\n", u"Config", u"Device", u"abc"},
        {"missing key", "[Config]\nOther=1\n", u"Config", u"Device", u"dflt"},
        {"missing section", "[Window]\nDevice=x\n", u"Config", u"Device", u"dflt"},
        {"no file text", "", u"Config", u"Device", u"dflt"},
        {"section case", "[config]\nDevice=a\n", u"Config", u"Device", u"a"},
        {"key case", "[Config]\nDEVICE=a\n", u"Config", u"Device", u"a"},
        {"blanks", "  [ Config ]  \n  Device  =  a b  \n", u"Config", u"Device", u"a b"},
        {"quotes", "[Config]\nDevice=\"a b\"\n", u"Config", u"Device", u"a b"},
        {"crlf", "[Config]\r\nDevice=a\r\n", u"Config", u"Device", u"a"},
        {"empty value", "[Config]\nDevice=\n", u"Config", u"Device", u""},
        {"first duplicate key", "[Config]\nDevice=a\nDevice=b\n", u"Config", u"Device", u"a"},
        {"first duplicate section", "[Config]\nX=1\n[Config]\nDevice=b\n", u"Config", u"Device",
         u"dflt"},
        {"comment", "[Config]\n;Device=a\n", u"Config", u"Device", u"dflt"},
        {"key of the next section", "[Config]\n[Next]\nDevice=a\n", u"Config", u"Device", u"dflt"},
        {"bom", "\xEF\xBB\xBF[Config]\nDevice=a\n", u"Config", u"Device", u"a"},
        {"not utf-8", "[Config]\nDevice=\xff\xfe\n", u"Config", u"Device", u"dflt"},
        {"utf-8", "[Config]\nDevice=\xE3\x81\x82\n", u"Config", u"Device", u"\u3042"},
        {"equals in value", "[Playlist]\nFile=/a=b\n", u"Playlist", u"File", u"/a=b"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parsed(c.text).GetProfileString(c.section, c.key, u"dflt"), c.expected);
    }
}

TEST(IniFileTest, IntegersAsTheProfileReadsThem)
{
    // Digits are read up to the first other character, so 12abc is 12. Without a digit, or outside
    // 32 bits, the default comes back: 2147483648 is one past INT32_MAX and gives 99, neither
    // wrapped nor held at the limit.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"-45", -45},
        {"0", 0},
        {"+7", 7},
        {"12abc", 12},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 99},
        {"abc", 99},
        {"", 99},
        {"-", 99},
        {"99999999999999999999", 99},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const CIniFile ini = Parsed(std::string("[S]\nK=") + text + "\n");
        EXPECT_EQ(ini.GetProfileInt(u"S", u"K", 99), expected);
    }
    EXPECT_EQ(Parsed("[S]\n").GetProfileInt(u"S", u"K", -3), -3);
}

TEST(IniFileTest, LongValuesComeBackCutToTheBuffer)
{
    const std::string value(10u << 20, 'v');  // one 10 MB line
    const CIniFile ini = Parsed("[S]\nK=" + value + "\nL=after\n");
    // The cut value is one unit shorter than the buffer. The key after it must still be found, so
    // the long line may not upset the parsing.
    EXPECT_EQ(ini.GetProfileString(u"S", u"K", u"").size(), CIniFile::kStringBufferUnits - 1);
    EXPECT_EQ(ini.GetProfileString(u"S", u"L", u""), u"after");
    // 4095 characters come back whole, so the buffer has to be at least 4096 units.
    const CIniFile exact = Parsed("[S]\nK=" + std::string(4095, 'x') + "\n");
    EXPECT_EQ(exact.GetProfileString(u"S", u"K", u"").size(), 4095u);
}

TEST(IniFileTest, WritesKeepEveryOtherLine)
{
    CIniFile ini;
    ini.Parse("; the user's comment\n[Config]\nDevice=old\nMine=keep\n\n[Other]\nx=1\n");
    ini.WriteProfileString(u"Config", u"Device", u"new");
    // A new key goes after the last filled line of its section, ahead of the blank line; a new
    // section goes to the end.
    ini.WriteProfileInt(u"Config", u"ThrGapless", -45);
    ini.WriteProfileInt(u"Column", u"Playing", 60);
    EXPECT_EQ(ini.Serialize(),
              "; the user's comment\n[Config]\nDevice=new\nMine=keep\nThrGapless=-45\n\n"
              "[Other]\nx=1\n[Column]\nPlaying=60\n");
}

TEST(IniFileTest, AWrittenValueIsOneLine)
{
    CIniFile ini;
    // Everything from the line break on is dropped; if kept, b=c would be read back as a key of
    // its own.
    ini.WriteProfileString(u"S", u"K", u"a\nb=c");
    ini.WriteProfileString(u"S", u"L", u"x");
    EXPECT_EQ(ini.Serialize(), "[S]\nK=a\nL=x\n");
}

TEST(IniFileTest, WritesTheFirstOfDuplicates)
{
    CIniFile ini;
    ini.Parse("[S]\nK=1\nK=2\n[S]\nK=3");
    // s and k find S and K, whose spelling in the file stays. The later duplicates and the missing
    // final line break stay as well.
    ini.WriteProfileInt(u"s", u"k", 9);
    EXPECT_EQ(ini.Serialize(), "[S]\nK=9\nK=2\n[S]\nK=3");
}

TEST(IniFileTest, LoadTellsMissingFromUnreadable)
{
    test::TempDir dir;
    CIniFile ini;
    EXPECT_EQ(ini.Load(dir / "none.ini"), CIniFile::LoadResult::kMissing);
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_EQ(ini.Load(dir / "folder.ini"), CIniFile::LoadResult::kUnreadable);
    WriteRaw(dir / "a.ini", "[S]\nK=v\n");
    EXPECT_EQ(ini.Load(dir / "a.ini"), CIniFile::LoadResult::kLoaded);
    EXPECT_EQ(ini.GetProfileString(u"S", u"K", u""), u"v");
    // Reading never changes the file.
    EXPECT_EQ(ReadAll(dir / "a.ini"), "[S]\nK=v\n");
}

TEST(IniFileTest, SaveReplacesTheFileWhole)
{
    test::TempDir dir;
    const auto path = dir / "config.ini";
    WriteRaw(path, "[S]\nK=old\n");
    ::chmod(path.c_str(), 0640);
    CIniFile ini;
    ASSERT_EQ(ini.Load(path), CIniFile::LoadResult::kLoaded);
    ini.WriteProfileString(u"S", u"K", u"new");
    std::string error;
    ASSERT_TRUE(ini.Save(path, &error)) << error;
    EXPECT_EQ(ReadAll(path), "[S]\nK=new\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves the permission bits: the new file has to take over the 0640 of the one it
    // replaces.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file stays behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(IniFileTest, ACrashBetweenWriteAndRenameLeavesTheOldFile)
{
    test::TempDir dir;
    const auto path = dir / "config.ini";
    WriteRaw(path, "[S]\nK=old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, which runs no destructors, so the writer cannot clean up
        // after itself. Status 0 tells the parent that open and write worked; without that,
        // finding the old content would prove nothing.
        CAtomicFile file(path);
        const bool ok = file.Open() && file.Write("[S]\nK=new, half writ");
        ::_exit(ok ? 0 : 1);  // dies before Commit, as a crash would
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(path), "[S]\nK=old\n");
}

TEST(IniFileTest, AFailedWriteLeavesTheOldFile)
{
    test::TempDir dir;
    const auto path = dir / "config.ini";
    WriteRaw(path, "[S]\nK=old\n");
    {
        CAtomicFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("[S]\nK=new\n"));
        // Given up before the rename: the temporary file goes, the old one stays.
    }
    EXPECT_EQ(ReadAll(path), "[S]\nK=old\n");
    // A target that is a folder cannot be replaced by a file.
    std::filesystem::create_directory(dir / "folder.ini");
    // The inner folder shows that a failed replace leaves the contents alone.
    std::filesystem::create_directory(dir / "folder.ini" / "inside");
    EXPECT_FALSE(WriteFileAtomically(dir / "folder.ini", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini" / "inside"));
    // A folder that does not exist.
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "no" / "config.ini", "x", &error));
    EXPECT_FALSE(error.empty());
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // These are config.ini and folder.ini, as the inner folder is not counted: none of the three
    // failed writes left a temporary here.
    EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace velmar
