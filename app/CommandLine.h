#pragma once

class QCommandLineParser;

// Names the program and its version for the window system and the command line.
void NameApplication();

// The program's command line: --help and --version, in the usual form.
void SetUpCommandLine(QCommandLineParser& parser);

// True when the arguments ask only for an answer on the terminal (help or version). That
// answer needs no display, so it is given before any window system is reached.
bool AsksForTerminalAnswer(int argc, char* argv[]);
