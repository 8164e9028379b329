#pragma once

// A decoder module's view of the reader's file (VelmarDecoderSource) as the
// byte source our library wrappers read. One thread at a time.

#include <algorithm>

#include "lib/common/ByteSource.h"
#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

class CDecoderSourceBytes final : public ByteSource {
public:
    CDecoderSourceBytes() = default;
    explicit CDecoderSourceBytes(const VelmarDecoderSource& source) : source_(source) {}

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override
    {
        if (source_.readAt == nullptr || offset >= source_.size || into.empty())
            return 0;
        const std::size_t got = source_.readAt(source_.context, offset, into.data(), into.size());
        return std::min(got, into.size());
    }
    std::uint64_t Size() const override { return source_.size; }

private:
    VelmarDecoderSource source_{};
};

}  // namespace velmar
