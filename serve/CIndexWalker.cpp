/*
 * Fills the tag index from the music folder in small steps. Start opens a walk in the index and
 * puts the root on a stack; each Step visits entries of the folder read last and takes the next
 * folder when they run out. Visit keeps a record that is still current and reads other playable
 * files anew. The caller has to repeat Step until it returns true, which is when the index is told
 * that the walk has ended.
 */
#include "serve/CIndexWalker.h"

#include <sys/stat.h>

#include <system_error>

#include "serve/CMusicFolder.h"
#include "serve/CTagIndex.h"
#include "serve/ServeLimits.h"

namespace velmar::serve {

namespace fs = std::filesystem;

CIndexWalker::CIndexWalker(const CMusicFolder& music, CTagIndex& index, Playable playable,
                           Reader reader)
    : music_(music), index_(index), playable_(std::move(playable)), reader_(std::move(reader))
{
}

void CIndexWalker::Start()
{
    // A walk under way begins again from the top in the same generation, so
    // the rows it has not reached yet are not taken as gone.
    if (!running_)
        index_.BeginWalk();
    folders_ = {music_.Root()};
    entries_.clear();
    next_ = 0;
    walked_ = 0;
    read_ = 0;
    running_ = true;
}

void CIndexWalker::Visit(const fs::directory_entry& entry)
{
    std::error_code ec;
    const fs::path real = fs::canonical(entry.path(), ec);
    if (ec || !music_.Inside(real))
        return;
    // The real path decides what an entry is and whether it is inside, while the path as found is
    // kept for walking and naming.
    if (fs::is_directory(real, ec)) {
        // Links to folders are not followed, so no loop can form.
        if (!entry.is_symlink(ec))
            folders_.push_back(entry.path());
        return;
    }
    if (!playable_(real))
        return;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0)
        return;
    const std::string uri = music_.UriOf(entry.path());
    if (index_.Keep(uri, st.st_mtime))
        return;
    SongRecord song;
    song.uri = uri;
    song.mtime = st.st_mtime;
    if (reader_(real, &song)) {
        index_.Put(song);
        ++read_;
    }
}

bool CIndexWalker::Step(std::size_t entries)
{
    if (!running_)
        return false;
    for (std::size_t done = 0; done < entries; ++done) {
        if (next_ < entries_.size()) {
            Visit(entries_[next_++]);
            continue;
        }
        if (folders_.empty() || walked_ > kMaxWalkEntries) {
            index_.EndWalk();
            running_ = false;
            return true;
        }
        // Reading a folder uses up one unit of the step: Step(10) on a fresh walk reads the root
        // and then visits up to nine of its entries.
        const fs::path folder = folders_.back();
        folders_.pop_back();
        entries_.clear();
        next_ = 0;
        std::error_code ec;
        // With the error_code forms an unreadable folder ends this loop instead of throwing, and
        // the walk goes on with the next folder.
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] != '.')
                entries_.push_back(*it);
            if (++walked_ > kMaxWalkEntries)
                break;
        }
    }
    return false;
}

}  // namespace velmar::serve
