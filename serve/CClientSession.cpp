/*
 * Turns the bytes of one client into replies, with the socket left to the caller. Receive buffers
 * input and notes where the last whole line ends; HandleLines takes whole lines off the front and
 * gives each to HandleLine, which answers it, stores it for a command list or runs it through
 * RunOne and the runner. Replies gather in output_, and once closing_ is set no further line is
 * handled. Event bits gather in pending_ whether or not the client is idle, and are reported when
 * an idle waits for one of them.
 */
#include "serve/CClientSession.h"

#include "serve/IdleEvents.h"
#include "serve/RequestTokens.h"
#include "serve/ServeLimits.h"

namespace velmar::serve {

CClientSession::CClientSession(bool local, bool authorized) : local_(local), authorized_(authorized)
{
}

bool CClientSession::Receive(std::string_view bytes)
{
    // Bytes that come after the decision to close are dropped, and that is not reported as a new
    // error.
    if (closing_)
        return true;
    if (overlong_)
        return false;
    input_.append(bytes);
    // Only the new bytes can hold the last line end.
    const std::size_t found =
        input_.find('\n', scanned_) == std::string::npos ? std::string::npos : input_.rfind('\n');
    if (found != std::string::npos)
        lastEnd_ = found + 1;
    scanned_ = input_.size();
    const std::size_t last = lastEnd_ == 0 ? std::string::npos : lastEnd_ - 1;
    // The unfinished rest after the last line end is what counts against the bound. With
    // "ping\nsta" buffered, lastEnd_ is 5, last is 4 and tail is 3.
    const std::size_t tail = input_.size() - lastEnd_;
    if (tail > kMaxLineBytes) {
        // Lines before the long one are still answered; then the error.
        input_.resize(last == std::string::npos ? 0 : last + 1);
        scanned_ = input_.size();
        overlong_ = true;
        return false;
    }
    return true;
}

void CClientSession::HandleLines(ICommandRunner& runner, std::size_t outputLimit)
{
    std::size_t start = 0;
    while (!closing_ && output_.size() < outputLimit) {
        const std::size_t end = input_.find('\n', start);
        if (end == std::string::npos)
            break;
        // A view into input_, so the handled lines must stay in the buffer until the loop is over.
        const std::string_view line(input_.data() + start, end - start);
        start = end + 1;
        if (idle_) {
            // In idle only noidle may come; anything else ends the connection.
            const Tokenized request = TokenizeRequest(line);
            if (request.error.empty() && request.words.size() == 1 &&
                request.words[0] == "noidle") {
                AnswerIdle();
                continue;
            }
            closing_ = true;
            break;
        }
        HandleLine(line, runner);
    }
    input_.erase(0, start);
    scanned_ = input_.size();
    // The mark moves with the erased front. For "a\nb\nc" it is 4; when the output limit stops the
    // loop after the first line, start is 2 and the mark becomes 2, so HasLine still reports the
    // waiting line.
    lastEnd_ = lastEnd_ > start ? lastEnd_ - start : 0;
    // The output limit may have left whole lines waiting, so the error for the long line holds
    // back until none remain and replies keep the order of the requests.
    if (overlong_ && !closing_ && lastEnd_ == 0) {
        output_ += AckLine(Ack::kArgument, 0, "", "line too long");
        closing_ = true;
    }
}

void CClientSession::AddEvents(std::uint32_t bits)
{
    // Bits are kept outside idle too, so an event between two idles is not lost.
    pending_ |= bits;
    if (idle_ && (pending_ & idleMask_) != 0)
        AnswerIdle();
}

void CClientSession::AnswerIdle()
{
    // Zero when noidle comes before any awaited event; the answer is then a bare OK.
    const std::uint32_t fired = pending_ & idleMask_;
    for (std::string_view name : IdleNames(fired))
        AppendField(output_, "changed", name);
    output_ += "OK\n";
    // Just the reported bits are cleared. Events the client did not ask for stay pending for a
    // later idle with another mask.
    pending_ &= ~fired;
    idle_ = false;
}

void CClientSession::StartIdle(const std::vector<std::string>& words)
{
    std::uint32_t mask = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // One unknown name refuses the whole request before idle_ or idleMask_ is touched, so the
        // client stays in normal operation.
        const auto bit = IdleBit(words[i]);
        if (!bit) {
            output_ += AckLine(Ack::kArgument, 0, "idle", "Unrecognized idle event: " + words[i]);
            return;
        }
        mask |= *bit;
    }
    // An idle without names waits for every event.
    idleMask_ = mask == 0 ? kIdleAll : mask;
    idle_ = true;
    if ((pending_ & idleMask_) != 0)
        AnswerIdle();
}

