#pragma once

#include <optional>
#include <vector>

#include "sinkgate/EndpointEntry.h"

namespace velmar::sinkgate {

// The server's sinks in its own order; nothing when the server cannot be
// reached or does not answer in time.
std::optional<std::vector<SinkEndpoint>> ListSinks();

}  // namespace velmar::sinkgate
