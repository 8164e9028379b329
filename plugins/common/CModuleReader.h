#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "plugins/common/CPcmReader.h"
#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

// A reader whose decoding lives in a decoder module (DecoderModuleApi.h):
// the PCM frame's work over the module's table, taken on the first open, so
// an instance that never opens a file loads no decoding library. A file is
// offered to each candidate decoder in turn (a container holding several
// codecs is read by its content). Tags: title, artist, album and track
// number become the tag texts; every other tag goes into the metadata table
// under its own name, repeated ones joined by "; ". Damaged data played as
// silence is counted for the damage query. One thread per instance.
class CModuleReader : public CPcmReader {
public:
    using TableFn = const VelmarDecoderApi* (*)();
    static constexpr std::size_t kMaxCandidates = 4;

    struct Setup {
        std::u16string_view name;
        std::u16string_view extension;
        std::u16string_view version;
        std::array<TableFn, kMaxCandidates> candidates{};  // the first is needed; null ends
        const char16_t* companionSuffix = nullptr;         // appended to the path
    };

    explicit CModuleReader(const Setup& setup) : setup_(setup) {}
    ~CModuleReader() override;

    std::u16string_view Name() const override { return setup_.name; }
    std::u16string_view Extension() const override { return setup_.extension; }
    std::u16string_view Version() const override { return setup_.version; }

    // Samples played as silence since the open; whether a companion file was read.
    std::uint64_t DamagedSamples() const;
    bool HasCompanion() const { return companionOpen_; }

private:
    struct Release {
        const VelmarDecoderApi* api;
        void operator()(VelmarDecoder* decoder) const { api->destroy(decoder); }
    };
    using Decoder = std::unique_ptr<VelmarDecoder, Release>;

    bool Prepare() override;
    bool Parse() override;
    std::uint64_t ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;
    void Forget() override;

    static std::size_t ReadSource(void* self, std::uint64_t offset, std::uint8_t* into,
                                  std::size_t bytes);
    static std::size_t ReadCompanion(void* self, std::uint64_t offset, std::uint8_t* into,
                                     std::size_t bytes);
    // The decoder of candidate i, made on first use; null when its module is missing.
    VelmarDecoder* DecoderOf(std::size_t i);
    void TakeTags();

    Setup setup_;
    std::array<const VelmarDecoderApi*, kMaxCandidates> apis_{};
    std::array<Decoder, kMaxCandidates> decoders_{};
    std::size_t active_ = kMaxCandidates;
    CReadFile companion_;
    bool companionOpen_ = false;
};

}  // namespace velmar

namespace velmar {

// What the exports of a module-backed reader build: a plug-in around a fresh reader, or null.
CPlayerPluginIF* MakeModuleReaderPlugin(const CModuleReader::Setup& setup) noexcept;
// What ppi_GetDamage answers for an instance MakeModuleReaderPlugin made.
std::int32_t ModuleReaderPluginDamage(CPlayerPluginIF* instance, PluginDamage* damage) noexcept;

}  // namespace velmar
