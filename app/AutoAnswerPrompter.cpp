/*
 * Writes each message box's title, icon, button set and text as one line on standard error, then
 * returns a fixed answer chosen by the button set, without waiting for anyone.
 */
#include "app/AutoAnswerPrompter.h"

#include <cstdio>

int AutoAnswerPrompter::ShowMessage(const QString& strText, int intIcon, int intButtons,
                                    const QString& strTitle)
{
    // Newlines in the text become spaces so each box stays on one log line; an empty title is
    // written as "Vaultrix".
    const QString strLine = QStringLiteral("message: [%1] icon %2 buttons %3: %4\n")
                                .arg(strTitle.isEmpty() ? QStringLiteral("Vaultrix") : strTitle)
                                .arg(intIcon)
                                .arg(intButtons)
                                .arg(QString(strText).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    std::fputs(strLine.toUtf8().constData(), stderr);
    std::fflush(stderr);
    switch (intButtons) {
    case Msg::AbortRetryIgnore:
        return Msg::Abort;
    case Msg::YesNoCancel:
    case Msg::YesNo:
        return Msg::Yes;
    case Msg::RetryCancel:
        // Retrying without a person would repeat the same failure for ever.
        return Msg::Cancel;
    default:
        return Msg::OK;
    }
}
