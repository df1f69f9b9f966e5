#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the last unattended run (the schedule, or back up all from the tray while the window
// is hidden) did to each entry. Kept in a small file under the state folder, so that the
// report and the failed picture survive a restart.
struct RunReport
{
    enum class Result { Copied, Unchanged, Failed };
    struct Entry
    {
        QString Name;
        QString Source;
        Result Outcome = Result::Unchanged;
        // The messages the run collected for the entry, each as its box would have said it.
        QStringList Causes;
    };

    // A run of the schedule (which the indicator shows), not back up all from the tray.
    bool Scheduled = false;
    QDateTime Started;
    QDateTime Finished;
    QList<Entry> Entries;
    // Messages that belonged to no entry.
    QStringList General;
    // The end of the last run in which every tried entry got through; invalid when none.
    QDateTime LastSuccess;

    int FailedCount() const;
    bool HasProblem() const { return FailedCount() > 0 || !General.isEmpty(); }
    // One line: the first cause, for the notice.
    QString FirstCause() const;
    // Entry and cause pairs, to tell whether a retry failed the same way as before.
    QStringList FailureSignature() const;

    QByteArray ToJson() const;
    static RunReport FromJson(const QByteArray& data);

    // <state folder>/last-run.json
    static QByteArray FilePath();
    // Writes the file through a temporary file, fsync and rename; false when it could not.
    bool Save() const;
    // An empty report when there is no file or it does not parse.
    static RunReport Load();
};
