#pragma once

#include "platform/Prompter.h"

#include <QList>
#include <QQueue>

#include <functional>

// A Prompter for tests: records every box and answers from a queue. A box that finds
// the queue empty is "unexpected": it is recorded, answered with Cancel (or OK for an
// OK-only box) and counted, so a test can fail on it.
class ScriptedPrompter : public Prompter
{
public:
    struct Box
    {
        QString text;
        int icon = 0;
        int buttons = 0;
        QString title;
    };

    int ShowMessage(const QString& strText, int intIcon, int intButtons,
                    const QString& strTitle = QString()) override;

    void Answer(int intAnswer) { m_answers.enqueue(intAnswer); }
    // Runs as each box is shown, before it is answered: what the user does meanwhile
    // (inserting a medium before choosing Retry).
    std::function<void()> OnBox;
    const QList<Box>& Boxes() const { return m_boxes; }
    int Unexpected() const { return m_unexpected; }
    void Clear();

private:
    QQueue<int> m_answers;
    QList<Box> m_boxes;
    int m_unexpected = 0;
};
