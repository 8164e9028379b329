#pragma once

#include <cstring>
#include <vector>

#include "plugins/common/CDecoderSourceBytes.h"
#include "plugins/common/CStreamDecoder.h"

namespace velmar {

// A stream decoder over one of our wrappers of a library that decodes to
// interleaved 32-bit float (Library: Open, Close, Channels, Rate,
// TotalSamples, Comments, Decode, SeekTo and kMaxPacketSamples, as
// OpusFileDecoder). One thread per decoder.
template <class Library>
class CFloatStreamDecoder final : public CStreamDecoder {
private:
    std::int32_t OpenStream(const VelmarDecoderSource& source, const VelmarDecoderSource*,
                            VelmarDecoderStream& stream) override
    {
        bytes_ = CDecoderSourceBytes(source);
        switch (library_.Open(bytes_)) {
            case Library::Opened::Ok:
                break;
            case Library::Opened::NoMemory:
                return kDecoderOpenNoMemory;
            case Library::Opened::Unsupported:
                return kDecoderOpenUnsupported;
            default:
                return kDecoderOpenNotFormat;
        }
        // The player's readers carry at most 8 channels.
        if (library_.Channels() < 1 || library_.Channels() > 8)
            return kDecoderOpenUnsupported;
        stream.channels = library_.Channels();
        stream.rate = library_.Rate();
        stream.containerBytes = sizeof(float);
        stream.isFloat = 1;
        stream.totalSamples = library_.TotalSamples();
        tags_ = library_.Comments();
        buffer_.resize(Library::kMaxPacketSamples * library_.Channels());
        return kDecoderOpenOk;
    }

    void CloseStream() override
    {
        library_.Close();
        buffer_.clear();
    }

    bool Next(Chunk& chunk) override
    {
        std::uint64_t position = 0;
        const std::size_t got = library_.Decode(buffer_, position);
        if (got == 0)
            return false;
        chunk.position = position;
        chunk.samples = got;
        chunk.bytes = reinterpret_cast<const std::uint8_t*>(buffer_.data());
        return true;
    }

    bool Seek(std::uint64_t sample) override { return library_.SeekTo(sample); }

    Library library_;
    CDecoderSourceBytes bytes_;
    std::vector<float> buffer_;
};

}  // namespace velmar
