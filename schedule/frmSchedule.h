#pragma once

#include "schedule/ScheduleSettings.h"

#include <QDialog>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

struct EngineContext;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

// The schedule dialog: what the scheduled backup covers, which entries are ticked, the
// kind of schedule and its date and time. It shows the schedule loaded at start and the
// ticks of the running catalogue, and writes only when the user confirms.
class frmSchedule : public QDialog
{
    Q_OBJECT

public:
    // fnSaved runs after a save that reached the file, so that the running timer leaves the
    // saved schedule in force for the next start.
    frmSchedule(EngineContext& context, const ScheduleSettings& settings,
                std::function<void()> fnSaved, QWidget* pParent = nullptr);

    void OriginalValue();
    void RefreshFileList();
    bool CheckScheduleTime();
    bool CheckOnce();
    bool CheckSave();
    bool CheckScheduleDate();
    void ValidateDayOnce();
    // False when the file could not be written (the user was told why).
    bool SaveSchedule();

    // ---- controls, for the window's tests -----------------------------------------
    QListWidget* lstFileList() const { return m_lstFileList; }
    const QStringList& lstHiddenFileList() const { return m_lstHiddenFileList; }
    QGroupBox* fraScheduleOption() const { return m_fraScheduleOption; }
    QGroupBox* fraSetSchedule() const { return m_fraSetSchedule; }
    QRadioButton* optAction(int intIndex) const { return m_optAction[intIndex]; }
    QRadioButton* optSchedule(int intIndex) const { return m_optSchedule[intIndex]; }
    QScrollBar* HscYearOnce() const { return m_HscYearOnce; }
    QScrollBar* HscMonthOnce() const { return m_HscMonthOnce; }
    QScrollBar* HscDayOnce() const { return m_HscDayOnce; }
    QScrollBar* HscWeek() const { return m_HscWeek; }
    QScrollBar* HscMonthDay() const { return m_HscMonthDay; }
    QScrollBar* HscHour() const { return m_HscHour; }
    QScrollBar* HscMinute() const { return m_HscMinute; }
    QLabel* lblWeekday() const { return m_lblWeekday; }
    QPushButton* cmdSelection(int intIndex) const { return m_cmdSelection[intIndex]; }
    QMenu* mnuFileList() const { return m_mnuFileList; }
    int ChosenAction() const { return m_intChosenAction; }
    int ChosenKind() const { return m_intChosenKind; }
    // Row intRow's record index in lstHiddenFileList.
    int RecordOfRow(int intRow) const { return m_lstRowRecord.value(intRow, -1); }

    // The save sequence of the OK button.
    void cmdSelection_Click(int Index);
    void optAction_Click(int Index);
    // What a mouse button released over the list does; the right button opens the menu.
    void lstFileList_MouseUp(Qt::MouseButton button, const QPoint& ptPos);
    void mnuProperties_Click();
    void mnuTarget_Click();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QScrollBar* AddBar(const QString& strName, int intMin, int intMax, int intLargeStep);
    void BuildControls();
    void Changed();
    void SetAllTicks(bool bTicked);
    void lstFileList_ItemChanged(QListWidgetItem* pItem);
    // Focus moves only while the schedule frame can take them.
    void FocusIfEnabled(QWidget* pWidget);
    QString SelectedSourcePath() const;

    EngineContext& m_ctx;
    const ScheduleSettings m_settings;
    std::function<void()> m_fnSaved;

    int m_intChosenAction = 0;
    int m_intChosenKind = 0;
    std::optional<QTime> m_ChosenTime;
    int m_intHoverRow = -1;
    bool m_bFilling = false;

    QStringList m_lstHiddenFileList;
    QList<int> m_lstRowRecord;

    QListWidget* m_lstFileList = nullptr;
    QGroupBox* m_fraScheduleOption = nullptr;
    QGroupBox* m_fraSetSchedule = nullptr;
    QRadioButton* m_optAction[3] = {};
    QRadioButton* m_optSchedule[4] = {};
    QScrollBar* m_HscYearOnce = nullptr;
    QScrollBar* m_HscMonthOnce = nullptr;
    QScrollBar* m_HscDayOnce = nullptr;
    QScrollBar* m_HscWeek = nullptr;
    QScrollBar* m_HscMonthDay = nullptr;
    QScrollBar* m_HscHour = nullptr;
    QScrollBar* m_HscMinute = nullptr;
    QLabel* m_lblWeekday = nullptr;
    QPushButton* m_cmdSelection[3] = {};
    QMenu* m_mnuFileList = nullptr;
};
