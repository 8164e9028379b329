/*
 * Remembers which plug-in module serves which extensions, so that the answer can be had without
 * loading modules. A stored text goes through ParsePluginIndex, its modules are compared by
 * IndexMatches with a fresh ScanPluginFolder, and only after a match does IndexedModuleFor give an
 * answer that holds for the folder. Name order is shared by all of these steps. A scan fills in
 * name and identity only; usable and extensions must be set by the caller before FormatPluginIndex
 * writes them.
 */
#include "sources/PluginIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/AppFolders.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "sources/CPluginCtrl.h"

namespace velmar {
namespace {

// Change this line whenever the field layout changes, so that ParsePluginIndex refuses texts
// written in the former layout.
constexpr std::string_view kFirstLine = "velmar plug-in index 1";

// The whole text must be one number in range: "12x" stops before its end and fails, as do an empty
// text and a minus sign for an unsigned type.
template <class T>
bool ReadNumber(std::string_view text, T* value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

// Empty fields are kept, so a module with no extensions still yields its last field. The views
// point into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos;
         tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Leaves out usable and extensions, because a fresh scan does not know them and would never match
// otherwise.
bool SameFile(const PluginIndexModule& a, const PluginIndexModule& b)
{
    return a.name == b.name && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

std::int64_t Nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

std::optional<std::vector<PluginIndexModule>> ScanPluginFolder(const std::filesystem::path& folder)
{
    std::vector<PluginIndexModule> modules;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return std::nullopt;
        const std::string name = it->path().filename().string();
        struct stat st {};
        // stat follows symbolic links, so a link to a module counts with its target's identity. An
        // entry that cannot be examined is skipped and does not fail the scan.
        if (!IsPluginFileName(name) || ::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        PluginIndexModule module;
        module.name = name;
        module.device = st.st_dev;
        module.inode = st.st_ino;
        module.size = static_cast<std::uint64_t>(st.st_size);
        module.modifiedNs = Nanoseconds(st.st_mtim);
        module.changedNs = Nanoseconds(st.st_ctim);
        modules.push_back(std::move(module));
    }
    // Directory order is arbitrary on Linux: a sorted order makes "the later one wins" predictable.
    std::sort(
        modules.begin(), modules.end(),
        [](const PluginIndexModule& a, const PluginIndexModule& b) { return a.name < b.name; });
    return modules;
}

bool IndexMatches(const PluginIndex& index, const std::filesystem::path& folder,
                  const std::vector<PluginIndexModule>& now)
{
    // Both lists are compared position by position, which works because each is in name order; a
    // differing length is a mismatch too. The folder is compared as text, so another spelling of
    // the same path does not match.
    return index.folder == folder.string() &&
           std::equal(index.modules.begin(), index.modules.end(), now.begin(), now.end(), SameFile);
}

std::optional<std::string> IndexedModuleFor(const PluginIndex& index, std::u16string_view extension)
{
    std::vector<const PluginIndexModule*> table;
    for (const PluginIndexModule& module : index.modules) {
        if (!module.usable)
            continue;
        const std::size_t at = SameExtensionsAt(
            table, module.extensions, [](const PluginIndexModule* m) { return m->extensions; });
        // The later module takes over the earlier one's position instead of moving to the end.
        // With modules A, B, C where C repeats A's extension text, the table becomes C, B, and an
        // extension listed by both goes to C.
        if (at < table.size())
            table[at] = &module;
        else
            table.push_back(&module);
    }
    for (const PluginIndexModule* module : table) {
        if (ListHoldsExtension(module->extensions, extension))
            return module->name;
    }
    return std::nullopt;
}

std::string FormatPluginIndex(const PluginIndex& index)
{
    std::string text(kFirstLine);
    text += '\n';
    text += index.folder;
    text += '\n';
    for (const PluginIndexModule& m : index.modules) {
        // Field order must stay in step with the positions f[0] to f[7] in ParsePluginIndex.
        text += m.name + '\t' + std::to_string(m.device) + '\t' + std::to_string(m.inode) + '\t' +
                std::to_string(m.size) + '\t' + std::to_string(m.modifiedNs) + '\t' +
                std::to_string(m.changedNs) + '\t' + (m.usable ? "1" : "0") + '\t' +
                Utf16ToUtf8(m.extensions) + '\n';
    }
    return text;
}

std::optional<PluginIndex> ParsePluginIndex(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Only lines closed by a line end are collected. For "a\nb" start stops at 2 while the size is
    // 3, which is how the check below notices the cut.
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;
         nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // A text cut short (no last line end) is not an index.
    if (start != text.size() || lines.size() < 2 || lines[0] != kFirstLine || lines[1].empty())
        return std::nullopt;
    // A header and folder with no module lines is a valid index of an empty folder.
    PluginIndex index;
    index.folder = std::string(lines[1]);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = SplitTabs(lines[i]);
        PluginIndexModule m;
        // One bad line rejects the whole index, since a partial list could name the wrong module
        // for an extension.
        if (f.size() != 8 || !IsPluginFileName(f[0]) || !ReadNumber(f[1], &m.device) ||
            !ReadNumber(f[2], &m.inode) || !ReadNumber(f[3], &m.size) ||
            !ReadNumber(f[4], &m.modifiedNs) || !ReadNumber(f[5], &m.changedNs) ||
            (f[6] != "0" && f[6] != "1") || !IsValidUtf8(f[7]))
            return std::nullopt;
        m.name = std::string(f[0]);
        m.usable = f[6] == "1";
        m.extensions = Utf8ToUtf16(f[7]);
        // Names must rise strictly, which refuses duplicates as well as disorder; IndexMatches and
        // the "later one wins" rule depend on it.
        if (!index.modules.empty() && !(index.modules.back().name < m.name))
            return std::nullopt;
        index.modules.push_back(std::move(m));
    }
    return index;
}

std::filesystem::path PluginIndexPath()
{
    return CacheFolder() / "plugin-index";
}

}  // namespace velmar
