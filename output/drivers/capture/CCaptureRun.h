#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/AsioTypes.h"
#include "output/drivers/CDevicePosition.h"
#include "output/drivers/capture/CCaptureRing.h"
#include "output/drivers/capture/CaptureFormat.h"
#include "platform/CEvent.h"
#include "platform/PageMemory.h"

namespace velmar {

// The device buffers of a capture driver: two halves per channel in use.
struct CCaptureBuffers {
    CaptureKind kind = CaptureKind::Pcm;
    AsioLong frames = 0;             // samples per buffer half
    std::size_t halfBytes = 0;       // bytes of one half of one channel
    std::vector<AsioLong> channels;  // channel numbers in file order
    CPageBuffer memory;

    std::uint8_t* Half(std::size_t channelIndex, int half)
    {
        return memory.Data() + (channelIndex * 2 + static_cast<std::size_t>(half)) * halfBytes;
    }
};

inline constexpr std::uint64_t kNoMusicEnd = ~std::uint64_t{0};

struct CaptureRunSetup {
    std::filesystem::path folder;
    std::shared_ptr<CCaptureBuffers> buffers;
    ASIOCallbacks* callbacks = nullptr;
    bool useTimeInfo = false;
    double rate = 44100;
    double pace = 1.0;  // 0: as fast as the host and the disk go
    // With pace 0: before each buffer switch, wait until the host has the
    // next half ready (the host answers kVelmarNextHalfReady).
    bool dataPaced = false;
    std::shared_ptr<CDevicePosition> position;
    // WAV data beyond this many bytes make the file RF64; 0: when the 32-bit
    // sizes run out.
    std::uint64_t rf64Above = 0;
    // The music, in host samples from the run's first: only these are
    // written (an unpaced capture renders just the tracks).
    std::uint64_t musicFirst = 0;
    std::uint64_t musicEnd = kNoMusicEnd;
};

// One run of a capture driver from start to stop: the callback thread that
// asks the host for each buffer half and hands the bytes on, and the writer
// thread that puts them into the run's file. The callback thread keeps the run
// alive, so a driver destroyed from inside its own callback is safe.
class CCaptureRun : public std::enable_shared_from_this<CCaptureRun> {
public:
    // Creates the run's file and starts both threads; nullptr with a reason when
    // the file cannot be made.
    static std::shared_ptr<CCaptureRun> Start(CaptureRunSetup setup, std::string& error);
    ~CCaptureRun();
    CCaptureRun(const CCaptureRun&) = delete;
    CCaptureRun& operator=(const CCaptureRun&) = delete;

    // Any thread; the run ends after the buffer switch in progress.
    void RequestStop();
    bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
    bool OnCallbackThread() const;
    // Waits until the file is complete and the log written.
    void WaitEnded() { ended_.Wait(); }
    bool Ended() { return ended_.IsSet(); }
    // After WaitEnded, from another thread than the callback thread.
    void Join();
    // Lets the callback thread finish on its own (the driver goes away in it);
    // the line is logged after the run's last one.
    void Detach(std::string closingLine);

    const std::string& FileName() const { return fileName_; }
    // Why the run failed; empty while it has not.
    std::string Error();
    // Any thread: the samples to write, from the run's first (see
    // CaptureRunSetup). Frames the host has already been handed keep the
    // start they had; a lower end shortens the file when the run ends.
    void SetMusicRange(std::uint64_t first, std::uint64_t end);

private:
    explicit CCaptureRun(CaptureRunSetup setup);
    bool OpenFile(std::string& error);
    void CallbackBody();
    void WriterBody();
    void Finish();
    void Fail(const std::string& reason);
    void AskHost(int half, std::uint64_t samples, std::uint64_t nanos);
    // False when a stop ended the wait.
    bool WaitForHostData();
    static void WakeForData(void* context);
    // Writer thread: the header's sizes for what is on disk so far.
    bool RefreshHeader();
    std::uint64_t FrameBytes() const;

    CaptureRunSetup setup_;
    CaptureKind kind_;
    unsigned channels_;
    std::uint32_t fileRate_;
    std::string fileName_;
    int fd_ = -1;
    std::uint64_t dataBytes_ = 0;    // writer thread only until it ends
    std::uint64_t headerBytes_ = 0;  // the data size the header tells, writer thread only
    std::uint64_t rf64Above_ = 0;
    std::atomic<std::uint64_t> musicFirst_{0};
    std::atomic<std::uint64_t> musicEnd_{kNoMusicEnd};
    // Callback thread: the run's sample at the first unit put in the file.
    std::uint64_t firstPut_ = kNoMusicEnd;
    std::unique_ptr<CCaptureRing> ring_;

    std::atomic<bool> stop_{false};
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> arrivals_{0};  // the host's calls of the waiter
    VelmarDataWaiter waiter_{&CCaptureRun::WakeForData, this};
    std::mutex errorMutex_;
    std::string error_;
    std::string closingLine_;
    std::thread callbackThread_;
    std::thread writerThread_;
    std::atomic<std::thread::id> callbackThreadId_{};
    CEvent ended_{true, false};
};

}  // namespace velmar
