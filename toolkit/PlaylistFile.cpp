/*
 * Reads and writes playlists: .ppl records of quoted fields, and the lists of other players. A
 * .ppl is cut into lines by ScanRecords and parsed by ParsePlaylistRecord; ReadPlaylistFile then
 * opens each named file for its type and format and sets the failing ones apart as missing.
 * Entries of other lists carry no records here, so each goes through ReadTracksOfFile, which can
 * add several tracks for one file. Writing runs the other way through FormatPlaylistLine. Field
 * order, quoting and the escape mark are shared by reader and writer, so a change to one needs the
 * same change in the other.
 */
#include "toolkit/PlaylistFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "platform/CAtomicFile.h"
#include "platform/CReadFile.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "sources/ApeTagSheet.h"
#include "sources/CMusicDataCue.h"
#include "sources/FlacEmbeddedSheet.h"
#include "sources/ForeignPlaylist.h"
#include "sources/MusicDataFactory.h"
#include "toolkit/NormalPath.h"
#include "toolkit/ParallelRows.h"

namespace velmar {
namespace {

// Far above any real line (three paths of the platform's limit), so a long
// path is never cut; a longer line is damage and is skipped whole.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Seven fields of a record and the optional mark after them; splitting stops once eight are held.
constexpr std::size_t kMaxFields = 8;
// The files of a .ppl opened at once: enough to keep a disk's queue busy,
// few enough to leave the machine to the player; a short list is opened by
// the caller alone.
constexpr unsigned kPlaylistOpenThreads = 4;
constexpr std::size_t kRecordsForThreads = 256;
// Another player's list is read whole; far above any real one.
constexpr std::int64_t kMaxForeignListBytes = 64 << 20;
// Stands as the eighth field when path, title and artist are written with backslash escapes.
// Without it a backslash in those fields is an ordinary character.
constexpr char16_t kEscapedMark[] = u"esc";

// A byte of a name that is not UTF-8 (U+DC80..U+DCFF standing alone); the
// same unit as the second half of a surrogate pair is a character.
bool IsLoneByte(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    const bool paired = i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    return c >= 0xDC80 && c <= 0xDCFF && !paired;
}

// True for text that cannot stand in a line as it is: ScanRecords ends a record at a line feed
// even inside quotes, and a lone byte has no valid UTF-8 form, so its whole line would be skipped
// on reading. A backslash alone needs no escape, because an unmarked record is read literally.
bool NeedsEscape(std::u16string_view text)
{
    if (text.find_first_of(u"\r\n") != std::u16string_view::npos)
        return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsLoneByte(text, i))
            return true;
    }
    return false;
}

// Takes only the upper-case digits that Escape writes; the -1 for anything else fails both range
// tests in Unescape.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Unescape undoes this exactly, which is why the backslash itself is doubled: a literal \n in a
// title becomes \\n and cannot be taken for a line feed. A lone byte keeps its low eight bits as
// two digits, so U+DCE9 becomes \xE9.
std::u16string Escape(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (IsLoneByte(text, i)) {
            constexpr char16_t kHex[] = u"0123456789ABCDEF";
            out += u"\\x";
            out.push_back(kHex[(c >> 4) & 0xF]);
            out.push_back(kHex[c & 0xF]);
        } else
            out.push_back(c);
    }
    return out;
}

std::u16string Unescape(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char16_t next = text[++i];
        // The first digit must be 8 or more, since only bytes 80 to FF are stored this way: \xE9
        // gives 0xDC00 + 14 * 16 + 9 = U+DCE9. Anything else, such as \x41, falls through, loses
        // its backslash and reads as x41.
        if (next == u'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 8 &&
            HexDigit(text[i + 2]) >= 0) {
            out.push_back(
                static_cast<char16_t>(0xDC00 + HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
            continue;
        }
        out.push_back(next == u'n' ? u'\n' : next == u'r' ? u'\r' : next);
    }
    return out;
}

std::u16string Unquote(std::u16string_view field)
{
    if (field == u"\"\"")
        return {};
    // A quoted field loses its own quotes first, so that a text of quotes
    // only ("""" for one quote) reads back as it was written.
    if (field.size() >= 2 && field.front() == u'"' && field.back() == u'"')
        field = field.substr(1, field.size() - 2);
    std::u16string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Inside the field a doubled quote stands for one, and a quote without a partner is
        // dropped: "a""b" reads as a"b, and an unclosed "ab reads as ab.
        if (field[i] != u'"') {
            out.push_back(field[i]);
        } else if (i + 1 < field.size() && field[i + 1] == u'"') {
            out.push_back(u'"');
            ++i;
        }
    }
    return out;
}

