#pragma once

// The containers the libav reader opens, told by their first bytes, and the
// counts their headers claim, checked against the file's size before the
// library sizes anything from them. Pure; any thread.

#include <cstdint>

#include "lib/common/ByteSource.h"

namespace velmar {

enum class AvContainer { None, Tta, Caf, Matroska, Ogg, Ape };

struct AvHeaderFacts {
    AvContainer container = AvContainer::None;
    // Samples per channel the header states exactly; 0 when it does not.
    std::uint64_t totalSamples = 0;
};

// The demuxer libavformat must use for a container (never its own probing).
const char* AvDemuxerName(AvContainer container);

// The container of the file and what its header claims; container None when
// the file is none of them or its claims cannot fit in its size.
AvHeaderFacts ReadAvHeader(ByteSource& bytes);

// The total samples of a FLAC STREAMINFO block, bare (34 bytes) or behind
// "fLaC" and a block header, as codec set-up data carries it; 0 when unknown.
std::uint64_t FlacSetupTotalSamples(const std::uint8_t* data, std::size_t size);

// The samples at 48 kHz one Opus packet decodes to, from its table-of-contents
// byte and frame count; 0 for a packet too short to tell.
std::uint64_t OpusPacketSamples(const std::uint8_t* packet, int size);

}  // namespace velmar
