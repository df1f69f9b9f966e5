#pragma once

#include <QString>

class CliOutput;

// --verify FOLDER: reads every copy of a backup folder (its drive-letter path, or the
// host folder) back from the disk against the index of verified copies. The copies that
// changed on the disk or went missing are named on standard error and make the status 1;
// the copies without a record are named on standard output. Needs no catalogue.
int RunVerify(const QString& strFolder, CliOutput& output);