// The whole text must be one number that fits T: a sign of plus, a blank, a trailing letter or an
// overflow gives false. Eleven characters are enough for -2147483648. Characters above 7F are
// refused before the cast, which could otherwise turn them into digits.
template <class T>
bool ParseNumber(std::u16string_view text, T* value)
{
    if (text.empty() || text.size() > 11)
        return false;
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), *value);
    return ec == std::errc() && end == narrow.data() + narrow.size();
}

// Doubles the quotes as Unquote expects. Working on the UTF-8 bytes is sound because the byte of a
// quote never occurs inside a longer sequence.
void AppendQuoted(std::string& out, std::u16string_view text)
{
    out.push_back('"');
    for (char c : Utf16ToUtf8(text)) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string NativePath(const std::u16string& path)
{
    return Utf16ToPath(path);
}

}  // namespace

// A scan with five states: 0 between fields, 1 in a bare field, 2 inside quotes, 3 just after a
// quote that either closes the field or is the first of a doubled pair, 4 stopped at a misplaced
// character. Commas met in state 0 are skipped, so a,,b gives two fields, not three; an empty text
// therefore has to be written as "" to keep its place.
std::vector<std::u16string> SplitPlaylistLine(std::u16string_view line)
{
    std::vector<std::u16string> fields;
    int state = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    for (; i < line.size() && fields.size() < kMaxFields && state != 4; ++i) {
        const char16_t c = line[i];
        switch (state) {
            case 0:
                if (c != u',') {
                    start = i;
                    state = c == u'"' ? 2 : 1;
                }
                break;
            case 1:
                if (c == u',') {
                    fields.emplace_back(line.substr(start, i - start));
                    state = 0;
                } else if (c == u'"') {
                    state = 4;
                }
                break;
            case 2:
                if (c == u'"')
                    state = 3;
                break;
            case 3:
                if (c == u',') {
                    fields.emplace_back(line.substr(start, i - start));
                    state = 0;
                } else if (c == u'"') {
                    state = 2;
                } else {
                    state = 4;
                }
                break;
        }
    }
    // A field still open at the end of the line (or where scanning stopped) counts.
    if (state != 0 && fields.size() < kMaxFields) {
        // The loop has already stepped past the character that led to state 4, so one is taken off
        // to leave it out: ab"c stops with i at 3 and keeps ab. In the other states the field runs
        // up to i.
        const std::size_t end = state == 4 ? i - 1 : i;
        fields.emplace_back(line.substr(start, end - start));
    }
    for (std::u16string& field : fields)
        field = Unquote(field);
    return fields;
}

// Fields in order: path, source kind, title, artist, length, start frame, end frame, and perhaps
// the mark. Title and artist may be empty, the path may not. The record is built in a local, so
// *track is untouched when the answer is false.
bool ParsePlaylistRecord(std::u16string_view line, TrackInfo* track)
{
    std::vector<std::u16string> fields = SplitPlaylistLine(line);
    const bool escaped = fields.size() == 8 && fields[7] == kEscapedMark;
    if ((fields.size() != 7 && !escaped) || fields[0].empty())
        return false;
    // Quotes were taken off by the splitter, escapes come off now: the reverse of the order in
    // which FormatPlaylistLine puts them on.
    if (escaped) {
        for (int f : {0, 2, 3})
            fields[static_cast<std::size_t>(f)] = Unescape(fields[static_cast<std::size_t>(f)]);
    }
    TrackInfo t;
    if (!ParseNumber(fields[1], &t.sourceKind) || !ParseNumber(fields[4], &t.length) ||
        !ParseNumber(fields[5], &t.startFrame) || !ParseNumber(fields[6], &t.endFrame))
        return false;
    t.path = fields[0];
    t.title = fields[2];
    t.artist = fields[3];
    t.fileName = std::u16string(PathFileName(t.path));
    *track = std::move(t);
    return true;
}

