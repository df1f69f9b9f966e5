#pragma once

// The command line without the window: reads the command, runs it on the catalogue (or
// hands it to the running program) and returns the exit status. Needs no display: it
// runs under a QCoreApplication.
int RunCommandLine(int argc, char* argv[]);
