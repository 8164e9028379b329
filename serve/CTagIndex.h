#pragma once

// The tag index of the music folder in SQLite: one row per playable file
// with its modification time and the tags the readers give, kept in the data
// folder so that searches work at once after a restart. Queries are built
// from the filters' known tags only; every value is bound, never spliced.
// Network thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "serve/TagFilters.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmar::serve {

struct SongRecord {
    std::string uri;
    std::int64_t mtime = 0;
    std::string artist;
    std::string album;
    std::string title;
    std::int64_t track = 0;
    double seconds = 0;
    std::string format;
};

class CTagIndex {
public:
    CTagIndex() = default;
    ~CTagIndex();
    CTagIndex(const CTagIndex&) = delete;
    CTagIndex& operator=(const CTagIndex&) = delete;

    // Opens or makes the file; an index made for another music folder is
    // emptied. False with the reason (then every query answers nothing).
    bool Open(const std::filesystem::path& file, const std::string& musicRoot, std::string* error);
    bool IsOpen() const { return db_ != nullptr; }

    // One walk: rows touched by Keep or Put survive EndWalk, the rest go.
    void BeginWalk();
    // The row is current (same modification time): kept; false when it must be read.
    bool Keep(const std::string& uri, std::int64_t mtime);
    void Put(const SongRecord& song);
    void EndWalk();

    // In file-name order, or by a tag (then by file name); descending reverses it.
    std::vector<SongRecord> Find(const std::vector<TagFilter>& filters, std::size_t limit,
                                 Tag order = Tag::kFile, bool descending = false);
    // The distinct values of a tag among the songs the filters pass.
    std::vector<std::string> Values(Tag tag, const std::vector<TagFilter>& filters,
                                    std::size_t limit);
    std::int64_t Songs();
    // Whole seconds of every song together.
    std::int64_t TotalSeconds();
    // When the last walk ended (seconds since 1970), 0 before the first.
    std::int64_t Updated();
    std::int64_t Distinct(Tag tag);

private:
    bool Exec(const char* sql);
    std::string Where(const std::vector<TagFilter>& filters) const;
    void Bind(sqlite3_stmt* statement, const std::vector<TagFilter>& filters, int first) const;

    sqlite3* db_ = nullptr;
    std::int64_t walk_ = 0;
    bool inWalk_ = false;
    int written_ = 0;
};

}  // namespace velmar::serve
