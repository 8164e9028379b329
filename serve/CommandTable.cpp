/*
 * Holds the fixed table of served commands and answers lookups in it. FindCommand runs a binary
 * search straight over the table, so the entries must stay in byte order of their names. Both
 * functions hand out views into one constant array, so the results stay valid for the whole run
 * and nothing is allocated or locked.
 */
#include "serve/CommandTable.h"

#include <algorithm>
#include <array>

namespace velmar::serve {
namespace {

// An upper bound for commands that take a variable number of arguments, used as maxArgs in the
// table.
constexpr int kMany = 64;

// The columns are name, id, fewest arguments, most arguments and open. A new entry goes in at its
// sorted place, since one out of order can make the search miss it or its neighbours. The size
// must be raised with it: too small does not compile, and too large leaves entries with empty
// names at the end, which breaks the order.
constexpr std::array<CommandInfo, 58> kTable = {{
    {"add", Cmd::kAdd, 1, 2, false},
    {"addid", Cmd::kAddId, 1, 2, false},
    {"clear", Cmd::kClear, 0, 0, false},
    {"clearerror", Cmd::kClearError, 0, 0, false},
    {"close", Cmd::kClose, 0, 0, true},
    {"commands", Cmd::kCommands, 0, 0, true},
    {"consume", Cmd::kConsume, 1, 1, false},
    {"currentsong", Cmd::kCurrentSong, 0, 0, false},
    {"decoders", Cmd::kDecoders, 0, 0, false},
    {"delete", Cmd::kDelete, 1, 1, false},
    {"deleteid", Cmd::kDeleteId, 1, 1, false},
    {"find", Cmd::kFind, 1, kMany, false},
    {"findadd", Cmd::kFindAdd, 1, kMany, false},
    {"idle", Cmd::kIdle, 0, kMany, false},
    {"list", Cmd::kList, 1, kMany, false},
    {"listall", Cmd::kListAll, 0, 1, false},
    {"listallinfo", Cmd::kListAllInfo, 0, 1, false},
    {"listfiles", Cmd::kListFiles, 0, 1, false},
    {"listplaylist", Cmd::kListPlaylist, 1, 2, false},
    {"listplaylistinfo", Cmd::kListPlaylistInfo, 1, 2, false},
    {"listplaylists", Cmd::kListPlaylists, 0, 0, false},
    {"load", Cmd::kLoad, 1, 3, false},
    {"lsinfo", Cmd::kLsInfo, 0, 1, false},
    {"move", Cmd::kMove, 2, 2, false},
    {"moveid", Cmd::kMoveId, 2, 2, false},
    {"next", Cmd::kNext, 0, 0, false},
    {"noidle", Cmd::kNoIdle, 0, 0, false},
    {"notcommands", Cmd::kNotCommands, 0, 0, true},
    {"outputs", Cmd::kOutputs, 0, 0, false},
    {"password", Cmd::kPassword, 1, 1, true},
    {"pause", Cmd::kPause, 0, 1, false},
    {"ping", Cmd::kPing, 0, 0, true},
    {"play", Cmd::kPlay, 0, 1, false},
    {"playid", Cmd::kPlayId, 0, 1, false},
    {"playlistid", Cmd::kPlaylistId, 0, 1, false},
    {"playlistinfo", Cmd::kPlaylistInfo, 0, 1, false},
    {"plchanges", Cmd::kPlChanges, 1, 2, false},
    {"plchangesposid", Cmd::kPlChangesPosId, 1, 2, false},
    {"previous", Cmd::kPrevious, 0, 0, false},
    {"random", Cmd::kRandom, 1, 1, false},
    {"repeat", Cmd::kRepeat, 1, 1, false},
    {"rescan", Cmd::kRescan, 0, 1, false},
    {"rm", Cmd::kRm, 1, 1, false},
    {"save", Cmd::kSave, 1, 2, false},
    {"search", Cmd::kSearch, 1, kMany, false},
    {"searchadd", Cmd::kSearchAdd, 1, kMany, false},
    {"seek", Cmd::kSeek, 2, 2, false},
    {"seekcur", Cmd::kSeekCur, 1, 1, false},
    {"seekid", Cmd::kSeekId, 2, 2, false},
    {"setvol", Cmd::kSetVol, 1, 1, false},
    {"shuffle", Cmd::kShuffle, 0, 1, false},
    {"single", Cmd::kSingle, 1, 1, false},
    {"stats", Cmd::kStats, 0, 0, false},
    {"status", Cmd::kStatus, 0, 0, false},
    {"stop", Cmd::kStop, 0, 0, false},
    {"tagtypes", Cmd::kTagTypes, 0, kMany, true},
    {"update", Cmd::kUpdate, 0, 1, false},
    {"urlhandlers", Cmd::kUrlHandlers, 0, 0, false},
}};

}  // namespace

std::span<const CommandInfo> CommandTable()
{
    return kTable;
}

const CommandInfo* FindCommand(std::string_view name)
{
    // lower_bound gives the first entry whose name is not less than the wanted one. For "lista"
    // that is "listall", so a hit still has to be compared in full.
    const auto it =
        std::lower_bound(kTable.begin(), kTable.end(), name,
                         [](const CommandInfo& c, std::string_view n) { return c.name < n; });
    // The end test comes first, because a name past "urlhandlers" leaves nothing to dereference.
    return it != kTable.end() && it->name == name ? &*it : nullptr;
}

}  // namespace velmar::serve
