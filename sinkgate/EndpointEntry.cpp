/*
 * Composes a sink's identifier and packs it with the display name into one fixed-size UTF-16
 * entry. The two functions share no state: the first only builds a string, the second converts
 * both texts and checks their lengths before it writes.
 */
#include "sinkgate/EndpointEntry.h"

#include <algorithm>
#include <cctype>

#include "platform/TextConvert.h"
#include "sinkgate/SinkGate.h"

namespace velmar::sinkgate {
namespace {

bool IsHexId(std::string_view s)
{
    return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) {
               // The cast matters: isxdigit is undefined for a negative char.
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string EndpointIdentifier(std::string_view sinkName, std::string_view bus,
                               std::string_view vendorId, std::string_view productId)
{
    // An id must be exactly four hex digits, so "0x12ab" falls back to the plain name, while
    // "12ab" and "00cd" give USB\VID_12AB&PID_00CD& and the name.
    if (bus != "usb" || !IsHexId(vendorId) || !IsHexId(productId))
        return std::string(sinkName);
    return "USB\\VID_" + Upper(vendorId) + "&PID_" + Upper(productId) + "&" + std::string(sinkName);
}

bool WriteEntry(std::span<char16_t> entry, std::string_view displayName,
                std::string_view identifier)
{
    if (entry.size() < SG_ENTRY_UNITS)
        return false;
    const std::u16string name = Utf8ToUtf16(displayName);
    const std::u16string id = Utf8ToUtf16(identifier);
    // The limit is 255 units each, which leaves room for the closing zero. An empty name is
    // refused, an empty identifier is not.
    if (name.empty() || name.size() >= SG_NAME_UNITS || id.size() >= SG_ID_UNITS)
        return false;
    // Clearing first supplies both terminators and removes leftovers of a longer earlier entry.
    std::fill(entry.begin(), entry.begin() + SG_ENTRY_UNITS, u'\0');
    std::copy(name.begin(), name.end(), entry.begin());
    std::copy(id.begin(), id.end(), entry.begin() + SG_NAME_UNITS);
    return true;
}

}  // namespace velmar::sinkgate
