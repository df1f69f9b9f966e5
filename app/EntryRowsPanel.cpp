/*
 * Shows the catalogue entries as rows of widgets (an icon, a label, a name box, and backup,
 * restore and delete buttons). The rows sit inside a child list window that a vertical scroll bar
 * moves up and down. Row 0 is made with the panel and only ever hidden; later rows are made on
 * demand and copy row 0's captions. m_rows and m_rowStates grow and shrink together and are
 * indexed by catalogue position. After Attach, the engine-facing methods read the catalogue and
 * platform to set each row's state, name and icon, and an event filter turns the name box's events
 * into signals.
 */
#include "app/EntryRowsPanel.h"

#include "app/LiveRowStates.h"
#include "app/ProgramFont.h"
#include "app/PropertiesPanel.h"
#include "app/WindowAccess.h"
#include "config/Catalogue.h"
#include "display/WidgetLook.h"
#include "platform/Platform.h"

#include <QEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

EntryRowsPanel::EntryRowsPanel(const ColorScheme& colors, QWidget* pParent)
    : QWidget(pParent), m_colors(colors)
{
    setObjectName(QStringLiteral("picContainer"));
    setAutoFillBackground(true);
    m_picListWindow = new QWidget(this);
    m_picListWindow->setObjectName(QStringLiteral("picListWindow"));
    m_picListWindow->setAutoFillBackground(true);
    m_picListWindow->setAcceptDrops(true);
    m_VScroll1 = new QScrollBar(Qt::Vertical, this);
    m_VScroll1->setObjectName(QStringLiteral("VScroll1"));
    connect(m_VScroll1, &QScrollBar::valueChanged, this, &EntryRowsPanel::VScroll1_Change);

    // Row 0 exists from construction, so SetRowCaptions, SetBackColor and the caption copy in
    // CreateRow can always use m_rows.at(0).
    m_rows.append(CreateRow(0));
    m_rowStates.append(EntryState::Modified);
}

int EntryRowsPanel::RowOf(QObject* pObject) const
{
    // Linear search over every row's controls; an object in no row, such as a widget already taken
    // out by DestroyRow, gives -1.
    for (int i = 0; i < m_rows.size(); ++i) {
        const EntryRow& row = m_rows.at(i);
        if (pObject == row.txtBackupName || pObject == row.cmdBackup || pObject == row.cmdRestore ||
            pObject == row.cmdDelete || pObject == row.lblBackupName || pObject == row.picIcon)
            return i;
    }
    return -1;
}

QList<QWidget*> EntryRowsPanel::Controls(const EntryRow& row) const
{
    return {row.picIcon, row.lblBackupName, row.txtBackupName,
            row.cmdBackup, row.cmdRestore,    row.cmdDelete};
}

void EntryRowsPanel::SetupRowGeometry(int intLeft, int intBottom, int intWidth)
{
    // Ten rows show at a time; the container is a little taller than them.
    const int intListHeight = VisibleRows * RowHeight;
    // Example: with a RowHeight of 26, the list is 260 high and the container is qRound(263.978) +
    // 2 = 266.
    const int intContainerHeight = qRound(intListHeight * 1.0153) + 2;
    // The panel is placed by its bottom edge, so it extends upward from intBottom.
    setGeometry(intLeft, intBottom - intContainerHeight, intWidth, intContainerHeight);
    const int intInnerWidth = width() - 2;
    m_picListWindow->setGeometry(1, 1, intInnerWidth, intListHeight);
    const int intBarWidth = 17;
    // The bar lies inside the right edge, over the list window, and spans the container less its
    // one-pixel border.
    m_VScroll1->setGeometry(1 + intInnerWidth - intBarWidth, 1, intBarWidth,
                            intContainerHeight - 2);
    m_VScroll1->setMinimum(0);
    // The range starts empty and the bar hidden; FitRows widens the range once there are more rows
    // than fit.
    m_VScroll1->setMaximum(0);
    m_VScroll1->setSingleStep(RowHeight);
    m_VScroll1->setPageStep(3 * RowHeight);
    m_VScroll1->hide();
    setStyleSheet(QString());
    setContentsMargins(1, 1, 1, 1);
}

