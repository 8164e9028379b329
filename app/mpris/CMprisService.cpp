/*
 * Presents the player on D-Bus as an MPRIS object and announces its changes. Start() and
 * StopService() bracket the registration, and registered_ decides whether signals go out. Update()
 * receives a complete state, stores it and sends a single signal holding just the properties that
 * differ from the previous state. The state is stored even while unregistered, so Metadata() and
 * TrackId() follow the latest update.
 */
#include "app/mpris/CMprisService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>

#include "app/mpris/CMprisAdaptors.h"

namespace velmar {

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The object path MPRIS reserves for having no current track; TrackId() returns it for a negative
// index.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

}  // namespace

QString MprisStatusText(MprisStatus status)
{
    switch (status) {
        case MprisStatus::Playing:
            return QStringLiteral("Playing");
        case MprisStatus::Paused:
            return QStringLiteral("Paused");
        // Any value other than Playing and Paused reads as Stopped, so the text is never empty.
        default:
            return QStringLiteral("Stopped");
    }
}

QString MprisLoopText(MprisLoop loop)
{
    switch (loop) {
        case MprisLoop::Track:
            return QStringLiteral("Track");
        case MprisLoop::Playlist:
            return QStringLiteral("Playlist");
        default:
            return QStringLiteral("None");
    }
}

bool MprisLoopFromText(const QString& text, MprisLoop* loop)
{
    // The match is exact, including case. Unknown text returns false and leaves *loop unchanged;
    // loop itself must not be null.
    if (text == QLatin1String("None"))
        *loop = MprisLoop::None;
    else if (text == QLatin1String("Track"))
        *loop = MprisLoop::Track;
    else if (text == QLatin1String("Playlist"))
        *loop = MprisLoop::Playlist;
    else
        return false;
    return true;
}

QStringList MprisMimeTypesFor(const QStringList& extensions)
{
    struct Known {
        const char* extension;
        const char* types;
    };
    // Several types for one extension are separated by single spaces, because the loop below
    // splits at each space.
    static constexpr Known kKnown[] = {
        {"wav", "audio/x-wav audio/wav"},
        {"mp3", "audio/mpeg"},
        {"dsf", "audio/x-dsf audio/dsf"},
        {"dff", "audio/x-dff audio/dff"},
        {"flac", "audio/flac audio/x-flac"},
        {"m4a", "audio/mp4 audio/x-m4a"},
        {"aiff", "audio/x-aiff audio/aiff"},
        {"aif", "audio/x-aiff audio/aiff"},
        {"wv", "audio/x-wavpack"},
        {"opus", "audio/x-opus+ogg audio/ogg"},
        {"ogg", "audio/ogg audio/x-vorbis+ogg"},
        {"oga", "audio/ogg audio/x-flac+ogg"},
        {"tta", "audio/x-tta"},
        {"caf", "audio/x-caf"},
        {"mka", "audio/x-matroska"},
        {"webm", "audio/webm"},
        {"ape", "audio/x-ape"},
        {"cue", "application/x-cue"},
        {"ppl", "audio/x-velmar-playlist"},
    };
    QStringList types;
    // The result follows the order of the extensions and holds each type once: "ogg" then "oga"
    // gives audio/ogg, audio/x-vorbis+ogg and audio/x-flac+ogg. An extension that is not in the
    // table adds nothing.
    for (const QString& extension : extensions) {
        for (const Known& k : kKnown) {
            // Case is ignored, but a leading dot is not: "MP3" matches and ".mp3" does not.
            if (extension.compare(QLatin1String(k.extension), Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& t : QString::fromLatin1(k.types).split(u' ')) {
                if (!types.contains(t))
                    types.push_back(t);
            }
        }
    }
    return types;
}

// QDBusConnection has no default constructor, so bus_ starts from a name and gets the connection
// to use in Start().
CMprisService::CMprisService(IMprisCommands& commands, QStringList playableExtensions,
                             QObject* parent)
    : QObject(parent),
      commands_(commands),
      extensions_(std::move(playableExtensions)),
      bus_(QStringLiteral("none"))
{
    // Adaptors have to be children of the exported object for ExportAdaptors to find them, and the
    // parent also deletes them. Only the player adaptor is kept, for its Seeked signal.
    new CMprisRootAdaptor(this);
    player_ = new CMprisPlayerAdaptor(this);
}

CMprisService::~CMprisService()
{
    StopService();
}

bool CMprisService::Start(const QDBusConnection& bus, QString* reason)
{
    // Must run before bus_ is replaced, since an earlier registration can only be undone on the
    // connection it was made on.
    StopService();
    bus_ = bus;
    if (!bus_.isConnected()) {
        if (reason != nullptr)
            *reason = QStringLiteral("no session bus: %1").arg(bus_.lastError().message());
        return false;
    }
    // The object is registered before the name, so a client that sees the name appear can call the
    // object at once.
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                             QDBusConnection::ExportAdaptors)) {
        if (reason != nullptr)
            *reason = QStringLiteral("the media-player object cannot be registered");
        return false;
    }
    if (!bus_.registerService(QString::fromLatin1(kServiceName))) {
        // Undone here because StopService() does nothing while registered_ is still false.
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        if (reason != nullptr)
            *reason = QStringLiteral("the name %1 is taken").arg(QLatin1String(kServiceName));
        return false;
    }
    registered_ = true;
    return true;
}

