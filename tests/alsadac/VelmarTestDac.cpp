// A DAC for the ALSA driver's tests, as an ALSA I/O plugin: it takes only the
// formats and rates it is configured for, consumes the samples in real time
// (or N times faster, or at once), records every byte it is given, and can
// underrun or vanish after a number of frames. With record_played 1 a stop
// takes back from the recording what was given but not yet played, so the
// recording holds what a listener heard. It takes the channel counts it is
// given (one count, a range, or a list), can report its speakers' positions
// (for n channels the first n of chmap), and appends a line per preparation
// to "<record>.params": "<channels> <format> <rate>".
//
//   pcm.name { type velmartest formats "S32_LE DSD_U32_BE" rate_min 44100
//              rate_max 384000 channels 2 speed 1 record "/path" fail_after 0
//              underrun_at 0 record_played 0 }
//   channels_min 1 channels_max 8, or channel_list "2 4 6 8";
//   chmap "FL FR RL RR FC LFE SL SR"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The state of one open PCM. The plugin's entry point allocates it and fills in the configuration,
// the callbacks find it through io.private_data, and DacClose frees it. Play position is not
// stored: it is worked out from the clock whenever ALSA asks.
struct TestDac {
    snd_pcm_ioplug_t io{};
    std::vector<unsigned> formats;
    unsigned rateMin = 44100;
    unsigned rateMax = 384000;
    unsigned channelsMin = 2;
    unsigned channelsMax = 2;
    std::vector<unsigned> channelList;  // when given, the only counts
    std::vector<unsigned> chmap;        // SND_CHMAP_* per slot; empty: none
    int paramsFd = -1;
    double speed = 1;  // 0: consumes everything at once
    std::string record;
    std::uint64_t failAfter = 0;   // frames; 0 never
    std::uint64_t underrunAt = 0;  // frames; 0 never
    int recordFd = -1;
    int timerFd = -1;
    // Never cleared, so once the device is gone, start, prepare, pointer and transfer keep
    // returning -ENODEV until the PCM is opened anew.
    bool failed = false;
    bool underrunDone = false;
    bool running = false;
    bool paused = false;
    std::uint64_t pausedAt = 0;  // frames played when paused
    bool recordPlayed = false;
    bool trimmed = false;  // the unplayed part of the last stop is taken back
    // The moment at which frame 0 counts as played; leaving a pause moves it forward.
    std::uint64_t startNs = 0;
    std::uint64_t written = 0;       // frames since prepare
    std::uint64_t totalWritten = 0;  // frames since open
};

// Monotonic time in nanoseconds, so that setting the system clock does not move the play position.
std::uint64_t Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

TestDac* Dac(snd_pcm_ioplug_t* io)
{
    return static_cast<TestDac*>(io->private_data);
}

// Frames the DAC has played since the start.
std::uint64_t Consumed(TestDac* d)
{
    // Before a start nothing is played, however much is already queued.
    if (!d->running)
        return 0;
    if (d->paused)
        return d->pausedAt;
    if (d->speed <= 0)
        return d->written;
    // Deliberately not limited to `written`: DacPointer recognises an underrun by the clock having
    // passed it, and the other users clamp the value themselves. At 44100 Hz and speed 8, 10 ms
    // come to about 3528 frames.
    const double elapsed = double(Now() - d->startNs) * 1e-9;
    return std::uint64_t(elapsed * d->io.rate * d->speed);
}

// Sets the timer whose descriptor ALSA polls to tick twice per period of playing time: 1024 frames
// at 44100 Hz and speed 8 give about 1.45 ms. The floor of 20 microseconds bounds the wake-ups for
// tiny periods.
void ArmTimer(TestDac* d)
{
    itimerspec spec{};
    std::uint64_t ns = 1000000;
    if (d->speed > 0 && d->io.rate > 0)
        ns = std::uint64_t(double(d->io.period_size) * 1e9 / d->io.rate / d->speed / 2);
    if (d->speed <= 0)
        ns = 20000;
    ns = std::max<std::uint64_t>(ns, 20000);
    spec.it_interval.tv_sec = time_t(ns / 1000000000ull);
    spec.it_interval.tv_nsec = long(ns % 1000000000ull);
    // The first tick comes after 100 microseconds. It must not be zero, since a zero it_value
    // disarms a timerfd.
    spec.it_value.tv_nsec = 100000;
    timerfd_settime(d->timerFd, 0, &spec, nullptr);
}

