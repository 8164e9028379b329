#pragma once

#include <cstdint>

#include "plugins/common/PcmReader.h"
#include "plugins/m4a/CM4aDecoder.h"

namespace velmar {

// The reader of m4a-reader: ALAC as integer PCM and AAC as 32-bit float,
// both trimmed to the music the file declares, behind the PCM plug-in frame.
// One thread per instance.
class CM4aReader final : public CPcmReader, private IM4aBytes {
public:
    ~CM4aReader() override;

    std::u16string_view Name() const override { return u"M4A Plugin"; }
    std::u16string_view Extension() const override { return u"M4A"; }
    std::u16string_view Version() const override { return u"1.0.0"; }

private:
    bool Parse() override;
    std::uint64_t ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;
    void Forget() override { decoder_.Close(); }

    std::uint64_t Size() const override { return SourceSize(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override
    {
        return CPcmReader::ReadAt(offset, into);
    }
    void TakeTags();

    CM4aDecoder decoder_;
};

}  // namespace velmar
