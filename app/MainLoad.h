#pragma once

class ConfigFile;
class frmMain;

// What happens when the main window loads, step by step: its place on the screen, tips,
// colours, captions, the settings, the schedule, the catalogue and the backup folders, and
// the rows. A step that fails is skipped and loading goes on.
class MainLoad
{
public:
    MainLoad(frmMain& window, ConfigFile& config);

    // Every step in order; the window is not shown yet.
    void Run();

    // Runs one step; a step that fails is skipped.
    template <typename Step> static void LoadStep(Step step);

private:
    void PlaceOnScreen();
    void SetTips();
    void SetCaptionsAndTips();
    void LoadSettings();
    void LoadLists();
    void ShowFirstRows();

    frmMain& m_window;
    ConfigFile& m_config;
};

template <typename Step> void MainLoad::LoadStep(Step step)
{
    try {
        step();
    } catch (...) {
    }
}