int DacStart(snd_pcm_ioplug_t* io)
{
    TestDac* d = Dac(io);
    if (d->failed)
        return -ENODEV;
    d->running = true;
    // Time counts from here and not from prepare, so frames written ahead of the start are still
    // queued in full.
    d->startNs = Now();
    return 0;
}

int DacStop(snd_pcm_ioplug_t* io)
{
    TestDac* d = Dac(io);
    // Once per stop of what was given since the last one (a close may stop again).
    if (d->recordPlayed && d->recordFd >= 0 && !d->trimmed) {
        // Must come before `running` is cleared below, because Consumed gives 0 for a stopped DAC
        // and everything since prepare would be taken back. With 8000 frames written and 5000
        // played, 3000 are cut: 24000 bytes of S32 stereo.
        const std::uint64_t unplayed = d->written - std::min(Consumed(d), d->written);
        const auto frameBytes =
            off_t(unsigned(snd_pcm_format_physical_width(io->format)) * io->channels / 8);
        const off_t end = lseek(d->recordFd, 0, SEEK_END);
        const off_t kept = std::max<off_t>(0, end - off_t(unplayed) * frameBytes);
        // Truncating does not move the file position. Without the seek the next write would land
        // at the old end and leave a gap of zeros.
        if (end >= 0 && ftruncate(d->recordFd, kept) == 0)
            lseek(d->recordFd, kept, SEEK_SET);
        // DacTransfer clears this with the next frames; until then a second stop must not cut
        // again, as it would remove frames that were played.
        d->trimmed = true;
    }
    d->running = false;
    d->paused = false;
    return 0;
}

int DacPause(snd_pcm_ioplug_t* io, int enable)
{
    TestDac* d = Dac(io);
    if (!d->running)
        return -EBADFD;
    if (enable != 0 && !d->paused) {
        // Read before `paused` is set, since from then on Consumed returns pausedAt itself.
        d->pausedAt = Consumed(d);
        d->paused = true;
    } else if (enable == 0 && d->paused) {
        // Playing on from where it held: as if started that much earlier.
        d->paused = false;
        // With 4410 frames played at 44100 Hz and speed 1, the start is put 100 ms before now, so
        // Consumed goes on from 4410. At speed 0 the clock is not used.
        if (d->speed > 0 && d->io.rate > 0)
            d->startNs = Now() - std::uint64_t(double(d->pausedAt) * 1e9 / d->io.rate / d->speed);
    }
    return 0;
}

// Gives ALSA the play position inside the ring, or a negative error. ALSA learns of an underrun,
// real or staged, from this call.
snd_pcm_sframes_t DacPointer(snd_pcm_ioplug_t* io)
{
    TestDac* d = Dac(io);
    if (d->failed)
        return -ENODEV;
    std::uint64_t consumed = Consumed(d);
    // Equal counts are an underrun too: a running DAC with nothing queued has run dry. Speed 0 is
    // exempt, since there everything written always counts as played.
    if (d->running && consumed >= d->written && d->speed > 0)
        return -EPIPE;  // ran dry
    // The staged underrun comes at the first call after enough frames have been given, counted
    // since open. The flag is never reset, so playback prepared again after it is not hit a second
    // time.
    if (d->underrunAt != 0 && !d->underrunDone && d->totalWritten >= d->underrunAt) {
        d->underrunDone = true;
        return -EPIPE;
    }
    consumed = std::min(consumed, d->written);
    // The position wraps with the ring: 10000 frames played in a buffer of 8192 give 1808.
    return snd_pcm_sframes_t(consumed % io->buffer_size);
}

