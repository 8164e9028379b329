#pragma once

#include <cstdint>
#include <memory>

#include "plugins/common/CPcmReader.h"
#include "plugins/m4a/M4aDecoderApi.h"

namespace velmar {

// The reader of m4a-reader: ALAC as integer PCM and AAC as 32-bit float,
// both trimmed to the music the file declares, behind the PCM plug-in frame.
// It decodes through the decoder table (M4aDecoderTable.h), taken on the
// first open, so an instance that never opens a file loads no decoder.
// One thread per instance.
class CM4aReader final : public CPcmReader {
public:
    std::u16string_view Name() const override { return u"M4A Plugin"; }
    std::u16string_view Extension() const override { return u"M4A"; }
    std::u16string_view Version() const override { return u"1.0.0"; }

private:
    struct Release {
        const VelmarM4aDecoderApi* api;
        void operator()(VelmarM4aDecoder* decoder) const { api->destroy(decoder); }
    };

    bool Prepare() override;
    bool Parse() override;
    std::uint64_t ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;
    void Forget() override;

    static std::size_t ReadSource(void* self, std::uint64_t offset, std::uint8_t* into,
                                  std::size_t bytes);
    void TakeTags();

    const VelmarM4aDecoderApi* api_ = nullptr;
    // Reads through this object: goes before the frame's file does.
    std::unique_ptr<VelmarM4aDecoder, Release> decoder_;
};

}  // namespace velmar
