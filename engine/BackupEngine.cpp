/*
 * Builds the engine's parts over one shared context.
 */
#include "engine/BackupEngine.h"

// Each part gets Context and the parts it works with; Rules, Folders and Backups are handed to
// several others.
BackupEngine::BackupEngine(Platform& platform, Prompter& prompter, Clock& clock,
                           Catalogue& catalogue, ConfigFile& config, const MainView& view)
    : Context{platform, prompter, clock, catalogue, config, view}, Rules(Context),
      Folders(Context, Rules), Backups(Context, Rules, Folders),
      Drops(Context, Rules, Folders, Backups), Restores(Context), Deletes(Context),
      DirDeletes(Context, Rules, Deletes), Browse(Context, Rules, Folders, Backups)
{
}