snd_pcm_sframes_t DacTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                              snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    TestDac* d = Dac(io);
    if (d->failed)
        return -ENODEV;
    // The chunk that would cross the limit is refused whole and not recorded. With a limit of
    // 20000 and 16384 frames given, another 4096 fail, while a total of exactly 20000 still
    // passes.
    if (d->failAfter != 0 && d->totalWritten + size > d->failAfter) {
        d->failed = true;
        return -ENODEV;
    }
    const unsigned frameBits = unsigned(snd_pcm_format_physical_width(io->format)) * io->channels;
    // Access is interleaved only (see Constrain), so the first channel's area leads to whole
    // frames. `first` and `step` are in bits: at 64 bits a frame, offset 100 is byte 800.
    const auto* base = static_cast<const std::uint8_t*>(areas[0].addr) +
                       (areas[0].first + offset * areas[0].step) / 8;
    std::size_t bytes = size * frameBits / 8;
    // write may take only a part, so it is repeated for the rest. An error ends the recording of
    // this chunk, but its frames still count as taken and playback goes on.
    while (d->recordFd >= 0 && bytes > 0) {
        const ssize_t n = write(d->recordFd, base, bytes);
        if (n <= 0)
            break;
        base += n;
        bytes -= std::size_t(n);
    }
    d->written += size;
    d->totalWritten += size;
    d->trimmed = false;
    return snd_pcm_sframes_t(size);
}

int DacPrepare(snd_pcm_ioplug_t* io)
{
    TestDac* d = Dac(io);
    if (d->failed)
        return -ENODEV;
    // One line per preparation, such as "2 S32_LE 44100".
    if (d->paramsFd >= 0) {
        const std::string line = std::to_string(io->channels) + " " +
                                 snd_pcm_format_name(io->format) + " " + std::to_string(io->rate) +
                                 "\n";
        (void)!write(d->paramsFd, line.data(), line.size());
    }
    d->running = false;
    // Only the count since prepare restarts. totalWritten and the recording carry on, so a track
    // resumed after an underrun is appended to what came before.
    d->written = 0;
    // Rate and period size are settled by now, and the timer's interval depends on both.
    ArmTimer(d);
    return 0;
}

// Turns the timer's ticks into what a playback client waits for: POLLOUT when a period fits,
// POLLERR when the device is gone.
int DacPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                   unsigned short* revents)
{
    TestDac* d = Dac(io);
    std::uint64_t ticks = 0;
    for (unsigned i = 0; i < nfds; ++i)
        if (pfd[i].revents & POLLIN)
            (void)!read(d->timerFd, &ticks, sizeof ticks);
    if (d->failed) {
        *revents = POLLERR;
        return 0;
    }
    const std::uint64_t consumed = std::min(Consumed(d), d->written);
    const std::uint64_t queued = d->written - consumed;
    // The comparison keeps the unsigned subtraction from wrapping. With a buffer of 8192 and a
    // period of 1024, 7168 queued frames leave exactly one period and POLLOUT; 7500 leave 692 and
    // nothing is reported.
    const std::uint64_t room = io->buffer_size > queued ? io->buffer_size - queued : 0;
    *revents = room >= io->period_size ? POLLOUT : 0;
    return 0;
}

// A channel map of the first `channels` positions, allocated as ALSA frees it.
snd_pcm_chmap_t* NewMap(const TestDac* d, unsigned channels)
{
    auto* map = static_cast<snd_pcm_chmap_t*>(
        std::malloc(sizeof(snd_pcm_chmap_t) + channels * sizeof(unsigned)));
    if (map == nullptr)
        return nullptr;
    map->channels = channels;
    // Slots beyond the configured positions are marked as not available.
    for (unsigned i = 0; i < channels; ++i)
        map->pos[i] = i < d->chmap.size() ? d->chmap[i] : unsigned(SND_CHMAP_NA);
    return map;
}

// A list, when given, overrides the range. Constrain makes the same choice, and the two must
// agree, or maps would be offered for counts that can't be opened.
bool TakesChannels(const TestDac* d, unsigned n)
{
    if (!d->channelList.empty())
        return std::find(d->channelList.begin(), d->channelList.end(), n) != d->channelList.end();
    return n >= d->channelsMin && n <= d->channelsMax;
}

