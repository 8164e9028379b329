/*
 * Splits the pretend drive in two: a disc held by shared pointer, which a test keeps to change and
 * inspect, and a transport that takes the commands. ReadCommand notes overlapping calls, waits the
 * set time, then goes through Answer under the disc's lock to the table of contents or the sector
 * reader. Both return the number of bytes written, and 0 stands for every kind of failure. Sector
 * contents come from a formula, so a test can work out the bytes it expects without storing a
 * disc.
 */
#pragma once

// A CD drive of our own for the audio CD tests: it answers READ TOC and
// READ CD from a synthetic disc, the way a drive behind SG_IO does, and
// records what it was asked.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/CdromTransport.h"

namespace velmar::test {

struct SimTrack {
    std::uint32_t start;
    bool data = false;
};

struct SimDisc {
    // Drive state; a test changes it between calls.
    bool driveExists = true;
    // Without a disc the drive still opens, but each command returns 0.
    bool discPresent = true;
    std::vector<SimTrack> tracks;
    std::uint32_t leadOut = 0;
    std::int32_t failReadCommand = -1;  // index of the READ CD command to fail, -1 none
    // Slept before the lock is taken, so a longer time makes overlapping commands easier to catch.
    std::chrono::microseconds commandTime{0};

    // What the drive saw.
    std::mutex lock;
    // Well-formed READ CD commands only, including those that then fail on purpose or by their
    // range.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;  // start, sectors
    std::vector<std::u16string> opens;
    int closes = 0;
    std::vector<std::uint32_t> speeds;
    int tocReads = 0;
    int readCommands = 0;
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};

    // Byte k of sector s as the disc holds it.
    static std::uint8_t Byte(std::uint32_t sector, std::uint32_t k)
    {
        // The k >> 8 term is needed because k * 7 repeats every 256 bytes: in sector 1, byte 0 is
        // 131 and byte 256 is 132 instead of 131 again.
        return static_cast<std::uint8_t>((sector * 131u + k * 7u + (k >> 8)) & 0xFF);
    }

    // n audio tracks of the given sector lengths, starting at sector 0.
    static std::shared_ptr<SimDisc> Audio(const std::vector<std::uint32_t>& lengths)
    {
        auto disc = std::make_shared<SimDisc>();
        std::uint32_t at = 0;
        for (std::uint32_t length : lengths) {
            disc->tracks.push_back({at, false});
            at += length;
        }
        // Lengths 10 and 20 give starts 0 and 10 and a lead-out at 30, the first sector past the
        // disc.
        disc->leadOut = at;
        return disc;
    }
};

class CSimulatedCdDrive final : public ICdromTransport {
public:
    explicit CSimulatedCdDrive(std::shared_ptr<SimDisc> disc) : disc_(std::move(disc)) {}

    bool Open(std::u16string_view path) override
    {
        const std::lock_guard lock(disc_->lock);
        // Recorded before the outcome is known, so failed opens are listed too.
        disc_->opens.emplace_back(path);
        open_ = disc_->driveExists;
        return open_;
    }
    void Close() override
    {
        // Only the close of an open drive is counted; a second Close changes nothing.
        if (!open_)
            return;
        const std::lock_guard lock(disc_->lock);
        ++disc_->closes;
        open_ = false;
    }
    bool IsOpen() const override { return open_; }

    std::uint32_t ReadCommand(std::span<const std::uint8_t> cdb,
                              std::span<std::uint8_t> data) override
    {
        // fetch_add returns the count before the call, so anything but 0 means another command is
        // still running. This has to happen outside the lock, which would otherwise queue the
        // calls and hide the overlap.
        if (disc_->inFlight.fetch_add(1) != 0)
            disc_->overlapped = true;
        if (disc_->commandTime.count() > 0)
            std::this_thread::sleep_for(disc_->commandTime);
        const std::uint32_t result = Answer(cdb, data);
        disc_->inFlight.fetch_sub(1);
        return result;
    }

