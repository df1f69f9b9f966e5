/*
 * Builds and runs the schedule dialog. It has a list of the catalogue's entries with tick boxes,
 * the choice of action, the kind of schedule with its once-date, weekday, month-day and time bars,
 * and three buttons that refill, cancel and save. OriginalValue fills every control from the
 * loaded ScheduleSettings and from a working copy of the catalogue records (m_lstHiddenFileList),
 * and m_bFilling keeps Changed from enabling Save while it does so. Ticking a row edits that
 * working copy through m_lstRowRecord. Save runs the checks for the chosen action and kind, asks
 * for confirmation, and hands a ScheduleChoice to the free SaveSchedule; the saved callback runs
 * only once the file holds the schedule.
 */
#include "schedule/frmSchedule.h"

#include "config/Catalogue.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "schedule/ScheduleDates.h"
#include "schedule/ScheduleSaver.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The window's size in twips, at 15 twips a pixel.
constexpr int FormWidth = 7650 / 15;
constexpr int FormHeight = 4455 / 15;

} // namespace

// The controls are built before OriginalValue fills them, so every bar exists when its value is
// set. The window is at least the form size and is centred on the primary screen's available area;
// it stays where Qt placed it when no primary screen is reported.
frmSchedule::frmSchedule(EngineContext& context, const ScheduleSettings& settings,
                         std::function<void()> fnSaved, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      m_ctx(context), m_settings(settings), m_fnSaved(std::move(fnSaved))
{
    setObjectName(QStringLiteral("frmSchedule"));
    setWindowTitle(ResString(170));
    setAttribute(Qt::WA_WindowPropagation);
    QFont font(QStringLiteral("新細明體"));
    font.setPointSizeF(9);
    setFont(font);
    BuildControls();
    const QSize size = sizeHint().expandedTo(QSize(FormWidth, FormHeight));
    setFixedSize(size);
    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect screen = pScreen->availableGeometry();
        move(screen.left() + (screen.width() - width()) / 2,
             screen.top() + (screen.height() - height()) / 2);
    }
    // Filling comes last, so the Changed calls raised while each control is set are ignored and
    // Save starts disabled.
    OriginalValue();
}

// Every bar made here reports to Changed, so moving any of them enables Save once the dialog is
// filled. The bar starts as a child of the dialog, and the caller reparents it into the frame it
// is laid out in.
QScrollBar* frmSchedule::AddBar(const QString& strName, int intMin, int intMax, int intLargeStep)
{
    auto* pBar = new QScrollBar(Qt::Horizontal, this);
    pBar->setObjectName(strName);
    pBar->setRange(intMin, intMax);
    pBar->setPageStep(intLargeStep);
    pBar->setSingleStep(1);
    pBar->setMinimumWidth(60);
    connect(pBar, &QScrollBar::valueChanged, this, &frmSchedule::Changed);
    return pBar;
}

