/*
 * Decodes WavPack for the module's function table, one packet at a time. OpenStream describes the
 * stream and sizes two buffers from it; Next decodes into words_ and packs the result into
 * packed_, which the returned chunk points at. errors_ holds the library's error count as last
 * seen, so a rise during one decode marks that packet as damaged.
 */
#include "plugins/wavpack/CWavPackStreamDecoder.h"

#include "plugins/wavpack/WavPackSamples.h"

namespace velmar {

std::int32_t CWavPackStreamDecoder::OpenStream(const VelmarDecoderSource& source,
                                               const VelmarDecoderSource* companion,
                                               VelmarDecoderStream& stream)
{
    // The sources are kept as members because the library goes on reading through them after this
    // call returns.
    bytes_ = CDecoderSourceBytes(source);
    if (companion != nullptr)
        correction_ = CDecoderSourceBytes(*companion);
    switch (library_.Open(bytes_, companion != nullptr ? &correction_ : nullptr)) {
        case WavPackFileDecoder::Opened::Ok:
            break;
        case WavPackFileDecoder::Opened::NoMemory:
            return kDecoderOpenNoMemory;
        case WavPackFileDecoder::Opened::Unsupported:
            return kDecoderOpenUnsupported;
        default:
            return kDecoderOpenNotFormat;
    }
    if (library_.Channels() > 8)
        return kDecoderOpenUnsupported;
    stream.channels = library_.Channels();
    stream.rate = library_.Rate();
    stream.containerBytes =
        library_.IsDsd() ? kDecoderDsdBytes : WavPackContainerBytes(library_.BytesPerSample());
    stream.isFloat = library_.IsFloat() ? 1 : 0;
    stream.totalSamples = library_.TotalSamples();
    tags_ = library_.Tags();
    // Both buffers have room for the largest packet, so Next need not resize them. packed_ goes by
    // the container width, not the sample width, since 8-bit samples grow to 2 bytes each.
    words_.resize(WavPackFileDecoder::kMaxPacketSamples * library_.Channels());
    packed_.resize(words_.size() * stream.containerBytes);
    errors_ = 0;
    return kDecoderOpenOk;
}

void CWavPackStreamDecoder::CloseStream()
{
    // The library is closed before the byte sources it was opened on are replaced.
    library_.Close();
    words_.clear();
    packed_.clear();
    bytes_ = CDecoderSourceBytes();
    correction_ = CDecoderSourceBytes();
}

bool CWavPackStreamDecoder::Next(Chunk& chunk)
{
    std::uint64_t position = 0;
    const std::size_t got = library_.Decode(words_, position);
    if (got == 0)
        return false;
    const std::uint64_t errors = library_.Errors();
    // The whole packet counts as damaged, once, however far the count rose: from 3 to 5 still adds
    // got samples.
    if (errors > errors_)
        AddDamaged(got);
    errors_ = errors;
    if (library_.IsDsd())
        PackWavPackDsd(words_.data(), got * library_.Channels(), packed_.data());
    else
        PackWavPackWords(words_.data(), got * library_.Channels(), library_.BytesPerSample(),
                         packed_.data());
    chunk.position = position;
    chunk.samples = got;
    // The chunk borrows packed_, so its bytes last only until the next call of Next or
    // CloseStream.
    chunk.bytes = packed_.data();
    return true;
}

bool CWavPackStreamDecoder::Seek(std::uint64_t sample)
{
    // Errors met while seeking are taken into errors_ as well, so the next packet is not blamed
    // for them.
    const bool sought = library_.SeekTo(sample);
    // A seek may open the library afresh, with its count of errors from zero.
    errors_ = library_.Errors();
    return sought;
}

}  // namespace velmar
