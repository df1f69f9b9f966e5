#pragma once

#include <QObject>

class QLocalServer;

// A second start asks the running program to bring its window forward, beside the
// message it shows. The channel is a local socket next to the single-instance lock.
class RaiseChannel : public QObject
{
    Q_OBJECT

public:
    explicit RaiseChannel(QObject* pParent = nullptr);

    // Starts answering; false when the socket cannot be made (the request is then lost,
    // nothing else).
    bool Listen();
    // Asks a running program to come forward; false when none answers.
    static bool AskToRaise();
    // The socket's path: the runtime folder + "vaultrix-raise-<uid>".
    static QString ChannelName();

signals:
    void RaiseRequested();

private:
    QLocalServer* m_server = nullptr;
};
