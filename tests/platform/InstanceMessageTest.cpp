/*
 * Checks how one process finds another and hands it paths: text goes out as UTF-16 behind a fixed
 * header over a Unix socket, a lock file admits one holder, and a private folder holds both files.
 * The socket tests play the receiver with raw system calls, so the sender is judged by what
 * reaches the wire and by the result it reports. The lock tests fork, because a lock has to hold
 * between processes as well as between objects. The folder test rewrites environment variables,
 * which belong to the whole process, and puts them back at its end.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "platform/CInstanceLock.h"
#include "platform/InstanceMessage.h"
#include "platform/InstancePaths.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

TEST(InstanceMessageTest, SplitsAtBars)
{
    // Empty pieces at the front or between two bars vanish, so "/a||/b" gives two paths. The last
    // piece is kept even when empty, which is why "/a|" gives two pieces and the empty text gives
    // one.
    const std::pair<const char16_t*, std::vector<std::u16string>> cases[] = {
        {u"/a|/b", {u"/a", u"/b"}},
        {u"/a", {u"/a"}},
        {u"/a||/b", {u"/a", u"/b"}},
        {u"|/a", {u"/a"}},
        {u"/a|", {u"/a", u""}},  // the last piece is always kept
        {u"", {u""}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(SplitInstancePaths(text), expected);
    }
    EXPECT_EQ(JoinInstancePaths({u"/x y", u"/\u3042.dsf"}), u"/x y|/\u3042.dsf");
    // An empty list joins to the empty text, but splitting that text gives one empty piece, so the
    // two functions are not inverses here.
    EXPECT_EQ(JoinInstancePaths({}), u"");
}

TEST(InstanceMessageTest, TextIsUtf16WithoutTerminator)
{
    const std::vector<std::uint8_t> bytes = EncodeInstanceText(u"a\u3042");
    // Units go out low byte first: U+3042 becomes 0x42, 0x30. Two units make four bytes, with no
    // zero unit at the end.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 0, 0x42, 0x30}));
    EXPECT_EQ(DecodeInstanceText(bytes), u"a\u3042");
    // An odd count: the last byte is dropped.
    std::vector<std::uint8_t> odd = bytes;
    odd.push_back('z');
    EXPECT_EQ(DecodeInstanceText(odd), u"a\u3042");
    // A single byte holds no whole unit, so the result is empty.
    const std::vector<std::uint8_t> one{'q'};
    EXPECT_EQ(DecodeInstanceText(one), u"");
}

TEST(InstanceMessageTest, HeaderRoundTrips)
{
    const std::vector<std::uint8_t> bytes = EncodeInstanceHeader({0x1122334455667788ull, 6});
    // Must be an ASSERT: the fixed-size span below needs exactly this many bytes behind the
    // pointer, and its literal 16 has to equal kInstanceHeaderBytes.
    ASSERT_EQ(bytes.size(), kInstanceHeaderBytes);
    // Both fields are little-endian: dwData fills bytes 0 to 7, so its lowest byte 0x88 comes
    // first, and cbData starts at byte 8.
    EXPECT_EQ(bytes[0], 0x88);
    EXPECT_EQ(bytes[8], 6);
    const InstanceHeader h =
        DecodeInstanceHeader(std::span<const std::uint8_t, kInstanceHeaderBytes>(bytes.data(), 16));
    EXPECT_EQ(h.dwData, 0x1122334455667788ull);
    EXPECT_EQ(h.cbData, 6u);
}

// Returns a bound, listening Unix socket that the caller closes, or -1 when bind or listen fails.
// Nothing accepts on it: a test that wants an answer has to do that itself.
int Listen(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The struct starts zeroed and the copy stops one byte short of the array, so the name stays
    // terminated.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(InstanceMessageTest, NobodyListening)
{
    test::TempDir dir;
    const std::vector<std::uint8_t> none;
    // There is no file at this path, so there is nothing to connect to.
    EXPECT_EQ(SendInstanceMessage(dir / "no.socket", 0, none), SendResult::kNoReceiver);
    // A stale socket file of a dead instance.
    const int fd = Listen(dir / "stale.socket");
    // Closing a listening socket leaves its file in the folder. Connecting is then refused, and
    // that has to count as "no receiver" just like a missing file.
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(SendInstanceMessage(dir / "stale.socket", 0, none), SendResult::kNoReceiver);
    EXPECT_FALSE(InstanceReceiverExists(dir / "stale.socket"));
}

TEST(InstanceMessageTest, AReceiverThatNeverAnswersTimesOut)
{
    test::TempDir dir;
    // The kernel completes a connection to a listening socket before anyone accepts it, and
    // buffers the few bytes sent. The sender therefore gets as far as waiting for the answer,
    // which is the step tested here.
    const int fd = Listen(dir / "mute.socket");
    ASSERT_GE(fd, 0);
    const std::vector<std::uint8_t> text = EncodeInstanceText(u"/a");
    // The result is kFailed and not kNoReceiver, because somebody does listen. The short limit of
    // 200 keeps the test quick.
    EXPECT_EQ(SendInstanceMessage(dir / "mute.socket", 0, text, 200), SendResult::kFailed);
    ::close(fd);
}

TEST(InstanceMessageTest, DeliversHeaderAndTextAndWaitsForTheAnswer)
{
    test::TempDir dir;
    const int fd = Listen(dir / "ok.socket");
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> got;
    // The thread fills got by reference, so the test reads it after join() and not before.
    std::thread receiver([&] {
        const int c = ::accept(fd, nullptr, nullptr);
        std::uint8_t buffer[64];
        // A stream may deliver the message in several parts, so the loop collects until the header
        // and the four text bytes of "/a" are there. It also stops on an error or when the sender
        // closes.
        while (got.size() < kInstanceHeaderBytes + 4) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        // One byte is the whole answer. It goes out after the full message was read, and the
        // sender reports kDelivered on it.
        const std::uint8_t answer = 1;
        ::send(c, &answer, 1, MSG_NOSIGNAL);
        ::close(c);
    });
    const std::vector<std::uint8_t> text = EncodeInstanceText(u"/a");
    EXPECT_EQ(SendInstanceMessage(dir / "ok.socket", 5, text), SendResult::kDelivered);
    receiver.join();
    ::close(fd);
    ASSERT_EQ(got.size(), kInstanceHeaderBytes + 4);
    EXPECT_EQ(got[0], 5);
    // cbData counts bytes, not characters: two UTF-16 units are 4.
    EXPECT_EQ(got[8], 4);
    // The text follows the 16 header bytes directly.
    EXPECT_EQ(got[16], '/');
}

TEST(InstanceLockTest, OneHolderAtATime)
{
    test::TempDir dir;
    const auto path = dir / "x.lock";
    CInstanceLock first;
    ASSERT_TRUE(first.TryAcquire(path));
    CInstanceLock second;
    // Refused although it is the same process: the lock belongs to the holding object. A plain
    // fcntl record lock would be granted here, as those are owned per process.
    EXPECT_FALSE(second.TryAcquire(path));
    // Another process is refused too, and gets it once we let go.
    auto childTry = [&] {
        // The child reports through its exit status. It leaves with _exit so that the exit
        // handlers and buffered output copied from the parent do not run a second time.
        const pid_t pid = ::fork();
        if (pid == 0) {
            CInstanceLock lock;
            ::_exit(lock.TryAcquire(path) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status and counts as a refusal.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childTry());
    first.Release();
    EXPECT_TRUE(childTry());
    // The child got the lock just before and ended without releasing it, so this also shows that
    // nothing of it remains.
    EXPECT_TRUE(second.TryAcquire(path));
    EXPECT_FALSE(CInstanceLock().TryAcquire({}));
}

TEST(InstanceLockTest, TellsHeldFromUnavailable)
{
    test::TempDir dir;
    CInstanceLock first;
    ASSERT_EQ(first.Acquire(dir / "x.lock"), CInstanceLock::Outcome::kAcquired);
    std::string error;
    // A lock that somebody holds and a lock file that cannot be used are different outcomes, so a
    // caller can tell a running instance from a broken folder.
    EXPECT_EQ(CInstanceLock().Acquire(dir / "x.lock", &error),
              CInstanceLock::Outcome::kHeldElsewhere);
    EXPECT_EQ(CInstanceLock().Acquire(dir / "missing" / "x.lock", &error),
              CInstanceLock::Outcome::kUnavailable);
    // The reason names the path that failed.
    EXPECT_NE(error.find("missing/x.lock"), std::string::npos) << error;
    EXPECT_EQ(CInstanceLock().Acquire({}, &error), CInstanceLock::Outcome::kUnavailable);
}

TEST(InstanceLockTest, ADeadHolderLeavesNoLock)
{
    test::TempDir dir;
    const auto path = dir / "x.lock";
    const pid_t pid = ::fork();
    if (pid == 0) {
        CInstanceLock lock;
        if (!lock.TryAcquire(path))
            ::_exit(1);
        ::_exit(0);  // no Release: the kernel drops the lock
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Status 0 proves that the child really held the lock; otherwise the check below would pass
    // without testing anything.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    CInstanceLock lock;
    EXPECT_TRUE(lock.TryAcquire(path));
}

TEST(InstancePathsTest, RuntimeFolderOrAPrivateFallback)
{
    test::TempDir dir;
    const std::string own = dir.path().string();
    const char* old = ::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    EXPECT_EQ(InstanceLockPath(), dir / "VELMAR-AudioPlayer.lock");
    EXPECT_EQ(InstanceSocketPath(), dir / "VELMAR-AudioPlayer.socket");
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    const char* oldTmp = ::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::unsetenv("TMPDIR");
    // A relative XDG_RUNTIME_DIR is not accepted, and with TMPDIR unset the folder falls back to
    // /tmp, with the user id in its name.
    const std::filesystem::path fallback = InstanceRuntimeFolder();
    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    EXPECT_EQ(fallback, "/tmp/velmar-" + std::to_string(::getuid()));
    struct stat st {};
    // The call above must have created the folder. lstat does not follow a link, so it looks at
    // the entry itself.
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    // The mask 077 covers all rights of group and others; none may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // The fallback in $TMPDIR, refused with the reason when it is not ours
    // alone.
    test::TempDir tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::filesystem::path mine = tmp / ("velmar-" + std::to_string(::getuid()));
    EXPECT_EQ(InstanceRuntimeFolder(), mine);
    ::chmod(mine.c_str(), 0755);
    std::string why;
    // Mode 0755 lets others enter. The folder is refused with an empty path and a reason, not
    // silently repaired.
    EXPECT_TRUE(InstanceRuntimeFolder(&why).empty());
    EXPECT_NE(why.find("can be entered by other users"), std::string::npos) << why;
    std::filesystem::remove(mine);
    std::ofstream(mine).put('x');
    EXPECT_TRUE(InstanceRuntimeFolder(&why).empty());
    EXPECT_NE(why.find("is not a folder"), std::string::npos) << why;
    // Giving a folder to another user needs root, so this case is left out for ordinary users.
    // Mode 0700 leaves the owner as the one thing wrong.
    if (::getuid() == 0) {
        std::filesystem::remove(mine);
        ::mkdir(mine.c_str(), 0700);
        ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(InstanceRuntimeFolder(&why).empty());
        EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
    }
    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The null test on the old pointer tells an unset variable from an empty one, which the saved
    // string cannot.
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace velmar
