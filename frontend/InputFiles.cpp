/*
 * Sorts command-line inputs into groups of paths to play and messages about what cannot be used.
 * CollectInputs takes each input by itself: it must exist, be a folder or a regular file, and, if
 * a file, be readable and of a supported type. A failed test adds a message and the loop goes on
 * with the next input. A usable folder becomes one group through the toolkit's scan, a usable file
 * a group of one.
 */
#include "frontend/InputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ErrorTexts.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "sources/CMusicData.h"
#include "toolkit/FolderScan.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

std::string CantOpen(const std::string& path, const std::string& why)
{
    return Utf16ToUtf8(DisplayText(ErrorText(SourceResult::CannotOpen, PathToUtf16(path)))) + ": " +
           why;
}

// Works on UTF-8 bytes and changes a to z only. The bytes of longer characters are all 0x80 or
// above, so they pass through whole.
std::string Upper(std::u16string_view text)
{
    std::string out = Utf16ToUtf8(text);
    for (char& c : out)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

}  // namespace

std::vector<std::u16string> FolderContents(const std::filesystem::path& folder)
{
    // The scan's problems are dropped here, so an empty result does not tell a folder without
    // playable files from one that could not be read.
    return TkScanFolder(PathToUtf16(folder.string())).files;
}

InputPaths CollectInputs(const std::vector<std::string>& inputs)
{
    InputPaths result;
    for (const std::string& input : inputs) {
        struct stat st {};
        // stat follows symbolic links, so a link counts as what it points to, and one that points
        // nowhere fails here.
        if (::stat(input.c_str(), &st) != 0) {
            result.problems.push_back(CantOpen(input, std::strerror(errno)));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            FolderScanResult found = TkScanFolder(PathToUtf16(input));
            // These are reported even when the scan also found files, so one folder can give both
            // messages and a group.
            for (const std::u16string& problem : found.problems)
                result.problems.push_back(Utf16ToUtf8(DisplayText(problem)));
            if (!found.unreadable.empty())
                result.problems.push_back(CantOpen(
                    input, "the folder cannot be read (" + Utf16ToUtf8(found.unreadable) + ")"));
            else if (found.files.empty())
                result.problems.push_back(CantOpen(input, "a folder without playable files"));
            else
                result.groups.push_back(std::move(found.files));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            result.problems.push_back(CantOpen(input, "not a regular file"));
            continue;
        }
        if (::access(input.c_str(), R_OK) != 0) {
            result.problems.push_back(CantOpen(input, std::strerror(errno)));
            continue;
        }
        const std::u16string path = PathToUtf16(input);
        if (!TkIsSupportedFile(path) && !TkIsPlaylistFile(path)) {
            const std::u16string_view extension = PathExtension(path);
            result.problems.push_back(CantOpen(
                input, extension.empty() ? "not a supported format (a name without an extension)"
                                         : Upper(extension) + " is not a supported format"));
            continue;
        }
        result.groups.push_back({path});
    }
    return result;
}

}  // namespace velmar
