#pragma once

#include <QString>

// Where a command's words go: its results, its messages and its one question. A command
// run in this process writes to the terminal; one handed to the running program sends
// each line back through the command channel.
class CliOutput
{
public:
    virtual ~CliOutput() = default;
    // One line of the result (standard output).
    virtual void Out(const QString& strLine) = 0;
    // One message line (standard error).
    virtual void Err(const QString& strLine) = 0;
    // Asks a yes/no question of the person at the terminal; false unless they said yes.
    virtual bool Ask(const QString& strQuestion) = 0;
    // True when there is a person to ask: standard input is a terminal.
    virtual bool CanAsk() const = 0;
};

// The exit statuses of the command line.
namespace CliExit {
enum { Done = 0, Failed = 1, Usage = 2, Busy = 3 };
}
