#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/PlayerCommand.h"
#include "platform/CEvent.h"
#include "toolkit/CReaderTurn.h"

namespace velmar {

class CDecodedDataQueue;
class CMusicDataAnalyze;

// What the player shares with all its reader threads.
struct ReaderShared {
    // Held by the reader that reads, so the next track is read only after the
    // current one is queued completely.
    CReaderTurn readerTurn;
    // Set when the queue was full or a track is read completely.
    std::atomic<std::int32_t> dataReady{0};
    // The slot the renderer plays; a read error there skips to the next track.
    std::atomic<std::int32_t> currentSlot{0};
};

// Set by every play request, cleared by the first reader that queues data after it.
std::atomic<bool>& LeadInPending();

// The memory status file the Expand to RAM checks read; tests point it at their own.
std::string MemInfoPath();
void SetMemInfoPath(std::string path);
// Whether a track of that many bytes may be read whole into memory now (true
// when the memory status cannot be read).
bool FitsInMemoryNow(std::uint64_t bytes);

// One reader thread's task: move the slot's blocks into the queue.
struct SlotReaderTask {
    std::int32_t slot = 0;
    std::shared_ptr<CMusicDataAnalyze> source;
    std::shared_ptr<CDecodedDataQueue> queue;
    std::shared_ptr<CEvent> stop;
    std::shared_ptr<ReaderShared> shared;
    bool expandToRam = false;
    // The track after the playing one, read while that plays: with Expand to
    // RAM it keeps the playing track's blocks, shows no loading, and waits
    // for them to be played when memory runs low.
    bool ahead = false;
    // Receives a stop when memory runs out, and a skip on a read error.
    std::shared_ptr<PlayerCommandQueue> player;
    // The playback generation its own posts carry.
    std::uint32_t generation = 0;
    // The configured device's lead-in seconds (asked only when one is due).
    std::function<double()> leadInSeconds;
    // Where the memory status is read from (MemInfoPath()).
    std::string meminfoPath = "/proc/meminfo";
};

// The body of a reader thread; returns when the slot is read, fails or is stopped.
void RunSlotReader(const SlotReaderTask& task);

}  // namespace velmar
