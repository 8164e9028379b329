/*
 * Runs a queue of decoded audio blocks through scripted pushes, pops and clears and compares each
 * answer with a plain deque that models what should be queued. A table of cases supplies the
 * steps, the capacity and the kind of allocator; one parameterised body replays them, checks the
 * count of both slots after each step and finally drains the queue in arrival order. Separate
 * tests cover null arguments and empty handles, reuse of the pop buffer, allocator failures, and
 * the spare blocks of the normal allocator. Block contents are checked through a pattern source
 * keyed by block id, so the model needs to keep ids, slots and sizes but no bytes.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QueueTestSupport.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/DecodedDataQueueImpl.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"
#include "toolkit/DecodedDataQueueSequentialAWEAllocator.h"

namespace velmar {
namespace {

using test::PatternSource;
using test::TempDir;

// Selects what MakeAllocator builds for a case; the two sequential kinds differ in whether their
// page store came into being.
enum class Store {
    kNormal,
    kStream,    // page store of 4 pages
    kNoStream,  // sequential allocator whose set-up failed: fallback only
};

// FollowsTheModel handles each of these both on the queue and on the model; a new value needs a
// branch there that updates both.
enum class Op { kPush, kPop, kClearSlot, kClear };

// One scripted call and the answer it must give. Fields that an operation does not use are zero,
// and a step with a result other than Done must leave the model unchanged.
struct Step {
    Op op;
    std::int32_t slot;
    std::uint32_t bytes;  // kPush
    std::uint32_t limit;  // kPush
    QueueResult expect;
};

// A limit of 0 adds no bound beyond the capacity. Other limits are held against the blocks of both
// slots together: with two blocks queued in each slot, a push with limit 4 is Full, while limit 0
// still goes in until the capacity of 8 is reached. A limit above the capacity does not raise it,
// so limit 9 is Full at 8 blocks.
constexpr Step Push(std::int32_t slot, std::uint32_t bytes, std::uint32_t limit,
                    QueueResult expect = QueueResult::Done)
{
    return {Op::kPush, slot, bytes, limit, expect};
}
// The slot is the one being asked for. If the oldest block belongs to the other slot, the expected
// answer is OtherSlot and that block stays where it is.
constexpr Step Pop(std::int32_t slot, QueueResult expect = QueueResult::Done)
{
    return {Op::kPop, slot, 0, 0, expect};
}
// The result has no default because it depends on the allocator: Done with the normal one,
// Sequential with either sequential kind, even when that one runs on its fallback.
constexpr Step ClearSlot(std::int32_t slot, QueueResult expect)
{
    return {Op::kClearSlot, slot, 0, 0, expect};
}
constexpr Step Clear()
{
    return {Op::kClear, 0, 0, 0, QueueResult::Done};
}

struct QueueCase {
    std::string name;
    Store store;
    // 0 stands for no overall bound: one case queues 40 blocks this way and is then refused only
    // by a push that brings its own limit of 4, while a limit of 41 lets the next block in.
    std::uint32_t capacity;
    std::vector<Step> steps;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failures instead of a dump of the object's bytes.
void PrintTo(const QueueCase& c, std::ostream* os)
{
    *os << c.name;
}

// The copies are equal as steps, yet each push among them still gets its own block id when the
// case runs.
std::vector<Step> Repeat(int n, Step step)
{
    return std::vector<Step>(n, step);
}

// Lets a case mix literal steps with Repeat blocks. The parts are copied because the elements of
// an initializer_list are const and cannot be moved from.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Blocks of 6000 bytes in a 16384-byte store: two fit, the third does not.
const std::vector<QueueCase> kCases = {
    {"Capacity8Limit4CountsBothSlots", Store::kNormal, 8,
     Join({{Push(0, 100, 4), Push(1, 100, 4), Push(0, 100, 4), Push(1, 100, 4)},
           {Push(0, 100, 4, QueueResult::Full), Push(1, 100, 4, QueueResult::Full)},
           Repeat(4, Push(1, 100, 0)),
           {Push(1, 100, 0, QueueResult::Full), Push(0, 100, 9, QueueResult::Full), Pop(0),
            Push(0, 50, 0)}})},
    {"Capacity0NeverFull", Store::kNormal, 0,
     Join({Repeat(40, Push(0, 64, 0)), {Push(1, 64, 4, QueueResult::Full), Push(1, 64, 41)}})},
    {"PopForOtherSlotAnswers8AndTakesNothing",
     Store::kNormal,
     8,
     {Pop(0, QueueResult::Empty), Push(0, 300, 0), Push(1, 200, 0), Pop(1, QueueResult::OtherSlot),
      Pop(1, QueueResult::OtherSlot), Pop(0), Pop(1), Pop(1, QueueResult::Empty)}},
    {"ClearSlotNormalKeepsOtherSlotInOrder",
     Store::kNormal,
     8,
     {Push(0, 10, 0), Push(1, 20, 0), Push(0, 30, 0), Push(1, 40, 0),
      ClearSlot(1, QueueResult::Done), Pop(1, QueueResult::OtherSlot), Push(1, 50, 0)}},
    {"ClearSlotSequentialRefused",
     Store::kStream,
     0,
     {Push(0, 10, 0), Push(1, 20, 0), ClearSlot(1, QueueResult::Sequential),
      ClearSlot(0, QueueResult::Sequential)}},
    {"ClearSlotFallbackOnlyRefused",
     Store::kNoStream,
     0,
     {Push(0, 10, 0), Push(1, 20, 0), ClearSlot(1, QueueResult::Sequential)}},
    {"EndBlockNormal", Store::kNormal, 8, {Push(0, 1000, 0), Push(0, 0, 0), Pop(0), Pop(0)}},
    {"EndBlockStream", Store::kStream, 0, {Push(0, 1000, 0), Push(0, 0, 0), Pop(0), Pop(0)}},
    {"EndBlockStreamAtPageStart",
     Store::kStream,
     0,
     {Push(0, 0, 0), Push(0, 4096, 0), Push(0, 0, 0)}},
    {"StreamFullFallsBackInOrder",
     Store::kStream,
     0,
     {Push(0, 6000, 0), Push(0, 6000, 0), Push(0, 6000, 0), Push(0, 2000, 0), Push(0, 9000, 0),
      Push(1, 100, 0), Pop(0), Push(0, 1, 0)}},
    {"ClearRefillsStreamFromStart",
     Store::kStream,
     0,
     {Push(0, 6000, 0), Push(1, 6000, 0), Push(0, 6000, 0), Clear(), Push(1, 6000, 0),
      Push(1, 6000, 0), Pop(1), Push(0, 4000, 0)}},
    {"FallbackOnlyDeliversInOrder",
     Store::kNoStream,
     0,
     {Push(0, 5000, 0), Push(1, 7000, 0), Push(0, 0, 0), Pop(0), Pop(1, QueueResult::Done)}},
};

class DecodedDataQueueCases : public testing::TestWithParam<QueueCase> {
protected:
    // EXPECT is used in here because the ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    std::unique_ptr<CDecodedDataQueue::Allocator> MakeAllocator(Store store)
    {
        switch (store) {
            case Store::kNormal:
                return std::make_unique<CDecodedDataQueue::NormalAllocator>();
            case Store::kStream: {
                auto allocator = std::make_unique<CDecodedDataQueue::SequentialAWEAllocator>(
                    test::StoreOptions(test::WriteAmpleMemInfo(dir_), 4 * 4096));
                // Without this check a failed set-up would go unnoticed: the stream cases would
                // run on the fallback alone and could still pass.
                EXPECT_NE(allocator->Memory(), nullptr);
                return allocator;
            }
            case Store::kNoStream: {
                // The memory information consists of a MemAvailable line alone, and with that the
                // allocator must end up without a page store; the null check below confirms it.
                auto allocator =
                    std::make_unique<CDecodedDataQueue::SequentialAWEAllocator>(test::StoreOptions(
                        test::WriteMemInfo(dir_, "MemAvailable: 1048576 kB\n"), 4 * 4096));
                EXPECT_EQ(allocator->Memory(), nullptr);
                return allocator;
            }
        }
        // Reached only by a value outside the enumerators, since each case above returns.
        return nullptr;
    }

    // Holds the memory-information files written for the allocators. As a fixture member it
    // outlives the queue, which is local to the test body.
    TempDir dir_;
};

// What the test remembers of an accepted block. The id is enough to check the contents and the
// sample rate later.
struct Model {
    std::uint64_t id;
    std::int32_t slot;
    std::uint32_t bytes;
};

// Checks one popped record against the block the model expects.
void ExpectDelivered(PatternSource& pattern, const Model& want, const DecodedBlock& got,
                     const CBlockBuffer& buffer)
{
    EXPECT_EQ(got.slot, want.slot);
    // An ASSERT here leaves just this helper, not the calling test, so the caller carries on with
    // its next step.
    ASSERT_EQ(got.bytes, want.bytes);
    // The rate differs from block to block so that a record paired with the wrong data shows up:
    // block 12 must report 44100 + 12 % 7 = 44105.
    EXPECT_EQ(got.rate, 44100u + want.id % 7) << "block " << want.id;
    EXPECT_EQ(got.sampleFormat, kSampleFormatPcm16);
    EXPECT_EQ(got.channels, 2u);
    // A block of zero bytes is a real entry that takes its turn in the queue, but it is delivered
    // with a null data pointer, so there are no contents to compare.
    if (want.bytes == 0) {
        EXPECT_EQ(got.data, nullptr);
        return;
    }
    // The capacity must be strictly larger than the block, not just equal to it.
    EXPECT_GT(buffer.Capacity(), want.bytes);
    ASSERT_NE(got.data, nullptr);
    EXPECT_TRUE(pattern.Matches(
        want.id, {static_cast<const std::uint8_t*>(got.data), static_cast<std::size_t>(got.bytes)}))
        << "contents of block " << want.id;
}

// The model changes only where a step expects Done, so a refused call that still altered the queue
// shows up in the slot counts after that step or in the final drain.
TEST_P(DecodedDataQueueCases, FollowsTheModel)
{
    const QueueCase& c = GetParam();
    CDecodedDataQueue queue(MakeAllocator(c.store), c.capacity);
    ASSERT_EQ(queue.GetCapacity(), c.capacity);
    PatternSource pattern(16384);
    std::deque<Model> model;
    CBlockBuffer buffer;
    std::uint64_t nextId = 0;

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.op) {
            case Op::kPush: {
                // A refused push uses up an id as well. In the Capacity8 case ids 0 to 3 go in, 4
                // and 5 are refused, 6 to 9 go in, 10 and 11 are refused, and the push after the
                // pop is block 12.
                const std::uint64_t id = nextId++;
                const DecodedBlock block = pattern.Make(id, step.bytes, step.slot);
                ASSERT_EQ(queue.Push(&block, step.limit), step.expect);
                if (step.expect == QueueResult::Done)
                    model.push_back({id, step.slot, step.bytes});
                break;
            }
            case Op::kPop: {
                DecodedBlock got;
                // The slot is an input to Pop and has to be set before the call; the other fields
                // are filled by it.
                got.slot = step.slot;
                ASSERT_EQ(queue.Pop(&got, &buffer), step.expect);
                if (step.expect == QueueResult::Done) {
                    // Guards the front() below: a queue that answers Done while the model is empty
                    // fails here instead of reading an empty deque.
                    ASSERT_FALSE(model.empty());
                    ExpectDelivered(pattern, model.front(), got, buffer);
                    model.pop_front();
                } else {
                    // A refused pop must not leave a pointer or a byte count that a caller could
                    // take for a block.
                    EXPECT_EQ(got.data, nullptr);
                    EXPECT_EQ(got.bytes, 0u);
                }
                break;
            }
            case Op::kClearSlot:
                ASSERT_EQ(queue.ClearSlot(step.slot), step.expect);
                // Erasing keeps the order of the rest. With sizes 10, 20, 30, 40 in slots 0, 1, 0,
                // 1, clearing slot 1 leaves 10 and 30, and the later push of 50 comes out third.
                if (step.expect == QueueResult::Done)
                    std::erase_if(model, [&](const Model& m) { return m.slot == step.slot; });
                break;
            case Op::kClear:
                ASSERT_EQ(queue.Clear(), QueueResult::Done);
                model.clear();
                break;
        }
        // Both slots are counted after each step, so a block booked to the wrong slot is noticed
        // at once.
        for (std::int32_t slot : {0, 1}) {
            // Starts at a number no case reaches, so a CountSlot that answers Done without writing
            // the count fails.
            std::uint32_t count = 99;
            ASSERT_EQ(queue.CountSlot(slot, count), QueueResult::Done);
            EXPECT_EQ(count, std::count_if(model.begin(), model.end(),
                                           [&](const Model& m) { return m.slot == slot; }))
                << "slot " << slot;
        }
    }

    // Whatever is left comes out whole and in arrival order.
    while (!model.empty()) {
        DecodedBlock got;
        // Asks for the slot the model has at its front; blocks that come out in another order then
        // give OtherSlot or fail the comparison.
        got.slot = model.front().slot;
        ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
        ExpectDelivered(pattern, model.front(), got, buffer);
        model.pop_front();
    }
    DecodedBlock got;
    // With the model drained the queue must be empty too, which catches blocks that were queued
    // twice or survived a clear.
    EXPECT_EQ(queue.Pop(&got, &buffer), QueueResult::Empty);
}

// The case name becomes part of the test name, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EdgeCases, DecodedDataQueueCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<QueueCase>& info) {
                             return info.param.name;
                         });

TEST(DecodedDataQueue, EmptyHandleAndNullArguments)
{
    // A default-constructed handle has no queue behind it. Calls that return a result must say
    // NoQueue, and the capacity reads as 0.
    CDecodedDataQueue none;
    DecodedBlock block;
    CBlockBuffer buffer;
    // Starts at a nonzero value, so the 0 expected further down must have been written by a
    // CountSlot call.
    std::uint32_t count = 7;
    EXPECT_EQ(none.Push(&block, 0), QueueResult::NoQueue);
    EXPECT_EQ(none.Pop(&block, &buffer), QueueResult::NoQueue);
    EXPECT_EQ(none.Clear(), QueueResult::NoQueue);
    EXPECT_EQ(none.ClearSlot(0), QueueResult::NoQueue);
    EXPECT_EQ(none.CountSlot(0, count), QueueResult::NoQueue);
    EXPECT_EQ(none.GetCapacity(), 0u);

    CDecodedDataQueue queue(std::make_unique<CDecodedDataQueue::NormalAllocator>(), 8);
    EXPECT_EQ(queue.Push(nullptr, 0), QueueResult::NullArgument);
    EXPECT_EQ(queue.Pop(nullptr, &buffer), QueueResult::NullArgument);
    EXPECT_EQ(queue.Pop(&block, nullptr), QueueResult::NullArgument);
    // Bytes claimed without data: refused, nothing queued.
    block.bytes = 16;
    EXPECT_EQ(queue.Push(&block, 0), QueueResult::NullArgument);
    EXPECT_EQ(queue.CountSlot(0, count), QueueResult::Done);
    EXPECT_EQ(count, 0u);

    // Copies of the handle share one queue.
    CDecodedDataQueue copy = queue;
    std::uint8_t bytes[3] = {1, 2, 3};
    block.data = bytes;
    block.bytes = 3;
    ASSERT_EQ(copy.Push(&block, 0), QueueResult::Done);
    bytes[0] = 9;  // the queue holds its own copy
    // Pushed through the copy and popped through the original, the block must arrive with its
    // first byte still 1.
    DecodedBlock got;
    ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
    ASSERT_EQ(got.bytes, 3u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(got.data)[0], 1);
}

TEST(DecodedDataQueue, PopReusesTheBufferAndGrowsItOnlyWhenNeeded)
{
    CDecodedDataQueue queue(std::make_unique<CDecodedDataQueue::NormalAllocator>(), 8);
    PatternSource pattern(3 * 4096);
    CBlockBuffer buffer;
    // 4096 makes the buffer grow past 4096, 100 and 4095 then fit as it stands, and 12288 forces
    // it to grow again.
    const std::uint32_t sizes[] = {4096, 100, 4095, 3 * 4096};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const DecodedBlock block = pattern.Make(i, sizes[i], 0);
        ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);
    }
    DecodedBlock got;
    ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
    // The address and capacity after the first pop are the reference for the next two, which must
    // change neither.
    const void* first = got.data;
    const std::size_t capacity = buffer.Capacity();
    EXPECT_GT(capacity, 4096u) << "a block as large as the buffer grows it";
    for (std::uint64_t id : {1, 2}) {
        // A fresh record for each pop, so the checks cannot pass on values left from the previous
        // one.
        got = DecodedBlock{};
        ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
        EXPECT_EQ(got.data, first);
        EXPECT_EQ(buffer.Capacity(), capacity);
        EXPECT_TRUE(pattern.Matches(id, {static_cast<const std::uint8_t*>(got.data), got.bytes}));
    }
    got = DecodedBlock{};
    ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
    EXPECT_GT(buffer.Capacity(), 3u * 4096u);
    EXPECT_TRUE(pattern.Matches(3, {static_cast<const std::uint8_t*>(got.data), got.bytes}));
}

// Stands in for memory exhaustion, which cannot be caused safely here.
class ScriptedAllocator : public CDecodedDataQueue::Allocator {
public:
    // Lives outside the allocator because the queue owns and destroys that object, and the test
    // reads the totals afterwards.
    struct Counters {
        int stored = 0;
        int taken = 0;
        int resets = 0;
        bool destroyed = false;
    };
    explicit ScriptedAllocator(Counters& counters) : counters_(counters) {}
    ~ScriptedAllocator() override { counters_.destroyed = true; }

    // With false the queue treats it as a normal store, so ClearSlot is allowed later in the test.
    bool IsSequential() const override { return false; }
    bool ResetStore() override
    {
        ++counters_.resets;
        return true;
    }
    bool StoreBlock(std::span<const std::uint8_t> data, void*& handle) override
    {
        // Refused stores are left out of the count, so stored and taken can be compared as real
        // copies made and given back.
        if (failStores)
            return false;
        ++counters_.stored;
        return inner_.StoreBlock(data, handle);
    }
    bool TakeBlock(void* handle, std::uint32_t bytes, std::span<std::uint8_t> destination,
                   std::uint32_t& delivered) override
    {
        // Counts down, so a value of 1 fails a single take and the retry succeeds; failStores by
        // contrast stays in force until it is cleared.
        if (failTakes > 0) {
            --failTakes;
            return false;
        }
        ++counters_.taken;
        return inner_.TakeBlock(handle, bytes, destination, delivered);
    }

    bool failStores = false;
    int failTakes = 0;

private:
    Counters& counters_;
    CDecodedDataQueue::NormalAllocator inner_;
};

TEST(DecodedDataQueue, AllocatorFailuresLoseNothing)
{
    ScriptedAllocator::Counters counters;
    auto owned = std::make_unique<ScriptedAllocator>(counters);
    // Taken before ownership moves to the queue. Moving the unique_ptr does not move the object,
    // so the reference stays valid as long as the queue lives.
    ScriptedAllocator& allocator = *owned;
    {
        // The impl pointer and the handle share ownership, so both have to leave this inner scope
        // before the allocator is destroyed.
        auto impl = std::make_shared<CDecodedDataQueue::Impl>(std::move(owned), 8);
        CDecodedDataQueue queue(impl);
        PatternSource pattern(1000);
        CBlockBuffer buffer;
        std::uint32_t count = 0;

        allocator.failStores = true;
        DecodedBlock block = pattern.Make(0, 1000, 0);
        EXPECT_EQ(queue.Push(&block, 0), QueueResult::NoMemory);
        queue.CountSlot(0, count);
        EXPECT_EQ(count, 0u) << "a block that could not be copied is not queued";
        allocator.failStores = false;
        ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);

        allocator.failTakes = 1;
        DecodedBlock got;
        EXPECT_EQ(queue.Pop(&got, &buffer), QueueResult::NoMemory);
        queue.CountSlot(0, count);
        EXPECT_EQ(count, 1u) << "a failed copy leaves the block queued";
        got = DecodedBlock{};
        ASSERT_EQ(queue.Pop(&got, &buffer), QueueResult::Done);
        EXPECT_TRUE(pattern.Matches(0, {static_cast<const std::uint8_t*>(got.data), got.bytes}));

        // What is still queued at the end is released with the queue.
        for (std::uint64_t id = 1; id <= 3; ++id) {
            // Ids 1, 2 and 3 go to slots 1, 0 and 1 with 10, 20 and 30 bytes.
            block = pattern.Make(id, 10 * id, static_cast<std::int32_t>(id % 2));
            ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);
        }
        ASSERT_EQ(queue.ClearSlot(1), QueueResult::Done);
        // One take from the successful pop and two from ClearSlot, which gave back blocks 1 and 3;
        // block 2 is still queued.
        EXPECT_EQ(counters.taken, 3);
        EXPECT_EQ(queue.Clear(), QueueResult::Done);
        EXPECT_EQ(counters.resets, 1);
        // Stays queued on purpose when the scope ends, so destroying the queue has to give it
        // back.
        block = pattern.Make(9, 10, 0);
        ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);
        EXPECT_FALSE(counters.destroyed);
    }
    EXPECT_TRUE(counters.destroyed);
    // Five copies were stored: one popped, two dropped by ClearSlot, one by Clear and one by the
    // destructor.
    EXPECT_EQ(counters.stored, counters.taken) << "every copy is given back";
}

// Blocks of one size come back through the allocator's spares; other sizes,
// and more than it keeps, get pages of their own; the bytes are always the
// block's own.
TEST(NormalAllocator, ReusesTheMemoryOfTakenBlocksOfTheSameSize)
{
    CDecodedDataQueue::NormalAllocator allocator;
    // The seed shifts each byte, so blocks with different seeds differ at every index: at index 1,
    // seed 1 gives 8 and seed 2 gives 9. Stale contents in a reused block are thus seen.
    const auto bytesOf = [](std::size_t n, std::uint8_t seed) {
        std::vector<std::uint8_t> v(n);
        for (std::size_t i = 0; i < n; ++i)
            v[i] = static_cast<std::uint8_t>(seed + i * 7);
        return v;
    };
    // Taking a block copies it out and also ends its handle; the memory may then serve as a spare.
    const auto take = [&](void* handle, std::size_t n) {
        std::vector<std::uint8_t> out(n);
        std::uint32_t delivered = 0;
        EXPECT_TRUE(allocator.TakeBlock(handle, static_cast<std::uint32_t>(n), out, delivered));
        EXPECT_EQ(delivered, n);
        return out;
    };

    const auto a = bytesOf(70000, 1);
    void* first = nullptr;
    ASSERT_TRUE(allocator.StoreBlock(a, first));
    EXPECT_EQ(take(first, a.size()), a);
    EXPECT_EQ(allocator.SpareBlocks(), 1u);

    const auto b = bytesOf(70000, 2);
    void* again = nullptr;
    ASSERT_TRUE(allocator.StoreBlock(b, again));
    EXPECT_EQ(again, first) << "the same size takes the spare";
    EXPECT_EQ(allocator.SpareBlocks(), 0u);
    // Stored while the reused block is still held, so it needs memory of its own.
    const auto c = bytesOf(1000, 3);
    void* other = nullptr;
    ASSERT_TRUE(allocator.StoreBlock(c, other));
    EXPECT_NE(other, first);
    EXPECT_EQ(take(again, b.size()), b);
    EXPECT_EQ(take(other, c.size()), c);

    // Never more spares than it keeps.
    std::vector<void*> many(CDecodedDataQueue::NormalAllocator::kSpareBlocks + 3);
    // All of them are held before the first is taken back, so more blocks return than the
    // allocator may keep.
    for (void*& h : many)
        ASSERT_TRUE(allocator.StoreBlock(a, h));
    for (void* h : many)
        EXPECT_EQ(take(h, a.size()), a);
    EXPECT_EQ(allocator.SpareBlocks(), CDecodedDataQueue::NormalAllocator::kSpareBlocks);
}

}  // namespace
}  // namespace velmar
