#include "output/BufferSwitchCopy.h"

#include <algorithm>
#include <cstring>

#include "output/AsioSampleSize.h"
#include "output/DopIdleFill.h"

namespace velmar {
namespace {

struct ChannelCopy {
    std::size_t filled = 0;
    bool ended = false;         // the current slot's end mark
    bool joined = false;        // went on into the other slot
    bool otherEnded = false;    // and reached its end mark too
    std::uint64_t samples = 0;  // since the join when joined
};

// One channel's half from the current slot and, across its end, the other.
ChannelCopy CopyChannelHalf(const CopyRequest& request, const CopyChannel& channel,
                            std::size_t bytes, int c, const std::array<bool, 2>& dry,
                            SlotRings& rings, CChunkPool& pool, std::uint8_t silence)
{
    ChannelCopy copy;
    int s = request.current;
    while (copy.filled < bytes) {
        CChunkRing& q = rings[s][c];
        if (q.hasBegun) {
            const std::uint32_t left = q.begun.bytes - std::min(q.readPos, q.begun.bytes);
            const std::size_t n = std::min<std::size_t>(bytes - copy.filled, left);
            if (n > 0 && q.begun.data)
                std::memcpy(channel.buffer + copy.filled, q.begun.data + q.readPos, n);
            else if (n > 0)
                std::memset(channel.buffer + copy.filled, silence, n);
            q.readPos += static_cast<std::uint32_t>(n);
            copy.filled += n;
            copy.samples += AsioSamplesOfBytes(channel.type, n);
            if (q.readPos >= q.begun.bytes) {
                pool.Give(q.begun.data);
                q.begun = {};
                q.hasBegun = false;
                q.readPos = 0;
            }
            continue;
        }
        if (dry[s] || q.Empty())
            break;
        const RenderChunk next = q.PopFront();
        if (next.IsEnd()) {
            if (s != request.current) {
                // No third slot to go on into: the joined track ends as a stop.
                copy.otherEnded = true;
                break;
            }
            copy.ended = true;
            // Only into data that are there: a join into an empty ring would
            // leave a hole inside a gapless stream.
            if (request.joinable && !dry[s ^ 1]) {
                s ^= 1;
                copy.joined = true;
                copy.samples = 0;
                continue;
            }
            break;
        }
        q.begun = next;
        q.hasBegun = true;
        q.readPos = 0;
    }
    return copy;
}

void GiveBackSlot(std::array<CChunkRing, kRenderMaxChannels>& slot, CChunkPool& pool)
{
    for (CChunkRing& q : slot) {
        while (!q.Empty())
            pool.Give(q.PopFront().data);
    }
}

void FillDopTails(const CopyRequest& request, int outputs, const CopyResult& result,
                  DopTailState& dop)
{
    // Before the first word of a start the device keeps its plain silence.
    if (!dop.run && std::all_of(result.filled.begin(), result.filled.end(),
                                [](std::size_t n) { return n == 0; }))
        return;
    dop.run = true;
    bool next = dop.nextSecond;
    for (int c = 0; c < outputs; ++c) {
        const CopyChannel& channel = request.channels[std::size_t(c)];
        if (channel.buffer == nullptr || !CarriesData(channel.type))
            continue;
        next = FillDopIdle({channel.buffer, AsioBufferHalfBytes(channel.type, request.frames)},
                           result.filled[std::size_t(c)], dop.nextSecond);
    }
    dop.nextSecond = next;
}

}  // namespace

CopyResult CopyBufferHalf(const CopyRequest& request, SlotRings& rings, CChunkPool& pool,
                          DopTailState& dop)
{
    CopyResult result;
    const int outputs = static_cast<int>(
        std::min<std::size_t>(request.channels.size(), std::size_t{kRenderMaxChannels}));
    const std::uint8_t silence = SilenceByte(request.currentMode);
    std::array<bool, 2> dry{};
    for (int c = 0; c < outputs; ++c) {
        if (!CarriesData(request.channels[std::size_t(c)].type))
            continue;
        for (int s = 0; s < 2; ++s)
            dry[s] = dry[s] || rings[s][c].Empty();
    }
    // The last channel counts the samples and says where the slots end.
    const int counting = outputs - 1;
    for (int c = 0; c < outputs; ++c) {
        const CopyChannel& channel = request.channels[std::size_t(c)];
        const std::size_t bytes = AsioBufferHalfBytes(channel.type, request.frames);
        if (channel.buffer == nullptr || bytes == 0)
            continue;
        if (!CarriesData(channel.type)) {
            std::memset(channel.buffer, 0, bytes);
            continue;
        }
        if (request.currentEnding) {
            std::memset(channel.buffer, silence, bytes);
            continue;
        }
        const ChannelCopy copy =
            CopyChannelHalf(request, channel, bytes, c, dry, rings, pool, silence);
        // Silence only where no data went: a second pass over the half otherwise.
        std::memset(channel.buffer + copy.filled, silence, bytes - copy.filled);
        result.filled[std::size_t(c)] = copy.filled;
        if (c == counting) {
            result.slotEnded = copy.ended;
            result.joined = copy.joined;
            result.joinedEnded = copy.otherEnded;
            result.samples = copy.samples;
        }
    }
    if ((result.joined ? request.otherMode : request.currentMode) == WordMode::DsdOverPcm)
        FillDopTails(request, outputs, result, dop);
    if (result.slotEnded)
        GiveBackSlot(rings[request.current], pool);
    if (result.joinedEnded)
        GiveBackSlot(rings[request.current ^ 1], pool);
    return result;
}

}  // namespace velmar