    void SetReadSpeed(std::uint32_t kilobytesPerSecond) override
    {
        const std::lock_guard lock(disc_->lock);
        disc_->speeds.push_back(kilobytesPerSecond);
    }

private:
    std::uint32_t Answer(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data)
    {
        const std::lock_guard lock(disc_->lock);
        if (!open_ || !disc_->discPresent || cdb.empty())
            return 0;
        if (cdb[0] == 0x43)
            return Toc(cdb, data);
        if (cdb[0] == 0xBE)
            return ReadCd(cdb, data);
        return 0;
    }

    std::uint32_t Toc(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data)
    {
        // Counted before the checks, so refused requests are included.
        ++disc_->tocReads;
        // Block addresses, format 0, from track 1 only.
        if (cdb.size() != 10 || cdb[1] != 0 || cdb[2] != 0 || cdb[6] != 1)
            return 0;
        const std::size_t allocation = (std::size_t{cdb[7]} << 8) | cdb[8];
        std::vector<std::uint8_t> toc;
        const std::size_t n = disc_->tracks.size();
        // The length leaves out its own two bytes: two tracks and the lead-out give 2 + 8 * 3 =
        // 26, in a reply of 28 bytes.
        const std::size_t length = 2 + 8 * (n + 1);
        toc.push_back(static_cast<std::uint8_t>(length >> 8));
        toc.push_back(static_cast<std::uint8_t>(length));
        toc.push_back(1);
        toc.push_back(static_cast<std::uint8_t>(n));
        const auto descriptor = [&toc](std::uint8_t number, bool data, std::uint32_t start) {
            toc.push_back(0);
            // The low four bits are the control field, where 4 marks a data track.
            toc.push_back(data ? 0x14 : 0x10);
            toc.push_back(number);
            toc.push_back(0);
            for (int shift = 24; shift >= 0; shift -= 8)
                toc.push_back(static_cast<std::uint8_t>(start >> shift));
        };
        for (std::size_t i = 0; i < n; ++i)
            descriptor(static_cast<std::uint8_t>(i + 1), disc_->tracks[i].data,
                       disc_->tracks[i].start);
        // 0xAA is the track number of the lead-out, which ends the last track.
        descriptor(0xAA, false, disc_->leadOut);
        // A short buffer gets a cut reply whose length field still tells the full size.
        const std::size_t copied = std::min({toc.size(), allocation, data.size()});
        std::copy_n(toc.begin(), copied, data.begin());
        return static_cast<std::uint32_t>(copied);
    }

    std::uint32_t ReadCd(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data)
    {
        // Malformed commands use up an index too, which matters when choosing failReadCommand.
        const int index = disc_->readCommands++;
        if (cdb.size() != 12 || cdb[1] != 0 || cdb[9] != 0x10)
            return 0;
        const std::uint32_t start = (std::uint32_t{cdb[2]} << 24) | (std::uint32_t{cdb[3]} << 16) |
                                    (std::uint32_t{cdb[4]} << 8) | cdb[5];
        const std::uint32_t count =
            (std::uint32_t{cdb[6]} << 16) | (std::uint32_t{cdb[7]} << 8) | cdb[8];
        disc_->reads.emplace_back(start, count);
        if (index == disc_->failReadCommand)
            return 0;
        // The sum is made in 64 bits so that a start near the 32-bit limit cannot wrap round and
        // pass. A read that runs over the lead-out fails as a whole.
        if (count == 0 || data.size() < std::size_t{count} * 2352 ||
            std::uint64_t{start} + count > disc_->leadOut)
            return 0;
        for (std::uint32_t s = 0; s < count; ++s) {
            for (std::uint32_t k = 0; k < 2352; ++k)
                data[std::size_t{s} * 2352 + k] = SimDisc::Byte(start + s, k);
        }
        return count * 2352;
    }

    std::shared_ptr<SimDisc> disc_;
    bool open_ = false;
};

}  // namespace velmar::test
