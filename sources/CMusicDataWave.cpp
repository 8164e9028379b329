#include "sources/CMusicDataWave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/EngineStrings.h"
#include "core/SampleFormat.h"
#include "platform/CodePage.h"
#include "sources/Id3Tags.h"

namespace velmar {
namespace {

constexpr std::uint64_t kMaxRiffFileBytes = 0xFFFFFFFFull;

constexpr std::uint32_t kFourCCWave = MakeFourCC("WAVE");
constexpr std::uint32_t kFourCCFmt = MakeFourCC("fmt ");
constexpr std::uint32_t kFourCCData = MakeFourCC("data");
constexpr std::uint32_t kFourCCId3 = MakeFourCC("id3 ");
constexpr std::uint32_t kFourCCArtist = MakeFourCC("IART");
constexpr std::uint32_t kFourCCName = MakeFourCC("INAM");

constexpr std::size_t kFmtReadBytes = 40;
constexpr std::size_t kSubFormatOffset = 24;
constexpr std::size_t kInfoTextBytes = 512;

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT as they lie in the file.
constexpr std::array<std::uint8_t, 16> kSubtypePcm = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::array<std::uint8_t, 16> kSubtypeFloat = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

CMusicDataWave::CMusicDataWave() : typeName_(EngineString(kStrWaveFile))
{
    typeInfo_.name = typeName_.c_str();
    typeInfo_.extensions = u"wav";
    info_.sourceKind = kSourceWave;
    info_.typeName = u"WAVE";
}

CMusicDataWave::~CMusicDataWave()
{
    Close();
}

void CMusicDataWave::Close()
{
    file_.Close();
    dataSize_ = 0;
    dataOffset_ = 0;
    position_ = 0;
    rangeStart_ = rangeEnd_ = currentFrame_ = 0;
    claimedSize_ = 0;
    endedAt_ = kNoByte;
}

SourceResult CMusicDataWave::Fail(SourceResult code)
{
    Close();
    return code;
}

SourceResult CMusicDataWave::Open(const OpenParams& params)
{
    Close();
    info_ = TrackInfo{};
    info_.sourceKind = kSourceWave;
    info_.typeName = u"WAVE";
    info_.path = params.path;
    bytesPerFrame_ = 1;
    widen8_ = false;

    if (!file_.Open(params.path))
        return SourceResult::CannotOpen;

    RiffChunk riff;
    if (!file_.Descend(riff, nullptr, RiffFind::Riff) || riff.formType != kFourCCWave)
        return Fail(SourceResult::BadFormat);
    // 32-bit sizes cannot describe a file of 4 GiB: only RF64 is read past it.
    if (riff.id == kFourCCRiff && file_.FileSize() >= kMaxRiffFileBytes)
        return Fail(SourceResult::TooLarge);
    ReadId3Chunk(riff);
    ReadInfoTexts(riff);

    file_.Seek(0);
    riff = RiffChunk{};
    if (!file_.Descend(riff, nullptr, RiffFind::Riff) || riff.formType != kFourCCWave)
        return Fail(SourceResult::BadFormat);

    RiffChunk fmt;
    fmt.id = kFourCCFmt;
    if (!file_.Descend(fmt, &riff, RiffFind::Chunk))
        return Fail(SourceResult::BadFormat);
    std::array<std::uint8_t, kFmtReadBytes> raw{};
    const std::size_t want = std::min<std::size_t>(fmt.size, raw.size());
    if (file_.Read(std::span(raw).first(want)) != static_cast<std::int64_t>(want))
        return Fail(SourceResult::BadFormat);
    WAVEFORMATEX format{};
    std::memcpy(&format, raw.data(), sizeof format);
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto subFormat = std::span(raw).subspan<kSubFormatOffset, 16>();
        if (std::equal(subFormat.begin(), subFormat.end(), kSubtypePcm.begin()))
            format.wFormatTag = WAVE_FORMAT_PCM;
        else if (std::equal(subFormat.begin(), subFormat.end(), kSubtypeFloat.begin()))
            format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        else
            return Fail(SourceResult::BadFormat);  // coded data, not samples
    }
    file_.Ascend(fmt);
    // An unknown coding, a channel count or rate no device takes: nothing to play.
    if (!PlayablePcmFormat(format))
        return Fail(SourceResult::BadFormat);

    RiffChunk chunk;
    for (;;) {
        if (!file_.Descend(chunk, &riff, RiffFind::Next))
            return Fail(SourceResult::BadFormat);
        if (chunk.id == kFourCCData)
            break;
        file_.Ascend(chunk);
    }
    dataChunk_ = chunk;

