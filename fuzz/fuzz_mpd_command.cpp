// Feeds arbitrary bytes, in pieces, to a protocol client session: requests
// are tokenized, lists collected and idle entered as the bytes say. Every
// reply must be whole lines of the protocol's forms, and the arguments the
// commands would see (ranges, seconds, switches, song filters) must parse or
// be refused without fault.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "serve/ArgumentValues.h"
#include "serve/CClientSession.h"
#include "serve/IdleEvents.h"
#include "serve/RequestTokens.h"
#include "serve/TagFilters.h"

namespace {

using namespace velmar::serve;

// Runs nothing: parses each argument the way the commands would and answers
// with one field, or refuses every third command.
class ParsingRunner : public ICommandRunner {
public:
    bool Run(const CommandInfo& command, const std::vector<std::string>& words,
             CClientSession& session, std::string& out, CommandError* error) override
    {
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::int64_t a = 0;
            std::int64_t b = 0;
            double seconds = 0;
            bool on = false;
            if (ParseRange(words[i], 1000, &a, &b) && (a > b || b > 1000))
                std::abort();
            (void)ParseSeconds(words[i], true, &seconds);
            (void)ParseSwitch(words[i], &on);
        }
        // The filters of find and search: each value is text of the words.
        std::size_t given = 0;
        for (std::size_t i = 1; i < words.size(); ++i)
            given += words[i].size();
        const FilterParse filters =
            ParseFilters(std::vector<std::string>(words.begin() + 1, words.end()), count_ % 2 == 0);
        std::size_t values = 0;
        for (const TagFilter& filter : filters.filters)
            values += filter.value.size();
        if (values > given)
            std::abort();
        if (command.id == Cmd::kClose)
            session.SetClosing();
        if (++count_ % 3 == 0) {
            *error = {Ack::kArgument, words.back()};
            return false;
        }
        out += "n: " + std::to_string(words.size()) + "\n";
        return true;
    }

private:
    unsigned count_ = 0;
};

bool WellFormed(std::string_view out)
{
    while (!out.empty()) {
        const std::size_t end = out.find('\n');
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = out.substr(0, end);
        out.remove_prefix(end + 1);
        if (line == "OK" || line == "list_OK")
            continue;
        if (line.substr(0, 5) == "ACK [") {
            if (line.find("] {") == std::string_view::npos)
                return false;
            continue;
        }
        if (line.find(": ") == std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first line as one request: its words never hold more than the line.
    const std::string_view line = bytes.substr(0, bytes.find('\n'));
    const Tokenized tokens = TokenizeRequest(line);
    std::size_t total = 0;
    for (const std::string& word : tokens.words)
        total += word.size();
    if (tokens.error.empty() && total > line.size())
        std::abort();

    CClientSession session(size % 2 == 0, size % 3 != 0);
    ParsingRunner runner;
    // Pieces whose sizes the data itself chooses, as a socket would split them.
    std::size_t at = 0;
    while (at < bytes.size() && !session.Closing()) {
        const std::size_t piece = 1 + static_cast<std::uint8_t>(bytes[at]) % 61;
        session.Receive(bytes.substr(at, piece));
        at += piece;
        session.HandleLines(runner, 4096);
        if (at % 5 == 0)
            session.AddEvents(kIdlePlayer | kIdleOptions);
        if (!WellFormed(session.Output()))
            std::abort();
        session.Output().clear();
    }
    session.HandleLines(runner);
    if (!WellFormed(session.Output()))
        std::abort();
    return 0;
}
