#pragma once

// velmar-play's two output streams, shared by the main thread and the
// player's report threads: one lock around every write. A write that fails
// with EPIPE (the reader went away) marks the output gone, after which
// nothing more is written and the run ends quietly.

#include <string>

namespace velmar::cli {

// "velmar-play: <text>" on standard error, control characters escaped.
void PrintErr(const std::string& text);
// As it is, on standard error / standard output.
void PrintErrRaw(const std::string& text);
void PrintOut(const std::string& text);

bool OutputGone();

}  // namespace velmar::cli
