/*
 * Runs the main window's loading as a fixed sequence of steps, each wrapped in LoadStep so that an
 * exception thrown by one step skips only that step and the next one still runs. The order carries
 * dependencies. The backup-folder bar copies the settings panel's rectangle before the rows are
 * laid out against that panel. The catalogue is loaded before ShowFirstRows reads it. The schedule
 * status is shown only after the schedule itself is loaded.
 */
#include "app/MainLoad.h"

#include "app/BackupDirBar.h"
#include "app/FileListBar.h"
#include "app/KeyinPanel.h"
#include "app/MainToolbar.h"
#include "app/PropertiesPanel.h"
#include "app/ScheduleStatus.h"
#include "app/SelectionMenu.h"
#include "app/SettingsPanel.h"
#include "app/frmMain.h"
#include "config/AppValues.h"
#include "config/ConfigFile.h"
#include "display/WidgetLook.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

MainLoad::MainLoad(frmMain& window, ConfigFile& config) : m_window(window), m_config(config) {}

void MainLoad::Run()
{
    // The lambdas capture w by reference; this is safe because each LoadStep runs its lambda at
    // once, inside Run.
    frmMain& w = m_window;
    LoadStep([this] { PlaceOnScreen(); });
    LoadStep([this] { SetTips(); });
    // SetBackColor reads Colors().BackColor only after ReadBackColor has run. Row 0 is painted
    // last, once both colour reads are done.
    LoadStep([&w] {
        w.ReadBackColor();
        w.SetBackColor(w.Colors().BackColor);
        w.ReadOtherColor();
        w.Rows().PaintRow(0);
    });
    LoadStep([this] { SetCaptionsAndTips(); });
    LoadStep([&w] {
        // The bar takes exactly the settings panel's rectangle and starts hidden.
        w.fraBackupDir().setGeometry(w.fraSettings().geometry());
        w.fraBackupDir().hide();
    });
    LoadStep([&w] { w.ToolbarStyle(&w.Toolbar()); });
    // The list's bottom lines up with the settings panel.
    LoadStep([&w] {
        // QRect::bottom() is top + height − 1, so adding 1 gives the first pixel below the panel.
        // For example, top 84 and height 100 give bottom 183, so the rows start at 184.
        w.Rows().SetupRowGeometry(Tw(72), w.fraSettings().geometry().bottom() + 1, Tw(5004));
    });
    LoadStep([this] { LoadSettings(); });
    LoadStep([&w] { w.Schedule().LoadSchedule(); });
    // This must come before ShowFirstRows, which branches on the number of catalogue entries
    // loaded here.
    LoadStep([this] { LoadLists(); });
    LoadStep([this] { ShowFirstRows(); });
    // The timer runs only while a schedule is set.
    LoadStep([&w] { w.Schedule().ShowScheduleStatus(); });
    // The title is set last.
    LoadStep([&w] { w.setWindowTitle(QString::fromLatin1(AppTitle)); });
}

void MainLoad::PlaceOnScreen()
{
    // primaryScreen() can return null. In that case the window is not moved.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect screen = pScreen->availableGeometry();
        // Centres the window's frame, title bar included, in the screen's available area. For
        // example, with left 0, width 1920 and a frame 800 wide, x is 0 + (1920 − 800) / 2 = 560.
        m_window.move(screen.left() + (screen.width() - m_window.frameGeometry().width()) / 2,
                      screen.top() + (screen.height() - m_window.frameGeometry().height()) / 2);
    }
}

void MainLoad::SetTips()
{
    m_window.Toolbar().SetToolbarTips();
    m_window.imgDisplay()->setToolTip(ResString(113));
    m_window.lblSchedule()->setToolTip(ResString(114));
    m_window.cmdMinimize()->setToolTip(ResString(116));
    m_window.cboFileList()->setToolTip(ResString(117));
    m_window.picListWindow()->setToolTip(ResString(118));
}

void MainLoad::SetCaptionsAndTips()
{
    m_window.FileList().SetCaptionsAndTips();
    m_window.fraProperties().SetCaptionsAndTips();
    m_window.fraSettings().SetCaptionsAndTips();
    m_window.fraBackupDir().SetCaptionsAndTips();
    m_window.fraLocation().SetCaptionsAndTips();
    m_window.Rows().SetRowCaptions(ResString(161), ResString(162), ResString(163), ResString(164),
                                   ResString(165), ResString(166), ResString(167));
    m_window.Menu().SetCaptions();
}

void MainLoad::LoadSettings()
{
    const Settings settings = m_config.ReadSettings();
    // Setting a box from a key runs its handler when its state changes, as a click does.
    m_window.chkAutoStart()->setChecked(settings.AutoStart == 1);
    m_window.chkImmediateSave()->setChecked(settings.ImmediateSave == 1);
    m_window.chkSound()->setChecked(settings.PlaySound == 1);
    // Recycle 1 checks option 1; any other value, including 0 or 2, checks option 0.
    m_window.optRecycle(settings.Recycle == 1 ? 1 : 0)->setChecked(true);
    m_window.chkTargetDir()->setChecked(settings.TargetDir == 1);
    m_window.optDeleteDir(settings.DeleteDir == 1 ? 1 : 0)->setChecked(true);
    // The flags follow the option index the window reports after the call above, not the raw
    // setting. Recycle 1 gives index 1 and FOF_NOCONFIRMATION alone; anything else gives index 0
    // and also adds FOF_ALLOWUNDO.
    m_window.platform().ShellFileOperationFlags =
        m_window.OptRecycleIndex() == 0 ? FOF_ALLOWUNDO | FOF_NOCONFIRMATION : FOF_NOCONFIRMATION;
}

void MainLoad::LoadLists()
{
    // The catalogue is filled into lstHiddenList, which ShowFirstRows reads next.
    m_config.LoadCatalogue(m_window.lstHiddenList());
    const QStringList lstDirs = m_config.LoadBackupDirs();
    m_window.fraLocation().SetItems(lstDirs);
}

void MainLoad::ShowFirstRows()
{
    const Catalogue& catalogue = m_window.lstHiddenList();
    EntryRowsPanel& rows = m_window.Rows();
    if (catalogue.Count() > 0) {
        m_window.FileList().RefreshAllList();
        rows.RefreshControls();
        // Calls SetBackup once for each catalogue entry, from 0 to Count − 1, after the controls
        // are refreshed.
        for (int i = 0; i < catalogue.Count(); ++i)
            rows.SetBackup(i);
        // The first entry becomes the selected one, and the view starts at the top.
        m_window.FileList().SetIndex(0);
        rows.ScrollToTop();
    } else {
        // Row 0 stays, in its starting look: nothing to restore or delete.
        rows.ShowBasicControls();
        rows.VScroll1()->hide();
        // SelectItem(0) is called only when the combo has at least one folder.
        if (m_window.cboBackupDirList()->count() > 0)
            m_window.fraLocation().SelectItem(0);
    }
}
