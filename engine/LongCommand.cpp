#include "engine/LongCommand.h"

#include "engine/EngineMessages.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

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

bool LongCommand::Refused(Prompter& prompter)
{
    if (!Running())
        return false;
    Say(prompter, VxText("busy.longCommand"), Msg::Exclamation);
    return true;
}
