/*
 * Keeps a test process's files in a folder of its own. UsePrivateUserFolders creates it, stores it
 * in Root and redirects the XDG variables, so it has to run before code that reads them. TempDir
 * makes numbered folders below that root, or in the system's temporary folder while Root is still
 * empty.
 */
#include "support/TestEnvironment.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace velmar::test {
namespace {

std::filesystem::path& Root()
{
    static std::filesystem::path root;
    return root;
}

std::filesystem::path MakePrivate(const std::filesystem::path& p)
{
    std::filesystem::create_directories(p);
    ::chmod(p.c_str(), 0700);
    return p;
}

}  // namespace

void UsePrivateUserFolders()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmar-test-XXXXXX").string();
    // mkdtemp writes the chosen name back into pattern.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create the test folder");
    Root() = pattern;
    ::setenv("XDG_RUNTIME_DIR", MakePrivate(Root() / "runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", MakePrivate(Root() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", MakePrivate(Root() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", MakePrivate(Root() / "cache").c_str(), 1);
    // Removed at exit unless the caller wants to look at it.
    if (::getenv("VELMAR_KEEP_TEST_FILES") == nullptr) {
        // Root's static path exists by now, so it is destroyed only after this handler has run.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Root(), ec);
        });
    }
}

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    std::filesystem::path base =
        Root().empty() ? std::filesystem::temp_directory_path() : Root() / "tmp";
    // Process id and counter keep names apart across processes and threads.
    path_ =
        MakePrivate(base / ("t" + std::to_string(::getpid()) + "-" + std::to_string(counter++)));
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace velmar::test