void frmSchedule::BuildControls()
{
    auto* pMain = new QHBoxLayout(this);
    pMain->setContentsMargins(8, 8, 8, 8);

    m_lstFileList = new QListWidget(this);
    m_lstFileList->setObjectName(QStringLiteral("lstFileList"));
    m_lstFileList->setMinimumWidth(190);
    m_lstFileList->setMouseTracking(true);
    // The viewport filter supplies the hover tool tips and the right-click menu; mouse tracking
    // lets move events arrive without a button held.
    m_lstFileList->viewport()->installEventFilter(this);
    // Disabled until the Selected action enables it; None and All set every tick themselves.
    m_lstFileList->setEnabled(false);
    connect(m_lstFileList, &QListWidget::itemChanged, this, &frmSchedule::lstFileList_ItemChanged);
    // A click records the row so that the menu commands act on it, and the click counts as a
    // change.
    connect(m_lstFileList, &QListWidget::itemClicked, this, [this] {
        m_intHoverRow = m_lstFileList->currentRow();
        Changed();
    });
    pMain->addWidget(m_lstFileList, 1);

    auto* pRight = new QVBoxLayout;
    pMain->addLayout(pRight);

    m_fraScheduleOption = new QGroupBox(this);
    m_fraScheduleOption->setObjectName(QStringLiteral("fraScheduleOption"));
    auto* pActions = new QHBoxLayout(m_fraScheduleOption);
    // Pairs of resource texts, caption and tool tip, for each action button in the order of
    // ScheduleAction's values: None, All, Selected.
    const int intActionText[3][2] = {{331, 332}, {333, 334}, {335, 336}};
    for (int i = 0; i < 3; ++i) {
        m_optAction[i] = new QRadioButton(ResString(intActionText[i][0]), m_fraScheduleOption);
        m_optAction[i]->setObjectName(QStringLiteral("optAction(%1)").arg(i));
        m_optAction[i]->setToolTip(ResString(intActionText[i][1]));
        pActions->addWidget(m_optAction[i]);
    }
    // Checked before the toggled handlers are connected, so this initial choice runs no
    // optAction_Click.
    m_optAction[0]->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        // Only the button that turns on acts: a switch fires once for the button going off and
        // once for the one going on, and only the second calls optAction_Click.
        connect(m_optAction[i], &QRadioButton::toggled, this, [this, i](bool bChecked) {
            if (!bChecked)
                return;
            optAction_Click(i);
            Changed();
        });
    }
    pRight->addWidget(m_fraScheduleOption);

    m_fraSetSchedule = new QGroupBox(this);
    m_fraSetSchedule->setObjectName(QStringLiteral("fraSetSchedule"));
    m_fraSetSchedule->setEnabled(false);
    auto* pGrid = new QGridLayout(m_fraSetSchedule);
    pGrid->setVerticalSpacing(3);
    const int intKindText[4] = {339, 177, 185, 186};
    for (int i = 0; i < 4; ++i) {
        m_optSchedule[i] = new QRadioButton(ResString(intKindText[i]), m_fraSetSchedule);
        m_optSchedule[i]->setObjectName(QStringLiteral("optSchedule(%1)").arg(i));
        connect(m_optSchedule[i], &QRadioButton::toggled, this, [this, i](bool bChecked) {
            if (!bChecked)
                return;
            // The button's index is the kind that SaveSchedule writes as ScheduleOption.
            m_intChosenKind = i;
            Changed();
        });
    }
    m_optSchedule[0]->setChecked(true);
    const QString strMonthTip = QStringLiteral("不分月份，每月月底請設為31日");
    m_optSchedule[3]->setToolTip(strMonthTip);

    // A value label that follows its bar, and the unit after it.
    const auto valueLabel = [this](QScrollBar* pBar, const QString& strName) {
        auto* pLabel = new QLabel(QString::number(pBar->value()), m_fraSetSchedule);
        pLabel->setObjectName(strName);
        pLabel->setMinimumWidth(28);
        pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(pBar, &QScrollBar::valueChanged, pLabel,
                [pLabel](int intValue) { pLabel->setText(QString::number(intValue)); });
        return pLabel;
    };
    const auto unitLabel = [this](const QString& strName, int intText) {
        auto* pLabel = new QLabel(ResString(intText), m_fraSetSchedule);
        pLabel->setObjectName(strName);
        return pLabel;
    };

    // OriginalValue resets the year bar's range to this year and next before any value is read
    // from it.
    m_HscYearOnce = AddBar(QStringLiteral("HscYearOnce"), 2000, 2001, 2);
    m_HscMonthOnce = AddBar(QStringLiteral("HscMonthOnce"), 1, 12, 3);
    m_HscDayOnce = AddBar(QStringLiteral("HscDayOnce"), 1, 31, 5);
    m_HscWeek = AddBar(QStringLiteral("HscWeek"), 1, 7, 2);
    m_HscMonthDay = AddBar(QStringLiteral("HscMonthDay"), 1, 31, 5);
    m_HscHour = AddBar(QStringLiteral("HscHour"), 0, 23, 3);
    m_HscMinute = AddBar(QStringLiteral("HscMinute"), 0, 59, 5);
    // The once bars move into the schedule frame, so they are disabled with it while the action is
    // None.
    for (QScrollBar* pBar : {m_HscYearOnce, m_HscMonthOnce, m_HscDayOnce})
        pBar->setParent(m_fraSetSchedule);

    pGrid->addWidget(m_optSchedule[0], 0, 0, 1, 4);
    auto* pOnce = new QHBoxLayout;
    pOnce->addWidget(m_HscYearOnce, 2);
    pOnce->addWidget(valueLabel(m_HscYearOnce, QStringLiteral("lblSetYearOnce")));
    pOnce->addWidget(unitLabel(QStringLiteral("lblYearOnce"), 337));
    pOnce->addWidget(m_HscMonthOnce, 1);
    pOnce->addWidget(valueLabel(m_HscMonthOnce, QStringLiteral("lblSetMonthOnce")));
    pOnce->addWidget(unitLabel(QStringLiteral("lblMonthOnce"), 338));
    pOnce->addWidget(m_HscDayOnce, 1);
    pOnce->addWidget(valueLabel(m_HscDayOnce, QStringLiteral("lblSetDayOnce")));
    pOnce->addWidget(unitLabel(QStringLiteral("lblDayOnce"), 178));
    pGrid->addLayout(pOnce, 1, 0, 1, 4);
    pGrid->addWidget(m_optSchedule[1], 2, 0, 1, 4);

    pGrid->addWidget(m_optSchedule[2], 3, 0);
    m_HscWeek->setParent(m_fraSetSchedule);
    pGrid->addWidget(m_HscWeek, 3, 1);
    m_lblWeekday = new QLabel(ResString(354), m_fraSetSchedule);
    m_lblWeekday->setObjectName(QStringLiteral("lblWeekday"));
    pGrid->addWidget(m_lblWeekday, 3, 2, 1, 2);
    connect(m_HscWeek, &QScrollBar::valueChanged, this,
            [this](int intValue) { m_lblWeekday->setText(ResString(353 + intValue)); });

    pGrid->addWidget(m_optSchedule[3], 4, 0);
    m_HscMonthDay->setParent(m_fraSetSchedule);
    pGrid->addWidget(m_HscMonthDay, 4, 1);
    QLabel* pMonth = valueLabel(m_HscMonthDay, QStringLiteral("lblMonth"));
    pMonth->setToolTip(strMonthTip);
    pGrid->addWidget(pMonth, 4, 2);
    pGrid->addWidget(unitLabel(QStringLiteral("lblMonthDay"), 178), 4, 3);

    auto* pLine = new QFrame(m_fraSetSchedule);
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);
    pGrid->addWidget(pLine, 5, 0, 1, 4);

    m_HscHour->setParent(m_fraSetSchedule);
    m_HscMinute->setParent(m_fraSetSchedule);
    pGrid->addWidget(m_HscHour, 6, 0, 1, 2);
    pGrid->addWidget(valueLabel(m_HscHour, QStringLiteral("lblSetHour")), 6, 2);
    pGrid->addWidget(unitLabel(QStringLiteral("lblHour"), 340), 6, 3);
    pGrid->addWidget(m_HscMinute, 7, 0, 1, 2);
    pGrid->addWidget(valueLabel(m_HscMinute, QStringLiteral("lblSetMinute")), 7, 2);
    pGrid->addWidget(unitLabel(QStringLiteral("lblMinute"), 341), 7, 3);
    pGrid->setColumnStretch(1, 1);
    pRight->addWidget(m_fraSetSchedule);
    pRight->addStretch(1);

    // A year change re-clamps the once day too: a 29 February left standing in a common
    // year would save a day other than the one shown.
    connect(m_HscYearOnce, &QScrollBar::valueChanged, this, &frmSchedule::ValidateDayOnce);
    connect(m_HscMonthOnce, &QScrollBar::valueChanged, this, &frmSchedule::ValidateDayOnce);
    connect(m_HscDayOnce, &QScrollBar::valueChanged, this, &frmSchedule::ValidateDayOnce);

    auto* pButtons = new QHBoxLayout;
    const int intButtonText[3][2] = {{309, 310}, {142, 311}, {312, 342}};
    // The accelerators are appended after a space. The indexes match cmdSelection_Click: 0
    // refills, 1 cancels, 2 saves.
    const char* strAccel[3] = {" &S", " &C", " &O"};
    for (int i = 0; i < 3; ++i) {
        m_cmdSelection[i] =
            new QPushButton(ResString(intButtonText[i][0]) + QLatin1String(strAccel[i]), this);
        m_cmdSelection[i]->setObjectName(QStringLiteral("cmdSelection(%1)").arg(i));
        m_cmdSelection[i]->setToolTip(ResString(intButtonText[i][1]));
        // No button is auto-default, so Enter in the dialog neither saves nor refills.
        m_cmdSelection[i]->setAutoDefault(false);
        connect(m_cmdSelection[i], &QPushButton::clicked, this,
                [this, i] { cmdSelection_Click(i); });
        pButtons->addWidget(m_cmdSelection[i]);
    }
    pRight->addLayout(pButtons);

    m_mnuFileList = new QMenu(this);
    m_mnuFileList->setObjectName(QStringLiteral("mnuFileList"));
    QAction* pProperties = m_mnuFileList->addAction(ResString(121) + QStringLiteral("(&P)"));
    pProperties->setObjectName(QStringLiteral("mnuProperties"));
    connect(pProperties, &QAction::triggered, this, &frmSchedule::mnuProperties_Click);
    QAction* pTarget = m_mnuFileList->addAction(ResString(119) + QStringLiteral("(&T)"));
    pTarget->setObjectName(QStringLiteral("mnuTarget"));
    connect(pTarget, &QAction::triggered, this, &frmSchedule::mnuTarget_Click);
}

