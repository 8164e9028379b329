/*
 * Feeds playlist bytes and paths to the parser functions and compares what comes back as UTF-16
 * strings. Both parsers sort their entries into local files and other URLs, so order is checked
 * within each list and not between the two. The last test goes the other way, from track records
 * to playlist text, with a second list for the paths that cannot be written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/CueTestFiles.h"
#include "sources/ForeignPlaylist.h"

namespace velmar {
namespace {

// Adds no terminating zero, so the size alone ends the input. The entry last.wav, which has no
// newline after it, depends on that.
std::vector<std::uint8_t> B(std::string_view s)
{
    return {s.begin(), s.end()};
}

TEST(ForeignPlaylist, KindByExtension)
{
    EXPECT_EQ(ForeignPlaylistKindOf(u"/a/b.m3u"), ForeignPlaylistKind::M3u);
    EXPECT_EQ(ForeignPlaylistKindOf(u"/a/b.M3U8"), ForeignPlaylistKind::M3u8);
    EXPECT_EQ(ForeignPlaylistKindOf(u"b.Pls"), ForeignPlaylistKind::Pls);
    EXPECT_EQ(ForeignPlaylistKindOf(u"b.ppl"), ForeignPlaylistKind::None);
    // Only the last path component counts: a folder named a.m3u does not make b a playlist.
    EXPECT_EQ(ForeignPlaylistKindOf(u"/a.m3u/b"), ForeignPlaylistKind::None);
}

TEST(ForeignPlaylist, M3uEntriesSkipCommentsAndDecodeFileUrls)
{
    // The first three bytes are the UTF-8 mark. Left in place they would hide the # of the first
    // line, which would then pass for a file name.
    const std::string text =
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "#EXTINF:201,Band - One\r\n"
        "one.flac\r\n"
        "\r\n"
        "# a comment\r\n"
        "sub/two.wav\r\n"
        "/abs/three.wav\r\n"
        "file:///music/caf%C3%A9%20bar.wav\r\n"
        "FILE://localhost/music/x%2Fy.wav\r\n"
        "file://otherhost/music/z.wav\r\n"
        "http://radio.example/stream\r\n"
        "https://radio.example/other\n"
        "http://radio.example/stream\n"
        "last.wav";
    const ForeignPlaylistEntries e = ParseM3u(B(text), true);
    // An empty host and localhost both mean a local file, while the entry on otherhost lands in
    // neither list. Escapes are decoded as UTF-8 bytes: %C3%A9 gives one letter, and %2F a real
    // slash, so x%2Fy.wav becomes x/y.wav.
    EXPECT_EQ(e.files, (std::vector<std::u16string>{u"one.flac", u"sub/two.wav", u"/abs/three.wav",
                                                    u"/music/caf\u00e9 bar.wav", u"/music/x/y.wav",
                                                    u"last.wav"}));
    EXPECT_EQ(e.urls, (std::vector<std::u16string>{u"http://radio.example/stream",
                                                   u"https://radio.example/other"}))
        << "each URL once";
}

TEST(ForeignPlaylist, M3uWithoutMarkFollowsTheSheetTextRule)
{
    // The same names go in twice without a mark, once with one byte per accented letter and once
    // with two, so the bytes themselves must decide the encoding.
    const std::string utf8 =
        "#EXTM3U\n#EXTINF:3,Bj\u00f6rk - J\u00f3ga\nBj\u00f6rk/J\u00f3ga "
        "\u00e9t\u00e9.flac\nPremi\u00e8re \u00e9toile.wav\n";
    const ForeignPlaylistEntries fromCp1252 = ParseM3u(B(test::Encode(utf8, "CP1252")), false);
    const ForeignPlaylistEntries fromUtf8 = ParseM3u(B(utf8), false);
    const std::vector<std::u16string> expected = {u"Bj\u00f6rk/J\u00f3ga \u00e9t\u00e9.flac",
                                                  u"Premi\u00e8re \u00e9toile.wav"};
    EXPECT_EQ(fromCp1252.files, expected);
    EXPECT_EQ(fromUtf8.files, expected);
    // With the same arguments the Japanese bytes must not be taken for CP1252, so the fallback is
    // not one fixed code page.
    const std::string japanese = "\u591c\u660e\u3051.wav\n";
    EXPECT_EQ(ParseM3u(B(test::Encode(japanese, "CP932")), false).files,
              (std::vector<std::u16string>{u"\u591c\u660e\u3051.wav"}));
}

TEST(ForeignPlaylist, PlsEntriesInNumberOrder)
{
    // Keys match in any case and with spaces around the equals sign. Numbers sort as numbers, so
    // File10 follows File3, and NumberOfEntries=4 does not shut it out. The first File1 wins over
    // the later one, and FileX has no number to sort by.
    const std::string text =
        "[playlist]\r\n"
        "NumberOfEntries=4\r\n"
        "File3=c.wav\r\n"
        "Title3=C\r\n"
        "file1 = a.wav\r\n"
        "File10=j.wav\r\n"
        "File2=http://stream.example/x\r\n"
        "FileX=ignored.wav\r\n"
        "File1=again.wav\r\n"
        "Length1=10\r\n"
        "Version=2\r\n";
    const ForeignPlaylistEntries e = ParsePls(B(text));
    EXPECT_EQ(e.files, (std::vector<std::u16string>{u"a.wav", u"c.wav", u"j.wav"}));
    EXPECT_EQ(e.urls, (std::vector<std::u16string>{u"http://stream.example/x"}));
}

TEST(ForeignPlaylist, UrlKinds)
{
    EXPECT_TRUE(IsOtherUrl(u"http://x/y"));
    EXPECT_TRUE(IsOtherUrl(u"rtsp+tcp://x"));
    EXPECT_FALSE(IsOtherUrl(u"file:///x"));
    EXPECT_FALSE(IsOtherUrl(u"/music/a://b.wav")) << "a path with :// inside";
    EXPECT_FALSE(IsOtherUrl(u"C:\\music\\a.wav"));
    EXPECT_FALSE(IsOtherUrl(u"://x"));
    EXPECT_EQ(FileUrlToPath(u"file:///a%2"), u"/a%2") << "a cut escape stays";
    EXPECT_EQ(FileUrlToPath(u"file://"), u"");
    // The lone byte E9 is carried as the low surrogate DC00 + E9 = DCE9.
    EXPECT_EQ(FileUrlToPath(u"file:///caf%E9.wav"), u"/caf\xDCE9.wav")
        << "a byte that is not UTF-8 keeps its place in the name";
}

TEST(ForeignPlaylist, M3u8ListOfTracks)
{
    auto track = [](std::u16string path, std::u16string artist, std::u16string title,
                    std::uint32_t length, std::uint32_t start = 0, std::uint32_t end = 0) {
        TrackInfo t;
        t.path = std::move(path);
        t.artist = std::move(artist);
        t.title = std::move(title);
        t.length = length;
        t.startFrame = start;
        t.endFrame = end;
        return t;
    };
    // Lengths count 75ths of a second, so 75 * 61 is written as 61.
    const std::vector<TrackInfo> tracks = {
        track(u"/m/a.wav", u"Band", u"Song", 75 * 61),
        track(u"/m/untitled.wav", u"", u"", 75 * 2),
        track(u"/m/line\nbreak.wav", u"X", u"Y", 75),
        track(u"/m/caf\xDCE9.wav", u"X", u"Z", 75),
        // An image's three tracks, each starting where the one before ended.
        track(u"/m/image.flac", u"Band", u"One", 750, 0, 749),
        track(u"/m/image.flac", u"Band", u"Two", 750, 750, 1499),
        track(u"/m/image.flac", u"Band", u"Three", 750, 1500, 2249),
        track(u"/m/a.wav", u"Band", u"Song", 75 * 61),
        track(u"/m/a.wav", u"Band", u"Song", 75 * 61),
    };
    std::vector<std::u16string> leftOut;
    // The image's tracks join into one entry of 3 * 750 / 75 = 30 seconds under the first title.
    // The two equal entries at the end stay apart, because the second does not start where the
    // first ended. A track without artist and title shows its file name.
    EXPECT_EQ(FormatM3u8(tracks, &leftOut),
              "#EXTM3U\n"
              "#EXTINF:61,Band - Song\n/m/a.wav\n"
              "#EXTINF:2,untitled.wav\n/m/untitled.wav\n"
              "#EXTINF:30,Band - One\n/m/image.flac\n"
              "#EXTINF:61,Band - Song\n/m/a.wav\n"
              "#EXTINF:61,Band - Song\n/m/a.wav\n");
    // A line break would split the entry in two, and a lone surrogate has no UTF-8 form.
    EXPECT_EQ(leftOut, (std::vector<std::u16string>{u"/m/line\nbreak.wav", u"/m/caf\xDCE9.wav"}));
}

}  // namespace
}  // namespace velmar
