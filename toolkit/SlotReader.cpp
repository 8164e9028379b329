#include "toolkit/SlotReader.h"

#include <algorithm>
#include <chrono>

#include "core/AppErrorManager.h"
#include "core/EngineStrings.h"
#include "core/ErrorTexts.h"
#include "core/SampleFormat.h"
#include "core/TkCallback.h"
#include "platform/MemoryStatus.h"
#include "platform/PageMemory.h"
#include "sources/CMusicData.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/CMusicDataAnalyze.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/ExpandToRamLimits.h"
#include "toolkit/LeadInSilence.h"

namespace velmar {

std::atomic<bool>& LeadInPending()
{
    static std::atomic<bool> pending{false};
    return pending;
}

namespace {

std::mutex g_meminfoLock;
std::string g_meminfoPath = "/proc/meminfo";

}  // namespace

std::string MemInfoPath()
{
    std::lock_guard lock(g_meminfoLock);
    return g_meminfoPath;
}

void SetMemInfoPath(std::string path)
{
    std::lock_guard lock(g_meminfoLock);
    // An empty path goes back to the default file.
    g_meminfoPath = path.empty() ? "/proc/meminfo" : std::move(path);
}

bool FitsInMemoryNow(std::uint64_t bytes)
{
    const std::optional<MemoryStatus> m = ReadMemoryStatus(MemInfoPath());
    return !m || !TrackTooLargeForMemory(std::max<std::uint64_t>(bytes, 1), *m);
}

namespace {

// The player waits on its command queue for this flag: it is woken after the store.
void SignalDataReady(const SlotReaderTask& task)
{
    task.shared->dataReady = 1;
    if (task.player)
        task.player->Wake();
}

bool LowOnMemory(const SlotReaderTask& task)
{
    // A status that cannot be read counts as enough memory, so the reader goes on.
    const std::optional<MemoryStatus> m = ReadMemoryStatus(task.meminfoPath);
    return m && MemoryRunningLow(*m);
}

// A reader ahead of the playing track, low on memory: waits while blocks are
// queued (each one played gives its memory back); false when memory stays low
// with nothing left to play, or at the stop.
bool WaitForMemory(const SlotReaderTask& task)
{
    while (LowOnMemory(task)) {
        if (task.stop->IsSet())
            return false;
        std::uint32_t queued = 0;
        for (std::int32_t s = 0; s < 2; ++s) {
            std::uint32_t count = 0;
            task.queue->CountSlot(s, count);
            queued += count;
        }
        if (queued == 0)
            return false;
        task.queue->WaitForRoom();
    }
    return !task.stop->IsSet();
}

// Pushes a data block, waiting while the queue is full; the last answer.
QueueResult PushWaiting(const SlotReaderTask& task, const DecodedBlock& block, std::uint32_t limit)
{
    for (;;) {
        const QueueResult answer = task.queue->Push(&block, limit);
        if (answer != QueueResult::Full)
            return answer;
        SignalDataReady(task);
        // A block leaving the queue or the stop (which wakes this wait too).
        if (task.stop->IsSet())
            return answer;
        task.queue->WaitForRoom();
        if (task.stop->IsSet())
            return answer;
    }
}

}  // namespace

void RunSlotReader(const SlotReaderTask& task)
{
    if (!task.source || !task.queue || !task.stop || !task.shared) {
        if (task.shared)
            SignalDataReady(task);  // nobody may wait for this reader in vain
        return;
    }
    const std::int32_t s = task.slot;
    const WAVEFORMATEX format = task.source->Format();
    const bool dsd = task.source->GetDsdFlag() != 0;
    DecodedBlock description{};
    description.sampleFormat = SampleFormatCodeFor(format, dsd);
    description.channels = format.nChannels;
    description.rate = format.nSamplesPerSec;
    description.slot = s;

    // Expand to RAM starts each play request with an empty store; a track
    // read ahead goes after the playing one.
    if (task.expandToRam && !task.ahead)
        task.queue->Clear();
    else
        task.queue->ClearSlot(s);
    const bool showLoading = task.expandToRam && !task.ahead;

    // The player's stop wakes this wait too.
    if (!task.shared->readerTurn.Acquire(*task.stop))
        return;
    struct TurnHeld {
        CReaderTurn& turn;
        ~TurnHeld() { turn.Release(); }
    } held{task.shared->readerTurn};

    const std::uint64_t total = std::max<std::uint64_t>(task.source->ByteCount(), 1);
    SourceResult readResult = SourceResult::Ok;
    QueueResult queueAnswer = QueueResult::Done;
    std::uint64_t readBytes = 0;
    std::int32_t lastPercent = 1;
    bool outOfMemory = false;
    bool firstPushed = false;

    if (showLoading) {
        TkNotifyPlayState(kPlayStateLoading, 1);
        if (const std::optional<MemoryStatus> m = ReadMemoryStatus(task.meminfoPath))
            outOfMemory = TrackTooLargeForMemory(total, *m);
    }

    while (!outOfMemory && !task.stop->IsSet()) {
        if (task.expandToRam && (task.ahead ? !WaitForMemory(task) : LowOnMemory(task))) {
            outOfMemory = !task.stop->IsSet();
            break;
        }
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        readResult = task.source->ReadBlock(&buffer, &bytes);
        if (showLoading) {
            readBytes += bytes;
            const auto percent =
                static_cast<std::int32_t>(std::min<std::uint64_t>(readBytes * 100 / total, 100));
            if (percent != lastPercent && percent > 1) {
                lastPercent = percent;
                TkNotifyPlayState(kPlayStateLoading, percent);
            }
        }
        bool goOn = false;
        if ((readResult == SourceResult::Ok || readResult == SourceResult::EndOfData) &&
            buffer != nullptr && bytes != 0) {
            if (LeadInPending().load()) {
                const double seconds =
                    task.leadInSeconds ? task.leadInSeconds() : kDefaultLeadInSeconds;
                const std::uint64_t silence = LeadInBytes(
                    description.sampleFormat, description.channels, description.rate, seconds);
                if (silence > 0xFFFFFFFFu) {
                    outOfMemory = true;
                } else if (silence != 0) {
                    CPageBuffer block(static_cast<std::size_t>(silence));
                    if (!block.Valid()) {
                        outOfMemory = true;
                    } else {
                        std::fill(block.Bytes().begin(), block.Bytes().end(),
                                  SilenceByte(description.sampleFormat));
                        DecodedBlock lead = description;
                        lead.data = block.Data();
                        lead.bytes = static_cast<std::uint32_t>(silence);
                        lead.leadIn = true;
                        queueAnswer = task.queue->Push(&lead, 0);
                    }
                }
                LeadInPending() = false;
            }
            if (!outOfMemory && queueAnswer == QueueResult::Done) {
                DecodedBlock data = description;
                data.data = buffer;
                data.bytes = bytes;
                const std::uint32_t limit =
                    std::max<std::uint32_t>(task.queue->GetCapacity(), 4) - 4;
                queueAnswer = PushWaiting(task, data, limit);
                goOn = queueAnswer == QueueResult::Done && !task.stop->IsSet();
                // The player may open the device while the queue fills: the
                // renderer holds the start until it has what the device
                // takes at once. Expand to RAM plays only a track held whole.
                if (goOn && !task.expandToRam && !firstPushed) {
                    firstPushed = true;
                    SignalDataReady(task);
                }
            }
        }
        if (buffer != nullptr)
            task.source->FreeBuffer(buffer);  // the queue holds its own copy
        if (outOfMemory)
            break;
        if (!goOn) {
            DecodedBlock end = description;
            task.queue->Push(&end, 0);
            break;
        }
    }
    if (outOfMemory)
        readResult = SourceResult::NoMemory;
    // Read through to its end: one line for whatever the reading met.
    if (readResult == SourceResult::EndOfData && !task.stop->IsSet()) {
        TrackDamage damage;
        if (task.source->GetDamage(&damage))
            AppErrorManager().ReportNotice(DamageText(damage, task.source->Track().path));
    }

    if (queueAnswer == QueueResult::NoMemory || readResult == SourceResult::NoMemory) {
        task.queue->ClearSlot(s);
        task.player->Post(cmd::Stop{cmd::StopBy::Reader, task.generation});
        AppMessageBox().ShowOk(std::u16string(EngineString(kStrNotEnoughMemory)));
    } else if (((queueAnswer != QueueResult::Done && queueAnswer != QueueResult::Full) ||
                (readResult != SourceResult::Ok && readResult != SourceResult::EndOfData)) &&
               s == task.shared->currentSlot.load()) {
        task.player->Post(cmd::Next{false, task.generation});
    }
    if (showLoading)
        TkNotifyPlayState(kPlayStateLoading, 100);
    SignalDataReady(task);
}

}  // namespace velmar
