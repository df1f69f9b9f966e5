/*
 * Builds the backup-folder group box: a label, the folder combo box, four push buttons and a pair
 * of radio buttons, which the engine reaches through the BackupDirListView overrides. The list
 * methods keep the combo box in case-insensitive order by placing each new folder after every item
 * that compares equal or less. Checking a radio button becomes DeleteDirChosen with its index.
 * Captions and tips come from resource strings and are set apart from construction, by
 * SetCaptionsAndTips.
 */
#include "app/BackupDirBar.h"

#include "display/WidgetLook.h"
#include "platform/Platform.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

BackupDirBar::BackupDirBar(QWidget* pParent) : QGroupBox(pParent)
{
    setObjectName(QStringLiteral("fraLocation"));
    setGeometry(TwRect(72, 4272, 8076, 1080));
    auto button = [this](const char* name, const QRect& place) {
        auto* pButton = new QPushButton(this);
        pButton->setObjectName(QString::fromLatin1(name));
        pButton->setGeometry(place);
        return pButton;
    };
    m_lblBackupDir = new QLabel(this);
    m_lblBackupDir->setObjectName(QStringLiteral("lblBackupDir"));
    m_lblBackupDir->setGeometry(6, 5, 76, 20);
    m_cboBackupDirList = new QComboBox(this);
    m_cboBackupDirList->setObjectName(QStringLiteral("cboBackupDirList"));
    m_cboBackupDirList->setGeometry(82, 3, 236, 22);
    m_cmdBackupDir = button("cmdBackupDir", QRect(322, 3, 44, 22));
    m_cmdKeyinBackupDir = button("cmdKeyinBackupDir", QRect(369, 3, 66, 22));
    m_cmdTargetBackup = button("cmdTargetBackup", QRect(438, 3, 44, 22));
    m_cmdDeleteBackupdir = button("cmdDeleteBackupdir", QRect(386, 27, 144, 20));
    // The two radio buttons sit side by side, 74 pixels apart. Each reports only on becoming
    // checked, so the partner that unchecks emits nothing.
    for (int i = 0; i < 2; ++i) {
        m_optDeleteDir[i] = new QRadioButton(this);
        m_optDeleteDir[i]->setObjectName(QStringLiteral("optDeleteDir(%1)").arg(i));
        m_optDeleteDir[i]->setGeometry(386 + i * 74, 49, 74, 18);
        connect(m_optDeleteDir[i], &QRadioButton::toggled, this, [this, i](bool bOn) {
            if (bOn)
                emit DeleteDirChosen(i);
        });
    }
    // Because the connection already exists, this emits DeleteDirChosen(0) during construction,
    // before any outside receiver can be connected.
    m_optDeleteDir[0]->setChecked(true);
}

QStringList BackupDirBar::Items() const
{
    QStringList lstItems;
    for (int i = 0; i < m_cboBackupDirList->count(); ++i)
        lstItems.append(m_cboBackupDirList->itemText(i));
    return lstItems;
}

void BackupDirBar::SetItems(const QStringList& lstDirs)
{
    m_cboBackupDirList->clear();
    m_cboBackupDirList->addItems(lstDirs);
    // addItems makes the first folder current when the list was empty; -1 undoes that, so no
    // folder is current.
    m_cboBackupDirList->setCurrentIndex(-1);
}

int BackupDirBar::FindItem(const QString& strDir) const
{
    for (int k = 0; k < m_cboBackupDirList->count(); ++k) {
        if (m_cboBackupDirList->itemText(k).compare(strDir, Qt::CaseInsensitive) == 0)
            return k;
    }
    return -1;
}

int BackupDirBar::AddItem(const QString& strDir)
{
    // Linear scan for the first item that sorts after strDir. Equal items stay ahead, so a
    // duplicate lands after its match. Example: with "a" and "c" present, inserting "B" passes "a"
    // (a <= B), stops at "c", and gives index 1.
    int intPlace = 0;
    while (intPlace < m_cboBackupDirList->count() &&
           m_cboBackupDirList->itemText(intPlace).compare(strDir, Qt::CaseInsensitive) <= 0)
        ++intPlace;
    m_cboBackupDirList->insertItem(intPlace, strDir);
    return intPlace;
}

void BackupDirBar::RemoveItem(int intListIndex)
{
    // Out-of-range indexes are ignored, including -1 from FindItem.
    if (intListIndex >= 0 && intListIndex < m_cboBackupDirList->count())
        m_cboBackupDirList->removeItem(intListIndex);
}

void BackupDirBar::SelectItem(int intListIndex)
{
    m_cboBackupDirList->setCurrentIndex(
        intListIndex >= 0 && intListIndex < m_cboBackupDirList->count() ? intListIndex : -1);
}

void BackupDirBar::SetCaptionsAndTips()
{
    auto button = [](QAbstractButton* pButton, int intCaption, int intTip) {
        pButton->setText(ResString(intCaption));
        pButton->setToolTip(ResString(intTip));
    };
    m_cboBackupDirList->setToolTip(ResString(174));
    button(m_cmdBackupDir, 145, 146);
    button(m_cmdKeyinBackupDir, 147, 148);
    button(m_cmdDeleteBackupdir, 151, 152);
    button(m_optDeleteDir[0], 153, 154);
    button(m_optDeleteDir[1], 155, 156);
    button(m_cmdTargetBackup, 119, 157);
    m_lblBackupDir->setText(ResString(158));
}

QString BackupDirBar::CurrentBackupDir() const
{
    return m_cboBackupDirList->currentText();
}

void BackupDirBar::SetBackupDirTip(const QString& strTip)
{
    m_cboBackupDirList->setToolTip(strTip);
}

void BackupDirBar::FocusBackupDirButton()
{
    if (m_cmdBackupDir->isVisible())
        m_cmdBackupDir->setFocus();
}

void BackupDirBar::FocusDeleteBackupdirButton()
{
    if (m_cmdDeleteBackupdir->isVisible())
        m_cmdDeleteBackupdir->setFocus();
}
