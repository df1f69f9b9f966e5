#pragma once

#include "display/ColorScheme.h"

#include <QDialog>

class ConfigFile;
class Prompter;
class QLabel;
class QPushButton;
class QScrollBar;

// The colour dialog: the user drags colour swatches onto a sample of the entry list, and
// OK (after a Yes) writes the seven colours. It works on its own copy, kept as the
// configuration file's numbers, so that a system colour stays a system colour and follows
// the desktop's theme.
class frmColorSet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SwatchCount = 55;
    // The mixing swatch, coloured by the three scroll bars.
    static constexpr int MixSwatch = 54;

    frmColorSet(ConfigFile& config, Prompter& prompter, QWidget* pParent = nullptr);

    // ---- described procedures ----------------------------------------------------
    void Form_Load();
    // The colours last saved in the file into the sample; OK disabled, bars at 0.
    void OriginalValue();
    void ReadBackColor();
    void ReadOtherColor();
    void SetBackColor(ColorValue lngBackColor);
    void SetRGBColor();
    void DefultBackColor();
    void DeaultForeColor();
    void DefaultButtonColor();
    // Writes the seven colours and tells the main window (ColorsSaved). False when the file
    // could not be written (the user has been told).
    bool SaveColors();

    // ---- handlers -----------------------------------------------------------------
    void cmdDefault_Click();
    void cmdLoadValue_Click();
    void cmdCancel_Click();
    void cmdOk_Click();
    void lblColor_Click(int Index);
    void lblColor_MouseDown(int Index);
    // Swatch intSwatch dropped on pTarget; a target that takes no colour ignores it.
    // True when the sample changed.
    bool DragDrop(QWidget* pTarget, int intSwatch);
    // The keyboard's way to the same: Space or Enter on a swatch picks it, on a sample gives
    // the sample the picked colour; the arrows move among the swatches. True when used.
    bool KeyOnSwatchOrSample(QObject* pWatched, QEvent* pEvent);

    // ---- the dialog's own copy ----------------------------------------------------------
    // The sample as SaveColors would write it.
    ColorScheme Sample() const { return m_sample; }
    // The sample name label's text colour (follows whichever state colour was set last).
    ColorValue NameColor() const { return m_nameColor; }
    ColorValue SwatchValue(int intIndex) const { return m_swatches[intIndex]; }
    int PressedSwatch() const { return m_pressed; }

    QLabel* lblColor(int intIndex) const { return m_lblColor[intIndex]; }
    QWidget* picListWindow() const { return m_picListWindow; }
    QLabel* lblBackupName() const { return m_lblBackupName; }
    QLabel* lblFileName() const { return m_lblFileName; }
    QLabel* lblNormal() const { return m_lblNormal; }
    QLabel* lblModified() const { return m_lblModified; }
    QLabel* lblNoSource() const { return m_lblNoSource; }
    QPushButton* cmdBackup() const { return m_cmdBackup; }
    QPushButton* cmdRestore() const { return m_cmdRestore; }
    QPushButton* cmdDelete() const { return m_cmdDelete; }
    QPushButton* cmdDefault() const { return m_cmdDefault; }
    QPushButton* cmdLoadValue() const { return m_cmdLoadValue; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }
    QPushButton* cmdOk() const { return m_cmdOk; }
    QScrollBar* HscRed() const { return m_HscRed; }
    QScrollBar* HscGreen() const { return m_HscGreen; }
    QScrollBar* HscBlue() const { return m_HscBlue; }
    QLabel* lblRGBValue() const { return m_lblRGBValue; }

    // The text of the drag that carries swatch intIndex.
    static QByteArray SwatchMimeType();

signals:
    // The colours have been written: the main window repaints from the file.
    void ColorsSaved();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void BuildDialog();
    void SetCaptionsAndTips();
    // Paints every control of the sample and the swatches from the numbers.
    void PaintAll();
    void SetChanged();
    int SwatchOf(const QEvent* pEvent) const;

    ConfigFile& m_config;
    Prompter& m_prompter;
    ColorScheme m_sample;
    ColorValue m_nameColor = ColorDefault::NormalColor;
    ColorValue m_swatches[SwatchCount] = {};
    int m_pressed = -1;

    QWidget* m_picListWindow = nullptr;
    QLabel* m_Image1 = nullptr;
    QLabel* m_lblBackupName = nullptr;
    QLabel* m_lblFileName = nullptr;
    QPushButton* m_cmdBackup = nullptr;
    QPushButton* m_cmdRestore = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QLabel* m_lblNormal = nullptr;
    QLabel* m_lblModified = nullptr;
    QLabel* m_lblNoSource = nullptr;
    QLabel* m_lblColor[SwatchCount] = {};
    QWidget* m_fraDefault = nullptr;
    QLabel* m_lblDefalut = nullptr;
    QLabel* m_lblRGBValue = nullptr;
    QLabel* m_lblRed = nullptr;
    QLabel* m_lblGreen = nullptr;
    QLabel* m_lblBlue = nullptr;
    QScrollBar* m_HscRed = nullptr;
    QScrollBar* m_HscGreen = nullptr;
    QScrollBar* m_HscBlue = nullptr;
    QPushButton* m_cmdDefault = nullptr;
    QPushButton* m_cmdLoadValue = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdOk = nullptr;
};
