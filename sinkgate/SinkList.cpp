/*
 * Reads the server's sink list over a connection that lives only for the one call. ListSinks
 * starts the request and OnSink gathers one endpoint per callback in a Listing on the caller's
 * stack. The closing callback signals the connection, and the result of Complete decides whether
 * the list is returned.
 */
#include "sinkgate/SinkList.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include "sinkgate/CPulseConnection.h"

namespace velmar::sinkgate {
namespace {

// The server may hold more sinks than anyone can show; the list stops here.
constexpr std::size_t kMaxSinksRead = 1024;

struct Listing {
    CPulseConnection* connection;
    std::vector<SinkEndpoint> sinks;
};

// The view points into the property list, so it must be used or copied before the callback
// returns. A missing property becomes an empty view, which EndpointIdentifier treats as not USB.
std::string_view Property(const pa_sink_info* info, const char* key)
{
    const char* value = info->proplist != nullptr ? pa_proplist_gets(info->proplist, key) : nullptr;
    return value != nullptr ? std::string_view(value) : std::string_view();
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* listing = static_cast<Listing*>(data);
    // PulseAudio passes a positive eol at the end of the list and a negative one on an error;
    // neither carries a sink, and both must signal.
    if (eol != 0 || info == nullptr) {
        listing->connection->Signal();
        return;
    }
    // Sinks beyond the limit are dropped one by one, because the closing call still has to arrive.
    if (info->name == nullptr || listing->sinks.size() >= kMaxSinksRead)
        return;
    SinkEndpoint e;
    e.name = info->name;
    e.description = info->description != nullptr ? info->description : info->name;
    e.identifier = EndpointIdentifier(e.name, Property(info, PA_PROP_DEVICE_BUS),
                                      Property(info, PA_PROP_DEVICE_VENDOR_ID),
                                      Property(info, PA_PROP_DEVICE_PRODUCT_ID));
    listing->sinks.push_back(std::move(e));
}

}  // namespace

std::optional<std::vector<SinkEndpoint>> ListSinks()
{
    CPulseConnection connection;
    if (!connection.Connect("VELMAR-AudioPlayer device list"))
        return std::nullopt;
    // Declared after the connection, so it is destroyed before it.
    CPulseConnection::Lock lock(connection);
    Listing listing{&connection, {}};
    if (!connection.Complete(
            pa_context_get_sink_info_list(connection.Context(), &OnSink, &listing)))
        return std::nullopt;
    // A member is not moved implicitly on return; without std::move the vector would be copied.
    return std::move(listing.sinks);
}

}  // namespace velmar::sinkgate
