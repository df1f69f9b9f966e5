/*
 * Lets one running instance listen on a local socket that only its own user can reach. A later
 * start connects to it and, once it has checked that the peer is the same user, writes RaiseWord.
 * The listener checks each incoming peer the same way and emits RaiseRequested when the data it
 * reads contains the word. Connecting and writing each wait at most one second.
 */
#include "app/RaiseChannel.h"

#include "platform/Platform.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

const QByteArray RaiseWord = QByteArrayLiteral("raise\n");

} // namespace

RaiseChannel::RaiseChannel(QObject* pParent) : QObject(pParent) {}

QString RaiseChannel::ChannelName()
{
    // An empty runtime folder gives an empty name. Both Listen and AskToRaise then return false.
    const QString strFolder = SingleInstance::RuntimeFolder();
    if (strFolder.isEmpty())
        return QString();
    return strFolder + QStringLiteral("/vaultrix-raise-") + QString::number(getuid());
}

bool RaiseChannel::Listen()
{
    // A second call makes no new server; it reports whether the existing one is listening.
    if (m_server)
        return m_server->isListening();
    if (ChannelName().isEmpty())
        return false;
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket file to its owner.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left there belongs to a program that has died.
    QLocalServer::removeServer(ChannelName());
    if (!m_server->listen(ChannelName()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* pSocket = m_server->nextPendingConnection()) {
            // A peer running as another user is aborted before any data from it is read.
            if (!SingleInstance::PeerIsThisUser(pSocket->socketDescriptor())) {
                pSocket->abort();
                pSocket->deleteLater();
                continue;
            }
            connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
            connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] {
                if (pSocket->readAll().contains(RaiseWord))
                    emit RaiseRequested();
            });
        }
    });
    return true;
}

bool RaiseChannel::AskToRaise()
{
    if (ChannelName().isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(ChannelName());
    // Gives up after 1000 ms when no instance answers.
    if (!socket.waitForConnected(1000))
        return false;
    // Only the user's own program is asked; anyone else would learn of each start.
    if (!SingleInstance::PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(RaiseWord);
    // bSent is true only if the word was written within 1000 ms.
    const bool bSent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return bSent;
}
