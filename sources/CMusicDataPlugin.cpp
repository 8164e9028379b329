/*
 * Plays a file through an instance of a plug-in. The constructors bind the instance and read its
 * type texts; Open has it open the file, then collects tags, format and sizes and refuses what
 * cannot be played. SetPlayRange turns CD frames into sample words, and ReadBlock walks from
 * current_ to rangeLast_, setting the plug-in's range before each read and copying its data into a
 * host buffer. GetDamage uses the same current_ to report only what playback has reached. The
 * destructor gives the instance back to the controller.
 */
#include "sources/CMusicDataPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "core/SampleFormat.h"
#include "platform/PageMemory.h"
#include "sources/CPluginCtrl.h"
#include "sources/PluginRange.h"
#include "sources/TagText.h"

namespace velmar {

namespace {

// Texts of a source: 256 characters at most.
constexpr std::int32_t kSourceTextChars = 256;
// Tag texts: 512 bytes offered, two more zero bytes end any encoding.
constexpr std::int32_t kTagBytes = 512;
// The second offer for longer texts.
constexpr std::int32_t kLongTagBytes = 16384;

// Calls one of the plug-in's text getters through a member pointer. A failure gives an empty
// string, and its code goes to the caller only if asked for; chars must not exceed 256.
std::u16string ReadSourceText(CPlayerPluginIF* instance,
                              std::int32_t (CPlayerPluginIF::*get)(char16_t*, std::int32_t),
                              std::int32_t chars, PluginResult* code = nullptr)
{
    char16_t buffer[kSourceTextChars + 2] = {};
    const PluginResult rc = PluginResultOf((instance->*get)(buffer, chars));
    if (code != nullptr)
        *code = rc;
    if (rc != PluginResult::Ok)
        return {};
    // Ends the text at 256 characters even if the plug-in wrote no end, since the returned string
    // is built up to the first zero.
    buffer[kSourceTextChars] = u'\0';
    return buffer;
}

}  // namespace

// Without a controller or a matching plug-in instance_ stays null; the object is still usable, but
// Open answers BadFormat.
CMusicDataPlugin::CMusicDataPlugin(std::shared_ptr<CPluginCtrl> plugins, std::u16string_view path)
    : plugins_(std::move(plugins))
{
    if (plugins_)
        instance_ = plugins_->FindForPath(path);
    if (instance_ != nullptr)
        damageQuery_ = plugins_->DamageQueryFor(instance_);
    ReadTypeTexts();
}

CMusicDataPlugin::CMusicDataPlugin(std::shared_ptr<CPluginCtrl> plugins, CPlayerPluginIF* instance)
    : plugins_(std::move(plugins)), instance_(instance)
{
    if (instance_ != nullptr && plugins_)
        damageQuery_ = plugins_->DamageQueryFor(instance_);
    ReadTypeTexts();
}

std::unique_ptr<CMusicDataPlugin> CMusicDataPlugin::ForIndex(std::shared_ptr<CPluginCtrl> plugins,
                                                             std::size_t index)
{
    // Fetched before the controller pointer is moved into the constructor, which would leave
    // plugins empty. Plain new is used below because the constructor is private and make_unique
    // cannot reach it.
    CPlayerPluginIF* instance = plugins ? plugins->InstanceForIndex(index) : nullptr;
    return std::unique_ptr<CMusicDataPlugin>(new CMusicDataPlugin(std::move(plugins), instance));
}

CMusicDataPlugin::~CMusicDataPlugin()
{
    // The plug-in's data is released while the instance is still held. The shared plugins_ keeps
    // the controller alive until this point.
    if (instance_ != nullptr && plugins_) {
        instance_->ReleaseData();
        plugins_->ReleaseInstance(instance_);
    }
}

void CMusicDataPlugin::ReadTypeTexts()
{
    typeName_.clear();
    typeExtensions_.clear();
    if (instance_ != nullptr) {
        typeName_ = ReadSourceText(instance_, &CPlayerPluginIF::GetPluginName, kSourceTextChars);
        typeExtensions_ =
            ReadSourceText(instance_, &CPlayerPluginIF::GetExtension, kSourceTextChars);
    }
    // Taken only after both strings have their final text, as an assignment may move their
    // storage. Without an instance they point to empty strings, not null.
    typeInfo_.name = typeName_.c_str();
    typeInfo_.extensions = typeExtensions_.c_str();
}

const SourceTypeInfo* CMusicDataPlugin::GetTypeInfo()
{
    return &typeInfo_;
}

SourceResult CMusicDataPlugin::Open(const OpenParams& params)
{
    if (instance_ == nullptr)
        return SourceResult::BadFormat;
    // Back to the start with no range limit, so a read straight after Open runs from the first
    // word to total_.
    current_ = rangeStart_ = total_ = remaining_ = 0;
    rangeLast_ = UINT32_MAX;
    firstBlock_ = true;
    // Data of an earlier file is let go first, and the output mode is set before the file is
    // opened.
    instance_->ReleaseData();
    instance_->SetOutputMode(kOutputNative);
    PluginResult rc = PluginResultOf(instance_->OpenFile(params.path.c_str()));
    if (rc != PluginResult::Ok)
        return TranslatePluginCode(rc);

    track_ = TrackInfo{};
    track_.sourceKind = kSourcePlugin;
    std::vector<std::uint8_t> title(kTagBytes + 2, 0);
    std::vector<std::uint8_t> artist(kTagBytes + 2, 0);
    std::uint8_t titleEncoding = 0;
    std::uint8_t artistEncoding = 0;
    WAVEFORMATEX format{};
    std::int32_t total = 0;
    std::uint32_t dataSize = 0;
    // From here each query runs only while rc is still Ok, so the first failure skips the rest and
    // is the one returned.
    rc = PluginResultOf(instance_->GetTags(title.data(), kTagBytes, &titleEncoding, artist.data(),
                                           kTagBytes, &artistEncoding));
    if (rc == PluginResult::Failed) {
        // A tag text longer than the buffers: ask once more with room for it
        // rather than refuse a playable file for its title.
        title.assign(kLongTagBytes + 2, 0);
        artist.assign(kLongTagBytes + 2, 0);
        rc = PluginResultOf(instance_->GetTags(title.data(), kLongTagBytes, &titleEncoding,
                                               artist.data(), kLongTagBytes, &artistEncoding));
        // A second failure leaves empty texts, two zero bytes each, and the file goes on. Only
        // Failed is forgiven in this way: another code from GetTags refuses the file.
        if (rc == PluginResult::Failed) {
            title.assign(2, 0);
            artist.assign(2, 0);
            titleEncoding = artistEncoding = 0;
            rc = PluginResult::Ok;
        }
    }
    std::u16string typeText;
    if (rc == PluginResult::Ok)
        typeText = ReadSourceText(instance_, &CPlayerPluginIF::GetExtension, 255, &rc);
    if (rc == PluginResult::Ok)
        rc = PluginResultOf(instance_->GetFormat(&format));
    if (rc == PluginResult::Ok)
        rc = PluginResultOf(instance_->GetTotalSamples(&total));
    if (rc == PluginResult::Ok)
        rc = PluginResultOf(instance_->GetDataSize(&dataSize));
    if (rc != PluginResult::Ok)
        return TranslatePluginCode(rc);
    // A reader that found no header it knows (an empty file, a stub, text)
    // leaves the format empty: nothing of it can be played.
    if (format.nSamplesPerSec == 0 || format.nChannels == 0 || format.nBlockAlign == 0)
        return SourceResult::BadFormat;
    std::int32_t dsdFlag = 0;
    // A plug-in that cannot answer counts as PCM. For DSD the word rate is held against
    // kMaxDsdRate / 32 before it is multiplied, so the product stays within that limit: 88,200
    // words a second are 2,822,400 bits.
    const bool dsd = PluginResultOf(instance_->IsDsd(&dsdFlag)) == PluginResult::Ok && dsdFlag != 0;
    // Whatever the reader took from the header, a layout no device plays and
    // a file without a single sample are refused here, before any read is
    // sized by the claimed rate. Native words carry 32 DSD bits.
    const bool playable = dsd ? format.nChannels <= kMaxPlayableChannels &&
                                    format.nSamplesPerSec <= kMaxDsdRate / 32 &&
                                    PlayableDsdRate(format.nSamplesPerSec * 32)
                              : PlayablePcmFormat(format);
    if (!playable || total <= 0)
        return SourceResult::BadFormat;

    // A reader of several extensions names its type by the first.
    const std::vector<std::u16string_view> names = SplitExtensions(typeText);
    track_.typeName = names.empty() ? typeText : std::u16string(names.front());
    track_.dsd = dsd;
    track_.dataSize = dataSize;
    track_.title = DecodeTagText(title, titleEncoding);
    track_.artist = DecodeTagText(artist, artistEncoding);
    // A missing byte rate does not refuse the file; with 1 in its place ReadBlock falls back to
    // one allocation granule.
    if (format.nAvgBytesPerSec == 0)
        format.nAvgBytesPerSec = 1;
    CopyWaveFormat(track_.format, format);
    total_ = static_cast<std::uint32_t>(std::max(total, 0));

    // A rate of 0 gives no length rather than a division by zero.
    double length = 0;
    // Rounded up, so a partly filled last CD frame still counts: 100,000 samples at 44,100 Hz are
    // 170.07 frames and give a length of 171, with 170 as the end frame.
    if (format.nSamplesPerSec != 0)
        length = std::ceil(double(total_) / format.nSamplesPerSec * kCdFramesPerSecond);
    if (length > double(UINT32_MAX))
        return SourceResult::TooLarge;
    track_.length = static_cast<std::uint32_t>(length);
    track_.startFrame = 0;
    track_.endFrame = track_.length == 0 ? 0 : track_.length - 1;
    // ReadBlock sizes its reads in whole pages of this size.
    granularity_ = PageSize();
    return SourceResult::Ok;
}

SourceResult CMusicDataPlugin::GetTrackCount(std::int32_t* count)
{
    if (count == nullptr)
        return SourceResult::BadArgument;
    *count = 1;
    return SourceResult::Ok;
}

SourceResult CMusicDataPlugin::GetTrackInfo(std::int32_t index, TrackInfo* info)
{
    if (index != 0 || info == nullptr)
        return SourceResult::BadArgument;
    FillTrackInfo(*info, track_);
    return SourceResult::Ok;
}

// The plug-in's block length in samples. A failed or non-positive answer becomes 1, because
// ReadBlock divides by the result.
std::uint32_t CMusicDataPlugin::BlockSamples()
{
    std::int32_t block = 0;
    if (PluginResultOf(instance_->GetBlockSamples(&block)) != PluginResult::Ok || block <= 0)
        return 1;
    return static_cast<std::uint32_t>(block);
}

// Needs a successful Open before it, as the sample rate comes from track_. The total is asked of
// the plug-in again, and a failed answer counts as 0.
SourceResult CMusicDataPlugin::SetPlayRange(std::uint32_t start, std::uint32_t end,
                                            std::uint32_t offset)
{
    if (instance_ == nullptr)
        return SourceResult::BadFormat;
    std::int32_t reported = 0;
    const std::uint64_t total =
        PluginResultOf(instance_->GetTotalSamples(&reported)) == PluginResult::Ok
            ? std::uint64_t(std::max(reported, 0))
            : 0;
    const PluginRange range =
        PluginRangeFor(start, end, offset, track_.format.nSamplesPerSec, BlockSamples(), total);
    current_ = rangeStart_ = static_cast<std::uint32_t>(range.first);
    firstBlock_ = true;
    // Reading stops at the range's last word: a cue track does not play on
    // into the next one.
    rangeLast_ = static_cast<std::uint32_t>(range.last);
    remaining_ = static_cast<std::uint32_t>(total - std::min(range.first, total));
    // Hands the plug-in the new start. ReadBlock sets its own exact range before each read, so it
    // is rangeLast_ that stops playback, not the end given here.
    return TranslatePluginCode(PluginResultOf(instance_->SetRange(
        static_cast<std::int32_t>(range.first), static_cast<std::int32_t>(total))));
}

SourceResult CMusicDataPlugin::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    if (buffer == nullptr || bytes == nullptr)
        return SourceResult::BadArgument;
    *buffer = nullptr;
    *bytes = 0;
    if (instance_ == nullptr)
        return SourceResult::BadFormat;
    const std::uint64_t align = std::max<std::uint16_t>(track_.format.nBlockAlign, 1);
    const std::uint64_t block = BlockSamples();
    const std::uint64_t granularity = std::max<std::size_t>(granularity_, 1);
    // About one second in whole allocation granules, at least one granule.
    const std::uint64_t chunk =
        std::max<std::uint64_t>(track_.format.nAvgBytesPerSec / granularity, 1) * granularity;
    // Rounded down to whole plug-in blocks, but never below one. At 176,400 bytes a second with
    // 4096-byte pages and 4-byte frames, 43 pages hold 44,032 samples; blocks of 1152 then give 38
    // * 1152 = 43,776.
    const std::uint64_t whole = std::max(chunk / align / block * block, block);
    // The first read of a range is a fraction of that, again in whole blocks, so that playback can
    // start sooner.
    const std::uint64_t count =
        firstBlock_ ? std::max(whole / kFirstBlockPart / block * block, block) : whole;
    firstBlock_ = false;
    // The last word that may be read, inclusive: the range's end or the file's, whichever comes
    // first. Raising total_ to 1 keeps the subtraction from wrapping on an empty file.
    const std::uint64_t end =
        std::min<std::uint64_t>(rangeLast_, std::max<std::uint32_t>(total_, 1) - 1);
    // Inclusive too: 43,776 samples from word 0 end at 43,775. The sum is 64 bits wide and cannot
    // wrap near the top of current_.
    std::uint64_t last = std::max<std::uint64_t>(current_ + count, 1) - 1;
    if (last >= end)
        last = end;
    if (current_ > last || current_ >= total_)
        return SourceResult::EndOfData;

