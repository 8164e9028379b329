#include "sources/CMusicDataCue.h"

#include <unistd.h>

#include <vector>

#include "core/EngineStrings.h"
#include "platform/CReadFile.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "sources/CueSheetText.h"
#include "sources/MusicDataFactory.h"
#include "sources/TagText.h"

namespace velmar {

// What the parse carries from line to line.
struct CMusicDataCue::Parse {
    std::int32_t fileKind = 0;  // 2 WAV, 3 MP3, 4 plug-in, 0 before the first FILE line
    std::u16string filePath;
    std::u16string fileName;
    TrackInfo fileInfo;  // the file as its own source describes it
    std::u16string sheetPerformer;
    bool trackSeen = false;
    bool fileSeen = false;
    std::int32_t currentTrack = 0;  // number of the last TRACK line
    // The FILE line's name as the sheet's bytes spell it, for a sheet that
    // is not UTF-8 (empty otherwise): a file named on the system the sheet
    // was made on has those bytes as its name.
    std::u16string rawFileName;
    // One WAV and one MP3 source serve every FILE line of the sheet; a
    // plug-in source is bound to its file's extension, so each file gets its own.
    std::unique_ptr<CMusicData> wave;
    std::unique_ptr<CMusicData> mp3;
    std::unique_ptr<CMusicData> plugin;

