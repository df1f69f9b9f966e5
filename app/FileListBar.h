#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

// The bar above the entry rows: the list of sources cboFileList and the buttons that act
// on the chosen source or on the whole list.
class FileListBar : public QWidget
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

private:
    QComboBox* m_cboFileList = nullptr;
    QPushButton* m_cmdTargetSource = nullptr;
    QPushButton* m_cmdProperties = nullptr;
    QPushButton* m_cmdRemoveOne = nullptr;
    QPushButton* m_cmdRemoveAll = nullptr;
};
