/*
 * Carries out the commands that a session has checked, by way of the toolkit, the play queue, the
 * music folder and the tag index. Run sorts them by id into playback, queue, folder, search,
 * stored playlist and information handlers. A handler appends reply fields to out and returns
 * true, or fills error and returns false. Client paths pass through CMusicFolder before a file is
 * used, and changes are announced through context_.notify so that idle clients hear of them. The
 * repeat, single and random switches are remembered here for status.
 */
#include "serve/CServeCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <system_error>

#include "core/TrackInfo.h"
#include "frontend/CPlayStateFollower.h"
#include "frontend/InputFiles.h"
#include "platform/AppFolders.h"
#include "platform/CAtomicFile.h"
#include "platform/TextConvert.h"
#include "serve/ArgumentValues.h"
#include "serve/CTagIndex.h"
#include "serve/IdleEvents.h"
#include "serve/ServeLimits.h"
#include "serve/ServedFiles.h"
#include "serve/SongFields.h"
#include "serve/TagFilters.h"
#include "sources/CPluginCtrl.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/ListOperations.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/PlayStateQuery.h"
#include "toolkit/Toolkit.h"

namespace velmar::serve {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPlaylistExtension = ".m3u8";
constexpr std::size_t kMaxPlaylistName = 200;
constexpr const char* kTagTypes[] = {"Artist", "Album", "Title", "Track"};
// Songs one find or search answers at most.
constexpr std::size_t kMaxFound = 50000;

// Returns false in every case, so a handler can return the call directly or put it behind a test,
// as in "TkPlay() == kTkOk || Fail(...)".
bool Fail(CommandError* error, Ack code, std::string message)
{
    *error = {code, std::move(message)};
    return false;
}

void AppendModified(std::string& out, const fs::path& path)
{
    struct stat st {};
    // The field is left out when the path cannot be examined. For a link, the time is that of its
    // target.
    if (::stat(path.c_str(), &st) == 0)
        AppendField(out, "Last-Modified", IsoTime(st.st_mtime));
}

// The entries of one folder, sorted by name as the system compares them.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder)
{
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // An error while reading ends the loop, and the entries found so far are still returned.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.')
            entries.push_back(*it);
        // Stops one entry past the bound, so a caller that counts against the same bound still
        // notices that the folder is too large.
        if (entries.size() > kMaxWalkEntries)
            break;
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return NaturalLess(PathToUtf16(a.path().filename().string()),
                           PathToUtf16(b.path().filename().string()));
    });
    return entries;
}

// The name becomes a single component below the playlist folder, so separators are refused, and
// the test for a leading dot also rules out "..". Hidden names would not show in SortedEntries
// either. The length is counted in bytes.
bool ValidPlaylistName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxPlaylistName || name[0] == '.')
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

}  // namespace

// The mode numbers are those ApplyRepeat sends: 0 is off, 1 repeats one track and 2 repeats the
// list. Mode 1 therefore sets both repeat_ and single_, and mode 2 sets repeat_ alone.
CServeCommands::CServeCommands(CommandContext context, std::uint32_t repeatMode, bool shuffle)
    : context_(std::move(context)),
      repeat_(repeatMode != 0),
      single_(repeatMode == 1),
      random_(shuffle),
      started_(std::chrono::steady_clock::now())
{
}

// The handlers index words without testing its size for required arguments, relying on the
// session's check against the command's minArgs and maxArgs. An id that is not listed here goes to
// Info, which answers unknown ones.
bool CServeCommands::Run(const CommandInfo& command, const std::vector<std::string>& words,
                         CClientSession& session, std::string& out, CommandError* error)
{
    switch (command.id) {
        case Cmd::kPlay:
        case Cmd::kPlayId:
        case Cmd::kPause:
        case Cmd::kStop:
        case Cmd::kNext:
        case Cmd::kPrevious:
        case Cmd::kSeek:
        case Cmd::kSeekId:
        case Cmd::kSeekCur:
        case Cmd::kRandom:
        case Cmd::kRepeat:
        case Cmd::kSingle:
        case Cmd::kConsume:
        case Cmd::kSetVol:
            return Playback(command, words, out, error);
        case Cmd::kAdd:
        case Cmd::kAddId:
        case Cmd::kClear:
        case Cmd::kDelete:
        case Cmd::kDeleteId:
        case Cmd::kMove:
        case Cmd::kMoveId:
        case Cmd::kPlaylistInfo:
        case Cmd::kPlaylistId:
        case Cmd::kPlChanges:
        case Cmd::kPlChangesPosId:
        case Cmd::kShuffle:
            return Queue(command, words, session, out, error);
        case Cmd::kLsInfo:
        case Cmd::kListAll:
        case Cmd::kListAllInfo:
        case Cmd::kListFiles:
        case Cmd::kUpdate:
        case Cmd::kRescan:
            return Browse(command, words, session, out, error);
        case Cmd::kFind:
        case Cmd::kFindAdd:
        case Cmd::kSearch:
        case Cmd::kSearchAdd:
        case Cmd::kList:
            return Search(command, words, out, error);
        case Cmd::kListPlaylists:
        case Cmd::kListPlaylist:
        case Cmd::kListPlaylistInfo:
        case Cmd::kLoad:
        case Cmd::kSave:
        case Cmd::kRm:
            return Stored(command, words, session, out, error);
        default:
            return Info(command, words, session, out, error);
    }
}

// The place status and currentsong speak of, or -1 for an empty list. While something plays or is
// paused the follower's index counts; when stopped, or when that index is out of range, the list's
// own current index is used.
std::int32_t CServeCommands::CurrentPlace()
{
    const auto playlist = TkGetPlaylist();
    if (!playlist || (*playlist)->GetCount() == 0)
        return -1;
    const PlayStateSnapshot state = context_.follower.Peek();
    if (TkGetPlayState() != 0 && state.index >= 0 && state.index < (*playlist)->GetCount())
        return state.index;
    return (*playlist)->GetCurrentIndex();
}

