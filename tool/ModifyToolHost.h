#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class Platform;
class Prompter;
class QWidget;
class frmModify;

// Opens the tool window for the main window: the schedule timer is stopped and the main
// window hidden while the tool is open, and both come back as they were when it closes.
// Opening it again while it is open only brings it to the front, so the state kept for the
// timer is never overwritten with "stopped".
class ModifyToolHost : public QObject
{
    Q_OBJECT

public:
    // The timer's state, read and set through the main window's Timer1 (whatever object
    // that is); fnInTray tells whether the program sits in the notification area.
    struct TimerAccess
    {
        std::function<bool()> fnEnabled;
        std::function<void(bool)> fnSetEnabled;
    };

    ModifyToolHost(Platform& platform, Prompter& prompter, QWidget* wndMain,
                   std::function<bool()> fnInTray, QObject* pParent = nullptr);
    ~ModifyToolHost() override;

    void SetTimer(TimerAccess timer) { m_timer = std::move(timer); }
    void Open();
    bool IsOpen() const;
    frmModify* Window() const;
    // The timer's state when the tool opened.
    bool TimerWasEnabled() const { return m_bTimerWasEnabled; }

private:
    void Unloaded();

    Platform& m_platform;
    Prompter& m_prompter;
    QWidget* m_wndMain;
    std::function<bool()> m_fnInTray;
    TimerAccess m_timer;
    QPointer<frmModify> m_pWindow;
    bool m_bTimerWasEnabled = false;
};
