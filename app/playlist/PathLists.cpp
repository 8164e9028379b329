#include "app/playlist/PathLists.h"

#include <dirent.h>

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/TextConvert.h"
#include "toolkit/FolderScan.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/Toolkit.h"

namespace velmar {

std::vector<std::u16string> FolderTracks(const QString& folder)
{
    // The engine's walk: linked folders once each, our own playlists only
    // where no track is, folders and files it cannot read reported.
    return TkScanFolderReported(folder.toStdU16String());
}

std::vector<std::u16string> ExpandFolders(const QStringList& paths)
{
    std::vector<std::u16string> out;
    for (const QString& path : paths) {
        if (IsFolder(path)) {
            std::vector<std::u16string> found = FolderTracks(path);
            // Nothing to play: the toolkit reports the folder as it is,
            // unless the walk has already said that it cannot be read.
            if (found.empty() && CanReadFolder(path))
                found.push_back(path.toStdU16String());
            out.insert(out.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
        } else {
            out.push_back(path.toStdU16String());
        }
    }
    return out;
}

std::vector<std::vector<std::u16string>> OrderKeepingRuns(const std::vector<std::u16string>& paths)
{
    std::vector<std::vector<std::u16string>> runs;
    for (const std::u16string& path : paths) {
        // A path that sorts before the run's last one starts a new run; equal
        // ones keep their place in the toolkit's stable sort.
        if (runs.empty() || NaturalLess(path, runs.back().back()))
            runs.emplace_back();
        runs.back().push_back(path);
    }
    return runs;
}

std::u16string JoinPathList(const QStringList& paths)
{
    return paths.join(QChar(u'\0')).toStdU16String();
}

QStringList SplitPathList(const QString& text)
{
    QStringList paths = text.split(QChar(u'\0'), Qt::SkipEmptyParts);
    return paths;
}

namespace {

std::string Bytes(const QString& path)
{
    return Utf16ToPath(path.toStdU16String());
}

QString FromBytes(std::string_view bytes)
{
    return QString::fromStdU16String(PathToUtf16(bytes));
}

// The entry of the folder that Qt shows as qtName, when exactly one is.
std::optional<std::string> EntryShownAs(const std::string& folder, const QString& qtName)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<std::string> found;
    bool twice = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (QFile::decodeName(name) != qtName)
            continue;
        twice = found.has_value();
        found = name.toStdString();
    }
    ::closedir(dir);
    if (twice)
        return std::nullopt;
    return found;
}

}  // namespace

QStringList ArgumentPaths(int argc, char** argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out << FromBytes(argv[i]);
    return out;
}

QString DroppedPath(const QUrl& url)
{
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return FromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString ChosenPath(const QString& qtPath)
{
    if (!qtPath.startsWith(u'/'))
        return qtPath;
    std::string built;
    const QStringList parts = qtPath.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        std::string next = built + '/' + Bytes(part);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(next, ec))) {
            if (std::optional<std::string> entry = EntryShownAs(built, part))
                next = built + '/' + *entry;
        }
        built = std::move(next);
    }
    if (qtPath.endsWith(u'/') || built.empty())
        built += '/';
    return FromBytes(built);
}

QString FileUrl(const QString& path)
{
    const std::string bytes = Bytes(path);
    return QStringLiteral("file://") +
           QString::fromLatin1(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                   .toPercentEncoding("/"));
}

QString ShownText(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return QString::fromStdU16String(DisplayText(text.toStdU16String()));
    }
    return text;
}

bool IsFolder(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(Bytes(path), ec);
}

bool IsFile(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(Bytes(path), ec);
}

bool CanReadFolder(const QString& path)
{
    DIR* dir = ::opendir(Bytes(path).c_str());
    if (dir == nullptr)
        return false;
    ::closedir(dir);
    return true;
}

}  // namespace velmar
