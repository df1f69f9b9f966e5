#pragma once

#include <QDialog>

class QTextBrowser;

// The user guide in a window of the program's own, for a desktop where no browser opens it.
class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    // strHostPath is the guide's help.html.
    HelpWindow(const QString& strHostPath, QWidget* pParent);

    QTextBrowser* Browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
};