bool CServeCommands::SongAt(std::int32_t pos, std::string& out)
{
    TrackInfo track;
    // IdAt does not check its argument, so the place must be inside the queue's count as well as
    // known to the toolkit. On failure out is untouched, and callers that ignore the result simply
    // answer without a song.
    if (pos < 0 || pos >= context_.queue.Count() || !context_.queue.GetTrack(pos, &track))
        return false;
    AppendSong(out, track, context_.music.UriOf(Utf16ToPath(track.path)), pos,
               context_.queue.IdAt(pos));
    return true;
}

void CServeCommands::Options()
{
    context_.notify(kIdleOptions);
}

// Joins the two client switches into one toolkit mode: repeat alone gives 2, repeat with single
// gives 1, neither gives 0. Single without repeat has no mode, so repeat must be on before single
// is set, and single must be off before repeat is cleared.
bool CServeCommands::ApplyRepeat(bool repeat, bool single, CommandError* error)
{
    if (single && !repeat)
        return Fail(error, Ack::kArgument,
                    "single without repeat is not supported: stopping "
                    "after the current song is not offered");
    const std::uint32_t mode = !repeat ? 0 : single ? 1 : 2;
    if (TkSetRepeatMode(mode) != kTkOk)
        return Fail(error, Ack::kSystem, "the repeat mode was not taken");
    // Stored only after the toolkit has accepted the mode, so status does not report a setting
    // that was refused.
    repeat_ = repeat;
    single_ = single;
    Options();
    return true;
}

bool CServeCommands::Playback(const CommandInfo& command, const std::vector<std::string>& words,
                              std::string&, CommandError* error)
{
    // 0 is stopped, 1 playing and 2 paused, the same reading as in Status. It is taken once,
    // before any call below changes it.
    const std::int32_t state = TkGetPlayState();
    const auto position = [&](std::string_view text, std::int32_t* pos) {
        std::int64_t v = 0;
        if (!ParseInteger(text, &v))
            return Fail(error, Ack::kArgument, "Integer expected: " + std::string(text));
        // Places count from 0, so with 10 songs the last valid one is 9; an empty queue has none.
        if (v < 0 || v >= context_.queue.Count())
            return Fail(error, Ack::kArgument, "Bad song index");
        *pos = static_cast<std::int32_t>(v);
        return true;
    };
    const auto byId = [&](std::string_view text, std::int32_t* pos) {
        std::int64_t v = 0;
        // Ids have 32 bits. A larger number is turned into "No such song" before narrowing, since
        // 4294967297 would otherwise wrap to id 1.
        if (!ParseInteger(text, &v) || v < 0)
            return Fail(error, Ack::kArgument, "Integer expected: " + std::string(text));
        *pos = v > 0xffffffffLL ? -1 : context_.queue.PosOfId(static_cast<std::uint32_t>(v));
        if (*pos < 0)
            return Fail(error, Ack::kNoExist, "No such song");
        return true;
    };
    const auto playAt = [&](std::int32_t pos) {
        if (TkPlayItem(pos) != kTkOk)
            return Fail(error, Ack::kSystem, "playback did not start");
        return true;
    };
    switch (command.id) {
        case Cmd::kPlay:
        case Cmd::kPlayId: {
            // "play -1" and "playid -1" mean the same as no argument: resume, carry on or start.
            if (words.size() == 2 && words[1] != "-1") {
                std::int32_t pos = 0;
                if (!(command.id == Cmd::kPlay ? position(words[1], &pos) : byId(words[1], &pos)))
                    return false;
                return playAt(pos);
            }
            // TkPause switches between playing and paused, so on a paused player it resumes.
            if (state == 2)
                return TkPause() == kTkOk || Fail(error, Ack::kSystem, "cannot resume");
            if (state == 1)
                return true;
            // Nothing to play is not an error; the client gets a plain OK.
            if (context_.queue.Count() == 0)
                return true;
            return TkPlay() == kTkOk || Fail(error, Ack::kSystem, "playback did not start");
        }
        case Cmd::kPause: {
            // Without an argument the command toggles: a playing player is to pause, any other is
            // to go on.
            bool pause = state == 1;
            if (words.size() == 2 && !ParseSwitch(words[1], &pause))
                return Fail(error, Ack::kArgument, "Boolean (0/1) expected: " + words[1]);
            // The toggle is used only where the state differs from the one asked for. Otherwise
            // "pause 1" on a player already paused would start it again. A stopped player is left
            // alone.
            if ((pause && state == 1) || (!pause && state == 2))
                TkPause();
            return true;
        }
        case Cmd::kStop:
            TkStop();
            return true;
        case Cmd::kNext:
            // A skip does nothing while stopped, so it cannot start playback.
            if (state != 0)
                TkNext();
            return true;
        case Cmd::kPrevious:
            if (state != 0)
                TkPrevious();
            return true;
        case Cmd::kSeek:
        case Cmd::kSeekId: {
            std::int32_t pos = 0;
            if (!(command.id == Cmd::kSeek ? position(words[1], &pos) : byId(words[1], &pos)))
                return false;
            double seconds = 0;
            if (!ParseSeconds(words[2], false, &seconds))
                return Fail(error, Ack::kArgument, "Number expected: " + words[2]);
            // TkSeek takes no song, so the wanted one must be playing first. A seek within the
            // current song skips this and does not restart it.
            if (state == 0 || pos != CurrentPlace()) {
                if (!playAt(pos))
                    return false;
            }
            // The toolkit takes whole seconds, so 12.7 becomes 12. The bound of 4.0e9 lies below
            // the largest 32-bit value, because converting a double beyond that range is
            // undefined.
            TkSeek(static_cast<std::uint32_t>(std::min(seconds, 4.0e9)));
            return true;
        }
        case Cmd::kSeekCur: {
            double seconds = 0;
            if (!ParseSeconds(words[1], true, &seconds))
                return Fail(error, Ack::kArgument, "Number expected: " + words[1]);
            if (state == 0)
                return Fail(error, Ack::kPlayerSync, "Not playing");
            // A leading sign makes the value an offset from the present position. At 30 seconds,
            // "-40" gives -10, which the clamp below turns into 0; "40" without a sign goes to
            // second 40.
            if (words[1][0] == '+' || words[1][0] == '-')
                seconds += context_.follower.Peek().elapsed;
            TkSeek(static_cast<std::uint32_t>(std::clamp(seconds, 0.0, 4.0e9)));
            return true;
        }
        case Cmd::kRandom: {
            bool on = false;
            if (!ParseSwitch(words[1], &on))
                return Fail(error, Ack::kArgument, "Boolean (0/1) expected: " + words[1]);
            // random_ follows only when the toolkit has taken the switch, and then idle clients
            // are told.
            if (TkSetShuffle(on) != kTkOk)
                return Fail(error, Ack::kSystem, "random was not taken");
            random_ = on;
            Options();
            return true;
        }
        case Cmd::kRepeat:
        case Cmd::kSingle: {
            bool on = false;
            if (!ParseSwitch(words[1], &on))
                return Fail(error, Ack::kArgument, "Boolean (0/1) expected: " + words[1]);
            // Each command changes one switch and passes the remembered value of the other, since
            // the toolkit knows only the joint mode.
            return command.id == Cmd::kRepeat ? ApplyRepeat(on, single_, error)
                                              : ApplyRepeat(repeat_, on, error);
        }
        case Cmd::kConsume: {
            bool on = false;
            if (!ParseSwitch(words[1], &on))
                return Fail(error, Ack::kArgument, "Boolean (0/1) expected: " + words[1]);
            // Switching off is accepted because consume is off in any case, which is also what
            // status reports.
            if (on)
                return Fail(error, Ack::kArgument, "consume is not supported");
            return true;
        }
        case Cmd::kSetVol:
            return Fail(error, Ack::kSystem, "the volume is fixed: the output is bit-perfect");
        default:
            return Fail(error, Ack::kUnknown, "not a playback command");
    }
}

