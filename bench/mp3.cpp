// MP3 decoding speed through the source next to the bare decoder library on
// the same file, and what adding 1,000 MP3 files to the playlist costs with
// and without gapless data (files without it are indexed completely).
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/mpg123/CMp3FrameDecoder.h"
#include "platform/TextConvert.h"
#include "sources/CMp3Decoder.h"
#include "sources/CMusicDataMP3.h"

namespace {

namespace fs = std::filesystem;

// Encodes the files once per run into a folder of their own.
class CBenchFiles {
public:
    // Each step runs only if the one before succeeded, and ok_ becomes true only when all the
    // files exist. The benchmarks check ok() before they use a path.
    CBenchFiles()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        // If it fails, dir_ stays empty and the destructor removes nothing.
        char pattern[] = "/tmp/velmar-bench-mp3-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        const std::string d = dir_.string();
        // One 300-second file at 320 kbit/s for the decoding runs, and the same 240-second track
        // encoded twice at 128 kbit/s for the adding run. The -t option makes lame leave out its
        // info tag, which is the only intended difference between tagged.mp3 and plain.mp3.
        ok_ = Run("sox -R -D -r 44100 -c 2 -n -b 16 '" + d +
                  "/long.wav' synth 300 pinknoise vol 0.3 " +
                  "synth 300 sine mix 200-4000 vol 0.5") &&
              Run("lame --quiet -b 320 '" + d + "/long.wav' '" + d + "/long320.mp3'") &&
              Run("sox -R -D -r 44100 -c 2 -n -b 16 '" + d +
                  "/track.wav' synth 240 pinknoise vol 0.3") &&
              Run("lame --quiet -b 128 '" + d + "/track.wav' '" + d + "/tagged.mp3'") &&
              Run("lame --quiet -t -b 128 '" + d + "/track.wav' '" + d + "/plain.mp3'");
        // The WAV files are only encoder input, about 53 and 42 MB. Removing one that a failed
        // step never wrote just returns false.
        fs::remove(dir_ / "long.wav");
        fs::remove(dir_ / "track.wav");
        // A thousand names for each kind, as a folder of an album collection would give.
        for (const char* kind : {"tagged", "plain"}) {
            fs::create_directories(dir_ / kind);
            for (int i = 0; ok_ && i < 1000; ++i) {
                std::error_code ec;
                // Hard links give a thousand names to one file's data, so the folder needs hardly
                // any space and the adding run measures opening and parsing more than disk reads.
                // The first failed link clears ok_ and ends the loop.
                fs::create_hard_link(dir_ / (std::string(kind) + ".mp3"),
                                     dir_ / kind / (std::to_string(i) + ".mp3"), ec);
                ok_ = !ec;
            }
        }
    }
    ~CBenchFiles()
    {
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }
    bool ok() const { return ok_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

    fs::path dir_;
    bool ok_ = false;
};

CBenchFiles& Files()
{
    // Encoding happens on the first call, ahead of the timed loops, and the folder is deleted when
    // the static is destroyed at exit.
    static CBenchFiles files;
    return files;
}

// Has to equal the length given to sox for long.wav, since every x_realtime figure is computed
// from it.
constexpr double kLongSeconds = 300.0;

void BM_SourceReadBlock(benchmark::State& state)
{
    if (!Files().ok()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    velmar::OpenParams params;
    params.path = velmar::Utf8ToUtf16((Files() / "long320.mp3").string());
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Constructed inside the loop, so opening and closing the file count towards the time of
        // each pass.
        velmar::CMusicDataMP3 source;
        if (source.Open(params) != velmar::SourceResult::Ok) {
            state.SkipWithError("open failed");
            return;
        }
        velmar::TrackInfo info;
        source.GetTrackInfo(0, &info);
        // The end of the range comes from the track info, so GetTrackInfo has to run before this.
        source.SetPlayRange(0, info.endFrame, 0);
        void* buffer = nullptr;
        std::uint32_t n = 0;
        while (source.ReadBlock(&buffer, &n) == velmar::SourceResult::Ok) {
            bytes += n;
            // Each block belongs to the source that handed it out and goes back before the next
            // one is asked for, or memory would grow with the length of the file.
            source.FreeBuffer(buffer);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Seconds of audio decoded per second of wall time: 10 passes over the 300-second file in 3
    // seconds give 1000.
    state.counters["x_realtime"] = benchmark::Counter(
        kLongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SourceReadBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same decoding into one reused buffer: the source's cost without the
// fresh page allocation that every block of the interface gets.
void BM_DecoderReusedBuffer(benchmark::State& state)
{
    if (!Files().ok()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    const std::u16string path = velmar::Utf8ToUtf16((Files() / "long320.mp3").string());
    // One second of 16-bit stereo at 44.1 kHz, 176,400 bytes, allocated once outside the loop.
    std::vector<std::uint8_t> block(44100 * 4);
    for (auto _ : state) {
        velmar::CMp3Decoder decoder;
        if (!decoder.Open(path, -96.0) || !decoder.Seek(0)) {
            state.SkipWithError("open failed");
            return;
        }
        while (true) {
            // Both an empty result and a count of zero end the pass.
            const auto got = decoder.Decode(block);
            if (!got || *got == 0)
                break;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kLongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecoderReusedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Our frame decoder layer alone, fed 1 MiB pieces from memory.
void BM_FrameDecoderOnly(benchmark::State& state)
{
    if (!Files().ok()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    // Read into memory before timing starts, so the loop below does no file access; the vector is
    // then cut to the bytes really read.
    std::vector<std::uint8_t> file(fs::file_size(Files() / "long320.mp3"));
    if (FILE* f = std::fopen((Files() / "long320.mp3").c_str(), "rb")) {
        const std::size_t got = std::fread(file.data(), 1, file.size(), f);
        std::fclose(f);
        file.resize(got);
    }
    std::vector<std::uint8_t> out(64 * 1024);
    for (auto _ : state) {
        velmar::CMp3FrameDecoder decoder;
        decoder.Open({44100, 2, 16});
        std::size_t pos = 0;
        bool start = true;
        for (;;) {
            // At most 1 MiB per call, and whatever is left at the end. Once all input is used n is
            // 0, and further calls only fetch output still held in the decoder.
            const std::size_t n = std::min<std::size_t>(1u << 20, file.size() - pos);
            unsigned flags = start ? velmar::kMp3ConvertStart : 0;
            // The piece that reaches the end of the file is marked as the last one; the others ask
            // for block alignment instead. The start flag goes only with the first call.
            flags |=
                pos + n >= file.size() ? velmar::kMp3ConvertEnd : velmar::kMp3ConvertBlockAlign;
            velmar::Mp3ConvertResult r;
            if (!decoder.Convert({file.data() + pos, n}, flags, out, &r))
                break;
            start = false;
            // Moves on by what was consumed, not by n, so bytes the decoder left over are offered
            // again in the next piece.
            pos += r.used;
            // The normal way out: a call that neither takes input nor gives output means there is
            // nothing left, and without this test the loop would never end.
            if (r.produced == 0 && r.used == 0)
                break;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kLongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameDecoderOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The library on its own, reading the file itself: what "mpg123 -t" measures.
void BM_LibraryOnly(benchmark::State& state)
{
    if (!Files().ok()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    const std::string path = (Files() / "long320.mp3").string();
    std::vector<unsigned char> out(1 << 16);
    for (auto _ : state) {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
        // Clearing all formats and then allowing one fixes the output to 44.1 kHz 16-bit stereo,
        // the format the other runs decode to. This has to be set before the file is opened.
        mpg123_format_none(h);
        mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open(h, path.c_str()) != MPG123_OK) {
            mpg123_delete(h);
            state.SkipWithError("mpg123_open failed");
            return;
        }
        std::size_t done = 0;
        int r = MPG123_OK;
        // The library announces the stream format with MPG123_NEW_FORMAT before the audio, so that
        // code must not end the loop; the end of the file or an error does.
        while ((r = mpg123_read(h, out.data(), out.size(), &done)) == MPG123_OK ||
               r == MPG123_NEW_FORMAT)
            benchmark::DoNotOptimize(done);
        mpg123_close(h);
        mpg123_delete(h);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kLongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibraryOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The command-line decoder, where the machine has it.
void BM_Mpg123Test(benchmark::State& state)
{
    if (!Files().ok() || std::system("command -v mpg123 >/dev/null 2>&1") != 0) {
        state.SkipWithError("mpg123 not installed");
        return;
    }
    const std::string command = "mpg123 -q -t '" + (Files() / "long320.mp3").string() + "'";
    for (auto _ : state) {
        // Starts a shell and a decoder process each time, so start-up cost is included. The work
        // happens in a child process, which is why wall time is the figure to compare.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("mpg123 -t failed");
            return;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kLongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mpg123Test)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Adding a folder: Open and GetTrackInfo for 1,000 four-minute files.
void BM_AddThousandFiles(benchmark::State& state)
{
    if (!Files().ok()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    // Argument 1 picks the files with the info tag, 0 those without; the label set at the end
    // follows the same rule.
    const char* kind = state.range(0) == 1 ? "tagged" : "plain";
    std::vector<std::u16string> paths;
    // The path strings are made ahead of the loop so that building and converting them is not
    // timed.
    for (int i = 0; i < 1000; ++i)
        paths.push_back(
            velmar::Utf8ToUtf16((Files() / kind / (std::to_string(i) + ".mp3")).string()));
    for (auto _ : state) {
        for (const auto& path : paths) {
            // Lives for one file only, so tearing the source down is part of the cost of adding
            // it.
            velmar::CMusicDataMP3 source;
            velmar::OpenParams params;
            params.path = path;
            if (source.Open(params) != velmar::SourceResult::Ok) {
                state.SkipWithError("open failed");
                return;
            }
            velmar::TrackInfo info;
            source.GetTrackInfo(0, &info);
            benchmark::DoNotOptimize(info.length);
        }
    }
    state.SetLabel(state.range(0) == 1 ? "LAME tag" : "no tag, indexed");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AddThousandFiles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
