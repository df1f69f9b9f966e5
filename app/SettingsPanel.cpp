/*
 * Builds the settings group box: three check boxes and two radio buttons stacked 20 pixels apart,
 * named so that the window can find them. The texts come later from SetCaptionsAndTips. The
 * recycle choice is sent as a signal, and the SettingsView queries are answered from the check
 * boxes.
 */
#include "app/SettingsPanel.h"

#include "display/WidgetLook.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QRadioButton>

SettingsPanel::SettingsPanel(QWidget* pParent) : QGroupBox(pParent)
{
    setObjectName(QStringLiteral("fraSettings"));
    setGeometry(TwRect(5160, 2664, 3000, 1572));
    auto place = [this](QWidget* pControl, const char* name, int intRow) {
        pControl->setObjectName(QString::fromLatin1(name));
        // width() is the box's own width, which setGeometry has already set. Row 3, for example,
        // is placed at y = 4 + 60 = 64 with height 19, leaving a 1-pixel gap to the next row.
        pControl->setGeometry(8, 4 + intRow * 20, width() - 12, 19);
    };
    m_chkAutoStart = new QCheckBox(this);
    place(m_chkAutoStart, "chkAutoStart", 0);
    m_chkImmediateSave = new QCheckBox(this);
    place(m_chkImmediateSave, "chkImmediateSave", 1);
    m_chkSound = new QCheckBox(this);
    place(m_chkSound, "chkSound", 2);
    m_optRecycle[0] = new QRadioButton(this);
    place(m_optRecycle[0], "optRecycle(0)", 3);
    m_optRecycle[1] = new QRadioButton(this);
    place(m_optRecycle[1], "optRecycle(1)", 4);
    // The first button is checked before the connections exist, so this default emits no
    // RecycleChosen.
    m_optRecycle[0]->setChecked(true);
    for (int i = 0; i < 2; ++i) {
        connect(m_optRecycle[i], &QRadioButton::toggled, this, [this, i](bool bOn) {
            // toggled fires for the button turned off as well as for the one turned on. Only the
            // one turned on emits, so each change gives one signal.
            if (bOn)
                emit RecycleChosen(i);
        });
    }
}

void SettingsPanel::SetCaptionsAndTips()
{
    m_chkAutoStart->setText(ResString(132));
    m_chkImmediateSave->setText(ResString(133));
    m_chkImmediateSave->setToolTip(ResString(134));
    m_chkSound->setText(ResString(135));
    m_chkSound->setToolTip(ResString(136));
    m_optRecycle[0]->setText(ResString(137));
    m_optRecycle[1]->setText(ResString(138));
}

bool SettingsPanel::ImmediateSave() const
{
    return m_chkImmediateSave->isChecked();
}

bool SettingsPanel::PlaySoundTicked() const
{
    return m_chkSound->isChecked();
}
