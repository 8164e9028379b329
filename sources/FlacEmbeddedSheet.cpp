/*
 * Fetches the metadata at the head of a FLAC file and turns the cue sheet embedded there into
 * plain sheet text that names the image. ReadFlacSheetBlocks does all the file access and fills a
 * FlacSheetBlocks; FlacEmbeddedSheetText then works on those bytes alone. It tries each CUESHEET
 * comment through TagSheetText first and builds a sheet from the binary block only when none of
 * them holds a track. FLAC's own fields are big-endian but the lengths inside a Vorbis comment are
 * little-endian, hence the two integer readers.
 */
#include "sources/FlacEmbeddedSheet.h"

#include <algorithm>

#include "platform/CReadFile.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "sources/CueSheetText.h"

namespace velmar {
namespace {

constexpr std::uint8_t kStreamInfo = 0;
constexpr std::uint8_t kVorbisComment = 4;
constexpr std::uint8_t kCueSheet = 5;
// Catalog number, lead-in, CD flag with its reserved bytes, track count.
constexpr std::size_t kSheetHeaderBytes = 128 + 8 + 259 + 1;
// Offset, number, ISRC, type flags with reserved bytes, index count.
constexpr std::size_t kTrackHeaderBytes = 8 + 1 + 12 + 14 + 1;
// Offset, number, reserved bytes.
constexpr std::size_t kIndexBytes = 12;
// Far above any real sheet or tag block; a larger one is not read.
constexpr std::uint32_t kMaxBlockBytes = 1u << 20;
// Real files carry a handful of metadata blocks; past this many it is damage.
constexpr int kMaxBlocks = 1024;
// Read whole at the start: the blocks before the audio of a typical file.
constexpr std::uint64_t kWindowBytes = 16 * 1024;

// Reads without a range check: the caller must have made sure that at + n lies within bytes. More
// than 8 bytes would push the first ones out of the result.
std::uint64_t Be(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t n)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | bytes[at + i];
    return v;
}

// Needs four bytes from at on; callers check this beforehand.
std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The values of the comments whose key is name (any letter case), in order.
std::vector<std::string> CommentValues(std::span<const std::uint8_t> body, std::string_view name)
{
    std::vector<std::string> values;
    if (body.size() < 4)
        return values;
    // Steps over the vendor string, which comes before the comment count. The comparison with the
    // size below has to come first, or the subtraction after it would wrap.
    std::size_t at = 4 + static_cast<std::size_t>(Le32(body, 0));
    if (at > body.size() || body.size() - at < 4)
        return values;
    const std::uint32_t count = Le32(body, at);
    at += 4;
    // The count is read from the file and may be larger than the data, so the loop also stops when
    // no further length field fits. At never exceeds the body's size, which keeps the subtraction
    // from wrapping.
    for (std::uint32_t i = 0; i < count && body.size() - at >= 4; ++i) {
        const std::size_t length = Le32(body, at);
        at += 4;
        // An entry running past the body ends the scan; values found before it are kept.
        if (length > body.size() - at)
            break;
        const std::string_view entry(reinterpret_cast<const char*>(body.data() + at), length);
        at += length;
        const std::size_t eq = entry.find('=');
        // Compares the key's length first; an entry without '=' gives npos and is passed over as
        // well.
        if (eq != name.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < eq && same; ++k) {
            const char c = entry[k];
            // Only the entry's letter is raised to upper case, so name must be given in upper
            // case.
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) == name[k];
        }
        if (same)
            values.emplace_back(entry.substr(eq + 1));
    }
    return values;
}

std::u16string QuotedName(std::u16string_view name)
{
    // CueLineTokens ends a quoted token at the next quote of the same kind, so a name containing a
    // double quote is wrapped in single ones.
    const char16_t quote = name.find(u'"') == std::u16string_view::npos ? u'"' : u'\'';
    return std::u16string(1, quote) + std::u16string(name) + quote;
}

std::u16string TwoDigits(std::uint64_t v)
{
    std::u16string s;
    s.push_back(static_cast<char16_t>(u'0' + v / 10 % 10));
    s.push_back(static_cast<char16_t>(u'0' + v % 10));
    return s;
}

std::u16string Number(std::uint64_t v)
{
    std::u16string s = v == 0 ? u"0" : u"";
    for (; v != 0; v /= 10)
        s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
    return s;
}

