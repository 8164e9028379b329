#include "plugins/flac/CFlacReader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plugins/common/PackPlanar.h"

namespace velmar {

CFlacReader::~CFlacReader()
{
    Forget();
}

void CFlacReader::Forget()
{
    decoder_.Close();
    bits_ = 0;
    shift_ = 0;
    align_ = 1;
    counting_ = false;
    countEnd_ = 0;
    pendingStart_ = 0;
    silence_ = 0;
    pending_.clear();
    pendingRead_ = 0;
    ended_ = false;
    silenced_ = 0;
    probing_ = false;
    probeDone_ = false;
    probeMatches_ = false;
    errorSinceFrame_ = false;
    inDamage_ = false;
    totalTold_ = false;
    pastClaimChecked_ = false;
}

std::size_t CFlacReader::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into)
{
    return CPcmReader::ReadAt(offset, into);
}

bool CFlacReader::Parse()
{
    if (!decoder_.Open(*this, *this))
        return false;
    const FlacStreamInfo& info = decoder_.StreamInfo();
    if (info.channels < 1 || info.channels > kMaxChannels || info.bitsPerSample < 4 ||
        info.bitsPerSample > 32)
        return false;
    bits_ = info.bitsPerSample;
    layout_.channels = static_cast<std::uint16_t>(info.channels);
    layout_.rate = info.rate;
    layout_.containerBytes = bits_ <= 16 ? 2 : bits_ <= 24 ? 3 : 4;
    layout_.isFloat = false;
    shift_ = layout_.containerBytes * 8u - bits_;
    align_ = layout_.BlockAlign();
    if (!FirstFrameMatches())
        return false;
    TakeComments();
    totalTold_ = info.totalSamples != 0;
    totalFrames_ = totalTold_ ? info.totalSamples : CountSamples();
    return true;
}

bool CFlacReader::SameShape(const FlacFrame& frame) const
{
    return frame.channels == layout_.channels && frame.bitsPerSample == bits_ &&
           frame.rate == layout_.rate;
}

bool CFlacReader::FirstFrameMatches()
{
    // Enough frames to get past damage at the start, few enough to keep the open quick.
    constexpr int kProbeFrames = 256;
    probing_ = true;
    probeDone_ = false;
    errorSinceFrame_ = false;
    for (int i = 0; i < kProbeFrames && !probeDone_; ++i) {
        if (decoder_.Decode() != FlacDecoder::Step::Frame)
            break;
    }
    probing_ = false;
    errorSinceFrame_ = false;
    inDamage_ = false;
    return probeDone_ && probeMatches_ && decoder_.Rewind();
}

void CFlacReader::CheckPastClaim()
{
    if (pastClaimChecked_ || !totalTold_)
        return;
    pastClaimChecked_ = true;
    // What the last frame holds past the total, or any frame after it.
    if (PendingFrames() > 0 || DecodeMore())
        damage_.longerThanClaimed = 1;
}

void CFlacReader::TakeComments()
{
    for (const auto& [name, value] : decoder_.Comments()) {
        PluginTagText* tag = nullptr;
        if (name == "TITLE")
            tag = &tags_[kTagTitle];
        else if (name == "ARTIST")
            tag = &tags_[kTagArtist];
        else if (name == "ALBUM")
            tag = &tags_[kTagAlbum];
        else if (name == "TRACKNUMBER")
            tag = &tags_[kTagTrack];
        // The first of repeated names is the tag; the table keeps them all.
        if (tag != nullptr && !tag->present)
            tag->Set(kEncUtf8, value);
        if (name == "TITLE" || name == "ARTIST")
            continue;
        auto [it, added] = metadata_.try_emplace(name, value);
        if (!added)
            it->second += "; " + value;
    }
    AddTagMetadata(tags_, metadata_);
}

std::uint64_t CFlacReader::CountSamples()
{
    // No total in the header: one pass over the frames finds it.
    counting_ = true;
    countEnd_ = 0;
    while (!ended_ && decoder_.Decode() == FlacDecoder::Step::Frame) {
    }
    counting_ = false;
    // A format change ends the count; playing then stops there too.
    ended_ = false;
    errorSinceFrame_ = false;
    inDamage_ = false;
    const std::uint64_t total = countEnd_;
    if (!decoder_.Rewind())
        ended_ = true;
    return total;
}

