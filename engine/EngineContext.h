#pragma once

#include "engine/MainView.h"

class Catalogue;
class Clock;
class ConfigFile;
class Platform;
class Prompter;

// The seams and the shared state every engine procedure works on. The main window owns
// all of them for the whole run; the engine only borrows them.
struct EngineContext
{
    Platform& platform;
    Prompter& prompter;
    Clock& clock;
    Catalogue& catalogue;
    ConfigFile& config;
    // The window's parts, each by its role.
    MainView view;
};
