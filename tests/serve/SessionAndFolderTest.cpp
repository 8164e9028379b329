// A client session's state machine (command lists, idle, the password gate,
// the bounds) with a runner that answers from a table, and the music
// folder's path checks on a real folder with links in and out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serve/CClientSession.h"
#include "serve/CMusicFolder.h"
#include "serve/IdleEvents.h"
#include "serve/ServeLimits.h"
#include "support/TestEnvironment.h"

namespace velmar::serve {
namespace {

namespace fs = std::filesystem;

// Answers "ping" with nothing, "echo X" with "echo: X", fails "fail".
class TableRunner : public ICommandRunner {
public:
    // Returns true with any reply text appended to `out`, or false with `error` filled. The
    // closing OK or the ACK line is the session's work. `words` holds the command name first.
    bool Run(const CommandInfo& command, const std::vector<std::string>& words,
             CClientSession& session, std::string& out, CommandError* error) override
    {
        // Noted before the outcome is known, so failing commands are listed too. What the session
        // answers or refuses by itself does not show up here, which the tests use to prove that
        // nothing was run.
        ran.push_back(words[0]);
        if (command.id == Cmd::kClose) {
            session.SetClosing();
            return true;
        }
        if (command.id == Cmd::kPassword) {
            // Reading words[1] relies on the session having checked the number of arguments
            // against the command table before it calls the runner.
            if (words[1] != "right") {
                *error = {Ack::kPassword, "incorrect password"};
                return false;
            }
            session.Authorize();
            return true;
        }
        // A command that is valid but fails when run, needed to see a command list stop half way.
        if (command.id == Cmd::kSetVol) {
            *error = {Ack::kSystem, "fixed"};
            return false;
        }
        if (command.id == Cmd::kRandom)
            out += "random: " + words[1] + "\n";
        return true;
    }
    std::vector<std::string> ran;
};

// Hands over bytes, handles the complete lines among them and takes the reply away, so the next
// call returns just its own. Unfinished lines, lists and idle waits stay in the session between
// calls.
std::string Feed(CClientSession& session, TableRunner& runner, const std::string& bytes)
{
    session.Receive(bytes);
    session.HandleLines(runner);
    std::string out;
    out.swap(session.Output());
    return out;
}

TEST(ClientSession, RepliesListsIdleAndClose)
{
    struct Step {
        const char* sent;
        const char* reply;
    };
    // The steps share one session, so their order matters. A failing command ends its list: setvol
    // at position 1 gives the ACK, and the ping after it gets no answer. Replies per command
    // appear only in the list_OK form. A noidle without a wait is silently ignored, while one that
    // ends a wait answers OK. The last step leaves the session waiting for mixer and options,
    // which the checks after the loop need.
    const Step steps[] = {
        {"ping\n", "OK\n"},
        {"random 1\n", "random: 1\nOK\n"},
        // A line in two parts is one request.
        {"pi", ""},
        {"ng\n", "OK\n"},
        {"\n", "ACK [5@0] {} No command given\n"},
        {"nosuch\n", "ACK [5@0] {} unknown command \"nosuch\"\n"},
        {"random\n", "ACK [2@0] {random} wrong number of arguments for \"random\"\n"},
        {"command_list_ok_begin\nrandom 1\nping\ncommand_list_end\n",
         "random: 1\nlist_OK\nlist_OK\nOK\n"},
        {"command_list_begin\nping\nsetvol 5\nping\ncommand_list_end\n",
         "ACK [52@1] {setvol} fixed\n"},
        {"command_list_begin\nping\nidle\ncommand_list_end\n",
         "ACK [2@1] {idle} not allowed in a command list\n"},
        {"command_list_end\n", "ACK [1@0] {command_list_end} not in a command list\n"},
        {"noidle\n", ""},
        {"idle player\n", ""},
        {"noidle\n", "OK\n"},
        {"idle mixer options\n", ""},
    };
    CClientSession session(false, true);
    TableRunner runner;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sent);
        EXPECT_EQ(Feed(session, runner, step.sent), step.reply);
    }
    EXPECT_TRUE(session.Idle());
    // Not among the awaited events, so nothing is sent, but the session remembers it.
    session.AddEvents(kIdlePlayer);
    EXPECT_EQ(session.Output(), "");
    session.AddEvents(kIdleOptions);
    EXPECT_EQ(session.Output(), "changed: options\nOK\n");
    // Feed is not used for these events, so the reply has to be cleared by hand or it would show
    // up in the next one.
    session.Output().clear();
    // The player change that came during the wait on others is kept.
    EXPECT_EQ(Feed(session, runner, "idle\n"), "changed: player\nOK\n");
    // The ping arrives together with close and is dropped: it gets no reply, and close stays the
    // last command run.
    EXPECT_EQ(Feed(session, runner, "close\nping\n"), "");
    EXPECT_TRUE(session.Closing());
    EXPECT_EQ(runner.ran.back(), "close");
}

