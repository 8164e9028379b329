#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include "core/CBlockBuffer.h"
#include "core/DecodedBlock.h"
#include "core/QueueResult.h"
#include "output/CChunkQueues.h"
#include "output/CDsdToPcmKernel.h"
#include "output/DeviceWordKernels.h"
#include "platform/CEvent.h"

namespace velmar {

// The feeder: a thread of its own that pops the player's decoded blocks slot
// by slot, converts them into device words and queues them in the chunk rings
// as whole chunks on every output channel at once, an end mark after each
// slot's last block. It runs ahead of the device up to the queues' limit and
// then waits for room. Start, Stop, the discard requests and the wakes are
// called from the player's thread (Wake from any thread).
class CRendererFeeder {
public:
    using PopFunction = std::function<QueueResult(DecodedBlock& block, CBlockBuffer& buffer)>;
    static constexpr std::size_t kWorkBufferBytes = 3072000;

    // slotDsd: whether each slot holds DSD, read on the feeder thread.
    // dataArrived: called on the feeder thread, holding no lock, after chunks
    // were queued.
    CRendererFeeder(CChunkQueues& queues, PopFunction pop,
                    const std::array<std::atomic<bool>, 2>& slotDsd,
                    std::function<void()> dataArrived);
    ~CRendererFeeder() { Stop(); }
    CRendererFeeder(const CRendererFeeder&) = delete;
    CRendererFeeder& operator=(const CRendererFeeder&) = delete;

    // Feeds from startSlot on into outputs channels, leaving out the lead-in
    // blocks when asked to (a device that renders only the music); false when
    // no thread could be made.
    bool Start(int startSlot, int outputs, int transport, bool withoutLeadIn = false);
    // Ends the thread and waits for it; nothing when none runs.
    void Stop();
    bool Started() const { return thread_.joinable(); }
    // A block was queued, or room was made.
    void Wake() { wake_.Set(); }
    // The feeder drops what it holds of the slot (the player changed its track).
    void RequestDiscard(int slot);
    // Waits until a start has its first chunks (or the feeder ended).
    void WaitFirstData(std::uint32_t timeoutMs) { firstData_.Wait(timeoutMs); }

private:
    // Working state of one run of the thread.
    struct Run;

    void Body(int startSlot, int outputs, int transport, bool withoutLeadIn);
    // Hands the filled chunks of every channel to the slot's rings at once, so
    // the channels stay aligned; waits for room first. False when the stop
    // ended the wait.
    bool Flush(Run& run, int slot, bool endMark);
    // The filling chunks go back and new ones are taken.
    void Fresh(Run& run);
    // Converts a DSD block to PCM words; false when the stop ended a wait.
    bool ConvertDsd(Run& run, const BlockView& view, std::uint32_t wordRate);
    // Converts a block word by word; false when the stop ended a wait.
    bool ConvertWords(Run& run, const BlockView& view, WordMode mode);
    // Feeds any filled words on once the chunks are full.
    bool Advance(Run& run, std::uint32_t bytes);
    void HandleDiscards(Run& run);

    CChunkQueues& queues_;
    const PopFunction pop_;
    const std::array<std::atomic<bool>, 2>& slotDsd_;
    const std::function<void()> dataArrived_;

    std::thread thread_;
    CEvent stop_{true, false};
    // A queued block, room in the rings, a discard request or the stop.
    CEvent wake_{false, false};
    // Set by a start, set again by the feeder's first chunks or its end.
    CEvent firstData_{true, false};
    std::array<std::atomic<bool>, 2> discard_{};
};

}  // namespace velmar
