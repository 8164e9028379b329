// velmar-play where /proc/self/exe cannot be read (a private mount namespace
// with an empty /proc): modules laid in the working directory must not run,
// and the program's own plug-ins are still found beside its real file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ProgramFolder.h"
#include "plugins/DsdFixtures.h"
#include "plugins/PlayerProcess.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Each case hands ProgramFolderFrom a link target and a start path and expects either a folder or
// an empty path with a reason. A relative path or a bare name gets no folder, since what it means
// depends on the working directory or the search path.
TEST(ProgramFolder, IsNeverTakenFromWhatTheCallerChooses)
{
    test::TempDir dir;
    const fs::path program = dir / "velmar-play";
    test::WriteBytes(program, {0x7F, 'E', 'L', 'F'});
    fs::create_directories(dir / "bin");
    // The link lies in bin while the program lies one folder up, so the expected dir.path() comes
    // out only if the link is resolved before its folder is taken.
    fs::create_symlink(program, dir / "bin" / "player");

    struct Case {
        const char* name;
        fs::path procExe;
        std::string startedAs;
        fs::path folder;  // empty: nothing may be loaded
    };
    const Case cases[] = {
        {"/proc/self/exe read", "/opt/velmar/velmar-play", "/elsewhere/x", "/opt/velmar"},
        {"start path through a link", "", (dir / "bin" / "player").string(), dir.path()},
        {"relative start path", "", "./velmar-play", {}},
        {"bare name", "", "velmar-play", {}},
        {"no start path", "", "", {}},
        {"start path that is gone", "", (dir / "gone").string(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // An empty startedAs goes in as a null pointer, the case of a start without a program
        // name.
        const fs::path got =
            ProgramFolderFrom(c.procExe, c.startedAs.empty() ? nullptr : c.startedAs.c_str(), why);
        EXPECT_EQ(got, c.folder);
        // The reason must be empty exactly when a folder was found.
        EXPECT_EQ(why.empty(), !c.folder.empty()) << why;
    }
}

#if defined(VELMAR_PLAY_BIN) && defined(VELMAR_TEST_MARKER_MODULE)

// The wrapper that hides /proc, or empty when this machine cannot make one.
std::vector<std::string> HiddenProcWrapper()
{
    // Plain -m needs the right to make mount namespaces; -rm also makes a user namespace with the
    // caller as root. The probe does the real mount and succeeds only if the link can no longer be
    // read.
    for (const char* flags : {"-m", "-rm"}) {
        const std::string probe = std::string("unshare ") + flags +
                                  " --propagation private sh -c 'mount -t tmpfs none /proc && ! "
                                  "readlink /proc/self/exe' >/dev/null 2>&1";
        // sh takes the first word appended after this as $0 and the rest as $@, so the program
        // must follow directly. Private propagation keeps the empty /proc out of the outer mounts.
        if (std::system(probe.c_str()) == 0)
            return {"unshare",
                    flags,
                    "--propagation",
                    "private",
                    "sh",
                    "-c",
                    "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    }
    return {};
}

TEST(VelmarPlayOwnCode, NoModuleIsTakenFromTheWorkingDirectory)
{
    std::vector<std::string> command = HiddenProcWrapper();
    if (command.empty())
        GTEST_SKIP() << "no mount namespace can be made here";
    test::TempDir dir;
    const fs::path work = dir / "work";
    fs::create_directories(work / "Plugin");
    for (const fs::path& to : {work / "Plugin" / "aaa-reader.ppi",
                               work / "Plugin" / "dsf-reader.ppi", work / "sinkgate.so"})
        fs::copy_file(VELMAR_TEST_MARKER_MODULE, to);
    const fs::path marker = dir / "marker.txt";
    ASSERT_EQ(::setenv("VELMAR_MARKER_FILE", marker.c_str(), 1), 0);

    // 2822400 / 8 / 10 is 35280 bytes, a tenth of a second of one-bit samples.
    const test::DsdStream stream = test::MakeStream(2, 2822400 / 8 / 10, 2822400, 3);
    const fs::path track = dir / "track.dsf";
    test::WriteBytes(track, test::BuildDsf(stream));
    test::ClearCaptureFolder(test::CaptureFolder());

    command.insert(command.end(), {VELMAR_PLAY_BIN, "--device", "File capture (unpaced)", "--dsd",
                                   "native", track.string()});
    // The run starts in work, where the marker modules lie, so a lookup in the working directory
    // would meet them.
    const test::PlayerProcessRun run = test::RunPlayerProcess(command, work);
    ::unsetenv("VELMAR_MARKER_FILE");
    EXPECT_FALSE(fs::exists(marker)) << "a module of the working directory ran";
    // The real readers were found beside the program's own file.
    EXPECT_EQ(run.status, 0) << run.err;
    const auto files = test::ListCaptureFiles(test::CaptureFolder());
    ASSERT_EQ(files.size(), 1u) << run.err;
    const auto captured = test::ReadCaptureFile(files[0]);
    ASSERT_TRUE(captured.has_value());
    EXPECT_TRUE(captured->dsd);
}

#endif

}  // namespace
}  // namespace velmar
