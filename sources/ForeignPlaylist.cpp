/*
 * Reads m3u, m3u8 and pls lists into file paths and other URLs, and writes tracks out as m3u8
 * text. Both parsers decode the bytes, split them into lines and pass their entries to AddEntry,
 * which sorts them with IsOtherUrl and resolves file URLs through FileUrlToPath. The set of URLs
 * already seen belongs to one parse, so nothing is shared between calls. FormatM3u8 goes the other
 * way and joins adjacent tracks of one image into a single entry.
 */
#include "sources/ForeignPlaylist.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "sources/CueSheetText.h"

namespace velmar {
namespace {

std::u16string_view StripUtf8Mark(std::u16string_view text)
{
    // DecodeListText has already cut a mark at the head of the bytes; this takes off one more if
    // the decoded text still begins with it.
    if (!text.empty() && text.front() == u'\uFEFF')
        text.remove_prefix(1);
    return text;
}

// Lines without their CR LF or LF ends.
std::vector<std::u16string_view> Lines(std::u16string_view text)
{
    // The lines are views into text, which must outlive them. A feed at the very end adds no empty
    // line: "a", feed gives one line.
    std::vector<std::u16string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find(u'\n');
        std::u16string_view line = text.substr(0, feed);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (feed == std::u16string_view::npos)
            break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

void AddEntry(ForeignPlaylistEntries& out, std::set<std::u16string>& seenUrls,
              std::u16string_view entry)
{
    if (entry.empty())
        return;
    if (IsOtherUrl(entry)) {
        // A repeated URL is dropped and the first keeps its place, whereas files may repeat.
        if (seenUrls.insert(std::u16string(entry)).second)
            out.urls.emplace_back(entry);
        return;
    }
    std::u16string path = FileUrlToPath(entry);
    // An empty path means a file URL that names no local file; the entry is left out without
    // notice.
    if (!path.empty())
        out.files.push_back(std::move(path));
}

std::u16string DecodeListText(std::span<const std::uint8_t> bytes, bool utf8)
{
    // A UTF-16 mark overrides the caller's utf8 flag. Otherwise the flag bypasses detection, so
    // such a list cannot be mistaken for CP932.
    const bool marked = bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                              (bytes[0] == 0xFE && bytes[1] == 0xFF));
    if (utf8 && !marked) {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.remove_prefix(3);
        return PathToUtf16(text);
    }
    return DecodeCueSheet(bytes);
}

}  // namespace

ForeignPlaylistKind ForeignPlaylistKindOf(std::u16string_view path)
{
    const std::u16string_view extension = PathExtension(path);
    if (EqualsNoCase(extension, u"m3u"))
        return ForeignPlaylistKind::M3u;
    if (EqualsNoCase(extension, u"m3u8"))
        return ForeignPlaylistKind::M3u8;
    if (EqualsNoCase(extension, u"pls"))
        return ForeignPlaylistKind::Pls;
    return ForeignPlaylistKind::None;
}

bool IsOtherUrl(std::u16string_view entry)
{
    const std::size_t colon = entry.find(u"://");
    // Refusing an empty scheme here is what makes front() below valid.
    if (colon == std::u16string_view::npos || colon == 0)
        return false;
    const std::u16string_view scheme = entry.substr(0, colon);
    const char16_t first = scheme.front();
    if (!((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')))
        return false;
    for (const char16_t c : scheme) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!ok)
            return false;
    }
    return !EqualsNoCase(scheme, u"file");
}

std::u16string FileUrlToPath(std::u16string_view url)
{
    // Anything else comes back unchanged, so a percent sign in a plain path is not unescaped.
    if (!StartsWithNoCase(url, u"file://"))
        return std::u16string(url);
    std::u16string_view rest = url.substr(7);
    const std::size_t slash = rest.find(u'/');
    if (slash == std::u16string_view::npos)
        return {};
    const std::u16string_view host = rest.substr(0, slash);
    if (!host.empty() && !EqualsNoCase(host, u"localhost"))
        return {};
    rest.remove_prefix(slash);
    // Percent escapes stand for bytes of the name; the bytes are UTF-8 (or
    // not, and then kept as they are by the conversion).
    std::string bytes;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Both digits must exist and be hexadecimal; otherwise the percent sign is kept as an
        // ordinary character.
        if (rest[i] == u'%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
            HexValue(rest[i + 2]) >= 0) {
            // Escapes are gathered as bytes and converted together at the end, because one
            // character may need several: %C3%A9 is a single letter.
            bytes.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
            i += 2;
        } else {
            bytes += Utf16ToPath(rest.substr(i, 1));
        }
    }
    return PathToUtf16(bytes);
}

ForeignPlaylistEntries ParseM3u(std::span<const std::uint8_t> bytes, bool utf8)
{
    const std::u16string text = DecodeListText(bytes, utf8);
    ForeignPlaylistEntries out;
    std::set<std::u16string> seenUrls;
    for (std::u16string_view line : Lines(StripUtf8Mark(text))) {
        // Comment and directive lines go the same way, so titles and lengths from #EXTINF are not
        // taken over.
        if (line.empty() || line.front() == u'#')
            continue;
        AddEntry(out, seenUrls, line);
    }
    return out;
}

ForeignPlaylistEntries ParsePls(std::span<const std::uint8_t> bytes)
{
    const std::u16string text = DecodeListText(bytes, false);
    // Keyed by the entry's number, so the result follows the numbers and not the order of the
    // lines: File2 comes before File10 wherever they stand.
    std::map<std::uint64_t, std::u16string> files;
    for (std::u16string_view line : Lines(StripUtf8Mark(text))) {
        line = Trim(line);
        if (!StartsWithNoCase(line, u"file"))
            continue;
        const std::size_t eq = line.find(u'=');
        // The prefix takes up 4 characters, so an equals sign at 4 means that no number is given.
        if (eq == std::u16string_view::npos || eq == 4)
            continue;
        std::uint64_t n = 0;
        bool number = true;
        for (const char16_t c : Trim(line.substr(4, eq - 4))) {
            // The limit is tested before the next digit is added, which keeps n far below the
            // 64-bit range.
            if (c < u'0' || c > u'9' || n > 1'000'000'000) {
                number = false;
                break;
            }
            n = n * 10 + static_cast<std::uint64_t>(c - u'0');
        }
        // The first of two lines with the same number stays, as emplace does not overwrite; File1
        // and File01 are the same number.
        if (number)
            files.emplace(n, std::u16string(Trim(line.substr(eq + 1))));
    }
    ForeignPlaylistEntries out;
    std::set<std::u16string> seenUrls;
    for (const auto& [n, entry] : files)
        AddEntry(out, seenUrls, entry);
    return out;
}

std::string FormatM3u8(std::span<const TrackInfo> tracks, std::vector<std::u16string>* leftOut)
{
    std::string out = "#EXTM3U\n";
    for (std::size_t i = 0; i < tracks.size();) {
        const TrackInfo& track = tracks[i];
        // Grows to the length of the whole run: tracks of 100, 150 and 50 frames that follow each
        // other in one image are written as one entry of 300.
        std::uint32_t length = track.length;
        std::size_t j = i + 1;
        // The tracks of an image in a row, each starting where the one
        // before ended, as one entry.
        while (j < tracks.size() && tracks[j].path == track.path && tracks[j].startFrame != 0 &&
               tracks[j].startFrame == tracks[j - 1].endFrame + 1) {
            length += tracks[j].length;
            ++j;
        }
        // Moves past the run before the continue below; otherwise a path that cannot be written
        // would keep the loop at the same track.
        i = j;
        const std::string path = Utf16ToPath(track.path);
        // A line break would split the entry in two, and a path that does not come back unchanged
        // from UTF-8 would name a different file. Such a run is not written, and its path goes to
        // leftOut once, not once per track.
        const bool writable = !track.path.empty() &&
                              track.path.find_first_of(u"\r\n") == std::u16string::npos &&
                              IsValidUtf8(path) && Utf8ToUtf16(path) == track.path;
        if (!writable) {
            if (leftOut != nullptr)
                leftOut->push_back(track.path);
            continue;
        }
        std::u16string label;
        if (!track.artist.empty())
            label = track.artist + u" - ";
        // The label of a joined run is that of its first track; without a title the file name
        // stands in.
        label += track.title.empty() ? std::u16string(PathFileName(track.path)) : track.title;
        // A break inside the label would end the #EXTINF line early and leave the remainder to be
        // read as an entry.
        for (char16_t& c : label) {
            if (c == u'\r' || c == u'\n')
                c = u' ';
        }
        out += "#EXTINF:" + std::to_string(TrackSeconds(length)) + "," + Utf16ToUtf8(label) + "\n" +
               path + "\n";
    }
    return out;
}

}  // namespace velmar
