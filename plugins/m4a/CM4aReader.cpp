/*
 * Fits the M4A decoder behind the PCM plug-in frame by calling it through a table of functions.
 * Prepare fetches the table and creates the decoder, and must have succeeded before the other
 * steps, which use both unchecked. Parse opens the source and fills in layout, length and tags;
 * ReadFrames then passes positions straight on. Out-of-memory codes from the table are turned back
 * into std::bad_alloc here.
 */
#include "plugins/m4a/CM4aReader.h"

#include <limits>
#include <new>

#include "plugins/m4a/M4aDecoderTable.h"

namespace velmar {

namespace {

// The container's tag keys of the four tag texts.
struct TagText {
    const char* key;
    PluginTagIndex index;
};
constexpr TagText kTagTexts[] = {
    {"title", kTagTitle},
    {"artist", kTagArtist},
    {"album", kTagAlbum},
    {"track", kTagTrack},
};

// The container's tag keys and the names the metadata table gives them
// beyond the four tag texts.
struct TagName {
    const char* key;
    const char* name;
};
constexpr TagName kOtherTags[] = {
    {"disc", "Disc"},         {"date", "Date"},
    {"genre", "Genre"},       {"album_artist", "AlbumArtist"},
    {"composer", "Composer"}, {"comment", "Comment"},
};

}  // namespace

bool CM4aReader::Prepare()
{
    // The decoder is created once and kept across files; Forget closes it without destroying it.
    if (decoder_)
        return true;
    api_ = M4aDecoderTable();
    if (api_ == nullptr)
        return false;
    VelmarM4aDecoder* made = api_->create();
    if (made == nullptr)
        throw std::bad_alloc();
    // The deleter carries the table, so the decoder is destroyed by the same table that made it.
    decoder_ = {made, Release{api_}};
    return true;
}

void CM4aReader::Forget()
{
    if (decoder_)
        api_->close(decoder_.get());
}

// The table takes a plain function, so the reader travels as `self`, the pointer Parse puts into
// the source.
std::size_t CM4aReader::ReadSource(void* self, std::uint64_t offset, std::uint8_t* into,
                                   std::size_t bytes)
{
    return static_cast<const CM4aReader*>(self)->ReadAt(offset, {into, bytes});
}

bool CM4aReader::Parse()
{
    const VelmarM4aSource source{this, SourceSize(), &CM4aReader::ReadSource};
    VelmarM4aStream stream{};
    const std::int32_t opened = api_->open(decoder_.get(), &source, &stream);
    if (opened == kM4aOpenNoMemory)
        throw std::bad_alloc();
    // The layout holds channels and container width in 16 bits, so larger values are refused
    // before the casts could cut them.
    if (opened != kM4aOpenOk || stream.channels > std::numeric_limits<std::uint16_t>::max() ||
        stream.containerBytes > std::numeric_limits<std::uint16_t>::max())
        return false;
    layout_.channels = static_cast<std::uint16_t>(stream.channels);
    layout_.rate = stream.rate;
    layout_.containerBytes = static_cast<std::uint16_t>(stream.containerBytes);
    layout_.isFloat = stream.isFloat != 0;
    totalFrames_ = stream.totalSamples;
    TakeTags();
    return true;
}

void CM4aReader::TakeTags()
{
    const char* key = nullptr;
    const char* value = nullptr;
    // Tags are asked for by rising index until the table answers 0.
    for (std::uint32_t i = 0; api_->tag(decoder_.get(), i, &key, &value) != 0; ++i) {
        const std::string_view k = key;
        if (*value == '\0')
            continue;
        for (const TagText& t : kTagTexts) {
            if (k == t.key)
                tags_[t.index].Set(kEncUtf8, value);
        }
        for (const TagName& t : kOtherTags) {
            if (k == t.key) {
                metadata_[t.name] = value;
                // Each name gets a companion entry for its encoding: AlbumArtist comes with
                // encAlbumArtist.
                metadata_[std::string("enc") + t.name] = "ENC_UTF-8";
            }
        }
    }
    // Runs after the loop, when tags_ has all its texts.
    AddTagMetadata(tags_, metadata_);
}

std::uint64_t CM4aReader::ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    const std::int64_t got = api_->read(decoder_.get(), first, count, out,
                                        static_cast<std::size_t>(count * layout_.BlockAlign()));
    if (got == kM4aReadNoMemory)
        throw std::bad_alloc();
    // A seek that fails ends the track where it is.
    return got > 0 ? static_cast<std::uint64_t>(got) : 0;
}

}  // namespace velmar
