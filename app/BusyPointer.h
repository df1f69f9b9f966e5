#pragma once

#include "engine/views/BusyView.h"

// The window's pointer while the engine works: the hourglass from the first SetBusy(true)
// until as many SetBusy(false) have followed. Going away restores the normal pointer.
class BusyPointer : public BusyView
{
public:
    BusyPointer() = default;
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    ~BusyPointer() override;

    void SetBusy(bool bBusy) override;
    // Qt shows the no-drop pointer itself for every drag that is not accepted.
    void SetNoDropPointer(bool bNoDrop) override { (void)bNoDrop; }

private:
    int m_busyDepth = 0;
};