// Runs while BuildControls is still creating controls, since checking the first schedule button
// fires its handler before the buttons exist; that is why the Save button is tested before use.
void frmSchedule::Changed()
{
    // Nothing counts as a change until the dialog has been filled.
    if (!m_bFilling && m_cmdSelection[2])
        m_cmdSelection[2]->setEnabled(true);
}

// Refills every control from the settings loaded at start and from a fresh copy of the running
// catalogue's records, discarding unsaved ticks and bar moves. The constructor and the refill
// button both call it.
void frmSchedule::OriginalValue()
{
    m_bFilling = true;
    const QDate dToday = m_ctx.clock.Now().date();

    // The working copy: ticks change it, and only a successful save carries them to the running
    // catalogue.
    m_lstHiddenFileList = m_ctx.catalogue.Records();
    RefreshFileList();
    m_lstFileList->clearSelection();

    // An Action outside 0 to 2 shows as None rather than indexing past the three buttons.
    const int intAction = m_settings.Action >= 0 && m_settings.Action <= 2
                              ? m_settings.Action
                              : int(ScheduleAction::None);
    // Checking fires optAction_Click, which sets or reloads the ticks. When the button is already
    // checked that does not happen, and the ticks stay as RefreshFileList just read them.
    if (!m_optAction[intAction]->isChecked())
        m_optAction[intAction]->setChecked(true);
    m_intChosenAction = intAction;

    // The year bar covers only this year and next. A once date saved in an earlier year shows as
    // this year with its month and day.
    const int intLimit = dToday.year() + 1;
    const int intYear = qBound(dToday.year(), m_settings.SaveOnceDate.date.year(), intLimit);
    m_HscYearOnce->setRange(intYear, intLimit);
    m_HscYearOnce->setValue(intYear);
    m_HscMonthOnce->setValue(m_settings.SaveOnceDate.date.month());
    m_HscDayOnce->setValue(m_settings.SaveOnceDate.date.day());
    // Month and day are set first, so the clamp sees both; a day past the month's end is brought
    // within it by ClampDay.
    ValidateDayOnce();

    // A kind outside 0 to 3 falls back to Once.
    const int intKind = m_settings.ScheduleOption >= 0 && m_settings.ScheduleOption <= 3
                            ? m_settings.ScheduleOption
                            : int(ScheduleKind::Once);
    m_optSchedule[intKind]->setChecked(true);
    m_intChosenKind = intKind;

    m_HscMonthDay->setValue(m_settings.EveryMonthDay);
    m_HscWeek->setValue(m_settings.EveryWeekday);
    // The name follows the bar even when its value did not change on a refill.
    m_lblWeekday->setText(ResString(353 + m_HscWeek->value()));

    const QTime tTime = m_settings.ScheduleTime;
    m_HscHour->setValue(tTime.isValid() ? tTime.hour() : 0);
    // With no valid stored time the bars show 0:01, the earliest time CheckScheduleTime accepts.
    m_HscMinute->setValue(tTime.isValid() ? tTime.minute() : 1);

    // With an empty catalogue there is nothing to tick, so the action is forced to None and both
    // frames are locked.
    if (m_ctx.catalogue.Count() == 0) {
        m_optAction[0]->setChecked(true);
        m_fraScheduleOption->setEnabled(false);
        m_fraSetSchedule->setEnabled(false);
    }
    // Save is disabled after every fill, and m_bFilling is cleared only after that, so the fill's
    // own signals never enable it.
    m_cmdSelection[2]->setEnabled(false);
    m_bFilling = false;
}

