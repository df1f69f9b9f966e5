#include "engine/LongCommand.h"

// Only the user-interface thread starts commands, so a plain counter is enough.
int LongCommand::s_intDepth = 0;

LongCommand::LongCommand()
{
    ++s_intDepth;
}

LongCommand::~LongCommand()
{
    --s_intDepth;
}

bool LongCommand::Running()
{
    return s_intDepth > 0;
}
