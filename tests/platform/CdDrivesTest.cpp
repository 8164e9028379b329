/*
 * Runs the drive listing against a made-up block device folder, so the result does not depend on
 * the machine's drives.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/CdDrives.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

TEST(CdDrives, SrEntriesInNumberOrder)
{
    test::TempDir sys;
    for (const char* name : {"sr10", "sda", "sr1", "sr0", "srx", "loop0", "sr", "sr2a"})
        std::filesystem::create_directories(sys / name);
    // Just "sr" plus digits counts, sorted by number: sr10 follows sr1, and sr2a drops out.
    const auto drives = ListCdDrives(sys.path().string(), "/dev");
    const std::vector<std::u16string> expected = {u"/dev/sr0", u"/dev/sr1", u"/dev/sr10"};
    EXPECT_EQ(expected, drives);
}

TEST(CdDrives, MissingFolderListsNothing)
{
    EXPECT_TRUE(ListCdDrives("/nonexistent/sys/block").empty());
}

}  // namespace
}  // namespace velmar
