/*
 * Exercises the bridge library through its exported functions, mostly against a PulseAudio server
 * started for each test. The tests follow the order a host uses: select a sink by its description,
 * Init, CreateBuffers, Start, Stop, DisposeBuffers, Exit. Playback cases record a sink and compare
 * it word for word with what the host played, while loss cases remove the sink or kill or freeze
 * the server under a running stream. The selection and the open device live in the one library
 * shared by the process, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "sinkgate/BridgeTestSupport.h"
#include "sinkgate/MonitorRecorder.h"
#include "sinkgate/PrivatePulseServer.h"
#include "sinkgate/SinkGateLibrary.h"
#include "sinkgate/TestHost.h"

// Defined in the C file. C linkage keeps the name unmangled so that the linker finds it, and the
// signature is repeated by hand, so both places must change together.
extern "C" std::size_t SinkGateLayoutSeenByC(int which);

namespace velmar::test {
namespace {

using namespace std::chrono_literals;

const SinkGateLibrary& Lib()
{
    return SinkGateLibrary::Get();
}

// The defaulted comparison covers both strings, so whole lists of endpoints can be checked with a
// single EXPECT_EQ.
struct Endpoint {
    std::u16string name;
    std::u16string id;
    bool operator==(const Endpoint&) const = default;
};

// Returns the listed entries and passes the library's own return value on in *answer. The buffer
// has room for SG_MAX_ENDPOINTS entries whatever the capacity, so a larger capacity must not be
// passed.
std::vector<Endpoint> Enumerate(std::int32_t capacity = SG_MAX_ENDPOINTS,
                                std::int32_t* answer = nullptr)
{
    // Filled with 'x' instead of zeros, so a string the library failed to terminate does not pass
    // for a proper short one.
    std::vector<char16_t> buf(static_cast<std::size_t>(SG_MAX_ENDPOINTS) * SG_ENTRY_UNITS, u'x');
    // If the call leaves count untouched, -1 makes the loop below run zero times.
    std::int32_t count = -1;
    const std::int32_t ok =
        Bounded([&] { return Lib().EnumerateWASAPIDevices(buf.data(), capacity, &count); });
    if (answer != nullptr)
        *answer = ok;
    std::vector<Endpoint> out;
    for (std::int32_t i = 0; i < count; ++i) {
        // Entries lie SG_ENTRY_UNITS apart, with the name at the start and the identifier
        // SG_NAME_UNITS further on. Each is read up to its terminating zero.
        const char16_t* e = buf.data() + static_cast<std::size_t>(i) * SG_ENTRY_UNITS;
        out.push_back({std::u16string(e), std::u16string(e + SG_NAME_UNITS)});
    }
    return out;
}

class SinkGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can call through
        // the table without checking each pointer.
        ASSERT_TRUE(Lib().Complete()) << "sinkgate.so lacks functions: " << SINKGATE_LIBRARY_PATH;
        server_ = std::make_unique<PrivatePulseServer>(TestSinks());
        g_server = server_.get();
        ASSERT_EQ(server_->Error(), "");
    }

    void TearDown() override
    {
        // Exit comes while the server still exists, so a device left open by a test that ended
        // early is closed before its server goes. The result is ignored because a test may already
        // have called Exit itself.
        Bounded([] { return Lib().Exit(); });
        Lib().SelectWASAPIDevice(nullptr, 0);  // clears the selection
        g_server = nullptr;
        server_.reset();
    }

    // Selects and initialises; the host's buffers made with the given size
    // (0: the preferred one).
    void Open(const char16_t* description, TestHost& host, std::int32_t frames = 0, double rate = 0)
    {
        // A failed ASSERT returns from Open only, not from the test. Callers therefore wrap Open
        // in ASSERT_NO_FATAL_FAILURE so that they stop as well.
        ASSERT_NE(Bounded([&] { return Lib().SelectWASAPIDevice(description, 1); }), 0);
        ASSERT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_OK);
        SgLong minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
        ASSERT_EQ(Lib().GetBufferSize(&minSize, &maxSize, &preferred, &granularity), SG_ASE_OK);
        // The rate is settled before CreateBuffers, so the buffers are made for the rate that will
        // be played. With 0 the device keeps the rate it has after Init.
        if (rate != 0) {
            ASSERT_EQ(Lib().CanSampleRate(rate), SG_ASE_OK);
            ASSERT_EQ(Lib().SetSampleRate(rate), SG_ASE_OK);
        }
        // 100 frames asked for gives 100, while 0 gives the preferred size. The host and the
        // library must be told the same size.
        const std::int32_t size = frames != 0 ? frames : preferred;
        host.SetBufferFrames(size);
        // The host's records go in with their channel numbers and come back with the buffer
        // pointers, so a test that wants other channels sets channelNum before calling Open.
        ASSERT_EQ(Lib().CreateBuffers(host.Infos().data(), static_cast<SgLong>(host.Infos().size()),
                                      size, host.Callbacks()),
                  SG_ASE_OK);
    }

    std::unique_ptr<PrivatePulseServer> server_;
};

// The program and the library may be built apart, one of them in C.
TEST(SinkGateHeaderTest, RecordsHaveTheSameLayoutInCAndCpp)
{
    // The order must match the cases of SinkGateLayoutSeenByC: entry 4 is the offset of timeCode
    // and entry 8 the offset of flags. The loop prints the index of an entry that differs.
    const std::size_t cpp[] = {
        sizeof(SgBufferInfo), sizeof(SgChannelInfo),      sizeof(SgClockSource),
        sizeof(SgTime),       offsetof(SgTime, timeCode), sizeof(SgCallbacks),
        sizeof(SgIoFormat),   sizeof(SgWideChar),         offsetof(SgTimeInfo, flags)};
    for (int i = 0; i < static_cast<int>(std::size(cpp)); ++i)
        EXPECT_EQ(SinkGateLayoutSeenByC(i), cpp[i]) << i;
}

TEST_F(SinkGateTest, ListsEverySinkThatFitsWithDescriptionAndIdentifier)
{
    std::int32_t answer = 0;
    const std::vector<Endpoint> expected = {
        {u"Alpha Sink", u"alpha"},
        {u"Beta Ausgang \u00fc", u"beta"},
        {u"VELMAR USB DAC", u"USB\\VID_1F3A&PID_A3E7&gamma"},
        {u"Quad Sink", u"quad"},
        // The 300-character description does not fit an entry and is passed over.
    };
    // Comparing whole lists also fixes the order of the entries and rules out extra ones.
    EXPECT_EQ(Enumerate(SG_MAX_ENDPOINTS, &answer), expected);
    EXPECT_NE(answer, 0);

    // When there is room for two entries only, the list is cut after the first two and keeps its
    // order.
    const std::vector<Endpoint> firstTwo(expected.begin(), expected.begin() + 2);
    EXPECT_EQ(Enumerate(2), firstTwo);

    // Without either pointer the call answers 0. A count that was passed is still written, which
    // the starting value of 7 makes visible.
    std::vector<char16_t> buf(SG_ENTRY_UNITS);
    EXPECT_EQ(Lib().EnumerateWASAPIDevices(buf.data(), 1, nullptr), 0);
    std::int32_t count = 7;
    EXPECT_EQ(Lib().EnumerateWASAPIDevices(nullptr, 1, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(SinkGateTest, SelectsBySinkDescriptionAndKeepsTheFlags)
{
    struct Case {
        const char16_t* name;
        std::uint32_t flags;
        bool selected;
    };
    // The order matters. The refused names follow two accepted ones, so flags of 0 show that a
    // failed selection also clears the earlier one. The last case must be a refused one, because
    // the Init after the loop expects no device.
    const Case cases[] = {
        {u"Beta Ausgang \u00fc", 1, true},
        {u"VELMAR USB DAC", 0x10001, true},
        {u"gamma", 1, false},  // the sink name is not what the user sees
        {u"No Such Sink", 1, false},
        {u"", 1, false},
        {nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? std::to_string(c.flags) : "null");
        EXPECT_EQ(Bounded([&] { return Lib().SelectWASAPIDevice(c.name, c.flags); }) != 0,
                  c.selected);
        EXPECT_EQ(Lib().GetSelectedFlags(), c.selected ? c.flags : 0u);
    }
    // A failed selection leaves no device behind.
    EXPECT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_NotPresent);
}

TEST_F(SinkGateTest, DriverCallsBeforeInitAnswerNotPresent)
{
    // The calls get real variables to write to, so a NotPresent answer comes from the device not
    // being open and not from a null pointer.
    SgLong a = 0, b = 0, c = 0, d = 0;
    SgSampleRate rate = 0;
    SgSamples pos{};
    SgTimeStamp ts{};
    SgChannelInfo info{};
    SgBufferInfo buffers[2] = {{0, 0, {}}, {0, 1, {}}};
    SgCallbacks callbacks{};
    // std::function gives lambdas with different captures one type, so a single loop can make the
    // calls and name the one that fails.
    const std::vector<std::pair<const char*, std::function<SgError()>>> calls = {
        {"Start", [] { return Lib().Start(); }},
        {"Stop", [] { return Lib().Stop(); }},
        {"GetChannels", [&] { return Lib().GetChannels(&a, &b); }},
        {"GetLatencies", [&] { return Lib().GetLatencies(&a, &b); }},
        {"GetBufferSize", [&] { return Lib().GetBufferSize(&a, &b, &c, &d); }},
        {"CanSampleRate", [] { return Lib().CanSampleRate(44100); }},
        {"GetSampleRate", [&] { return Lib().GetSampleRate(&rate); }},
        {"SetSampleRate", [] { return Lib().SetSampleRate(44100); }},
        {"GetSamplePosition", [&] { return Lib().GetSamplePosition(&pos, &ts); }},
        {"GetChannelInfo", [&] { return Lib().GetChannelInfo(&info); }},
        {"CreateBuffers", [&] { return Lib().CreateBuffers(buffers, 2, 512, &callbacks); }},
        {"DisposeBuffers", [] { return Lib().DisposeBuffers(); }},
        {"OutputReady", [] { return Lib().OutputReady(); }},
        {"ControlPanel", [] { return Lib().ControlPanel(); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), SG_ASE_NotPresent) << name;
}

TEST_F(SinkGateTest, InitialisedDeviceDescribesTheSink)
{
    ASSERT_NE(Bounded([] { return Lib().SelectWASAPIDevice(u"Beta Ausgang \u00fc", 1); }), 0);
    ASSERT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_OK);

    // Both start at -1 because 0 inputs is the right answer here, and a value that was never
    // written would otherwise look correct.
    SgLong inputs = -1, outputs = -1;
    ASSERT_EQ(Lib().GetChannels(&inputs, &outputs), SG_ASE_OK);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 2);
    SgSampleRate rate = 0;
    ASSERT_EQ(Lib().GetSampleRate(&rate), SG_ASE_OK);
    EXPECT_EQ(rate, 48000.0);

    // Only the order 0 < minimum <= preferred <= maximum is checked, so the test does not depend
    // on particular buffer sizes.
    SgLong minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(Lib().GetBufferSize(&minSize, &maxSize, &preferred, &granularity), SG_ASE_OK);
    EXPECT_GT(minSize, 0);
    EXPECT_LE(minSize, preferred);
    EXPECT_LE(preferred, maxSize);
    EXPECT_GT(granularity, 0);

    struct RateCase {
        double rate;
        SgError answer;
    };
    // Whole rates from 8000 up to 384000 appear as accepted, while zero, negative, fractional, too
    // high and non-finite ones get NoClock. NaN needs its own case because its comparisons with <
    // and > are false, so a check that only rejects values outside a range would let it through.
    const RateCase rates[] = {
        {44100, SG_ASE_OK},
        {48000, SG_ASE_OK},
        {384000, SG_ASE_OK},
        {8000, SG_ASE_OK},
        {0, SG_ASE_NoClock},
        {-44100, SG_ASE_NoClock},
        {44100.5, SG_ASE_NoClock},
        {768000, SG_ASE_NoClock},
        {std::numeric_limits<double>::quiet_NaN(), SG_ASE_NoClock},
        {std::numeric_limits<double>::infinity(), SG_ASE_NoClock},
    };
    // Asking and setting must agree on each rate, so a host that asks first is not refused
    // afterwards.
    for (const RateCase& r : rates) {
        EXPECT_EQ(Lib().CanSampleRate(r.rate), r.answer) << r.rate;
        EXPECT_EQ(Lib().SetSampleRate(r.rate), r.answer) << r.rate;
    }
    // The last rate the loop set successfully was 8000, so reading back 96000 shows that this call
    // took effect.
    ASSERT_EQ(Lib().SetSampleRate(96000), SG_ASE_OK);
    ASSERT_EQ(Lib().GetSampleRate(&rate), SG_ASE_OK);
    EXPECT_EQ(rate, 96000.0);

    // PCM only: DSD is never sent through the sound server.
    SgIoFormat pcm{SG_FORMAT_PCM, {}};
    SgIoFormat dsd{SG_FORMAT_DSD, {}};
    EXPECT_EQ(Lib().Future(SG_CAN_DO_IO_FORMAT, &pcm), SG_ASE_SUCCESS);
    EXPECT_NE(Lib().Future(SG_CAN_DO_IO_FORMAT, &dsd), SG_ASE_SUCCESS);
    EXPECT_EQ(Lib().Future(SG_SET_IO_FORMAT, &pcm), SG_ASE_SUCCESS);
    EXPECT_NE(Lib().Future(SG_SET_IO_FORMAT, &dsd), SG_ASE_SUCCESS);
    // Read after the DSD request was refused, this also shows that the refusal left the format at
    // PCM.
    SgIoFormat current{-1, {}};
    EXPECT_EQ(Lib().Future(SG_GET_IO_FORMAT, &current), SG_ASE_SUCCESS);
    EXPECT_EQ(current.FormatType, SG_FORMAT_PCM);
    EXPECT_NE(Lib().Future(SG_CAN_DO_IO_FORMAT, nullptr), SG_ASE_SUCCESS);
    EXPECT_NE(Lib().Future(0x12345, &pcm), SG_ASE_SUCCESS);

    SgChannelInfo info{};
    // The channel and isInput fields are the question, the others the answer. With two outputs, 1
    // is the last valid channel and 2 the first one beyond. Channel 0 is valid as an output but
    // refused as an input, since the device has none.
    info.channel = 1;
    ASSERT_EQ(Lib().GetChannelInfo(&info), SG_ASE_OK);
    EXPECT_EQ(info.type, SG_SAMPLE_INT32LSB);
    EXPECT_EQ(info.isActive, 0);  // no buffers yet
    EXPECT_STREQ(info.name, "front-right");
    info.channel = 2;
    EXPECT_EQ(Lib().GetChannelInfo(&info), SG_ASE_InvalidParameter);
    info.channel = 0;
    info.isInput = 1;
    EXPECT_EQ(Lib().GetChannelInfo(&info), SG_ASE_InvalidParameter);

    SgClockSource clocks[2]{};
    // Goes in as the room in the array, 2, and comes back as the number of sources, 1.
    SgLong numClocks = 2;
    ASSERT_EQ(Lib().GetClockSources(clocks, &numClocks), SG_ASE_OK);
    EXPECT_EQ(numClocks, 1);
    EXPECT_EQ(clocks[0].isCurrentSource, 1);
    EXPECT_EQ(Lib().SetClockSource(0), SG_ASE_OK);
    EXPECT_NE(Lib().SetClockSource(1), SG_ASE_OK);

    EXPECT_EQ(Lib().OutputReady(), SG_ASE_OK);
    EXPECT_EQ(Lib().ControlPanel(), SG_ASE_NotPresent);
    // The device is open but not running, so the answer differs from the NotPresent given before
    // Init.
    SgSamples pos{};
    SgTimeStamp ts{};
    EXPECT_EQ(Lib().GetSamplePosition(&pos, &ts), SG_ASE_SPNotAdvancing);
    // InvalidMode tells the host that the calls came in the wrong order, as opposed to NotPresent
    // for a missing device.
    EXPECT_EQ(Lib().Start(), SG_ASE_InvalidMode);  // no buffers
    EXPECT_EQ(Lib().DisposeBuffers(), SG_ASE_InvalidMode);
}

TEST_F(SinkGateTest, CreateBuffersRefusesWhatTheSinkCannotTake)
{
    ASSERT_NE(Bounded([] { return Lib().SelectWASAPIDevice(u"Alpha Sink", 1); }), 0);
    ASSERT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_OK);
    SgLong minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(Lib().GetBufferSize(&minSize, &maxSize, &preferred, &granularity), SG_ASE_OK);
    // Empty callbacks are enough, because this test never starts playback.
    SgCallbacks callbacks{};
    struct Case {
        const char* what;
        std::vector<SgBufferInfo> infos;
        SgLong size;
        bool withCallbacks;
    };
    // Each case but one breaks a single rule, so the refusal has one cause. The sink has two
    // channels, which makes 2 the first number out of range. Three records cannot all name
    // different valid channels, so the case with too many also repeats channel 0.
    const std::vector<Case> cases = {
        {"an input channel", {{1, 0, {}}}, preferred, true},
        {"a channel beyond the sink's", {{0, 2, {}}}, preferred, true},
        {"a negative channel", {{0, -1, {}}}, preferred, true},
        {"one channel twice", {{0, 0, {}}, {0, 0, {}}}, preferred, true},
        {"more channels than the sink's", {{0, 0, {}}, {0, 1, {}}, {0, 0, {}}}, preferred, true},
        {"a size below the minimum", {{0, 0, {}}}, minSize - 1, true},
        {"a size above the maximum", {{0, 0, {}}}, maxSize + 1, true},
        {"no callbacks", {{0, 0, {}}}, preferred, false},
    };
    // Each case is taken by value because CreateBuffers needs records it may write to, and the
    // list is const.
    for (Case c : cases) {
        EXPECT_EQ(Lib().CreateBuffers(c.infos.data(), static_cast<SgLong>(c.infos.size()), c.size,
                                      c.withCallbacks ? &callbacks : nullptr),
                  SG_ASE_InvalidParameter)
            << c.what;
    }
    EXPECT_EQ(Lib().CreateBuffers(nullptr, 1, preferred, &callbacks), SG_ASE_InvalidParameter);

    // The right request gives two distinct halves per channel and marks it active.
    SgBufferInfo one[1] = {{0, 1, {}}};
    // The minimum itself is accepted while minSize - 1 was refused, so the limit is inclusive.
    // Success here also shows that the refused requests left no buffers in the way. Only channel 1
    // is asked for, so channel 0 must stay inactive.
    ASSERT_EQ(Lib().CreateBuffers(one, 1, minSize, &callbacks), SG_ASE_OK);
    EXPECT_NE(one[0].buffers[0], nullptr);
    EXPECT_NE(one[0].buffers[1], nullptr);
    EXPECT_NE(one[0].buffers[0], one[0].buffers[1]);
    SgChannelInfo info{};
    info.channel = 1;
    ASSERT_EQ(Lib().GetChannelInfo(&info), SG_ASE_OK);
    EXPECT_EQ(info.isActive, 1);
    info.channel = 0;
    ASSERT_EQ(Lib().GetChannelInfo(&info), SG_ASE_OK);
    EXPECT_EQ(info.isActive, 0);
    EXPECT_EQ(Lib().DisposeBuffers(), SG_ASE_OK);
}

// One playback run. The two sink names are those the recorders use, while the description is what
// the library selects by. Entry i of hostChannels is the sink channel that host channel i plays
// on: {2, 0} sends the host's first channel to sink channel 2 and its second to channel 0.
struct PlaybackCase {
    const char* sink;
    const char16_t* description;
    unsigned rate;
    unsigned sinkChannels;
    std::int32_t bufferFrames;  // 0: the preferred size
    std::vector<SgLong> hostChannels;
    const char* otherSink;
    unsigned otherRate;
    // Select the other sink after Init: the open device must stay where it is.
    const char16_t* selectAfterInit = nullptr;
};

// GoogleTest finds this function by argument-dependent lookup and prints the parameter with it, so
// it must stay in the namespace of PlaybackCase.
void PrintTo(const PlaybackCase& c, std::ostream* os)
{
    *os << c.sink;
}

class SinkGatePlaybackTest : public SinkGateTest,
                             public ::testing::WithParamInterface<PlaybackCase> {};

// What the host plays reaches the sink word for word; channels without a
// buffer carry zeros; nothing reaches any other sink; a stop plays out
// everything handed over before it.
TEST_P(SinkGatePlaybackTest, SinkMonitorCarriesTheSamplesBitForBit)
{
    const PlaybackCase& pc = GetParam();
    // Gives 17640 frames at 44100 and 19200 at 48000. The multiplication has to come first, since
    // 2 / 5 on its own is 0 in integers.
    const std::size_t frames = pc.rate * 2 / 5;  // 0.4 s
    const auto hostChannels = static_cast<unsigned>(pc.hostChannels.size());
    // The seed depends only on the rate, so the same call further down produces the same words
    // again for the comparison. They are interleaved, one word per host channel in each frame.
    TestHost host(NoisyWords(frames * hostChannels, 0x1234567u + pc.rate), hostChannels, false);
    for (unsigned i = 0; i < hostChannels; ++i)
        host.Infos()[i].channelNum = pc.hostChannels[i];

    // Both recorders run before playback begins, so the first samples are not missed and sound
    // that strays to the other sink is caught.
    MonitorRecorder recorder(pc.sink, pc.rate, pc.sinkChannels);
    ASSERT_TRUE(recorder.Ok()) << recorder.Error();
    MonitorRecorder other(pc.otherSink, pc.otherRate, 2);
    ASSERT_TRUE(other.Ok()) << other.Error();

    ASSERT_NO_FATAL_FAILURE(Open(pc.description, host, pc.bufferFrames));
    // The new selection may matter only to a later Init. In the beta case the sink selected here
    // is also the one recorded as the other sink, so a stream that followed the selection would
    // show up there.
    if (pc.selectAfterInit != nullptr) {
        ASSERT_NE(Bounded([&] { return Lib().SelectWASAPIDevice(pc.selectAfterInit, 1); }), 0);
    }
    SgLong outputs = 0, inputs = 0;
    ASSERT_EQ(Lib().GetChannels(&inputs, &outputs), SG_ASE_OK);
    ASSERT_EQ(outputs, static_cast<SgLong>(pc.sinkChannels));

    ASSERT_EQ(Bounded([] { return Lib().Start(); }), SG_ASE_OK);
    // Stop comes only once the host has handed over the whole fixture, so a gap at the end of the
    // recording cannot come from stopping too early. The limit of 10 s leaves ample time for 0.4 s
    // of sound.
    ASSERT_TRUE(WaitUntil([&] { return host.FramesHanded() >= frames; }, 10s))
        << "switches: " << host.Switches();
    SgSamples pos{};
    SgTimeStamp ts{};
    EXPECT_EQ(Lib().GetSamplePosition(&pos, &ts), SG_ASE_OK);
    // The position comes as two halves and is widened before the shift: hi 1 and lo 5 make
    // 4294967301.
    EXPECT_GT((std::uint64_t{pos.hi} << 32) | pos.lo, 0u);
    ASSERT_EQ(Bounded([] { return Lib().Stop(); }), SG_ASE_OK);

    // Expected sink frames: the host's channels in their places, zeros elsewhere.
    std::vector<std::uint32_t> fixtureWords =
        NoisyWords(frames * hostChannels, 0x1234567u + pc.rate);
    // Starting from zeros leaves the sink channels without a host channel silent. For the quad
    // case with {2, 0}, frame 1 puts fixture word 2 at expected word 6 and fixture word 3 at
    // expected word 4.
    std::vector<std::uint32_t> expected(frames * pc.sinkChannels, 0);
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned i = 0; i < hostChannels; ++i)
            expected[f * pc.sinkChannels + static_cast<std::size_t>(pc.hostChannels[i])] =
                fixtureWords[f * hostChannels + i];
    }
    // The stop waited for the queue to play out: everything is recorded soon.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Recording began before the music, so the silence in front is dropped to line up the
            // two sequences. Waiting for 2048 more frames gives the silence check below something
            // to examine and lets late leftovers be recorded.
            return DropLeadingSilence(recorder.Words(), pc.sinkChannels).size() >=
                   expected.size() + 2048 * pc.sinkChannels;
        },
        3s));
    recorder.Finish();
    other.Finish();

    const std::vector<std::uint32_t> got = DropLeadingSilence(recorder.Words(), pc.sinkChannels);
    ASSERT_GE(got.size(), expected.size());
    // Counts the words that match, so a failure can name the position; a full match is 35280 words
    // for alpha. Reading got at this index is valid because its length was checked just before.
    std::size_t firstDiff = 0;
    while (firstDiff < expected.size() && got[firstDiff] == expected[firstDiff])
        ++firstDiff;
    EXPECT_EQ(firstDiff, expected.size())
        << "first differing word " << firstDiff << " of " << expected.size();
    // After the music only silence: nothing played twice or left over.
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(expected.size()), got.end(),
                            [](std::uint32_t w) { return w == 0; }));
    EXPECT_TRUE(host.SwitchesInOrder());

    const std::vector<std::uint32_t> elsewhere = other.Words();
    // An empty recording would pass the check for zeros without proving anything.
    EXPECT_FALSE(elsewhere.empty());
    EXPECT_TRUE(
        std::all_of(elsewhere.begin(), elsewhere.end(), [](std::uint32_t w) { return w == 0; }));
    EXPECT_EQ(Lib().DisposeBuffers(), SG_ASE_OK);
}

// The cases cover the preferred buffer size at 44100, a size of 100 frames with a changed
// selection, and a four-channel sink fed by two channels in swapped order. Each instance is named
// after its sink, so a further case needs a sink name not yet used, made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sinks, SinkGatePlaybackTest,
    ::testing::Values(
        PlaybackCase{"alpha", u"Alpha Sink", 44100, 2, 0, {0, 1}, "beta", 48000},
        PlaybackCase{
            "beta", u"Beta Ausgang \u00fc", 48000, 2, 100, {0, 1}, "alpha", 44100, u"Alpha Sink"},
        PlaybackCase{"quad", u"Quad Sink", 48000, 4, 256, {2, 0}, "alpha", 44100}),
    [](const auto& info) { return std::string(info.param.sink); });

class SinkGateLossTest : public SinkGateTest {
protected:
    // Twenty switches prove that playback is really running before a test causes the loss. As with
    // Open, callers need ASSERT_NO_FATAL_FAILURE to stop when this fails.
    void PlayLooping(TestHost& host)
    {
        ASSERT_NO_FATAL_FAILURE(Open(u"Alpha Sink", host));
        ASSERT_EQ(Bounded([] { return Lib().Start(); }), SG_ASE_OK);
        ASSERT_TRUE(WaitUntil([&] { return host.Switches() >= 20; }, 10s));
    }

    // After a loss: one reset request, and the switches have stopped.
    void ExpectSwitchesStopped(TestHost& host)
    {
        ASSERT_TRUE(WaitUntil([&] { return host.Resets() >= 1; }, 5s))
            << "no reset request after the loss";
        // Counted only after the reset request, since switches may go on until the loss is
        // noticed. No change over the next 300 ms shows that they have ended, and the same wait
        // would reveal a second reset request.
        const int switches = host.Switches();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(host.Switches(), switches);
        EXPECT_EQ(host.Resets(), 1);
        SgSamples pos{};
        SgTimeStamp ts{};
        EXPECT_EQ(Lib().GetSamplePosition(&pos, &ts), SG_ASE_SPNotAdvancing);
    }
};

TEST_F(SinkGateLossTest, UnloadedSinkStopsTheSwitchesAndIsNotReplaced)
{
    TestHost host(NoisyWords(4096 * 2, 99), 2, true);
    MonitorRecorder other("beta", 48000, 2);
    ASSERT_TRUE(other.Ok()) << other.Error();
    ASSERT_NO_FATAL_FAILURE(PlayLooping(host));

    // Unloading the module removes this one sink while the server and the other sinks live on.
    // That leaves the stream places to be moved to, which the recording of beta watches for.
    const int module = server_->ModuleOfSink("alpha");
    ASSERT_GE(module, 0);
    ASSERT_EQ(server_->Pactl({"unload-module", std::to_string(module)}), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectSwitchesStopped(host));

    // Stop, DisposeBuffers and Exit succeed although the sink is gone, so a host can take its
    // usual way down.
    EXPECT_EQ(Bounded([] { return Lib().Stop(); }), SG_ASE_OK);
    // A start now tells the host that the device is gone.
    EXPECT_EQ(Bounded([] { return Lib().Start(); }), SG_ASE_NotPresent);
    EXPECT_EQ(Bounded([] { return Lib().DisposeBuffers(); }), SG_ASE_OK);
    EXPECT_EQ(Bounded([] { return Lib().Exit(); }), SG_ASE_OK);
    // Other sinks are still available here, so this also shows that Init does not fall back to one
    // of them.
    EXPECT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_NotPresent);
    for (const Endpoint& e : Enumerate())
        EXPECT_NE(e.id, u"alpha");

    // The stream was not moved to another sink.
    other.Finish();
    const std::vector<std::uint32_t> words = other.Words();
    EXPECT_FALSE(words.empty());
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](std::uint32_t w) { return w == 0; }));
}

TEST_F(SinkGateLossTest, ServerDeathDuringPlaybackEndsWithoutAHang)
{
    TestHost host(NoisyWords(4096 * 2, 7), 2, true);
    ASSERT_NO_FATAL_FAILURE(PlayLooping(host));

    // SIGKILL cannot be caught, so the server ends without any orderly goodbye to its clients.
    server_->Signal(SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectSwitchesStopped(host));

    EXPECT_EQ(Bounded([] { return Lib().Stop(); }), SG_ASE_OK);
    EXPECT_EQ(Bounded([] { return Lib().Start(); }), SG_ASE_NotPresent);
    EXPECT_EQ(Bounded([] { return Lib().DisposeBuffers(); }), SG_ASE_OK);
    EXPECT_EQ(Bounded([] { return Lib().Exit(); }), SG_ASE_OK);
    std::int32_t answer = 1;
    EXPECT_TRUE(Enumerate(SG_MAX_ENDPOINTS, &answer).empty());
    // Checked along with the empty list, because Enumerate also returns an empty list when the
    // count was never written.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_NotPresent);
}

TEST_F(SinkGateLossTest, ServerThatStopsAnsweringCostsOnlyTheTimeOut)
{
    TestHost host(NoisyWords(4096 * 2, 3), 2, true);
    ASSERT_NO_FATAL_FAILURE(PlayLooping(host));

    // A frozen server keeps its connections open, so no disconnect reveals the loss and only a
    // time limit can end a wait. Hang returns true once the server is seen stopped, so the calls
    // below cannot slip in before that.
    ASSERT_TRUE(server_->Hang());
    // The stop cannot wait for the queue to play out; it gives up in time.
    EXPECT_EQ(Bounded([] { return Lib().Stop(); }), SG_ASE_OK);
    EXPECT_EQ(Bounded([] { return Lib().Exit(); }), SG_ASE_OK);
    std::int32_t answer = 1;
    EXPECT_TRUE(Enumerate(SG_MAX_ENDPOINTS, &answer).empty());
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_NotPresent);
    // A stopped process does not act on SIGTERM until it continues. Waking the server lets it end
    // on request instead of after the five seconds that lead to SIGKILL.
    server_->Signal(SIGCONT);
}

TEST_F(SinkGateTest, StoppedServerMakesInitFail)
{
    ASSERT_NE(Bounded([] { return Lib().SelectWASAPIDevice(u"Alpha Sink", 1); }), 0);
    // The selection is made while the server still runs, so it is Init that meets the missing
    // server.
    server_->Stop();
    EXPECT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_NotPresent);
    std::int32_t answer = 1;
    EXPECT_TRUE(Enumerate(SG_MAX_ENDPOINTS, &answer).empty());
    EXPECT_EQ(answer, 0);
}

TEST(SinkGateNoServerTest, MissingServerGivesNoEndpointsAndNoDevice)
{
    ASSERT_TRUE(Lib().Complete()) << SINKGATE_LIBRARY_PATH;
    // Nothing listens at the path chosen in this fresh folder. Setting PULSE_SERVER to it also
    // keeps the library away from a server that may run in the user's own session.
    TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + (dir / "no-such-socket").string()).c_str(), 1);
    std::int32_t answer = 1;
    EXPECT_TRUE(Enumerate(SG_MAX_ENDPOINTS, &answer).empty());
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Bounded([] { return Lib().SelectWASAPIDevice(u"Alpha Sink", 1); }), 0);
    EXPECT_EQ(Lib().GetSelectedFlags(), 0u);
    EXPECT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_NotPresent);
    // Exit answers OK even though the Init before it failed.
    EXPECT_EQ(Lib().Exit(), SG_ASE_OK);
}

}  // namespace
}  // namespace velmar::test

namespace velmar::test {
namespace {

// A socket that takes every connection and never says a word, counting them.
class MuteSocket {
public:
    // Starts the accepting thread only when the socket is ready. After a failure ok_ stays false
    // and no thread exists, so the test must ask Ok first.
    explicit MuteSocket(const std::filesystem::path& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // snprintf stays within sun_path and always writes the closing zero.
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        // The chain ends at the first step that fails, so bind and listen are not tried on an
        // invalid descriptor.
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(fd_, 16) == 0;
        if (ok_)
            thread_ = std::thread([this] { Run(); });
    }
    ~MuteSocket()
    {
        // The thread must be joined before the descriptors are closed. Run uses fd_ and appends to
        // accepted_ without a lock, so the list may be read here only once the thread has ended.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int c : accepted_)
            ::close(c);
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return ok_; }
    // The test asks while Run may still be counting, so it reads the atomic counter and not the
    // size of accepted_.
    int Accepted() const { return count_.load(); }

private:
    void Run()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The limit of 50 ms lets the loop look at stop_ again even when nobody connects,
            // where a blocking accept could hold up the destructor forever.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // The connection is kept open and unanswered. Closing it would tell the client at
                // once that the server is gone, and the silence under test would be lost.
                accepted_.push_back(c);
                ++count_;
            }
        }
    }

    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::vector<int> accepted_;
    std::thread thread_;
};

TEST(SinkGateMuteServerTest, SocketThatNeverAnswersIsAskedOncePerRun)
{
    ASSERT_TRUE(Lib().Complete()) << SINKGATE_LIBRARY_PATH;
    TempDir dir;
    const std::filesystem::path path = dir / "mute";
    // Declared after dir, so it is destroyed first and its thread and descriptors are gone before
    // the folder object is.
    MuteSocket mute(path);
    ASSERT_TRUE(mute.Ok());
    ::setenv("PULSE_SERVER", ("unix:" + path.string()).c_str(), 1);
    // Every look-up a player makes at start: the device list, a selection, an open.
    for (int round = 0; round < 2; ++round) {
        std::int32_t answer = 1;
        EXPECT_TRUE(Enumerate(SG_MAX_ENDPOINTS, &answer).empty());
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(Bounded([] { return Lib().SelectWASAPIDevice(u"Alpha Sink", 1); }), 0);
        EXPECT_EQ(Bounded([] { return Lib().Init(nullptr); }), SG_ASE_NotPresent);
    }
    // Two rounds of three calls make six look-ups but only one connection. The library thus has to
    // remember that this server stayed silent, instead of connecting and waiting again at each
    // call.
    EXPECT_EQ(mute.Accepted(), 1);
    EXPECT_EQ(Lib().Exit(), SG_ASE_OK);
}

}  // namespace
}  // namespace velmar::test
