// The tag filters (the old pairs and the expressions) and the SQLite tag
// index they query: kept rows, removed rows, case folding, and values that
// look like SQL staying values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/CTagIndex.h"
#include "serve/TagFilters.h"
#include "support/TestEnvironment.h"

namespace velmar::serve {
namespace {

using Op = TagFilter::Op;

TEST(TagFilters, PairsAndExpressions)
{
    // Each row gives the words to parse, whether to fold case, whether the parse must succeed, the
    // filters expected and how many words stay unconsumed. A row that must fail leaves the last
    // two unread.
    struct Case {
        std::vector<std::string> words;
        bool fold;
        bool ok;
        std::vector<TagFilter> filters;
        std::size_t rest;
    };
    // Without folding, a word pair becomes kEqual; with folding it becomes kContains with foldCase
    // set. Tag names match in either case. In the third row the parser sees a backslash before
    // each inner quote, so the value comes out as Al 'pha'. The "any" row gives one filter and
    // leaves sort, Title, window and 0:2, which makes 4.
    const Case cases[] = {
        {{"artist", "Alpha"}, false, true, {{Tag::kArtist, Op::kEqual, false, "Alpha"}}, 0},
        {{"ARTIST", "a", "album", "b"},
         true,
         true,
         {{Tag::kArtist, Op::kContains, true, "a"}, {Tag::kAlbum, Op::kContains, true, "b"}},
         0},
        {{"(Artist == 'Al \\'pha\\'')"},
         false,
         true,
         {{Tag::kArtist, Op::kEqual, false, "Al 'pha'"}},
         0},
        {{"((album contains \"x\") AND (title != 'y'))"},
         false,
         true,
         {{Tag::kAlbum, Op::kContains, false, "x"}, {Tag::kTitle, Op::kNotEqual, false, "y"}},
         0},
        {{"any", "q", "sort", "Title", "window", "0:2"},
         false,
         true,
         {{Tag::kAny, Op::kEqual, false, "q"}},
         4},
        {{"artist"}, false, false, {}, 0},
        {{"genre", "x"}, false, false, {}, 0},
        {{"(Artist == 'x'"}, false, false, {}, 0},
        {{"(Artist =~ 'x')"}, false, false, {}, 0},
        {{"(Artist == x)"}, false, false, {}, 0},
        {{"((Artist == 'x') OR (Album == 'y'))"}, false, false, {}, 0},
        {{"(Artist == 'x') trailing"}, false, false, {}, 0},
        {{std::string(40, '(')}, false, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const FilterParse parse = ParseFilters(c.words, c.fold);
        // Compares both ways: a row that must fail needs an error text, and one that must succeed
        // needs an empty one.
        ASSERT_EQ(parse.error.empty(), c.ok) << parse.error;
        if (!c.ok)
            continue;
        // Fatal on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(parse.filters.size(), c.filters.size());
        for (std::size_t i = 0; i < c.filters.size(); ++i) {
            EXPECT_EQ(parse.filters[i].tag, c.filters[i].tag);
            EXPECT_EQ(parse.filters[i].op, c.filters[i].op);
            EXPECT_EQ(parse.filters[i].foldCase, c.filters[i].foldCase);
            EXPECT_EQ(parse.filters[i].value, c.filters[i].value);
        }
        EXPECT_EQ(parse.rest.size(), c.rest);
    }
}

// Builds a record whose fixed fields the tests below count on: the mtime of 100 decides what
// Keep() answers, and the 61.5 seconds add up in TotalSeconds().
SongRecord Song(std::string uri, std::string artist, std::string album, std::string title,
                std::int64_t track)
{
    SongRecord s;
    s.uri = std::move(uri);
    s.mtime = 100;
    s.artist = std::move(artist);
    s.album = std::move(album);
    s.title = std::move(title);
    s.track = track;
    s.seconds = 61.5;
    s.format = "44100:16:2";
    return s;
}

// Keeps the order of the records, so a comparison with the result checks the order of the rows as
// well as which rows they are.
std::vector<std::string> Uris(const std::vector<SongRecord>& songs)
{
    std::vector<std::string> uris;
    for (const SongRecord& s : songs)
        uris.push_back(s.uri);
    return uris;
}

// Three scopes open the same file one after another. Each index is destroyed at the end of its
// scope, so the next one can only know what was stored on disk.
TEST(TagIndex, FindsListsKeepsAndForgets)
{
    test::TempDir dir;
    const auto file = dir / "index.sqlite";
    {
        CTagIndex index;
        std::string error;
        ASSERT_TRUE(index.Open(file, "/music", &error)) << error;
        // Rows are put between BeginWalk() and EndWalk(); the second scope shows that EndWalk()
        // also drops rows the walk did not touch.
        index.BeginWalk();
        index.Put(Song("a/1.flac", "Alpha", "First", "One", 1));
        index.Put(Song("a/2.flac", "Alpha", "First", "Two", 2));
        index.Put(Song("b/1.mp3", "Beta", "Second", "It's one", 1));
        index.EndWalk();
        EXPECT_EQ(index.Songs(), 3);
        EXPECT_EQ(index.Distinct(Tag::kArtist), 2);
        EXPECT_GT(index.Updated(), 0);
        // Three songs of 61.5 seconds make 184.5, and the total comes back as 184.
        EXPECT_EQ(index.TotalSeconds(), 184);

        struct Query {
            const char* name;
            std::vector<TagFilter> filters;
            std::vector<std::string> uris;
        };
        // The folded search for "ONE" finds "One" and "It's one" but not "Two". The kAny row
        // matches through the uri, since no other text in these songs holds "b/". The track filter
        // gives its number as text. Spliced into a statement, the last value would make the
        // condition true for every row, so an empty result shows that it was compared as plain
        // text.
        const Query queries[] = {
            {"exact artist",
             {{Tag::kArtist, Op::kEqual, false, "Alpha"}},
             {"a/1.flac", "a/2.flac"}},
            {"exact is case-sensitive", {{Tag::kArtist, Op::kEqual, false, "alpha"}}, {}},
            {"search folds case",
             {{Tag::kTitle, Op::kContains, true, "ONE"}},
             {"a/1.flac", "b/1.mp3"}},
            {"two filters",
             {{Tag::kArtist, Op::kEqual, false, "Alpha"}, {Tag::kTrack, Op::kEqual, false, "2"}},
             {"a/2.flac"}},
            {"not equal", {{Tag::kAlbum, Op::kNotEqual, false, "First"}}, {"b/1.mp3"}},
            {"any", {{Tag::kAny, Op::kContains, true, "b/"}}, {"b/1.mp3"}},
            {"file", {{Tag::kFile, Op::kEqual, false, "a/1.flac"}}, {"a/1.flac"}},
            {"a quote in the value", {{Tag::kTitle, Op::kEqual, false, "It's one"}}, {"b/1.mp3"}},
            {"SQL stays a value", {{Tag::kTitle, Op::kEqual, false, "x' OR '1'='1"}}, {}},
        };
        for (const Query& q : queries) {
            SCOPED_TRACE(q.name);
            EXPECT_EQ(Uris(index.Find(q.filters, 100)), q.uris);
        }
        // An empty text is contained in every value, so this filter matches all three songs, and
        // the limit cuts the result to 2.
        EXPECT_EQ(index.Find({{Tag::kAny, Op::kContains, false, ""}}, 2).size(), 2u);
        // Two songs share the album "First", yet it is listed once.
        EXPECT_EQ(index.Values(Tag::kAlbum, {}, 100),
                  (std::vector<std::string>{"First", "Second"}));
        // The filter narrows the songs whose titles are listed, so Beta's "It's one" stays out.
        EXPECT_EQ(index.Values(Tag::kTitle, {{Tag::kArtist, Op::kEqual, false, "Alpha"}}, 100),
                  (std::vector<std::string>{"One", "Two"}));
        // Reads one row back to check that the text, integer and floating-point fields survive
        // storage.
        const auto found = index.Find({{Tag::kFile, Op::kEqual, false, "a/2.flac"}}, 1);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].album, "First");
        EXPECT_EQ(found[0].track, 2);
        EXPECT_DOUBLE_EQ(found[0].seconds, 61.5);
        EXPECT_EQ(found[0].format, "44100:16:2");
    }
    {
        // Again after a restart: a walk keeps the unchanged rows, takes the
        // changed one anew and forgets the file that is gone.
        CTagIndex index;
        std::string error;
        ASSERT_TRUE(index.Open(file, "/music", &error)) << error;
        EXPECT_EQ(index.Songs(), 3);
        index.BeginWalk();
        // The stored mtime is 100, so the row counts as unchanged and needs no new Put().
        EXPECT_TRUE(index.Keep("a/1.flac", 100));
        // 101 differs from the stored 100, so the caller has to put the song again, as the next
        // line does.
        EXPECT_FALSE(index.Keep("a/2.flac", 101));
        index.Put(Song("a/2.flac", "Alpha", "First", "Two (new)", 2));
        // A uri with no row also answers false. No Put() follows, so it must not turn up in the
        // results below.
        EXPECT_FALSE(index.Keep("c/new.wav", 5));
        // b/1.mp3 was neither kept nor put during this walk, so its row goes here.
        index.EndWalk();
        EXPECT_EQ(Uris(index.Find({{Tag::kAny, Op::kContains, false, ""}}, 100)),
                  (std::vector<std::string>{"a/1.flac", "a/2.flac"}));
        // The second Put() replaced the row of a/2.flac; otherwise the old title "Two" would be
        // listed too.
        EXPECT_EQ(index.Values(Tag::kTitle, {}, 100),
                  (std::vector<std::string>{"One", "Two (new)"}));
    }
    {
        // An index of another music folder starts empty.
        CTagIndex index;
        std::string error;
        ASSERT_TRUE(index.Open(file, "/elsewhere", &error)) << error;
        EXPECT_EQ(index.Songs(), 0);
    }
}

TEST(TagIndex, AFileThatIsNoDatabaseIsRefusedAndAnswersNothing)
{
    test::TempDir dir;
    CTagIndex index;
    std::string error;
    // The path is a directory, which SQLite cannot open as a database file.
    EXPECT_FALSE(index.Open(dir.path(), "/music", &error));
    EXPECT_FALSE(error.empty());
    // After a failed Open() the queries still have to return, with empty or zero results.
    EXPECT_TRUE(index.Find({}, 10).empty());
    EXPECT_EQ(index.Updated(), 0);
    EXPECT_EQ(index.Songs(), 0);
}

}  // namespace
}  // namespace velmar::serve