// Inverse of CueTimeToFrames: 4653 frames are 62 seconds and 3 frames, giving 01:02:03. Minutes
// are not carried into hours and may have more than two digits, which that parser accepts.
std::u16string CueTime(std::uint64_t cdFrames)
{
    const std::uint64_t seconds = cdFrames / 75;
    return (seconds / 60 < 10 ? u"0" : u"") + Number(seconds / 60) + u":" +
           TwoDigits(seconds % 60) + u":" + TwoDigits(cdFrames % 75);
}

}  // namespace

std::optional<std::u16string> TagSheetText(const std::string& sheet, std::u16string_view imageName)
{
    const std::u16string text = DecodeCueSheet(
        std::span(reinterpret_cast<const std::uint8_t*>(sheet.data()), sheet.size()));
    std::u16string out;
    bool hasFile = false;
    bool hasTrack = false;
    CCueLineReader lines(text);
    std::u16string_view line;
    while (lines.Next(&line)) {
        const std::vector<std::u16string> tokens = CueLineTokens(line);
        // The whole line is replaced, whatever name or type it had, because the audio now lies in
        // the image.
        if (!tokens.empty() && EqualsNoCase(tokens[0], u"FILE")) {
            out += u"FILE " + QuotedName(imageName) + u" WAVE\n";
            hasFile = true;
            continue;
        }
        if (!tokens.empty() && EqualsNoCase(tokens[0], u"TRACK"))
            hasTrack = true;
        out += line;
        out += u'\n';
    }
    // A sheet written for the image alone may have no FILE line at all.
    if (!hasFile)
        out = u"FILE " + QuotedName(imageName) + u" WAVE\n" + out;
    if (!hasTrack)
        return std::nullopt;
    return out;
}