void frmSchedule::RefreshFileList()
{
    // The blocker keeps each setCheckState from reaching lstFileList_ItemChanged, which would
    // otherwise edit the records while they are being listed.
    const QSignalBlocker blocker(m_lstFileList);
    m_lstFileList->clear();
    m_lstRowRecord.clear();
    // Each row remembers its record: a record too short to be listed must not shift the
    // ticks of the rows after it.
    for (int i = 0; i < m_lstHiddenFileList.size(); ++i) {
        const EntryFields f = ParseEntry(m_lstHiddenFileList.at(i));
        // Records whose source path has three characters or fewer get no row. When record 1 is
        // skipped, m_lstRowRecord holds 0, 2, 3 for rows 0, 1, 2.
        if (f.SourcePath.size() <= 3)
            continue;
        auto* pItem = new QListWidgetItem(f.SourcePath, m_lstFileList);
        pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
        pItem->setCheckState(m_lstHiddenFileList.at(i).endsWith(QLatin1Char('@')) ? Qt::Checked
                                                                                  : Qt::Unchecked);
        m_lstRowRecord.append(i);
    }
    // The row numbers have changed, so the remembered row is dropped.
    m_intHoverRow = -1;
}

// Keeps the record's trailing '@' in step with the row's box. It is added when the box is checked
// and the mark is missing, and removed when unchecked and present, so a repeated signal never
// doubles it.
void frmSchedule::lstFileList_ItemChanged(QListWidgetItem* pItem)
{
    const int intRecord = RecordOfRow(m_lstFileList->row(pItem));
    // A row with no record, such as -1 from RecordOfRow, is ignored.
    if (intRecord < 0 || intRecord >= m_lstHiddenFileList.size())
        return;
    QString& strRecord = m_lstHiddenFileList[intRecord];
    const bool bMarked = strRecord.endsWith(QLatin1Char('@'));
    if (pItem->checkState() == Qt::Checked && !bMarked)
        strRecord += QLatin1Char('@');
    else if (pItem->checkState() != Qt::Checked && bMarked)
        strRecord.chop(1);
    Changed();
}

