#pragma once

#include <QList>
#include <QToolBar>

class QAction;
class QToolButton;

// The toolbar Toolbar1 along the window's top edge: ten buttons numbered 1 to 10. A click
// is reported as the button's index; what it does is decided by the window.
class MainToolbar : public QToolBar
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 10;

    explicit MainToolbar(QWidget* pParent);

    // Button intIndex, 1 to 10.
    QAction* Button(int intIndex) const;
    void SetButtonEnabled(int intIndex, bool bEnabled);
    // Tool tips from string 102 on, one per button.
    void SetToolbarTips();
    // Button intIndex's tip strTip, followed by its key; strTip is also its accessible name.
    void SetButtonTip(int intIndex, const QString& strTip);
    QToolButton* ButtonWidget(int intIndex) const;
    // Flat buttons that show their edge only under the mouse.
    void ToolbarStyle();

signals:
    void ButtonClick(int Index);

private:
    QList<QAction*> m_buttons;
};