void EntryRowsPanel::SetRowCaptions(const QString& strLabel, const QString& strBackup,
                                    const QString& strBackupTip, const QString& strRestore,
                                    const QString& strRestoreTip, const QString& strDelete,
                                    const QString& strDeleteTip)
{
    // Only row 0 is captioned here. Rows made later copy these texts in CreateRow, while rows that
    // already exist keep the texts they had.
    const EntryRow& row = m_rows.at(0);
    row.lblBackupName->setText(strLabel);
    row.cmdBackup->setText(strBackup);
    row.cmdBackup->setToolTip(strBackupTip);
    row.cmdRestore->setText(strRestore);
    row.cmdRestore->setToolTip(strRestoreTip);
    row.cmdDelete->setText(strDelete);
    row.cmdDelete->setToolTip(strDeleteTip);
}

// ---- making and dropping rows ----------------------------------------------------------

EntryRowsPanel::EntryRow EntryRowsPanel::CreateRow(int intIndex)
{
    EntryRow row;
    // A row's top is its index times RowHeight within the list window. Scrolling moves the window,
    // not the rows.
    const int intTop = intIndex * RowHeight;
    const QFont buttonFont = ProgramFont(7.5);
    auto named = [intIndex](QWidget* pWidget, const char* name) {
        pWidget->setObjectName(
            QStringLiteral("%1(%2)").arg(QString::fromLatin1(name)).arg(intIndex));
    };

    row.picIcon = new QLabel(m_picListWindow);
    named(row.picIcon, "picIcon");
    row.picIcon->setGeometry(Tw(72), intTop + qRound(0.1923 * RowHeight), Tw(270), RowHeight);
    row.picIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The icon stays hidden until SetRowIcon gives it a picture.
    row.picIcon->hide();

    row.lblBackupName = new QLabel(m_picListWindow);
    named(row.lblBackupName, "lblBackupName");
    row.lblBackupName->setGeometry(Tw(408), intTop + qRound(0.23077 * RowHeight), Tw(960),
                                   RowHeight - qRound(0.23077 * RowHeight));
    row.lblBackupName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    row.txtBackupName = new QLineEdit(m_picListWindow);
    named(row.txtBackupName, "txtBackupName");
    row.txtBackupName->setGeometry(Tw(1380), intTop, Tw(1776), RowHeight);
    // Drops go to the list window rather than the box. The panel's eventFilter watches the box for
    // focus, clicks and Enter.
    row.txtBackupName->setAcceptDrops(false);
    row.txtBackupName->installEventFilter(this);

    auto makeButton = [&](const char* name, int intLeft) {
        auto* pButton = new QPushButton(m_picListWindow);
        named(pButton, name);
        pButton->setGeometry(Tw(intLeft), intTop, Tw(456), RowHeight);
        pButton->setFont(buttonFont);
        return pButton;
    };
    row.cmdBackup = makeButton("cmdBackup", 3216);
    row.cmdRestore = makeButton("cmdRestore", 3684);
    row.cmdDelete = makeButton("cmdDelete", 4152);
    // Each handler looks up its row with RowOf at click time, because removing an earlier row
    // shifts the indexes of later ones.
    connect(row.cmdBackup, &QPushButton::clicked, this,
            [this, pButton = row.cmdBackup] { emit BackupClicked(RowOf(pButton)); });
    connect(row.cmdRestore, &QPushButton::clicked, this,
            [this, pButton = row.cmdRestore] { emit RestoreClicked(RowOf(pButton)); });
    connect(row.cmdDelete, &QPushButton::clicked, this,
            [this, pButton = row.cmdDelete] { emit DeleteClicked(RowOf(pButton)); });

    if (intIndex > 0) {
        // A new row copies row 0's captions and tool tips.
        const EntryRow& first = m_rows.at(0);
        row.lblBackupName->setText(first.lblBackupName->text());
        for (auto [pNew, pOld] : {std::pair{row.cmdBackup, first.cmdBackup},
                                  std::pair{row.cmdRestore, first.cmdRestore},
                                  std::pair{row.cmdDelete, first.cmdDelete}}) {
            pNew->setText(pOld->text());
            pNew->setToolTip(pOld->toolTip());
        }
    }
    return row;
}

