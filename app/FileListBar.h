#pragma once

#include "engine/views/FileListView.h"

#include <QWidget>

class Catalogue;
class PropertiesView;
class QComboBox;
class RowsView;
class QPushButton;

// The bar above the entry rows: the list of sources cboFileList and the buttons that act
// on the chosen source or on the whole list. Its items follow the catalogue.
class FileListBar : public QWidget, public FileListView
{
    Q_OBJECT

public:
    explicit FileListBar(QWidget* pParent);

    QComboBox* cboFileList() const { return m_cboFileList; }
    QPushButton* cmdTargetSource() const { return m_cmdTargetSource; }
    QPushButton* cmdProperties() const { return m_cmdProperties; }
    QPushButton* cmdRemoveOne() const { return m_cmdRemoveOne; }
    QPushButton* cmdRemoveAll() const { return m_cmdRemoveAll; }

    void SetCaptionsAndTips();
    // The catalogue the list shows, the rows whose button a selection focuses, and the
    // properties panel a rebuilt list empties.
    void Attach(Catalogue& catalogue, RowsView& rows, PropertiesView& properties);
    // Selects item intIndex without a click; Selected follows.
    void SelectIndex(int intIndex);

    // ---- FileListView ---------------------------------------------------------------
    void SetIndex(int intIndex) override;
    void RefreshAllList() override;
    void InsertFileListItem(int intIndex, const QString& strSourcePath) override;
    QString FileListText(int intIndex) const override;
    void FocusFileList() override;

signals:
    // The program selected an item: it counts as a click in the list.
    void Selected();

private:
    Catalogue* m_catalogue = nullptr;
    RowsView* m_rowsView = nullptr;
    PropertiesView* m_propertiesView = nullptr;
    QComboBox* m_cboFileList = nullptr;
    QPushButton* m_cmdTargetSource = nullptr;
    QPushButton* m_cmdProperties = nullptr;
    QPushButton* m_cmdRemoveOne = nullptr;
    QPushButton* m_cmdRemoveAll = nullptr;
};