    // Both bounds fit the plug-in's signed 32 bits, since last lies below total_, which came from
    // a positive 32-bit count.
    if (PluginResultOf(instance_->SetRange(static_cast<std::int32_t>(current_),
                                           static_cast<std::int32_t>(last))) != PluginResult::Ok)
        return SourceResult::BadFormat;
    // This memory stays the plug-in's, so each way out after the read calls ReleaseData, and the
    // caller gets a copy.
    std::uint8_t* data = nullptr;
    std::int32_t got = 0;
    const SourceResult rc = TranslatePluginCode(PluginResultOf(instance_->ReadData(&data, &got)));
    // A failed read is an error, never a quiet end of the data.
    if (rc != SourceResult::Ok) {
        instance_->ReleaseData();
        return rc;
    }
    if (got <= 0 || data == nullptr) {
        instance_->ReleaseData();
        return SourceResult::EndOfData;
    }
    // Moves on by what arrived, not by what was asked, so after a short read the next block starts
    // right behind it. 175,104 bytes in 4-byte frames advance 43,776 words.
    current_ += static_cast<std::uint32_t>(std::uint64_t(got) / align);
    void* copy = AllocBuffer(static_cast<std::uint32_t>(got));
    if (copy == nullptr) {
        instance_->ReleaseData();
        return SourceResult::NoMemory;
    }
    std::memcpy(copy, data, static_cast<std::size_t>(got));
    instance_->ReleaseData();
    *buffer = copy;
    *bytes = static_cast<std::uint32_t>(got);
    return SourceResult::Ok;
}