void CFlacReader::OnFrame(const FlacFrame& frame)
{
    const bool afterError = errorSinceFrame_;
    errorSinceFrame_ = false;
    inDamage_ = inDamage_ || afterError;
    if (probing_) {
        if (!afterError && frame.samples != 0) {
            probeDone_ = true;
            probeMatches_ = SameShape(frame);
        }
        return;
    }
    if (frame.samples == 0)
        return;
    // A frame of another shape than the stream's cannot be carried on the
    // same device run: the track ends where the stream changes.
    if (!SameShape(frame)) {
        if (!afterError) {
            const std::uint64_t at = counting_ ? countEnd_ : pendingStart_;
            damage_.formatChangedAt = std::min(damage_.formatChangedAt, at);
            ended_ = true;
        }
        return;
    }
    if (counting_) {
        if (frame.firstSample <= countEnd_ + MaxGap())
            countEnd_ = std::max(countEnd_, frame.firstSample + frame.samples);
        return;
    }
    // Called only when nothing is pending (see DecodeMore).
    const std::uint64_t expected = pendingStart_;
    std::uint64_t skip = 0;
    if (frame.firstSample > expected) {
        const std::uint64_t gap = frame.firstSample - expected;
        const bool plausible =
            totalFrames_ != 0 ? frame.firstSample < totalFrames_ : gap <= MaxGap();
        if (!plausible) {
            // Sound past the claimed total: it is not played, but said.
            if (totalTold_ && frame.firstSample >= totalFrames_) {
                damage_.longerThanClaimed = 1;
                ended_ = true;
            }
            return;
        }
        silence_ = gap;
        silenced_ += gap;
        NoteSilenced(expected, gap);
    } else if (frame.firstSample < expected) {
        skip = expected - frame.firstSample;
        if (skip >= frame.samples)
            return;
    }
    const std::size_t count = frame.samples - skip;
    pending_.resize(count * align_);
    pendingRead_ = 0;
    PackPlanar(std::span(frame.planes, frame.channels), skip, count, shift_, layout_.containerBytes,
               pending_.data());
    // libFLAC hands a frame whose check failed over as silence in its place,
    // and may do so for the next one too: zero frames after an error are
    // the damage until sound comes back.
    if (inDamage_) {
        if (std::all_of(pending_.begin(), pending_.end(), [](std::uint8_t b) { return b == 0; }))
            NoteSilenced(frame.firstSample + skip, count);
        else
            inDamage_ = false;
    }
}

bool CFlacReader::DecodeMore()
{
    pending_.clear();
    pendingRead_ = 0;
    silence_ = 0;
    while (!ended_) {
        if (decoder_.Decode() != FlacDecoder::Step::Frame) {
            ended_ = true;
            break;
        }
        if (PendingFrames() > 0)
            return true;
    }
    return false;
}

void CFlacReader::DropPending(std::uint64_t frames)
{
    const std::uint64_t fromSilence = std::min(frames, silence_);
    silence_ -= fromSilence;
    frames -= fromSilence;
    pendingRead_ += static_cast<std::size_t>(frames) * align_;
    pendingStart_ += fromSilence + frames;
}

bool CFlacReader::Reposition(std::uint64_t first)
{
    pending_.clear();
    pendingRead_ = 0;
    silence_ = 0;
    ended_ = false;
    // libFLAC hands over the frame it lands in from within the seek.
    pendingStart_ = first;
    if (decoder_.SeekTo(first))
        return true;
    pending_.clear();
    pendingRead_ = 0;
    silence_ = 0;
    // A stream that cannot seek (no total, damaged) is decoded from its start.
    if (!decoder_.Rewind()) {
        ended_ = true;
        return false;
    }
    pendingStart_ = 0;
    while (pendingStart_ + PendingFrames() <= first) {
        DropPending(PendingFrames());
        if (!DecodeMore())
            return false;
    }
    DropPending(first - pendingStart_);
    return true;
}

std::uint64_t CFlacReader::ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    // Reading on from where the last range ended, or inside what is pending,
    // continues the decoder; anything else seeks.
    const std::uint64_t held = PendingFrames();
    if (first >= pendingStart_ && first <= pendingStart_ + held)
        DropPending(first - pendingStart_);
    else if (!Reposition(first))
        return 0;
    std::uint64_t done = 0;
    while (done < count) {
        if (PendingFrames() == 0) {
            if (!DecodeMore())
                break;
        }
        const std::uint64_t fromSilence = std::min(count - done, silence_);
        if (fromSilence > 0) {
            std::memset(out + done * align_, 0, static_cast<std::size_t>(fromSilence * align_));
            done += fromSilence;
            DropPending(fromSilence);
            continue;
        }
        const std::uint64_t available = (pending_.size() - pendingRead_) / align_;
        const std::uint64_t take = std::min(count - done, available);
        std::memcpy(out + done * align_, pending_.data() + pendingRead_,
                    static_cast<std::size_t>(take * align_));
        done += take;
        DropPending(take);
    }
    if (first + done == totalFrames_)
        CheckPastClaim();
    return done;
}

}  // namespace velmar