// Adds to files the paths that a client's uri stands for. A folder without playable files gives
// true and adds nothing, so callers must test for an empty result as well as for failure.
bool CServeCommands::FilesOf(const std::string& uri, bool local, std::vector<std::u16string>* files,
                             CommandError* error)
{
    ResolvedPath resolved;
    if (!context_.music.Resolve(uri, local, &resolved, error))
        return false;
    std::error_code ec;
    if (fs::is_directory(resolved.absolute, ec)) {
        // Only what really lies inside (no link out) the music folder, or the
        // folder a local client named by file://; no playlist files.
        const CMusicFolder within(context_.music.Inside(resolved.absolute) ? context_.music.Root()
                                                                           : resolved.absolute);
        for (std::u16string& file : FolderContents(resolved.absolute)) {
            // Each file is judged by its real path, so a link leading out of the folder is left
            // out, as is one whose target is missing. What is queued is the path as it was found.
            const fs::path real = fs::canonical(Utf16ToPath(file), ec);
            if (!ec && within.Inside(real) && IsServedFile(real))
                files->push_back(std::move(file));
        }
        return true;
    }
    if (!fs::is_regular_file(resolved.absolute, ec) || !IsServedFile(resolved.absolute))
        return Fail(error, Ack::kNoExist, "not a playable file");
    files->push_back(PathToUtf16(resolved.absolute.string()));
    return true;
}

