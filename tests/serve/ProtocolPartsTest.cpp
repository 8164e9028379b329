// The pure parts of the protocol service: request words, argument forms,
// reply lines, listen addresses, the music folder's XDG entry, the command
// table and the idle subsystems.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend/CPlayStateFollower.h"
#include "serve/ArgumentValues.h"
#include "serve/CPlayQueue.h"
#include "serve/CommandTable.h"
#include "serve/IdleEvents.h"
#include "serve/Listeners.h"
#include "serve/ReplyText.h"
#include "serve/RequestTokens.h"
#include "serve/ServeFolders.h"

namespace velmar::serve {
namespace {

using Words = std::vector<std::string>;

TEST(RequestTokens, SplitsQuotesAndEscapes)
{
    struct Case {
        const char* line;
        Words words;
        bool ok;
    };
    // Quotes keep blanks inside one word, and a backslash within them takes the next quote or
    // backslash literally. A quoted word may be empty and still counts as an argument. A quote may
    // open only at the start of a word and must be followed by a blank or the end of the line. A
    // line of blanks is no error but gives no words, and the command word itself must be bare and
    // in lower case.
    const Case cases[] = {
        {"status", {"status"}, true},
        {"  play   3  ", {"play", "3"}, true},
        {"add \"a b/c d.wav\"", {"add", "a b/c d.wav"}, true},
        {R"(add "say \"hi\" \\ there")", {"add", R"(say "hi" \ there)"}, true},
        {"add \"\"", {"add", ""}, true},
        {"find \"x\"\t\"y\"", {"find", "x", "y"}, true},
        {"status\r", {"status"}, true},
        {"", {}, true},
        {"   ", {}, true},
        {"add \"unclosed", {}, false},
        {"add \"ends in backslash\\", {}, false},
        {"add \"x\"y", {}, false},
        {"add a\"b", {}, false},
        {"\"status\"", {}, false},
        {"Status", {}, false},
        {"sta-tus", {}, false},
        {"add \"a\x01b\"", {}, false},
        {"add a\x7f", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Tokenized t = TokenizeRequest(c.line);
        // An empty error text is the sign of success. On failure the words are not looked at, so
        // callers should not rely on them.
        EXPECT_EQ(t.error.empty(), c.ok) << t.error;
        if (c.ok) {
            EXPECT_EQ(t.words, c.words);
        }
    }
}

TEST(ArgumentValues, IntegersRangesSecondsAndSwitches)
{
    std::int64_t v = 0;
    EXPECT_TRUE(ParseInteger("42", &v));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(ParseInteger("-1", &v));
    EXPECT_EQ(v, -1);
    // The whole text must be the number: no plus sign, blanks, trailing letters or hex, and no
    // value beyond 64 bits.
    for (const char* bad : {"", "+1", " 1", "1 ", "1x", "99999999999999999999", "0x10"})
        EXPECT_FALSE(ParseInteger(bad, &v)) << bad;

    struct Range {
        const char* text;
        std::int64_t count;
        bool ok;
        std::int64_t first;
        std::int64_t end;
    };
    // Results are half open, so "2" gives 2 to 3, and "1:" runs up to `count`. A range may be
    // empty, even at the very end ("3:" of 3), but a single position must exist: "3" of 3 and "0"
    // of 0 are refused.
    const Range ranges[] = {
        {"0", 3, true, 0, 1},    {"2", 3, true, 2, 3},    {"3", 3, false, 0, 0},
        {"1:3", 3, true, 1, 3},  {"1:", 3, true, 1, 3},   {"0:0", 3, true, 0, 0},
        {"2:1", 3, false, 0, 0}, {"1:4", 3, false, 0, 0}, {"-1", 3, false, 0, 0},
        {":2", 3, false, 0, 0},  {"3:", 3, true, 3, 3},   {"0", 0, false, 0, 0},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.text);
        // No row expects -7, so an output left unwritten on success is noticed.
        std::int64_t first = -7;
        std::int64_t end = -7;
        ASSERT_EQ(ParseRange(r.text, r.count, &first, &end), r.ok);
        if (r.ok) {
            EXPECT_EQ(first, r.first);
            EXPECT_EQ(end, r.end);
        }
    }

    double s = 0;
    EXPECT_TRUE(ParseSeconds("12.5", false, &s));
    EXPECT_DOUBLE_EQ(s, 12.5);
    // The second argument decides whether a sign is allowed: "-3" passes here and is refused in
    // the list below.
    EXPECT_TRUE(ParseSeconds("-3", true, &s));
    EXPECT_DOUBLE_EQ(s, -3);
    for (const char* bad : {"", "-3", "+3", "1.2.3", "a", ".5", "1e3"})
        EXPECT_FALSE(ParseSeconds(bad, false, &s)) << bad;

    bool on = false;
    EXPECT_TRUE(ParseSwitch("1", &on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(ParseSwitch("on", &on));
    EXPECT_FALSE(ParseSwitch("2", &on));
}

TEST(ReplyText, FieldsAndErrorsCannotStartLinesOfTheirOwn)
{
    std::string out;
    AppendField(out, "Title", "two\nlines\r");
    AppendField(out, "Id", 7);
    // The line feed and the carriage return each became a blank, so the value keeps a trailing
    // one. A raw line feed would let a title pass for another field or for the end of the reply.
    EXPECT_EQ(out, "Title: two lines \nId: 7\n");
    // The brackets hold the error code and the command's position in its list, the braces the
    // command's name.
    EXPECT_EQ(AckLine(Ack::kNoExist, 3, "load", "No such\nplaylist"),
              "ACK [50@3] {load} No such playlist\n");
    // Three decimals, and negative times are raised to zero.
    EXPECT_EQ(SecondsText(1.0 / 3), "0.333");
    EXPECT_EQ(SecondsText(-2), "0.000");
}

TEST(Listeners, AddressesAndLoopback)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    // A port alone, with or without its colon, means the IPv4 loopback address. IPv6 hosts need
    // brackets, since in "::1:6600" the port cannot be told from the address. Port 0 is accepted,
    // 70000 is above the 16-bit range.
    const Case cases[] = {
        {"127.0.0.1:6600", true, "127.0.0.1", 6600},
        {"0.0.0.0:0", true, "0.0.0.0", 0},
        {":7000", true, "127.0.0.1", 7000},
        {"7000", true, "127.0.0.1", 7000},
        {"[::1]:6600", true, "::1", 6600},
        {"::1:6600", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:", false, "", 0},
        {"host:x1", false, "", 0},
        {"[::1]6600", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        // Starts at 1 so that the row expecting port 0 proves that it was written.
        std::uint16_t port = 1;
        ASSERT_EQ(ParseListenAddress(c.text, &host, &port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    for (const char* loop : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
        EXPECT_TRUE(IsLoopbackHost(loop)) << loop;
    for (const char* wide : {"0.0.0.0", "192.168.1.2", "::", "128.0.0.1", "example.org"})
        EXPECT_FALSE(IsLoopbackHost(wide)) << wide;
}

TEST(ServeFolders, MusicFolderFromUserDirs)
{
    const std::filesystem::path home = "/home/u";
    EXPECT_EQ(MusicFolderOf("XDG_MUSIC_DIR=\"$HOME/Musik\"\n", home), "/home/u/Musik");
    EXPECT_EQ(MusicFolderOf("# c\nXDG_DESKTOP_DIR=\"$HOME/D\"\n  XDG_MUSIC_DIR=\"/srv/m\"", home),
              "/srv/m");
    // The result has no trailing slash; as a path, "/home/u/" would not compare equal to
    // "/home/u".
    EXPECT_EQ(MusicFolderOf("XDG_MUSIC_DIR=\"$HOME/\"", home), "/home/u");
    // A relative path and a value without quotes both give an empty path, the same as no entry.
    EXPECT_EQ(MusicFolderOf("XDG_MUSIC_DIR=\"relative\"", home), "");
    EXPECT_EQ(MusicFolderOf("XDG_MUSIC_DIR=$HOME/x", home), "");
    EXPECT_EQ(MusicFolderOf("", home), "");
}

TEST(CommandTable, SortedUniqueAndFound)
{
    const auto table = CommandTable();
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        names.insert(table[i].name);
        if (i > 0) {
            // Strictly less, so two equal names next to each other fail as well.
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
        // Compares addresses: the lookup must return the table's own entry, not a copy.
        EXPECT_EQ(FindCommand(table[i].name), &table[i]);
        EXPECT_LE(table[i].minArgs, table[i].maxArgs);
    }
    EXPECT_EQ(names.size(), table.size());
    EXPECT_EQ(FindCommand("nosuch"), nullptr);
    EXPECT_EQ(FindCommand(""), nullptr);
    // Before the password only the harmless ones.
    for (const char* open : {"password", "ping", "close", "commands"})
        EXPECT_TRUE(FindCommand(open)->open) << open;
    for (const char* closed : {"status", "add", "play", "lsinfo", "save"})
        EXPECT_FALSE(FindCommand(closed)->open) << closed;
}

TEST(IdleEvents, NamesBitsAndPlayerChanges)
{
    for (std::string_view name : IdleNames(kIdleAll))
        EXPECT_EQ(IdleNames(*IdleBit(name)), std::vector<std::string_view>{name});
    EXPECT_EQ(IdleNames(kIdleAll).size(), 12u);
    EXPECT_EQ(IdleNames(kIdlePlayer | kIdleOptions),
              (std::vector<std::string_view>{"player", "options"}));
    EXPECT_FALSE(IdleBit("Player").has_value());

    PlayerView before;
    before.index = 0;
    before.started = 1;
    before.elapsed = 10;
    before.playState = 1;
    struct Case {
        const char* name;
        void (*change)(PlayerView&);
        bool event;
    };
    // Two seconds of progress between looks still pass as playing on, while 30 count as a seek.
    // Going back is a seek even by one second. Rows change one field of a fresh copy, so an event
    // can be traced to that field.
    const Case cases[] = {
        {"nothing", [](PlayerView&) {}, false},
        {"time runs on", [](PlayerView& v) { v.elapsed += 1; }, false},
        {"time runs on twice between looks", [](PlayerView& v) { v.elapsed += 2; }, false},
        {"seek ahead", [](PlayerView& v) { v.elapsed += 30; }, true},
        {"seek back", [](PlayerView& v) { v.elapsed -= 1; }, true},
        {"paused", [](PlayerView& v) { v.paused = true; }, true},
        {"next track", [](PlayerView& v) { v.index = 1; }, true},
        {"restarted", [](PlayerView& v) { ++v.started; }, true},
        {"stopped", [](PlayerView& v) { v.playState = 0; }, true},
        {"refused", [](PlayerView& v) { ++v.unplayable; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerView after = before;
        c.change(after);
        EXPECT_EQ(PlayerChanges(before, after), c.event ? kIdlePlayer : 0u);
    }
}

TEST(PlayQueue, DropPointPutsTheBlockWhereAskedFor)
{
    // The toolkit drops a moved block before the row at the drop point, counted
    // before the block leaves its place.
    struct Case {
        std::int32_t first, count, to, drop;
    };
    // Moving down, the block's own rows still count, so the drop point is `to` + `count`: taking
    // row 0 of A B C D to place 2 gives B C A D, which means dropping before D, row 3. Moving up
    // or staying put, it is `to` itself.
    const Case cases[] = {
        {0, 1, 2, 3}, {2, 1, 0, 0}, {3, 2, 1, 1}, {1, 2, 3, 5}, {4, 1, 4, 4}, {0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count) + " to " +
                     std::to_string(c.to));
        EXPECT_EQ(CPlayQueue::DropPoint(c.first, c.count, c.to), c.drop);
    }
}

}  // namespace
}  // namespace velmar::serve
