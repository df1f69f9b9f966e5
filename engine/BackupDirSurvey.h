#pragma once

#include <QString>

class Catalogue;
class Platform;

// What deleting a whole backup folder takes with it, told in its question: where the
// folder really is on the disk, and how many files in it are no entry's copy (files the
// user put there). The walk is bounded, so a huge folder cannot hold up the question.
struct BackupDirSurvey
{
    QString strHostPath;      // links resolved; "" when the path cannot be mapped
    qint64 lngUnrecorded = 0; // files no entry records, as far as the walk went
    bool bComplete = true;    // false when the walk stopped at its bound or an error
};

// The most items the walk looks at.
constexpr qint64 SurveyItemLimit = 50000;

BackupDirSurvey SurveyBackupDir(const Platform& platform, const Catalogue& catalogue,
                                const QString& strFolder, qint64 lngItemLimit = SurveyItemLimit);

// The lines of our own added under the described question: CR LF and the place, then a
// line about unrecorded files when there are any or the count is incomplete.
QString BackupDirDeleteNote(const Platform& platform, const Catalogue& catalogue,
                            const QString& strFolder);
