#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

class QLocalServer;
class QLocalSocket;

namespace velmar {

// The running instance's end of the per-user socket: it stands for the main
// window's class name (a second start finds it by connecting) and for the
// copy-data message. Only peers of our own uid (SO_PEERCRED) are heard; a
// text above kInstanceMaxTextBytes, a broken header, or a peer that does not
// finish within the send time-out is cut off. Nothing here blocks: every
// connection is read as its data arrive on the GUI thread's event loop.
class CInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit CInstanceServer(QObject* parent = nullptr);
    ~CInstanceServer() override;

    // Replaces a stale socket file (the caller holds the instance lock).
    bool Listen(const QString& socketPath);
    void Close();
    int RefusedCount() const { return refused_; }
    QString ErrorText() const;

signals:
    // A whole message from a peer of ours; it has been answered.
    void copyData(quint64 dwData, const QByteArray& payload);
    // A connection was cut off without a message (wrong uid, too long, late).
    void refused();

private:
    void OnNewConnection();
    void OnReadable(QLocalSocket* socket);
    void Refuse(QLocalSocket* socket);

    QLocalServer* server_;
    int refused_ = 0;
};

}  // namespace velmar
