#pragma once

// Walks the music folder into the tag index a few files at a time, so the
// network thread (which alone may use the toolkit's readers) stays
// responsive while a large folder is read. Files whose modification time the
// index already has are not read again. Network thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmar::serve {

class CMusicFolder;
class CTagIndex;
struct SongRecord;

class CIndexWalker {
public:
    using Playable = std::function<bool(const std::filesystem::path& real)>;
    // Fills the song's tags from the file; false when it cannot be read.
    using Reader = std::function<bool(const std::filesystem::path& real, SongRecord* song)>;

    CIndexWalker(const CMusicFolder& music, CTagIndex& index, Playable playable, Reader reader);

    // Begins a walk, or begins again when one is under way.
    void Start();
    bool Running() const { return running_; }
    // Looks at up to `entries` folder entries; true when the walk ended in this step.
    bool Step(std::size_t entries);
    std::size_t Read() const { return read_; }

private:
    void Visit(const std::filesystem::directory_entry& entry);

    const CMusicFolder& music_;
    CTagIndex& index_;
    Playable playable_;
    Reader reader_;
    bool running_ = false;
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::directory_entry> entries_;
    std::size_t next_ = 0;
    std::size_t walked_ = 0;
    std::size_t read_ = 0;
};

}  // namespace velmar::serve
