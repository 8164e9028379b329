/*
 * Checks which left-over temporary files an atomic write clears from the target's folder. One
 * writer is held open while a second writes the same target; the hidden names that remain are
 * compared with a list, and the first writer must still be able to commit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CAtomicFile.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes folders as well as files, and sorts because a directory is read in no fixed order.
std::vector<std::string> HiddenNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A writer killed before its rename leaves its temporary; the next writer
// of the same file removes it, but never one a live writer holds, nor files
// that only look alike.
TEST(AtomicFile, StaleTemporariesOfTheSameNameGoOnTheNextWrite)
{
    test::TempDir dir;
    const fs::path target = dir / "list.ppl";
    // The first two have the target's name and six letters or digits, and must go. The others each
    // miss in one point: five characters, another target, a '!', no leading dot.
    for (const char* name : {".list.ppl.AbC123", ".list.ppl.zz9999", ".list.ppl.short",
                             ".other.ppl.AbC123", ".list.ppl.AbC12!", "list.ppl.AbC123"}) {
        std::ofstream(dir / name) << "left over";
    }
    fs::create_directory(dir / ".list.ppl.Dir123");

    // Opened before the other write, so its temporary is there when that one cleans up.
    CAtomicFile live(target);
    ASSERT_TRUE(live.Open());
    const std::string liveName = fs::path(live.TempPath()).filename().string();
    ASSERT_TRUE(live.Write("live"));

    ASSERT_TRUE(WriteFileAtomically(target, "second"));
    std::vector<std::string> expected = {".list.ppl.AbC12!", ".list.ppl.Dir123", ".list.ppl.short",
                                         ".other.ppl.AbC123", liveName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(HiddenNames(dir.path()), expected);
    EXPECT_TRUE(fs::exists(dir / "list.ppl.AbC123"));
    EXPECT_EQ(ReadAll(target), "second");

    ASSERT_TRUE(live.Commit()) << "the live writer's temporary was kept";
    EXPECT_EQ(ReadAll(target), "live");
}

}  // namespace
}  // namespace velmar
