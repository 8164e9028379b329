/*
 * Carries playback reports from the calling thread to the thread this object lives on, and emits
 * them there as signals. One-off events go through Deliver(), while time reports share one slot
 * and one pending call. Two atomics govern what gets through: generation_ marks queued reports as
 * outdated, and terminated_ shuts delivery for good. ShowOk() crosses the same way but makes the
 * calling thread wait for the answer.
 */
#include "app/engine/CEngineBridge.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <memory>

namespace velmar {

CEngineBridge::CEngineBridge(QObject* parent) : QObject(parent) {}

CEngineBridge::~CEngineBridge() = default;

void CEngineBridge::NoteStop()
{
    ++generation_;
}

void CEngineBridge::NoteTerminate()
{
    terminated_ = true;
    ++generation_;
}

// A report posted at generation 4 is dropped if NoteStop() has made it 5 before the queued call
// runs. A call on the object's own thread skips this check, as nothing is queued.
template <class F>
void CEngineBridge::Deliver(F report)
{
    if (terminated_)
        return;
    if (QThread::currentThread() == thread()) {
        report();
        return;
    }
    const std::uint32_t generation = generation_.load();
    QMetaObject::invokeMethod(
        this,
        [this, generation, report = std::move(report)]() mutable {
            if (!terminated_ && generation == generation_.load())
                report();
        },
        Qt::QueuedConnection);
}

void CEngineBridge::OnBeforePlay()
{
    Deliver([this] { emit beforePlay(); });
}

// The meaning of data depends on kind: a PlayingInfo pointer, a CD mode, a resumed flag or a
// percentage. Other kinds are ignored.
void CEngineBridge::OnPlayStateChanged(std::int32_t kind, std::intptr_t data)
{
    switch (kind) {
        case kPlayStatePlaying: {
            // Ours from here on, whatever happens to the report.
            const std::unique_ptr<PlayingInfo> info(reinterpret_cast<PlayingInfo*>(data));
            if (!info)
                return;
            // Copied because info is freed on return, possibly before the queued report runs.
            const PlayingInfo values = *info;
            Deliver([this, values] {
                emit started(values.lengthSeconds, values.index, values.userFlag != 0);
            });
            return;
        }
        case kPlayStateStopped: {
            const int cdMode = static_cast<int>(data);
            Deliver([this, cdMode] { emit stopped(cdMode); });
            return;
        }
        case kPlayStatePause: {
            const bool resumed = data != 0;
            Deliver([this, resumed] { emit pauseChanged(resumed); });
            return;
        }
        case kPlayStateLoading: {
            const int percent = static_cast<int>(data);
            Deliver([this, percent] { emit loadingProgress(percent); });
            return;
        }
        default:
            return;
    }
}

void CEngineBridge::OnPlayTime(std::int32_t trackSeconds, std::int32_t playlistSeconds)
{
    if (terminated_)
        return;
    // Going through uint32_t keeps a negative value inside its half: 65 and -1 pack as
    // 0x00000041FFFFFFFF and unpack unchanged.
    latestTime_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(trackSeconds)) << 32 |
                  static_cast<std::uint32_t>(playlistSeconds);
    latestTimeGeneration_ = generation_.load();
    if (QThread::currentThread() == thread()) {
        DeliverTime();
        return;
    }
    // Only the report that turns the flag from false to true posts a call; later ones just replace
    // the value.
    if (!timePending_.exchange(true))
        QMetaObject::invokeMethod(this, &CEngineBridge::DeliverTime, Qt::QueuedConnection);
}

void CEngineBridge::DeliverTime()
{
    // Cleared before the value is read, so a report arriving after the read posts a new call and
    // is not lost.
    timePending_ = false;
    const std::uint64_t packed = latestTime_.load();
    if (terminated_ || latestTimeGeneration_.load() != generation_.load())
        return;
    emit playTime(static_cast<std::int32_t>(packed >> 32), static_cast<std::int32_t>(packed));
}

void CEngineBridge::OnPlaylistChanged(std::int32_t kind)
{
    Deliver([this, kind] { emit playlistChanged(kind); });
}

void CEngineBridge::OnReservedFlag(bool) {}

void CEngineBridge::OnReserved() {}

void CEngineBridge::OnTrackTitle(std::u16string* title, bool userFlag)
{
    // Takes ownership at once, so the string is freed even when the report is dropped; null
    // becomes an empty title.
    const std::unique_ptr<std::u16string> owned(title);
    const QString text = owned ? QString::fromStdU16String(*owned) : QString();
    Deliver([this, text, userFlag] { emit trackTitle(text, userFlag); });
}

void CEngineBridge::ShowOk(const std::u16string& text)
{
    if (terminated_)
        return;
    const QString message = QString::fromStdU16String(text);
    auto show = [this, message] {
        QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("messageBox"));
        // Answerable only by its button.
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
        emit messageBoxShown(message);
        box.exec();
    };
    if (QThread::currentThread() == thread()) {
        show();
        return;
    }
    // Shared, because the waiting thread may return after terminate while the queued call still
    // has to release it.
    auto done = std::make_shared<QSemaphore>(0);
    QMetaObject::invokeMethod(
        this,
        [this, show, done] {
            if (!terminated_)
                show();
            done->release();
        },
        Qt::QueuedConnection);
    // Waits for the user, but not past the end of the program.
    while (!done->tryAcquire(1, 100)) {
        if (terminated_)
            return;
    }
}

}  // namespace velmar
