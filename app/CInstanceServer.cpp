/*
 * Receives one message per local-socket connection: a fixed-size header, then as many payload
 * bytes as the header announces. OnNewConnection checks the peer and starts its timer, OnReadable
 * waits until the whole message is buffered, and a connection ends either in Refuse or with a
 * one-byte answer followed by copyData. Each socket owns its timer and is deleted through the
 * event loop.
 */
#include "app/CInstanceServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <span>

#include "platform/InstanceMessage.h"

namespace velmar {
namespace {

bool PeerIsOurs(QLocalSocket* socket)
{
    // The kernel supplies these credentials, not the peer. If they can't be read, the peer counts
    // as foreign.
    ucred cred{};
    socklen_t len = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

}  // namespace

CInstanceServer::CInstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    // The access option applies when the socket is created, so it has to be set before Listen.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &CInstanceServer::OnNewConnection);
}

CInstanceServer::~CInstanceServer()
{
    Close();
}

bool CInstanceServer::Listen(const QString& socketPath)
{
    Close();
    if (socketPath.isEmpty())
        return false;
    // A socket file left behind by a crashed instance would make listen fail with an address in
    // use.
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

QString CInstanceServer::ErrorText() const
{
    return server_->errorString();
}

void CInstanceServer::Close()
{
    if (server_->isListening())
        server_->close();
}

void CInstanceServer::Refuse(QLocalSocket* socket)
{
    ++refused_;
    socket->abort();
    // Deletion is deferred because Refuse can run inside a slot called by this socket or by its
    // child timer.
    socket->deleteLater();
    emit refused();
}

void CInstanceServer::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsOurs(socket)) {
            Refuse(socket);
            continue;
        }
        // A peer that connects and then says nothing is cut off in time.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] { Refuse(socket); });
        timer->start(kInstanceSendTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data that arrived before readyRead was connected may not be signalled again, so it is
        // handled here.
        if (socket->bytesAvailable() > 0)
            OnReadable(socket);
    }
}

void CInstanceServer::OnReadable(QLocalSocket* socket)
{
    // Later data on an answered connection is ignored, so each connection yields at most one
    // copyData.
    if (socket->property("velmarDone").toBool())
        return;
    if (socket->bytesAvailable() < static_cast<qint64>(kInstanceHeaderBytes))
        return;
    // The header is only peeked at, so while the payload is incomplete nothing is consumed and the
    // next readyRead starts from the same place.
    const QByteArray head = socket->peek(kInstanceHeaderBytes);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.constData());
    const InstanceHeader header = DecodeInstanceHeader(
        std::span<const std::uint8_t, kInstanceHeaderBytes>(bytes, kInstanceHeaderBytes));
    // An oversized length is refused from the header alone, without waiting for the payload.
    if (header.cbData > kInstanceMaxTextBytes) {
        Refuse(socket);
        return;
    }
    const qint64 total = static_cast<qint64>(kInstanceHeaderBytes) + header.cbData;
    if (socket->bytesAvailable() < total)
        return;
    socket->read(kInstanceHeaderBytes);
    const QByteArray payload = socket->read(header.cbData);
    socket->setProperty("velmarDone", true);
    // Otherwise the time-out could still refuse a connection that has already been answered.
    if (auto* timer = socket->findChild<QTimer*>())
        timer->stop();
    // Answer first: the sender is released before the text is handled.
    const char answer = 1;
    socket->write(&answer, 1);
    socket->flush();
    socket->disconnectFromServer();
    // The disconnect may already have scheduled the socket's deletion, so only the copied header
    // and payload are used here.
    emit copyData(header.dwData, payload);
}

}  // namespace velmar
