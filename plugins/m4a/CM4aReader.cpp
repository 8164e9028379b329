#include "plugins/m4a/CM4aReader.h"

#include <limits>

namespace velmar {

namespace {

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

CM4aReader::~CM4aReader()
{
    // The decoder reads through this object: close it before the frame goes.
    decoder_.Close();
}

bool CM4aReader::Parse()
{
    if (decoder_.Open(*this) != M4aOpenResult::Ok)
        return false;
    const M4aFormat& f = decoder_.Format();
    if (f.channels > std::numeric_limits<std::uint16_t>::max())
        return false;
    layout_.channels = static_cast<std::uint16_t>(f.channels);
    layout_.rate = f.rate;
    layout_.containerBytes = static_cast<std::uint16_t>(f.containerBytes);
    layout_.isFloat = f.isFloat;
    totalFrames_ = decoder_.TotalSamples();
    TakeTags();
    return true;
}

void CM4aReader::TakeTags()
{
    const auto& tags = decoder_.Tags();
    auto take = [&](const char* key, PluginTagIndex index) {
        const auto found = tags.find(key);
        if (found != tags.end() && !found->second.empty())
            tags_[index].Set(kEncUtf8, found->second);
    };
    take("title", kTagTitle);
    take("artist", kTagArtist);
    take("album", kTagAlbum);
    take("track", kTagTrack);
    for (const TagName& t : kOtherTags) {
        const auto found = tags.find(t.key);
        if (found == tags.end() || found->second.empty())
            continue;
        metadata_[t.name] = found->second;
        metadata_[std::string("enc") + t.name] = "ENC_UTF-8";
    }
    AddTagMetadata(tags_, metadata_);
}

std::uint64_t CM4aReader::ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    const std::int64_t got =
        decoder_.Read(first, count, {out, static_cast<std::size_t>(count * layout_.BlockAlign())});
    // A seek that fails ends the track where it is.
    return got > 0 ? static_cast<std::uint64_t>(got) : 0;
}

}  // namespace velmar
