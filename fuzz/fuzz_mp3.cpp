// Opens the input as an MP3 file, reads a few blocks from the start, then
// seeks to a position taken from the input and reads on.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemoryFile.h"
#include "sources/CMusicDataMP3.h"

namespace {

std::uint64_t ReadSome(velmar::CMusicDataMP3& mp3, int blocks)
{
    std::uint64_t total = 0;
    for (int i = 0; i < blocks; ++i) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        if (mp3.ReadBlock(&buffer, &bytes) != velmar::SourceResult::Ok)
            break;
        const auto* p = static_cast<const volatile std::uint8_t*>(buffer);
        total += bytes + p[0] + p[bytes - 1];
        mp3.FreeBuffer(buffer);
    }
    return total;
}

}  // namespace

// libmpg123 prints some errors (a format it cannot set up after a rate
// change) even when told to be quiet, and a run then spends its time writing
// them. libFuzzer closes the target's stderr with -close_fd_mask=2 and keeps
// its own reports and the sanitizers' on a copy of it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> args;
    static char quiet[] = "-close_fd_mask=2";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, quiet);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::CMemoryFile file(data, size);
    if (!file.Valid())
        return 0;
    // The last byte picks the gapless setting and the seek target, so that
    // the same bytes are tried with and without silence trimming.
    const std::uint8_t knob = size > 0 ? data[size - 1] : 0;
    velmar::CMusicDataMP3 mp3;
    velmar::OpenParams params;
    params.path = file.Path();
    params.gapless = knob & 1;
    params.gaplessThresholdDb = -(knob >> 1);
    if (mp3.Open(params) != velmar::SourceResult::Ok)
        return 0;
    velmar::TrackInfo info;
    mp3.GetTrackInfo(0, &info);
    mp3.SetPlayRange(0, info.endFrame, 0);
    ReadSome(mp3, 4);
    mp3.SetPlayRange(0, info.endFrame + 2, (info.endFrame + 2) * (knob & 7) / 7);
    ReadSome(mp3, 4);
    return 0;
}
