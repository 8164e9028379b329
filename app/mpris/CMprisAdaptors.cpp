/*
 * Translates D-Bus property reads and method calls into calls on the service. State is read from
 * the service's stored copy, and commands go to its command object. Transport commands such as
 * Next() are first checked against that state, and one that does not apply is dropped without an
 * error reply. The two seeking methods also report the new position through NotifySeeked(), which
 * updates the stored position and announces the jump.
 */
#include "app/mpris/CMprisAdaptors.h"

#include <QUrl>

#include "app/mpris/CMprisService.h"

namespace velmar {

CMprisRootAdaptor::CMprisRootAdaptor(CMprisService* service)
    : QDBusAbstractAdaptor(service), service_(service)
{
}

QString CMprisRootAdaptor::Identity() const
{
    return QStringLiteral("VELMAR Audio Player");
}

QString CMprisRootAdaptor::DesktopEntry() const
{
    return QStringLiteral("velmar-audioplayer");
}

QStringList CMprisRootAdaptor::SupportedMimeTypes() const
{
    return service_->SupportedMimeTypes();
}

void CMprisRootAdaptor::Raise()
{
    service_->Commands().Raise();
}

void CMprisRootAdaptor::Quit()
{
    service_->Commands().Quit();
}

CMprisPlayerAdaptor::CMprisPlayerAdaptor(CMprisService* service)
    : QDBusAbstractAdaptor(service), service_(service)
{
}

QString CMprisPlayerAdaptor::PlaybackStatus() const
{
    return MprisStatusText(service_->State().status);
}

QString CMprisPlayerAdaptor::LoopStatus() const
{
    return MprisLoopText(service_->State().loop);
}

void CMprisPlayerAdaptor::SetLoopStatus(const QString& status)
{
    // Text other than None, Track or Playlist is ignored and no command is sent.
    MprisLoop loop = MprisLoop::None;
    if (MprisLoopFromText(status, &loop))
        service_->Commands().SetLoop(loop);
}

bool CMprisPlayerAdaptor::Shuffle() const
{
    return service_->State().shuffle;
}

void CMprisPlayerAdaptor::SetShuffle(bool shuffle)
{
    service_->Commands().SetShuffle(shuffle);
}

QVariantMap CMprisPlayerAdaptor::Metadata() const
{
    return service_->Metadata();
}

qlonglong CMprisPlayerAdaptor::Position() const
{
    return service_->PositionUs();
}

bool CMprisPlayerAdaptor::CanGoNext() const
{
    return service_->State().canGoNext;
}

bool CMprisPlayerAdaptor::CanGoPrevious() const
{
    return service_->State().canGoPrevious;
}

bool CMprisPlayerAdaptor::CanPlay() const
{
    return service_->State().canPlay;
}

bool CMprisPlayerAdaptor::CanPause() const
{
    return service_->State().canPause;
}

bool CMprisPlayerAdaptor::CanSeek() const
{
    return service_->State().canSeek;
}

void CMprisPlayerAdaptor::Next()
{
    // Seek() also comes through here when it runs past the end, so this check covers both.
    if (CanGoNext())
        service_->Commands().Next();
}

void CMprisPlayerAdaptor::Previous()
{
    if (CanGoPrevious())
        service_->Commands().Previous();
}

void CMprisPlayerAdaptor::Pause()
{
    if (service_->State().status == MprisStatus::Playing)
        service_->Commands().Pause();
}

void CMprisPlayerAdaptor::PlayPause()
{
    // Only the stopped case needs CanPlay(); a playing or paused track can be toggled regardless.
    if (service_->State().status != MprisStatus::Stopped || CanPlay())
        service_->Commands().PlayPause();
}

void CMprisPlayerAdaptor::Stop()
{
    service_->Commands().Stop();
}

void CMprisPlayerAdaptor::Play()
{
    if (service_->State().status != MprisStatus::Playing && CanPlay())
        service_->Commands().Play();
}

void CMprisPlayerAdaptor::Seek(qlonglong offsetUs)
{
    if (!CanSeek())
        return;
    const qint64 length = service_->State().track.lengthUs;
    // With a length of 200 s and a position of 195 s, an offset of +10 s gives 205 s and asks for
    // the next track; from 5 s, an offset of -10 s gives -5 s and seeks to 0. A length of 0 or
    // less switches the end check off.
    const qint64 target = service_->PositionUs() + offsetUs;
    // Past the end counts as the next track; before the start as the start.
    if (length > 0 && target >= length) {
        Next();
        return;
    }
    const qint64 position = target < 0 ? 0 : target;
    service_->Commands().SeekTo(position);
    service_->NotifySeeked(position);
}

// Unlike Seek(), this does not move on to the next track: a position equal to the length is passed
// on as a seek, and a larger one does nothing.
void CMprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs)
{
    // A stale track id or a position outside the track is ignored.
    if (!CanSeek() || trackId.path() != service_->TrackId() || positionUs < 0 ||
        positionUs > service_->State().track.lengthUs)
        return;
    service_->Commands().SeekTo(positionUs);
    service_->NotifySeeked(positionUs);
}

void CMprisPlayerAdaptor::OpenUri(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isLocalFile())
        return;  // only local files are ours to open
    service_->Commands().OpenFiles({url.toLocalFile()});
}

}  // namespace velmar
