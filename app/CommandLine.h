#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// Names the program and its version for the window system and the command line.
void NameApplication();

// The program's command line: --help and --version, and the commands that work without
// the window (listing, backing up, restoring, the systemd timer).
void SetUpCommandLine(QCommandLineParser& parser);

// True when the arguments ask only for an answer on the terminal (help or version). That
// answer needs no display, so it is given before any window system is reached.
bool AsksForTerminalAnswer(int argc, char* argv[]);

// True when the arguments name a command of the command line: it runs without a display
// and without the window. --config alone starts the window on that file.
bool AsksForCommand(int argc, char* argv[]);

// The options of the command line, by name.
namespace CliOption {
inline const QString List = QStringLiteral("list");
inline const QString Json = QStringLiteral("json");
inline const QString Backup = QStringLiteral("backup");
inline const QString BackupAll = QStringLiteral("backup-all");
inline const QString Restore = QStringLiteral("restore");
inline const QString Yes = QStringLiteral("yes");
inline const QString Config = QStringLiteral("config");
inline const QString InstallTimer = QStringLiteral("install-timer");
inline const QString RemoveTimer = QStringLiteral("remove-timer");
inline const QString Scheduled = QStringLiteral("scheduled");
inline const QString Versions = QStringLiteral("versions");
inline const QString At = QStringLiteral("at");
inline const QString Verify = QStringLiteral("verify");
} // namespace CliOption