void EntryRowsPanel::AppendRow()
{
    // Rows are only appended at the end, so the new index equals the current count.
    const int intIndex = m_rows.size();
    m_rows.append(CreateRow(intIndex));
    m_rowStates.append(EntryState::Modified);
    PaintRow(intIndex);
    const EntryRow& row = m_rows.last();
    // A new row has no copy yet: restore and delete stay off until EnableCopyButtons, and the icon
    // stays hidden.
    row.cmdRestore->setEnabled(false);
    row.cmdDelete->setEnabled(false);
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             row.lblBackupName, row.txtBackupName, row.cmdBackup, row.cmdRestore, row.cmdDelete})
        pWidget->show();
}

void EntryRowsPanel::DestroyRow(int intIndex)
{
    // Row 0 is never destroyed (UnloadControls hides it instead), and indexes outside the rows are
    // ignored.
    if (intIndex < 1 || intIndex >= m_rows.size())
        return;
    // Clears the hold so that m_heldRow never names the removed row.
    if (m_heldRow == intIndex)
        m_heldRow = -1;
    // The row leaves both lists first. Its widgets are then hidden at once but deleted later by
    // the event loop, so a handler still running for one of them keeps a live sender.
    const EntryRow row = m_rows.takeAt(intIndex);
    m_rowStates.removeAt(intIndex);
    for (QWidget* pWidget : Controls(row)) {
        pWidget->hide();
        pWidget->deleteLater();
    }
}

void EntryRowsPanel::ShowBasicControls()
{
    // Resets row 0 to an empty Modified row: no icon, a blank name, and restore and delete
    // disabled.
    const EntryRow& row = m_rows.at(0);
    row.picIcon->clear();
    row.picIcon->hide();
    m_rowStates[0] = EntryState::Modified;
    PaintRow(0);
    row.lblBackupName->show();
    row.txtBackupName->clear();
    row.txtBackupName->show();
    row.cmdBackup->show();
    row.cmdRestore->show();
    row.cmdDelete->show();
    row.cmdRestore->setEnabled(false);
    row.cmdDelete->setEnabled(false);
}

void EntryRowsPanel::HideRow(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_rows.size())
        return;
    for (QWidget* pWidget : Controls(m_rows.at(intIndex)))
        pWidget->hide();
}

bool EntryRowsPanel::RowHidden(int intIndex) const
{
    // The backup button stands for the whole row, since the controls are hidden and shown
    // together.
    return m_rows.at(intIndex).cmdBackup->isHidden();
}

void EntryRowsPanel::FitRows()
{
    // Example: with 10 visible rows and 14 rows in all, the list window grows to 14 row heights
    // and the bar ranges over 4 of them. At 10 rows or fewer, the window returns to 10 heights and
    // the bar hides.
    const int r = m_rows.size();
    if (r > VisibleRows) {
        m_picListWindow->resize(m_picListWindow->width(), r * RowHeight);
        m_VScroll1->show();
        m_VScroll1->setMaximum((r - VisibleRows) * RowHeight);
    } else {
        m_VScroll1->setMaximum(m_VScroll1->minimum());
        m_VScroll1->hide();
        m_picListWindow->resize(m_picListWindow->width(), VisibleRows * RowHeight);
    }
    m_picListWindow->update();
}

// ---- scrolling ---------------------------------------------------------------------------