bool CServeCommands::Queue(const CommandInfo& command, const std::vector<std::string>& words,
                           CClientSession& session, std::string& out, CommandError* error)
{
    CPlayQueue& queue = context_.queue;
    const auto range = [&](std::string_view text, std::int64_t* first, std::int64_t* end) {
        // The range is checked against the count at this moment, so it has to be parsed before the
        // queue is changed.
        if (!ParseRange(text, queue.Count(), first, end))
            return Fail(error, Ack::kArgument, "Bad song index");
        return true;
    };
    const auto songById = [&](std::string_view text, std::int32_t* pos) {
        std::int64_t id = 0;
        if (!ParseInteger(text, &id) || id < 0 || id > 0xffffffffLL)
            return Fail(error, Ack::kArgument, "Integer expected: " + std::string(text));
        *pos = queue.PosOfId(static_cast<std::uint32_t>(id));
        if (*pos < 0)
            return Fail(error, Ack::kNoExist, "No such song");
        return true;
    };
    // Positions [first, end): a range of them, or the one song with the id.
    const auto rangeOrId = [&](bool byId, std::string_view text, std::int64_t* first,
                               std::int64_t* end) {
        if (!byId)
            return range(text, first, end);
        std::int32_t pos = 0;
        if (!songById(text, &pos))
            return false;
        *first = pos;
        *end = pos + 1;
        return true;
    };
    switch (command.id) {
        case Cmd::kAdd:
        case Cmd::kAddId: {
            std::vector<std::u16string> files;
            if (!FilesOf(words[1], session.Local(), &files, error))
                return false;
            std::int64_t at = -1;
            // The position may equal the count, which means the end. It is checked before Append,
            // so a bad position leaves the queue as it was.
            if (words.size() == 3 && (!ParseInteger(words[2], &at) || at < 0 || at > queue.Count()))
                return Fail(error, Ack::kArgument, "Bad position");
            // addid answers a single id, so a folder with several playable files is refused. For
            // add, a folder with none is a success without change.
            if (command.id == Cmd::kAddId && files.size() != 1)
                return Fail(error, Ack::kNoExist, "addid takes one file");
            if (files.empty())
                return true;
            const std::vector<std::uint32_t> ids = queue.Append(files);
            if (ids.empty())
                return Fail(error, Ack::kNoExist, "the file could not be read");
            // New songs arrive at the end and are then moved as one block. With 5 songs, 2 added
            // and position 1, places 5 and 6 move to 1; position 5 needs no move, as the block
            // already starts there.
            if (at >= 0 && at < queue.Count() - static_cast<std::int64_t>(ids.size()))
                queue.Move(queue.Count() - static_cast<std::int32_t>(ids.size()),
                           static_cast<std::int32_t>(ids.size()), static_cast<std::int32_t>(at));
            // An id stays with its song through the move, so the one from Append is still right.
            if (command.id == Cmd::kAddId)
                AppendField(out, "Id", ids.front());
            context_.notify(kIdlePlaylist);
            return true;
        }
        case Cmd::kClear:
            queue.Clear();
            context_.notify(kIdlePlaylist | kIdlePlayer);
            return true;
        case Cmd::kDelete:
        case Cmd::kDeleteId: {
            std::int64_t first = 0;
            std::int64_t end = 0;
            if (!rangeOrId(command.id == Cmd::kDeleteId, words[1], &first, &end))
                return false;
            // end is excluded: "delete 2:5" removes the three places 2, 3 and 4.
            queue.Remove(static_cast<std::int32_t>(first), static_cast<std::int32_t>(end - first));
            context_.notify(kIdlePlaylist);
            return true;
        }
        case Cmd::kMove:
        case Cmd::kMoveId: {
            std::int64_t first = 0;
            std::int64_t end = 0;
            if (!rangeOrId(command.id == Cmd::kMoveId, words[1], &first, &end))
                return false;
            std::int64_t to = 0;
            // The target is where the block starts after the move, so it must still fit behind it.
            // With 10 songs, "move 0:3" accepts targets 0 to 7.
            if (!ParseInteger(words[2], &to) || to < 0 || to + (end - first) > queue.Count())
                return Fail(error, Ack::kArgument, "Bad song index");
            queue.Move(static_cast<std::int32_t>(first), static_cast<std::int32_t>(end - first),
                       static_cast<std::int32_t>(to));
            context_.notify(kIdlePlaylist);
            return true;
        }
        case Cmd::kPlaylistInfo: {
            std::int64_t first = 0;
            std::int64_t end = queue.Count();
            if (words.size() == 2 && !range(words[1], &first, &end))
                return false;
            for (std::int64_t i = first; i < end; ++i)
                SongAt(static_cast<std::int32_t>(i), out);
            return true;
        }
        case Cmd::kPlaylistId: {
            if (words.size() == 1) {
                for (std::int32_t i = 0; i < queue.Count(); ++i)
                    SongAt(i, out);
                return true;
            }
            std::int32_t pos = 0;
            if (!songById(words[1], &pos))
                return false;
            SongAt(pos, out);
            return true;
        }
        case Cmd::kPlChanges:
        case Cmd::kPlChangesPosId: {
            std::int64_t version = 0;
            if (!ParseInteger(words[1], &version))
                return Fail(error, Ack::kArgument, "Integer expected: " + words[1]);
            // A version from another run of the daemon: everything changed.
            const std::uint32_t since =
                version < 0 || version > queue.Version() ? 0 : static_cast<std::uint32_t>(version);
            // Touch raises the version, which begins at 1, before it stamps, so 0 is below every
            // stamp and lists the whole queue. The current version lists nothing.
            for (std::int32_t pos : queue.ChangedSince(since)) {
                if (command.id == Cmd::kPlChanges) {
                    SongAt(pos, out);
                } else {
                    AppendField(out, "cpos", pos);
                    AppendField(out, "Id", queue.IdAt(pos));
                }
            }
            return true;
        }
        case Cmd::kShuffle: {
            std::int64_t first = 0;
            std::int64_t end = queue.Count();
            if (words.size() == 2 && !range(words[1], &first, &end))
                return false;
            std::mt19937 random(std::random_device{}());
            // Fills the range from its end: each round picks one of the places first .. i and
            // moves that song to i, and later rounds leave i alone. For "shuffle 0:4" i runs 3, 2,
            // 1. Going through Move keeps each id with its song.
            for (std::int64_t i = end - 1; i > first; --i) {
                std::uniform_int_distribution<std::int64_t> pick(first, i);
                const std::int64_t j = pick(random);
                if (j != i)
                    queue.Move(static_cast<std::int32_t>(j), 1, static_cast<std::int32_t>(i));
            }
            context_.notify(kIdlePlaylist);
            return true;
        }
        default:
            return Fail(error, Ack::kUnknown, "not a queue command");
    }
}

