/*
 * Plays DSD held in WavPack files by pulling DSD bytes through a decoder module's function table
 * and packing them into output words. ParseHeader checks the file's first bytes, takes the table,
 * creates a decoder and publishes the layout only once the stream has proved usable; ReadWords
 * then decodes by byte position. The decoder reads the file back through ReadSource on this same
 * object, so the two are tied together until Release destroys the decoder.
 */
#include "plugins/wavpack/CWavPackDsdReader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "plugins/dsd/DsdWordPack.h"
#include "plugins/wavpack/WavPackReaderSetup.h"

namespace velmar {

namespace {

// Bytes per channel decoded by one call of the module.
constexpr std::uint64_t kReadBytes = 64 * 1024;

// Setting bit 0x20 on both sides folds case: 'T' (0x54) and 't' (0x74) both give 0x74. The names
// compared with here are plain letters, for which this matches the two cases and nothing else.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

}  // namespace

CWavPackDsdReader::~CWavPackDsdReader()
{
    Release();
}

std::u16string_view CWavPackDsdReader::Name() const
{
    return WavPackReaderSetup().name;
}

std::u16string_view CWavPackDsdReader::Extension() const
{
    return WavPackReaderSetup().extension;
}

std::u16string_view CWavPackDsdReader::Version() const
{
    return WavPackReaderSetup().version;
}

void CWavPackDsdReader::Release()
{
    if (decoder_ != nullptr)
        api_->destroy(decoder_);
    decoder_ = nullptr;
}

std::size_t CWavPackDsdReader::ReadSource(void* self, std::uint64_t offset, std::uint8_t* into,
                                          std::size_t bytes)
{
    auto* r = static_cast<CWavPackDsdReader*>(self);
    if (offset >= r->SourceSize())
        return 0;
    // A request that runs past the end is cut to what is left: 64 bytes asked at offset 90 of 100
    // gives 10. A failed seek or read answers 0, just as the end of the file does.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes, r->SourceSize() - offset));
    if (!r->SeekTo(offset) || !r->ReadBytes({into, n}))
        return 0;
    return n;
}

void CWavPackDsdReader::ParseHeader()
{
    // The previous file's decoder must go before api_ is replaced below, since it is destroyed
    // through the table that created it.
    Release();
    reported_ = false;
    // Only a WavPack block start can be one; nothing else is worth loading the module for.
    std::uint8_t magic[4] = {};
    if (!SeekTo(0) || !ReadBytes(magic) || magic[0] != 'w' || magic[1] != 'v' || magic[2] != 'p' ||
        magic[3] != 'k')
        return;
    api_ = table_ != nullptr ? table_() : nullptr;
    if (api_ == nullptr || (decoder_ = api_->create()) == nullptr)
        return;
    const VelmarDecoderSource source{this, SourceSize(), &CWavPackDsdReader::ReadSource};
    VelmarDecoderStream stream{};
    // A PCM stream is turned away by its container size. The rate counts bytes per channel per
    // second, so it is multiplied by 8 to give bits, as 352800 becomes 2822400; the bound keeps
    // that product within 32 bits.
    if (api_->open(decoder_, &source, nullptr, &stream) != kDecoderOpenOk ||
        stream.containerBytes != kDecoderDsdBytes || stream.channels == 0 ||
        stream.channels > kMaxChannels || stream.rate == 0 || stream.rate > UINT32_MAX / 8 ||
        stream.totalSamples == 0) {
        Release();
        return;
    }
    fileSize_ = SourceSize();
    samplingRate_ = stream.rate * 8;
    SetChannels(static_cast<std::uint16_t>(stream.channels));
    // totalSamples counts bytes per channel, so 1000 of them in stereo make 2000 bytes of data.
    // The offset stays 0 because ReadWords hands its positions to the decoder, not to the file.
    dataSize_ = stream.totalSamples * stream.channels;
    dataOffset_ = 0;
    dataFound_ = true;
    TakeTags();
}

void CWavPackDsdReader::TakeTags()
{
    const char* key = nullptr;
    const char* value = nullptr;
    for (std::uint32_t i = 0; api_->tag(decoder_, i, &key, &value) != 0; ++i) {
        const std::string_view k = key;
        static constexpr std::pair<std::string_view, PluginTagIndex> kNames[] = {
            {"title", kTagTitle},
            {"artist", kTagArtist},
            {"album", kTagAlbum},
            {"track", kTagTrack}};
        for (const auto& [name, index] : kNames) {
            // A slot already filled is left alone, and an empty value is passed over so that a
            // later tag of the same name can still fill it.
            if (SameName(k, name) && !tags_[index].present && *value != '\0')
                tags_[index].Set(kEncUtf8, value);
        }
    }
}

bool CWavPackDsdReader::ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    if (decoder_ == nullptr)
        return false;
    const std::uint64_t perWord = BytesPerWord();
    std::uint64_t at = first * perWord;
    std::uint64_t left = count * perWord;
    // Each step is a whole number of words per channel: at 3 bytes a word, 65536 is cut to 65535.
    const std::uint64_t step = std::max<std::uint64_t>(perWord, kReadBytes / perWord * perWord);
    // One marker serves the whole call, because DSD-over-PCM marker bytes alternate from frame to
    // frame and a new one per step would break the sequence.
    dsd::DopMarker marker;
    const bool native = Native();
    while (left > 0) {
        const std::uint64_t n = std::min(step, left);
        bytes_.resize(static_cast<std::size_t>(n * channels_));
        const std::int64_t got = api_->read(decoder_, at, n, bytes_.data(), bytes_.size());
        // A short read fails the whole call, even though earlier steps have already written to
        // out.
        if (got != static_cast<std::int64_t>(n))
            return false;
        out += native ? dsd::PackInterleavedNative(bytes_, channels_, out)
                      : dsd::PackInterleavedDop(bytes_, channels_, marker, out);
        at += n;
        left -= n;
    }
    // Said once per file, as the PCM readers say it.
    if (!reported_ && api_->damaged(decoder_) > 0) {
        reported_ = true;
        std::fprintf(stderr, "WavPack DSD file: damaged data, played as silence of its length\n");
    }
    return true;
}

}  // namespace velmar
