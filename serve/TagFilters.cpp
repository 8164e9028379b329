/*
 * Parses the words after a search command into a flat list of tag filters. ParseFilters walks the
 * words and hands each one that begins with a parenthesis to ExpressionReader, while the others
 * are taken as pairs of tag and value. Both ways resolve names through TagOf and the same table,
 * so an unknown tag stops the parse with an error.
 */
#include "serve/TagFilters.h"

#include <array>
#include <cctype>

namespace velmar::serve {
namespace {

struct Named {
    std::string_view name;
    Tag tag;
};

// The order matters to TagName, which returns the first name for a tag: Artist has to stay ahead
// of AlbumArtist, since both map to kArtist.
constexpr std::array<Named, 7> kTags = {{
    {"Artist", Tag::kArtist},
    {"AlbumArtist", Tag::kArtist},
    {"Album", Tag::kAlbum},
    {"Title", Tag::kTitle},
    {"Track", Tag::kTrack},
    {"file", Tag::kFile},
    {"any", Tag::kAny},
}};

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, so bytes above 127 must pass through unsigned
        // char first.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A recursive reader with one position, at_, that only moves forward. It keeps a view of the text,
// which must outlive it. AND is the only joiner, so nested groups need no tree and their filters
// are simply appended in reading order.
class ExpressionReader {
public:
    ExpressionReader(std::string_view text, bool foldCase) : text_(text), foldCase_(foldCase) {}

    bool Read(std::vector<TagFilter>* filters, std::string* error)
    {
        if (!ReadGroup(filters, error, 0))
            return false;
        Blanks();
        if (at_ != text_.size())
            return Fail(error, "text after the expression");
        return true;
    }

private:
    // Bounds the recursion, and with it the stack that a long run of opening parentheses can use.
    // The outermost group has depth 0.
    static constexpr int kMaxDepth = 16;

    bool Fail(std::string* error, const char* what)
    {
        *error = what;
        return false;
    }
    void Blanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }
    bool Take(char c)
    {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // May return an empty word, which then fails as a tag or operator. Since '=' does not end a
    // word, a blank is needed between tag and operator: "Artist==" is read as one unknown tag.
    std::string_view Word()
    {
        Blanks();
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\t' && text_[at_] != '(' &&
               text_[at_] != ')' && text_[at_] != '"' && text_[at_] != '\'')
            ++at_;
        return text_.substr(start, at_ - start);
    }
    bool Quoted(std::string* value)
    {
        Blanks();
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
            return false;
        const char quote = text_[at_++];
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == quote)
                return true;
            // A backslash makes the next character literal, so 'it\'s' yields it's. A backslash at
            // the very end leaves the value unclosed and fails.
            if (c == '\\') {
                if (at_ == text_.size())
                    return false;
                c = text_[at_++];
            }
            *value += c;
        }
        return false;
    }
    // "(" then either groups joined by AND, or TAG OP VALUE; then ")".
    bool ReadGroup(std::vector<TagFilter>* filters, std::string* error, int depth)
    {
        if (depth > kMaxDepth)
            return Fail(error, "the expression is nested too deep");
        if (!Take('('))
            return Fail(error, "'(' expected");
        Blanks();
        // Only peeks, because the nested call takes that parenthesis itself. For ((Artist == 'A')
        // AND (Album == 'B')) the outer call loops twice, each inner call adds one filter, and the
        // last ')' closes the outer group.
        if (at_ < text_.size() && text_[at_] == '(') {
            for (;;) {
                if (!ReadGroup(filters, error, depth + 1))
                    return false;
                if (Take(')'))
                    return true;
                if (Word() != "AND")
                    return Fail(error, "AND or ')' expected");
            }
        }
        const std::optional<Tag> tag = TagOf(Word());
        if (!tag)
            return Fail(error, "unknown tag in the expression");
        TagFilter filter;
        filter.tag = *tag;
        filter.foldCase = foldCase_;
        const std::string_view op = Word();
        if (op == "==")
            filter.op = TagFilter::Op::kEqual;
        else if (op == "!=")
            filter.op = TagFilter::Op::kNotEqual;
        else if (op == "contains")
            filter.op = TagFilter::Op::kContains;
        else
            return Fail(error, "unknown operator in the expression");
        if (!Quoted(&filter.value))
            return Fail(error, "a quoted value expected");
        if (!Take(')'))
            return Fail(error, "')' expected");
        // Added only once its closing parenthesis was seen. Filters from earlier groups stay in
        // the list when a later group fails, so callers must heed the result.
        filters->push_back(std::move(filter));
        return true;
    }
    std::string_view text_;
    bool foldCase_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<Tag> TagOf(std::string_view name)
{
    for (const Named& named : kTags) {
        if (SameNoCase(named.name, name))
            return named.tag;
    }
    return std::nullopt;
}

std::string_view TagName(Tag tag)
{
    for (const Named& named : kTags) {
        if (named.tag == tag)
            return named.name;
    }
    return "any";
}

bool ParseExpression(std::string_view text, bool foldCase, std::vector<TagFilter>* filters,
                     std::string* error)
{
    return ExpressionReader(text, foldCase).Read(filters, error);
}

// With foldCase off, the words Artist, X, sort, Title give one kEqual filter and leave "sort
// Title" in rest. On an error the filters read so far are still in the result, so error has to be
// checked first.
FilterParse ParseFilters(const std::vector<std::string>& words, bool foldCase)
{
    FilterParse parse;
    std::size_t i = 0;
    while (i < words.size()) {
        const std::string& word = words[i];
        // Tested only where a tag may stand: in "Title sort" the second word is consumed as a
        // value and never gets here.
        if (word == "sort" || word == "window" || word == "group") {
            parse.rest.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
            break;
        }
        if (!word.empty() && word[0] == '(') {
            if (!ParseExpression(word, foldCase, &parse.filters, &parse.error))
                return parse;
            ++i;
            continue;
        }
        const std::optional<Tag> tag = TagOf(word);
        if (!tag) {
            parse.error = "Unknown filter type: " + word;
            return parse;
        }
        if (i + 1 >= words.size()) {
            parse.error = "a value is missing after " + word;
            return parse;
        }
        TagFilter filter;
        filter.tag = *tag;
        // Only the pair form changes its operator with foldCase; an expression names its own and
        // takes just the case folding.
        filter.op = foldCase ? TagFilter::Op::kContains : TagFilter::Op::kEqual;
        filter.foldCase = foldCase;
        filter.value = words[i + 1];
        parse.filters.push_back(std::move(filter));
        i += 2;
    }
    return parse;
}

}  // namespace velmar::serve
