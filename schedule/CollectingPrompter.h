#pragma once

#include "platform/Prompter.h"

#include <QList>
#include <QString>

// Stands in for the message box while nobody watches: every message is kept with the entry
// that was being backed up, and each question gets the answer that loses nothing (Cancel,
// No, Abort; never Retry, which would repeat a failure with no one to stop it).
class CollectingPrompter : public Prompter
{
public:
    struct Message
    {
        int Entry = -1; // catalogue index, -1 outside any entry
        QString Text;
        int Icon = 0;
        int Buttons = 0;
    };

    int ShowMessage(const QString& strText, int intIcon, int intButtons,
                    const QString& strTitle = QString()) override;

    // The catalogue index the following messages belong to.
    void SetEntry(int intIndex) { m_entry = intIndex; }
    const QList<Message>& Messages() const { return m_messages; }
    QList<Message> MessagesOf(int intIndex) const;
    // The answer given to a box with these buttons.
    static int SafeAnswer(int intButtons);

private:
    int m_entry = -1;
    QList<Message> m_messages;
};
