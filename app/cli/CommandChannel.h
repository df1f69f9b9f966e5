#pragma once

#include "engine/MainView.h"

#include <QObject>
#include <QString>

#include <functional>

class Catalogue;
class CliOutput;
class Clock;
class ConfigFile;
class Platform;
class QLocalServer;
class QLocalSocket;
struct CliRequest;

// The command channel between the command line and the running program, one JSON object a
// line. The command line sends {"args": [...], "config": path, "terminal": bool}; the
// program answers with {"out": line}, {"err": line}, {"ask": question} (answered by
// {"answer": bool}) and at the end {"exit": status}.

// The running program's end: takes commands on SingleInstance::CommandChannelPath() and
// runs each on its own catalogue, with its window as the view, so that a command from the
// terminal never fights the window over the configuration file.
class CommandServer : public QObject
{
    Q_OBJECT

public:
    // fnBusy: true while the window cannot take a command (a modal dialog is open).
    CommandServer(Platform& platform, Clock& clock, ConfigFile& config, Catalogue& catalogue,
                  const MainView& view, QString strConfigHostPath, std::function<bool()> fnBusy,
                  QObject* pParent = nullptr);
    ~CommandServer() override;

    // False when the channel cannot be opened (the program then simply takes no commands).
    bool Listen();

private:
    void TakeConnection();
    void RunCommand(QLocalSocket* pSocket, const QByteArray& line);

    Platform& m_platform;
    Clock& m_clock;
    ConfigFile& m_config;
    Catalogue& m_catalogue;
    MainView m_view;
    QString m_strConfigHostPath;
    std::function<bool()> m_fnBusy;
    QLocalServer* m_server = nullptr;
    bool m_bRunning = false;
};

// The command line's end: hands the command to the running program and passes on what it
// reports. Returns the exit status; CliExit::Busy (with the reason written) when no
// program takes it.
int HandToRunningProgram(const CliRequest& request, const QString& strConfigHostPath,
                         CliOutput& output);

// True when both texts name the same configuration file.
bool SameConfigFile(const QString& strA, const QString& strB);
