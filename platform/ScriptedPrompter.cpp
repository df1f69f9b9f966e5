/*
 * Records each box, lets OnBox act as the user, then answers with the next queued answer, or
 * counts the box as unexpected.
 */
#include "platform/ScriptedPrompter.h"

int ScriptedPrompter::ShowMessage(const QString& strText, int intIcon, int intButtons,
                                  const QString& strTitle)
{
    // An empty title is recorded as the default title.
    m_boxes.append(Box{strText, intIcon, intButtons,
                       strTitle.isEmpty() ? QStringLiteral("Vaultrix") : strTitle});
    if (OnBox)
        OnBox();
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    ++m_unexpected;
    return intButtons == Msg::OKOnly ? Msg::OK : Msg::Cancel;
}

// Also resets the unexpected count, so one prompter can serve several cases.
void ScriptedPrompter::Clear()
{
    m_answers.clear();
    m_boxes.clear();
    m_unexpected = 0;
}
