#pragma once

#include "platform/Platform.h"

// The Platform of the command line: no window services, and the progress of a long copy
// on standard error when that is a terminal (nothing otherwise).
class CliPlatform : public Platform
{
public:
    CliPlatform();
    std::unique_ptr<OperationProgress> CreateProgress(int intOp) override;

private:
    bool m_bTerminal = false;
};