// The flag is cleared before the plug-in is asked, so without an instance the caller reads 0
// beside the error.
SourceResult CMusicDataPlugin::GetDsdFlag(std::int32_t* flag)
{
    if (flag == nullptr)
        return SourceResult::BadArgument;
    *flag = 0;
    if (instance_ == nullptr)
        return SourceResult::BadFormat;
    return TranslatePluginCode(PluginResultOf(instance_->IsDsd(flag)));
}

// The mode goes to the plug-in as it is. Open sets kOutputNative again, so a mode chosen earlier
// does not outlast it.
SourceResult CMusicDataPlugin::SetDsdMode(std::int32_t mode)
{
    if (instance_ == nullptr)
        return SourceResult::BadFormat;
    return TranslatePluginCode(PluginResultOf(instance_->SetOutputMode(mode)));
}

SourceResult CMusicDataPlugin::GetJoinFlag(std::int32_t* flag)
{
    if (flag == nullptr)
        return SourceResult::BadArgument;
    *flag = 0;
    if (instance_ == nullptr)
        return SourceResult::BadFormat;
    // The join flag is the plug-in's own answer to IsMultiInstance, passed on unchanged.
    return TranslatePluginCode(PluginResultOf(instance_->IsMultiInstance(flag)));
}

bool CMusicDataPlugin::GetDamage(TrackDamage* damage)
{
    // A module without a damage query has nothing to report, which is not an error.
    if (damage == nullptr || instance_ == nullptr || damageQuery_ == nullptr)
        return false;
    PluginDamage met;
    if (PluginResultOf(damageQuery_(instance_, &met)) != PluginResult::Ok)
        return false;
    // Only what lies in what was read: a cue track before the damage of
    // its file's end has nothing to say of it.
    TrackDamage out;
    out.rate = track_.format.nSamplesPerSec;
    out.totalFrames = met.totalFrames;
    // current_ is the next word to read, so damage at word 1000 counts only once current_ is past
    // 1000.
    if (met.firstDamaged < current_) {
        out.firstDamaged = met.firstDamaged;
        out.silencedFrames = met.silencedFrames;
    }
    // A format change or an early end is a place where reading can stop, so reaching it is enough:
    // an end at word 1000 is reported with current_ at 1000.
    if (met.formatChangedAt <= current_)
        out.formatChangedAt = met.formatChangedAt;
    if (met.endedAt <= current_)
        out.endedAt = met.endedAt;
    // Known to matter only once the whole claimed length has been read.
    out.longerThanClaimed = met.longerThanClaimed != 0 && current_ >= total_;
    // If nothing has been reached yet, the caller's record is left as it was.
    if (!out.Any())
        return false;
    *damage = out;
    return true;
}

}  // namespace velmar
