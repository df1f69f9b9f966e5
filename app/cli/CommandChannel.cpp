#include "app/cli/CommandChannel.h"

#include "app/cli/CliOutput.h"
#include "app/cli/CliRequest.h"
#include "app/cli/CliSession.h"
#include "engine/LongCommand.h"
#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {

void Send(QLocalSocket* pSocket, const QJsonObject& message)
{
    if (!pSocket || pSocket->state() != QLocalSocket::ConnectedState)
        return;
    pSocket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    pSocket->flush();
}

// A command's words, sent back line by line to the command line that handed it over.
class ChannelOutput : public CliOutput
{
public:
    ChannelOutput(QLocalSocket* pSocket, bool bTerminal) : m_socket(pSocket), m_bTerminal(bTerminal)
    {
    }

    void Out(const QString& strLine) override
    {
        Send(m_socket, QJsonObject{{QStringLiteral("out"), strLine}});
    }
    void Err(const QString& strLine) override
    {
        Send(m_socket, QJsonObject{{QStringLiteral("err"), strLine}});
    }
    bool CanAsk() const override { return m_bTerminal; }
    bool Ask(const QString& strQuestion) override
    {
        if (!m_socket || !m_bTerminal)
            return false;
        Send(m_socket, QJsonObject{{QStringLiteral("ask"), strQuestion}});
        // Waits as a message box does, with the window alive, until the person answers or
        // the command line goes away (which is a no).
        QEventLoop loop;
        bool bAnswer = false;
        bool bDone = false;
        auto take = [&] {
            while (m_socket && m_socket->canReadLine()) {
                const QJsonObject reply = QJsonDocument::fromJson(m_socket->readLine()).object();
                if (reply.contains(QStringLiteral("answer"))) {
                    bAnswer = reply.value(QStringLiteral("answer")).toBool();
                    bDone = true;
                    loop.quit();
                    return;
                }
            }
        };
        const QMetaObject::Connection read =
            QObject::connect(m_socket, &QLocalSocket::readyRead, &loop, take);
        const QMetaObject::Connection gone =
            QObject::connect(m_socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
        take();
        if (!bDone && m_socket && m_socket->state() == QLocalSocket::ConnectedState)
            loop.exec();
        QObject::disconnect(read);
        QObject::disconnect(gone);
        return bDone && bAnswer;
    }

private:
    QPointer<QLocalSocket> m_socket;
    bool m_bTerminal;
};

} // namespace

bool SameConfigFile(const QString& strA, const QString& strB)
{
    const QFileInfo a(strA);
    const QFileInfo b(strB);
    const QString strCanonA = a.canonicalFilePath();
    const QString strCanonB = b.canonicalFilePath();
    if (!strCanonA.isEmpty() && !strCanonB.isEmpty())
        return strCanonA == strCanonB;
    return a.absoluteFilePath() == b.absoluteFilePath();
}

CommandServer::CommandServer(Platform& platform, Clock& clock, ConfigFile& config,
                             Catalogue& catalogue, const MainView& view, QString strConfigHostPath,
                             std::function<bool()> fnBusy, QObject* pParent)
    : QObject(pParent), m_platform(platform), m_clock(clock), m_config(config),
      m_catalogue(catalogue), m_view(view), m_strConfigHostPath(std::move(strConfigHostPath)),
      m_fnBusy(std::move(fnBusy))
{
}

CommandServer::~CommandServer()
{
    if (m_server)
        m_server->close();
}

bool CommandServer::Listen()
{
    const QString strPath = SingleInstance::CommandChannelPath();
    if (strPath.isEmpty())
        return false;
    // Only the holder of the instance lock listens, so a socket left there is a dead
    // instance's.
    QLocalServer::removeServer(strPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CommandServer::TakeConnection);
    return m_server->listen(strPath);
}

void CommandServer::TakeConnection()
{
    while (QLocalSocket* pSocket = m_server->nextPendingConnection()) {
        // A command runs with this user's files: only this user may give one.
        if (!SingleInstance::PeerIsThisUser(pSocket->socketDescriptor())) {
            pSocket->abort();
            pSocket->deleteLater();
            continue;
        }
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket, connection] {
            if (!pSocket->canReadLine())
                return;
            // The request is one line; what follows belongs to the command's questions.
            disconnect(*connection);
            const QByteArray line = pSocket->readLine();
            // Run outside this signal: a socket does not signal new data again while a
            // handler of its readyRead runs, and the command waits for the answer to its
            // question.
            QPointer<QLocalSocket> socket(pSocket);
            QMetaObject::invokeMethod(
                this, [this, socket, line] {
                    if (socket)
                        RunCommand(socket, line);
                },
                Qt::QueuedConnection);
        });
    }
}

