#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the logo, the version and two buttons that both close it.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget* pParent = nullptr);

    QLabel* lblVersion() const { return m_lblVersion; }
    QPushButton* cmdSelection(int intIndex) const { return m_cmdSelection[intIndex - 1]; }

private:
    QLabel* m_lblVersion = nullptr;
    QPushButton* m_cmdSelection[2] = {nullptr, nullptr};
};
