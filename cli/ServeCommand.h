#pragma once

// velmar-play --serve: the daemon's settings from the options and the
// configuration, then the daemon itself. Main thread, before the toolkit
// has started (the daemon starts it).

namespace velmar::cli {

struct Options;

// The exit status: 0 after an ending signal, 1 when the daemon could not
// start, 2 for a usage error (another address without a password).
int ServeCommand(const Options& options);

}  // namespace velmar::cli
