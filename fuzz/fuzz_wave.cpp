// Opens the input as a WAV file and reads it whole, then a range near its end.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "sources/CMusicDataWave.h"

namespace {

// Touches both ends of each block through a volatile pointer, so the compiler cannot drop the
// reads although the callers ignore the sum. The 256-block cap bounds a run even if the source
// keeps delivering.
std::uint64_t ReadAll(velmar::CMusicDataWave& wave)
{
    std::uint64_t total = 0;
    for (int i = 0; i < 256; ++i) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        if (wave.ReadBlock(&buffer, &bytes) != velmar::SourceResult::Ok)
            break;
        const auto* p = static_cast<const volatile std::uint8_t*>(buffer);
        total += bytes + p[0] + p[bytes - 1];
        wave.FreeBuffer(buffer);
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::CMemoryFile file(data, size);
    if (!file.Valid())
        return 0;
    velmar::CMusicDataWave wave;
    velmar::OpenParams params;
    params.path = file.Path();
    if (wave.Open(params) != velmar::SourceResult::Ok)
        return 0;
    velmar::TrackInfo info;
    wave.GetTrackInfo(0, &info);
    ReadAll(wave);
    const std::uint32_t end = info.endFrame;
    // The test keeps the unsigned subtraction from wrapping on short files: 10 frames give 7, 2
    // give 0.
    wave.SetPlayRange(0, end, end > 3 ? end - 3 : 0);
    ReadAll(wave);
    // Start equals end, so this range is empty whatever the file's length.
    wave.SetPlayRange(end, end, 1000);
    ReadAll(wave);
    return 0;
}
