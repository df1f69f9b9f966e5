#pragma once

#include <QWidget>

class QLabel;

// The splash window shown while the main window loads: the logo with the version below its
// middle. A click on it does nothing.
class frmLogo : public QWidget
{
    Q_OBJECT

public:
    explicit frmLogo(const QString& strAppVersion, QWidget* pParent = nullptr);

    QLabel* picLogo() const { return m_picLogo; }
    QLabel* lblVersion() const { return m_lblVersion; }

private:
    QLabel* m_picLogo = nullptr;
    QLabel* m_lblVersion = nullptr;
};
