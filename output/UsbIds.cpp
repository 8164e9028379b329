// GCC 12 reports std::regex's own internals as maybe uninitialised when the
// sanitizers are on; the warning is about the library, not this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "output/UsbIds.h"

#include <fstream>
#include <regex>
#include <string>

namespace velmar {
namespace {

int ParseHex4(const std::string& text)
{
    if (text.size() != 4)
        return -1;
    int value = 0;
    for (char c : text) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= c - '0';
        else if (c >= 'a' && c <= 'f')
            value |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value |= c - 'A' + 10;
        else
            return -1;
    }
    return value;
}

// A sysfs attribute: four hex digits and a newline.
int ReadHexFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    if (!in || !std::getline(in, text))
        return -1;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return ParseHex4(text);
}

}  // namespace

UsbIds ParseUsbIds(std::string_view text)
{
    static const std::regex kIds("^.*VID_([0-9a-f]{4})&PID_([0-9a-f]{4}).*$",
                                 std::regex::ECMAScript | std::regex::icase);
    const std::string s(text);
    std::smatch match;
    if (!std::regex_match(s, match, kIds))
        return {};
    return {ParseHex4(match[1].str()), ParseHex4(match[2].str())};
}

UsbIds ReadAlsaCardUsbIds(int card, const std::filesystem::path& sysfs)
{
    if (card < 0)
        return {};
    // "device/.." is resolved by the system through the device link, so the
    // path is kept as text and not normalised here.
    const std::string base =
        (sysfs / "class" / "sound" / ("card" + std::to_string(card))).string() + "/device/../";
    UsbIds ids{ReadHexFile(base + "idVendor"), ReadHexFile(base + "idProduct")};
    if (ids.vendor < 0 || ids.product < 0)
        return {};
    return ids;
}

}  // namespace velmar
