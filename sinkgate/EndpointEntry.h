#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmar::sinkgate {

// One sink as the endpoint list shows it.
struct SinkEndpoint {
    std::string name;         // the server's sink name: the stable key
    std::string description;  // what the user sees
    std::string identifier;   // USB\VID_xxxx&PID_xxxx&<name>, or the name
};

// The identifier of a sink: a USB sink with well-formed vendor and product
// ids gets the bus form (upper-case hex), every other sink its name.
std::string EndpointIdentifier(std::string_view sinkName, std::string_view bus,
                               std::string_view vendorId, std::string_view productId);

// Writes one 512-unit entry (display name in units 0..255, identifier in
// 256..511, both zero-terminated). False, with the entry untouched, when
// either text does not fit: a cut name would later select a different sink.
bool WriteEntry(std::span<char16_t> entry, std::string_view displayName,
                std::string_view identifier);

}  // namespace velmar::sinkgate