void EntryRowsPanel::VScroll1_Change()
{
    const int intValue = m_VScroll1->value();
    // The value is rounded down to whole rows, so the list moves by full rows; the 1 keeps the
    // one-pixel border. Example: a value of 2.5 row heights shows row 2 at the top.
    m_picListWindow->move(m_picListWindow->x(), 1 - (intValue / RowHeight) * RowHeight);
}

void EntryRowsPanel::ScrollToRow(int intIndex, int intLastIndex)
{
    // With no scroll bar, every row is already in view.
    if (m_VScroll1->isHidden())
        return;
    // A row on the first page scrolls to the top and the last row to the bottom; any other row is
    // put at the bottom of the page. Example: with 10 visible rows, row 12 gives a value of 3 row
    // heights, so rows 3 to 12 show.
    if (intIndex < VisibleRows)
        m_VScroll1->setValue(m_VScroll1->minimum());
    else if (intIndex == intLastIndex)
        m_VScroll1->setValue(m_VScroll1->maximum());
    else
        m_VScroll1->setValue((intIndex - (VisibleRows - 1)) * RowHeight);
    m_picListWindow->update();
}

void EntryRowsPanel::ScrollToTop()
{
    m_VScroll1->setValue(m_VScroll1->minimum());
}

void EntryRowsPanel::SetNameText(int intIndex, const QString& strText)
{
    QLineEdit* pBox = m_rows.at(intIndex).txtBackupName;
    pBox->setText(strText);
    // A long name is known by its beginning; the box would otherwise show its end.
    pBox->setCursorPosition(0);
}

// ---- look ----------------------------------------------------------------------------------

void EntryRowsPanel::PaintRow(int intIndex)
{
    const EntryRow& row = m_rows.at(intIndex);
    const QColor back = ColorFromValue(m_colors.BackColor);
    SetBackground(row.picIcon, back, QPalette::Window);
    SetBackground(row.lblBackupName, back, QPalette::Window);
    // A held name box keeps its mark; every other box takes the scheme's back colour.
    if (m_heldRow != intIndex)
        SetBackground(row.txtBackupName, back, QPalette::Base);
    row.cmdBackup->setStyleSheet(ButtonStyle(ColorFromValue(m_colors.BackupColor)));
    row.cmdRestore->setStyleSheet(ButtonStyle(ColorFromValue(m_colors.RestoreColor)));
    row.cmdDelete->setStyleSheet(ButtonStyle(ColorFromValue(m_colors.DeleteColor)));
    // Reapplies the stored state so that the label colour follows the current scheme.
    SetRowState(intIndex, m_rowStates.at(intIndex));
}

void EntryRowsPanel::SetRowState(int intIndex, EntryState state)
{
    m_rowStates[intIndex] = state;
    const EntryRow& row = m_rows.at(intIndex);
    // The state colour goes on the label's text role, not on its background.
    SetBackground(row.lblBackupName, ColorFromValue(RowStateColor(intIndex)), QPalette::WindowText);
    // The colour says the state to the eye; the description says it to a screen reader.
    DescribeRowState({row.txtBackupName, row.cmdBackup, row.lblBackupName}, state);
}

ColorValue EntryRowsPanel::RowStateColor(int intIndex) const
{
    return StateColor(m_colors, m_rowStates.at(intIndex));
}

void EntryRowsPanel::SetBackColor(ColorValue lngBackColor)
{
    const QColor back = ColorFromValue(lngBackColor);
    SetBackground(m_picListWindow, back, QPalette::Window);
    SetBackground(this, back, QPalette::Window);
    const EntryRow& row = m_rows.at(0);
    SetBackground(row.lblBackupName, back, QPalette::Window);
    SetBackground(row.picIcon, back, QPalette::Window);
    if (m_heldRow != 0)
        SetBackground(row.txtBackupName, back, QPalette::Base);
}

void EntryRowsPanel::SetRowIcon(int intIndex, const QPixmap& picture)
{
    QLabel* pIcon = m_rows.at(intIndex).picIcon;
    pIcon->show();
    pIcon->setPixmap(picture);
}

