/*
 * Turns each message box into one line on standard error and chooses its answer without a window.
 * Only boxes with two choices and a question icon, with asking switched on, reach the terminal or
 * the advance yes. The complaint and decline counters let a caller compare before and after an
 * engine call to learn what went wrong or was refused.
 */
#include "app/cli/CliPrompter.h"

#include "app/cli/CliOutput.h"

int CliPrompter::ShowMessage(const QString& strText, int intIcon, int intButtons,
                             const QString& strTitle)
{
    // Line breaks become spaces so the text stays one line; "\r\n" is replaced first so it gives
    // one space, not two.
    QString strLine = QString(strText).replace(QLatin1String("\r\n"), QLatin1String(" "));
    strLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    strLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString strCaption = strTitle.isEmpty() ? QStringLiteral("vaultrix") : strTitle;

    if (intButtons == Msg::OKCancel || intButtons == Msg::YesNo) {
        const int intYes = intButtons == Msg::OKCancel ? Msg::OK : Msg::Yes;
        const int intNo = intButtons == Msg::OKCancel ? Msg::Cancel : Msg::No;
        if (m_bAsk && intIcon == Msg::Question) {
            if (m_bYes) {
                m_output.Err(strCaption + QStringLiteral(": ") + strLine);
                return intYes;
            }
            if (m_output.Ask(strLine))
                return intYes;
            ++m_intDeclined;
            return intNo;
        }
        m_output.Err(strCaption + QStringLiteral(": ") + strLine);
        ++m_intDeclined;
        return intNo;
    }
    m_output.Err(strCaption + QStringLiteral(": ") + strLine);
    // Information and no-icon boxes do not count as complaints; any other icon does.
    if (intIcon != Msg::Information && intIcon != Msg::NoIcon)
        ++m_intComplaints;
    switch (intButtons) {
    case Msg::AbortRetryIgnore:
        return Msg::Abort;
    case Msg::YesNoCancel:
    case Msg::RetryCancel:
        // Retrying without a person would meet the same failure again.
        return Msg::Cancel;
    default:
        return Msg::OK;
    }
}
