#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/NormalPath.h"

namespace velmar {
namespace {

TEST(NormalPath, NamedCases)
{
    struct Case {
        const char* path;
        bool normal;
    };
    const Case cases[] = {
        {"/music/a.wav", true}, {"/a", true},     {"/a/...wav", true}, {"/a/..b/.c", true},
        {"/a/b.", true},        {"", false},      {"/", false},        {"a/b.wav", false},
        {"/a//b", false},       {"//a", false},   {"/a/./b", false},   {"/a/../b", false},
        {"/a/.", false},        {"/a/..", false}, {"/a/b/", false},    {"/./a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNormalAbsolutePath(std::string_view(c.path)), c.normal) << c.path;
        const std::u16string wide(c.path, c.path + std::char_traits<char>::length(c.path));
        EXPECT_EQ(IsNormalAbsolutePath(std::u16string_view(wide)), c.normal) << c.path;
    }
}

// Every path of up to three elements from a small alphabet, with and without
// a trailing separator: a "normal" answer must never change what
// lexically_normal would have made of it, and the absolute paths without a
// trailing separator that it leaves alone must be answered "normal".
TEST(NormalPath, AgreesWithTheLibrary)
{
    const std::vector<std::string> elements = {"", ".", "..", "a", "...", ".b", "c."};
    std::vector<std::string> paths = {""};
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<std::string> longer;
        for (const std::string& p : paths)
            for (const std::string& e : elements)
                longer.push_back(p + "/" + e);
        paths.insert(paths.end(), longer.begin(), longer.end());
    }
    int normal = 0;
    for (const std::string& base : paths) {
        for (const std::string& p : {base, base + "/", "x" + base}) {
            const std::string byLibrary = std::filesystem::path(p).lexically_normal().string();
            const bool answer = IsNormalAbsolutePath(std::string_view(p));
            if (answer) {
                ++normal;
                EXPECT_EQ(byLibrary, p);
            } else if (!p.empty() && p.front() == '/' && p.back() != '/' && byLibrary == p) {
                ADD_FAILURE() << "'" << p << "' is normal but was not taken as such";
            }
        }
    }
    EXPECT_GT(normal, 50);
}

}  // namespace
}  // namespace velmar