// Each setCheckState raises itemChanged, so the working records are marked or unmarked through
// lstFileList_ItemChanged rather than here.
void frmSchedule::SetAllTicks(bool bTicked)
{
    for (int i = 0; i < m_lstFileList->count(); ++i)
        m_lstFileList->item(i)->setCheckState(bTicked ? Qt::Checked : Qt::Unchecked);
}

// None clears every tick and returns the kind to the first button. All ticks every row and keeps
// the list locked. Selected reloads the records from the running catalogue.
void frmSchedule::optAction_Click(int Index)
{
    m_intChosenAction = Index;
    switch (Index) {
    case ScheduleAction::None:
        m_lstFileList->setEnabled(false);
        m_fraSetSchedule->setEnabled(false);
        SetAllTicks(false);
        m_lstFileList->clearSelection();
        m_optSchedule[0]->setChecked(true);
        break;
    case ScheduleAction::All:
        m_lstFileList->setEnabled(false);
        m_fraSetSchedule->setEnabled(true);
        SetAllTicks(true);
        m_lstFileList->clearSelection();
        break;
    default:
        m_lstFileList->setEnabled(true);
        m_fraSetSchedule->setEnabled(true);
        // Because of this reload, switching to Selected shows the catalogue's stored ticks, not
        // those left by an earlier All or None in this opening.
        m_lstHiddenFileList = m_ctx.catalogue.Records();
        RefreshFileList();
        m_lstFileList->clearSelection();
        break;
    }
}

