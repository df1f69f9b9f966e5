#pragma once

#include "engine/views/BackupDirListView.h"
#include "engine/views/BusyView.h"
#include "engine/views/FileListView.h"
#include "engine/views/KeyinView.h"
#include "engine/views/PropertiesView.h"
#include "engine/views/RowsView.h"
#include "engine/views/SettingsView.h"

// One object playing every role: the command line's view and the tests' plain views.
class WholeView : public RowsView,
                  public FileListView,
                  public BackupDirListView,
                  public KeyinView,
                  public BusyView,
                  public PropertiesView,
                  public SettingsView
{
};

// What the engine's procedures may do to the main window, one role per part of it:
// `view.rows.SetBackup(i)`. The main window hands each role to the panel that owns it.
class MainView
{
public:
    MainView(RowsView& rowsView, FileListView& fileListView, BackupDirListView& backupDirsView,
             KeyinView& keyinView, BusyView& busyView, PropertiesView& propertiesView,
             SettingsView& settingsView)
        : rows(rowsView), fileList(fileListView), backupDirs(backupDirsView), keyin(keyinView),
          busy(busyView), properties(propertiesView), settings(settingsView)
    {
    }

    // A whole view stands for the window as it is.
    MainView(WholeView& whole) // NOLINT(google-explicit-constructor)
        : MainView(whole, whole, whole, whole, whole, whole, whole)
    {
    }

    RowsView& rows;
    FileListView& fileList;
    BackupDirListView& backupDirs;
    KeyinView& keyin;
    BusyView& busy;
    PropertiesView& properties;
    SettingsView& settings;
};
