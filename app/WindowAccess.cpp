/*
 * Makes frmMain usable by keyboard and screen reader without the window knowing of it. The
 * constructor installs event filters on the window, on its list area and on the whole application,
 * and it watches both combo lists' models. Each change calls Schedule, which folds into a single
 * Refresh on the next event-loop turn. Refresh shows or hides the empty-list hint, names each
 * entry row, names unnamed controls and rewrites the Tab chain. The window's first Show starts the
 * RaiseChannel that feeds ComeForward, and every dialog's Show names its controls.
 */
#include "app/WindowAccess.h"

#include "app/BackupDirBar.h"
#include "app/EntryRowsPanel.h"
#include "app/FileListBar.h"
#include "app/KeyinPanel.h"
#include "app/MainToolbar.h"
#include "app/PropertiesPanel.h"
#include "app/RaiseChannel.h"
#include "app/SettingsPanel.h"
#include "app/TrayIcon.h"
#include "app/frmMain.h"
#include "display/WidgetLook.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

bool TakesTab(const QWidget* pWidget)
{
    // The focus policy is a set of bits: StrongFocus and TabFocus both contain Qt::TabFocus, so
    // either one counts. A null widget gives false.
    return pWidget && (pWidget->focusPolicy() & Qt::TabFocus);
}

// The focusable controls under pGroup in the order they were made, which is the order
// each panel lays them out in.
QList<QWidget*> TabControls(QWidget* pGroup)
{
    QList<QWidget*> lstControls;
    // A focusable group with no child widgets is itself the only stop; a group that has children
    // contributes only those children.
    if (TakesTab(pGroup) && pGroup->findChildren<QWidget*>().isEmpty())
        lstControls << pGroup;
    // findChildren searches recursively. Labels, a combo box's popup container and the widgets
    // inside a combo box are skipped, so each combo box is a single stop.
    for (QWidget* pChild : pGroup->findChildren<QWidget*>()) {
        if (TakesTab(pChild) && !qobject_cast<QLabel*>(pChild) &&
            !pChild->inherits("QComboBoxPrivateContainer") &&
            !pChild->parentWidget()->inherits("QComboBox"))
            lstControls << pChild;
    }
    return lstControls;
}

// Names by object name for the controls whose neighbour label a screen reader cannot tie
// to them.
QString KnownName(const QString& strObjectName)
{
    // The table is built on the first call, so its texts come from VxText and ResString at that
    // moment. An unknown object name gives an empty string.
    static const QHash<QString, QString> names = {
        {QStringLiteral("HscRed"), VxText("usable.barRed")},
        {QStringLiteral("HscGreen"), VxText("usable.barGreen")},
        {QStringLiteral("HscBlue"), VxText("usable.barBlue")},
        {QStringLiteral("HscYearOnce"), VxText("usable.barYear")},
        {QStringLiteral("HscMonthOnce"), VxText("usable.barMonth")},
        {QStringLiteral("HscDayOnce"), VxText("usable.barDay")},
        {QStringLiteral("HscWeek"), VxText("usable.barWeekday")},
        {QStringLiteral("HscMonthDay"), VxText("usable.barMonthDay")},
        {QStringLiteral("HscHour"), VxText("usable.barHour")},
        {QStringLiteral("HscMinute"), VxText("usable.barMinute")},
        {QStringLiteral("VScroll1"), VxText("usable.barRows")},
        {QStringLiteral("lstFileList"), VxText("usable.scheduleList")},
        {QStringLiteral("cboFileList"), ResString(117)},
        {QStringLiteral("cboBackupDirList"), VxText("usable.backupDirList")},
    };
    return names.value(strObjectName);
}

} // namespace

QString StateDescription(EntryState state)
{
    switch (state) {
    case EntryState::Normal:
        return VxText("usable.stateNormal");
    case EntryState::Modified:
        return VxText("usable.stateModified");
    case EntryState::NoSource:
        return VxText("usable.stateNoSource");
    }
    // Reached only for a value outside the three cases, which gets an empty description.
    return QString();
}

