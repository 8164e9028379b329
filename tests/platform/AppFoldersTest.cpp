/*
 * Checks how the settings and data folders are worked out from the environment, and how a chain of
 * folders is created on disk. The environment tests change variables through a scoped guard, so
 * the process has its former values back when each test ends. The folder test leaves the
 * environment alone and works inside a temporary directory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/AppFolders.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

// Sets an environment variable for the length of a test.
class ScopedEnv {
public:
    // Null as the value unsets the variable, while an empty string sets it to empty. The name
    // pointer is kept, not copied, so it must outlive the guard.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = ::getenv(name)) {
            had_ = true;
            // Copied, because the setenv or unsetenv below may invalidate what getenv returned.
            old_ = old;
        }
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(AppFolders, FollowTheXdgVariables)
{
    ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
    ScopedEnv data("XDG_DATA_HOME", "/somewhere/data");
    EXPECT_EQ(ConfigFolder(), "/somewhere/config/VELMAR/VELMAR Audio Player");
    EXPECT_EQ(DataFolder(), "/somewhere/data/VELMAR/VELMAR Audio Player");
}

TEST(AppFolders, UnsetEmptyOrRelativeVariablesFallBackToHome)
{
    ScopedEnv home("HOME", "/home/listener");
    // The cast lets the braced list deduce a single element type; a bare nullptr would not compile
    // beside the strings.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        ScopedEnv config("XDG_CONFIG_HOME", value);
        ScopedEnv data("XDG_DATA_HOME", value);
        EXPECT_EQ(ConfigFolder(), "/home/listener/.config/VELMAR/VELMAR Audio Player");
        EXPECT_EQ(DataFolder(), "/home/listener/.local/share/VELMAR/VELMAR Audio Player");
    }
}

TEST(AppFolders, EnsureFolderMakesPrivateFoldersAndRefusesFiles)
{
    test::TempDir dir;
    const auto folder = dir / "a" / "b" / "c";
    ASSERT_TRUE(EnsureFolder(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(EnsureFolder(folder));  // already there
    {
        std::FILE* f = std::fopen((dir / "file").c_str(), "w");
        std::fclose(f);
    }
    EXPECT_FALSE(EnsureFolder(dir / "file"));
    // A regular file cannot have a folder beneath it.
    EXPECT_FALSE(EnsureFolder(dir / "file" / "below"));
    EXPECT_FALSE(EnsureFolder(""));
}

}  // namespace
}  // namespace velmar
