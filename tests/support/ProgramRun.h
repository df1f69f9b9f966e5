#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Running the program itself, as a user runs it from a terminal or a script.

struct ProgramResult
{
    int code = -1; // the exit status; -1 when it did not start, crashed or hung
    QString out;
    QString err;
};

// An environment in which the program touches nothing of the user's: its home, runtime
// (made, private), configuration and state folders below strHome, no display and no
// session bus (a notification finds none and is skipped).
QProcessEnvironment WindowlessEnvironment(const QString& strHome);

// Runs strProgram to its end (two minutes at most) with input on its standard input.
ProgramResult RunProgram(const QString& strProgram, const QProcessEnvironment& env,
                         const QStringList& lstArgs, const QByteArray& input = QByteArray());
