#pragma once

#include <QString>

// Message box numbers as the program has always used them.
namespace Msg {
enum Buttons {
    OKOnly = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
enum Icon { NoIcon = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
} // namespace Msg

// Every message the logic shows goes through here, so that tests can answer them.
class Prompter
{
public:
    virtual ~Prompter() = default;
    // Shows one modal box; an empty title means the application title "Vaultrix".
    // Returns a Msg::Answer.
    virtual int ShowMessage(const QString& strText, int intIcon, int intButtons,
                            const QString& strTitle = QString()) = 0;
};
