#include "app/MainToolbar.h"

#include "platform/Platform.h"

#include <QAction>
#include <QToolButton>

MainToolbar::MainToolbar(QWidget* pParent) : QToolBar(pParent)
{
    setObjectName(QStringLiteral("Toolbar1"));
    setIconSize(QSize(24, 24));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMovable(false);
    for (int intIndex = 1; intIndex <= ButtonCount; ++intIndex) {
        QAction* pButton =
            addAction(QIcon(QStringLiteral(":/images/tb%1.png").arg(intIndex)), QString());
        pButton->setObjectName(QStringLiteral("Toolbar1.Button(%1)").arg(intIndex));
        connect(pButton, &QAction::triggered, this, [this, intIndex] { emit ButtonClick(intIndex); });
        m_buttons.append(pButton);
    }
}

QAction* MainToolbar::Button(int intIndex) const
{
    return intIndex >= 1 && intIndex <= m_buttons.size() ? m_buttons.at(intIndex - 1) : nullptr;
}

void MainToolbar::SetButtonEnabled(int intIndex, bool bEnabled)
{
    if (QAction* pButton = Button(intIndex))
        pButton->setEnabled(bEnabled);
}

void MainToolbar::SetToolbarTips()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setToolTip(ResString(102 + i));
}

void MainToolbar::ToolbarStyle()
{
    for (QAction* pAction : actions()) {
        if (auto* pButton = qobject_cast<QToolButton*>(widgetForAction(pAction)))
            pButton->setAutoRaise(true);
    }
    update();
}
