#pragma once

#include "config/Catalogue.h"
#include "engine/Versions.h"

#include <QDialog>

#include <vector>

struct EngineContext;
class QLabel;
class QPushButton;
class QTreeWidget;

// The kept versions of one entry, newest first, with their time and size (for a folder
// entry, of every file under it, with the file's path inside the folder). A chosen version
// is restored over its source, or opened read-only.
class frmVersions : public QDialog
{
    Q_OBJECT

public:
    frmVersions(EngineContext& context, const EntryFields& fields, QWidget* pParent = nullptr);

    QTreeWidget* lstVersions() const { return m_list; }
    QPushButton* cmdRestore() const { return m_cmdRestore; }
    QPushButton* cmdOpen() const { return m_cmdOpen; }

    // Reads the versions again.
    void Refresh();
    void cmdRestore_Click();
    void cmdOpen_Click();

private:
    // The chosen version, or nullptr.
    const VersionFile* Chosen() const;
    void EnableButtons();

    EngineContext& m_ctx;
    EntryFields m_fields;
    std::vector<VersionFile> m_versions;
    QLabel* m_lblEmpty = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_cmdRestore = nullptr;
    QPushButton* m_cmdOpen = nullptr;
};
