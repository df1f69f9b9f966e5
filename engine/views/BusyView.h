#pragma once

// The mouse pointer while the engine works.
class BusyView
{
public:
    virtual ~BusyView() = default;

    // Long commands show the hourglass; every way out restores the normal pointer.
    virtual void SetBusy(bool bBusy) = 0;
    // The no-drop pointer while something without files is dragged over the window.
    virtual void SetNoDropPointer(bool bNoDrop) { (void)bNoDrop; }
};
