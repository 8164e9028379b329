/*
 * Captures one run with two threads: the callback thread asks the host for a buffer half,
 * interleaves it and puts the music's bytes into a ring, and the writer thread moves them from the
 * ring to the file. Start creates the file with a header for zero bytes before either thread runs.
 * A stop request or a failure ends the callback loop, which then closes the ring, joins the
 * writer, trims the data, writes the final header and signals the end. The first failure of either
 * thread is kept as the run's error.
 */
#include "output/drivers/capture/CCaptureRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "output/IAsioDriver.h"
#include "output/drivers/capture/CaptureLog.h"
#include "platform/Clock.h"

namespace velmar {
namespace {

constexpr std::size_t kMaxWriteBytes = 4u << 20;
constexpr std::size_t kMaxRingBytes = 256u << 20;
// Behind by this many buffers, a paced run drops its schedule and starts anew,
// as a sound card would after an underrun.
constexpr double kResyncBuffers = 4;
// A run paced by the data asks the host again after this long even without a
// call of its waiter; each question also tells the host the device is alive.
constexpr auto kDataPoll = std::chrono::milliseconds(100);
// The header follows the data at least this often, so that a killed process
// leaves a readable file.
constexpr auto kHeaderRefresh = std::chrono::milliseconds(500);

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Writes everything, at the file position (at < 0) or at offset `at`, or
// answers the errno that stopped it; done tells how much went out.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t& done, off_t at = -1)
{
    done = 0;
    while (done < size) {
        const ssize_t n =
            at < 0 ? ::write(fd, data + done, size - done)
                   : ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Nothing written and no error would loop for ever, so it counts as a full disk.
        if (n == 0)
            return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Given an offset, pwrite leaves the file position alone, so the writer can renew the header and
// its next write still lands after the data.
int PwriteAll(int fd, const std::vector<std::uint8_t>& bytes, off_t at)
{
    std::size_t done = 0;
    return WriteAll(fd, bytes.data(), bytes.size(), done, at);
}

unsigned HighestCaptureNumber(const std::filesystem::path& folder)
{
    unsigned highest = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(dir))
        highest = std::max(highest, CaptureFileNumber(entry->d_name));
    ::closedir(dir);
    return highest;
}

// One mutex for all runs of the process, so that finding the highest number and creating the next
// file happen as one step.
std::mutex& NumberingMutex()
{
    static std::mutex mutex;
    return mutex;
}

void TryRealTimePriority()
{
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO));
    // Refused without the privilege; the thread then runs at normal priority.
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

// The other members are initialised from setup_, as the parameter is already moved from; this
// relies on setup_ being declared first and channels_ before rf64Above_.
CCaptureRun::CCaptureRun(CaptureRunSetup setup)
    : setup_(std::move(setup)),
      kind_(setup_.buffers->kind),
      channels_(static_cast<unsigned>(setup_.buffers->channels.size())),
      fileRate_(static_cast<std::uint32_t>(std::llround(setup_.rate))),
      rf64Above_(setup_.rf64Above != 0 ? setup_.rf64Above : WavPlainDataLimit(channels_)),
      musicFirst_(setup_.musicFirst),
      musicEnd_(setup_.musicEnd)
{
}

CCaptureRun::~CCaptureRun()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint64_t CCaptureRun::FrameBytes() const
{
    return std::uint64_t{channels_} * CaptureUnitBytes(kind_);
}

std::shared_ptr<CCaptureRun> CCaptureRun::Start(CaptureRunSetup setup, std::string& error)
{
    std::shared_ptr<CCaptureRun> run(new CCaptureRun(std::move(setup)));
    if (!run->OpenFile(error))
        return nullptr;

    // Room for about two seconds, so a slow moment of the disk goes unnoticed.
    const std::size_t bufferBytes = run->setup_.buffers->halfBytes * run->channels_;
    const double perSecond = run->setup_.rate / std::max<AsioLong>(1, run->setup_.buffers->frames) *
                             static_cast<double>(bufferBytes);
    // Stereo 32-bit buffers of 441 frames at 44100 Hz hold 3528 bytes and come 100 times a second,
    // so 705600 bytes are asked for. Four buffers are the least, even beyond the cap, so huge
    // buffers still fit.
    std::size_t capacity = static_cast<std::size_t>(std::min(2 * perSecond, double(kMaxRingBytes)));
    capacity = std::max(capacity, 4 * bufferBytes);
    run->ring_ = std::make_unique<CCaptureRing>(capacity);
    if (!run->ring_->Valid()) {
        error = "no memory for the capture ring";
        ::close(run->fd_);
        run->fd_ = -1;
        std::filesystem::remove(run->setup_.folder / run->fileName_);
        return nullptr;
    }

    AppendCaptureLog(run->setup_.folder, "start " + run->fileName_);
    run->setup_.position->Begin(MonotonicNanos());
    // The writer may hold a bare pointer because the callback thread, which owns a reference,
    // joins it in Finish. It starts first, so that writerThread_ is set by then.
    run->writerThread_ = std::thread([raw = run.get()] { raw->WriterBody(); });
    run->callbackThread_ = std::thread([self = run] { self->CallbackBody(); });
    return run;
}

bool CCaptureRun::OpenFile(std::string& error)
{
    std::lock_guard lock(NumberingMutex());
    unsigned number = HighestCaptureNumber(setup_.folder) + 1;
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        const std::string name = CaptureFileName(number, kind_, fileRate_);
        const std::filesystem::path path = setup_.folder / name;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno == EEXIST)
            continue;  // another process took the number
        if (fd_ < 0) {
            error = "cannot create " + path.string() + ": " + ErrnoText(errno);
            return false;
        }
        fileName_ = name;
        // The header keeps its length for a given kind and channel count, so later ones overwrite
        // this one in place.
        const std::vector<std::uint8_t> header =
            CaptureHeader(kind_, channels_, fileRate_, 0, rf64Above_);
        std::size_t done = 0;
        if (const int e = WriteAll(fd_, header.data(), header.size(), done); e != 0) {
            error = "cannot write " + path.string() + ": " + ErrnoText(e);
            ::close(fd_);
            fd_ = -1;
            ::unlink(path.c_str());
            return false;
        }
        return true;
    }
    error = "no free capture file number in " + setup_.folder.string();
    return false;
}

