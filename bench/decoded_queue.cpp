// Push+Pop throughput of the decoded data queue for one-second blocks, next to
// the physical limit: every block is copied in once and out once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/PageMemory.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/DecodedDataQueueImpl.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"
#include "toolkit/DecodedDataQueueSequentialAWEAllocator.h"

namespace {

using velmar::CDecodedDataQueue;

// Compares moving one-second blocks through CDecodedDataQueue with the bare memory work beneath
// it. RunPushPop holds the shared loop: push one block, pop it again, so the queue is empty after
// each pass, and the two queue benchmarks differ in the allocator they pass in. The other three
// use no queue: they time two plain copies, copies through mapped windows of a memory file, and
// the committing and releasing of its pages. All of them run at the same two block sizes and
// report the same byte count per pass, so their rates can be compared directly.
constexpr std::int64_t kCdSecond = 44100 * 2 * 2;            // 44.1 kHz, 16 bit, stereo
// 5,644,800 bytes, 32 times the 176,400 of the CD block.
constexpr std::int64_t kDsd512Second = 22579200 / 8 * 2;     // DSD512, stereo
// The position is tested after each pass, so it overshoots this 3 GiB mark by at most one block
// and stays well short of 4 GiB.
constexpr std::uint64_t kRewindAt = std::uint64_t{3} << 30;  // of the 4 GiB stream

std::vector<std::uint8_t> SourceBlock(std::size_t bytes)
{
    std::vector<std::uint8_t> data(bytes);
    // A cheap repeating pattern cut to one byte: index 2 gives 269, stored as 13. Writing it also
    // touches the source pages before timing starts.
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return data;
}

velmar::DecodedBlock BlockOf(std::vector<std::uint8_t>& data)
{
    // The block only points into data, so the vector must outlive it and must not be resized. The
    // format fields are the same for both sizes; just the byte count changes.
    velmar::DecodedBlock block;
    block.data = data.data();
    block.bytes = static_cast<std::uint32_t>(data.size());
    block.sampleFormat = velmar::kSampleFormatPcm16;
    block.channels = 2;
    block.rate = 44100;
    return block;
}

// sequential is null for the normal allocator, which has no stream position to watch. Otherwise it
// must be the allocator inside queue.
void RunPushPop(benchmark::State& state, CDecodedDataQueue& queue,
                const CDecodedDataQueue::SequentialAWEAllocator* sequential)
{
    std::vector<std::uint8_t> data = SourceBlock(static_cast<std::size_t>(state.range(0)));
    const velmar::DecodedBlock block = BlockOf(data);
    // Kept outside the loop so that one buffer serves all the pops.
    velmar::CBlockBuffer buffer;
    for (auto _ : state) {
        if (queue.Push(&block, 0) != velmar::QueueResult::Done) {
            state.SkipWithError("push failed");
            break;
        }
        velmar::DecodedBlock got;
        if (queue.Pop(&got, &buffer) != velmar::QueueResult::Done) {
            state.SkipWithError("pop failed");
            break;
        }
        benchmark::DoNotOptimize(got.data);
        // An emptied queue starts the stream again, as after a track.
        if (sequential != nullptr && sequential->Writer()->Position() > kRewindAt)
            queue.Clear();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PushPopNormal(benchmark::State& state)
{
    CDecodedDataQueue queue(std::make_unique<CDecodedDataQueue::NormalAllocator>(), 8);
    RunPushPop(state, queue, nullptr);
}

void BM_PushPopSequential(benchmark::State& state)
{
    auto allocator = std::make_unique<CDecodedDataQueue::SequentialAWEAllocator>();
    // Taken before the move below. Moving the unique_ptr leaves the object at its address, so the
    // pointer stays good while the queue owns the allocator.
    const CDecodedDataQueue::SequentialAWEAllocator* sequential = allocator.get();
    if (sequential->Memory() == nullptr) {
        state.SkipWithError("no page store (less than 5 GiB available)");
        return;
    }
    CDecodedDataQueue queue(std::move(allocator), 0);
    RunPushPop(state, queue, sequential);
}

// The physical limit: the same bytes copied in and out of warm buffers.
void BM_MemcpyTwice(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> source = SourceBlock(bytes);
    // Filling both buffers touches their pages here, so the timed copies take no first-use page
    // faults.
    std::vector<std::uint8_t> middle(bytes, 1);
    std::vector<std::uint8_t> target(bytes, 2);
    for (auto _ : state) {
        std::memcpy(middle.data(), source.data(), bytes);
        std::memcpy(target.data(), middle.data(), bytes);
        // Makes the compiler treat the copied bytes as read, so it cannot drop the copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The store's transfer windows over pages that stay resident: what the stream
// would cost if its pages were committed once up front instead of as written.
void BM_WindowsOverResidentPages(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::size_t page = velmar::PageSize();
    // Rounds up to whole pages and adds one, which leaves room for the 100-byte offset used below.
    // With 4096-byte pages, 176400 becomes 180224 and then 184320.
    const std::size_t window = (bytes + page - 1) / page * page + page;
    const std::size_t storeBytes = 64 * window;
    const int fd = ::memfd_create("bench-resident", MFD_CLOEXEC);
    // ftruncate sets the size and fallocate then commits the pages, so the loop maps memory that
    // already exists.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(storeBytes)) != 0 ||
        ::fallocate(fd, 0, 0, static_cast<off_t>(storeBytes)) != 0) {
        state.SkipWithError("memfd");
        return;
    }
    std::vector<std::uint8_t> source = SourceBlock(bytes);
    velmar::CBlockBuffer target;
    target.Reserve(bytes + 1);
    std::size_t slot = 0;
    for (auto _ : state) {
        // Goes round the 64 slots. Each offset is a multiple of the window and so of the page
        // size, as mmap requires.
        const off_t at = static_cast<off_t>((slot++ % 64) * window);
        // MAP_POPULATE sets up the whole window in the call instead of taking a fault per page
        // during the copy.
        void* w =
            ::mmap(nullptr, window, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, at);
        std::memcpy(static_cast<std::uint8_t*>(w) + 100, source.data(), bytes);
        ::munmap(w, window);
        // A second, read-only mapping of the same range; since both are shared, it sees the bytes
        // just written.
        void* r = ::mmap(nullptr, window, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, at);
        std::memcpy(target.Data(), static_cast<std::uint8_t*>(r) + 100, bytes);
        ::munmap(r, window);
        benchmark::ClobberMemory();
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// What committing as written adds to a transfer: the block's pages are
// allocated (and zeroed) when written and punched out again once read.
void BM_CommitAndGiveBack(benchmark::State& state)
{
    const std::size_t page = velmar::PageSize();
    // Whole pages, because punching a hole frees only full pages and merely zeroes partial ones.
    // The rate below still uses the unrounded size, to match the other runs.
    const std::size_t bytes = (static_cast<std::size_t>(state.range(0)) + page - 1) / page * page;
    const int fd = ::memfd_create("bench-commit", MFD_CLOEXEC);
    // Only the size is set here, with no pages committed, so the first use of a slot has to
    // allocate them.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(64 * bytes)) != 0) {
        state.SkipWithError("memfd");
        return;
    }
    std::size_t slot = 0;
    for (auto _ : state) {
        const off_t at = static_cast<off_t>((slot++ % 64) * bytes);
        ::fallocate(fd, 0, at, static_cast<off_t>(bytes));
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(bytes));
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_CommitAndGiveBack)->Arg(kCdSecond)->Arg(kDsd512Second)->UseRealTime();
BENCHMARK(BM_MemcpyTwice)->Arg(kCdSecond)->Arg(kDsd512Second)->UseRealTime();
BENCHMARK(BM_PushPopNormal)->Arg(kCdSecond)->Arg(kDsd512Second)->UseRealTime();
BENCHMARK(BM_PushPopSequential)->Arg(kCdSecond)->Arg(kDsd512Second)->UseRealTime();
BENCHMARK(BM_WindowsOverResidentPages)->Arg(kCdSecond)->Arg(kDsd512Second)->UseRealTime();

BENCHMARK_MAIN();
