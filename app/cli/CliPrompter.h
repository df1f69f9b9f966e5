#pragma once

#include "platform/Prompter.h"

class CliOutput;

// The message box of the command line: writes the box's text as one line of standard
// error and answers the way that loses nothing (Cancel to a question, never Retry, Abort
// where the box offers it). Only the restore's confirmation may be put to the person at
// the terminal, or answered yes in advance (--yes).
class CliPrompter : public Prompter
{
public:
    explicit CliPrompter(CliOutput& output) : m_output(output) {}

    int ShowMessage(const QString& strText, int intIcon, int intButtons,
                    const QString& strTitle = QString()) override;

    // Questions with OK and Cancel go to the terminal (or are answered OK with bYes).
    void AskQuestions(bool bAsk, bool bYes)
    {
        m_bAsk = bAsk;
        m_bYes = bYes;
    }
    // Boxes that said something went wrong or was left undone.
    int Complaints() const { return m_intComplaints; }
    // Questions answered no, by the person or by this prompter.
    int Declined() const { return m_intDeclined; }

private:
    CliOutput& m_output;
    bool m_bAsk = false;
    bool m_bYes = false;
    int m_intComplaints = 0;
    int m_intDeclined = 0;
};