    // A chunk that claims more than the file holds (a cut recording) is
    // taken as far as it goes.
    const std::uint64_t inFile =
        file_.FileSize() > chunk.dataOffset ? file_.FileSize() - chunk.dataOffset : 0;
    dataSize_ = std::min<std::uint64_t>(chunk.size, inFile);
    dataOffset_ = chunk.dataOffset;
    // A size field of all ones is a writer that never knew the length, not a claim.
    if (chunk.size > dataSize_ && chunk.size != 0xFFFFFFFFu)
        claimedSize_ = chunk.size;

    // Without a frame size and rate no length can be had; without a whole
    // frame there is nothing to play.
    const std::uint32_t frameRate =
        static_cast<std::uint32_t>(format.nBlockAlign) * format.nSamplesPerSec;
    if (format.nBlockAlign == 0 || frameRate == 0 || dataSize_ < format.nBlockAlign)
        return Fail(SourceResult::BadFormat);
    bytesPerFrame_ = static_cast<std::uint32_t>(format.nAvgBytesPerSec / 75.0);
    if (bytesPerFrame_ == 0)
        bytesPerFrame_ = 1;
    const double frames = std::ceil(75.0 * dataSize_ / frameRate);
    if (frames > 0xFFFFFFFF)
        return Fail(SourceResult::TooLarge);
    const auto length = static_cast<std::uint32_t>(frames);

    fileAlign_ = format.nBlockAlign;
    fileBytesPerSecond_ = format.nAvgBytesPerSec;
    // The devices have no 8-bit format: each unsigned 8-bit sample goes out
    // as the 16-bit sample of the same value, (s - 128) * 256.
    widen8_ = format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 8;
    if (widen8_) {
        // The wider frame must still fit the format's fields.
        if (format.nBlockAlign > 0x7FFF || format.nAvgBytesPerSec > 0x7FFFFFFF)
            return Fail(SourceResult::BadFormat);
        format.wBitsPerSample = 16;
        format.nBlockAlign = static_cast<std::uint16_t>(format.nBlockAlign * 2);
        format.nAvgBytesPerSec *= 2;
    }
    CopyWaveFormat(info_.format, format);
    // The track record keeps 32 bits: an RF64 file's larger size is held at the top.
    // The size is the stream's, as the format tells it (8-bit samples widened).
    info_.dataSize = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(widen8_ ? 2 * dataSize_ : dataSize_, 0xFFFFFFFFu));
    info_.length = length;
    info_.startFrame = 0;
    info_.endFrame = length == 0 ? 0 : length - 1;
    rangeStart_ = 0;
    rangeEnd_ = info_.endFrame;
    currentFrame_ = 0;
    position_ = 0;
    firstBlock_ = true;
    file_.Seek(dataOffset_);
    return SourceResult::Ok;
}

void CMusicDataWave::ReadId3Chunk(const RiffChunk& riff)
{
    const std::uint64_t back = file_.Tell();
    RiffChunk chunk;
    chunk.id = kFourCCId3;
    if (file_.Descend(chunk, &riff, RiffFind::Chunk)) {
        // Only a chunk that lies wholly in the file is read (and allocated).
        const std::uint64_t inFile =
            file_.FileSize() > chunk.dataOffset ? file_.FileSize() - chunk.dataOffset : 0;
        if (chunk.size <= inFile) {
            std::vector<std::uint8_t> bytes(chunk.size);
            if (file_.Read(bytes) == static_cast<std::int64_t>(bytes.size()))
                ReadId3ChunkTexts(bytes, &info_.title, &info_.artist);
        }
    }
    file_.Seek(back);
}

void CMusicDataWave::ReadInfoTexts(const RiffChunk& riff)
{
    const std::uint64_t back = file_.Tell();
    RiffChunk list;
    list.id = kFourCCList;
    if (!file_.Descend(list, &riff, RiffFind::Chunk)) {
        file_.Seek(back);
        return;
    }
    const std::uint64_t inList = file_.Tell();
    const auto readText = [&](std::uint32_t id, std::u16string& field) {
        if (!field.empty())
            return;
        RiffChunk text;
        text.id = id;
        if (file_.Descend(text, &list, RiffFind::Chunk)) {
            std::array<std::uint8_t, kInfoTextBytes + 1> bytes{};
            const std::size_t want = std::min<std::size_t>(text.size, kInfoTextBytes);
            const std::int64_t got = file_.Read(std::span(bytes).first(want));
            if (got > 0) {
                const auto all =
                    std::span<const std::uint8_t>(bytes).first(static_cast<std::size_t>(got));
                const auto end = std::find(all.begin(), all.end(), std::uint8_t{0});
                const auto cut = all.first(static_cast<std::size_t>(end - all.begin()));
                if (!cut.empty()) {
                    if (auto converted = DetectedTextToUtf16(cut))
                        field = std::move(*converted);
                }
            }
            file_.Ascend(text);
        }
        file_.Seek(inList);
    };
    readText(kFourCCArtist, info_.artist);
    readText(kFourCCName, info_.title);
    file_.Ascend(list);
}