void EntryRowsPanel::EnableCopyButtons(int intIndex)
{
    m_rows.at(intIndex).cmdRestore->setEnabled(true);
    m_rows.at(intIndex).cmdDelete->setEnabled(true);
}

void EntryRowsPanel::ClearRowCopy(int intIndex)
{
    const EntryRow& row = m_rows.at(intIndex);
    row.picIcon->clear();
    row.picIcon->hide();
    row.cmdRestore->setEnabled(false);
    row.cmdDelete->setEnabled(false);
}

void EntryRowsPanel::MarkNameBox(int intIndex)
{
    SetBackground(m_rows.at(intIndex).txtBackupName, ColorFromValue(SystemColor(5)),
                  QPalette::Base);
}

void EntryRowsPanel::UnmarkNameBox(int intIndex)
{
    // Undoes MarkNameBox by returning to the scheme's back colour, the colour PaintRow uses.
    SetBackground(m_rows.at(intIndex).txtBackupName, ColorFromValue(m_colors.BackColor),
                  QPalette::Base);
}

// ---- a held name -------------------------------------------------------------------------

void EntryRowsPanel::HoldRow(int intIndex)
{
    // While a row is held, PaintRow and SetBackColor leave its name box alone, so the mark stays
    // until ReleaseRow.
    m_heldRow = intIndex;
    QLineEdit* pBox = m_rows.at(intIndex).txtBackupName;
    MarkNameBox(intIndex);
    // The toolbar is off until the name is settled; the box says how to settle it.
    pBox->setToolTip(VxText("usable.nameHeld"));
    // Selects 255 characters from the start, which takes in the whole of any name no longer than
    // that.
    pBox->setSelection(0, 255);
    // The focus is on its way to another control; it is taken back once that is done.
    QPointer<QLineEdit> pHeld = pBox;
    // QPointer covers the box being deleted before the zero-delay timer fires, which happens after
    // the pending focus change.
    QTimer::singleShot(0, this, [pHeld] {
        if (pHeld) {
            pHeld->setFocus(Qt::OtherFocusReason);
            pHeld->setSelection(0, 255);
        }
    });
}

void EntryRowsPanel::ReleaseRow()
{
    // Releasing gives the box its own text as its tool tip again, in place of the held-name hint.
    if (m_heldRow >= 0 && m_heldRow < m_rows.size())
        m_rows.at(m_heldRow).txtBackupName->setToolTip(m_rows.at(m_heldRow).txtBackupName->text());
    m_heldRow = -1;
}

