#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "plugins/PluginInterface.h"
#include "plugins/common/PluginText.h"

namespace velmar {

using DsdTagText = PluginTagText;
using DsdTagIndex = PluginTagIndex;
using DsdTagSet = PluginTagSet;

// The reader behind a DSD plug-in: file or memory access, the common state
// of a parsed header, the ID3 tag reader and the metadata table. A derived
// class parses one file format and converts its data into sample words.
class CFileInfo_DSD {
public:
    // Largest channel count a header may declare; more is not a DSD file we play.
    static constexpr std::uint32_t kMaxChannels = kMaxPlayableChannels;

    CFileInfo_DSD() = default;
    virtual ~CFileInfo_DSD();
    CFileInfo_DSD(const CFileInfo_DSD&) = delete;
    CFileInfo_DSD& operator=(const CFileInfo_DSD&) = delete;

    // Texts of the plug-in.
    virtual std::u16string_view Name() const = 0;
    virtual std::u16string_view Extension() const = 0;
    virtual std::u16string_view Version() const = 0;
    // Range starts must be multiples of this many sample words.
    virtual std::int32_t BlockSamples() const = 0;

    std::int32_t OpenFile(const char16_t* path);
    std::int32_t OpenMemory(const void* image, std::int64_t size);
    void Close();
    bool IsOpen() const { return accessMode_ != kAccessNone; }

    // 0 for DSD over PCM words, 1 for native words.
    void SetOutput(bool native);
    bool Native() const { return outputMode_ == kModeNative; }
    std::int32_t OutputMode() const { return outputMode_; }
    std::uint32_t BytesPerWord() const { return bytesPerWord_; }

    std::uint32_t SamplingRate() const { return samplingRate_; }
    std::uint16_t Channels() const { return channels_; }
    std::uint32_t ChannelMask() const { return channelMask_; }
    std::uint64_t DataSize() const { return dataSize_; }
    std::uint64_t DataOffset() const { return dataOffset_; }
    bool DataFound() const { return dataFound_; }
    std::uint64_t FileSize() const { return fileSize_; }

    // What the plug-in frame asks of every reader (see CPluginFrame.h).
    static constexpr bool kDeliversDsd = true;
    // Sample words per channel of the whole data in the present mode.
    std::uint64_t TotalSamples() const;
    // The bytes that the 4-byte words of the whole data occupy.
    std::uint64_t DeliveredBytes() const;
    void DescribeFormat(WAVEFORMATEX& format) const;

    void SetRange(std::int32_t first, std::int32_t last);
    // Reads the set range into a buffer of the reader: 0, -1 or -4.
    std::int32_t ReadRange(std::uint8_t** buffer, std::int32_t* bytes);
    bool HoldsData() const { return holding_; }
    void ReleaseData();

    const DsdTagText& Tag(DsdTagIndex index) const { return tags_[index]; }
    const PluginMetadata* Metadata() const { return &metadata_; }
    // An early end where the sound data claims more than the file holds.
    PluginDamage Damage() const;

protected:
    static constexpr std::int32_t kModeDop = 1;
    static constexpr std::int32_t kModeNative = 2;

    // Reads the header of the open file; a header that does not match leaves
    // the data size at 0.
    virtual void ParseHeader() = 0;
    // Converts `count` words per channel starting at word `first` into out,
    // which holds count x channels x 4 bytes. false when reading fails.
    virtual bool ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out) = 0;

    // Access to the open file or image; all fail past its end.
    bool ReadBytes(std::span<std::uint8_t> into);
    bool SeekTo(std::uint64_t offset);
    bool Skip(std::uint64_t bytes);
    std::uint64_t Position() const { return position_; }
    // Bytes the file or image really holds (not what its header claims).
    std::uint64_t SourceSize() const { return sourceSize_; }
    std::uint64_t Remaining() const { return sourceSize_ - position_; }

    // Reads title, artist, album and track from an ID3v2.3/2.4 tag at offset,
    // never past limit; texts it finds replace those in `tags`.
    void ReadId3Tag(std::uint64_t offset, std::uint64_t limit, DsdTagSet& tags);
    void FillMetadata();
    // The open file or image as the shared ID3 reader's input.
    class TagInput;

    // Set by the parser of a derived class.
    std::uint64_t fileSize_ = 0;
    bool dataFound_ = false;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t dataSize_ = 0;
    // What the header claims of the sound data (bytes of all channels).
    std::uint64_t claimedDataSize_ = 0;
    // The word where reading found the file shorter than at its open.
    std::uint64_t endedAt_ = kPluginNoFrame;
    std::uint32_t samplingRate_ = 0;
    std::uint16_t channels_ = 0;
    std::uint32_t channelMask_ = 0;
    DsdTagSet tags_;
    void SetChannels(std::uint16_t channels);
    // What ReadWords reads the file into; kept between blocks so a block
    // costs no allocation.
    std::vector<std::uint8_t> readScratch_;

private:
    static constexpr std::int32_t kAccessNone = 0;
    static constexpr std::int32_t kAccessFile = 1;
    static constexpr std::int32_t kAccessMemory = 2;

    void ClearState();
    std::int32_t Parse();

    std::int32_t outputMode_ = kModeDop;
    std::uint32_t bytesPerWord_ = 2;
    std::int32_t accessMode_ = kAccessNone;

    std::int32_t rangeFirst_ = 0;
    std::int32_t rangeLast_ = -1;
    std::int64_t rangeCount_ = 0;  // 2^31 words for [0, INT32_MAX]

    // The block handed out; its memory is kept for the next one unless large.
    std::vector<std::uint8_t> data_;
    bool holding_ = false;

    int fd_ = -1;
    const std::uint8_t* memBase_ = nullptr;
    std::uint64_t position_ = 0;
    std::uint64_t sourceSize_ = 0;

    PluginMetadata metadata_;
};

}  // namespace velmar
