/*
 * Keeps an INI file as a list of text lines and edits single lines in place, so that comments,
 * blank lines and order survive a load and save. Parse splits the text into lines_ and
 * finalNewline_, and Serialize joins them again. Lookups scan the lines afresh, FindSection first
 * and then FindKey, so there is no index to keep in step. Find and Set work in UTF-8, and the
 * profile functions wrap them for UTF-16 callers. Set changes memory only; Save puts the result on
 * disk.
 */
#include "platform/CIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/CAtomicFile.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c)
{
    // Folds ASCII letters only, independent of the locale; bytes of other UTF-8 characters must
    // match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// A UTF-8 byte-order mark at the start of the file is not part of the first line's text.
std::string_view WithoutBom(std::string_view line)
{
    if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    return line;
}

// The name of a section line, or nothing.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(WithoutBom(line));
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == npos)
        return std::nullopt;
    // Text after the bracket is ignored: "[ Audio ] x" names the section "Audio".
    return Trim(line.substr(1, close - 1));
}

// Both views point into the line that was split, so they are valid only while that line is
// unchanged.
struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> SplitKeyLine(std::string_view line)
{
    line = Trim(WithoutBom(line));
    // Only a semicolon marks a comment here: "#a=1" is a key line with the key "#a".
    if (line.empty() || line.front() == ';' || line.front() == '[')
        return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == npos)
        return std::nullopt;
    // The first equals sign divides the line, so "a = b=c" gives the key "a" and the value "b=c".
    KeyLine kl{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
    // Quotes around a whole value are not part of it.
    if (kl.value.size() >= 2 && (kl.value.front() == '"' || kl.value.front() == '\'') &&
        kl.value.back() == kl.value.front()) {
        // One pair is removed, and blanks inside it stay. The size test above keeps a lone quote
        // from counting as both ends.
        kl.value.remove_prefix(1);
        kl.value.remove_suffix(1);
    }
    return kl;
}

std::string OneLine(std::string_view value)
{
    // A line break inside a value would start a new line in the file, so the value ends there:
    // "a\n[b]" is stored as "a".
    const std::size_t brk = value.find_first_of("\r\n");
    return std::string(brk == npos ? value : value.substr(0, brk));
}

}  // namespace

// Reads a leading decimal number and ignores what follows: " -12abc" gives -12. Text without a
// digit after the optional sign, or a number outside 32 bits, gives nothing.
std::optional<std::int32_t> ParseProfileInt(std::string_view text)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        // Stops long digit strings before the 64-bit value can overflow. 2147483648 itself passes,
        // because it is valid after a minus sign; the range check below refuses it as a positive
        // number.
        if (value > std::int64_t{1} << 31)
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void CIniFile::Parse(std::string_view text)
{
    lines_.clear();
    finalNewline_ = true;
    if (text.empty())
        return;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // "a\nb" and "a\nb\n" both give two lines; only finalNewline_ tells them apart, false for
        // the first and true for the second.
        const bool last = end == npos;
        if (last)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Carriage returns are not kept, so a file with CRLF line ends is saved with plain
        // newlines.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines_.emplace_back(line);
        if (last)
            finalNewline_ = false;
        start = end + 1;
    }
}

CIniFile::LoadResult CIniFile::Load(const std::filesystem::path& path)
{
    // Cleared before the file is opened, so a failed load leaves no lines of an earlier file
    // behind.
    lines_.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that does not exist is told apart from one that exists but cannot be opened.
    if (fd < 0)
        return errno == ENOENT ? LoadResult::kMissing : LoadResult::kUnreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return LoadResult::kUnreadable;
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The limit is checked again while reading, because the file may grow after fstat. A
        // negative n is caught first, before the cast could turn it into a huge size.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
            ::close(fd);
            return LoadResult::kUnreadable;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    Parse(text);
    return LoadResult::kLoaded;
}

