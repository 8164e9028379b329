#pragma once

#include <cstdint>
#include <vector>

#include "plugins/common/CPcmReader.h"

namespace velmar {

// AIFF and AIFF-C files (uncompressed big- or little-endian integers, 32-
// and 64-bit floats), with NAME, AUTH and an ID3 chunk for the tags.
class CAiffReader final : public CPcmReader {
public:
    // The highest sample rate a file may declare.
    static constexpr std::uint32_t kMaxRate = kMaxPcmRate;

    std::u16string_view Name() const override { return u"AIFF Plugin"; }
    std::u16string_view Extension() const override { return u"AIFF,AIF,AIFC"; }
    std::u16string_view Version() const override { return u"1.0.0"; }

protected:
    bool Parse() override;
    std::uint64_t ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;
    void Forget() override;

private:
    enum class Order { Big, Little };

    bool ReadCommon(std::uint64_t offset, std::uint32_t size, bool compressed);
    void ReadText(std::uint64_t offset, std::uint32_t size, PluginTagText& tag);
    void ReadId3(std::uint64_t offset, std::uint32_t size, PluginTagSet& tags);

    std::uint64_t dataOffset_ = 0;
    std::uint64_t commFrames_ = 0;
    std::uint32_t fileSampleBytes_ = 0;
    Order order_ = Order::Big;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace velmar
