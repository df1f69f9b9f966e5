#pragma once

#include "display/EntryState.h"

#include <QObject>
#include <QPointer>

class frmMain;
class QLabel;
class RaiseChannel;
class QWidget;

// What makes the main window usable without a mouse and through a screen reader: the Tab
// order in reading order, the names a screen reader speaks, the hint an empty list shows
// and the rule that no control of an empty list looks active. It follows the window's rows
// as they come and go; the window itself knows nothing of it.
class WindowAccess : public QObject
{
    Q_OBJECT

public:
    explicit WindowAccess(frmMain& window);

    // Restitches the Tab order and renames the rows now rather than on the next turn of
    // the event loop.
    void Refresh();
    // The hint shown in an empty list ("" when the list is not empty).
    QString EmptyHint() const;
    QLabel* EmptyHintLabel() const { return m_hint; }
    // The tray tip's second line: the last backup, entries without a source, entries to
    // back up.
    QString TrayState() const;

    // Gives every focusable control under pTop that has no name of its own one: its tool
    // tip, else a name known by its object name (the scroll bars of the dialogs).
    static void NameControls(QWidget* pTop);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Schedule();
    // A second start asked for the window: out of the tray, or up from below others.
    void ComeForward();
    void StitchTabOrder();
    void NameRows();
    void ShowEmptyHint();

    frmMain& m_window;
    QLabel* m_hint = nullptr;
    RaiseChannel* m_raise = nullptr;
    bool m_scheduled = false;
    // The empty row's backup button has been disabled here, and is enabled again here.
    bool m_disabledEmptyBackup = false;
};

// The words that tell a screen reader a row's state, which the label shows by colour.
QString StateDescription(EntryState state);
// Sets the description of a row's controls to its state and announces the change.
void DescribeRowState(const QList<QWidget*>& lstControls, EntryState state);