void CClientSession::HandleLine(std::string_view line, ICommandRunner& runner)
{
    Tokenized request = TokenizeRequest(line);
    const std::string name = request.words.empty() ? std::string() : request.words.front();
    if (inList_) {
        if (request.error.empty() && name == "command_list_end") {
            inList_ = false;
            // An overflowing list gets its single error here, at its end, and none of its commands
            // runs.
            if (listOverflow_) {
                output_ += AckLine(Ack::kArgument, 0, "command_list_end", "command list too long");
                closing_ = true;
                list_.clear();
                return;
            }
            RunList(runner);
            return;
        }
        listBytes_ += line.size();
        // Past either bound the stored commands are released. The flag must stay set, because the
        // emptied list_ would pass the count test again on the next line.
        if (list_.size() >= kMaxListCommands || listBytes_ > kMaxListBytes) {
            listOverflow_ = true;
            list_.clear();
            return;
        }
        // A line that could not be split is stored as one word led by byte 1, so RunList answers
        // its error at its own index, after the commands before it have run.
        if (!listOverflow_)
            list_.push_back(request.error.empty()
                                ? std::move(request.words)
                                : std::vector<std::string>{"\x01" + request.error});
        return;
    }
    if (!request.error.empty()) {
        output_ += AckLine(Ack::kUnknown, 0, "", request.error);
        return;
    }
    if (request.words.empty()) {
        output_ += AckLine(Ack::kUnknown, 0, "", "No command given");
        return;
    }
    if (name == "command_list_begin" || name == "command_list_ok_begin") {
        if (request.words.size() != 1) {
            output_ += AckLine(Ack::kArgument, 0, name, "too many arguments");
            return;
        }
        inList_ = true;
        listOk_ = name == "command_list_ok_begin";
        listOverflow_ = false;
        listBytes_ = 0;
        list_.clear();
        return;
    }
    if (name == "command_list_end") {
        output_ += AckLine(Ack::kNotList, 0, name, "not in a command list");
        return;
    }
    if (name == "idle") {
        // The session answers idle itself and does not go through RunOne, so the permission test
        // is repeated here.
        if (!authorized_) {
            output_ += AckLine(Ack::kPermission, 0, name, "you don't have permission for \"idle\"");
            return;
        }
        StartIdle(request.words);
        return;
    }
    if (name == "noidle") {
        // Outside idle there is nothing to end, and nothing is answered.
        return;
    }
    // close is answered by closing.
    if (RunOne(request.words, 0, runner) && !closing_)
        output_ += "OK\n";
}

// Runs the stored commands in order and stops at the first failure, whose ACK then ends the reply.
// If the second of three fails in a list begun with command_list_ok_begin, the client gets one
// list_OK and an ACK with index 1.
void CClientSession::RunList(ICommandRunner& runner)
{
    std::vector<std::vector<std::string>> commands;
    commands.swap(list_);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::vector<std::string>& words = commands[i];
        if (!words.empty() && !words[0].empty() && words[0][0] == '\x01') {
            output_ += AckLine(Ack::kUnknown, i, "", words[0].substr(1));
            return;
        }
        if (!words.empty() &&
            (words[0] == "idle" || words[0] == "noidle" || words[0] == "command_list_begin" ||
             words[0] == "command_list_ok_begin")) {
            output_ += AckLine(Ack::kArgument, i, words[0], "not allowed in a command list");
            return;
        }
        if (!RunOne(words, i, runner))
            return;
        // A command that closes the session ends the list without list_OK or OK.
        if (closing_)
            return;
        if (listOk_)
            output_ += "list_OK\n";
    }
    output_ += "OK\n";
}

bool CClientSession::RunOne(const std::vector<std::string>& words, std::size_t listIndex,
                            ICommandRunner& runner)
{
    if (words.empty()) {
        output_ += AckLine(Ack::kUnknown, listIndex, "", "No command given");
        return false;
    }
    const std::string& name = words.front();
    const CommandInfo* command = FindCommand(name);
    if (command == nullptr) {
        output_ += AckLine(Ack::kUnknown, listIndex, "", "unknown command \"" + name + "\"");
        return false;
    }
    if (!authorized_ && !command->open) {
        output_ += AckLine(Ack::kPermission, listIndex, name,
                           "you don't have permission for \"" + name + "\"");
        return false;
    }
    // The command word itself is not counted: "move 3 0" has three words and two arguments.
    const auto args = static_cast<int>(words.size()) - 1;
    if (args < command->minArgs || args > command->maxArgs) {
        output_ += AckLine(Ack::kArgument, listIndex, name,
                           "wrong number of arguments for \"" + name + "\"");
        return false;
    }
    // The reply is built apart from output_, so the fields a command wrote before it failed are
    // dropped and the client sees the ACK alone.
    std::string reply;
    CommandError error;
    if (!runner.Run(*command, words, *this, reply, &error)) {
        output_ += AckLine(error.code, listIndex, name, error.message);
        return false;
    }
    output_ += reply;
    return true;
}

}  // namespace velmar::serve
