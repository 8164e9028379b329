/*
 * Sends all printing through WriteTo, which writes and flushes under one mutex and drops later
 * texts once a write has failed with EPIPE.
 */
#include "cli/ConsoleOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "cli/CliOptions.h"
#include "cli/StatusText.h"

namespace velmar::cli {
namespace {

std::mutex g_printLock;
// Atomic because OutputGone reads it without the lock.
std::atomic<bool> g_outputGone{false};

void WriteTo(FILE* stream, const std::string& text)
{
    std::lock_guard lock(g_printLock);
    if (g_outputGone.load())
        return;
    // Flushing each text shows a status line without a line end at once.
    if (std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0) {
        if (errno == EPIPE)
            g_outputGone.store(true);
    }
}

}  // namespace

void PrintErr(const std::string& text)
{
    WriteTo(stderr, std::string(kProgram) + ": " + EscapeControls(text) + "\n");
}

void PrintErrRaw(const std::string& text)
{
    WriteTo(stderr, text);
}

void PrintOut(const std::string& text)
{
    WriteTo(stdout, text);
}

bool OutputGone()
{
    return g_outputGone.load();
}

}  // namespace velmar::cli
