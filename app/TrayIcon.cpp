/*
 * Shows and hides the program's notification-area icon for the main window. AddTrayIcon makes one
 * QSystemTrayIcon on first use and reuses it afterwards, and it hides the form only once the icon
 * is really visible. DelTrayIcon and RestoreFromTray undo this. A file-wide flag and the object's
 * m_hooked together decide InTray. The tip is rebuilt from Tip and the StateLine callback each
 * time it is set.
 */
#include "app/TrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// This flag is shared by every TrayIcon: it is set when an icon shows and cleared by any
// DelTrayIcon, so the free InTray reports the last add or remove of any object.
bool g_inTray = false;
}

bool InTray()
{
    return g_inTray;
}

QString TrayTipText(const QString& strText)
{
    // QString::left returns the whole text when it has 63 characters or fewer, so short tips pass
    // through unchanged.
    return strText.left(TrayIcon::MaxTipLength);
}

TrayIcon::TrayIcon(QWidget* pMainWindow, QMenu* pMenu, QObject* pParent)
    : QObject(pParent), m_mainWindow(pMainWindow), m_owner(pMainWindow), m_menu(pMenu)
{
    if (pMainWindow)
        m_icon = pMainWindow->windowIcon();
}

TrayIcon::~TrayIcon()
{
    DelTrayIcon();
}

bool TrayIcon::ShellAcceptsIcon() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

int TrayIcon::AddTrayIcon(QWidget* pForm)
{
    // Whatever icon the last add left behind goes first, so there is never a second one.
    if (m_tray)
        m_tray->hide();
    // The form is recorded before the desktop check, so a refused icon still remembers it while
    // leaving it visible.
    m_owner = pForm;
    if (!ShellAcceptsIcon())
        return 0;
    // The icon and its activated connection are made only once; later adds reuse both, so clicks
    // are never handled twice.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(int(reason)); });
    }
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(FullTip(Tip));
    m_tray->setContextMenu(m_menu);
    m_tray->show();
    // show() can leave the icon hidden. In that case the form stays visible, nothing is hooked and
    // the shared flag keeps its value.
    if (!m_tray->isVisible())
        return 0;
    m_hooked = true;
    if (m_owner)
        m_owner->hide();
    g_inTray = true;
    return 0;
}

void TrayIcon::DelTrayIcon()
{
    m_hooked = false;
    if (m_tray) {
        m_tray->setContextMenu(nullptr);
        m_tray->hide();
    }
    g_inTray = false;
    // Clearing the owner means the next AddTrayIcon must name its form again.
    m_owner = nullptr;
}

void TrayIcon::SetTrayTips(const QString& strText)
{
    // Tip is stored even while the icon is hidden, so the next AddTrayIcon shows the new text.
    Tip = strText;
    if (m_tray && m_tray->isVisible())
        m_tray->setToolTip(FullTip(strText));
}

QString TrayIcon::FullTip(const QString& strText) const
{
    const QString strState = StateLine ? StateLine() : QString();
    // Only the tip is cut to 63 characters; the state line is appended whole. For example,
    // "Vaultrix" and "2 missing" give "Vaultrix\n2 missing".
    return strState.isEmpty() ? TrayTipText(strText)
                              : TrayTipText(strText) + QLatin1Char('\n') + strState;
}

void TrayIcon::SetTrayIcon(const QIcon& icon)
{
    if (icon.isNull())
        return;
    m_icon = icon;
    if (m_tray && m_tray->isVisible())
        m_tray->setIcon(icon);
}

void TrayIcon::RestoreFromTray()
{
    if (m_mainWindow) {
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    DelTrayIcon();
    emit RestoredFromTray();
}

bool TrayIcon::InTray() const
{
    // Both must hold: another TrayIcon's add sets the shared flag but not this object's m_hooked.
    return g_inTray && m_hooked;
}

int TrayIcon::IconsShown() const
{
    return m_tray && m_tray->isVisible() ? 1 : 0;
}

QString TrayIcon::ShownTip() const
{
    return m_tray ? m_tray->toolTip() : QString();
}

void TrayIcon::OnActivated(int intReason)
{
    if (!m_hooked)
        return;
    if (intReason == QSystemTrayIcon::Trigger) {
        RestoreFromTray();
    } else if (intReason == QSystemTrayIcon::Context && m_menu && !m_tray->contextMenu()) {
        m_menu->popup(QCursor::pos());
    }
}

void TrayIcon::ShowMessage(const QString& strTitle, const QString& strText, bool bCritical)
{
    if (!m_tray || !m_tray->isVisible())
        return;
    // A critical balloon is given a timeout of 0 and an information balloon 10000 ms.
    m_tray->showMessage(strTitle, strText,
                        bCritical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information,
                        bCritical ? 0 : 10000);
}