namespace {

std::optional<std::u16string> SheetFromBlock(const FlacSheetBlocks& blocks,
                                             std::u16string_view imageName,
                                             const std::vector<std::string>& artists)
{
    const std::span<const std::uint8_t> body = blocks.cueSheet;
    // The size check also establishes that at is never beyond the body, which the subtractions in
    // the loop rely on. A zero sample rate would be a division by zero further down.
    if (body.size() < kSheetHeaderBytes || blocks.sampleRate == 0)
        return std::nullopt;
    const std::size_t tracks = body[kSheetHeaderBytes - 1];
    std::u16string out;
    if (!artists.empty())
        out += u"PERFORMER " + QuotedName(Utf8ToUtf16(artists.front())) + u"\n";
    out += u"FILE " + QuotedName(imageName) + u" WAVE\n";
    bool any = false;
    std::size_t at = kSheetHeaderBytes;
    for (std::size_t t = 0; t < tracks; ++t) {
        // A block cut short gives no sheet at all, not one with its last tracks missing.
        if (body.size() - at < kTrackHeaderBytes)
            return std::nullopt;
        const std::uint64_t offset = Be(body, at, 8);
        const std::uint8_t number = body[at + 8];
        // The type flag follows offset, number and ISRC, at 8 + 1 + 12 = 21; a set top bit marks a
        // track that is not audio.
        const bool audio = (body[at + 21] & 0x80) == 0;
        const std::size_t indexes = body[at + kTrackHeaderBytes - 1];
        at += kTrackHeaderBytes;
        if (body.size() - at < indexes * kIndexBytes)
            return std::nullopt;
        // The lead-out (170 on a CD, 255 otherwise) ends the disc; it is no track.
        const bool leadOut = number == 170 || number == 255;
        if (audio && !leadOut && number >= 1 && number <= 99 && indexes > 0) {
            out += u"TRACK " + TwoDigits(number) + u" AUDIO\n";
            for (std::size_t i = 0; i < indexes; ++i) {
                const std::size_t p = at + i * kIndexBytes;
                // An index offset counts from the track's start, so the track's own offset is
                // added to get a position in the image.
                const std::uint64_t samples = offset + Be(body, p, 8);
                // Keeps the multiplication by 75 below from overflowing.
                if (samples > (~std::uint64_t{0}) / 75)
                    return std::nullopt;
                // Samples become CD frames, rounded down: at 44100 Hz, 441000 samples * 75 / 44100
                // = 750 frames, written 00:10:00.
                out += u"INDEX " + TwoDigits(body[p + 8]) + u" " +
                       CueTime(samples * 75 / blocks.sampleRate) + u"\n";
            }
            any = true;
        }
        // Skipped tracks must advance too, or the next header would be read from the middle of
        // their index points.
        at += indexes * kIndexBytes;
    }
    if (!any)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::u16string> FlacEmbeddedSheetText(const FlacSheetBlocks& blocks,
                                                    std::u16string_view imageName)
{
    // The first comment with a track wins; one without is passed over and the next is tried.
    for (const std::string& sheet : CommentValues(blocks.comments, "CUESHEET")) {
        if (std::optional<std::u16string> text = TagSheetText(sheet, imageName))
            return text;
    }
    // The artist is needed only for a sheet built from the block. ALBUMARTIST goes first, since
    // this line stands above all tracks, and the first value of several is used.
    std::vector<std::string> artists = CommentValues(blocks.comments, "ALBUMARTIST");
    if (artists.empty())
        artists = CommentValues(blocks.comments, "ARTIST");
    return SheetFromBlock(blocks, imageName, artists);
}

std::optional<FlacSheetBlocks> ReadFlacSheetBlocks(const std::u16string& path)
{
    CReadFile file;
    if (!file.Open(path))
        return std::nullopt;
    // The metadata of most files lies in their first kilobytes: one read
    // serves it, and only what lies beyond is read on its own.
    std::vector<std::uint8_t> window(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kWindowBytes)));
    const std::int64_t windowGot = file.ReadAt(0, window);
    // Shrinks the window to what was really read. After a failed read it is empty, and requests
    // for bytes go to the file.
    window.resize(static_cast<std::size_t>(std::max<std::int64_t>(windowGot, 0)));
    // Serves a request from the window only when it lies wholly inside; one that crosses the end
    // is read from the file in full. Testing offset first keeps the subtraction from wrapping.
    const auto readAt = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::int64_t {
        if (offset <= window.size() && into.size() <= window.size() - offset) {
            std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(offset), into.size(),
                        into.begin());
            return static_cast<std::int64_t>(into.size());
        }
        return file.ReadAt(offset, into);
    };
    std::uint8_t head[4] = {};
    if (readAt(0, head) != 4 || head[0] != 'f' || head[1] != 'L' || head[2] != 'a' ||
        head[3] != 'C')
        return std::nullopt;
    FlacSheetBlocks blocks;
    std::uint64_t at = 4;
    int blockCount = 0;
    for (bool last = false; !last;) {
        if (++blockCount > kMaxBlocks)
            return std::nullopt;
        std::uint8_t header[4] = {};
        if (readAt(at, header) != 4)
            return std::nullopt;
        // A block header is one byte with the last-block flag on top and the type in the other 7
        // bits, then a 24-bit length.
        last = (header[0] & 0x80) != 0;
        const std::uint8_t type = header[0] & 0x7F;
        const std::uint32_t length = static_cast<std::uint32_t>(header[1]) << 16 |
                                     static_cast<std::uint32_t>(header[2]) << 8 | header[3];
        at += 4;
        // Refuses a length beyond the end of the file before anything is allocated for it. The min
        // keeps the subtraction from wrapping if at is already past the end.
        if (length > file.Size() - std::min(at, file.Size()))
            return std::nullopt;
        // Blocks with no place to go are stepped over unread, as are wanted ones above
        // kMaxBlockBytes. Of several kept blocks of one type the last replaces the others.
        std::vector<std::uint8_t>* keep = type == kVorbisComment ? &blocks.comments
                                          : type == kCueSheet    ? &blocks.cueSheet
                                                                 : nullptr;
        if (type == kStreamInfo && length >= 13) {
            std::uint8_t info[13] = {};
            if (readAt(at, info) != 13)
                return std::nullopt;
            // The rate is the 20 bits from byte 10 on, so three bytes are read and the low 4 bits
            // dropped: 0A C4 42 becomes 0AC44, which is 44100.
            blocks.sampleRate = static_cast<std::uint32_t>(Be(info, 10, 3) >> 4);
        } else if (keep != nullptr && length <= kMaxBlockBytes) {
            keep->resize(length);
            if (readAt(at, *keep) != static_cast<std::int64_t>(length))
                return std::nullopt;
        }
        at += length;
    }
    return blocks;
}

}  // namespace velmar