void frmSchedule::FocusIfEnabled(QWidget* pWidget)
{
    if (m_fraSetSchedule->isEnabled())
        pWidget->setFocus();
}

// Stores m_ChosenTime only when the time passes; until then CheckOnce and SaveSchedule use
// midnight.
bool frmSchedule::CheckScheduleTime()
{
    const int h = m_HscHour->value();
    const int m = m_HscMinute->value();
    if (h < 0 || h > 23) {
        SayRes(m_ctx.prompter, 344, Msg::Critical);
        FocusIfEnabled(m_HscHour);
        return false;
    }
    if (m < 0 || m > 59) {
        SayRes(m_ctx.prompter, 344, Msg::Critical);
        FocusIfEnabled(m_HscMinute);
        return false;
    }
    // Midnight is never chosen: the earliest time is one minute past.
    QString strTime = QStringLiteral("%1:%2:00").arg(h).arg(m);
    if (h == 0 && m == 0) {
        strTime = QStringLiteral("00:01:00");
        // The bar moves too, so the dialog shows the time that will be saved.
        m_HscMinute->setValue(1);
    }
    WallClock wallTime;
    // A text ReadWallClock cannot read gets the same message as an out-of-range value.
    if (!ReadWallClock(strTime, wallTime)) {
        SayRes(m_ctx.prompter, 344, Msg::Critical);
        FocusIfEnabled(m_HscMinute);
        return false;
    }
    m_ChosenTime = wallTime.time;
    return true;
}

// Clamps the day the way the saver does, so the moment checked is the one written, and refuses it
// unless it is strictly after now.
bool frmSchedule::CheckOnce()
{
    if (m_intChosenAction == ScheduleAction::None)
        return true;
    const QDateTime dtNow = m_ctx.clock.Now();
    const int y = m_HscYearOnce->value();
    const int mo = m_HscMonthOnce->value();
    const int d = m_HscDayOnce->value();
    const int intLimit = dtNow.date().year() + 1;
    // The year must be this year or next. When it is outside, the bar's range is widened to hold
    // it before focusing, so setValue does not clamp it away.
    if (y < dtNow.date().year() || y > intLimit) {
        SayRes(m_ctx.prompter, y < dtNow.date().year() ? 348 : 349, Msg::Critical);
        if (m_fraSetSchedule->isEnabled()) {
            m_HscYearOnce->setRange(y, intLimit);
            m_HscYearOnce->setValue(y);
            m_HscYearOnce->setFocus();
        }
        return false;
    }
    if (mo < 1 || mo > 12) {
        SayRes(m_ctx.prompter, 350, Msg::Critical);
        FocusIfEnabled(m_HscMonthOnce);
        return false;
    }
    if (d < 1 || d > 31) {
        SayRes(m_ctx.prompter, 351, Msg::Critical);
        FocusIfEnabled(m_HscDayOnce);
        return false;
    }
    const QDate dOnce(y, mo, ClampDay(y, mo, d, dtNow.date()));
    // AtTimeOfDay can give an invalid moment, which is refused with its own message.
    const QDateTime dtOnce = AtTimeOfDay(dOnce, m_ChosenTime.value_or(QTime(0, 0)));
    if (!dtOnce.isValid()) {
        SayRes(m_ctx.prompter, 353, Msg::Critical);
        FocusIfEnabled(m_optSchedule[0]);
        return false;
    }
    // Equal to now counts as past: a once time of the current minute today is refused.
    if (dtOnce <= dtNow) {
        SayRes(m_ctx.prompter, 352, Msg::Exclamation);
        FocusIfEnabled(m_optSchedule[0]);
        return false;
    }
    return true;
}