// Builds one fixed map for each channel count that the DAC takes and the positions can fill: the
// list "2 4 6 8" with eight positions gives four maps. The caller owns the result and frees it
// with snd_pcm_free_chmaps.
snd_pcm_chmap_query_t** DacQueryChmaps(snd_pcm_ioplug_t* io)
{
    const TestDac* d = Dac(io);
    if (d->chmap.empty())
        return nullptr;
    std::vector<unsigned> counts;
    for (unsigned n = 1; n <= d->chmap.size(); ++n)
        if (TakesChannels(d, n))
            counts.push_back(n);
    // The extra entry is the null that ends the array. The zeroed rest lets snd_pcm_free_chmaps
    // stop at the right place when an allocation fails halfway.
    auto** maps = static_cast<snd_pcm_chmap_query_t**>(
        std::calloc(counts.size() + 1, sizeof(snd_pcm_chmap_query_t*)));
    if (maps == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        maps[i] = static_cast<snd_pcm_chmap_query_t*>(
            std::malloc(sizeof(snd_pcm_chmap_query_t) + counts[i] * sizeof(unsigned)));
        if (maps[i] == nullptr) {
            snd_pcm_free_chmaps(maps);
            return nullptr;
        }
        maps[i]->type = SND_CHMAP_TYPE_FIXED;
        snd_pcm_chmap_t* map = NewMap(d, counts[i]);
        if (map == nullptr) {
            snd_pcm_free_chmaps(maps);
            return nullptr;
        }
        // The positions follow the struct in memory, so their size is added here just as in both
        // allocations.
        std::memcpy(&maps[i]->map, map, sizeof(snd_pcm_chmap_t) + counts[i] * sizeof(unsigned));
        std::free(map);
    }
    return maps;
}

snd_pcm_chmap_t* DacGetChmap(snd_pcm_ioplug_t* io)
{
    const TestDac* d = Dac(io);
    // The channel count is still zero before the hardware parameters are set.
    if (d->chmap.empty() || io->channels == 0)
        return nullptr;
    return NewMap(d, io->channels);
}

int DacClose(snd_pcm_ioplug_t* io)
{
    TestDac* d = Dac(io);
    if (d->paramsFd >= 0)
        close(d->paramsFd);
    if (d->recordFd >= 0)
        close(d->recordFd);
    if (d->timerFd >= 0)
        close(d->timerFd);
    // `io` is a member of this object, so nothing may touch either after this line.
    delete d;
    return 0;
}

// Starts from an empty struct, so callbacks not assigned here are null, which ALSA takes as not
// provided.
const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = DacStart;
    c.stop = DacStop;
    c.pause = DacPause;
    c.pointer = DacPointer;
    c.transfer = DacTransfer;
    c.close = DacClose;
    c.prepare = DacPrepare;
    c.poll_revents = DacPollRevents;
    c.query_chmaps = DacQueryChmaps;
    c.get_chmap = DacGetChmap;
    return c;
}();

// Splits at spaces; a run of several spaces gives no empty words. Without a further space, find
// returns npos, which min turns into the end of the text.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    const std::string all(text);
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t end = std::min(all.find(' ', at), all.size());
        if (end > at)
            words.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Names that ALSA doesn't know are dropped silently. If none is left, the plugin refuses to open
// with -EINVAL.
std::vector<unsigned> ParseFormats(const char* text)
{
    std::vector<unsigned> formats;
    for (const std::string& name : Words(text)) {
        const snd_pcm_format_t f = snd_pcm_format_value(name.c_str());
        if (f != SND_PCM_FORMAT_UNKNOWN)
            formats.push_back(unsigned(f));
    }
    return formats;
}

// A word that is not a number becomes 0.
std::vector<unsigned> ParseNumbers(const char* text)
{
    std::vector<unsigned> numbers;
    for (const std::string& word : Words(text))
        numbers.push_back(unsigned(std::strtoul(word.c_str(), nullptr, 10)));
    return numbers;
}

std::vector<unsigned> ParsePositions(const char* text)
{
    std::vector<unsigned> positions;
    for (const std::string& word : Words(text))
        positions.push_back(snd_pcm_chmap_from_string(word.c_str()));
    return positions;
}

