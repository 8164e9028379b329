/*
 * Lists the block devices named "sr" plus a decimal number and joins each name to the device
 * folder. A folder that cannot be opened gives an empty list, not an error.
 */
#include "platform/CdDrives.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/TextConvert.h"

namespace velmar {

std::vector<std::u16string> ListCdDrives(std::string_view sysBlock, std::string_view devFolder)
{
    std::vector<std::pair<unsigned, std::string>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sysBlock, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 3 || name.compare(0, 2, "sr") != 0)
            continue;
        unsigned number = 0;
        const char* first = name.data() + 2;
        const char* last = name.data() + name.size();
        const auto [stop, error] = std::from_chars(first, last, number);
        // The number must reach the end of the name: sr0 passes, sr0x does not.
        if (error != std::errc{} || stop != last)
            continue;
        found.emplace_back(number, name);
    }
    // The pairs sort by number first, so sr2 comes before sr10, which sorting by name would
    // reverse.
    std::sort(found.begin(), found.end());
    std::vector<std::u16string> drives;
    std::string folder(devFolder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    for (const auto& entry : found)
        drives.push_back(Utf8ToUtf16(folder + entry.second));
    return drives;
}

}  // namespace velmar