    TrackInfo* Current(CMusicDataCue& cue) const
    {
        if (currentTrack < 1 || currentTrack > kCueMaxTracks)
            return nullptr;
        return &cue.tracks_[static_cast<std::size_t>(currentTrack - 1)];
    }
};

bool CueFileTypeFits(std::u16string_view type, std::u16string_view extension)
{
    if (EqualsNoCase(type, u"WAVE"))
        return true;
    if (EqualsNoCase(type, u"MP3"))
        return EqualsNoCase(extension, u"mp3");
    if (EqualsNoCase(type, u"AIFF"))
        return EqualsNoCase(extension, u"aif") || EqualsNoCase(extension, u"aiff") ||
               EqualsNoCase(extension, u"aifc");
    if (EqualsNoCase(type, u"FLAC"))
        return EqualsNoCase(extension, u"flac");
    return false;
}

CMusicDataCue::CMusicDataCue(std::shared_ptr<CPluginCtrl> plugins)
    : plugins_(std::move(plugins)), typeName_(EngineString(kStrCueSheet))
{
    typeInfo_.name = typeName_.c_str();
    typeInfo_.extensions = u"cue";
}

CMusicDataCue::~CMusicDataCue() = default;

void CMusicDataCue::Reset()
{
    folder_.clear();
    trackCount_ = 0;
    tracks_.fill(TrackInfo{});
    defined_.fill(false);
}

SourceResult CMusicDataCue::Open(const OpenParams& params)
{
    Reset();
    failedPath_.clear();
    std::vector<std::uint8_t> bytes;
    {
        CReadFile file;
        if (!file.Open(params.path))
            return SourceResult::CannotOpen;
        if (file.Size() > kMaxSheetBytes)
            return SourceResult::BadFormat;
        bytes.resize(static_cast<std::size_t>(file.Size()));
        if (file.ReadAt(0, bytes) != static_cast<std::int64_t>(bytes.size()))
            return SourceResult::CannotOpen;
    }
    // Detected once: the decoding and the raw names of a code-page sheet.
    const CueTextEncoding found = DetectCueTextEncoding(bytes);
    const bool codePage =
        found.encoding == CueEncoding::Cp932 || found.encoding == CueEncoding::Detected;
    const std::u16string raw = codePage
                                   ? PathToUtf16(std::string_view(
                                         reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                                   : std::u16string();
    return OpenText(params.path, DecodeCueSheet(bytes, found), raw);
}

SourceResult CMusicDataCue::OpenText(const std::u16string& sheetPath, std::u16string_view text,
                                     std::u16string_view rawText)
{
    Reset();
    folder_ = PathFolder(sheetPath);
    const SourceResult result = ParseSheet(text, rawText);
    if (result != SourceResult::Ok) {
        const std::u16string folder = folder_;
        Reset();
        folder_ = folder;
    }
    return result;
}

SourceResult CMusicDataCue::ParseSheet(std::u16string_view text, std::u16string_view rawText)
{
    Parse parse;
    CCueLineReader lines(text);
    // Line ends are the same bytes in both readings, so the lines pair up.
    CCueLineReader rawLines(rawText);
    std::u16string_view line;
    while (lines.Next(&line)) {
        std::u16string_view rawLine;
        parse.rawFileName.clear();
        if (!rawText.empty() && rawLines.Next(&rawLine)) {
            const std::vector<std::u16string> raw = CueLineTokens(rawLine);
            if (raw.size() == 3 && EqualsNoCase(raw[0], u"FILE"))
                parse.rawFileName = raw[1];
        }
        const SourceResult result = ParseLine(parse, CueLineTokens(line));
        if (result != SourceResult::Ok)
            return result;
    }
    trackCount_ = parse.trackSeen ? CueTrackCount(parse.currentTrack) : 0;
    for (std::int32_t i = 0; i < trackCount_; ++i) {
        const TrackInfo& track = tracks_[static_cast<std::size_t>(i)];
        // Until the tracks are finished their length holds their file's.
        if (defined_[static_cast<std::size_t>(i)] && track.startFrame > track.length)
            return SourceResult::BadFormat;
    }
    FinishCueTracks(tracks_, defined_, trackCount_);
    return SourceResult::Ok;
}

SourceResult CMusicDataCue::ParseLine(Parse& parse, const std::vector<std::u16string>& tokens)
{
    if (tokens.empty())
        return SourceResult::Ok;
    const std::u16string_view keyword = tokens[0];
    TrackInfo* track = parse.Current(*this);

    if (EqualsNoCase(keyword, u"PERFORMER")) {
        if (tokens.size() < 2)
            return SourceResult::BadFormat;
        if (!parse.trackSeen)
            parse.sheetPerformer = tokens[1];
        else if (track != nullptr)
            track->artist = tokens[1];
        return SourceResult::Ok;
    }
    if (EqualsNoCase(keyword, u"TITLE")) {
        if (tokens.size() < 2)
            return SourceResult::BadFormat;
        if (track != nullptr)
            track->title = tokens[1];
        return SourceResult::Ok;
    }
    if (EqualsNoCase(keyword, u"FILE")) {
        if (tokens.size() != 3 || !CueFileTypeFits(tokens[2], PathExtension(tokens[1])))
            return SourceResult::BadFormat;
        parse.fileSeen = true;
        return OpenFile(parse, tokens[1]);
    }
    if (EqualsNoCase(keyword, u"TRACK")) {
        // A track needs the file of a FILE line before it.
        if (tokens.size() != 3 || !EqualsNoCase(tokens[2], u"AUDIO") || !parse.fileSeen)
            return SourceResult::BadFormat;
        StartTrack(parse, LeadingNumber(tokens[1]));
        return SourceResult::Ok;
    }
    if (EqualsNoCase(keyword, u"INDEX")) {
        if (tokens.size() != 3)
            return SourceResult::BadFormat;
        if (track == nullptr)
            return SourceResult::Ok;
        const std::optional<std::uint32_t> frames = CueTimeToFrames(tokens[2]);
        if (!frames)
            return SourceResult::BadFormat;
        // INDEX 00 (the pre-gap) belongs to the end of the track before.
        if (LeadingNumber(tokens[1]) == 1)
            track->startFrame = *frames;
        return SourceResult::Ok;
    }
    // REM and every keyword not handled here.
    return SourceResult::Ok;
}

SourceResult CMusicDataCue::OpenFile(Parse& parse, const std::u16string& token)
{
    const std::u16string_view extension = PathExtension(token);
    std::int32_t kind = kSourcePlugin;
    if (EqualsNoCase(extension, u"wav"))
        kind = kSourceWave;
    else if (EqualsNoCase(extension, u"mp3"))
        kind = kSourceMp3;
    else if (EqualsNoCase(extension, u"cue") || !plugins_)
        return SourceResult::BadFormat;  // a sheet is no audio file; other formats need their
                                         // plug-in

    const auto resolve = [&](const std::u16string& name) {
        const std::u16string_view folder = PathFolder(name);
        parse.fileName = PathFileName(name);
        if (folder.empty())
            parse.filePath = folder_ + parse.fileName;
        else if (folder.front() == u'/')
            parse.filePath = name;
        else
            parse.filePath = folder_ + name;  // a relative folder lies below the sheet's
    };
    resolve(token);
    if (!parse.rawFileName.empty() && parse.rawFileName != token &&
        ::access(Utf16ToPath(parse.filePath).c_str(), F_OK) != 0) {
        resolve(parse.rawFileName);
        if (::access(Utf16ToPath(parse.filePath).c_str(), F_OK) != 0)
            resolve(token);
    }
    parse.fileKind = kind;
    parse.fileInfo = TrackInfo{};

    std::unique_ptr<CMusicData>& source = kind == kSourceWave  ? parse.wave
                                          : kind == kSourceMp3 ? parse.mp3
                                                               : parse.plugin;
    if ((!source || kind == kSourcePlugin) &&
        CreateSourceForKind(kind, plugins_, parse.filePath, &source) != SourceResult::Ok)
        return SourceResult::BadFormat;
    if (!source)
        return SourceResult::BadFormat;
    OpenParams params;
    params.path = parse.filePath;
    const SourceResult opened = source->Open(params);
    if (opened != SourceResult::Ok ||
        source->GetTrackInfo(0, &parse.fileInfo) != SourceResult::Ok) {
        // Said of the audio file: a missing one cannot be opened, any other is broken.
        failedPath_ = parse.filePath;
        return opened == SourceResult::CannotOpen ? SourceResult::CannotOpen
                                                  : SourceResult::BadFormat;
    }
    return SourceResult::Ok;
}

void CMusicDataCue::StartTrack(Parse& parse, std::int32_t number)
{
    parse.trackSeen = true;
    parse.currentTrack = number;
    if (number < 1 || number > kCueMaxTracks)
        return;
    const std::size_t slot = static_cast<std::size_t>(number - 1);
    TrackInfo& track = tracks_[slot];
    track = TrackInfo{};
    track.path = parse.filePath;
    track.fileName = parse.fileName;
    track.sourceKind = parse.fileKind;
    track.format = parse.fileInfo.format;
    track.typeName = parse.fileInfo.typeName;
    track.dsd = parse.fileInfo.dsd;
    track.dataSize = parse.fileInfo.dataSize;
    track.title = FormatText(EngineString(kStrTrackNumber), {number});
    track.artist = parse.sheetPerformer;
    // Length and end hold the file's length until the end of the sheet.
    track.length = parse.fileInfo.length;
    track.endFrame = parse.fileInfo.length;
    defined_[slot] = true;
}

SourceResult CMusicDataCue::GetTrackCount(std::int32_t* count)
{
    if (count == nullptr)
        return SourceResult::BadArgument;
    *count = trackCount_;
    return SourceResult::Ok;
}

SourceResult CMusicDataCue::GetTrackInfo(std::int32_t index, TrackInfo* info)
{
    if (info == nullptr || index < 0 || index >= trackCount_)
        return SourceResult::BadArgument;
    *info = tracks_[static_cast<std::size_t>(index)];
    return SourceResult::Ok;
}

}  // namespace velmar