// Tells ALSA what the DAC accepts. The chain stops at the first call that fails and returns its
// error. Interleaved access is the only one allowed because DacTransfer copies whole frames from a
// single area.
int Constrain(TestDac* d)
{
    snd_pcm_ioplug_t* io = &d->io;
    const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    int e;
    if ((e = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (e = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT,
                                           unsigned(d->formats.size()), d->formats.data())) < 0 ||
        (e = d->channelList.empty()
                 ? snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, d->channelsMin,
                                                   d->channelsMax)
                 : snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_CHANNELS,
                                                 unsigned(d->channelList.size()),
                                                 d->channelList.data())) < 0 ||
        (e = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, d->rateMin, d->rateMax)) <
            0 ||
        (e = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1024 * 1024)) <
            0 ||
        (e = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 16)) < 0)
        return e;
    return 0;
}

}  // namespace

extern "C" {

// ALSA calls this when a PCM of type velmartest is opened. It reads the configuration, opens the
// timer and the files, and only then creates the PCM, because the descriptor to poll has to be in
// `io` by that time.
SND_PCM_PLUGIN_DEFINE_FUNC(velmartest)
{
    (void)root;
    auto* d = new TestDac;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        const std::string key(id);
        const char* text = nullptr;
        long value = 0;
        if (key == "comment" || key == "type" || key == "hint")
            continue;
        if (key == "formats" && snd_config_get_string(n, &text) >= 0)
            d->formats = ParseFormats(text);
        else if (key == "record" && snd_config_get_string(n, &text) >= 0)
            d->record = text;
        else if (key == "channel_list" && snd_config_get_string(n, &text) >= 0)
            d->channelList = ParseNumbers(text);
        else if (key == "chmap" && snd_config_get_string(n, &text) >= 0)
            d->chmap = ParsePositions(text);
        else if (key == "speed") {
            double speed = 1;
            // Takes whole numbers as well as fractions, so both "speed 8" and "speed 0.5" work.
            if (snd_config_get_ireal(n, &speed) >= 0)
                d->speed = speed;
        } else if (snd_config_get_integer(n, &value) >= 0) {
            if (key == "rate_min")
                d->rateMin = unsigned(value);
            else if (key == "rate_max")
                d->rateMax = unsigned(value);
            else if (key == "channels")
                d->channelsMin = d->channelsMax = unsigned(value);
            else if (key == "channels_min")
                d->channelsMin = unsigned(value);
            else if (key == "channels_max")
                d->channelsMax = unsigned(value);
            else if (key == "fail_after")
                d->failAfter = std::uint64_t(value);
            else if (key == "underrun_at")
                d->underrunAt = std::uint64_t(value);
            else if (key == "record_played")
                d->recordPlayed = value != 0;
        }
    }
    if (d->formats.empty()) {
        delete d;
        return -EINVAL;
    }
    d->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (!d->record.empty()) {
        // The recording starts empty at each open, while the params file is appended to and keeps
        // the lines of earlier opens. Without a record path both descriptors stay -1 and the DAC
        // plays without recording.
        d->recordFd = open(d->record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        d->paramsFd =
            open((d->record + ".params").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    d->io.version = SND_PCM_IOPLUG_VERSION;
    d->io.name = "VELMAR test DAC";
    d->io.callback = &kCallbacks;
    d->io.private_data = d;
    d->io.poll_fd = d->timerFd;
    d->io.poll_events = POLLIN;
    // Keeps samples going through the transfer callback, where they are counted and recorded.
    d->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&d->io, name, stream, mode);
    // No PCM exists yet, so DacClose will not run and everything is released by hand.
    if (err < 0) {
        if (d->recordFd >= 0)
            close(d->recordFd);
        if (d->paramsFd >= 0)
            close(d->paramsFd);
        close(d->timerFd);
        delete d;
        return err;
    }
    err = Constrain(d);
    if (err < 0) {
        // From here on the PCM exists: deleting it calls DacClose, which closes the descriptors
        // and frees `d`. Freeing them here too would do it twice.
        snd_pcm_ioplug_delete(&d->io);
        return err;
    }
    *pcmp = d->io.pcm;
    return 0;
}

// Exports the symbol by which ALSA's loader checks the plugin; the name has to match the pcm_type
// in the configuration.
SND_PCM_PLUGIN_SYMBOL(velmartest);
}
