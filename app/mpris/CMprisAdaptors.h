/*
 * Declares what other programs on the bus can see and call. Q_CLASSINFO gives the interface name,
 * while properties, public slots and signals become D-Bus properties, methods and signals under
 * the names written here, so renaming one changes the public interface. CMprisService creates both
 * adaptors and must exist for as long as they do.
 */
#pragma once

// The two interfaces of the MPRIS object, exported by Qt D-Bus from their
// properties and slots. They hold nothing: every answer comes from the
// service, every command goes to its IMprisCommands.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace velmar {

// A forward declaration is enough, since only pointers are used here; the full type is needed
// where the methods are defined.
class CMprisService;

class CMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // The service becomes the QObject parent too, which ties the adaptor's lifetime to it and lets
    // Qt D-Bus find it.
    explicit CMprisRootAdaptor(CMprisService* service);

    QString Identity() const;
    QString DesktopEntry() const;
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    // Matches OpenUri(), which acts on local file URLs only.
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const;

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    // Not owned; as the parent, the service deletes this adaptor.
    CMprisService* service_;
};

class CMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit CMprisPlayerAdaptor(CMprisService* service);

    QString PlaybackStatus() const;
    QString LoopStatus() const;
    void SetLoopStatus(const QString& status);
    // Bit-perfect output plays at one rate and one volume only.
    double Rate() const { return 1.0; }
    // The property is writable, so a setter must exist; the value is discarded and Rate() still
    // reads 1.0, as do the minimum and maximum.
    void SetRate(double) {}
    double Volume() const { return 1.0; }
    void SetVolume(double) {}
    bool Shuffle() const;
    void SetShuffle(bool shuffle);
    QVariantMap Metadata() const;
    qlonglong Position() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    void OpenUri(const QString& uri);

Q_SIGNALS:
    // Emitted by CMprisService::NotifySeeked(), not from within this class, and only while the
    // service is registered.
    void Seeked(qlonglong positionUs);

private:
    CMprisService* service_;
};

}  // namespace velmar