// All and Selected need at least one ticked row; None needs none.
bool frmSchedule::CheckSave()
{
    if (m_intChosenAction < 1)
        return true;
    for (int i = 0; i < m_lstFileList->count(); ++i) {
        if (m_lstFileList->item(i)->checkState() == Qt::Checked)
            return true;
    }
    SayRes(m_ctx.prompter, 343, Msg::Critical);
    return false;
}

// Both the weekday bar and the month-day bar are checked for every kind but Once, even where the
// kind uses only one of them.
bool frmSchedule::CheckScheduleDate()
{
    if (m_intChosenKind == ScheduleKind::Once)
        return true;
    if (m_HscWeek->value() < 1 || m_HscWeek->value() > 7) {
        SayRes(m_ctx.prompter, 346, Msg::Critical);
        FocusIfEnabled(m_HscWeek);
        return false;
    }
    if (m_HscMonthDay->value() < 1 || m_HscMonthDay->value() > 31) {
        SayRes(m_ctx.prompter, 346, Msg::Critical);
        FocusIfEnabled(m_HscMonthDay);
        return false;
    }
    return true;
}

// Setting the day bar re-enters this slot through its own valueChanged; the second pass finds the
// day already clamped and stops.
void frmSchedule::ValidateDayOnce()
{
    const int intDay = ClampDay(m_HscYearOnce->value(), m_HscMonthOnce->value(),
                                m_HscDayOnce->value(), m_ctx.clock.Now().date());
    if (intDay != m_HscDayOnce->value())
        m_HscDayOnce->setValue(intDay);
}

bool frmSchedule::SaveSchedule()
{
    ScheduleChoice choice;
    choice.ChosenAction = m_intChosenAction;
    choice.ChosenKind = m_intChosenKind;
    // When the action is None the time check is skipped, so this can be midnight or a time stored
    // by an earlier attempt.
    choice.ChosenTime = m_ChosenTime.value_or(QTime(0, 0));
    choice.YearOnce = m_HscYearOnce->value();
    choice.MonthOnce = m_HscMonthOnce->value();
    choice.DayOnce = m_HscDayOnce->value();
    choice.Week = m_HscWeek->value();
    choice.MonthDay = m_HscMonthDay->value();
    choice.Records = m_lstHiddenFileList;
    {
        // A scheduled run started from the error box of a failed write would stamp its
        // day into this save's pending text, and lose the stamp with it.
        const LongCommand saving;
        if (!::SaveSchedule(m_ctx.config, m_ctx.catalogue, m_ctx.prompter, m_ctx.clock.Now(),
                            choice))
            return false;
    }
    // Not reached when the write failed and the user gave up on it.
    if (m_fnSaved)
        m_fnSaved();
    return true;
}

