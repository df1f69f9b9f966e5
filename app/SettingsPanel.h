#pragma once

#include "engine/views/SettingsView.h"

#include <QGroupBox>

class QCheckBox;
class QRadioButton;

// The settings panel fraSettings: start with the session, back up when added, sounds, and
// whether deleted copies go to the trash.
class SettingsPanel : public QGroupBox, public SettingsView
{
    Q_OBJECT

public:
    explicit SettingsPanel(QWidget* pParent);

    QCheckBox* chkAutoStart() const { return m_chkAutoStart; }
    QCheckBox* chkImmediateSave() const { return m_chkImmediateSave; }
    QCheckBox* chkSound() const { return m_chkSound; }
    QRadioButton* optRecycle(int intIndex) const { return m_optRecycle[intIndex]; }

    void SetCaptionsAndTips();

    // ---- SettingsView -------------------------------------------------------------
    bool ImmediateSave() const override;
    bool PlaySoundTicked() const override;

signals:
    // optRecycle(intIndex) has been chosen.
    void RecycleChosen(int intIndex);

private:
    QCheckBox* m_chkAutoStart = nullptr;
    QCheckBox* m_chkImmediateSave = nullptr;
    QCheckBox* m_chkSound = nullptr;
    QRadioButton* m_optRecycle[2] = {nullptr, nullptr};
};
