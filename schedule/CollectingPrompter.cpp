/*
 * Records every message box with the current entry instead of showing it, and answers it at once
 * with SafeAnswer's choice for its buttons.
 */
#include "schedule/CollectingPrompter.h"

int CollectingPrompter::SafeAnswer(int intButtons)
{
    switch (intButtons) {
    case Msg::OKCancel:
    case Msg::YesNoCancel:
    case Msg::RetryCancel:
        return Msg::Cancel;
    case Msg::YesNo:
        return Msg::No;
    case Msg::AbortRetryIgnore:
        return Msg::Abort;
    default:
        // Any other set of buttons gets OK.
        return Msg::OK;
    }
}

int CollectingPrompter::ShowMessage(const QString& strText, int intIcon, int intButtons,
                                    const QString& strTitle)
{
    // The title is not kept.
    Q_UNUSED(strTitle);
    m_messages.append(Message{m_entry, strText, intIcon, intButtons});
    return SafeAnswer(intButtons);
}

QList<CollectingPrompter::Message> CollectingPrompter::MessagesOf(int intIndex) const
{
    QList<Message> lstOf;
    for (const Message& m : m_messages)
        if (m.Entry == intIndex)
            lstOf.append(m);
    return lstOf;
}
