#pragma once

#include "engine/MainView.h"

#include <QList>
#include <QString>
#include <QStringList>

class Catalogue;
class Clock;
class CliOutput;
class CliPrompter;
class ConfigFile;
class Platform;
struct CliRequest;

// The commands of the command line that work on the catalogue, run through the same
// engine as the window's commands: listing, backing up, restoring, the scheduled run. The
// command line runs them on a catalogue it loaded itself; the running program runs a
// command handed to it on its own catalogue, with its window as the view.
class CliSession
{
public:
    CliSession(Platform& platform, Clock& clock, Catalogue& catalogue, ConfigFile& config,
               const MainView& view, CliOutput& output);

    // Runs one command; returns its exit status (CliExit).
    int Run(const CliRequest& request);

    // The catalogue indexes of the named entries (by name, or by source path in either
    // form); names not found are added to plstUnknown.
    QList<int> FindEntries(const QStringList& lstNames, QStringList* plstUnknown) const;

    // The state word of an entry as the rows show it: Normal, Modified, NoSource.
    static QString StateWord(int intState);

    // True once the catalogue or the backup-folder list may have changed.
    bool Changed() const { return m_bChanged; }

private:
    int List(bool bJson);
    int Backup(const QList<int>& lstIndexes, bool bAll);
    int Restore(const QList<int>& lstIndexes, bool bYes);
    int Scheduled();
    // Names every listed entry whose state is not Normal; true when there was none.
    bool ReportUnfinished(const QList<int>& lstIndexes);

    Platform& m_platform;
    Clock& m_clock;
    Catalogue& m_catalogue;
    ConfigFile& m_config;
    MainView m_view;
    CliOutput& m_output;
    bool m_bChanged = false;
};
