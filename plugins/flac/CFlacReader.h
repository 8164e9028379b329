#pragma once

#include <cstdint>
#include <vector>

#include "lib/flac/FlacDecoder.h"
#include "plugins/common/CPcmReader.h"

namespace velmar {

// FLAC files through libFLAC: 4 to 32 bits in a 16-, 24- or 32-bit
// container, exact seeking, and a steady timeline: a frame that cannot be
// decoded becomes silence of its length instead of shifting what follows.
// A stream whose first sound frame disagrees with its header, or that has
// none, is refused; one that changes its format later is read up to the change.
class CFlacReader final : public CPcmReader, private FlacFrameListener, private FlacByteSource {
public:
    CFlacReader() = default;
    ~CFlacReader() override;

    std::u16string_view Name() const override { return u"FLAC Plugin"; }
    std::u16string_view Extension() const override { return u"FLAC"; }
    std::u16string_view Version() const override { return u"1.0.0"; }

    // Frames lost to damage and filled with silence since the open.
    std::uint64_t SilencedFrames() const { return silenced_; }

protected:
    bool Parse() override;
    std::uint64_t ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;
    void Forget() override;

private:
    void OnFrame(const FlacFrame& frame) override;
    void OnDecodeError() override { errorSinceFrame_ = true; }
    bool SameShape(const FlacFrame& frame) const;
    // The first frame decoded without an error matches the header; false
    // when it does not or none comes within a bound.
    bool FirstFrameMatches();
    // Whether data follows the claimed total, once the total was delivered.
    void CheckPastClaim();
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
    std::uint64_t Size() const override { return SourceSize(); }

    void TakeComments();
    std::uint64_t CountSamples();
    // Next delivered frame is `first`; false when the stream cannot get there.
    bool Reposition(std::uint64_t first);
    // Decodes one more frame into the pending data; false at the end.
    bool DecodeMore();
    std::uint64_t PendingFrames() const
    {
        return silence_ + (pending_.size() - pendingRead_) / align_;
    }
    void DropPending(std::uint64_t frames);
    // The largest run of lost frames filled in when the total is not known.
    std::uint64_t MaxGap() const { return std::uint64_t{layout_.rate} * 60; }

    FlacDecoder decoder_;
    std::uint32_t bits_ = 0;
    unsigned shift_ = 0;
    std::uint32_t align_ = 1;
    bool counting_ = false;
    std::uint64_t countEnd_ = 0;

    // Decoded frames not yet delivered: `silence_` silent frames, then the
    // bytes of pending_ from pendingRead_; the first of them is frame pendingStart_.
    std::uint64_t pendingStart_ = 0;
    std::uint64_t silence_ = 0;
    std::vector<std::uint8_t> pending_;
    std::size_t pendingRead_ = 0;
    bool ended_ = false;
    std::uint64_t silenced_ = 0;
    bool probing_ = false;
    bool probeDone_ = false;
    bool probeMatches_ = false;
    bool errorSinceFrame_ = false;
    bool inDamage_ = false;
    bool totalTold_ = false;
    bool pastClaimChecked_ = false;
};

}  // namespace velmar
