#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// The program's icon in the notification area. While it shows, the main window is hidden;
// a left click brings the window back, a right click opens the pop-up menu.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // pMenu is the main window's mnuSelection; pMainWindow gives the starting picture.
    TrayIcon(QWidget* pMainWindow, QMenu* pMenu, QObject* pParent = nullptr);
    ~TrayIcon() override;

    static constexpr int MaxTipLength = 63;

    QString Tip = QStringLiteral("Vaultrix");
    int ID = 9999;
    // Callback message number counted from WM_USER, as the old notification record kept it.
    int MsgNo() const { return m_message - 1024; }
    void SetMsgNo(int intMsgNo) { m_message = 1024 + intMsgNo; }
    void SetIcon(const QIcon& icon) { m_icon = icon; }
    // A second line under the tip that says how the backups stand ("" for none); asked
    // each time the tip is set.
    std::function<QString()> StateLine;

    // Shows the icon for form and hides form. When the desktop has no notification area the
    // icon is refused and form stays visible. Always returns 0.
    int AddTrayIcon(QWidget* pForm);
    void DelTrayIcon();
    void SetTrayTips(const QString& strText);
    // A null icon is ignored.
    void SetTrayIcon(const QIcon& icon);
    void RestoreFromTray();
    // A balloon from the icon, where the desktop has no notification service; nothing while
    // the icon is not shown.
    void ShowMessage(const QString& strTitle, const QString& strText, bool bCritical);
    bool InTray() const;
    // The number of icons this program shows (0 or 1).
    int IconsShown() const;
    QString ShownTip() const;

signals:
    void RestoredFromTray();

protected:
    // Whether the desktop takes an icon; tests stand in for a desktop with a tray.
    virtual bool ShellAcceptsIcon() const;

private:
    void OnActivated(int intReason);
    QString FullTip(const QString& strText) const;

    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_owner;
    QPointer<QMenu> m_menu;
    QSystemTrayIcon* m_tray = nullptr;
    QIcon m_icon;
    int m_message = 1024;
    bool m_hooked = false;
};

// True from the moment the icon is added until it is removed.
bool InTray();
// The tip text cut to what the notification area holds.
QString TrayTipText(const QString& strText);
