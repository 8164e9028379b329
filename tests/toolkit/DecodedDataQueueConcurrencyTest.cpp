/*
 * Runs the queue with one producer thread and one consumer, once for each allocator. The sizes,
 * order and slots of the blocks are fixed before the producer starts, so the consumer can work out
 * what must come next from a running block number. Zero-byte blocks mark the end of each slot.
 * Both sides yield and retry when the queue is full or empty, and a shared flag stops them both
 * when either one fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>

#include "QueueTestSupport.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"
#include "toolkit/DecodedDataQueueSequentialAWEAllocator.h"

namespace velmar {
namespace {

using test::PatternSource;

constexpr std::uint64_t kTotalBytes = std::uint64_t{1} << 30;
constexpr std::uint32_t kMaxBlock = (1u << 20) + 333;

// Block sizes vary so that blocks start and end anywhere in a page.
std::uint32_t BlockBytes(std::uint64_t id)
{
    // Sizes run from 524456 to 1048909 bytes: id 0 gives the largest and id 1 gives 1040990. The
    // result is never 0, which is kept for end blocks.
    return static_cast<std::uint32_t>(kMaxBlock - (id * 7919u) % (kMaxBlock / 2));
}

// `capacity` goes to the queue's constructor, `pushLimit` to each Push, and `sequential` picks the
// allocator.
struct ConcurrencyCase {
    const char* name;
    bool sequential;
    std::uint32_t capacity;
    std::uint32_t pushLimit;
};

void PrintTo(const ConcurrencyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodedDataQueueConcurrency : public testing::TestWithParam<ConcurrencyCase> {};

// One thread pushes 1 GiB as the reader threads do (slot 0, its end block,
// then slot 1), another pops as the renderer does; every byte and the order
// are checked on the way out.
TEST_P(DecodedDataQueueConcurrency, OneGiBArrivesWholeAndInOrder)
{
    const ConcurrencyCase& c = GetParam();
    test::TempDir dir;
    std::unique_ptr<CDecodedDataQueue::Allocator> allocator;
    if (c.sequential) {
        auto awe = std::make_unique<CDecodedDataQueue::SequentialAWEAllocator>(
            test::StoreOptions(test::WriteAmpleMemInfo(dir), kAWERequestBytes));
        ASSERT_NE(awe->Memory(), nullptr);
        allocator = std::move(awe);
    } else {
        allocator = std::make_unique<CDecodedDataQueue::NormalAllocator>();
    }
    CDecodedDataQueue queue(std::move(allocator), c.capacity);
    PatternSource pattern(kMaxBlock);

    // Blocks of slot 0 up to half the bytes, then its end block, then slot 1.
    std::uint64_t blocks = 0;
    std::uint64_t bytes = 0;
    std::uint64_t firstOfSlot1 = 0;
    while (bytes < kTotalBytes) {
        bytes += BlockBytes(blocks++);
        // The block that crosses the half still belongs to slot 0; slot 1 starts with the one
        // after it. `blocks` is at least 1 here, so 0 can stand for "not found yet".
        if (firstOfSlot1 == 0 && bytes >= kTotalBytes / 2)
            firstOfSlot1 = blocks;
    }
    auto slotOf = [&](std::uint64_t id) { return id < firstOfSlot1 ? 0 : 1; };

    // Set by whichever side fails. Without it the other would retry on Full or Empty for ever, and
    // the join would never return.
    std::atomic<bool> failed{false};
    std::thread producer([&] {
        auto push = [&](const DecodedBlock& block) {
            for (;;) {
                const QueueResult answer = queue.Push(&block, c.pushLimit);
                if (answer == QueueResult::Done)
                    return true;
                if (failed)
                    return false;
                if (answer != QueueResult::Full) {
                    ADD_FAILURE() << "Push answered " << answer;
                    failed = true;
                    return false;
                }
                std::this_thread::yield();
            }
        };
        for (std::uint64_t id = 0; id < blocks && !failed; ++id) {
            // The end block of slot 0 must go in before the first block of slot 1.
            if (id == firstOfSlot1 && !push(pattern.Make(id, 0, 0)))
                break;
            if (!push(pattern.Make(id, BlockBytes(id), slotOf(id))))
                break;
        }
        // Also reached after a failure, where push gives up at the first answer other than Done.
        push(pattern.Make(blocks, 0, 1));
    });

    CBlockBuffer buffer;
    std::uint64_t next = 0;
    std::uint64_t received = 0;
    bool endOfSlot0 = false;
    for (std::int32_t slot = 0; slot < 2 && !failed;) {
        DecodedBlock got;
        got.slot = slot;
        const QueueResult answer = queue.Pop(&got, &buffer);
        if (answer == QueueResult::Empty) {
            std::this_thread::yield();
            continue;
        }
        if (answer != QueueResult::Done) {
            ADD_FAILURE() << "Pop answered " << answer << " before block " << next;
            failed = true;
            break;
        }
        if (got.bytes == 0) {
            // `next` is the id of the block expected next, so at an end block it equals the number
            // of blocks received so far.
            EXPECT_EQ(next, slot == 0 ? firstOfSlot1 : blocks);
            endOfSlot0 = endOfSlot0 || slot == 0;
            ++slot;
            continue;
        }
        // Slot and size are compared first, so the contents are checked only for a block of the
        // expected length.
        if (got.slot != slotOf(next) || got.bytes != BlockBytes(next) ||
            !pattern.Matches(next, {static_cast<const std::uint8_t*>(got.data), got.bytes})) {
            ADD_FAILURE() << "block " << next << " came out wrong";
            failed = true;
            break;
        }
        received += got.bytes;
        ++next;
    }
    // Every way out of the loop leads here. That is why the loop reports with ADD_FAILURE and
    // break: an ASSERT would return with the thread still joinable, and its destructor would end
    // the program.
    producer.join();
    EXPECT_TRUE(endOfSlot0);
    EXPECT_EQ(next, blocks);
    EXPECT_EQ(received, bytes);
    EXPECT_GE(received, kTotalBytes);
}

INSTANTIATE_TEST_SUITE_P(Allocators, DecodedDataQueueConcurrency,
                         testing::Values(ConcurrencyCase{"NormalCapacity8Limit4", false, 8, 4},
                                         ConcurrencyCase{"SequentialLimit16", true, 0, 16}),
                         [](const testing::TestParamInfo<ConcurrencyCase>& info) {
                             // GoogleTest builds the test's name from this, so the case names must
                             // be unique and free of spaces and punctuation.
                             return info.param.name;
                         });

}  // namespace
}  // namespace velmar
