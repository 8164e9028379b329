/*
 * Drives the buffered file reader against a file of known bytes in a temporary folder. One test
 * reads inside, across and beyond the buffered window and then enlarges the buffer; the other
 * checks what a failed open leaves behind. The order of steps in the first test matters, because a
 * read starts from the window the previous one left.
 */
#include <gtest/gtest.h>

#include "platform/TextConvert.h"
#include "sources/CSmartFileReader.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

TEST(SmartFileReader, ServesRequestsFromItsWindow)
{
    test::TempDir dir;
    const test::Bytes bytes = test::Pattern((3u << 20) + 5);
    test::WriteBytes(dir / "f.bin", bytes);
    CSmartFileReader reader;
    ASSERT_TRUE(reader.Open(Utf8ToUtf16((dir / "f.bin").string())));
    EXPECT_EQ(reader.FileSize(), bytes.size());
    EXPECT_EQ(reader.BufferSize(), CSmartFileReader::kDefaultBufferBytes);

    const auto first = reader.Read(100, 16);
    ASSERT_EQ(first.size(), 16u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin() + 100));
    // Inside the window: the same buffer, no new read.
    const auto inside = reader.Read(5000, 64);
    // The window starts at offset 100, so offset 5000 lies 4900 bytes into it.
    EXPECT_EQ(inside.data(), first.data() + 4900);
    EXPECT_TRUE(std::equal(inside.begin(), inside.end(), bytes.begin() + 5000));
    // Reaching past the window reads a new buffer from the offset.
    const auto next = reader.Read(100 + CSmartFileReader::kDefaultBufferBytes - 8, 16);
    // Only 8 of the 16 bytes were left in the old window.
    ASSERT_EQ(next.size(), 16u);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), bytes.begin() + 100 + (1 << 20) - 8));
    // Counts are cut to the buffer; the file end gives fewer bytes; past it none.
    EXPECT_EQ(reader.Read(0, 5u << 20).size(), CSmartFileReader::kDefaultBufferBytes);
    EXPECT_EQ(reader.Read(bytes.size() - 3, 10).size(), 3u);
    EXPECT_EQ(reader.Read(bytes.size() + 10, 10).size(), 0u);

    // 4 MiB exceeds the file's 3 MiB and 5 bytes, so one read can return all of it.
    ASSERT_TRUE(reader.Reserve(4u << 20));
    const auto whole = reader.Read(0, 4u << 20);
    ASSERT_EQ(whole.size(), bytes.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), bytes.begin()));
    EXPECT_FALSE(reader.Reserve(SIZE_MAX)) << "memory that cannot be had";
}

TEST(SmartFileReader, OpenFailures)
{
    test::TempDir dir;
    CSmartFileReader reader;
    EXPECT_FALSE(reader.Open(Utf8ToUtf16((dir / "none").string())));
    // A folder does exist, but is refused like the missing file.
    EXPECT_FALSE(reader.Open(Utf8ToUtf16(dir.path().string())));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Read(0, 10).size(), 0u);
}

}  // namespace
}  // namespace velmar