SourceResult CMusicDataWave::GetTrackCount(std::int32_t* count)
{
    if (count == nullptr)
        return SourceResult::BadArgument;
    *count = 1;
    return SourceResult::Ok;
}

SourceResult CMusicDataWave::GetTrackInfo(std::int32_t index, TrackInfo* info)
{
    if (index != 0 || info == nullptr)
        return SourceResult::BadArgument;
    FillTrackInfo(*info, info_);
    return SourceResult::Ok;
}

SourceResult CMusicDataWave::SetPlayRange(std::uint32_t start, std::uint32_t end,
                                          std::uint32_t offset)
{
    if (!file_.IsOpen())
        return SourceResult::WrongState;
    std::uint64_t first = std::uint64_t{start} + offset;
    // Pulled back to the frame before the end; a range that ends at frame 0
    // starts at frame 0.
    if (first >= end)
        first = end == 0 ? 0 : end - 1;
    rangeEnd_ = end;
    rangeStart_ = currentFrame_ = static_cast<std::uint32_t>(first);
    firstBlock_ = true;
    const std::uint64_t align = fileAlign_;
    const std::uint64_t byte = first * bytesPerFrame_ / align * align;
    position_ = std::min<std::uint64_t>(byte, dataSize_);
    file_.Seek(dataOffset_ + position_);
    return SourceResult::Ok;
}

SourceResult CMusicDataWave::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    if (buffer == nullptr || bytes == nullptr)
        return SourceResult::BadArgument;
    *buffer = nullptr;
    *bytes = 0;
    if (!file_.IsOpen() || position_ >= dataSize_)
        return SourceResult::EndOfData;
    const std::uint64_t framesLeft =
        currentFrame_ <= rangeEnd_ ? std::uint64_t{rangeEnd_} - currentFrame_ + 1 : 0;
    std::uint64_t wanted = fileBytesPerSecond_;
    if (firstBlock_) {
        // In whole CD frames, as the position is counted, and whole sample
        // frames; a rate that allows no such part reads its second.
        const std::uint64_t part =
            std::uint64_t{bytesPerFrame_} * (kCdFramesPerSecond / kFirstBlockPart);
        if (part != 0 && part % std::max<std::uint32_t>(fileAlign_, 1) == 0 && part < wanted)
            wanted = part;
        firstBlock_ = false;
    }
    const std::uint64_t n = std::min({wanted, framesLeft * bytesPerFrame_, dataSize_ - position_});
    if (n == 0)
        return SourceResult::EndOfData;
    const std::uint64_t out = widen8_ ? 2 * n : n;
    void* block = AllocBuffer(static_cast<std::uint32_t>(out));
    if (block == nullptr)
        return SourceResult::NoMemory;
    file_.Seek(dataOffset_ + position_);
    std::uint8_t* into = static_cast<std::uint8_t*>(block);
    if (widen8_) {
        narrow_.resize(static_cast<std::size_t>(n));
        into = narrow_.data();
    }
    const std::int64_t got = file_.Read(std::span(into, static_cast<std::size_t>(n)));
    if (got <= 0) {
        FreeBuffer(block);
        // The file became shorter under the player.
        if (got == 0 && endedAt_ == kNoByte)
            endedAt_ = position_;
        return got < 0 ? SourceResult::ReadFailed : SourceResult::EndOfData;
    }
    if (widen8_) {
        auto* wide = static_cast<std::uint8_t*>(block);
        for (std::int64_t i = 0; i < got; ++i) {
            wide[2 * i] = 0;
            wide[2 * i + 1] =
                static_cast<std::uint8_t>(narrow_[static_cast<std::size_t>(i)] ^ 0x80);
        }
    }
    *buffer = block;
    *bytes = static_cast<std::uint32_t>(widen8_ ? 2 * got : got);
    position_ += static_cast<std::uint64_t>(got);
    currentFrame_ += static_cast<std::uint32_t>(got) / bytesPerFrame_;
    return SourceResult::Ok;
}

bool CMusicDataWave::GetDamage(TrackDamage* damage)
{
    // The sizes count the file's bytes: an 8-bit file's frames are half the
    // widened block the format describes.
    const std::uint64_t align = fileAlign_;
    if (damage == nullptr || !file_.IsOpen() || align == 0)
        return false;
    std::uint64_t ended = endedAt_;
    if (ended == kNoByte && claimedSize_ != 0 && position_ >= dataSize_)
        ended = dataSize_;
    if (ended == kNoByte)
        return false;
    TrackDamage out;
    out.rate = info_.format.nSamplesPerSec;
    out.totalFrames = std::max(claimedSize_, dataSize_) / align;
    out.endedAt = ended / align;
    *damage = out;
    return true;
}

}  // namespace velmar
