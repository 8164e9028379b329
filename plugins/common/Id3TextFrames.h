#pragma once

// The ID3v2.3/2.4 reader that every plug-in shares: it finds the title,
// artist, album and track frames of a tag. Pure parsing over a byte input;
// any thread, one input per call.

#include <cstdint>
#include <span>

#include "plugins/common/PluginText.h"

namespace velmar {

// Sequential bytes from the start of a tag; all fail past the end.
class Id3Input {
public:
    virtual ~Id3Input() = default;
    virtual bool Read(std::span<std::uint8_t> into) = 0;
    virtual bool Skip(std::uint64_t bytes) = 0;
    // Bytes consumed since the tag's first byte.
    virtual std::uint64_t Consumed() const = 0;
};

// A tag held in memory.
class Id3SpanInput final : public Id3Input {
public:
    explicit Id3SpanInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Read(std::span<std::uint8_t> into) override;
    bool Skip(std::uint64_t bytes) override;
    std::uint64_t Consumed() const override { return at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t at_ = 0;
};

// Reads a tag from `in`, never past `available` bytes of it; texts it finds
// replace those in `tags`. Tags of other versions are ignored.
void ReadId3TextFrames(Id3Input& in, std::uint64_t available, PluginTagSet& tags);

}  // namespace velmar
