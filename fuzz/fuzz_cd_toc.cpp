// A CD drive that answers READ TOC with the input and READ CD with a pattern:
// the table of contents is parsed directly and through the CD source, whose
// tracks are then read a little each.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "platform/CdromTransport.h"
#include "sources/CMusicDataCDDA.h"
#include "sources/CdCommands.h"

namespace {

class FakeDrive final : public velmar::ICdromTransport {
public:
    FakeDrive(std::span<const std::uint8_t> toc, std::uint8_t knob) : toc_(toc), knob_(knob) {}

    bool Open(std::u16string_view) override
    {
        open_ = true;
        return true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::uint32_t ReadCommand(std::span<const std::uint8_t> cdb,
                              std::span<std::uint8_t> data) override
    {
        if (cdb.empty())
            return 0;
        if (cdb[0] == 0x43) {
            const std::size_t n = std::min(toc_.size(), data.size());
            std::memcpy(data.data(), toc_.data(), n);
            return static_cast<std::uint32_t>(n);
        }
        if (cdb[0] == 0xBE) {
            ++reads_;
            if ((knob_ & 0x0F) != 0 && reads_ % (knob_ & 0x0F) == 0)
                return 0;  // a read error now and then
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t>(i * 7 + reads_);
            // A drive may transfer less than it was asked for.
            return (knob_ & 0x10) != 0 ? static_cast<std::uint32_t>(data.size() / 2)
                                       : static_cast<std::uint32_t>(data.size());
        }
        return 0;
    }
    void SetReadSpeed(std::uint32_t) override {}

private:
    std::span<const std::uint8_t> toc_;
    std::uint8_t knob_;
    bool open_ = false;
    unsigned reads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> toc(data, size);
    const std::vector<velmar::CdTrackEntry> entries = velmar::ParseCdToc(toc);
    if (entries.size() > velmar::kCdMaxTracks)
        std::abort();

    const std::uint8_t knob = size > 0 ? data[size - 1] : 0;
    velmar::CMusicDataCDDA cd(std::make_unique<FakeDrive>(toc, knob));
    velmar::OpenParams params;
    params.path = u"/dev/sr0";
    if (cd.Open(params) != velmar::SourceResult::Ok)
        return 0;
    std::int32_t count = 0;
    cd.GetTrackCount(&count);
    if (count < 0 || count > static_cast<std::int32_t>(velmar::kCdMaxTracks))
        std::abort();
    velmar::TrackInfo info;
    for (std::int32_t i = 0; i < count; ++i) {
        if (cd.GetTrackInfo(i, &info) != velmar::SourceResult::Ok)
            std::abort();
        // A little from the start and a little before the end of each track.
        const std::uint32_t last = std::min(info.endFrame, info.startFrame + 100);
        for (const std::uint32_t offset : {0u, (last - std::min(last, info.startFrame)) / 2}) {
            if (cd.SetPlayRange(info.startFrame, last, offset) != velmar::SourceResult::Ok)
                continue;
            void* buffer = nullptr;
            std::uint32_t bytes = 0;
            if (cd.ReadBlock(&buffer, &bytes) == velmar::SourceResult::Ok) {
                if (bytes % velmar::kCdSectorBytes != 0)
                    std::abort();
                cd.FreeBuffer(buffer);
            }
        }
    }
    return 0;
}