bool CServeCommands::Browse(const CommandInfo& command, const std::vector<std::string>& words,
                            CClientSession& session, std::string& out, CommandError* error)
{
    if (command.id == Cmd::kUpdate || command.id == Cmd::kRescan) {
        // The folder is read when asked, so there is nothing to bring up to date.
        if (words.size() == 2) {
            // The path is only checked, so that a bad one gets an error; the update itself takes
            // no path.
            ResolvedPath resolved;
            if (!context_.music.Resolve(words[1], session.Local(), &resolved, error))
                return false;
        }
        context_.update();
        // Every request gets a new number, and status shows the latest one while the index is
        // being built.
        AppendField(out, "updating_db", ++job_);
        context_.notify(kIdleUpdate);
        return true;
    }
    // An empty uri resolves to the music folder itself.
    const std::string uri = words.size() == 2 ? words[1] : std::string();
    ResolvedPath resolved;
    if (!context_.music.Resolve(uri, session.Local(), &resolved, error))
        return false;
    std::error_code ec;
    // The index's record when it has one (no file is opened), else the
    // reader's tags for lsinfo; listall wants names only.
    const auto songOf = [&](const fs::path& path, bool read) {
        const std::string name = context_.music.UriOf(path);
        if (command.id != Cmd::kListAll) {
            const std::vector<SongRecord> known =
                context_.index.Find({{Tag::kFile, TagFilter::Op::kEqual, false, name}}, 1);
            if (!known.empty()) {
                AppendRecord(out, known.front());
                return;
            }
        }
        // Without an index record the whole-tree listings give just the name and time, so that one
        // request does not open each file in a large folder.
        if (!read) {
            AppendField(out, "file", name);
            AppendModified(out, path);
            return;
        }
        std::vector<TrackInfo> tracks;
        ListReadFile(PathToUtf16(path.string()), &tracks);
        if (tracks.empty()) {
            AppendField(out, "file", name);
        } else {
            // This song is not taken from the queue, so -1 is passed for both place and id. Where
            // a file yields several tracks, the first stands for it.
            AppendSong(out, tracks.front(), name, -1, -1);
        }
        AppendModified(out, path);
    };
    // The uri named a single file, so the answer is that one entry and no folder is read.
    if (!fs::is_directory(resolved.absolute, ec)) {
        if (!IsServedFile(resolved.absolute))
            return Fail(error, Ack::kNoExist, "not a playable file");
        if (command.id == Cmd::kListFiles) {
            AppendField(out, "file", resolved.absolute.filename().string());
            AppendField(out, "size",
                        static_cast<std::int64_t>(fs::file_size(resolved.absolute, ec)));
            AppendModified(out, resolved.absolute);
        } else {
            songOf(resolved.absolute, command.id != Cmd::kListAll);
        }
        return true;
    }
    if (command.id == Cmd::kLsInfo || command.id == Cmd::kListFiles) {
        for (const fs::directory_entry& entry : SortedEntries(resolved.absolute)) {
            // Fails for a link whose target is gone. Such entries are passed over, as are links
            // that lead out of the music folder, and the listing goes on.
            const fs::path real = fs::canonical(entry.path(), ec);
            if (ec || !context_.music.Inside(real))
                continue;
            if (fs::is_directory(real, ec)) {
                // listfiles gives bare names, while lsinfo gives names relative to the music
                // folder that a client can send back as they are.
                AppendField(out, "directory",
                            command.id == Cmd::kListFiles ? entry.path().filename().string()
                                                          : context_.music.UriOf(entry.path()));
                AppendModified(out, real);
            } else if (command.id == Cmd::kListFiles) {
                AppendField(out, "file", entry.path().filename().string());
                AppendField(out, "size", static_cast<std::int64_t>(fs::file_size(real, ec)));
                AppendModified(out, real);
            } else if (IsServedFile(real)) {
                songOf(entry.path(), true);
            }
        }
        // Stored playlists are shown with the top folder only, when the client gave no path or an
        // empty one.
        if (command.id == Cmd::kLsInfo && uri.empty()) {
            for (const fs::directory_entry& entry : SortedEntries(context_.playlists)) {
                if (entry.path().extension() != kPlaylistExtension)
                    continue;
                AppendField(out, "playlist", entry.path().stem().string());
                AppendModified(out, entry.path());
            }
        }
        return true;
    }
    // listall, listallinfo: the whole tree below, folders before their contents.
    std::size_t walked = 0;
    std::vector<fs::path> pending{resolved.absolute};
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        std::vector<fs::path> below;
        for (const fs::directory_entry& entry : SortedEntries(folder)) {
            // Counts entries over the whole tree, not per folder, so many small folders reach the
            // bound as well.
            if (++walked > kMaxWalkEntries)
                return Fail(error, Ack::kSystem, "the folder is too large to list");
            const fs::path real = fs::canonical(entry.path(), ec);
            if (ec || !context_.music.Inside(real))
                continue;
            if (fs::is_directory(real, ec)) {
                // Links to folders are not followed, so no loop can form.
                if (entry.is_symlink(ec))
                    continue;
                AppendField(out, "directory", context_.music.UriOf(entry.path()));
                below.push_back(entry.path());
            } else if (IsServedFile(real)) {
                songOf(entry.path(), false);
            }
        }
        // The last element is taken next, so the subfolders go in backwards: for a, b, c the stack
        // ends with a, and a's whole tree is listed before b.
        pending.insert(pending.end(), below.rbegin(), below.rend());
        // Tested after each folder, so a large tree is given up early. The session drops the
        // partial reply when the command fails.
        if (out.size() > kMaxPendingOutput / 2)
            return Fail(error, Ack::kSystem, "the listing is too large");
    }
    return true;
}

// Checks the form of the name only. Whether the playlist exists is left to the caller, because
// save needs it absent and the others need it present.
bool CServeCommands::PlaylistPath(const std::string& name, fs::path* path, CommandError* error)
{
    if (!ValidPlaylistName(name))
        return Fail(error, Ack::kArgument, "Bad playlist name");
    *path = context_.playlists / (name + std::string(kPlaylistExtension));
    return true;
}

