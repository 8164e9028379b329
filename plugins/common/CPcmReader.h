#pragma once

// The reader behind a PCM plug-in: file or memory access, the parsed layout,
// the set range and its buffer, tags and the metadata table. A derived class
// parses one file format and delivers its frames in the little-endian
// container the player carries. One thread per instance.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/CReadFile.h"
#include "plugins/PluginInterface.h"
#include "plugins/common/PluginText.h"

namespace velmar {

// How delivered frames look: interleaved, little-endian, `containerBytes`
// per sample (2, 3 or 4 for integers, 4 or 8 for floats).
struct PcmLayout {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t containerBytes = 0;
    bool isFloat = false;

    constexpr std::uint32_t BlockAlign() const { return std::uint32_t{channels} * containerBytes; }
};

class CPcmReader {
public:
    // Layouts beyond these are refused by every reader.
    static constexpr std::uint16_t kMaxChannels = kMaxPlayableChannels;

    CPcmReader() = default;
    virtual ~CPcmReader();
    CPcmReader(const CPcmReader&) = delete;
    CPcmReader& operator=(const CPcmReader&) = delete;

    virtual std::u16string_view Name() const = 0;
    virtual std::u16string_view Extension() const = 0;
    virtual std::u16string_view Version() const = 0;

    // 0; -3 when the file cannot be opened; -1 when it is not of the format.
    std::int32_t OpenFile(const char16_t* path);
    std::int32_t OpenMemory(const void* image, std::int64_t size);
    void Close();
    bool IsOpen() const { return open_; }

    const PcmLayout& Layout() const { return layout_; }

    // What the plug-in frame asks of every reader (see CPluginFrame.h).
    static constexpr bool kDeliversDsd = false;
    std::uint64_t TotalSamples() const { return totalFrames_; }
    std::uint64_t DeliveredBytes() const;
    void DescribeFormat(WAVEFORMATEX& format) const;
    // Every frame is a valid start.
    std::int32_t BlockSamples() const { return 1; }
    // PCM is delivered alike in both output modes.
    void SetOutput(bool /*native*/) {}

    void SetRange(std::int32_t first, std::int32_t last);
    // Reads the set range (as far as the file goes) into a buffer of the reader: 0, -1 or -4.
    std::int32_t ReadRange(std::uint8_t** buffer, std::int32_t* bytes);
    bool HoldsData() const { return held_; }
    void ReleaseData();

    const PluginTagText& Tag(PluginTagIndex index) const { return tags_[index]; }
    const PluginMetadata* Metadata() const { return &metadata_; }
    PluginDamage Damage() const;

protected:
    // Reads the header of the open file: false when it is not of the format
    // or describes nothing that can be played.
    virtual bool Parse() = 0;
    // Writes up to `count` frames from frame `first` on into out (count x
    // block align bytes); the frames written, fewer only where the file ends.
    virtual std::uint64_t ReadFrames(std::uint64_t first, std::uint64_t count,
                                     std::uint8_t* out) = 0;
    // Drops what the parser built; called before every open and at close.
    virtual void Forget() {}
    // Readies what decoding needs before a parse (a library loaded on first
    // use); false when it cannot be had: the open answers "cannot open".
    virtual bool Prepare() { return true; }

    // Bytes read at offset: fewer than asked at the end of the file or on an error.
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
    std::uint64_t SourceSize() const { return sourceSize_; }
    // The path of the open file; empty for a memory image.
    const std::u16string& Path() const { return path_; }

    // Frames from `first` on were lost and replaced by silence.
    void NoteSilenced(std::uint64_t first, std::uint64_t frames);

    // Set by the parser of a derived class.
    PcmLayout layout_;
    std::uint64_t totalFrames_ = 0;
    // The length the header claims where the data holds less (a cut file);
    // 0 when it is totalFrames_.
    std::uint64_t claimedFrames_ = 0;
    // What reading met; a derived class adds what only it can see.
    PluginDamage damage_;
    PluginTagSet tags_;
    PluginMetadata metadata_;

private:
    void ClearState();
    std::int32_t ParseOpened();

    bool open_ = false;
    CReadFile file_;
    std::u16string path_;
    const std::uint8_t* memBase_ = nullptr;
    std::uint64_t sourceSize_ = 0;

    std::int32_t rangeFirst_ = 0;
    std::int32_t rangeLast_ = -1;
    // Kept from read to read: a fresh buffer of a second each time would
    // cost its page faults every time.
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
    bool held_ = false;
    // Stretches counted as silenced: first frame to end, disjoint.
    std::map<std::uint64_t, std::uint64_t> silenced_;
};

}  // namespace velmar
