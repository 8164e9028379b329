/*
 * Tests the CD audio source against a simulated disc that the test and the drive share, so a test
 * can set faults beforehand and read the log of commands afterwards. Open reads the table of
 * contents, GetTrackInfo gives each track's sector range, SetPlayRange chooses sectors, and
 * ReadBlock hands out buffers that go back through FreeBuffer. Every simulated byte follows from
 * its sector and offset, so a read from the wrong place shows in the data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sources/CMusicDataCDDA.h"
#include "sources/CdCommands.h"
#include "sources/MusicDataFactory.h"
#include "sources/SimulatedCdDrive.h"

namespace velmar {
namespace {

using test::SimDisc;

constexpr const char16_t* kDrive = u"/dev/sr0";

// The source owns its drive, but the disc is shared, so it can be inspected while the source lives
// and two sources can use the same disc.
std::unique_ptr<CMusicDataCDDA> SourceFor(const std::shared_ptr<SimDisc>& disc)
{
    return std::make_unique<CMusicDataCDDA>(std::make_unique<test::CSimulatedCdDrive>(disc));
}

SourceResult OpenDrive(CMusicData& source, const char16_t* path = kDrive)
{
    OpenParams params;
    params.path = path;
    return source.Open(params);
}

std::int32_t CountOf(CMusicData& source)
{
    // Starts at -1 so that a count which was never written cannot pass for an empty disc.
    std::int32_t count = -1;
    EXPECT_EQ(SourceResult::Ok, source.GetTrackCount(&count));
    return count;
}

// 12 tracks of 1000 to 12000 sectors... of differing lengths.
std::vector<std::uint32_t> TwelveLengths()
{
    // Track i gets i * 1017 sectors: 1017, 2034 and so on up to 12204. As no two are equal, a
    // length taken from the wrong track is noticed.
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t i = 1; i <= 12; ++i)
        lengths.push_back(i * 1000 + i * 17);
    return lengths;
}

// Byte i belongs to sector first + i / kCdSectorBytes, at offset i % kCdSectorBytes. Zero bytes
// pass, so this tells nothing about how much was read.
bool HoldsSectors(const void* buffer, std::uint32_t bytes, std::uint32_t first)
{
    const auto* b = static_cast<const std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < bytes; ++i) {
        if (b[i] != SimDisc::Byte(first + i / kCdSectorBytes, i % kCdSectorBytes))
            return false;
    }
    return true;
}

TEST(CddaToc, TwelveAudioTracksEndBeforeTheNext)
{
    const auto disc = SimDisc::Audio(TwelveLengths());
    auto source = SourceFor(disc);
    ASSERT_EQ(SourceResult::Ok, OpenDrive(*source));
    ASSERT_EQ(12, CountOf(*source));
    // Tracks lie end to end and their last frame is inclusive: track 1 covers 0 to 1016, track 2
    // covers 1017 to 3050.
    std::uint32_t expectedStart = 0;
    for (std::int32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        TrackInfo info;
        ASSERT_EQ(SourceResult::Ok, source->GetTrackInfo(i, &info));
        const std::uint32_t length = TwelveLengths()[static_cast<std::size_t>(i)];
        EXPECT_EQ(expectedStart, info.startFrame);
        EXPECT_EQ(expectedStart + length - 1, info.endFrame);
        EXPECT_EQ(length, info.length);
        EXPECT_EQ(length * 2352u, info.dataSize);
        // All tracks of a disc carry the drive's path, so only the frame range tells one from
        // another.
        EXPECT_EQ(kDrive, info.path);
        EXPECT_EQ(kDrive, info.fileName);
        EXPECT_EQ(kSourceCdda, info.sourceKind);
        EXPECT_EQ(u"CD-DA", info.typeName);
        EXPECT_TRUE(info.artist.empty());
        EXPECT_EQ(1, info.format.wFormatTag);
        EXPECT_EQ(2, info.format.nChannels);
        EXPECT_EQ(44100u, info.format.nSamplesPerSec);
        EXPECT_EQ(176400u, info.format.nAvgBytesPerSec);
        EXPECT_EQ(4, info.format.nBlockAlign);
        EXPECT_EQ(16, info.format.wBitsPerSample);
        expectedStart += length;
    }
    TrackInfo info;
    ASSERT_EQ(SourceResult::Ok, source->GetTrackInfo(0, &info));
    EXPECT_EQ(u"CD Track 01", info.title);
    ASSERT_EQ(SourceResult::Ok, source->GetTrackInfo(11, &info));
    EXPECT_EQ(u"CD Track 12", info.title);
    // The last track has no successor to end it, so the lead-out does.
    EXPECT_EQ(disc->leadOut - 1, info.endFrame);

    // The drive stays open, at the asked speed.
    EXPECT_EQ(1u, disc->opens.size());
    EXPECT_EQ(0, disc->closes);
    EXPECT_EQ(std::vector<std::uint32_t>{1200}, disc->speeds);

    TrackInfo untouched;
    untouched.title = u"keep";
    // Valid indexes run from 0 to 11, so 12 is the first one past the end. The title set above
    // shows whether a refused call wrote to the record.
    EXPECT_EQ(SourceResult::BadArgument, source->GetTrackInfo(12, &untouched));
    EXPECT_EQ(SourceResult::BadArgument, source->GetTrackInfo(-1, &untouched));
    EXPECT_EQ(u"keep", untouched.title);
}

TEST(CddaToc, DataTracksAreNotListed)
{
    {
        SCOPED_TRACE("enhanced CD: data track last");
        auto disc = SimDisc::Audio({3000, 4000, 5000});
        // The audio fills sectors 0 to 11999, so the data track starts at 23400. It has to be
        // added before the lead-out is raised, because its start is counted from the old one.
        disc->tracks.push_back({disc->leadOut + 11400, true});
        disc->leadOut += 11400 + 20000;
        auto source = SourceFor(disc);
        ASSERT_EQ(SourceResult::Ok, OpenDrive(*source));
        ASSERT_EQ(3, CountOf(*source));
        TrackInfo info;
        ASSERT_EQ(SourceResult::Ok, source->GetTrackInfo(2, &info));
        EXPECT_EQ(u"CD Track 03", info.title);
        EXPECT_EQ(7000u, info.startFrame);
        EXPECT_EQ(SourceResult::BadArgument, source->GetTrackInfo(3, &info));
    }
    {
        SCOPED_TRACE("mixed-mode CD: data track first");
        auto disc = SimDisc::Audio({9000, 3000, 4000});
        disc->tracks[0].data = true;
        auto source = SourceFor(disc);
        ASSERT_EQ(SourceResult::Ok, OpenDrive(*source));
        ASSERT_EQ(2, CountOf(*source));
        TrackInfo info;
        ASSERT_EQ(SourceResult::Ok, source->GetTrackInfo(0, &info));
        // Titles keep the number on the disc and not the place in the list: index 0 is track 2,
        // because the data track still uses up number 1.
        EXPECT_EQ(u"CD Track 02", info.title);
        EXPECT_EQ(9000u, info.startFrame);
        EXPECT_EQ(3000u, info.length);
        ASSERT_EQ(SourceResult::Ok, source->GetTrackInfo(1, &info));
        EXPECT_EQ(u"CD Track 03", info.title);
        // The three tracks take 9000 + 3000 + 4000 = 16000 sectors, so the last one is 15999.
        EXPECT_EQ(15999u, info.endFrame);
    }
}

TEST(CddaToc, NoDiscOrNoDriveFailsToOpen)
{
    {
        SCOPED_TRACE("no disc");
        auto disc = SimDisc::Audio({1000});
        disc->discPresent = false;
        auto source = SourceFor(disc);
        EXPECT_EQ(SourceResult::CannotOpen, OpenDrive(*source));
        // The source still answers after a failed Open, with a count of 0 and not an error.
        EXPECT_EQ(0, CountOf(*source));
        EXPECT_EQ(1, disc->closes);  // the drive was opened and closed again
    }
    {
        SCOPED_TRACE("no drive");
        auto disc = SimDisc::Audio({1000});
        disc->driveExists = false;
        auto source = SourceFor(disc);
        EXPECT_EQ(SourceResult::CannotOpen, OpenDrive(*source));
        EXPECT_EQ(0, CountOf(*source));
        // The table of contents must not be asked for when the drive itself did not open.
        EXPECT_EQ(0, disc->tocReads);
    }
    {
        SCOPED_TRACE("empty path");
        auto source = SourceFor(SimDisc::Audio({1000}));
        EXPECT_EQ(SourceResult::CannotOpen, OpenDrive(*source, u""));
    }
}

TEST(CddaToc, ParsesOnlyWhatTheAnswerHolds)
{
    // A header that claims 99 tracks over an answer of two descriptors.
    std::vector<std::uint8_t> toc = {0x03, 0x1A, 1, 99};
    // A descriptor is 8 bytes long, with the start sector in its last four, high byte first: 500
    // is 0x01F4, so the last two are 0x01 and 0xF4.
    for (std::uint32_t start : {0u, 500u}) {
        const std::vector<std::uint8_t> d = {0,
                                             0x10,
                                             1,
                                             0,
                                             0,
                                             0,
                                             static_cast<std::uint8_t>(start >> 8),
                                             static_cast<std::uint8_t>(start)};
        toc.insert(toc.end(), d.begin(), d.end());
    }
    const auto tracks = ParseCdToc(toc);
    // A track's length needs the start that follows it, so two descriptors make one track and the
    // second serves only as its end.
    ASSERT_EQ(1u, tracks.size());
    EXPECT_EQ(500u, tracks[0].length);
    EXPECT_EQ(499u, tracks[0].end);
    // Nothing usable.
    EXPECT_TRUE(ParseCdToc(std::vector<std::uint8_t>{0, 2, 1, 1}).empty());
    EXPECT_TRUE(ParseCdToc(std::vector<std::uint8_t>{}).empty());
    // First track above the last.
    std::vector<std::uint8_t> backwards = toc;
    // Bytes 2 and 3 of the header hold the first and the last track number.
    backwards[2] = 5;
    backwards[3] = 4;
    EXPECT_TRUE(ParseCdToc(backwards).empty());
    // A full table of 255 claimed tracks stops at 100 tracks and the buffer's end.
    std::vector<std::uint8_t> full(kCdTocBytes + 64, 0);
    // The length field claims far more bytes than the buffer holds, so it cannot be what limits
    // the parser.
    full[0] = 0xFF;
    full[1] = 0xFF;
    full[2] = 1;
    full[3] = 255;
    for (std::size_t i = 0; i < 100; ++i)
        full[4 + i * 8 + 7] = static_cast<std::uint8_t>(i * 2);
    // The starts rise by 2 sectors in the lowest address byte. The hundredth descriptor only ends
    // the track before it, which leaves 99.
    EXPECT_EQ(99u, ParseCdToc(full).size());
}

TEST(CddaRead, OneSecondBlocksOfFifteenSectorCommands)
{
    const auto disc = SimDisc::Audio({400});
    auto source = SourceFor(disc);
    ASSERT_EQ(SourceResult::Ok, OpenDrive(*source));
    ASSERT_EQ(SourceResult::Ok, source->SetPlayRange(0, 399, 0));
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(SourceResult::Ok, source->ReadBlock(&buffer, &bytes));
    // One second is 75 sectors of 2352 bytes, and five commands of 15 sectors fetch it.
    EXPECT_EQ(176400u, bytes);
    EXPECT_TRUE(HoldsSectors(buffer, bytes, 0));
    EXPECT_TRUE(source->FreeBuffer(buffer));
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {0, 15}, {15, 15}, {30, 15}, {45, 15}, {60, 15}};
    EXPECT_EQ(expected, disc->reads);

    // Reading to the end: 400 sectors are five blocks and a 25-sector rest.
    std::uint32_t total = bytes;
    while (source->ReadBlock(&buffer, &bytes) == SourceResult::Ok) {
        // The running byte total also gives the next sector, because the range starts at sector 0
        // and blocks hold whole sectors.
        EXPECT_TRUE(HoldsSectors(buffer, bytes, total / kCdSectorBytes));
        total += bytes;
        source->FreeBuffer(buffer);
    }
    EXPECT_EQ(400u * 2352u, total);
    // The end can be asked for again, and the call then clears both results, so no stale pointer
    // is left with the caller.
    EXPECT_EQ(SourceResult::EndOfData, source->ReadBlock(&buffer, &bytes));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0u, bytes);
    std::int32_t flag = -1;
    EXPECT_EQ(SourceResult::Ok, source->GetDsdFlag(&flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(nullptr, source->GetTypeInfo());
}

TEST(CddaRead, TenSectorRemainderIsOneCommand)
{
    const auto disc = SimDisc::Audio({1000, 1000});
    auto source = SourceFor(disc);
    ASSERT_EQ(SourceResult::Ok, OpenDrive(*source));
    // Both ends are inclusive, so this is 10 sectors or 23520 bytes. Track 2 goes on to sector
    // 1999, so it is the range that stops the reading and not the track.
    ASSERT_EQ(SourceResult::Ok, source->SetPlayRange(1000, 1009, 0));
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(SourceResult::Ok, source->ReadBlock(&buffer, &bytes));
    EXPECT_EQ(23520u, bytes);
    EXPECT_TRUE(HoldsSectors(buffer, bytes, 1000));
    source->FreeBuffer(buffer);
    ASSERT_EQ(1u, disc->reads.size());
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{1000, 10}), disc->reads[0]);
    EXPECT_EQ(SourceResult::EndOfData, source->ReadBlock(&buffer, &bytes));
}

TEST(CddaRead, OffsetPastTheEndStartsAtTheLastSectorButOne)
{
    const auto disc = SimDisc::Audio({1000, 1000});
    auto source = SourceFor(disc);
    ASSERT_EQ(SourceResult::Ok, OpenDrive(*source));
    TrackInfo second;
    ASSERT_EQ(SourceResult::Ok, source->GetTrackInfo(1, &second));
    // Sector 1000 + 5000 lies far behind the track's end at 1999. The start is pulled back to
    // 1998, which leaves two sectors to read.
    ASSERT_EQ(SourceResult::Ok, source->SetPlayRange(second.startFrame, second.endFrame, 5000));
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(SourceResult::Ok, source->ReadBlock(&buffer, &bytes));
    EXPECT_EQ(2u * 2352u, bytes);
    EXPECT_TRUE(HoldsSectors(buffer, bytes, 1998));
    source->FreeBuffer(buffer);
    // A seek inside the track.
    ASSERT_EQ(SourceResult::Ok, source->SetPlayRange(second.startFrame, second.endFrame, 150));
    ASSERT_EQ(SourceResult::Ok, source->ReadBlock(&buffer, &bytes));
    // The offset counts from the start of the range: 1000 + 150.
    EXPECT_TRUE(HoldsSectors(buffer, bytes, 1150));
    source->FreeBuffer(buffer);
}

TEST(CddaRead, FailedReadClosesAndTheNextReopens)
{
    const auto disc = SimDisc::Audio({1000});
    disc->failReadCommand = 2;  // the third command of the first block
    auto source = SourceFor(disc);
    ASSERT_EQ(SourceResult::Ok, OpenDrive(*source));
    ASSERT_EQ(SourceResult::Ok, source->SetPlayRange(0, 999, 0));
    // Neither value could be a cleared result, so the checks after the call prove that the failing
    // read reset both.
    void* buffer = reinterpret_cast<void*>(1);
    std::uint32_t bytes = 7;
    // Two commands have already delivered 30 sectors when the third fails. That part is dropped
    // and not handed out as a short block.
    EXPECT_EQ(SourceResult::ReadFailed, source->ReadBlock(&buffer, &bytes));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0u, bytes);
    EXPECT_EQ(1, disc->closes);
    EXPECT_EQ(1u, disc->opens.size());

    // The caller need not open or set the range again: the read reopens the drive by its old path,
    // sets the speed once more and keeps its position.
    ASSERT_EQ(SourceResult::Ok, source->ReadBlock(&buffer, &bytes));
    EXPECT_EQ(2u, disc->opens.size());
    EXPECT_EQ(kDrive, disc->opens[1]);
    EXPECT_EQ((std::vector<std::uint32_t>{1200, 1200}), disc->speeds);
    // The retried block starts where the failed one did.
    EXPECT_EQ(176400u, bytes);
    EXPECT_TRUE(HoldsSectors(buffer, bytes, 0));
    source->FreeBuffer(buffer);

    // A drive that cannot be reopened.
    disc->failReadCommand = disc->readCommands;
    // The fault is set to the number of commands sent so far, which makes the very next one fail.
    // Only after that failure is the drive closed, so the following call has to reopen it and
    // reports CannotOpen.
    EXPECT_EQ(SourceResult::ReadFailed, source->ReadBlock(&buffer, &bytes));
    disc->driveExists = false;
    EXPECT_EQ(SourceResult::CannotOpen, source->ReadBlock(&buffer, &bytes));
    EXPECT_EQ(nullptr, buffer);
}

TEST(CddaRead, FactoryMakesTheCdSourceForKindOne)
{
    std::unique_ptr<CMusicData> source;
    // Making the source does not need a drive to be present. The path is put to the test only by
    // Open.
    ASSERT_EQ(SourceResult::Ok, CreateSourceForKind(kSourceCdda, nullptr, u"/dev/sr0", &source));
    ASSERT_NE(nullptr, source);
    EXPECT_NE(nullptr, dynamic_cast<CMusicDataCDDA*>(source.get()));
    // No drive on this path: the real transport refuses a regular folder.
    EXPECT_EQ(SourceResult::CannotOpen, OpenDrive(*source, u"/tmp"));
}

TEST(CddaDriveLockConcurrency, SourcesNeverTalkToDrivesAtOnce)
{
    // Two sources on two threads share one drive; the drive sees one command at a time.
    const auto disc = SimDisc::Audio({600, 600});
    // Each command takes a while, so two threads that did not wait for each other would very
    // likely meet inside the drive.
    disc->commandTime = std::chrono::microseconds(200);
    auto first = SourceFor(disc);
    auto second = SourceFor(disc);
    ASSERT_EQ(SourceResult::Ok, OpenDrive(*first));
    ASSERT_EQ(SourceResult::Ok, OpenDrive(*second));
    const auto play = [](CMusicData& source, std::uint32_t start, std::uint32_t end) {
        // A failed ASSERT here leaves only the lambda, so the test still goes on to join both
        // threads.
        ASSERT_EQ(SourceResult::Ok, source.SetPlayRange(start, end, 0));
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        std::uint32_t sector = start;
        while (source.ReadBlock(&buffer, &bytes) == SourceResult::Ok) {
            EXPECT_TRUE(HoldsSectors(buffer, bytes, sector));
            sector += bytes / kCdSectorBytes;
            source.FreeBuffer(buffer);
        }
        // The loop ends on an error just as it does at the end of the data. Reaching end + 1, 600
        // or 1200 here, tells the two apart.
        EXPECT_EQ(end + 1, sector);
    };
    std::thread a([&] { play(*first, 0, 599); });
    std::thread b([&] { play(*second, 600, 1199); });
    a.join();
    b.join();
    // Read only after both joins, when no thread can still be writing to it.
    EXPECT_FALSE(disc->overlapped);
}

}  // namespace
}  // namespace velmar