namespace {

// The records of a stream, line by line. Lines are read in bounded pieces: an
// overlong line is dropped without ever being held whole.
template <class OnRecord>
void ScanRecords(std::istream& in, OnRecord onRecord)
{
    std::string line;
    bool first = true;
    while (true) {
        line.clear();
        bool overlong = false;
        bool any = false;
        char c = 0;
        while (in.get(c)) {
            any = true;
            if (c == '\n')
                break;
            if (line.size() < kMaxLineBytes)
                line.push_back(c);
            else
                overlong = true;
        }
        // No character at all means the end of the stream. A last line without a line feed still
        // counts, and an empty line goes on to be refused as a record.
        if (!any)
            break;
        // A byte order mark left in place would start a bare field, and the opening quote of the
        // path after it would then stop the splitter.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        // Lines are written with CR LF but cut at LF only; a CR left behind would spoil the last
        // number or the mark.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the damaged line is lost; reading goes on with the next one.
        if (overlong || !IsValidUtf8(line))
            continue;
        TrackInfo track;
        if (ParsePlaylistRecord(Utf8ToUtf16(line), &track))
            onRecord(std::move(track));
    }
}

}  // namespace

// Takes text through the same scan as a .ppl file, but leaves the paths as written and opens none
// of the files.
std::vector<TrackInfo> ParsePlaylistText(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<TrackInfo> tracks;
    ScanRecords(in, [&](TrackInfo&& track) { tracks.push_back(std::move(track)); });
    return tracks;
}

// Works on the text of the paths alone, without looking at the disk: the entry ../x/b.flac in
// /m/lists/a.ppl becomes /m/x/b.flac, and /m//a.flac becomes /m/a.flac. A relative entry stays
// unchanged when the playlist path has no folder part.
std::u16string ResolvePlaylistEntry(const std::u16string& playlistPath, const std::u16string& entry)
{
    if (entry.empty())
        return entry;
    // In the form the writer stores, so that a list read, saved and read
    // again names every file the same way.
    if (IsNormalAbsolutePath(std::u16string_view(entry)))
        return entry;
    if (entry.front() == u'/')
        return PathToUtf16(std::filesystem::path(NativePath(entry)).lexically_normal().string());
    const std::filesystem::path folder =
        std::filesystem::path(NativePath(playlistPath)).parent_path();
    if (folder.empty())
        return entry;
    return PathToUtf16((folder / NativePath(entry)).lexically_normal().string());
}

