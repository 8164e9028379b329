#pragma once

// One client's side of the protocol without the socket: the bytes it sent,
// the replies not yet sent, command lists, idle and the password gate. The
// commands themselves run through the runner. Network thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serve/CommandTable.h"
#include "serve/ReplyText.h"

namespace velmar::serve {

class CClientSession;

// Runs one command that the session has checked (known, argument count,
// permission); appends its reply fields to out, or answers the error.
class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;
    virtual bool Run(const CommandInfo& command, const std::vector<std::string>& words,
                     CClientSession& session, std::string& out, CommandError* error) = 0;
};

class CClientSession {
public:
    // local: the client came over the Unix socket. authorized: no password is needed.
    CClientSession(bool local, bool authorized);

    // Takes received bytes. False when a line has grown past its bound: the
    // session then holds the error reply and wants to close.
    bool Receive(std::string_view bytes);

    // Handles the whole lines received until the session wants to close or
    // its unsent replies reach outputLimit. The replies go to Output().
    void HandleLines(ICommandRunner& runner, std::size_t outputLimit = SIZE_MAX);
    // A whole line waits, or an overlong one wants its error.
    bool HasLine() const { return lastEnd_ > 0 || overlong_; }

    // Events that happened: an idle that waits on one of them ends with them.
    void AddEvents(std::uint32_t bits);

    std::string& Output() { return output_; }
    bool Local() const { return local_; }
    bool Idle() const { return idle_; }
    bool Closing() const { return closing_; }
    void SetClosing() { closing_ = true; }
    void Authorize() { authorized_ = true; }
    bool Authorized() const { return authorized_; }
    std::uint32_t PendingEvents() const { return pending_; }

private:
    // One line: a command, or a step of a command list.
    void HandleLine(std::string_view line, ICommandRunner& runner);
    // Runs one command; false (with the ACK written) when it failed.
    bool RunOne(const std::vector<std::string>& words, std::size_t listIndex,
                ICommandRunner& runner);
    void RunList(ICommandRunner& runner);
    void StartIdle(const std::vector<std::string>& words);
    void AnswerIdle();

    bool local_;
    bool authorized_;
    bool closing_ = false;
    std::string input_;
    std::size_t scanned_ = 0;  // input_ up to here has been looked at
    std::size_t lastEnd_ = 0;  // just past the last line end in input_ (0: none)
    bool overlong_ = false;
    std::string output_;

    bool idle_ = false;
    std::uint32_t idleMask_ = 0;
    std::uint32_t pending_ = 0;

    bool inList_ = false;
    bool listOk_ = false;
    bool listOverflow_ = false;
    std::size_t listBytes_ = 0;
    std::vector<std::vector<std::string>> list_;
};

}  // namespace velmar::serve
