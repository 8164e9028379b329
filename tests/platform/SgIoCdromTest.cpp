/*
 * Checks CSgIoCdrom without a real drive: Open refuses what is no device node, and commands that
 * cannot be carried out report 0 bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/CSgIoCdrom.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

TEST(SgIoCdrom, OpensDeviceNodesOnly)
{
    test::TempDir dir;
    {
        std::ofstream(dir / "not-a-drive") << "RIFF";
    }
    CSgIoCdrom drive;
    EXPECT_FALSE(drive.Open(u""));
    EXPECT_FALSE(drive.Open(u"/nonexistent/sr9"));
    EXPECT_FALSE(drive.Open(u"/tmp"));
    const std::string file = (dir / "not-a-drive").string();
    // Widens byte by byte, which is right for a plain ASCII path.
    EXPECT_FALSE(drive.Open(std::u16string(file.begin(), file.end())));
    EXPECT_FALSE(drive.IsOpen());
}

TEST(SgIoCdrom, CommandsToANodeThatIsNoDriveFail)
{
    // /dev/null is a device node, but it knows no SCSI commands.
    CSgIoCdrom drive;
    ASSERT_TRUE(drive.Open(u"/dev/null"));
    EXPECT_TRUE(drive.IsOpen());
    // Bytes 7 and 8 hold the answer length, high byte first: 0x0324 is 804, the size of the buffer
    // below.
    const std::array<std::uint8_t, 10> toc = {0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x24, 0};
    std::array<std::uint8_t, 804> answer{};
    EXPECT_EQ(0u, drive.ReadCommand(toc, answer));
    // An empty command also yields 0.
    EXPECT_EQ(0u, drive.ReadCommand({}, answer));
    drive.SetReadSpeed(1200);  // no answer expected, and no harm
    drive.Close();
    EXPECT_FALSE(drive.IsOpen());
    // After Close the same command fails the same way and needs no check by the caller.
    EXPECT_EQ(0u, drive.ReadCommand(toc, answer));
}

}  // namespace
}  // namespace velmar
