#include "toolkit/PlaylistFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/CAtomicFile.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "sources/MusicDataFactory.h"

namespace velmar {
namespace {

// Far above any real line (three paths of the platform's limit), so a long
// path is never cut; a longer line is damage and is skipped whole.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
constexpr std::size_t kMaxFields = 8;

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
        if (field[i] != u'"') {
            out.push_back(field[i]);
        } else if (i + 1 < field.size() && field[i + 1] == u'"') {
            out.push_back(u'"');
            ++i;
        }
    }
    return out;
}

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
    return Utf16ToUtf8(path);
}

}  // namespace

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
        const std::size_t end = state == 4 ? i - 1 : i;
        fields.emplace_back(line.substr(start, end - start));
    }
    for (std::u16string& field : fields)
        field = Unquote(field);
    return fields;
}

bool ParsePlaylistRecord(std::u16string_view line, TrackInfo* track)
{
    const std::vector<std::u16string> fields = SplitPlaylistLine(line);
    if (fields.size() != 7 || fields[0].empty())
        return false;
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
        if (!any)
            break;
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (overlong || !IsValidUtf8(line))
            continue;
        TrackInfo track;
        if (ParsePlaylistRecord(Utf8ToUtf16(line), &track))
            onRecord(std::move(track));
    }
}

}  // namespace

std::vector<TrackInfo> ParsePlaylistText(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<TrackInfo> tracks;
    ScanRecords(in, [&](TrackInfo&& track) { tracks.push_back(std::move(track)); });
    return tracks;
}

std::u16string ResolvePlaylistEntry(const std::u16string& playlistPath, const std::u16string& entry)
{
    if (entry.empty())
        return entry;
    // In the form the writer stores, so that a list read, saved and read
    // again names every file the same way.
    if (entry.front() == u'/')
        return Utf8ToUtf16(std::filesystem::path(NativePath(entry)).lexically_normal().string());
    const std::filesystem::path folder =
        std::filesystem::path(NativePath(playlistPath)).parent_path();
    if (folder.empty())
        return entry;
    return Utf8ToUtf16((folder / NativePath(entry)).lexically_normal().string());
}

bool ReadPlaylistFile(const std::u16string& path, const std::shared_ptr<CPluginCtrl>& plugins,
                      std::vector<TrackInfo>* tracks, std::vector<MissingPlaylistEntry>* missing)
{
    std::error_code ec;
    if (std::filesystem::is_directory(NativePath(path), ec))
        return false;
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        return false;
    auto noteMissing = [&](const std::u16string& entry, SourceResult code) {
        if (missing == nullptr)
            return;
        for (const MissingPlaylistEntry& known : *missing) {
            if (known.path == entry)
                return;
        }
        missing->push_back({entry, code});
    };
    ScanRecords(in, [&](TrackInfo&& track) {
        track.path = ResolvePlaylistEntry(path, track.path);
        // The type name and the format are not stored: the file tells them again.
        std::unique_ptr<CMusicData> source = CreateSourceForFile(track.path, plugins);
        if (!source) {
            noteMissing(track.path, SourceResult::CannotOpen);
            return;
        }
        OpenParams params;
        params.path = track.path;
        TrackInfo info;
        const SourceResult opened = source->Open(params);
        if (opened != SourceResult::Ok) {
            noteMissing(track.path, opened);
            return;
        }
        if (source->GetTrackInfo(0, &info) != SourceResult::Ok) {
            noteMissing(track.path, SourceResult::BadFormat);
            return;
        }
        track.typeName = info.typeName;
        track.format = info.format;
        track.dsd = info.dsd;
        tracks->push_back(std::move(track));
    });
    return true;
}

std::string FormatPlaylistLine(const TrackInfo& track)
{
    std::string line;
    AppendQuoted(line, track.path);
    line += ',' + std::to_string(track.sourceKind) + ',';
    AppendQuoted(line, track.title);
    line.push_back(',');
    AppendQuoted(line, track.artist);
    line += ',' + std::to_string(track.length) + ',' + std::to_string(track.startFrame) + ',' +
            std::to_string(track.endFrame);
    return line;
}

bool WritePlaylistFile(const std::u16string& path, const std::vector<TrackInfo>& tracks,
                       std::string* error)
{
    CAtomicFile file(std::filesystem::path(NativePath(path)));
    if (!file.Open(error))
        return false;
    std::string data;
    for (const TrackInfo& track : tracks) {
        TrackInfo stored = track;
        std::error_code ec;
        const std::filesystem::path absolute =
            std::filesystem::absolute(NativePath(track.path), ec);
        if (!ec && !track.path.empty())
            stored.path = Utf8ToUtf16(absolute.lexically_normal().string());
        data += FormatPlaylistLine(stored);
        data += "\r\n";
        if (data.size() >= 1 << 16) {
            if (!file.Write(data, error))
                return false;
            data.clear();
        }
    }
    return file.Write(data, error) && file.Commit(error);
}

}  // namespace velmar