namespace {

// The sheet a FLAC file keeps in its metadata, or a WavPack or Monkey's Audio
// file in its APEv2 tag.
std::optional<std::u16string> EmbeddedSheetOf(const std::u16string& path)
{
    // The extension alone picks the reader, so a file of any other kind is not opened here.
    const std::u16string_view extension = PathExtension(path);
    if (EqualsNoCase(extension, u"flac")) {
        const std::optional<FlacSheetBlocks> blocks = ReadFlacSheetBlocks(path);
        return blocks ? FlacEmbeddedSheetText(*blocks, PathFileName(path)) : std::nullopt;
    }
    if (EqualsNoCase(extension, u"wv") || EqualsNoCase(extension, u"ape")) {
        const std::optional<std::string> sheet = ReadApeTagItem(path, "Cuesheet");
        return sheet ? TagSheetText(*sheet, PathFileName(path)) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Appends to *tracks. An embedded sheet is tried first; if it does not open or holds no track, the
// file is read as an ordinary source instead. BadArgument is the answer when no source takes the
// file, and *failedPath is set only when the source's Open fails.
SourceResult ReadTracksOfFile(const std::u16string& path,
                              const std::shared_ptr<CPluginCtrl>& plugins,
                              std::vector<TrackInfo>* tracks, std::u16string* failedPath)
{
    // An image with its sheet inside lists the sheet's tracks.
    if (const std::optional<std::u16string> sheet = EmbeddedSheetOf(path)) {
        CMusicDataCue cue(plugins);
        std::int32_t count = 0;
        if (cue.OpenText(path, *sheet) == SourceResult::Ok &&
            cue.GetTrackCount(&count) == SourceResult::Ok && count > 0) {
            for (std::int32_t i = 0; i < count; ++i) {
                TrackInfo track;
                if (cue.GetTrackInfo(i, &track) == SourceResult::Ok && !track.path.empty())
                    tracks->push_back(std::move(track));
            }
            return SourceResult::Ok;
        }
    }
    std::unique_ptr<CMusicData> source = CreateSourceForFile(path, plugins);
    if (!source)
        return SourceResult::BadArgument;
    OpenParams params;
    params.path = path;
    const SourceResult opened = source->Open(params);
    if (opened != SourceResult::Ok) {
        if (failedPath != nullptr)
            *failedPath = source->FailedPath();
        return opened;
    }
    std::int32_t count = 0;
    if (source->GetTrackCount(&count) != SourceResult::Ok)
        return SourceResult::BadFormat;
    const std::u16string fileName(PathFileName(path));
    for (std::int32_t i = 0; i < count; ++i) {
        TrackInfo track;
        // A track that cannot be described is left out without failing the file, so Ok can come
        // with fewer tracks than the source counted.
        if (source->GetTrackInfo(i, &track) != SourceResult::Ok)
            continue;
        // Whatever the source leaves blank is filled from the file that was opened.
        if (track.path.empty())
            track.path = path;
        if (track.fileName.empty())
            track.fileName = fileName;
        track.unplayable = 0;
        tracks->push_back(std::move(track));
    }
    return SourceResult::Ok;
}

bool IsPlaylistFileName(std::u16string_view path)
{
    return EqualsNoCase(PathExtension(path), u"ppl") ||
           ForeignPlaylistKindOf(path) != ForeignPlaylistKind::None;
}

namespace {

// Each missing path once, in the order first met, in time linear in the
// number of entries.
class MissingList {
public:
    explicit MissingList(std::vector<MissingPlaylistEntry>* out) : out_(out) {}
    // The first code noted for a path stands; later ones for the same path are ignored. With no
    // output vector nothing is recorded.
    void Note(const std::u16string& path, SourceResult code, bool url = false)
    {
        if (out_ != nullptr && seen_.insert(path).second)
            out_->push_back({path, code, url});
    }

private:
    std::vector<MissingPlaylistEntry>* out_;
    std::unordered_set<std::u16string> seen_;
};

// False only when the list itself cannot be read: it does not open, is too large or comes up
// short. Entries that fail go to the missing list and the answer is still true, even if no track
// was added.
bool ReadForeignList(const std::u16string& path, ForeignPlaylistKind kind,
                     const std::shared_ptr<CPluginCtrl>& plugins, std::vector<TrackInfo>* tracks,
                     MissingList& missing)
{
    std::vector<std::uint8_t> bytes;
    {
        CReadFile file;
        if (!file.Open(path) || file.Size() > kMaxForeignListBytes)
            return false;
        bytes.resize(static_cast<std::size_t>(file.Size()));
        if (file.ReadAt(0, bytes) != static_cast<std::int64_t>(bytes.size()))
            return false;
    }
    const ForeignPlaylistEntries entries = kind == ForeignPlaylistKind::Pls
                                               ? ParsePls(bytes)
                                               : ParseM3u(bytes, kind == ForeignPlaylistKind::M3u8);
    // URLs are not opened; they are noted with the url flag set so that the caller can tell them
    // from files.
    for (const std::u16string& url : entries.urls)
        missing.Note(url, SourceResult::CannotOpen, true);
    for (const std::u16string& entry : entries.files) {
        const std::u16string file = ResolvePlaylistEntry(path, entry);
        // Lists in lists are not followed.
        if (IsPlaylistFileName(file)) {
            missing.Note(file, SourceResult::CannotOpen);
            continue;
        }
        const SourceResult opened = ReadTracksOfFile(file, plugins, tracks);
        // BadArgument here means that the entry could not be taken as a file to play, so it is
        // passed on as one that cannot be opened.
        if (opened != SourceResult::Ok)
            missing.Note(file,
                         opened == SourceResult::BadArgument ? SourceResult::CannotOpen : opened);
    }
    return true;
}

}  // namespace

bool ReadPlaylistFile(const std::u16string& path, const std::shared_ptr<CPluginCtrl>& plugins,
                      std::vector<TrackInfo>* tracks, std::vector<MissingPlaylistEntry>* missing)
{
    std::error_code ec;
    // A directory can often be opened as a stream on POSIX systems and would then pass for an
    // empty list. An error from the check counts as "not a directory" and leaves the verdict to
    // the open below.
    if (std::filesystem::is_directory(NativePath(path), ec))
        return false;
    MissingList noted(missing);
    if (const ForeignPlaylistKind kind = ForeignPlaylistKindOf(path);
        kind != ForeignPlaylistKind::None)
        return ReadForeignList(path, kind, plugins, tracks, noted);
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        return false;
    std::vector<TrackInfo> records;
    // Paths are resolved before any file is opened, so the missing list names full paths where the
    // playlist's folder is known.
    ScanRecords(in, [&](TrackInfo&& track) {
        track.path = ResolvePlaylistEntry(path, track.path);
        records.push_back(std::move(track));
    });
    // The type name and the format are not stored: each file tells them
    // again. The files are opened side by side (each by a source of its own),
    // so a long list waits on the disk rather than on one open after another.
    std::vector<SourceResult> results(records.size(), SourceResult::Ok);
    const unsigned threads = records.size() < kRecordsForThreads ? 1 : kPlaylistOpenThreads;
    // Each call writes only records[i] and results[i], and neither vector changes size meanwhile,
    // so no lock is needed. The shared outputs, tracks and noted, must stay out of this body.
    ForEachRowInParallel(records.size(), threads, [&](std::size_t i) {
        TrackInfo& track = records[i];
        std::unique_ptr<CMusicData> source = CreateSourceForFile(track.path, plugins);
        if (!source) {
            results[i] = SourceResult::CannotOpen;
            return;
        }
        OpenParams params;
        params.path = track.path;
        TrackInfo info;
        if (const SourceResult opened = source->Open(params); opened != SourceResult::Ok) {
            results[i] = opened;
            return;
        }
        if (source->GetTrackInfo(0, &info) != SourceResult::Ok) {
            results[i] = SourceResult::BadFormat;
            return;
        }
        // Only these three come from the file; title, artist, length and frames stay as the record
        // has them.
        track.typeName = info.typeName;
        track.format = info.format;
        track.dsd = info.dsd;
    });
    // Back on one thread, in the order of the list, whichever file was opened first. A record
    // whose file failed is not added to the tracks.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (results[i] == SourceResult::Ok)
            tracks->push_back(std::move(records[i]));
        else
            noted.Note(records[i].path, results[i]);
    }
    return true;
}

// The inverse of ParsePlaylistRecord, without the line end. The mark covers the whole record, so
// one text that needs escaping has all three escaped: with a line feed in the title, a path /m/a\b
// is written as /m/a\\b. A plain record looks like "/m/a.flac",0,"Say ""Hi""","",1000,0,75.
std::string FormatPlaylistLine(const TrackInfo& track)
{
    const bool escaped =
        NeedsEscape(track.path) || NeedsEscape(track.title) || NeedsEscape(track.artist);
    const auto text = [escaped](const std::u16string& t) { return escaped ? Escape(t) : t; };
    std::string line;
    AppendQuoted(line, text(track.path));
    line += ',' + std::to_string(track.sourceKind) + ',';
    AppendQuoted(line, text(track.title));
    line.push_back(',');
    AppendQuoted(line, text(track.artist));
    line += ',' + std::to_string(track.length) + ',' + std::to_string(track.startFrame) + ',' +
            std::to_string(track.endFrame);
    if (escaped)
        line += ",esc";
    return line;
}

// Commit is reached only after every write has succeeded; each failure returns before it. Only the
// M3u8 branch hands on leftOut; record lines leave it untouched.
bool WritePlaylistFile(const std::u16string& path, const std::vector<TrackInfo>& tracks,
                       std::string* error, std::vector<std::u16string>* leftOut)
{
    CAtomicFile file(std::filesystem::path(NativePath(path)));
    if (!file.Open(error))
        return false;
    // Stores a full path, so that an entry does not depend on the folder the list lies in. An
    // empty path, or one that cannot be made absolute, is kept as it is.
    const auto absolute = [](const TrackInfo& track) {
        TrackInfo stored = track;
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(NativePath(track.path), ec);
        if (!ec && !track.path.empty())
            stored.path = PathToUtf16(full.lexically_normal().string());
        return stored;
    };
    if (ForeignPlaylistKindOf(path) == ForeignPlaylistKind::M3u8) {
        std::vector<TrackInfo> stored;
        stored.reserve(tracks.size());
        for (const TrackInfo& track : tracks)
            stored.push_back(absolute(track));
        return file.Write(FormatM3u8(stored, leftOut), error) && file.Commit(error);
    }
    std::string data;
    for (const TrackInfo& track : tracks) {
        // Most rows already hold the stored form; only the others are copied.
        data += IsNormalAbsolutePath(std::u16string_view(track.path))
                    ? FormatPlaylistLine(track)
                    : FormatPlaylistLine(absolute(track));
        data += "\r\n";
        // Written out in pieces of about 64 KiB, so a long list is not held in memory as one text.
        if (data.size() >= 1 << 16) {
            if (!file.Write(data, error))
                return false;
            data.clear();
        }
    }
    // Writes what is left since the last piece; with no tracks that is empty text, and the file is
    // committed all the same.
    return file.Write(data, error) && file.Commit(error);
}

}  // namespace velmar
