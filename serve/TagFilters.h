#pragma once

// The song filters of find, search, list and their kin: the old form of
// TAG VALUE pairs and the filter expressions "(TAG == 'VALUE')",
// "(TAG != ...)", "(TAG contains ...)" joined by AND. Tags are checked
// against the ones the index keeps, so only known column names ever reach a
// query. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::serve {

// The tags the index keeps, as the protocol names them ("Artist").
enum class Tag { kArtist, kAlbum, kTitle, kTrack, kFile, kAny };

// nullopt for a tag the index does not keep; letter case is free.
std::optional<Tag> TagOf(std::string_view name);
std::string_view TagName(Tag tag);

struct TagFilter {
    enum class Op { kEqual, kNotEqual, kContains };
    Tag tag = Tag::kAny;
    Op op = Op::kEqual;
    bool foldCase = false;  // search: letter case does not count
    std::string value;
};

struct FilterParse {
    std::vector<TagFilter> filters;
    std::string error;  // empty when the words were understood
    // What followed the filters: "sort TAG" and "window A:B" are left to the caller.
    std::vector<std::string> rest;
};

// words: the arguments after the command name. foldCase: search's way.
FilterParse ParseFilters(const std::vector<std::string>& words, bool foldCase);

// Parses one expression; false with a reason.
bool ParseExpression(std::string_view text, bool foldCase, std::vector<TagFilter>* filters,
                     std::string* error);

}  // namespace velmar::serve