void CCaptureRun::RequestStop()
{
    // The flag is set under the lock so that a waiter cannot check it, miss the change and then
    // sleep through the notification.
    std::lock_guard lock(waitMutex_);
    stop_.store(true, std::memory_order_release);
    wake_.notify_all();
}

bool CCaptureRun::OnCallbackThread() const
{
    // Until the callback thread has stored its id, the default value here matches no running
    // thread.
    return callbackThreadId_.load() == std::this_thread::get_id();
}

void CCaptureRun::Join()
{
    if (callbackThread_.joinable() && callbackThread_.get_id() != std::this_thread::get_id())
        callbackThread_.join();
}

void CCaptureRun::Detach(std::string closingLine)
{
    {
        std::lock_guard lock(errorMutex_);
        closingLine_ = std::move(closingLine);
    }
    // The last reference may go on the callback thread itself, and destroying a std::thread that
    // is still joinable would end the process.
    if (callbackThread_.joinable())
        callbackThread_.detach();
}

std::string CCaptureRun::Error()
{
    std::lock_guard lock(errorMutex_);
    return error_;
}

void CCaptureRun::SetMusicRange(std::uint64_t first, std::uint64_t end)
{
    musicFirst_.store(first);
    musicEnd_.store(end);
}

void CCaptureRun::Fail(const std::string& reason)
{
    std::lock_guard lock(errorMutex_);
    if (error_.empty())
        error_ = reason;
}

void CCaptureRun::AskHost(int half, std::uint64_t samples, std::uint64_t nanos)
{
    AsioDriverBase::SwitchBuffer(setup_.callbacks, setup_.useTimeInfo, half, samples, nanos,
                                 setup_.rate);
}

void CCaptureRun::WakeForData(void* context)
{
    auto* run = static_cast<CCaptureRun*>(context);
    std::lock_guard lock(run->waitMutex_);
    run->arrivals_.fetch_add(1);
    run->wake_.notify_all();
}

bool CCaptureRun::WaitForHostData()
{
    ASIOCallbacks* callbacks = setup_.callbacks;
    for (;;) {
        // Read before the question: if the host calls the waiter between its answer of not ready
        // and the wait, the count has moved on (from 5 to 6, say) and the loop asks again at once
        // instead of sleeping.
        const std::uint64_t seen = arrivals_.load();
        if (callbacks->asioMessage(kVelmarNextHalfReady, kVelmarAskHalf, &waiter_, nullptr) != 0)
            return !StopRequested();
        std::unique_lock lock(waitMutex_);
        wake_.wait_for(lock, kDataPoll,
                       [&] { return StopRequested() || arrivals_.load() != seen; });
        if (StopRequested())
            return false;
    }
}

