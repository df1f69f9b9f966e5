#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// One command of the command line, read from its arguments.
struct CliRequest
{
    enum Action {
        None,
        List,
        Backup,
        BackupAll,
        Restore,
        InstallTimer,
        RemoveTimer,
        Scheduled,
        Versions,
        Verify
    };
    Action action = None;
    // Entry names or source paths (--backup, --restore).
    QStringList names;
    bool json = false;
    bool yes = false;
    // --at: the version of that time is restored (--restore) instead of the copy.
    QDateTime at;
    // --verify's backup folder.
    QString verifyFolder;
    // --config as given; "" when absent.
    QString configFile;
    // Why the arguments are not a command; "" when they are.
    QString error;

    // True for the commands that work on the catalogue and so need to own it, or hand the
    // command to the program that does.
    bool NeedsCatalogue() const;
    // The arguments that say the same again (without --config), for the command channel.
    QStringList Arguments() const;
};

// Reads the arguments (without the program's name) with the program's parser.
CliRequest ReadCliRequest(const QStringList& lstArguments);