void DescribeRowState(const QList<QWidget*>& lstControls, EntryState state)
{
    const QString strText = StateDescription(state);
    for (QWidget* pControl : lstControls) {
        // Skipping an equal description keeps repeated refreshes from sending an accessibility
        // event each time.
        if (!pControl || pControl->accessibleDescription() == strText)
            continue;
        pControl->setAccessibleDescription(strText);
        // A screen reader hears of the change, not only of a description asked for later.
        QAccessibleEvent event(pControl, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

WindowAccess::WindowAccess(frmMain& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("WindowAccess"));
    m_window.installEventFilter(this);
    m_window.picListWindow()->installEventFilter(this);
    // The dialogs the window opens get names for their unnamed controls as they show.
    qApp->installEventFilter(this);
    for (QComboBox* pList : {m_window.cboFileList(), m_window.cboBackupDirList()}) {
        QAbstractItemModel* pModel = pList->model();
        // The empty row's button follows the list at once: a click may come before the
        // event loop turns.
        const auto changed = [this] {
            ShowEmptyHint();
            Schedule();
        };
        connect(pModel, &QAbstractItemModel::rowsInserted, this, changed);
        connect(pModel, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(pModel, &QAbstractItemModel::modelReset, this, changed);
        // A text change only reschedules; the hint and the button wait for the coalesced Refresh.
        connect(pList, &QComboBox::currentTextChanged, this, &WindowAccess::Schedule);
    }

    m_hint = new QLabel(m_window.picListWindow());
    m_hint->setObjectName(QStringLiteral("lblEmptyHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Drops land on the list beneath, as they would without the hint.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->hide();

    m_window.chkAutoStart()->setToolTip(VxText("usable.autoStartTip"));
    // TrayIcon calls this each time it sets its tip, so the second line is always current.
    m_window.Tray().StateLine = [this] { return TrayState(); };
    Schedule();
}

void WindowAccess::Schedule()
{
    // Requests made within one turn collapse into the single pending timer.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct Refresh before the timer fires clears m_scheduled, so the timer then does
        // nothing.
        if (m_scheduled)
            Refresh();
    });
}

void WindowAccess::Refresh()
{
    m_scheduled = false;
    ShowEmptyHint();
    NameRows();
    NameControls(&m_window);
    StitchTabOrder();
}

bool WindowAccess::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    switch (pEvent->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // Rows added to or removed from the list area change both the names and the Tab chain.
        if (pWatched == m_window.picListWindow())
            Schedule();
        break;
    case QEvent::Show:
        // The application-wide filter sees every dialog as it shows, so its controls are named
        // before use.
        if (auto* pDialog = qobject_cast<QDialog*>(pWatched))
            NameControls(pDialog);
        if (pWatched == &m_window) {
            // The channel is made on the first Show only; later shows reuse it.
            if (!m_raise) {
                // Shown means loaded, and so the one instance: a second start reaches us.
                m_raise = new RaiseChannel(this);
                connect(m_raise, &RaiseChannel::RaiseRequested, this, &WindowAccess::ComeForward);
                m_raise->Listen();
            }
            Refresh();
            // The first Tab stop is the list of entries, not the small tray button that
            // happens to come first in the window.
            if (!m_window.focusWidget() ||
                m_window.focusWidget() == m_window.Toolbar().ButtonWidget(1))
                m_window.cboFileList()->setFocus(Qt::OtherFocusReason);
        }
        break;
    default:
        break;
    }
    // The event always passes on; the filter only watches and never consumes.
    return QObject::eventFilter(pWatched, pEvent);
}

void WindowAccess::ComeForward()
{
    // In the tray, the window's own menu handler is called; otherwise a minimised or covered
    // window is restored and raised.
    if (m_window.Tray().InTray()) {
        m_window.mnuMaxWindow_Click();
    } else {
        m_window.showNormal();
        m_window.raise();
    }
    m_window.activateWindow();
}

void WindowAccess::StitchTabOrder()
{
    QList<QWidget*> lstOrder;
    MainToolbar& toolbar = m_window.Toolbar();
    // Toolbar buttons are numbered from 1 to ButtonCount, and a button that is not there is left
    // out.
    for (int i = 1; i <= MainToolbar::ButtonCount; ++i)
        if (QWidget* pButton = toolbar.ButtonWidget(i))
            lstOrder << pButton;
    if (QWidget* pTray = m_window.findChild<QToolButton*>(QStringLiteral("cmdMinimize")))
        lstOrder << pTray;
    lstOrder << TabControls(&m_window.FileList());
    const EntryRowsPanel& rows = m_window.Rows();
    for (int i = 0; i < rows.RowCount(); ++i) {
        const EntryRowsPanel::EntryRow& row = rows.Row(i);
        // Each row adds its four controls in row order, so Tab goes across a row before moving
        // down.
        lstOrder << row.txtBackupName << row.cmdBackup << row.cmdRestore << row.cmdDelete;
    }
    lstOrder << rows.VScroll1();
    lstOrder << TabControls(&m_window.fraProperties());
    lstOrder << TabControls(&m_window.fraLocation());
    lstOrder << TabControls(&m_window.fraBackupDir());
    lstOrder << TabControls(&m_window.fraSettings());
    // Removing nulls here means every neighbouring pair below consists of two real widgets.
    lstOrder.removeAll(nullptr);
    // Chaining each neighbouring pair links the whole list. For example, A, B, C gives A→B and
    // then B→C.
    for (int i = 1; i < lstOrder.size(); ++i)
        QWidget::setTabOrder(lstOrder.at(i - 1), lstOrder.at(i));
}

void WindowAccess::NameRows()
{
    const EntryRowsPanel& rows = m_window.Rows();
    const Catalogue& catalogue = m_window.lstHiddenList();
    for (int i = 0; i < rows.RowCount(); ++i) {
        const EntryRowsPanel::EntryRow& row = rows.Row(i);
        QString strName;
        QString strSource;
        // Rows beyond the catalogue's records take their name only from the row's text box.
        if (i < catalogue.Count()) {
            const EntryFields fields = ParseEntry(catalogue.Record(i));
            strName = fields.FileName;
            strSource = fields.SourcePath;
        }
        if (strName.isEmpty())
            strName = row.txtBackupName->text();
        const auto named = [&strName](const QString& strWhat) {
            return strName.isEmpty() ? strWhat : strWhat + QLatin1Char(' ') + strName;
        };
        QString strLabel = row.lblBackupName->text();
        // Both the full-width colon and the ASCII colon are stripped. A label "Backup:" with entry
        // "notes.txt" is spoken as "Backup notes.txt".
        strLabel.remove(QChar(0xFF1A)).remove(QLatin1Char(':'));
        row.txtBackupName->setAccessibleName(named(strLabel));
        row.cmdBackup->setAccessibleName(named(row.cmdBackup->text()));
        row.cmdRestore->setAccessibleName(named(row.cmdRestore->text()));
        row.cmdDelete->setAccessibleName(named(row.cmdDelete->text()));
        // The label is described too, because it shows the state only by colour.
        DescribeRowState({row.txtBackupName, row.cmdBackup, row.lblBackupName}, rows.RowState(i));

        // The row's tip gives the source as the program writes it and as the desktop does.
        QString strTip;
        if (!strSource.isEmpty()) {
            strTip = strSource;
            // When HostPathOf throws FileError, the tip keeps only the program's form of the path.
            try {
                strTip += QLatin1Char('\n') + m_window.platform().HostPathOf(strSource);
            } catch (const FileError&) {
            }
        }
        row.lblBackupName->setToolTip(strTip);
        row.picIcon->setToolTip(strTip);
    }
}

QString WindowAccess::TrayState() const
{
    const Catalogue& catalogue = m_window.lstHiddenList();
    QDateTime dtLast;
    int intMissing = 0;
    int intToBackUp = 0;
    const EntryRowsPanel& rows = m_window.Rows();
    for (int i = 0; i < catalogue.Count(); ++i) {
        QString strDate = ParseEntry(catalogue.Record(i)).BackupDate;
        // A trailing @ on the stored date is dropped before it is parsed.
        if (strDate.endsWith(QLatin1Char('@')))
            strDate.chop(1);
        const QDateTime dtDate = ParseDateTimeText(strDate);
        // Keeps the latest valid date; a date that cannot be parsed is ignored.
        if (dtDate.isValid() && (!dtLast.isValid() || dtDate > dtLast))
            dtLast = dtDate;
        // Only records that have a row are counted, because the state comes from the row. For
        // example, rows in states NoSource, Modified and Normal give one missing and one to back
        // up.
        if (i < rows.RowCount()) {
            if (rows.RowState(i) == EntryState::NoSource)
                ++intMissing;
            else if (rows.RowState(i) == EntryState::Modified)
                ++intToBackUp;
        }
    }
    QStringList lstLines;
    // Each line appears only when it has something to say, so a new catalogue gives "" and the tip
    // stays one line.
    if (dtLast.isValid())
        lstLines << VxText("usable.trayLast").arg(DateTimeText(dtLast));
    if (intMissing > 0)
        lstLines << VxText("usable.trayMissing").arg(intMissing);
    if (intToBackUp > 0)
        lstLines << VxText("usable.trayToBackUp").arg(intToBackUp);
    return lstLines.join(QLatin1Char('\n'));
}

QString WindowAccess::EmptyHint() const
{
    // The hint shows only when both the catalogue and the schedule list are empty.
    if (m_window.lstHiddenList().Count() > 0 || m_window.cboFileList()->count() > 0)
        return QString();
    QString strHint = VxText("usable.emptyHint");
    // A backup folder of two characters or fewer, such as "" or "C:", puts the folder hint in
    // front, separated by a blank line.
    if (m_window.CurrentBackupDir().size() <= 2)
        strHint = VxText("usable.emptyHintFolder") + QStringLiteral("\n\n") + strHint;
    return strHint;
}

void WindowAccess::ShowEmptyHint()
{
    const QString strHint = EmptyHint();
    const EntryRowsPanel& rows = m_window.Rows();
    QPushButton* pBackup = rows.Row(0).cmdBackup;
    if (strHint.isEmpty()) {
        m_hint->hide();
        // The button is enabled again only when this code disabled it, so a button disabled
        // elsewhere stays disabled.
        if (m_disabledEmptyBackup) {
            m_disabledEmptyBackup = false;
            pBackup->setEnabled(true);
        }
        return;
    }
    // An empty row has nothing to back up.
    if (pBackup->isEnabled()) {
        pBackup->setEnabled(false);
        m_disabledEmptyBackup = true;
    }
    // The hint starts two rows down, is inset by Tw(300) on each side and ends at the last visible
    // row. With VisibleRows at 8, it spans 6 row heights.
    const int intTop = 2 * EntryRowsPanel::RowHeight;
    QWidget* pList = m_window.picListWindow();
    const int intWidth = pList->width() - 2 * Tw(300);
    m_hint->setGeometry(Tw(300), intTop, intWidth,
                        EntryRowsPanel::VisibleRows * EntryRowsPanel::RowHeight - intTop);
    m_hint->setText(strHint);
    m_hint->setAccessibleName(strHint);
    m_hint->show();
    // Raised so that it sits above the row widgets already in the list area.
    m_hint->raise();
}

void WindowAccess::NameControls(QWidget* pTop)
{
    // A control that already has a name, such as a row control named by NameRows, is left as it
    // is.
    for (QWidget* pControl : pTop->findChildren<QWidget*>()) {
        // Scroll bars are named even where they take no focus: a screen reader still
        // reads them.
        if ((!TakesTab(pControl) && !qobject_cast<QScrollBar*>(pControl)) ||
            !pControl->accessibleName().isEmpty())
            continue;
        QString strName = KnownName(pControl->objectName());
        if (strName.isEmpty()) {
            // Without a known name, a button with its own text is already read by that text and
            // gets no name.
            if (auto* pButton = qobject_cast<QAbstractButton*>(pControl))
                if (!pButton->text().isEmpty())
                    continue;
            strName = pControl->toolTip();
        }
        // As a last resort, a label that is the control's parent supplies the name.
        if (strName.isEmpty())
            if (auto* pLabel = qobject_cast<QLabel*>(pControl->parentWidget()))
                strName = pLabel->text();
        if (!strName.isEmpty())
            pControl->setAccessibleName(strName);
    }
}