void frmSchedule::cmdSelection_Click(int Index)
{
    switch (Index) {
    case 0:
        OriginalValue();
        return;
    case 1:
        reject();
        return;
    default:
        break;
    }
    // With action None nothing is checked, so switching the schedule off saves whatever the bars
    // show.
    if (m_intChosenAction != ScheduleAction::None) {
        // The time check comes first because CheckOnce uses the time it stores.
        if (!CheckScheduleTime())
            return;
        if (m_intChosenKind == ScheduleKind::Once && !CheckOnce())
            return;
        if (!CheckSave() || !CheckScheduleDate())
            return;
    }
    // Yes saves and closes, No closes without saving, and Cancel leaves the dialog open.
    const int intAnswer = SayRes(
        m_ctx.prompter, [] { return Res(362) + Res(361) + QStringLiteral("\r\n") + Res(363); },
        Msg::Question, Msg::YesNoCancel);
    if (intAnswer == Msg::Yes) {
        // A save that did not reach the file leaves the dialog open with the user's choice,
        // to try again or to cancel.
        if (SaveSchedule())
            accept();
    } else if (intAnswer == Msg::No) {
        reject();
    }
}

// Empty when the list is empty or the current row is not selected, so the menu commands do nothing
// after the selection is cleared.
QString frmSchedule::SelectedSourcePath() const
{
    const QListWidgetItem* pItem = m_lstFileList->currentItem();
    if (m_lstFileList->count() == 0 || !pItem || !pItem->isSelected())
        return QString();
    return pItem->text();
}

// Paths of two characters or fewer, or with a PathKind that is not positive, are skipped. A
// FileError thrown while checking or showing is swallowed, so this command reports nothing.
void frmSchedule::mnuProperties_Click()
{
    const QString strPath = SelectedSourcePath();
    try {
        if (strPath.size() > 2 && m_ctx.platform.PathKind(strPath) > 0)
            m_ctx.platform.ShowProperties(strPath);
    } catch (const FileError&) {
    }
}

// Same guard and same silence as mnuProperties_Click, calling ShowInExplorer instead.
void frmSchedule::mnuTarget_Click()
{
    const QString strPath = SelectedSourcePath();
    try {
        if (strPath.size() > 2 && m_ctx.platform.PathKind(strPath) > 0)
            m_ctx.platform.ShowInExplorer(strPath);
    } catch (const FileError&) {
    }
}

// A release on empty space clears the selection. On a row, that row becomes current before the
// menu opens, so SelectedSourcePath returns it.
void frmSchedule::lstFileList_MouseUp(Qt::MouseButton button, const QPoint& ptPos)
{
    if (m_lstFileList->count() == 0) {
        m_intHoverRow = -1;
        return;
    }
    const QModelIndex index = m_lstFileList->indexAt(ptPos);
    m_intHoverRow = index.isValid() ? index.row() : -1;
    if (m_intHoverRow < 0) {
        m_lstFileList->clearSelection();
        return;
    }
    m_lstFileList->setCurrentRow(m_intHoverRow);
    if (button == Qt::RightButton)
        m_mnuFileList->popup(m_lstFileList->viewport()->mapToGlobal(ptPos));
}

bool frmSchedule::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_lstFileList->viewport()) {
        // Moves set a tool tip with the full text of the row under the pointer, and an empty one
        // off the rows.
        if (pEvent->type() == QEvent::MouseMove) {
            const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            const QModelIndex index = m_lstFileList->indexAt(pMouse->position().toPoint());
            m_intHoverRow = index.isValid() ? index.row() : -1;
            m_lstFileList->setToolTip(index.isValid() ? m_lstFileList->item(index.row())->text()
                                                      : QString());
        } else if (pEvent->type() == QEvent::MouseButtonRelease) {
            const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            // The left button's own handling ticks and selects; only the right one needs
            // the menu.
            if (pMouse->button() == Qt::RightButton) {
                lstFileList_MouseUp(pMouse->button(), pMouse->position().toPoint());
                // Consumed here, so the list's own release handling does not act on the
                // right-button release that opened the menu.
                return true;
            }
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}