bool EntryRowsPanel::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const int intIndex = RowOf(pWatched);
    // Events of any object other than a row's name box pass through unchanged.
    if (intIndex < 0 || pWatched != m_rows.at(intIndex).txtBackupName)
        return QWidget::eventFilter(pWatched, pEvent);

    switch (pEvent->type()) {
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(pEvent)->reason();
        // Focus coming back from window activation or a closing popup is not reported. The signal
        // is queued so that the focus change finishes before handlers run.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this, intIndex] { emit NameGotFocus(intIndex); });
        break;
    }
    case QEvent::FocusOut: {
        // Another window taking the focus (a message box) is no commit.
        const auto reason = static_cast<QFocusEvent*>(pEvent)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        // The box finishes its own leaving first (it drops its selection); a hold that the
        // handler then sets, with the whole name selected, is not undone afterwards, even
        // when the handler's message box has already given the focus back.
        pWatched->event(pEvent);
        emit NameLostFocus(intIndex);
        // Returning true stops the event from being delivered a second time, since the box has
        // already handled it.
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The click is reported and then still delivered to the box.
        emit NameClicked(intIndex);
        break;
    case QEvent::KeyPress: {
        const int intKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (intKey == Qt::Key_Return || intKey == Qt::Key_Enter) {
            // Enter is consumed, so the box itself never sees that key.
            emit NameEnterPressed(intIndex);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

// ---- the rows as the engine sees them ---------------------------------------------------

void EntryRowsPanel::Attach(Catalogue& catalogue, const Platform& platform, LiveRowStates& live,
                            PropertiesPanel& properties)
{
    // Stores pointers, not copies, so the objects must outlive the panel's use of them. Before
    // Attach, SetBackup and RefreshRowState do nothing, and RefreshControls counts no entries.
    m_catalogue = &catalogue;
    m_platform = &platform;
    m_live = &live;
    m_properties = &properties;
}

void EntryRowsPanel::SetBackup(int intIndex)
{
    // The index must name both a catalogue record and an existing row.
    if (!m_catalogue || intIndex < 0 || intIndex >= m_catalogue->Count() || intIndex >= RowCount())
        return;
    const EntryStatus status =
        DecideEntryState(*m_platform, m_catalogue->Record(intIndex), &m_catalogue->Records());
    // An entry whose state cannot be decided shows as NoSource, with no copy and an empty
    // location.
    if (!status.ok) {
        SetRowState(intIndex, EntryState::NoSource);
        ClearRowCopy(intIndex);
        m_properties->ClearLocation();
        return;
    }
    SetRowState(intIndex, m_live->RowState(m_catalogue->Record(intIndex), status, true));
    m_live->CatalogueTouched();
    // A held name is being edited, so the record's file name does not overwrite it.
    if (HeldRow() != intIndex)
        SetRowNameText(intIndex, status.fields.FileName);
    // A copyKind of 0 clears the icon, the copy buttons and the location, but the row keeps the
    // state decided above.
    if (status.copyKind == 0) {
        ClearRowCopy(intIndex);
        m_properties->ClearLocation();
        return;
    }
    // Otherwise the backup path supplies the icon, the copy buttons are enabled and the properties
    // panel shows the location.
    GetIcon(intIndex, status.fields.BackupPath);
    EnableCopyButtons(intIndex);
    m_properties->ShowEntryLocation(status.fields);
}

void EntryRowsPanel::RefreshRowState(int intIndex, bool bWalk)
{
    if (!m_catalogue || intIndex < 0 || intIndex >= m_catalogue->Count() || intIndex >= RowCount())
        return;
    const QString& strRecord = m_catalogue->Record(intIndex);
    const EntryStatus status = DecideEntryState(*m_platform, strRecord, &m_catalogue->Records());
    SetRowState(intIndex,
                status.ok ? m_live->RowState(strRecord, status, bWalk) : EntryState::NoSource);
}

void EntryRowsPanel::GetIcon(int intIndex, const QString& strPath)
{
    if (strPath.isEmpty() || intIndex < 0 || intIndex >= RowCount())
        return;
    QPixmap picture;
    // Any exception from the platform lookup is swallowed. A null icon falls back to the built-in
    // file picture, so the row always gets a picture.
    try {
        const QIcon icon = m_platform->SmallIcon(strPath);
        if (!icon.isNull())
            picture = icon.pixmap(16, 16);
    } catch (...) {
    }
    if (picture.isNull())
        picture = QPixmap(QStringLiteral(":/images/file16.png"));
    SetRowIcon(intIndex, picture);
}

void EntryRowsPanel::LoadControls(int intIndex)
{
    // Only 0 and the next new index do anything: 0 shows the basic row and RowCount() appends one.
    // Any other index is ignored, so rows must be loaded in order.
    if (intIndex < 0)
        return;
    if (intIndex == 0)
        ShowBasicControls();
    else if (intIndex == RowCount())
        AppendRow();
}

void EntryRowsPanel::UnloadControls(int intIndex)
{
    if (intIndex < 0 || intIndex >= RowCount())
        return;
    // HeldRowUnloaded is emitted while the row still exists.
    if (HeldRow() == intIndex)
        emit HeldRowUnloaded();
    // Row 0 is only hidden, so the panel keeps one row that later rows can copy their captions
    // from.
    if (intIndex >= 1)
        DestroyRow(intIndex);
    else
        HideRow(0);
}

void EntryRowsPanel::RefreshControls()
{
    const int n = m_catalogue ? m_catalogue->Count() : 0;
    // A catalogue above MaxEntries leaves the rows as they are.
    if (n > Catalogue::MaxEntries)
        return;
    const int c = RowCount();
    const bool bRow0Hidden = RowHidden(0);
    // When the counts are equal, only a hidden row 0 is revived, and only for a single entry. With
    // fewer entries, rows unload from the end downward; with more, row 0 is shown if hidden and
    // the new rows load in order. Example: 12 rows and 9 entries unload rows 11, 10 and 9; 0
    // entries also hide row 0 and clear its name.
    if (c == n) {
        if (n == 1 && bRow0Hidden)
            ShowBasicControls();
    } else if (n < c) {
        if (n > 0) {
            for (int k = c - 1; k >= n; --k)
                UnloadControls(k);
        } else {
            for (int k = c - 1; k >= 1; --k)
                UnloadControls(k);
            UnloadControls(0);
            SetRowNameText(0, QString());
        }
    } else {
        if (bRow0Hidden)
            ShowBasicControls();
        for (int k = c; k < n; ++k)
            LoadControls(k);
    }
    FitRows();
}

void EntryRowsPanel::MoveScrollBar(int intIndex)
{
    if (intIndex < 0) {
        ScrollToTop();
        return;
    }
    // Focus moves to the row's backup button before scrolling. The last catalogue index lets
    // ScrollToRow put the final row at the bottom.
    FocusRowBackupButton(intIndex);
    ScrollToRow(intIndex, m_catalogue->Count() - 1);
}

QString EntryRowsPanel::RowNameText(int intIndex) const
{
    if (intIndex < 0 || intIndex >= RowCount())
        return QString();
    return Row(intIndex).txtBackupName->text();
}

void EntryRowsPanel::SetRowNameText(int intIndex, const QString& strText)
{
    if (intIndex >= 0 && intIndex < RowCount())
        SetNameText(intIndex, strText);
}

void EntryRowsPanel::SetRowNoSource(int intIndex)
{
    if (intIndex >= 0 && intIndex < RowCount())
        SetRowState(intIndex, EntryState::NoSource);
}

void EntryRowsPanel::SetRowNormal(int intIndex)
{
    if (intIndex >= 0 && intIndex < RowCount()) {
        SetRowState(intIndex, EntryState::Normal);
        // A restored folder is walked: what the restore left decides its colour.
        if (m_catalogue && intIndex < m_catalogue->Count()) {
            const QString& strRecord = m_catalogue->Record(intIndex);
            m_live->RowState(
                strRecord, DecideEntryState(*m_platform, strRecord, &m_catalogue->Records()), true);
        }
    }
}

namespace {

void FocusWhenVisible(QWidget* pControl)
{
    // Hidden controls are skipped, so asking to focus a hidden row leaves the focus where it is.
    if (pControl->isVisible())
        pControl->setFocus();
}

} // namespace

void EntryRowsPanel::FocusRowBackupButton(int intIndex)
{
    // These focus helpers ignore indexes outside the rows.
    if (intIndex >= 0 && intIndex < RowCount())
        FocusWhenVisible(Row(intIndex).cmdBackup);
}

void EntryRowsPanel::FocusRowRestoreButton(int intIndex)
{
    if (intIndex >= 0 && intIndex < RowCount())
        FocusWhenVisible(Row(intIndex).cmdRestore);
}

void EntryRowsPanel::FocusRowDeleteButton(int intIndex)
{
    if (intIndex >= 0 && intIndex < RowCount())
        FocusWhenVisible(Row(intIndex).cmdDelete);
}

void EntryRowsPanel::FocusRowNameBox(int intIndex)
{
    if (intIndex >= 0 && intIndex < RowCount())
        FocusWhenVisible(Row(intIndex).txtBackupName);
}