bool CServeCommands::Stored(const CommandInfo& command, const std::vector<std::string>& words,
                            CClientSession& session, std::string& out, CommandError* error)
{
    std::error_code ec;
    if (command.id == Cmd::kListPlaylists) {
        for (const fs::directory_entry& entry : SortedEntries(context_.playlists)) {
            if (entry.path().extension() != kPlaylistExtension || !entry.is_regular_file(ec))
                continue;
            AppendField(out, "playlist", entry.path().stem().string());
            AppendModified(out, entry.path());
        }
        return true;
    }
    // All commands from here on name one playlist, so the name is checked once for them.
    fs::path file;
    if (!PlaylistPath(words[1], &file, error))
        return false;
    if (command.id == Cmd::kSave) {
        if (words.size() == 3 && words[2] != "create")
            return Fail(error, Ack::kArgument, "only the create mode is supported");
        // An existing playlist is not replaced; a client has to remove it with rm first.
        if (fs::exists(file, ec))
            return Fail(error, Ack::kExist, "Playlist already exists");
        std::string text = "#EXTM3U\n";
        std::string last;
        for (std::int32_t i = 0; i < context_.queue.Count(); ++i) {
            TrackInfo track;
            if (!context_.queue.GetTrack(i, &track))
                continue;
            // The tracks of one file in a row (a cue sheet's) are one entry,
            // which loads them all again.
            const std::string uri = context_.music.UriOf(Utf16ToPath(track.path));
            // Only neighbours are joined: a.cue, a.cue, b.mp3, a.cue is saved as three lines, not
            // two.
            if (uri != last)
                text += uri + "\n";
            last = uri;
        }
        if (!EnsureFolder(context_.playlists))
            return Fail(error, Ack::kSystem, "the playlist folder cannot be made");
        CAtomicFile atomic(file);
        std::string reason;
        // Each step runs only if the one before it worked, so reason comes from the step that
        // failed.
        if (!atomic.Open(&reason) || !atomic.Write(text, &reason) || !atomic.Commit(&reason))
            return Fail(error, Ack::kSystem, "the playlist was not written: " + reason);
        context_.notify(kIdleStoredPlaylist);
        return true;
    }
    if (command.id == Cmd::kRm) {
        // remove returns false for a missing file and also on an error, and both get the same
        // answer.
        if (!fs::remove(file, ec))
            return Fail(error, Ack::kNoExist, "No such playlist");
        context_.notify(kIdleStoredPlaylist);
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Fail(error, Ack::kNoExist, "No such playlist");
    std::vector<std::string> entries;
    std::string line;
    while (std::getline(in, line) && entries.size() < kMaxWalkEntries) {
        // Lists written with CR LF line ends leave a CR behind, which would become part of the
        // path.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines led by # are header or comment lines, such as the #EXTM3U that save writes.
        if (!line.empty() && line[0] != '#')
            entries.push_back(line);
    }
    if (command.id == Cmd::kListPlaylist || command.id == Cmd::kListPlaylistInfo) {
        // The entries are given as they are stored, without testing that the files still exist.
        for (const std::string& entry : entries) {
            // With its tags where the index knows the file.
            const std::vector<SongRecord> known =
                command.id == Cmd::kListPlaylistInfo
                    ? context_.index.Find({{Tag::kFile, TagFilter::Op::kEqual, false, entry}}, 1)
                    : std::vector<SongRecord>();
            if (known.empty())
                AppendField(out, "file", entry);
            else
                AppendRecord(out, known.front());
        }
        return true;
    }
    // load: each entry by a call of its own, so the stored order stays; then
    // the whole block to the place asked for, if any.
    std::int64_t first = 0;
    std::int64_t end = static_cast<std::int64_t>(entries.size());
    // The range counts the playlist's entries, not queue places: "load NAME 2:4" takes the third
    // and fourth entry.
    if (words.size() >= 3 && !ParseRange(words[2], end, &first, &end))
        return Fail(error, Ack::kArgument, "Bad song index");
    std::int64_t at = -1;
    if (words.size() == 4 &&
        (!ParseInteger(words[3], &at) || at < 0 || at > context_.queue.Count()))
        return Fail(error, Ack::kArgument, "Bad position");
    const std::int32_t before = context_.queue.Count();
    for (std::int64_t i = first; i < end; ++i) {
        std::vector<std::u16string> files;
        // The reason for refusing an entry is dropped, so one missing file does not keep the rest
        // of the list from loading.
        CommandError skipped;
        // A stored list is read as a remote client's request: nothing outside the folder.
        if (!FilesOf(entries[static_cast<std::size_t>(i)], false, &files, &skipped) ||
            files.empty())
            continue;
        context_.queue.Append(files);
    }
    // Taken from the queue's count, not from the number of entries, because an entry can bring
    // several tracks or none.
    const std::int32_t added = context_.queue.Count() - before;
    // The loaded tracks form one block starting at before. A position equal to before is where
    // they already are.
    if (at >= 0 && at < before && added > 0)
        context_.queue.Move(before, added, static_cast<std::int32_t>(at));
    (void)session;
    if (added > 0)
        context_.notify(kIdlePlaylist);
    return true;
}

bool CServeCommands::Search(const CommandInfo& command, const std::vector<std::string>& words,
                            std::string& out, CommandError* error)
{
    const bool fold = command.id == Cmd::kSearch || command.id == Cmd::kSearchAdd;
    std::vector<std::string> args(words.begin() + 1, words.end());
    if (command.id == Cmd::kList) {
        const std::optional<Tag> tag = TagOf(args[0]);
        if (!tag || *tag == Tag::kAny)
            return Fail(error, Ack::kArgument, "Unknown tag type: " + args[0]);
        args.erase(args.begin());
        // The old form "list album ARTIST".
        if (*tag == Tag::kAlbum && args.size() == 1 && (args[0].empty() || args[0][0] != '('))
            args.insert(args.begin(), "Artist");
        // "list album NAME" reaches this point as the pair Artist and NAME. With no arguments left
        // there is no filter, which list allows, unlike the searches below.
        const FilterParse parse = ParseFilters(args, false);
        if (!parse.error.empty())
            return Fail(error, Ack::kArgument, parse.error);
        for (const std::string& value : context_.index.Values(*tag, parse.filters, kMaxFound))
            AppendField(out, TagName(*tag), value);
        return true;
    }
    const FilterParse parse = ParseFilters(args, fold);
    if (!parse.error.empty())
        return Fail(error, Ack::kArgument, parse.error);
    if (parse.filters.empty())
        return Fail(error, Ack::kArgument, "no filter given");
    // "sort [-]TAG" orders the answer (by file name without), "window START:END" cuts it.
    Tag order = Tag::kFile;
    bool descending = false;
    // rest holds word pairs and is read twice. The sort must be known before the index is asked,
    // while a window can only cut the finished answer. Should sort be given more than once, the
    // last one counts.
    for (std::size_t i = 0; i + 1 < parse.rest.size(); i += 2) {
        if (parse.rest[i] != "sort")
            continue;
        std::string_view name = parse.rest[i + 1];
        // "-album" sorts by album from the end; the sign is taken off before the tag is looked up.
        descending = !name.empty() && name.front() == '-';
        if (descending)
            name.remove_prefix(1);
        const std::optional<Tag> tag = TagOf(name);
        if (!tag || *tag == Tag::kAny)
            return Fail(error, Ack::kArgument, "Unknown sort tag: " + parse.rest[i + 1]);
        order = *tag;
    }
    std::vector<SongRecord> songs =
        context_.index.Find(parse.filters, kMaxFound, order, descending);
    for (std::size_t i = 0; i + 1 < parse.rest.size(); i += 2) {
        if (parse.rest[i] == "window") {
            std::int64_t first = 0;
            std::int64_t end = 0;
            // The end may lie past the answer: it is cut to it.
            if (!ParseRange(parse.rest[i + 1], static_cast<std::int64_t>(kMaxFound), &first, &end))
                return Fail(error, Ack::kArgument, "Bad window");
            const auto size = static_cast<std::int64_t>(songs.size());
            // Window 10:20 over 15 songs gives places 10 to 14. Over 5 songs both ends become 5
            // and the answer is empty, not an error.
            first = std::min(first, size);
            end = std::min(end, size);
            songs = std::vector<SongRecord>(songs.begin() + first, songs.begin() + end);
        } else if (parse.rest[i] != "sort" && parse.rest[i] != "group") {
            // group is accepted but changes nothing; any other word in this place is refused.
            return Fail(error, Ack::kArgument, "unknown word " + parse.rest[i]);
        }
    }
    if (command.id == Cmd::kFind || command.id == Cmd::kSearch) {
        for (const SongRecord& song : songs)
            AppendRecord(out, song);
        if (out.size() > kMaxPendingOutput / 2)
            return Fail(error, Ack::kSystem, "the answer is too large");
        return true;
    }
    bool added = false;
    for (const SongRecord& song : songs) {
        std::vector<std::u16string> files;
        CommandError skipped;
        // Append has to stand to the left of the "or". With added in front, the first success
        // would skip the call for every later song. Songs that can no longer be resolved are
        // passed over.
        if (FilesOf(song.uri, false, &files, &skipped) && !files.empty())
            added = !context_.queue.Append(files).empty() || added;
    }
    if (added)
        context_.notify(kIdlePlaylist);
    return true;
}

// Builds the status reply from the toolkit, the follower's snapshot and the switches kept here.
// Fields that have no value at the moment, such as the error or the current song, are left out
// instead of being sent empty.
void CServeCommands::Status(std::string& out)
{
    const std::int32_t state = TkGetPlayState();
    const PlayStateSnapshot snapshot = context_.follower.Peek();
    AppendField(out, "volume", -1);
    AppendField(out, "repeat", repeat_ ? 1 : 0);
    AppendField(out, "random", random_ ? 1 : 0);
    AppendField(out, "single", single_ ? 1 : 0);
    AppendField(out, "consume", 0);
    AppendField(out, "playlist", context_.queue.Version());
    AppendField(out, "playlistlength", context_.queue.Count());
    AppendField(out, "state", state == 1 ? "play" : state == 2 ? "pause" : "stop");
    if (context_.indexing())
        AppendField(out, "updating_db", job_);
    if (!error_.empty())
        AppendField(out, "error", error_);
    // A stopped player still names its current song, because the list keeps a current index; the
    // time fields further down need playing or paused.
    const std::int32_t place = CurrentPlace();
    if (place >= 0 && place < context_.queue.Count()) {
        AppendField(out, "song", place);
        AppendField(out, "songid", context_.queue.IdAt(place));
    }
    const auto playlist = TkGetPlaylist();
    if (playlist && place >= 0 && place < context_.queue.Count()) {
        // What plays after this one: the same track when it repeats, the next
        // place of the play order, or the first again when the list repeats.
        std::int32_t next = -1;
        // Repeating one track comes first, since the play order would otherwise name a different
        // song. At the end of the order without repeat, next stays -1 and no next song is sent.
        if (repeat_ && single_)
            next = place;
        else if ((*playlist)->GetPosition() + 1 < (*playlist)->GetCount() || repeat_)
            next = (*playlist)->GetNextIndex();
        if (next >= 0 && next < context_.queue.Count()) {
            AppendField(out, "nextsong", next);
            AppendField(out, "nextsongid", context_.queue.IdAt(next));
        }
    }
    if (state != 0 && place >= 0) {
        TrackInfo track;
        context_.queue.GetTrack(place, &track);
        const double duration = TrackDurationSeconds(track);
        // A negative value from the follower is shown as the start of the song.
        const std::int64_t elapsed = std::max(snapshot.elapsed, 0);
        // Whole seconds on both sides: 61 elapsed of 245.8 is sent as "61:245". The fields after
        // it pass their values through SecondsText.
        AppendField(out, "time",
                    std::to_string(elapsed) + ":" +
                        std::to_string(static_cast<std::int64_t>(std::floor(duration))));
        AppendField(out, "elapsed", SecondsText(static_cast<double>(elapsed)));
        AppendField(out, "duration", SecondsText(duration));
        const std::string format = AudioFormatText(track);
        if (!format.empty())
            AppendField(out, "audio", format);
    }
}

bool CServeCommands::Info(const CommandInfo& command, const std::vector<std::string>& words,
                          CClientSession& session, std::string& out, CommandError* error)
{
    switch (command.id) {
        case Cmd::kStatus:
            Status(out);
            return true;
        case Cmd::kCurrentSong:
            SongAt(CurrentPlace(), out);
            return true;
        case Cmd::kStats: {
            // Measured on the steady clock, so setting the system time does not change the uptime.
            const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - started_);
            AppendField(out, "artists", context_.index.Distinct(Tag::kArtist));
            AppendField(out, "albums", context_.index.Distinct(Tag::kAlbum));
            AppendField(out, "songs", context_.index.Songs());
            AppendField(out, "uptime", static_cast<std::int64_t>(uptime.count()));
            AppendField(out, "db_playtime", context_.index.TotalSeconds());
            // Left out as long as the index reports no time of an update.
            if (const std::int64_t updated = context_.index.Updated(); updated > 0)
                AppendField(out, "db_update", updated);
            return true;
        }
        case Cmd::kClearError:
            // The error is part of the status, so clients waiting for player events are told that
            // it is gone.
            error_.clear();
            context_.notify(kIdlePlayer);
            return true;
        case Cmd::kPing:
            return true;
        case Cmd::kClose:
            // The session sees the mark after this returns and leaves out the OK.
            session.SetClosing();
            return true;
        case Cmd::kPassword:
            // Without a configured password nothing matches, not even an empty word. Success opens
            // this session alone, and other clients still have to give the password.
            if (context_.password.empty() || words[1] != context_.password)
                return Fail(error, Ack::kPassword, "incorrect password");
            session.Authorize();
            return true;
        case Cmd::kCommands:
        case Cmd::kNotCommands: {
            // What this client may use now, or what it may not before the password.
            const bool allowed = command.id == Cmd::kCommands;
            for (const CommandInfo& c : CommandTable()) {
                // Before the password, commands lists the open ones and notcommands the others.
                // Afterwards commands lists the whole table and notcommands nothing.
                if ((session.Authorized() || c.open) == allowed)
                    AppendField(out, "command", c.name);
            }
            // The session handles these three words itself, so they are added to the table's names
            // here.
            if (allowed) {
                for (const char* name :
                     {"command_list_begin", "command_list_ok_begin", "command_list_end"})
                    AppendField(out, "command", name);
            }
            return true;
        }
        case Cmd::kTagTypes:
            if (words.size() == 1) {
                for (const char* tag : kTagTypes)
                    AppendField(out, "tagtype", tag);
                return true;
            }
            // Every reply carries the tags it knows; the client's choice changes nothing.
            if (words[1] == "all" || words[1] == "clear" || words[1] == "enable" ||
                words[1] == "disable" || words[1] == "reset")
                return true;
            return Fail(error, Ack::kArgument, "Unknown sub command");
        case Cmd::kOutputs:
            // There is one fixed output, always number 0 and enabled, named after the device in
            // use.
            AppendField(out, "outputid", 0);
            AppendField(out, "outputname", Utf16ToUtf8(context_.device));
            AppendField(out, "plugin", "velmar");
            AppendField(out, "outputenabled", 1);
            return true;
        case Cmd::kDecoders: {
            // The player's own readers, then each reader plug-in with its extensions.
            AppendField(out, "plugin", "builtin");
            for (const char* suffix : {"wav", "mp3", "cue"}) {
                // The toolkit is asked about a made-up name such as x.wav, so a suffix is listed
                // only if the toolkit accepts it.
                if (TkIsSupportedFile(u"x." + Utf8ToUtf16(suffix)) != 0)
                    AppendField(out, "suffix", suffix);
            }
            std::unique_ptr<std::vector<PluginEntryInfo>> plugins;
            if (TkEnumeratePlugins(&plugins) == kTkOk && plugins) {
                for (const PluginEntryInfo& plugin : *plugins) {
                    AppendField(out, "plugin", Utf16ToUtf8(plugin.name));
                    std::string word;
                    // Splits the extension text at commas, blanks and tabs. The blank added at the
                    // end closes the last word: "OGG, ape" gives ogg at the comma, nothing at the
                    // first blank and ape at the last one.
                    for (char c : Utf16ToUtf8(plugin.extensions) + " ") {
                        if (c == ',' || c == ' ' || c == '\t') {
                            if (!word.empty())
                                AppendField(out, "suffix", word);
                            word.clear();
                        } else {
                            // Only A to Z are lowered, so the other bytes of UTF-8 text pass
                            // unchanged.
                            word += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                        }
                    }
                }
            }
            return true;
        }
        case Cmd::kUrlHandlers:
            if (session.Local())
                AppendField(out, "handler", "file://");
            return true;
        default:
            // Reached by a command that is in the table but has no case in Run or here.
            return Fail(error, Ack::kUnknown, "unknown command \"" + words[0] + "\"");
    }
}

}  // namespace velmar::serve
