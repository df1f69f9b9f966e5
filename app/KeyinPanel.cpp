/*
 * Builds the key-in group box inside the given place and lays out its label, path box, check box
 * and three buttons from the box's width, so the place sets every control's size. Each button's
 * click is reported as KeyinPathClicked with its index, 0 to 2. While shown, the panel hides the
 * settings panel given to it, and hiding it shows that panel again.
 */
#include "app/KeyinPanel.h"

#include "platform/Platform.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

KeyinPanel::KeyinPanel(const QRect& place, QWidget* pParent) : QGroupBox(pParent)
{
    setObjectName(QStringLiteral("fraBackupDir"));
    setGeometry(place);
    m_lblBackupDirPath = new QLabel(this);
    m_lblBackupDirPath->setObjectName(QStringLiteral("lblBackupDirPath"));
    m_txtBackupDirPath = new QLineEdit(this);
    m_txtBackupDirPath->setObjectName(QStringLiteral("txtBackupDirPath"));
    m_chkTargetDir = new QCheckBox(this);
    m_chkTargetDir->setObjectName(QStringLiteral("chkTargetDir"));
    for (int i = 0; i < 3; ++i) {
        m_cmdKeyinPath[i] = new QPushButton(this);
        m_cmdKeyinPath[i]->setObjectName(QStringLiteral("cmdKeyinPath(%1)").arg(i));
        // i is captured by value, so each button reports its own index.
        connect(m_cmdKeyinPath[i], &QPushButton::clicked, this,
                [this, i] { emit KeyinPathClicked(i); });
    }
    // Sizes are taken from width() after setGeometry(place), so they follow the place given.
    m_lblBackupDirPath->setGeometry(8, 4, width() - 12, 18);
    m_txtBackupDirPath->setGeometry(8, 24, width() - 16, 22);
    m_chkTargetDir->setGeometry(8, 50, width() - 12, 19);
    // Three buttons with a left margin of 8 and gaps of 4 leave 8 on the right: a width of 300
    // gives buttons 92 wide at 8, 104 and 200.
    const int intButtonWidth = (width() - 24) / 3;
    for (int i = 0; i < 3; ++i)
        m_cmdKeyinPath[i]->setGeometry(8 + i * (intButtonWidth + 4), 76, intButtonWidth, 24);
}

void KeyinPanel::SetCaptionsAndTips()
{
    m_lblBackupDirPath->setText(ResString(139));
    m_cmdKeyinPath[0]->setText(ResString(140));
    m_cmdKeyinPath[0]->setToolTip(ResString(141));
    m_cmdKeyinPath[1]->setText(ResString(142));
    m_cmdKeyinPath[1]->setToolTip(ResString(143));
    m_cmdKeyinPath[2]->setText(ResString(144));
    m_cmdKeyinPath[2]->setToolTip(ResString(144));
    m_chkTargetDir->setText(ResString(149));
    m_chkTargetDir->setToolTip(ResString(150));
}

QString KeyinPanel::KeyinText() const
{
    return m_txtBackupDirPath->text();
}

void KeyinPanel::SetKeyinText(const QString& strText)
{
    m_txtBackupDirPath->setText(strText);
}

void KeyinPanel::ShowKeyinPanel(bool bShow)
{
    setVisible(bShow);
    // Without a settings panel only this panel is shown or hidden.
    if (m_pSettings)
        m_pSettings->setVisible(!bShow);
}

void KeyinPanel::TextBoxFocus()
{
    if (!m_txtBackupDirPath->isVisible())
        return;
    // Selecting from the start means the next keystroke replaces the path; nothing happens while
    // the box is hidden.
    m_txtBackupDirPath->setSelection(0, 255);
    m_txtBackupDirPath->setFocus();
}

bool KeyinPanel::TargetDirTicked() const
{
    return m_chkTargetDir->isChecked();
}
