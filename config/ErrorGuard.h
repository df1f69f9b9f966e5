#pragma once

#include "platform/FileError.h"

#include <QString>

#include <functional>
#include <initializer_list>

class Prompter;

// The file error box: string 396 as title, critical icon, Retry+Cancel for 52, 64 and
// 71, OK otherwise, string 395 for codes outside the table. Returns the Msg::Answer.
// strDetail, when set, follows the code's text (which disk a "not ready" drive waits for).
int ShowFileError(Prompter& prompter, int intCode, const QString& strDetail = QString());
// The same box with Retry+Cancel whatever the code: for a failure the user can mend
// before trying again (a configuration file that could not be saved).
int ShowFileErrorWithRetry(Prompter& prompter, int intCode);
// The text that box shows for intCode ("" when the string is missing).
QString FileErrorText(int intCode);

enum class GuardResult {
    Done,    // the statement ran
    Skipped, // it failed with a code the caller passes over
    GaveUp   // it failed and the user did not choose Retry
};

// Runs one guarded statement: a FileError whose code is in skipCodes skips it silently;
// any other goes to ShowFileError, and Retry runs the same statement again.
GuardResult Guarded(Prompter& prompter, const std::function<void()>& statement,
                    std::initializer_list<int> skipCodes = {FileErrorCode::ResourceMissing});
