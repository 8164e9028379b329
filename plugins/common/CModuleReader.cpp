/*
 * Plays a file through whichever of up to four decoder modules accepts it. An open runs Prepare,
 * then Parse, which makes the decoders on demand and stops at the first that takes the source; its
 * index stays in active_ and routes later frame reads, damage queries and the close. Decoders
 * fetch their bytes through static callbacks that lead back to this object. Closing a file keeps
 * the decoder objects for the next open, and an active_ of kMaxCandidates means that none is in
 * use.
 */
#include "plugins/common/CModuleReader.h"

#include <cstdio>
#include <limits>
#include <new>

#include "platform/TextConvert.h"
#include "plugins/common/CPlugin_PCM.h"

namespace velmar {

namespace {

// Tag names (any letter case) that become the tag texts.
struct TagText {
    std::string_view name;
    PluginTagIndex index;
};
constexpr TagText kTagTexts[] = {
    {"title", kTagTitle},       {"artist", kTagArtist}, {"album", kTagAlbum},
    {"tracknumber", kTagTrack}, {"track", kTagTrack},
};

// Pictures are kept out of the table: megabytes of text nobody reads there.
constexpr std::string_view kSkippedTags[] = {"metadata_block_picture", "coverart",
                                             "cover art (front)", "cover art (back)"};

// Folds only ASCII A to Z, so the result does not depend on the locale and UTF-8 bytes outside
// ASCII must match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

CModuleReader::~CModuleReader()
{
    // The base destructor cannot reach this class's Forget, so the active decoder is closed here,
    // before the members go and Release destroys it.
    Forget();
}

VelmarDecoder* CModuleReader::DecoderOf(std::size_t i)
{
    if (decoders_[i])
        return decoders_[i].get();
    if (setup_.candidates[i] == nullptr)
        return nullptr;
    apis_[i] = setup_.candidates[i]();
    if (apis_[i] == nullptr)
        return nullptr;
    VelmarDecoder* made = apis_[i]->create();
    // ParseOpened turns this into the no-memory result, unlike a null return for the first
    // candidate, which becomes "cannot open".
    if (made == nullptr)
        throw std::bad_alloc();
    decoders_[i] = Decoder(made, Release{apis_[i]});
    return made;
}

bool CModuleReader::Prepare()
{
    // Without the first decoder's module the file cannot be opened at all.
    return DecoderOf(0) != nullptr;
}

void CModuleReader::Forget()
{
    // A second call finds no active decoder and closes nothing, which matters because every open
    // starts with a close.
    if (active_ < kMaxCandidates && decoders_[active_])
        apis_[active_]->close(decoders_[active_].get());
    active_ = kMaxCandidates;
    companion_.Close();
    companionOpen_ = false;
}

std::size_t CModuleReader::ReadSource(void* self, std::uint64_t offset, std::uint8_t* into,
                                      std::size_t bytes)
{
    return static_cast<const CModuleReader*>(self)->ReadAt(offset, {into, bytes});
}

std::size_t CModuleReader::ReadCompanion(void* self, std::uint64_t offset, std::uint8_t* into,
                                         std::size_t bytes)
{
    // The base ReadAt serves the main source, so the companion is read directly; an error counts
    // as zero bytes.
    const std::int64_t got =
        static_cast<const CModuleReader*>(self)->companion_.ReadAt(offset, {into, bytes});
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool CModuleReader::Parse()
{
    const VelmarDecoderSource source{this, SourceSize(), &CModuleReader::ReadSource};
    VelmarDecoderSource companion{this, 0, &CModuleReader::ReadCompanion};
    // A memory image has no path, hence no companion.
    if (setup_.companionSuffix != nullptr && !Path().empty()) {
        companionOpen_ = companion_.Open(Path() + setup_.companionSuffix);
        companion.size = companion_.Size();
    }
    for (std::size_t i = 0; i < kMaxCandidates; ++i) {
        VelmarDecoder* decoder = DecoderOf(i);
        // A gap does not end the search: candidates after it are still tried.
        if (decoder == nullptr)
            continue;
        VelmarDecoderStream stream{};
        const std::int32_t opened =
            apis_[i]->open(decoder, &source, companionOpen_ ? &companion : nullptr, &stream);
        if (opened == kDecoderOpenNoMemory)
            throw std::bad_alloc();
        // This answer ends the search, while the other failures below pass the file to the next
        // candidate.
        if (opened == kDecoderOpenUnsupported)
            return false;
        if (opened != kDecoderOpenOk)
            continue;
        // Set before the layout checks, so that a refusal below still has its decoder closed when
        // ParseOpened calls Close.
        active_ = i;
        // DSD is a DSD reader's to deliver.
        if (stream.containerBytes == kDecoderDsdBytes)
            return false;
        // Checked before narrowing: 65537 channels would otherwise become 1 and pass for mono.
        if (stream.channels > std::numeric_limits<std::uint16_t>::max() ||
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
    return false;
}

void CModuleReader::TakeTags()
{
    const VelmarDecoderApi* api = apis_[active_];
    const char* key = nullptr;
    const char* value = nullptr;
    for (std::uint32_t i = 0; api->tag(decoders_[active_].get(), i, &key, &value) != 0; ++i) {
        const std::string_view k = key;
        if (k.empty() || *value == '\0')
            continue;
        bool skipped = false;
        for (std::string_view s : kSkippedTags)
            skipped = skipped || SameName(k, s);
        if (skipped)
            continue;
        bool isTitleOrArtist = false;
        for (const TagText& t : kTagTexts) {
            if (!SameName(k, t.name))
                continue;
            // The first of repeated names is the tag; the table keeps them all.
            if (!tags_[t.index].present)
                tags_[t.index].Set(kEncUtf8, value);
            isTitleOrArtist = t.index == kTagTitle || t.index == kTagArtist;
        }
        // Title and artist stay out of the table at this point; album and track go on into it
        // besides becoming tag texts.
        if (isTitleOrArtist)
            continue;
        auto [it, added] = metadata_.try_emplace(std::string(k), value);
        if (!added)
            it->second += std::string("; ") + value;
    }
    AddTagMetadata(tags_, metadata_);
}

std::uint64_t CModuleReader::DamagedSamples() const
{
    if (active_ >= kMaxCandidates)
        return 0;
    return apis_[active_]->damaged(decoders_[active_].get());
}

std::uint64_t CModuleReader::ReadFrames(std::uint64_t first, std::uint64_t count, std::uint8_t* out)
{
    if (active_ >= kMaxCandidates)
        return 0;
    // The decoder's count is a running total, so one read's share is the difference: 100 before
    // and 350 after a read at frame 44100 notes 250 frames from 44100 on.
    const std::uint64_t damagedBefore = DamagedSamples();
    const std::int64_t got =
        apis_[active_]->read(decoders_[active_].get(), first, count, out,
                             static_cast<std::size_t>(count * layout_.BlockAlign()));
    if (got == kDecoderReadNoMemory)
        throw std::bad_alloc();
    // The module counts its silenced samples, not where they lie: the damage
    // is placed at the start of the read that met it (one block at most off).
    const std::uint64_t damagedAfter = DamagedSamples();
    if (damagedAfter > damagedBefore)
        NoteSilenced(first, damagedAfter - damagedBefore);
    // A seek that fails ends the track where it is.
    return got > 0 ? static_cast<std::uint64_t>(got) : 0;
}

}  // namespace velmar

namespace velmar {

CPlayerPluginIF* MakeModuleReaderPlugin(const CModuleReader::Setup& setup) noexcept
{
    // The function is noexcept, so an exception from either allocation has to become null here.
    try {
        return new CPlugin_PCM(std::make_unique<CModuleReader>(setup));
    } catch (...) {
        return nullptr;
    }
}

// Behind the modules' ppi_GetDamage.
std::int32_t ModuleReaderPluginDamage(CPlayerPluginIF* instance, PluginDamage* damage) noexcept
{
    return FramedPluginDamage<CPlugin_PCM>(instance, damage);
}

}  // namespace velmar
