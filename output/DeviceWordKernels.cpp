/*
 * Fills one buffer of 32-bit words per device channel from a run of word times in an interleaved
 * block. ConvertWordTimes limits the run to what the block holds and picks a source channel for
 * each output. DSD over PCM is then packed in place with its markers, while the other modes go
 * through ConvertPcmRun, which selects a loop by sample code. Times or channels without a sample
 * get silence, so each output always receives count words. The marker phase is the only state kept
 * between calls, so the runs of one stream must share a DopPhase and be converted in order.
 */
#include "output/DeviceWordKernels.h"

#include <algorithm>

namespace velmar {
namespace {

inline void StoreWord(std::uint8_t* out, std::int32_t word)
{
    // A byte copy, because out carries no promise of being aligned for a 32-bit store.
    std::memcpy(out, &word, sizeof word);
}

// One channel's PCM (or native DSD) words; the code is fixed for the loop.
template <std::uint32_t Code>
void ConvertChannel(const std::uint8_t* src, std::size_t stride, std::size_t count,
                    std::uint8_t* out, WordMode mode)
{
    for (std::size_t i = 0; i < count; ++i, src += stride, out += 4)
        StoreWord(out, ReadSampleWord(Code, src, mode));
}

// Chooses the format once per run, outside the sample loop. The stride is a whole interleaved
// frame, so src stays on one channel.
void ConvertPcmRun(std::uint32_t code, const std::uint8_t* src, std::size_t stride,
                   std::size_t count, std::uint8_t* out, WordMode mode)
{
    switch (code) {
        case kSampleFormatPcm16:
            return ConvertChannel<kSampleFormatPcm16>(src, stride, count, out, mode);
        case kSampleFormatPcm24:
            return ConvertChannel<kSampleFormatPcm24>(src, stride, count, out, mode);
        case kSampleFormatPcm32:
            return ConvertChannel<kSampleFormatPcm32>(src, stride, count, out, mode);
        case kSampleFormatFloat32:
            return ConvertChannel<kSampleFormatFloat32>(src, stride, count, out, mode);
        case kSampleFormatFloat64:
            return ConvertChannel<kSampleFormatFloat64>(src, stride, count, out, mode);
        case kSampleFormatDsd32:
            return ConvertChannel<kSampleFormatDsd32>(src, stride, count, out, mode);
        // The layout of an unlisted code is unknown, so src is not read, yet count words are still
        // written.
        default:
            for (std::size_t i = 0; i < count; ++i, out += 4)
                StoreWord(out, SilenceWord(mode));
    }
}

}  // namespace

void ConvertWordTimes(const BlockView& block, WordMode mode, std::size_t first, std::size_t count,
                      std::span<std::uint8_t* const> out, DopPhase& phase)
{
    const std::size_t containerBytes = FormatContainerBytes(block.code);
    const std::size_t stride = containerBytes * block.channels;
    const bool dop = mode == WordMode::DsdOverPcm && FormatIsDsd(block.code);
    const std::size_t times = BlockWordTimes(block, mode);
    // Testing first against times keeps the unsigned subtraction from wrapping. With 200 times in
    // the block, first 190 and count 16, 10 words are available and 6 become silence.
    const std::size_t available = first < times ? std::min(count, times - first) : 0;
    const int sourceChannels = static_cast<int>(block.channels);

    for (std::size_t c = 0; c < out.size(); ++c) {
        std::uint8_t* dst = out[c];
        const int source = SourceChannelFor(static_cast<int>(c), sourceChannels);
        if (mode == WordMode::DsdOverPcm) {
            // The marker alternates with every word, data or silence.
            const bool startMarker = phase.second;
            std::size_t i = 0;
            if (dop && source >= 0) {
                const std::uint8_t* base = block.data.data() + std::size_t(source) * containerBytes;
                // An even first begins on a DSD word boundary, so both halves can be written
                // together; an odd one leaves the whole run to the loop below.
                if ((first & 1) == 0) {
                    // Whole DSD words: two device words each, markers fixed per run.
                    const std::uint32_t m0 = startMarker ? kDopMarkerSecond : kDopMarkerFirst;
                    const std::uint32_t m1 = startMarker ? kDopMarkerFirst : kDopMarkerSecond;
                    const std::uint8_t* p = base + (first / 2) * stride;
                    for (; i + 1 < available; i += 2, p += stride, dst += 8) {
                        const std::int32_t w0 = static_cast<std::int32_t>(
                            (m0 << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8));
                        const std::int32_t w1 = static_cast<std::int32_t>(
                            (m1 << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 8));
                        StoreWord(dst, w0);
                        StoreWord(dst + 4, w1);
                    }
                }
                // Takes the odd word left by the pairs, or everything when first is odd. The
                // source position follows t, so time 3 is the second half of frame 1, but the
                // marker follows i because the phase already describes the run's first word.
                for (; i < available; ++i, dst += 4) {
                    const std::size_t t = first + i;
                    const bool marker = startMarker != ((i & 1) != 0);
                    StoreWord(dst, PackDopWord(base + (t / 2) * stride, (t & 1) != 0, marker));
                }
            } else if (!dop && source >= 0) {
                const std::uint8_t* p =
                    block.data.data() + first * stride + std::size_t(source) * containerBytes;
                for (; i < available; ++i, p += stride, dst += 4)
                    StoreWord(dst, ReadSampleWord(block.code, p, WordMode::Pcm));
            }
            // Since i carries on from the data, the markers alternate without a break into the
            // padding, and a channel with no source gets them from its first word.
            for (; i < count; ++i, dst += 4)
                StoreWord(dst, SilenceWord(mode, startMarker != ((i & 1) != 0)));
            continue;
        }
        std::size_t done = 0;
        if (source >= 0 && available > 0) {
            const std::uint8_t* p =
                block.data.data() + first * stride + std::size_t(source) * containerBytes;
            ConvertPcmRun(block.code, p, stride, available, dst, mode);
            done = available;
        }
        const std::int32_t silence = SilenceWord(mode);
        for (std::size_t i = done; i < count; ++i)
            StoreWord(dst + i * 4, silence);
    }
    // Done once after all channels, so they all start on the same marker. An even count ends where
    // it began; after 5 words the next run needs the opposite marker.
    if (mode == WordMode::DsdOverPcm && (count & 1) != 0)
        phase.second = !phase.second;
}

}  // namespace velmar
