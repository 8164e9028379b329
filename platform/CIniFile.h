#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// An INI file with the private-profile rules of the system the settings
// come from: "[Section]" lines and "key=value" lines, names compared without
// regard to ASCII case, blanks around names and values ignored, the first of
// duplicate sections or keys the one that counts. Every line the program does
// not know (comments, unknown keys and sections, lines without "=") is kept
// as it was when the file is written again. Text is UTF-8 on disk and UTF-16
// in the calls. Pure data: no threads, no locks.
class CIniFile {
public:
    // Files above this size are not read (and therefore never rewritten).
    static constexpr std::size_t kMaxFileBytes = 64u << 20;
    // The read buffer of the string read, in UTF-16 units with the terminator.
    static constexpr std::size_t kStringBufferUnits = 4096;

    enum class LoadResult {
        kLoaded,
        kMissing,     // no such file: empty, may be created
        kUnreadable,  // exists but cannot be read (a folder, no permission, too large)
    };

    void Parse(std::string_view text);
    LoadResult Load(const std::filesystem::path& path);
    std::string Serialize() const;
    // Atomic replacement (temporary file, fsync, rename, fsync of the folder).
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

    // The raw value text, or nothing when the section or key is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // Replaces the first such key, or adds it to its section (made if missing).
    // A value is written up to its first line break, which the format cannot hold.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The private-profile calls. Missing keys give the default; a string comes
    // back cut to kStringBufferUnits - 1 units; a value that is not UTF-8 reads
    // as missing; an integer is read as optional sign and decimal digits
    // (following text ignored), and a value without digits or beyond 32 bits
    // reads as the default.
    std::u16string GetProfileString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view defaultValue) const;
    std::int32_t GetProfileInt(std::u16string_view section, std::u16string_view key,
                               std::int32_t defaultValue) const;
    // Integers as "%d".
    void WriteProfileString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view value);
    void WriteProfileInt(std::u16string_view section, std::u16string_view key, std::int32_t value);

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // Index of the first section line of that name, or npos.
    std::size_t FindSection(std::string_view section) const;
    // Index of the first key line of that name in the section starting at
    // sectionLine, or npos.
    std::size_t FindKey(std::size_t sectionLine, std::string_view key) const;

    std::vector<std::string> lines_;
    bool finalNewline_ = true;
};

// Parses a decimal integer as the profile read does; nothing when it has no
// digits or does not fit in 32 bits.
std::optional<std::int32_t> ParseProfileInt(std::string_view text);

}  // namespace velmar
