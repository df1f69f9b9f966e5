#include "app/RaiseChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QByteArray RaiseWord = QByteArrayLiteral("raise\n");

} // namespace

RaiseChannel::RaiseChannel(QObject* pParent) : QObject(pParent) {}

QString RaiseChannel::ChannelName()
{
    QString strFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (strFolder.isEmpty())
        strFolder = QDir::tempPath();
    return strFolder + QStringLiteral("/vaultrix-raise-") + QString::number(getuid());
}

bool RaiseChannel::Listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left there belongs to a program that has died.
    QLocalServer::removeServer(ChannelName());
    if (!m_server->listen(ChannelName()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* pSocket = m_server->nextPendingConnection()) {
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
    QLocalSocket socket;
    socket.connectToServer(ChannelName());
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(RaiseWord);
    const bool bSent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return bSent;
}