void CCaptureRun::CallbackBody()
{
    callbackThreadId_.store(std::this_thread::get_id());
    const bool paced = setup_.pace > 0;
    if (paced)
        TryRealTimePriority();

    CCaptureBuffers& buffers = *setup_.buffers;
    const auto frames = static_cast<std::uint64_t>(buffers.frames);
    // 480 frames at 48000 Hz give 10 ms at pace 1 and 5 ms at pace 2. The floor only keeps the
    // division defined for pace 0, where the period is not used.
    const double periodNs =
        static_cast<double>(frames) * 1e9 / (setup_.rate * std::max(setup_.pace, 1e-9));
    std::vector<std::uint8_t> interleaved(buffers.halfBytes * channels_);
    std::vector<const std::uint8_t*> halves(channels_);
    const std::size_t units = buffers.halfBytes / CaptureUnitBytes(kind_);

    std::uint64_t startNs = MonotonicNanos();
    std::uint64_t scheduleBase = 0;  // buffers counted from startNs
    std::uint64_t count = 0;
    int half = 0;
    while (!StopRequested()) {
        if (paced) {
            // Counted from the base rather than added up buffer by buffer, so rounding errors do
            // not build up into drift.
            const auto due = startNs + static_cast<std::uint64_t>(
                                           static_cast<double>(count - scheduleBase) * periodNs);
            const std::uint64_t now = MonotonicNanos();
            // Up to four periods late, the loop calls the host without waiting until it has caught
            // up; later than that, the backlog is dropped and due times start from now.
            if (static_cast<double>(now) > static_cast<double>(due) + kResyncBuffers * periodNs) {
                startNs = now;
                scheduleBase = count;
            } else if (now < due) {
                std::unique_lock lock(waitMutex_);
                const auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::nanoseconds(due - now);
                if (wake_.wait_until(lock, deadline, [this] { return StopRequested(); }))
                    break;
            }
        }
        if (setup_.dataPaced && !WaitForHostData())
            break;
        const std::uint64_t nowNs = MonotonicNanos();
        setup_.position->Publish(count * frames, nowNs);
        AskHost(half, count * frames, nowNs);

        // What the host put into the half is kept even when it asked to stop meanwhile.
        for (unsigned c = 0; c < channels_; ++c)
            halves[c] = buffers.Half(c, half);
        InterleaveUnits(halves, CaptureUnitBytes(kind_), units, interleaved);
        // The range is read after the buffer switch, so one set by the host during the switch
        // already holds for this half.
        const UnitRange music = MusicUnits(count * frames, units, CaptureUnitSamples(kind_),
                                           musicFirst_.load(), musicEnd_.load());
        // Finish measures the end from here. With a start of 1000 and PCM halves of 512 samples,
        // the second half begins at 512 and skips 488 units, which gives 1000.
        if (music.count > 0 && firstPut_ == kNoMusicEnd)
            firstPut_ = count * frames + std::uint64_t{music.first} * CaptureUnitSamples(kind_);
        const std::size_t unitBytes = CaptureUnitBytes(kind_) * channels_;
        const std::span<const std::uint8_t> put(interleaved.data() + music.first * unitBytes,
                                                music.count * unitBytes);
        if (put.empty()) {
            // Nothing of the music in this half.
        } else if (paced) {
            // A paced run must not wait for the disk, as a device clock would not, so a full ring
            // is a failure; an unpaced one waits for room.
            if (!ring_->TryPut(put)) {
                Fail("the disk cannot keep up with the capture");
                break;
            }
        } else if (!ring_->Put(put)) {
            break;  // the writer failed and said why
        }
        if (ring_->Abandoned())
            break;
        ++count;
        half ^= 1;
    }
    // The host was given the address of a member of this run, so it must let go of it before the
    // run can be destroyed.
    if (setup_.dataPaced)
        setup_.callbacks->asioMessage(kVelmarNextHalfReady, kVelmarForgetWaiter, &waiter_, nullptr);
    setup_.position->End();
    // A failure the host did not ask for: told at once, the way a device that
    // needs a reset is, so the host stops without waiting for its watchdog;
    // getErrorMessage then gives the reason.
    if (!StopRequested() && !Error().empty() && setup_.callbacks->asioMessage != nullptr)
        setup_.callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    Finish();
}

void CCaptureRun::WriterBody()
{
    auto refreshed = std::chrono::steady_clock::now();
    for (;;) {
        const std::span<const std::uint8_t> ready = ring_->WaitReadableFor(kHeaderRefresh);
        if (std::chrono::steady_clock::now() - refreshed >= kHeaderRefresh) {
            refreshed = std::chrono::steady_clock::now();
            if (!RefreshHeader())
                break;
        }
        if (ready.empty()) {
            if (ring_->Finished())
                break;
            continue;
        }
        const std::size_t take = std::min(ready.size(), kMaxWriteBytes);
        std::size_t done = 0;
        const int error = WriteAll(fd_, ready.data(), take, done);
        // Bytes written before an error count too: Finish needs the true size to cut off a broken
        // frame.
        dataBytes_ += done;
        ring_->Consume(done);
        if (error != 0) {
            Fail("cannot write " + fileName_ + ": " + ErrnoText(error));
            ring_->Abandon();
            break;
        }
    }
}

