#pragma once

// The player on the session bus as org.mpris.MediaPlayer2.velmar: what the
// keyboard's media keys, the panel's sound menu, lock screens and playerctl
// talk to. Lives on the GUI thread; every call it receives from the bus is
// handed to IMprisCommands, which runs the same commands as the menus.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/mpris/MprisState.h"

namespace velmar {

class CMprisPlayerAdaptor;

class CMprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.velmar";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    CMprisService(IMprisCommands& commands, QStringList playableExtensions,
                  QObject* parent = nullptr);
    ~CMprisService() override;

    // Connects to the session bus and takes the name; false (and a reason)
    // when there is no bus or the name is taken: the program runs on without.
    bool Start(QString* reason = nullptr) { return Start(QDBusConnection::sessionBus(), reason); }
    bool Start(const QDBusConnection& bus, QString* reason);
    void StopService();
    bool IsRegistered() const { return registered_; }

    // The GUI's state after each report; changed properties go out in one
    // PropertiesChanged signal, in the order the reports came.
    void Update(const MprisState& state);
    // The elapsed time of the current track; sent on request, never as a signal.
    void SetPosition(qint64 positionUs) { positionUs_ = positionUs; }
    // A jump in the position (a seek): the Seeked signal.
    void NotifySeeked(qint64 positionUs);

    const MprisState& State() const { return state_; }
    qint64 PositionUs() const { return positionUs_; }
    IMprisCommands& Commands() { return commands_; }
    QVariantMap Metadata() const;
    QString TrackId() const;
    QStringList SupportedMimeTypes() const;

private:
    void EmitChanged(const char* interface, const QVariantMap& changed);

    IMprisCommands& commands_;
    QStringList extensions_;
    MprisState state_;
    qint64 positionUs_ = 0;
    CMprisPlayerAdaptor* player_ = nullptr;  // a child of this object
    QDBusConnection bus_;
    bool registered_ = false;
};

// The D-Bus texts of the enums.
QString MprisStatusText(MprisStatus status);
QString MprisLoopText(MprisLoop loop);
bool MprisLoopFromText(const QString& text, MprisLoop* loop);
// MIME types of the playable extensions, for SupportedMimeTypes.
QStringList MprisMimeTypesFor(const QStringList& extensions);

}  // namespace velmar
