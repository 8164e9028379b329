#pragma once

#include <vector>

#include "lib/wavpack/WavPackFileDecoder.h"
#include "plugins/common/CDecoderSourceBytes.h"
#include "plugins/common/CStreamDecoder.h"

namespace velmar {

// The decoder behind wavpack-decoder.so's table: integer PCM of 8 to 32
// bits in a 16-, 24- or 32-bit container, 32-bit float, 1 to 8 channels,
// losslessly with the correction file beside the file, else from the lossy
// part; a block that fails its check is silence of its length (libwavpack's
// own) and is counted. One thread per decoder.
class CWavPackStreamDecoder final : public CStreamDecoder {
private:
    std::int32_t OpenStream(const VelmarDecoderSource& source, const VelmarDecoderSource* companion,
                            VelmarDecoderStream& stream) override;
    void CloseStream() override;
    bool Next(Chunk& chunk) override;
    bool Seek(std::uint64_t sample) override;

    WavPackFileDecoder library_;
    CDecoderSourceBytes bytes_;
    CDecoderSourceBytes correction_;
    std::vector<std::int32_t> words_;
    std::vector<std::uint8_t> packed_;
    std::uint64_t errors_ = 0;
};

}  // namespace velmar
