/*
 * Carries the playlist from one run to the next in two files, the tracks and a small key=value
 * state. Saving is split: Take copies the tracks out of the toolkit, and Write needs just that
 * copy and the folder, so it can run on another thread. Restore goes the other way, adding the
 * tracks first and then checking the kept rows against the number added.
 */
#include "app/playlist/CSessionList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <vector>

#include "core/TrackInfo.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/Toolkit.h"

namespace velmar {

CSessionList::CSessionList(QString folder) : folder_(std::move(folder)) {}

QString CSessionList::ListPath() const
{
    return QDir(folder_).filePath(QStringLiteral("session.ppl"));
}

QString CSessionList::StatePath() const
{
    return QDir(folder_).filePath(QStringLiteral("session.state"));
}

QByteArray CSessionList::FormatState(const State& state)
{
    return QStringLiteral("SelectedRow=%1\nPlayingRow=%2\nSeconds=%3\nModified=%4\n")
        .arg(state.selectedRow)
        .arg(state.playingRow)
        .arg(state.seconds)
        .arg(state.modified ? 1 : 0)
        .toUtf8();
}

CSessionList::State CSessionList::ParseState(const QByteArray& text)
{
    State state;
    // Lines without a key or a whole number are skipped, as are unknown keys, so damaged text
    // leaves the defaults of State in place. Values below the limit are pulled up to it:
    // SelectedRow=-5 becomes -1, Seconds=-5 becomes 0.
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (!ok)
            continue;
        if (key == "SelectedRow")
            state.selectedRow = value < -1 ? -1 : value;
        else if (key == "PlayingRow")
            state.playingRow = value < -1 ? -1 : value;
        else if (key == "Seconds")
            state.seconds = value < 0 ? 0 : value;
        else if (key == "Modified")
            state.modified = value != 0;
    }
    return state;
}

std::optional<CSessionList::Snapshot> CSessionList::Take(const State& state) const
{
    std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist();
    if (!list)
        return std::nullopt;
    Snapshot snapshot;
    snapshot.state = state;
    const std::int32_t count = (*list)->GetCount();
    snapshot.tracks.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        TrackInfo track;
        if ((*list)->GetTrack(i, track) == 0)
            snapshot.tracks.push_back(std::move(track));
    }
    return snapshot;
}

bool CSessionList::Write(const Snapshot& snapshot, QString* error) const
{
    if (!QDir().mkpath(folder_)) {
        if (error != nullptr)
            *error = QStringLiteral("cannot create %1").arg(folder_);
        return false;
    }
    std::string why;
    // The list goes first: if it can't be written, the state file is left as it was.
    if (!WritePlaylistFile(ListPath().toStdU16String(), snapshot.tracks, &why)) {
        if (error != nullptr)
            *error = QString::fromStdString(why);
        return false;
    }
    QSaveFile file(StatePath());
    // QSaveFile replaces the old file at commit(); a failure before that leaves the old one whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(FormatState(snapshot.state)) < 0 ||
        !file.commit()) {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool CSessionList::Save(const State& state, QString* error) const
{
    const std::optional<Snapshot> snapshot = Take(state);
    // Having no toolkit list counts as success, and the files stay as they are.
    return !snapshot || Write(*snapshot, error);
}

std::optional<CSessionList::State> CSessionList::Restore() const
{
    if (!QFileInfo(ListPath()).isFile())
        return std::nullopt;
    std::int32_t added = 0;
    TkAddFileList({ListPath().toStdU16String()}, &added);
    State state;
    QFile file(StatePath());
    // Without a readable state file the tracks are still added, and the defaults of State are
    // used.
    if (file.open(QIODevice::ReadOnly))
        state = ParseState(file.read(4096));
    if (std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist())
        (*list)->SetModified(state.modified);
    if (state.selectedRow >= added)
        state.selectedRow = -1;
    // Rows count from 0, so with 10 tracks added row 10 is already out of range. The seconds
    // belong to the lost track and go with it.
    if (state.playingRow >= added) {
        state.playingRow = -1;
        state.seconds = 0;
    }
    return state;
}

}  // namespace velmar
