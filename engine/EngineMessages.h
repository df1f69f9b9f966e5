#pragma once

#include <QString>

#include <initializer_list>

class Prompter;

// The string-table text of intId; throws FileError 326 when the id is missing.
QString Res(int intId);
// The texts of several ids joined with a line break (carriage return and line feed).
QString ResLines(std::initializer_list<int> lstIds);

// Shows a message box with the application title. The text is built by fnText, so that a
// missing string skips the whole statement, as every guarded statement does: the answer
// is then 0 (no box).
template <typename TextFn>
int SayRes(Prompter& prompter, TextFn fnText, int intIcon, int intButtons = 0);

// The same for the text of one string id.
int SayRes(Prompter& prompter, int intId, int intIcon, int intButtons = 0);

// Shows strText; returns the Msg::Answer.
int Say(Prompter& prompter, const QString& strText, int intIcon, int intButtons = 0);

#include "platform/FileError.h"

template <typename TextFn>
int SayRes(Prompter& prompter, TextFn fnText, int intIcon, int intButtons)
{
    QString strText;
    try {
        strText = fnText();
    } catch (const FileError&) {
        return 0;
    }
    return Say(prompter, strText, intIcon, intButtons);
}
