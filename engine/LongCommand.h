#pragma once

// Marks a long command (backing up, restoring or deleting every entry, a scheduled run, the
// attribute tool over a tree) as running for as long as the object lives. The schedule's
// one-second tick asks Running() and starts nothing while any of them is still at work, so a
// run is never started twice over itself. Commands nest: the state ends with the outermost.
class LongCommand
{
public:
    LongCommand();
    ~LongCommand();
    LongCommand(const LongCommand&) = delete;
    LongCommand& operator=(const LongCommand&) = delete;

    static bool Running();

private:
    static int s_intDepth;
};
