#pragma once

class Prompter;

// Marks a command that touches copies or sources (a row's backup, restore or delete, the
// commands over every entry, deleting a backup folder, a drop, making a folder from the
// key-in panel, a scheduled run, the attribute tool over a tree) as running for as long as
// the object lives. The window holds it from the command's first question to its end. The
// schedule's one-second tick asks Running() and starts nothing while any of them is still at
// work: a run backing up a source in the middle of a restore would put the damage it was
// about to undo over the only good copy. The run then starts at the first tick after the
// command. Commands nest: the state ends with the outermost.
class LongCommand
{
public:
    LongCommand();
    ~LongCommand();
    LongCommand(const LongCommand&) = delete;
    LongCommand& operator=(const LongCommand&) = delete;

    static bool Running();
    // For a command the user starts: true, the user told why, while another is still at work
    // (a scheduled run copying, or a command whose copy lets the window take clicks). The new
    // command must then not start: alongside the other it would race it over the same copies.
    static bool Refused(Prompter& prompter);

private:
    static int s_intDepth;
};
