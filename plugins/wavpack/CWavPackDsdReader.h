#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "plugins/common/DecoderModuleApi.h"
#include "plugins/dsd/CFileInfo_DSD.h"

namespace velmar {

// WavPack DSD files as a DSD reader: the WavPack decoder module's DSD bytes
// (byte-interleaved, the earliest sample in the top bit, as DSDIFF stores
// them) packed into native or DSD-over-PCM words; APEv2 title, artist and
// album as its tags; a damaged block plays as DSD silence of its length and
// is reported once. Files that are not WavPack DSD leave the data empty.
// One thread per instance.
class CWavPackDsdReader final : public CFileInfo_DSD {
public:
    using TableFn = const VelmarDecoderApi* (*)();
    explicit CWavPackDsdReader(TableFn table) : table_(table) {}
    ~CWavPackDsdReader() override;

    std::u16string_view Name() const override;
    std::u16string_view Extension() const override;
    std::u16string_view Version() const override;
    std::int32_t BlockSamples() const override { return 1; }

private:
    void ParseHeader() override;
    bool ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;
    void Release();
    void TakeTags();

    static std::size_t ReadSource(void* self, std::uint64_t offset, std::uint8_t* into,
                                  std::size_t bytes);

    TableFn table_;
    const VelmarDecoderApi* api_ = nullptr;
    VelmarDecoder* decoder_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    bool reported_ = false;
};

}  // namespace velmar
