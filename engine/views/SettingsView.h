#pragma once

// The ticks of the settings panel fraSettings that the engine obeys.
class SettingsView
{
public:
    virtual ~SettingsView() = default;

    virtual bool ImmediateSave() const = 0;   // chkImmediateSave
    virtual bool PlaySoundTicked() const = 0; // chkSound
};
