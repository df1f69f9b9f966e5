#pragma once

#include "platform/Prompter.h"

// Answers every box at once (OK, Yes or Abort; Cancel where the other choice is Retry) and
// writes its text to standard error, for runs without a person at the screen
// (VAULTRIX_AUTOANSWER=1).
class AutoAnswerPrompter : public Prompter
{
public:
    int ShowMessage(const QString& strText, int intIcon, int intButtons,
                    const QString& strTitle = QString()) override;
};
