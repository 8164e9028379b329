#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>

#include "core/AppErrorManager.h"
#include "core/TkCallback.h"

namespace velmar {

// The one crossing from the engine's threads to the GUI thread. The
// ITkCallback operations run on the threads the toolkit names (player,
// reader, renderer timer; playlist changes on the GUI thread): each takes
// ownership of what it is handed on that thread, turns it into values and
// queues a call to the GUI thread, where the signals below are emitted in
// posting order. A call made on the GUI thread itself is emitted at once.
// Time reports are merged: only the latest value is kept, with one call
// pending, so a busy GUI never falls behind. Every stop and the terminate
// raise the generation; a report queued before that is dropped on arrival,
// and after terminate nothing more is delivered.
// ShowOk (IAppMessageBox) shows a message box on the GUI thread and waits
// for it; after terminate it returns at once.
class CEngineBridge : public QObject, public ITkCallback, public IAppMessageBox {
    Q_OBJECT
public:
    explicit CEngineBridge(QObject* parent = nullptr);
    ~CEngineBridge() override;

    // GUI thread: before TkStop and before TkTerminate.
    void NoteStop();
    void NoteTerminate();
    std::uint32_t Generation() const { return generation_.load(); }

    // ITkCallback
    void OnBeforePlay() override;
    void OnPlayStateChanged(std::int32_t kind, std::intptr_t data) override;
    void OnPlayTime(std::int32_t trackSeconds, std::int32_t playlistSeconds) override;
    void OnPlaylistChanged(std::int32_t kind) override;
    void OnReservedFlag(bool flag) override;
    void OnReserved() override;
    void OnTrackTitle(std::u16string* title, bool userFlag) override;

    // IAppMessageBox
    void ShowOk(const std::u16string& text) override;

signals:
    void beforePlay();
    void stopped(int cdMode);
    void started(quint32 lengthSeconds, qint32 index, bool userFlag);
    void pauseChanged(bool resumed);
    void loadingProgress(int percent);
    void playTime(int trackSeconds, int playlistSeconds);
    void playlistChanged(int kind);
    void trackTitle(const QString& title, bool userFlag);
    // Just before a message box of ShowOk opens (tests answer it).
    void messageBoxShown(const QString& text);

private:
    // Runs `report` on the GUI thread unless the generation moved on meanwhile.
    template <class F>
    void Deliver(F report);
    void DeliverTime();

    std::atomic<std::uint32_t> generation_{0};
    std::atomic<bool> terminated_{false};
    // Track seconds in the high half, playlist seconds in the low half.
    std::atomic<std::uint64_t> latestTime_{0};
    std::atomic<std::uint32_t> latestTimeGeneration_{0};
    std::atomic<bool> timePending_{false};
};

}  // namespace velmar