void CMprisService::StopService()
{
    // Makes a repeated stop, or the destructor after a failed start, do nothing.
    if (!registered_)
        return;
    // The reverse order of Start(): the name disappears before the object behind it.
    bus_.unregisterService(QString::fromLatin1(kServiceName));
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    registered_ = false;
}

QString CMprisService::TrackId() const
{
    if (state_.track.index < 0)
        return QString::fromLatin1(kNoTrack);
    return QStringLiteral("/org/velmar/track/%1").arg(state_.track.index);
}

QVariantMap CMprisService::Metadata() const
{
    QVariantMap map;
    // The track id is present even without a track; the remaining keys need an index of 0 or more.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
    if (state_.track.index < 0)
        return map;
    map.insert(QStringLiteral("mpris:length"),
               QVariant::fromValue<qlonglong>(state_.track.lengthUs));
    // Empty tags are left out of the map rather than sent as empty text.
    if (!state_.track.title.isEmpty())
        map.insert(QStringLiteral("xesam:title"), state_.track.title);
    // MPRIS defines the artist as a list of strings, so the single name is wrapped in one.
    if (!state_.track.artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{state_.track.artist});
    if (!state_.track.album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), state_.track.album);
    if (!state_.track.path.isEmpty())
        map.insert(QStringLiteral("xesam:url"),
                   QUrl::fromLocalFile(state_.track.path).toString(QUrl::FullyEncoded));
    return map;
}

QStringList CMprisService::SupportedMimeTypes() const
{
    return MprisMimeTypesFor(extensions_);
}

void CMprisService::Update(const MprisState& state)
{
    // The old state is copied before state_ is overwritten, and state_ must be new before
    // Metadata() is called below, because that reads state_ and not the parameter.
    const MprisState old = state_;
    state_ = state;
    // Another index starts again at position 0; an update for the same index keeps the position.
    // The reset is not added to the changed properties.
    if (state_.track.index != old.track.index)
        positionUs_ = 0;
    QVariantMap changed;
    if (state.status != old.status)
        changed.insert(QStringLiteral("PlaybackStatus"), MprisStatusText(state.status));
    if (state.loop != old.loop)
        changed.insert(QStringLiteral("LoopStatus"), MprisLoopText(state.loop));
    if (state.shuffle != old.shuffle)
        changed.insert(QStringLiteral("Shuffle"), state.shuffle);
    // Metadata is one property, so a difference in a single tag sends the whole map again.
    if (!(state.track == old.track))
        changed.insert(QStringLiteral("Metadata"), Metadata());
    if (state.canPlay != old.canPlay)
        changed.insert(QStringLiteral("CanPlay"), state.canPlay);
    if (state.canPause != old.canPause)
        changed.insert(QStringLiteral("CanPause"), state.canPause);
    if (state.canGoNext != old.canGoNext)
        changed.insert(QStringLiteral("CanGoNext"), state.canGoNext);
    if (state.canGoPrevious != old.canGoPrevious)
        changed.insert(QStringLiteral("CanGoPrevious"), state.canGoPrevious);
    if (state.canSeek != old.canSeek)
        changed.insert(QStringLiteral("CanSeek"), state.canSeek);
    // An update that changes nothing sends no signal.
    if (!changed.isEmpty())
        EmitChanged(kPlayerInterface, changed);
}

void CMprisService::NotifySeeked(qint64 positionUs)
{
    // The position is stored even while unregistered; only the signal depends on the registration.
    positionUs_ = positionUs;
    if (registered_)
        Q_EMIT player_->Seeked(positionUs);
}

void CMprisService::EmitChanged(const char* interface, const QVariantMap& changed)
{
    if (!registered_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument lists properties whose new value is not sent along; it is empty because
    // the map carries every value.
    signal << QString::fromLatin1(interface) << changed << QStringList();
    bus_.send(signal);
}

}  // namespace velmar
