#pragma once

// velmar-play's command line: options anywhere among the inputs, "--" ends
// the options, every bad or missing value is a usage error. Pure: no
// threads, no engine calls; texts for the caller to print.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::cli {

inline constexpr const char* kProgram = "velmar-play";

struct Options {
    std::string device;  // empty: from the configuration, else the default
    bool listDevices = false;
    int dsd = -1;     // decode mode; -1 from the configuration
    int ram = -1;     // -1 from the configuration
    int repeat = -1;  // -1 from the configuration
    int shuffle = -1;
    int gapless = -1;
    int gaplessDb = 0;
    bool gaplessDbGiven = false;
    std::string save;
    bool list = false;
    bool quiet = false;
    // --serve: a daemon for protocol clients instead of playing the inputs.
    bool serve = false;
    std::string musicDir;      // empty: from the configuration, else the XDG music folder
    std::string listen;        // empty: 127.0.0.1:6600
    std::string passwordFile;  // empty: the configuration's password, if any
    std::vector<std::string> inputs;
};

// What parsing decided: run with the options, or end at once with a status
// after printing out (to standard output) and err (to standard error).
struct ParseResult {
    bool run = false;
    bool showVersion = false;
    int status = 0;
    std::string out;
    std::string err;
    Options options;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The allowed words of an option with a fixed set of values, "a|b|c".
std::string AllowedValues(std::string_view option);

std::string HelpText();

}  // namespace velmar::cli