TEST(ClientSession, AnythingButNoidleDuringIdleCloses)
{
    CClientSession session(false, true);
    TableRunner runner;
    // Both lines arrive at once. The session closes without an error line, and the ping does not
    // reach the runner.
    EXPECT_EQ(Feed(session, runner, "idle\nping\n"), "");
    EXPECT_TRUE(session.Closing());
    EXPECT_TRUE(runner.ran.empty());
}

TEST(ClientSession, PasswordGate)
{
    // The second argument says whether the session starts out authorized; the other tests pass
    // true.
    CClientSession session(false, false);
    TableRunner runner;
    EXPECT_EQ(Feed(session, runner, "random 1\n"),
              "ACK [4@0] {random} you don't have permission for \"random\"\n");
    EXPECT_EQ(Feed(session, runner, "idle\n"),
              "ACK [4@0] {idle} you don't have permission for \"idle\"\n");
    EXPECT_EQ(Feed(session, runner, "ping\n"), "OK\n");
    EXPECT_EQ(Feed(session, runner, "password wrong\n"),
              "ACK [3@0] {password} incorrect password\n");
    // Both lines come in one delivery, so the permission must take effect from the very next line.
    EXPECT_EQ(Feed(session, runner, "password right\nrandom 0\n"), "OK\nrandom: 0\nOK\n");
}

TEST(ClientSession, BoundsOnLinesAndLists)
{
    {
        // Whole lines before an overlong one are answered, then the error and the close.
        CClientSession session(false, true);
        TableRunner runner;
        EXPECT_TRUE(session.Receive("ping\n"));
        // Has no line end, so the pieces add up to one growing line. Four of them come up to the
        // bound and a fifth goes over it; the loop's limit of 8 merely keeps it finite.
        const std::string chunk(kMaxLineBytes / 4, 'a');
        bool refused = false;
        for (int i = 0; i < 8 && !refused; ++i)
            refused = !session.Receive(chunk);
        EXPECT_TRUE(refused);
        // Nothing more is kept once the line is refused.
        EXPECT_FALSE(session.Receive(std::string(kMaxLineBytes, 'b')));
        session.HandleLines(runner);
        // The error comes after the replies to the earlier lines, so a client can still match its
        // answers.
        EXPECT_EQ(session.Output(), "OK\nACK [2@0] {} line too long\n");
        EXPECT_TRUE(session.Closing());
    }
    {
        // A line of exactly the bound is still a line.
        CClientSession session(false, true);
        TableRunner runner;
        // "random " is 7 bytes long, so the line has exactly kMaxLineBytes. The line end comes
        // separately and must not count towards the bound.
        EXPECT_TRUE(session.Receive("random " + std::string(kMaxLineBytes - 7, '1')));
        EXPECT_TRUE(session.Receive("\n"));
        session.HandleLines(runner);
        EXPECT_FALSE(session.Closing());
    }
    {
        CClientSession session(false, true);
        TableRunner runner;
        std::string list = "command_list_begin\n";
        // The <= sends one command more than the bound allows.
        for (std::size_t i = 0; i <= kMaxListCommands; ++i)
            list += "ping\n";
        list += "command_list_end\n";
        EXPECT_EQ(Feed(session, runner, list),
                  "ACK [2@0] {command_list_end} command list too long\n");
        EXPECT_TRUE(session.Closing());
        // Commands of a list are held until its end, so one that is too long has no effect at all,
        // not even from its first commands.
        EXPECT_TRUE(runner.ran.empty());
    }
    {
        // The reply limit holds lines back until the replies are taken.
        CClientSession session(false, true);
        TableRunner runner;
        session.Receive("random 1\nrandom 2\nrandom 3\n");
        // With a limit of 1 the first line is still answered in full, and handling stops before
        // the second. HasLine tells the caller that work is waiting, and once the output is
        // emptied another call goes on without new input.
        session.HandleLines(runner, 1);
        EXPECT_EQ(session.Output(), "random: 1\nOK\n");
        EXPECT_TRUE(session.HasLine());
        session.Output().clear();
        session.HandleLines(runner);
        EXPECT_EQ(session.Output(), "random: 2\nOK\nrandom: 3\nOK\n");
        EXPECT_FALSE(session.HasLine());
    }
}