void CommandServer::RunCommand(QLocalSocket* pSocket, const QByteArray& line)
{
    QPointer<QLocalSocket> socket(pSocket);
    auto finish = [&socket](int intExit) {
        Send(socket, QJsonObject{{QStringLiteral("exit"), intExit}});
        if (socket)
            socket->disconnectFromServer();
    };
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    QStringList lstArgs;
    for (const QJsonValue& value : message.value(QStringLiteral("args")).toArray())
        lstArgs.append(value.toString());
    const CliRequest request = ReadCliRequest(lstArgs);
    ChannelOutput output(pSocket, message.value(QStringLiteral("terminal")).toBool());
    if (!request.error.isEmpty() || !request.NeedsCatalogue()) {
        output.Err(request.error.isEmpty() ? VxText("cli.error.onecommand") : request.error);
        finish(CliExit::Usage);
        return;
    }
    const QString strConfig = message.value(QStringLiteral("config")).toString();
    if (!SameConfigFile(strConfig, m_strConfigHostPath)) {
        output.Err(VxText("cli.busy.config").arg(m_strConfigHostPath));
        finish(CliExit::Busy);
        return;
    }
    // One command at a time, and none over a long command of the window or its dialogs.
    if (m_bRunning || LongCommand::Running() || (m_fnBusy && m_fnBusy())) {
        output.Err(VxText("cli.busy.command"));
        finish(CliExit::Busy);
        return;
    }
    if (request.action == CliRequest::Scheduled) {
        // The program's own timer runs the schedule and keeps its day: running it here too
        // could run a day twice.
        output.Err(VxText("cli.scheduled.byinstance"));
        finish(CliExit::Done);
        return;
    }
    m_bRunning = true;
    int intExit = CliExit::Done;
    {
        // The window's schedule waits for a handed command as for one of its own.
        const LongCommand running;
        CliSession session(m_platform, m_clock, m_catalogue, m_config, m_view, output);
        intExit = session.Run(request);
    }
    m_bRunning = false;
    finish(intExit);
}

int HandToRunningProgram(const CliRequest& request, const QString& strConfigHostPath,
                         CliOutput& output)
{
    QLocalSocket socket;
    // The program may still be loading its window: its channel opens at the end of it.
    QElapsedTimer waited;
    waited.start();
    const QString strChannel = SingleInstance::CommandChannelPath();
    for (;;) {
        if (!strChannel.isEmpty()) {
            socket.connectToServer(strChannel);
            if (socket.waitForConnected(1000))
                break;
        }
        if (waited.elapsed() > 3000) {
            output.Err(VxText("cli.busy"));
            return CliExit::Busy;
        }
        QThread::msleep(200);
    }
    // Whoever answers runs the command and reports its outcome: someone else listening
    // there would report work never done.
    if (!SingleInstance::PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        output.Err(VxText("cli.busy.foreign").arg(strChannel));
        return CliExit::Busy;
    }
    QJsonArray args;
    for (const QString& strArg : request.Arguments())
        args.append(strArg);
    const QJsonObject message{{QStringLiteral("args"), args},
                              {QStringLiteral("config"), strConfigHostPath},
                              {QStringLiteral("terminal"), output.CanAsk()}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    for (;;) {
        while (socket.canReadLine()) {
            const QJsonObject reply = QJsonDocument::fromJson(socket.readLine()).object();
            if (reply.contains(QStringLiteral("out"))) {
                output.Out(reply.value(QStringLiteral("out")).toString());
            } else if (reply.contains(QStringLiteral("err"))) {
                output.Err(reply.value(QStringLiteral("err")).toString());
            } else if (reply.contains(QStringLiteral("ask"))) {
                const bool bYes = output.Ask(reply.value(QStringLiteral("ask")).toString());
                socket.write(QJsonDocument(QJsonObject{{QStringLiteral("answer"), bYes}})
                                 .toJson(QJsonDocument::Compact) +
                             '\n');
                socket.flush();
            } else if (reply.contains(QStringLiteral("exit"))) {
                return reply.value(QStringLiteral("exit")).toInt(CliExit::Busy);
            }
        }
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        if (!socket.waitForReadyRead(-1) && !socket.canReadLine() &&
            socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    output.Err(VxText("cli.busy.lost"));
    return CliExit::Busy;
}
