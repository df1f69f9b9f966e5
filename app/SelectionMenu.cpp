/*
 * Builds the tray's selection menu from eight actions without text, each named after its item,
 * with a separator before Exit. SetCaptions later fills in their texts from the string table.
 */
#include "app/SelectionMenu.h"

#include "platform/Platform.h"

#include <QAction>

SelectionMenu::SelectionMenu(QWidget* pParent) : QMenu(pParent)
{
    setObjectName(QStringLiteral("mnuSelection"));
    auto item = [this](const char* name) {
        // The text starts empty and is set only by SetCaptions, so the menu shows blank items
        // until that call.
        QAction* pItem = addAction(QString());
        pItem->setObjectName(QString::fromLatin1(name));
        return pItem;
    };
    m_mnuMaxWindow = item("mnuMaxWindow");
    m_mnuBackupAll = item("mnuBackupAll");
    m_mnuSchedule = item("mnuSchedule");
    m_mnuColor = item("mnuColor");
    m_mnuModification = item("mnuModification");
    m_mnuHelp = item("mnuHelp");
    m_mnuAbout = item("mnuAbout");
    addSeparator();
    m_mnuExit = item("mnuExit");
}

void SelectionMenu::SetCaptions()
{
    m_mnuMaxWindow->setText(ResString(168));
    m_mnuBackupAll->setText(ResString(169));
    m_mnuSchedule->setText(ResString(170));
    m_mnuColor->setText(ResString(171));
    m_mnuModification->setText(ResString(115));
    m_mnuHelp->setText(ResString(109));
    m_mnuAbout->setText(ResString(172));
    m_mnuExit->setText(ResString(173));
}
