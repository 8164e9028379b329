#pragma once

#include <functional>
#include <memory>

namespace velmar {

class ICdromTransport;
// Makes the drive access of Open audio CD; tests put a drive of their own in
// place (nullptr restores the system's). User-interface thread.
using CdTransportFactory = std::function<std::unique_ptr<ICdromTransport>()>;
void TkSetCdTransportFactory(CdTransportFactory factory);

}  // namespace velmar
