/*
 * Turns tag filters into SQL over a songs table and keeps that table in step with the music folder
 * by stamping rows with a walk number. Open must succeed first; until then the handle is null,
 * statements fail to prepare and lookups come back empty or zero. A walk runs from BeginWalk
 * through a Keep or Put per file to EndWalk, which deletes the rows still carrying another number.
 * Lookups use the same connection, so during a walk they already see its uncommitted rows, and
 * also old rows that EndWalk has yet to remove.
 */
#include "serve/CTagIndex.h"

#include <sqlite3.h>

#include <ctime>

namespace velmar::serve {
namespace {

// Rows written between commits while a walk goes on, so an ended run keeps
// most of what it read.
constexpr int kCommitEvery = 500;

// The result is spliced into SQL as an expression, so it must stay a fixed string and never come
// from a client. Track is cast because filter values are bound as text: an equality test for "5"
// finds track 5, while "05" does not.
const char* Column(Tag tag)
{
    switch (tag) {
        case Tag::kArtist:
            return "artist";
        case Tag::kAlbum:
            return "album";
        case Tag::kTitle:
            return "title";
        case Tag::kTrack:
            return "CAST(track AS TEXT)";
        case Tag::kFile:
            return "uri";
        case Tag::kAny:
            break;
    }
    return "uri";
}

// Builds one comparison around a numbered placeholder, so the same bound value can appear in
// several tests. A case-folding contains filter on artist with parameter 2 gives
// "instr(lower(artist), lower(?2)) > 0". SQLite's built-in lower folds ASCII letters only, unless
// the library is built with its ICU extension.
std::string Test(const char* column, const TagFilter& filter, int parameter)
{
    const std::string p = "?" + std::to_string(parameter);
    const std::string c = filter.foldCase ? std::string("lower(") + column + ")" : column;
    const std::string v = filter.foldCase ? "lower(" + p + ")" : p;
    switch (filter.op) {
        case TagFilter::Op::kEqual:
            return c + " = " + v;
        case TagFilter::Op::kNotEqual:
            return c + " != " + v;
        case TagFilter::Op::kContains:
            return "instr(" + c + ", " + v + ") > 0";
    }
    // An operator outside the enum gives a condition that is false for every row.
    return "0";
}

// Owns one prepared statement for its scope. A null handle or failed prepare leaves s null, which
// callers test before reading rows; finalizing null does nothing. Binding counts parameters from
// 1, while reading counts columns from 0.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const std::string& sql)
    {
        if (db != nullptr)
            sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void Text(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
        // the step.
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Int(int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
    std::string Column(int i)
    {
        // The text is fetched before its byte count because the fetch may convert the value and so
        // change its length. SQL NULL becomes an empty string.
        const unsigned char* text = sqlite3_column_text(s, i);
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text),
                                             static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
};

}  // namespace

CTagIndex::~CTagIndex()
{
    if (db_ != nullptr) {
        // Closing with the transaction open would roll it back, so an unfinished walk keeps the
        // rows written since the last periodic commit.
        if (inWalk_)
            Exec("COMMIT");
        sqlite3_close(db_);
    }
}

bool CTagIndex::Exec(const char* sql)
{
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CTagIndex::Open(const std::filesystem::path& file, const std::string& musicRoot,
                     std::string* error)
{
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        *error = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        // SQLite usually hands back a handle even when opening fails. The message is therefore
        // copied first, then the handle is closed and nulled.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 1000);
    const bool made =
        Exec("PRAGMA journal_mode=WAL") &&
        Exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)") &&
        Exec(
            "CREATE TABLE IF NOT EXISTS songs(uri TEXT PRIMARY KEY, mtime INTEGER, artist TEXT, "
            "album TEXT, title TEXT, track INTEGER, seconds REAL, format TEXT, walk INTEGER)");
    if (!made) {
        *error = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    std::string root;
    {
        // The inner scope finalizes both reads before the table may be emptied below. The walk
        // number sits in a text column and is converted back on reading; with no row, walk_ stays
        // 0.
        Statement q(db_, "SELECT value FROM meta WHERE key = 'root'");
        if (q.s != nullptr && sqlite3_step(q.s) == SQLITE_ROW)
            root = q.Column(0);
        Statement w(db_, "SELECT value FROM meta WHERE key = 'walk'");
        if (w.s != nullptr && sqlite3_step(w.s) == SQLITE_ROW)
            walk_ = sqlite3_column_int64(w.s, 0);
    }
    if (root != musicRoot) {
        Exec("DELETE FROM songs");
        Statement set(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('root', ?1)");
        set.Text(1, musicRoot);
        sqlite3_step(set.s);
    }
    return true;
}

void CTagIndex::BeginWalk()
{
    if (db_ == nullptr || inWalk_)
        return;
    // If the stored number is 7, this walk stamps 8. Should BEGIN fail, inWalk_ stays false and
    // EndWalk deletes nothing.
    ++walk_;
    inWalk_ = Exec("BEGIN");
}

bool CTagIndex::Keep(const std::string& uri, std::int64_t mtime)
{
    Statement q(db_, "UPDATE songs SET walk = ?1 WHERE uri = ?2 AND mtime = ?3");
    if (q.s == nullptr)
        return false;
    q.Int(1, walk_);
    q.Text(2, uri);
    q.Int(3, mtime);
    // The change count is read only after a completed step, since otherwise it would belong to an
    // earlier statement. No matching row, whether the file is new or its time differs, gives 0 and
    // so false.
    return sqlite3_step(q.s) == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

void CTagIndex::Put(const SongRecord& song)
{
    Statement q(db_,
                "INSERT OR REPLACE INTO songs(uri, mtime, artist, album, title, track, seconds, "
                "format, walk) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (q.s == nullptr)
        return;
    q.Text(1, song.uri);
    q.Int(2, song.mtime);
    q.Text(3, song.artist);
    q.Text(4, song.album);
    q.Text(5, song.title);
    q.Int(6, song.track);
    sqlite3_bind_double(q.s, 7, song.seconds);
    q.Text(8, song.format);
    q.Int(9, walk_);
    sqlite3_step(q.s);
    // Only Put advances this count, and only inside a walk; rows merely restamped by Keep wait for
    // the next commit.
    if (inWalk_ && ++written_ % kCommitEvery == 0)
        Exec("COMMIT; BEGIN");
}

void CTagIndex::EndWalk()
{
    if (!inWalk_)
        return;
    // With walk_ at 8, a row still stamped 7 belongs to a file neither kept nor put this time. The
    // deletion, the new number and the end time share the final transaction, so they reach the
    // file together.
    Statement gone(db_, "DELETE FROM songs WHERE walk != ?1");
    gone.Int(1, walk_);
    sqlite3_step(gone.s);
    Statement set(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('walk', ?1)");
    set.Int(1, walk_);
    sqlite3_step(set.s);
    Statement when(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('updated', ?1)");
    when.Int(1, static_cast<std::int64_t>(std::time(nullptr)));
    sqlite3_step(when.s);
    Exec("COMMIT");
    inWalk_ = false;
}

// Starting from "1" keeps the clause valid without filters and lets each one begin with AND. Each
// filter takes exactly one parameter number, even when kAny repeats it across four columns, so
// Bind must walk the same list in the same order.
std::string CTagIndex::Where(const std::vector<TagFilter>& filters) const
{
    std::string where = "1";
    int parameter = 1;
    for (const TagFilter& filter : filters) {
        where += " AND ";
        if (filter.tag == Tag::kAny) {
            where += "(" + Test("artist", filter, parameter) + " OR " +
                     Test("album", filter, parameter) + " OR " + Test("title", filter, parameter) +
                     " OR " + Test("uri", filter, parameter) + ")";
        } else {
            where += "(" + Test(Column(filter.tag), filter, parameter) + ")";
        }
        ++parameter;
    }
    return where;
}

void CTagIndex::Bind(sqlite3_stmt* statement, const std::vector<TagFilter>& filters,
                     int first) const
{
    int parameter = first;
    for (const TagFilter& filter : filters) {
        sqlite3_bind_text(statement, parameter++, filter.value.data(),
                          static_cast<int>(filter.value.size()), SQLITE_TRANSIENT);
    }
}

// With two filters, their values are ?1 and ?2 and the limit is ?3. Descending applies to the
// chosen tag alone; ties still go by ascending uri.
std::vector<SongRecord> CTagIndex::Find(const std::vector<TagFilter>& filters, std::size_t limit,
                                        Tag order, bool descending)
{
    std::vector<SongRecord> songs;
    const auto n = static_cast<int>(filters.size());
    const std::string direction = descending ? " DESC" : "";
    // The track sorts as a number; every column name comes from the fixed list.
    const std::string by = order == Tag::kTrack ? "track" + direction + ", uri"
                           : order == Tag::kFile || order == Tag::kAny
                               ? "uri" + direction
                               : std::string(Column(order)) + direction + ", uri";
    Statement q(db_,
                "SELECT uri, mtime, artist, album, title, track, seconds, format FROM songs "
                "WHERE " +
                    Where(filters) + " ORDER BY " + by + " LIMIT ?" + std::to_string(n + 1));
    if (q.s == nullptr)
        return songs;
    Bind(q.s, filters, 1);
    // SQLite treats a negative LIMIT as no limit, so the largest size_t, which converts to -1,
    // returns every match.
    q.Int(n + 1, static_cast<std::int64_t>(limit));
    while (sqlite3_step(q.s) == SQLITE_ROW) {
        SongRecord song;
        song.uri = q.Column(0);
        song.mtime = sqlite3_column_int64(q.s, 1);
        song.artist = q.Column(2);
        song.album = q.Column(3);
        song.title = q.Column(4);
        song.track = sqlite3_column_int64(q.s, 5);
        song.seconds = sqlite3_column_double(q.s, 6);
        song.format = q.Column(7);
        songs.push_back(std::move(song));
    }
    return songs;
}

std::vector<std::string> CTagIndex::Values(Tag tag, const std::vector<TagFilter>& filters,
                                           std::size_t limit)
{
    std::vector<std::string> values;
    const auto n = static_cast<int>(filters.size());
    const std::string column = tag == Tag::kTrack ? "CAST(track AS TEXT)" : Column(tag);
    // Songs without a track number hold 0, which would read as the text "0", so they are excluded
    // by number. Tracks are ordered as text here, giving 1, 10, 2.
    const std::string empty = tag == Tag::kTrack ? "track > 0" : column + " != ''";
    Statement q(db_, "SELECT DISTINCT " + column + " FROM songs WHERE " + Where(filters) + " AND " +
                         empty + " ORDER BY " + column + " LIMIT ?" + std::to_string(n + 1));
    if (q.s == nullptr)
        return values;
    Bind(q.s, filters, 1);
    q.Int(n + 1, static_cast<std::int64_t>(limit));
    while (sqlite3_step(q.s) == SQLITE_ROW)
        values.push_back(q.Column(0));
    return values;
}

std::int64_t CTagIndex::Updated()
{
    Statement q(db_, "SELECT value FROM meta WHERE key = 'updated'");
    return q.s != nullptr && sqlite3_step(q.s) == SQLITE_ROW ? sqlite3_column_int64(q.s, 0) : 0;
}

std::int64_t CTagIndex::TotalSeconds()
{
    // TOTAL gives 0.0 for an empty table, where SUM would give NULL. The cast comes after the
    // addition: two songs of 1.6 seconds make 3, not 2.
    Statement q(db_, "SELECT CAST(TOTAL(seconds) AS INTEGER) FROM songs");
    return q.s != nullptr && sqlite3_step(q.s) == SQLITE_ROW ? sqlite3_column_int64(q.s, 0) : 0;
}

std::int64_t CTagIndex::Songs()
{
    Statement q(db_, "SELECT COUNT(*) FROM songs");
    return q.s != nullptr && sqlite3_step(q.s) == SQLITE_ROW ? sqlite3_column_int64(q.s, 0) : 0;
}

// Comparison is by exact bytes, so "Abba" and "ABBA" count as two artists.
std::int64_t CTagIndex::Distinct(Tag tag)
{
    const std::string column = Column(tag);
    Statement q(db_, "SELECT COUNT(DISTINCT " + column + ") FROM songs WHERE " + column + " != ''");
    return q.s != nullptr && sqlite3_step(q.s) == SQLITE_ROW ? sqlite3_column_int64(q.s, 0) : 0;
}

}  // namespace velmar::serve
