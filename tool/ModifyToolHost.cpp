/*
 * Shows the tool window for the main window. Open makes the window once, pauses the timer through
 * the given accessors and hides the main window unless the program sits in the tray. The window's
 * Unloaded signal puts both back.
 */
#include "tool/ModifyToolHost.h"

#include "tool/frmModify.h"

#include <QWidget>

ModifyToolHost::ModifyToolHost(Platform& platform, Prompter& prompter, QWidget* wndMain,
                               std::function<bool()> fnInTray, QObject* pParent)
    : QObject(pParent), m_platform(platform), m_prompter(prompter), m_wndMain(wndMain),
      m_fnInTray(std::move(fnInTray))
{
}

ModifyToolHost::~ModifyToolHost()
{
    // The window has no parent, so the host deletes it. The QPointer is already null once the
    // window has deleted itself on close.
    delete m_pWindow.data();
}

bool ModifyToolHost::IsOpen() const
{
    return !m_pWindow.isNull();
}

frmModify* ModifyToolHost::Window() const
{
    return m_pWindow.data();
}

void ModifyToolHost::Open()
{
    if (m_pWindow) {
        m_pWindow->showNormal();
        m_pWindow->raise();
        m_pWindow->activateWindow();
        return;
    }
    // Read only on a first open, so Unloaded restores the state from before the tool.
    m_bTimerWasEnabled = m_timer.fnEnabled ? m_timer.fnEnabled() : false;
    if (m_timer.fnSetEnabled)
        m_timer.fnSetEnabled(false);
    m_pWindow = new frmModify(m_platform, m_prompter);
    m_pWindow->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_pWindow.data(), &frmModify::Unloaded, this, &ModifyToolHost::Unloaded);
    m_pWindow->show();
    m_pWindow->raise();
    m_pWindow->activateWindow();
    if (m_wndMain && !(m_fnInTray && m_fnInTray()))
        m_wndMain->hide();
}

void ModifyToolHost::Unloaded()
{
    if (m_timer.fnSetEnabled)
        m_timer.fnSetEnabled(m_bTimerWasEnabled);
    if (m_wndMain && !(m_fnInTray && m_fnInTray()))
        m_wndMain->show();
}
