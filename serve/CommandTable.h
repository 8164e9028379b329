#pragma once

// The commands served: name, how many arguments each takes, and whether a
// client may use it before giving the password. Pure.

#include <span>
#include <string_view>

namespace velmar::serve {

enum class Cmd {
    kAdd,
    kAddId,
    kClear,
    kClearError,
    kClose,
    kCommands,
    kConsume,
    kCurrentSong,
    kDecoders,
    kDelete,
    kDeleteId,
    kFind,
    kFindAdd,
    kList,
    kSearch,
    kSearchAdd,
    kIdle,
    kListAll,
    kListAllInfo,
    kListFiles,
    kListPlaylist,
    kListPlaylistInfo,
    kListPlaylists,
    kLoad,
    kLsInfo,
    kMove,
    kMoveId,
    kNext,
    kNoIdle,
    kNotCommands,
    kOutputs,
    kPassword,
    kPause,
    kPing,
    kPlay,
    kPlayId,
    kPlaylistId,
    kPlaylistInfo,
    kPlChanges,
    kPlChangesPosId,
    kPrevious,
    kRandom,
    kRepeat,
    kRescan,
    kRm,
    kSave,
    kSeek,
    kSeekCur,
    kSeekId,
    kSetVol,
    kShuffle,
    kSingle,
    kStats,
    kStatus,
    kStop,
    kTagTypes,
    kUpdate,
    kUrlHandlers,
};

struct CommandInfo {
    std::string_view name;
    Cmd id;
    int minArgs;
    int maxArgs;
    bool open;  // allowed before the password is given
};

// The table in name order.
std::span<const CommandInfo> CommandTable();

// nullptr for a name that is not served.
const CommandInfo* FindCommand(std::string_view name);

}  // namespace velmar::serve
