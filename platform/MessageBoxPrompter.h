#pragma once

#include "platform/Prompter.h"

#include <QPointer>

class QWidget;

// The program's Prompter: a modal QMessageBox with the application title.
class MessageBoxPrompter : public Prompter
{
public:
    // Boxes belong to wndOwner, or to the active window when there is none.
    explicit MessageBoxPrompter(QWidget* wndOwner = nullptr);

    int ShowMessage(const QString& strText, int intIcon, int intButtons,
                    const QString& strTitle = QString()) override;

private:
    QPointer<QWidget> m_owner;
};
