/*
 * Checks once whether standard error is a terminal, and only then gives an operation a progress
 * display there.
 */
#include "app/cli/CliPlatform.h"

#include "app/cli/TerminalProgress.h"

#include <unistd.h>

CliPlatform::CliPlatform() : m_bTerminal(isatty(STDERR_FILENO) == 1) {}

std::unique_ptr<OperationProgress> CliPlatform::CreateProgress(int)
{
    if (!m_bTerminal)
        return nullptr;
    return std::make_unique<TerminalProgress>(STDERR_FILENO);
}