bool CCaptureRun::RefreshHeader()
{
    // Whole frames only, and an even DSD chunk, which then needs no pad byte.
    const std::uint64_t frameBytes = FrameBytes();
    // With 8-byte frames, 1003 bytes are told as 1000. Three DSD channels with 15 bytes are told
    // as 12, since 15 is odd.
    std::uint64_t whole = dataBytes_ / frameBytes * frameBytes;
    if (kind_ == CaptureKind::Dsd && whole % 2 != 0)
        whole -= frameBytes;
    if (whole == headerBytes_)
        return true;
    if (const int e =
            PwriteAll(fd_, CaptureHeader(kind_, channels_, fileRate_, whole, rf64Above_), 0);
        e != 0) {
        Fail("cannot update the header of " + fileName_ + ": " + ErrnoText(e));
        ring_->Abandon();
        return false;
    }
    headerBytes_ = whole;
    return true;
}

void CCaptureRun::Finish()
{
    // Closing lets the writer drain what is left and end; once it is joined, its counters and the
    // file belong to this thread.
    ring_->Close();
    if (writerThread_.joinable())
        writerThread_.join();

    // Only whole frames count; a frame cut by a full disk is taken off again.
    const std::uint64_t frameBytes = FrameBytes();
    const off_t headerBytes = static_cast<off_t>(CaptureHeaderBytes(kind_, channels_));
    std::uint64_t whole = dataBytes_ / frameBytes * frameBytes;
    // An end told after its frames went out: what lies beyond is cut off.
    const std::uint64_t end = musicEnd_.load();
    if (end != kNoMusicEnd) {
        const unsigned perUnit = CaptureUnitSamples(kind_);
        // A partly used unit is kept whole: with eight samples per unit, an end of 20 gives three
        // units.
        const std::uint64_t endUnit = end / perUnit + (end % perUnit != 0 ? 1 : 0);
        const std::uint64_t firstUnit = firstPut_ == kNoMusicEnd ? endUnit : firstPut_ / perUnit;
        // A PCM end of 5000 and a first sample of 1000 keep 4000 frames, 32000 bytes in stereo; if
        // nothing was put, nothing is kept.
        const std::uint64_t keep = endUnit > firstUnit ? (endUnit - firstUnit) * frameBytes : 0;
        whole = std::min(whole, keep);
    }
    if (whole != dataBytes_ && ::ftruncate(fd_, headerBytes + static_cast<off_t>(whole)) != 0)
        Fail("cannot shorten " + fileName_ + ": " + ErrnoText(errno));
    // A DSDIFF chunk of odd length is followed by a pad byte that its size leaves out. This needs
    // an odd channel count, so taking off one frame makes the length even.
    if (kind_ == CaptureKind::Dsd && whole % 2 != 0) {
        const std::vector<std::uint8_t> pad{0};
        if (PwriteAll(fd_, pad, headerBytes + static_cast<off_t>(whole)) != 0) {
            // No room for the pad byte: one frame fewer makes the chunk even.
            whole -= frameBytes;
            if (::ftruncate(fd_, headerBytes + static_cast<off_t>(whole)) != 0)
                Fail("cannot shorten " + fileName_ + ": " + ErrnoText(errno));
        }
    }
    dataBytes_ = whole;
    if (const int e =
            PwriteAll(fd_, CaptureHeader(kind_, channels_, fileRate_, whole, rf64Above_), 0);
        e != 0)
        Fail("cannot complete the header of " + fileName_ + ": " + ErrnoText(e));
    // close can report a write error that was held back, so its result counts.
    if (::close(fd_) != 0)
        Fail("cannot close " + fileName_ + ": " + ErrnoText(errno));
    fd_ = -1;

    // A DSD byte holds eight samples of one channel: 1000 stereo bytes are 4000 samples.
    const std::uint64_t frames =
        kind_ == CaptureKind::Pcm ? whole / frameBytes : whole / channels_ * 8;
    std::string error;
    {
        std::lock_guard lock(errorMutex_);
        error = error_;
    }
    if (!error.empty())
        AppendCaptureLog(setup_.folder, "error " + error);
    AppendCaptureLog(setup_.folder, "stop " + std::to_string(frames));
    // Set by Detach, which the callback thread itself called: no other writer.
    if (!closingLine_.empty())
        AppendCaptureLog(setup_.folder, closingLine_);
    // Set last, so that whoever returns from WaitEnded finds the file closed and the log written.
    ended_.Set();
}

}  // namespace velmar
