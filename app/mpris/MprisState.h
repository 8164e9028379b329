#pragma once

// What the desktop's media controls see of the player, as plain values the
// GUI fills from its own state; no engine or D-Bus types.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace velmar {

enum class MprisStatus { Stopped, Playing, Paused };
enum class MprisLoop { None, Track, Playlist };

struct MprisTrack {
    qint32 index = -1;  // list index; -1: nothing current
    QString title;
    QString artist;
    QString album;
    QString url;          // file:// URL; empty for CD tracks
    qint64 lengthUs = 0;  // microseconds
    bool operator==(const MprisTrack&) const = default;
};

struct MprisState {
    MprisStatus status = MprisStatus::Stopped;
    MprisLoop loop = MprisLoop::None;
    bool shuffle = false;
    bool canPlay = false;
    bool canPause = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = false;
    MprisTrack track;
    bool operator==(const MprisState&) const = default;
};

// The player's own commands, as the menus run them. The service calls these
// on the GUI thread.
class IMprisCommands {
public:
    virtual ~IMprisCommands() = default;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void PlayPause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual void SeekTo(qint64 positionUs) = 0;
    virtual void SetShuffle(bool shuffle) = 0;
    virtual void SetLoop(MprisLoop loop) = 0;
    // Adds local files and plays the first, as a drop does.
    virtual void OpenFiles(const QStringList& paths) = 0;
    virtual void Raise() = 0;
    virtual void Quit() = 0;
};

}  // namespace velmar
