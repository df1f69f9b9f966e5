#include "app/MainToolbar.h"

#include "platform/Platform.h"

#include <QAction>
#include <QKeySequence>
#include <QToolButton>

namespace {

// One key per button. None clashes with the keys of the text boxes (Ctrl+A, C, V, X, Z, Y,
// K, U, Delete) or with the mnemonics of the dialogs, which take Alt.
QKeySequence ButtonKey(int intIndex)
{
    static const QKeySequence keys[] = {
        QKeySequence(Qt::CTRL | Qt::Key_O),   QKeySequence(Qt::CTRL | Qt::Key_B),
        QKeySequence(Qt::CTRL | Qt::Key_R),   QKeySequence(Qt::CTRL | Qt::Key_D),
        QKeySequence(Qt::CTRL | Qt::Key_T),   QKeySequence(Qt::CTRL | Qt::Key_S),
        QKeySequence(Qt::CTRL | Qt::Key_P),   QKeySequence(Qt::Key_F1),
        QKeySequence(Qt::SHIFT | Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Q)};
    return intIndex >= 1 && intIndex <= 10 ? keys[intIndex - 1] : QKeySequence();
}

} // namespace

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
        pButton->setShortcut(ButtonKey(intIndex));
        connect(pButton, &QAction::triggered, this,
                [this, intIndex] { emit ButtonClick(intIndex); });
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
        SetButtonTip(i + 1, ResString(102 + i));
}

void MainToolbar::SetButtonTip(int intIndex, const QString& strTip)
{
    QAction* pButton = Button(intIndex);
    if (!pButton)
        return;
    // The key is shown after the described text, so the tip teaches it.
    const QString strKey = pButton->shortcut().toString(QKeySequence::NativeText);
    pButton->setToolTip(
        strKey.isEmpty() ? strTip : strTip + QStringLiteral(" (") + strKey + QLatin1Char(')'));
    if (auto* pTool = qobject_cast<QToolButton*>(widgetForAction(pButton)))
        pTool->setAccessibleName(strTip);
}

QToolButton* MainToolbar::ButtonWidget(int intIndex) const
{
    QAction* pButton = Button(intIndex);
    return pButton ? qobject_cast<QToolButton*>(widgetForAction(pButton)) : nullptr;
}

void MainToolbar::ToolbarStyle()
{
    for (QAction* pAction : actions()) {
        if (auto* pButton = qobject_cast<QToolButton*>(widgetForAction(pAction))) {
            pButton->setAutoRaise(true);
            // A tool bar keeps its buttons out of the Tab order; ours are the main commands,
            // so the keyboard reaches them like every other button.
            pButton->setFocusPolicy(Qt::TabFocus);
        }
    }
    update();
}
