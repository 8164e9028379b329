#pragma once

// The commands themselves, on the toolkit calls: playback, the queue, the
// music folder, stored playlists and the state replies. Network thread
// (the toolkit's user-interface thread).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "serve/CClientSession.h"
#include "serve/CMusicFolder.h"
#include "serve/CPlayQueue.h"

namespace velmar {
class CPlayStateFollower;
}

namespace velmar::serve {

class CTagIndex;

struct CommandContext {
    CPlayQueue& queue;
    const CMusicFolder& music;
    std::filesystem::path playlists;  // the stored playlists (*.m3u8)
    CPlayStateFollower& follower;
    std::string password;  // empty: none
    std::u16string device;
    // Tells every client of events (idle bits).
    std::function<void(std::uint32_t)> notify;
    CTagIndex& index;
    // Begins reading the music folder into the index again.
    std::function<void()> update;
    // The folder is being read into the index.
    std::function<bool()> indexing;
};

class CServeCommands : public ICommandRunner {
public:
    CServeCommands(CommandContext context, std::uint32_t repeatMode, bool shuffle);

    bool Run(const CommandInfo& command, const std::vector<std::string>& words,
             CClientSession& session, std::string& out, CommandError* error) override;

    // The status's error line until clearerror.
    void SetError(std::string text) { error_ = std::move(text); }

private:
    bool Playback(const CommandInfo& command, const std::vector<std::string>& words,
                  std::string& out, CommandError* error);
    bool Queue(const CommandInfo& command, const std::vector<std::string>& words,
               CClientSession& session, std::string& out, CommandError* error);
    bool Browse(const CommandInfo& command, const std::vector<std::string>& words,
                CClientSession& session, std::string& out, CommandError* error);
    bool Stored(const CommandInfo& command, const std::vector<std::string>& words,
                CClientSession& session, std::string& out, CommandError* error);
    bool Search(const CommandInfo& command, const std::vector<std::string>& words, std::string& out,
                CommandError* error);
    bool Info(const CommandInfo& command, const std::vector<std::string>& words,
              CClientSession& session, std::string& out, CommandError* error);

    void Status(std::string& out);
    // The queue place that plays (or would play), -1 for none.
    std::int32_t CurrentPlace();
    bool SongAt(std::int32_t pos, std::string& out);
    // The playable files a path names (a file, or a folder's files inside the music folder).
    bool FilesOf(const std::string& uri, bool local, std::vector<std::u16string>* files,
                 CommandError* error);
    // The place of a stored playlist's file, or the reason the name is refused.
    bool PlaylistPath(const std::string& name, std::filesystem::path* path, CommandError* error);
    bool ApplyRepeat(bool repeat, bool single, CommandError* error);
    void Options();

    CommandContext context_;
    bool repeat_ = false;
    bool single_ = false;
    bool random_ = false;
    std::uint32_t job_ = 0;  // the last update's job number
    std::string error_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace velmar::serve
