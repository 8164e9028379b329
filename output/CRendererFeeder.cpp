#include "output/CRendererFeeder.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/ThreadPriority.h"

namespace velmar {

struct CRendererFeeder::Run {
    int outputs = 0;
    int transport = 0;
    bool withoutLeadIn = false;
    int feed = 0;
    bool feedTaken = false;  // the feed slot has had a block since it became the feed slot
    std::array<RenderChunk, kRenderMaxChannels> filling{};
    std::uint32_t fill = 0;
    DopPhase phase;
    // The filters run on from block to block and from one track into the
    // next, so joined DSD tracks continue without a seam.
    CDsdToPcmKernel dsdToPcm;
    std::array<std::vector<std::int32_t>, CDsdToPcmKernel::kMaxChannels> converted;
    std::vector<std::uint8_t> scratch =
        std::vector<std::uint8_t>(CChunkQueues::kChunkBytes);  // stands in for a missing chunk

    std::uint8_t* Target(int c)
    {
        return (filling[c].data ? filling[c].data : scratch.data()) + fill;
    }
};

CRendererFeeder::CRendererFeeder(CChunkQueues& queues, PopFunction pop,
                                 const std::array<std::atomic<bool>, 2>& slotDsd,
                                 std::function<void()> dataArrived)
    : queues_(queues), pop_(std::move(pop)), slotDsd_(slotDsd), dataArrived_(std::move(dataArrived))
{
}

bool CRendererFeeder::Start(int startSlot, int outputs, int transport, bool withoutLeadIn)
{
    stop_.Reset();
    wake_.Reset();
    firstData_.Reset();
    try {
        thread_ =
            std::thread(&CRendererFeeder::Body, this, startSlot, outputs, transport, withoutLeadIn);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CRendererFeeder::Stop()
{
    if (!thread_.joinable())
        return;
    stop_.Set();
    wake_.Set();
    thread_.join();
    stop_.Reset();
}

void CRendererFeeder::RequestDiscard(int slot)
{
    discard_[slot & 1].store(true);
    wake_.Set();
}

void CRendererFeeder::Fresh(Run& run)
{
    queues_.Release(run.filling);
    const std::uint8_t silence = SilenceByte(WordModeFor(slotDsd_[run.feed].load(), run.transport));
    for (int c = 0; c < run.outputs; ++c)
        run.filling[c] = queues_.NewChunk(silence);
    run.fill = 0;
}

bool CRendererFeeder::Flush(Run& run, int slot, bool endMark)
{
    for (;;) {
        if (discard_[slot].load()) {
            queues_.Release(run.filling);
            return true;
        }
        bool room = true;
        {
            std::lock_guard guard(queues_.Lock());
            for (int c = 0; c < run.outputs; ++c)
                room = room && queues_.Rings()[slot][c].Size() < queues_.queueLimit.load();
            // Published under the lock the buffer switch takes, so no room
            // it makes is missed.
            queues_.roomWanted = room ? -1 : slot;
        }
        if (room)
            break;
        wake_.Wait();
        if (stop_.IsSet())
            return false;
    }
    bool startable;
    {
        std::lock_guard guard(queues_.Lock());
        for (int c = 0; c < run.outputs; ++c) {
            CChunkRing& ring = queues_.Rings()[slot][c];
            // A chunk without memory still takes its place, as silence.
            if (run.filling[c].data || run.fill > 0)
                ring.Push({run.filling[c].data, run.fill});
            if (endMark)
                ring.Push({});
            run.filling[c] = {};
        }
        startable =
            endMark || queues_.Rings()[slot][run.outputs - 1].Size() >= queues_.startChunks.load();
    }
    dataArrived_();
    if (startable)
        firstData_.Set();
    return true;
}

bool CRendererFeeder::Advance(Run& run, std::uint32_t bytes)
{
    run.fill += bytes;
    if (run.fill < CChunkQueues::kChunkBytes)
        return true;
    if (!Flush(run, run.feed, false))
        return false;
    Fresh(run);
    return true;
}

bool CRendererFeeder::ConvertDsd(Run& run, const BlockView& view, std::uint32_t wordRate)
{
    const double dsdRate = double(wordRate) * 32;
    CDsdToPcmKernel& kernel = run.dsdToPcm;
    if (!kernel.Configured() || kernel.DsdRate() != dsdRate || kernel.Channels() != view.channels) {
        // A stream it cannot convert was refused at the start; left over
        // blocks of one give nothing rather than noise.
        if (!kernel.Configure(dsdRate, CDsdToPcmKernel::PcmRateFor(dsdRate), view.channels))
            return true;
    }
    constexpr std::size_t kFramesPerStep = 8192;
    const std::size_t frameBytes = std::size_t{view.channels} * CDsdToPcmKernel::kGroupBytes;
    const std::size_t frames = BlockFrames(view);
    std::array<std::int32_t*, CDsdToPcmKernel::kMaxChannels> words{};
    for (std::size_t first = 0; first < frames; first += kFramesPerStep) {
        const std::size_t count = std::min(kFramesPerStep, frames - first);
        for (std::uint32_t c = 0; c < view.channels; ++c) {
            run.converted[c].resize(kernel.MaxOutput(count));
            words[c] = run.converted[c].data();
        }
        const std::size_t n =
            kernel.Convert(view.data.subspan(first * frameBytes, count * frameBytes),
                           std::span(words.data(), view.channels));
        for (std::size_t t = 0; t < n;) {
            const std::size_t k =
                std::min<std::size_t>(n - t, (CChunkQueues::kChunkBytes - run.fill) / 4);
            for (int c = 0; c < run.outputs; ++c) {
                const int source = SourceChannelFor(c, static_cast<int>(view.channels));
                if (source >= 0)
                    std::memcpy(run.Target(c), run.converted[std::size_t(source)].data() + t,
                                k * 4);
                else
                    std::memset(run.Target(c), 0, k * 4);
            }
            t += k;
            if (!Advance(run, static_cast<std::uint32_t>(k * 4)))
                return false;
        }
    }
    return true;
}

bool CRendererFeeder::ConvertWords(Run& run, const BlockView& view, WordMode mode)
{
    std::array<std::uint8_t*, kRenderMaxChannels> out{};
    const std::size_t times = BlockWordTimes(view, mode);
    for (std::size_t t = 0; t < times;) {
        const std::size_t n =
            std::min<std::size_t>(times - t, (CChunkQueues::kChunkBytes - run.fill) / 4);
        for (int c = 0; c < run.outputs; ++c)
            out[c] = run.Target(c);
        ConvertWordTimes(view, mode, t, n, std::span(out.data(), std::size_t(run.outputs)),
                         run.phase);
        t += n;
        if (!Advance(run, static_cast<std::uint32_t>(n * 4)))
            return false;
    }
    return true;
}

void CRendererFeeder::HandleDiscards(Run& run)
{
    for (int s = 0; s < 2; ++s) {
        if (!discard_[s].exchange(false))
            continue;
        queues_.ClearSlot(s);
        wake_.Set();  // as after any clear: a wait for room looks again
        // A slot in the middle of its track goes on; a feed slot that has
        // taken nothing yet gives way to the slot that refills.
        if (s == run.feed || !run.feedTaken) {
            run.feed = s;
            run.feedTaken = false;
            run.dsdToPcm.Reset();  // what follows does not continue what was dropped
            Fresh(run);
        }
    }
}

void CRendererFeeder::Body(int startSlot, int outputs, int transport, bool withoutLeadIn)
{
    RaiseCurrentThreadPriority();
    CBlockBuffer work;
    work.Reserve(kWorkBufferBytes);  // Pop grows it when this fails
    Run run;
    run.outputs = outputs;
    run.transport = transport;
    run.withoutLeadIn = withoutLeadIn;
    run.feed = startSlot;
    queues_.ClearSlot(run.feed);
    Fresh(run);
    while (!stop_.IsSet()) {
        DecodedBlock block{};
        block.slot = run.feed;
        const QueueResult result = pop_(block, work);
        if (result != QueueResult::Done) {
            HandleDiscards(run);
            // A push, a discard request or the stop wakes it; the queue is
            // asked again first, so a wake that came meanwhile is not lost.
            wake_.Wait();
            continue;
        }
        if (block.bytes == 0 || block.data == nullptr) {
            if (!Flush(run, run.feed, true))
                break;
            run.feed ^= 1;
            run.feedTaken = false;
            Fresh(run);
            continue;
        }
        if (block.leadIn && run.withoutLeadIn)
            continue;
        run.feedTaken = true;
        const BlockView view{{static_cast<const std::uint8_t*>(block.data), block.bytes},
                             block.sampleFormat,
                             block.channels};
        // The block says what it holds: the next track's blocks may come
        // before the player has prepared its slot.
        const WordMode mode = WordModeFor(FormatIsDsd(block.sampleFormat), transport);
        if (mode == WordMode::DsdToPcm) {
            if (!ConvertDsd(run, view, block.rate))
                break;
            continue;
        }
        run.dsdToPcm.Reset();  // PCM between: a later DSD track starts from silence
        if (!ConvertWords(run, view, mode))
            break;
    }
    queues_.Release(run.filling);
    dataArrived_();
    firstData_.Set();
}

}  // namespace velmar