class MusicFolderTest : public ::testing::Test {
protected:
    // Puts a file inside the music folder and one outside it, then links to both. The relative
    // link's target is resolved from the folder that holds the link, so it leads out of music and
    // back in to album. The streams are temporaries, closed at the end of their statements, so the
    // files are complete before they are used.
    void SetUp() override
    {
        music_ = dir_ / "music";
        fs::create_directories(music_ / "album");
        fs::create_directories(dir_ / "outside");
        std::ofstream(music_ / "album" / "a.wav") << "x";
        std::ofstream(dir_ / "outside" / "secret.wav") << "x";
        fs::create_directory_symlink(dir_ / "outside", music_ / "out");
        fs::create_symlink(dir_ / "outside" / "secret.wav", music_ / "secret.wav");
        fs::create_symlink(music_ / "album" / "a.wav", music_ / "in.wav");
        // A link with "..", whose target is still inside.
        fs::create_symlink("../music/album", music_ / "up-and-in");
    }
    test::TempDir dir_;
    fs::path music_;
};

TEST_F(MusicFolderTest, OnlyPathsThatStayInside)
{
    const CMusicFolder folder(music_);
    // `code` counts only in rows that fail and `named` only in rows that succeed; the other one is
    // a filler.
    struct Case {
        std::string uri;
        bool local;
        bool ok;
        Ack code;
        const char* named;
    };
    // Must outlive `cases`, as one row keeps a pointer into this string.
    const std::string secret = "file://" + (dir_ / "outside" / "secret.wav").string();
    const Case cases[] = {
        {"", false, true, Ack::kUnknown, ""},
        {"album", false, true, Ack::kUnknown, "album"},
        {"album/a.wav", false, true, Ack::kUnknown, "album/a.wav"},
        {"album//./a.wav", false, true, Ack::kUnknown, "album/a.wav"},
        {"album/", false, true, Ack::kUnknown, "album"},
        {"in.wav", false, true, Ack::kUnknown, "album/a.wav"},
        {"up-and-in/a.wav", false, true, Ack::kUnknown, "album/a.wav"},
        {"album/missing.wav", false, false, Ack::kNoExist, ""},
        {"..", false, false, Ack::kPermission, ""},
        {"album/../../outside/secret.wav", false, false, Ack::kPermission, ""},
        {"album/..", false, false, Ack::kPermission, ""},
        {(dir_ / "outside" / "secret.wav").string(), false, false, Ack::kPermission, ""},
        {"/", false, false, Ack::kPermission, ""},
        {"out/secret.wav", false, false, Ack::kPermission, ""},
        {"out", false, false, Ack::kPermission, ""},
        {"secret.wav", false, false, Ack::kPermission, ""},
        {secret, false, false, Ack::kPermission, ""},
        {secret, true, true, Ack::kUnknown, secret.c_str()},
        {"file://relative.wav", true, false, Ack::kArgument, ""},
        {"http://example.org/a.mp3", false, false, Ack::kNoExist, ""},
        {"album/a\nb", false, false, Ack::kArgument, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri + (c.local ? " (local)" : ""));
        ResolvedPath resolved;
        CommandError error;
        ASSERT_EQ(folder.Resolve(c.uri, c.local, &resolved, &error), c.ok) << error.message;
        if (c.ok) {
            EXPECT_EQ(resolved.uri, c.named);
        } else {
            EXPECT_EQ(error.code, c.code) << error.message;
        }
    }
}

TEST_F(MusicFolderTest, PrefixOfAnotherFolderIsNotInside)
{
    fs::create_directories(dir_ / "music-other");
    std::ofstream(dir_ / "music-other" / "x.wav") << "x";
    const CMusicFolder folder(music_);
    // As plain text, the path of music-other starts with that of music, so the check has to
    // compare whole path components. fs::canonical throws for a path that does not exist, which is
    // why the file is created first.
    EXPECT_FALSE(folder.Inside(fs::canonical(dir_ / "music-other" / "x.wav")));
    // Shows that Inside does not simply refuse everything.
    EXPECT_TRUE(folder.Inside(fs::canonical(music_ / "album")));
}

}  // namespace
}  // namespace velmar::serve
