/*
 * Checks the page store behind the decoded-data queue from the bottom up. The first tests cover
 * the set-up, which succeeds or fails by the available memory read from a meminfo file. The next
 * drive a sequential writer and reader over one shared store: both move forward through its pages,
 * and pages the reader has left are given back. The last run the allocator inside a real queue,
 * where Push advances the writer, Pop advances the reader and Clear returns both to page 0. Most
 * tests write their own meminfo file, so the machine's memory does not decide their result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QueueTestSupport.h"
#include "platform/MemoryStatus.h"
#include "platform/PageMemory.h"
#include "toolkit/AWEMemory.h"
#include "toolkit/AWEMemorySequentialReader.h"
#include "toolkit/AWEMemorySequentialWriter.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/DecodedDataQueueImpl.h"
#include "toolkit/DecodedDataQueueSequentialAWEAllocator.h"

namespace velmar {
namespace {

using test::PatternSource;
using test::TempDir;

struct MemInfoCase {
    const char* name;
    std::string line;  // the MemAvailable line as the file holds it ("" = none)
    bool setUp;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const MemInfoCase& c, std::ostream* os)
{
    *os << c.name;
}

class AWEMemorySetUp : public testing::TestWithParam<MemInfoCase> {};

TEST_P(AWEMemorySetUp, NeedsFiveGiBAvailable)
{
    TempDir dir;
    AWEMemory memory;
    // The qualification is needed: inside a test body, plain SetUp would find the member function
    // of testing::Test and hide the free function.
    EXPECT_EQ(velmar::SetUp(memory,
                            test::StoreOptions(test::WriteMemInfo(dir, GetParam().line), 1 << 20)),
              GetParam().setUp);
    EXPECT_EQ(memory.HoldsPages(), GetParam().setUp);
    EXPECT_EQ(memory.PageCount(), GetParam().setUp ? (1u << 20) / PageSize() : 0u);
}

// 5242880 kB * 1024 is exactly 5 GiB, the smallest amount accepted. The last two cases overflow at
// different steps: 99999999999999999999 does not fit in 64 bits at all, while 18014398509481984 is
// 2^54, which fits but becomes 2^64 when multiplied by 1024. A wrapped product would be 0.
INSTANTIATE_TEST_SUITE_P(
    MemAvailable, AWEMemorySetUp,
    testing::Values(MemInfoCase{"ExactlyFiveGiB", "MemAvailable:    5242880 kB\n", true},
                    MemInfoCase{"Plenty", "MemAvailable:   16777216 kB\n", true},
                    MemInfoCase{"OneKiBShort", "MemAvailable:    5242879 kB\n", false},
                    MemInfoCase{"FourGiB", "MemAvailable:    4194304 kB\n", false},
                    MemInfoCase{"LineMissing", "", false},
                    MemInfoCase{"NotANumber", "MemAvailable:   lots kB\n", false},
                    MemInfoCase{"UnknownUnit", "MemAvailable:   16777216 MB\n", false},
                    MemInfoCase{"Overflowing", "MemAvailable: 99999999999999999999 kB\n", false},
                    MemInfoCase{"OverflowingInBytes", "MemAvailable: 18014398509481984 kB\n",
                                false}),
    [](const testing::TestParamInfo<MemInfoCase>& info) { return info.param.name; });

TEST(AWEMemory, SetUpRefusesAMissingFileAnEmptyRequestAndASecondSetUp)
{
    TempDir dir;
    const std::string meminfo = test::WriteAmpleMemInfo(dir);
    AWEMemory missing;
    EXPECT_FALSE(velmar::SetUp(missing, test::StoreOptions((dir / "none").string(), 1 << 20)));
    AWEMemory empty;
    // One byte less than a page leaves no whole page to hold, so the request counts as empty.
    EXPECT_FALSE(velmar::SetUp(empty, test::StoreOptions(meminfo, PageSize() - 1)));
    AWEMemory memory;
    ASSERT_TRUE(velmar::SetUp(memory, test::StoreOptions(meminfo, 1 << 20)));
    // The refused second call must leave the first set-up intact, which the page count below
    // confirms.
    EXPECT_FALSE(velmar::SetUp(memory, test::StoreOptions(meminfo, 1 << 20)));
    EXPECT_EQ(memory.PageCount(), (1u << 20) / PageSize());
    EXPECT_EQ(memory.CommittedBytes(), 0u) << "nothing is committed before it is written";
}

TEST(AWEMemory, MachineMemInfoDecidesTheDefaultSetUp)
{
    const std::optional<std::uint64_t> available = ReadMemAvailableBytes("/proc/meminfo");
    ASSERT_TRUE(available.has_value());
    AWEMemory memory;
    // With the 5 GiB limit and a margin of 1 GiB, the answer is checked above 6 GiB or below 4
    // GiB. In between, the test proves only that the real file can be read.
    const bool expected = *available >= kAWEMinAvailableBytes;
    // Memory may change between the two reads; only a clear margin decides.
    if (*available > kAWEMinAvailableBytes + (std::uint64_t{1} << 30) ||
        *available + (std::uint64_t{1} << 30) < kAWEMinAvailableBytes) {
        EXPECT_EQ(velmar::SetUp(memory), expected);
        if (expected) {
            EXPECT_EQ(memory.PageCount(), kAWERequestBytes / PageSize());
        }
    }
}

// One store with a writer and a reader on it. Both take the address of memory_, so it is declared
// before them and destroyed after them. They exist before Open sets up the pages, which lets a
// test use them on an empty store.
class AWEStream : public testing::Test {
protected:
    void Open(std::uint64_t pages)
    {
        ASSERT_TRUE(velmar::SetUp(
            memory_, test::StoreOptions(test::WriteAmpleMemInfo(dir_), pages * PageSize())));
    }
    bool Write(std::uint64_t id, std::size_t bytes)
    {
        return TransferNext(writer_, pattern_.Block(id, bytes));
    }
    // Moves reader_ forward, so blocks must be read back in the order and with the sizes in which
    // they were written.
    bool ReadsBack(std::uint64_t id, std::size_t bytes)
    {
        std::vector<std::uint8_t> got(bytes);
        return TransferNext(reader_, got) && pattern_.Matches(id, got);
    }

    const std::uint32_t page_ = static_cast<std::uint32_t>(PageSize());
    TempDir dir_;
    AWEMemory memory_;
    AWEMemorySequentialReader reader_{&memory_};
    AWEMemorySequentialWriter writer_{&memory_};
    PatternSource pattern_{64 * 4096};
};

TEST_F(AWEStream, WithoutPagesNothingMoves)
{
    EXPECT_FALSE(Write(0, 10));
    EXPECT_FALSE(SkipNext(reader_, 10));
    EXPECT_EQ(writer_.Position(), 0u);
    // A writer with no store at all must fail in the same way as one whose store has no pages.
    AWEMemorySequentialWriter unset(nullptr);
    EXPECT_FALSE(TransferNext(unset, pattern_.Block(0, 10)));
}

TEST_F(AWEStream, BlockEndingAtAPageBoundaryMovesToTheNextPage)
{
    Open(4);
    // With 4096-byte pages this block stops at offset 3996, and the next 100 bytes fill the page
    // exactly. The position is then page 1, offset 0, not page 0, offset 4096. The two-page block
    // that follows ends at page 3, offset 0.
    ASSERT_TRUE(Write(0, page_ - 100));
    EXPECT_EQ(writer_.PageIndex(), 0u);
    EXPECT_EQ(writer_.Offset(), page_ - 100);
    ASSERT_TRUE(Write(1, 100));
    EXPECT_EQ(writer_.PageIndex(), 1u);
    EXPECT_EQ(writer_.Offset(), 0u);
    ASSERT_TRUE(Write(2, 2 * page_));
    EXPECT_EQ(writer_.PageIndex(), 3u);
    EXPECT_EQ(writer_.Offset(), 0u);

    EXPECT_TRUE(ReadsBack(0, page_ - 100));
    EXPECT_TRUE(ReadsBack(1, 100));
    EXPECT_EQ(reader_.PageIndex(), 1u);
    EXPECT_EQ(reader_.Offset(), 0u);
    EXPECT_TRUE(ReadsBack(2, 2 * page_));
    EXPECT_EQ(reader_.Position(), writer_.Position());
}

TEST_F(AWEStream, FullStreamFailsWithoutMoving)
{
    Open(2);
    ASSERT_TRUE(Write(0, 5000));
    const std::uint64_t at = writer_.Position();
    // With 4096-byte pages 3192 bytes are left after the first 5000. A block of 3193 must fail
    // whole, without writing a part or moving the position, so that the 3192 bytes below still
    // fit.
    EXPECT_FALSE(Write(1, 2 * page_ - 5000 + 1)) << "one byte too many";
    EXPECT_EQ(writer_.Position(), at);
    EXPECT_FALSE(Write(1, 3 * page_)) << "more pages than the store holds";
    EXPECT_EQ(writer_.Position(), at);
    ASSERT_TRUE(Write(2, 2 * page_ - 5000)) << "exactly the rest";
    // A full stream stands one past its last page, at offset 0.
    EXPECT_EQ(writer_.PageIndex(), 2u);
    EXPECT_EQ(writer_.Offset(), 0u);
    EXPECT_FALSE(Write(3, 1));
    EXPECT_EQ(writer_.PageIndex(), 2u);

    EXPECT_TRUE(ReadsBack(0, 5000));
    EXPECT_TRUE(ReadsBack(2, 2 * page_ - 5000));
    std::vector<std::uint8_t> beyond(1);
    EXPECT_FALSE(TransferNext(reader_, beyond)) << "nothing is read past the end";
}

TEST_F(AWEStream, EmptyTransferFailsOnlyAtAPageStart)
{
    Open(2);
    // The same empty write is refused at offset 0 but accepted at offset 10, where it moves
    // nothing.
    EXPECT_FALSE(Write(0, 0));
    ASSERT_TRUE(Write(0, 10));
    EXPECT_TRUE(Write(1, 0));
    EXPECT_EQ(writer_.Position(), 10u);
}

TEST_F(AWEStream, PagesAreCommittedAsWrittenAndGivenBackBehindTheReader)
{
    Open(64);
    for (std::uint64_t id = 0; id < 8; ++id)
        ASSERT_TRUE(Write(id, 4 * page_ + 10));
    // Eight blocks of 4 pages and 10 bytes make 32 pages and 80 bytes, which touch 33 pages. The
    // bounds leave one page of slack on either side.
    EXPECT_GE(memory_.CommittedBytes(), 32u * page_);
    EXPECT_LE(memory_.CommittedBytes(), 34u * page_);
    for (std::uint64_t id = 0; id < 4; ++id)
        ASSERT_TRUE(ReadsBack(id, 4 * page_ + 10));
    // The reader now stands 40 bytes into page 16, so pages 16 to 32 are still needed: 17, within
    // the bound of 18.
    EXPECT_LE(memory_.CommittedBytes(), 18u * page_);
    // Skipping block 4 must advance the reader and free pages just as reading does; otherwise
    // block 5 would not match and the final bound would fail.
    ASSERT_TRUE(SkipNext(reader_, 4 * page_ + 10));
    for (std::uint64_t id = 5; id < 8; ++id)
        ASSERT_TRUE(ReadsBack(id, 4 * page_ + 10));
    EXPECT_LE(memory_.CommittedBytes(), 1u * page_) << "only the page both still share";
}

TEST(SequentialAWEAllocator, ClearGivesThePagesBackAndRewritesFromPageZero)
{
    TempDir dir;
    auto owned = std::make_unique<CDecodedDataQueue::SequentialAWEAllocator>(
        test::StoreOptions(test::WriteAmpleMemInfo(dir), 256 * PageSize()));
    // The queue takes ownership below, but the object stays where it is, so this reference is good
    // for as long as the queue lives.
    const CDecodedDataQueue::SequentialAWEAllocator& allocator = *owned;
    ASSERT_NE(allocator.Memory(), nullptr);
    CDecodedDataQueue queue(std::move(owned), 0);
    PatternSource pattern(40000);
    CBlockBuffer buffer;

    for (std::uint64_t id = 0; id < 10; ++id) {
        const DecodedBlock block = pattern.Make(id, 40000, 0);
        ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);
    }
    EXPECT_EQ(allocator.Writer()->Position(), 400000u);
    EXPECT_GE(allocator.Memory()->CommittedBytes(), 400000u);
    DecodedBlock got;
    // Popping one block first moves the reader off 0 and leaves nine blocks queued, so Clear has
    // both streams to rewind and unread pages to give back.
    ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
    ASSERT_EQ(queue.Clear(), QueueResult::Done);
    EXPECT_EQ(allocator.Memory()->CommittedBytes(), 0u);
    EXPECT_EQ(allocator.Writer()->Position(), 0u);
    EXPECT_EQ(allocator.Reader()->Position(), 0u);

    // New ids and the other slot, so that leftovers of blocks 0 to 9 cannot pass for the new data.
    for (std::uint64_t id = 20; id < 23; ++id) {
        const DecodedBlock block = pattern.Make(id, 40000, 1);
        ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);
    }
    EXPECT_EQ(allocator.Writer()->Position(), 120000u) << "the stream starts again at page 0";
    for (std::uint64_t id = 20; id < 23; ++id) {
        // The slot is an input to Pop, so it is set again before each call.
        got = DecodedBlock{};
        got.slot = 1;
        ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
        EXPECT_TRUE(pattern.Matches(id, {static_cast<const std::uint8_t*>(got.data), got.bytes}));
    }
}

// Walks the whole 4 GiB stream to its very last byte, then resets and goes on,
// more than 4 GiB in all, with only one block in flight at a time.
TEST(SequentialAWEAllocatorStream, CarriesMoreThanFourGiBInLittleMemory)
{
    TempDir dir;
    auto owned = std::make_unique<CDecodedDataQueue::SequentialAWEAllocator>(
        test::StoreOptions(test::WriteAmpleMemInfo(dir), kAWERequestBytes));
    const CDecodedDataQueue::SequentialAWEAllocator& allocator = *owned;
    ASSERT_NE(allocator.Memory(), nullptr);
    ASSERT_EQ(allocator.Memory()->PageCount() * PageSize(), kAWERequestBytes);
    CDecodedDataQueue queue(std::move(owned), 0);

    constexpr std::uint32_t kBlock = (3u << 20) + 12345;  // lands on every offset in a page
    PatternSource pattern(kBlock);
    CBlockBuffer buffer;
    std::uint64_t id = 0;
    std::uint64_t total = 0;
    std::uint64_t mostCommitted = 0;

    // Pushes one block, pops it and compares it. `intoStream` says whether the writer is expected
    // to advance; if not, the block must still arrive whole while the position stays put. The
    // committed size is sampled between Push and Pop, while the block is in the store.
    auto roundTrip = [&](std::uint32_t bytes, bool intoStream) {
        const std::uint64_t before = allocator.Writer()->Position();
        const DecodedBlock block = pattern.Make(id, bytes, 0);
        ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);
        EXPECT_EQ(allocator.Writer()->Position(), intoStream ? before + bytes : before);
        mostCommitted = std::max(mostCommitted, allocator.Memory()->CommittedBytes());
        DecodedBlock got;
        ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
        ASSERT_EQ(got.bytes, bytes);
        ASSERT_TRUE(pattern.Matches(id, {static_cast<const std::uint8_t*>(got.data), got.bytes}))
            << "block " << id << " at " << before;
        ++id;
        total += bytes;
    };

    // With a 4 GiB stream, 1359 blocks of 3158073 bytes fit, and 3146089 bytes remain.
    while (allocator.Writer()->Position() + kBlock <= kAWERequestBytes) {
        roundTrip(kBlock, true);
        // A failed ASSERT inside the lambda returns from the lambda alone, so the loop has to stop
        // itself.
        if (testing::Test::HasFatalFailure())
            return;
    }
    const std::uint64_t rest = kAWERequestBytes - allocator.Writer()->Position();
    roundTrip(kBlock, false);  // too large for the rest: ordinary memory
    roundTrip(static_cast<std::uint32_t>(rest), true);
    EXPECT_EQ(allocator.Writer()->PageIndex(), allocator.Memory()->PageCount());
    EXPECT_EQ(allocator.Writer()->Offset(), 0u);
    // The stream is now full to the last byte, so even a single byte must go elsewhere.
    roundTrip(1, false);
    EXPECT_EQ(allocator.Memory()->CommittedBytes(), 0u);

    ASSERT_EQ(queue.Clear(), QueueResult::Done);
    EXPECT_EQ(allocator.Writer()->Position(), 0u);
    for (int i = 0; i < 32 && !testing::Test::HasFatalFailure(); ++i)
        roundTrip(kBlock, true);
    EXPECT_GT(total, kAWERequestBytes);
    // A block that starts in mid-page shares its first and last page with its neighbours, hence up
    // to two pages beyond its own size.
    EXPECT_LE(mostCommitted, std::uint64_t{kBlock} + 2 * PageSize())
        << "the store holds no more than the block in flight";
}

}  // namespace
}  // namespace velmar