std::string CIniFile::Serialize() const
{
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        if (i + 1 < lines_.size() || finalNewline_)
            out += '\n';
    }
    return out;
}

bool CIniFile::Save(const std::filesystem::path& path, std::string* error) const
{
    return WriteFileAtomically(path, Serialize(), error);
}

// The first section of that name wins; a later one with the same name is not searched.
std::size_t CIniFile::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (name && SameName(*name, section))
            return i;
    }
    return npos;
}

std::size_t CIniFile::FindKey(std::size_t sectionLine, std::string_view key) const
{
    for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
        // The next section line ends the search, so the same key in another section is not found.
        if (SectionName(lines_[i]))
            break;
        const auto kl = SplitKeyLine(lines_[i]);
        if (kl && SameName(kl->key, key))
            return i;
    }
    return npos;
}

std::optional<std::string> CIniFile::Find(std::string_view section, std::string_view key) const
{
    const std::size_t s = FindSection(section);
    if (s == npos)
        return std::nullopt;
    const std::size_t k = FindKey(s, key);
    if (k == npos)
        return std::nullopt;
    // FindKey returns only lines that SplitKeyLine accepts, so the result holds a value here.
    return std::string(SplitKeyLine(lines_[k])->value);
}

void CIniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line(key);
    line += '=';
    line += OneLine(value);
    std::size_t s = FindSection(section);
    if (s == npos) {
        // The section is added at the end, and the flag gives the new last line its newline.
        if (!lines_.empty() && !finalNewline_)
            finalNewline_ = true;
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(line));
        return;
    }
    if (const std::size_t k = FindKey(s, key); k != npos) {
        // The line keeps the spelling of its key.
        std::string replaced(SplitKeyLine(lines_[k])->key);
        // The line is rebuilt, so blanks around the equals sign and quotes go: Vol = "3" set to 5
        // becomes Vol=5.
        replaced += '=';
        replaced += OneLine(value);
        lines_[k] = std::move(replaced);
        return;
    }
    // After the section's last key line, so blank lines and comments that
    // lead into the next section stay where they are.
    std::size_t insertAt = s + 1;
    // With the lines "[A]", "x=1", "", "; note", "[B]", a new key for A goes to index 2, right
    // below "x=1". In a section without keys it goes right below the section line.
    for (std::size_t i = s + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        if (SplitKeyLine(lines_[i]))
            insertAt = i + 1;
    }
    if (insertAt == lines_.size())
        finalNewline_ = true;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

std::u16string CIniFile::GetProfileString(std::u16string_view section, std::u16string_view key,
                                          std::u16string_view defaultValue) const
{
    std::u16string result(defaultValue);
    // The default stays when the key is missing or its bytes are not valid UTF-8. A key with an
    // empty value gives an empty string, not the default.
    if (const auto raw = Find(Utf16ToUtf8(section), Utf16ToUtf8(key)); raw && IsValidUtf8(*raw))
        result = Utf8ToUtf16(*raw);
    // The limit holds for the default as well as for a stored value.
    if (result.size() > kStringBufferUnits - 1)
        result.resize(kStringBufferUnits - 1);
    return result;
}

std::int32_t CIniFile::GetProfileInt(std::u16string_view section, std::u16string_view key,
                                     std::int32_t defaultValue) const
{
    const auto raw = Find(Utf16ToUtf8(section), Utf16ToUtf8(key));
    if (!raw)
        return defaultValue;
    // A value that is not a number gives the default, just as a missing key does.
    return ParseProfileInt(*raw).value_or(defaultValue);
}

void CIniFile::WriteProfileString(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view value)
{
    Set(Utf16ToUtf8(section), Utf16ToUtf8(key), Utf16ToUtf8(value));
}

void CIniFile::WriteProfileInt(std::u16string_view section, std::u16string_view key,
                               std::int32_t value)
{
    // The longest value, "-2147483648", takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    Set(Utf16ToUtf8(section), Utf16ToUtf8(key), text);
}

}  // namespace velmar
