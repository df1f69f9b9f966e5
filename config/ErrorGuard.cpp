/*
 * Turns file error codes into message-string numbers and shows them in a critical box through a
 * Prompter. ShowFileError offers Retry only for a few codes, while ShowFileErrorWithRetry always
 * offers it. Guarded runs a statement in a loop and catches FileError. Codes in skipCodes end it
 * as Skipped; others show the box, and only a Retry answer runs the statement again.
 */
#include "config/ErrorGuard.h"

#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <algorithm>

namespace {

// The string that explains a file error code; 395 for a code the table does not know.
int MessageIdOf(int intCode)
{
    // Codes may share a text: 52 and 64 both give string 381.
    switch (intCode) {
    case 52:
    case 64:
        return 381;
    case 53:
        return 382;
    case 54:
        return 383;
    case 55:
        return 384;
    case 57:
        return 385;
    case 58:
        return 386;
    case 61:
        return 387;
    case 62:
        return 388;
    case 68:
        return 389;
    case 70:
        return 390;
    case 71:
        return 391;
    case 75:
        return 392;
    case 76:
        return 393;
    case 1026:
        return 394;
    default:
        return 395;
    }
}

// Only errors the user can cure by waiting or inserting a medium are worth a retry.
bool OffersRetry(int intCode)
{
    return intCode == 52 || intCode == 64 || intCode == 71;
}

} // namespace

int ShowFileError(Prompter& prompter, int intCode, const QString& strDetail)
{
    QString strText = ResString(MessageIdOf(intCode));
    if (!strDetail.isEmpty())
        strText += QStringLiteral("\n\n") + strDetail;
    return prompter.ShowMessage(strText, Msg::Critical,
                                OffersRetry(intCode) ? Msg::RetryCancel : Msg::OKOnly,
                                ResString(396));
}

QString FileErrorText(int intCode)
{
    return ResString(MessageIdOf(intCode));
}

int ShowFileErrorWithRetry(Prompter& prompter, int intCode)
{
    return prompter.ShowMessage(ResString(MessageIdOf(intCode)), Msg::Critical, Msg::RetryCancel,
                                ResString(396));
}

GuardResult Guarded(Prompter& prompter, const std::function<void()>& statement,
                    std::initializer_list<int> skipCodes)
{
    // Leaves only through a return, so repeated Retry answers run the statement any number of
    // times.
    for (;;) {
        try {
            statement();
            return GuardResult::Done;
        } catch (const FileError& error) {
            // Checked before any box, so a skipped code never prompts the user.
            if (std::find(skipCodes.begin(), skipCodes.end(), error.code) != skipCodes.end())
                return GuardResult::Skipped;
            if (ShowFileError(prompter, error.code, error.detail) != Msg::Retry)
                return GuardResult::GaveUp;
        }
    }
}
