#pragma once

#include "tool/ModifyEngine.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class Platform;
class Prompter;

// The attribute and extension tool's window: choose an operation, the types and what a
// folder operation covers, then drop files and folders on the drop area or pick one with
// Browse; a panel then reports what was counted and changed.
class frmModify : public QWidget
{
    Q_OBJECT

public:
    frmModify(Platform& platform, Prompter& prompter, QWidget* pParent = nullptr);
    ~frmModify() override;

    ModifyEngine& Engine() { return m_engine; }

    // What a drop on the drop area does; public so that a drop can be replayed.
    void DropOperation(const QMimeData* pData);
    // The settings of the window as the engine takes them.
    void GetTypeAttr(int MintOperation, QString& strTypeFm, QString& strTypeTo, int& intNewAttrSet,
                     int& intAttrNew) const;
    // True while a drop or a browse is at work.
    bool Busy() const { return m_bBusy; }

    QFrame* picDropArea() const { return m_picDropArea; }
    QCheckBox* chkPropertities(int intIndex) const { return m_chkPropertities[intIndex]; }
    QLabel* imgType() const { return m_imgType; }
    QRadioButton* optOperation(int intIndex) const { return m_optOperation[intIndex]; }
    QRadioButton* optFileFolder(int intIndex) const { return m_optFileFolder[intIndex]; }
    QPushButton* cmdBrowse() const { return m_cmdBrowse; }
    QPushButton* cmdExit(int intIndex) const { return m_cmdExit[intIndex]; }
    QPushButton* cmdOk() const { return m_cmdOk; }
    QGroupBox* fraOperation(int intIndex) const { return m_fraOperation[intIndex]; }
    QLineEdit* txtReadOnlyType() const { return m_txtReadOnlyType; }
    QLineEdit* txtNowType() const { return m_txtNowType; }
    QLineEdit* txtNewType() const { return m_txtNewType; }
    QCheckBox* chkAllType() const { return m_chkAllType; }
    QFrame* fraMessage() const { return m_fraMessage; }
    QLabel* lblMessage() const { return m_lblMessage; }

signals:
    // The window has closed: the caller gives back the timer and the main window.
    void Unloaded();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void BuildControls();
    void optOperation_Click(int intIndex);
    void chkPropertities_Click(int intIndex);
    void chkAllType_Click();
    void cmdBrowse_Click();
    void cmdOk_Click();
    // The key rule of the type boxes; true when the key was dealt with here.
    bool TypeBoxKeyPress(QLineEdit* pBox, QKeyEvent* pKey);
    void TypeBoxEdited(QLineEdit* pBox);
    // Leaving a box is checked once the focus has moved (the box's own handling of the
    // move would clear the selection that shows the fault); false when the box refused.
    bool TypeBoxLostFocus(QLineEdit* pBox);
    bool CheckPendingTypeBox();
    QString DefaultTypeText(const QLineEdit* pBox) const;
    // Runs one folder or one file through the engine; false when the path was neither.
    bool ApplyToPath(const QString& strPath, const QString& strTypeFm, const QString& strTypeTo,
                     int intNewAttrSet, int intAttrNew, QString& strFolderPart, int& intDropped,
                     int& intChanged);
    void ShowResult(const QString& strText);
    bool WalkProgress(const ModifyScan& scan);
    void EndProgress();

    Platform& m_platform;
    Prompter& m_prompter;
    ModifyEngine m_engine;
    int ErrorPosition = 0;
    bool m_bBusy = false;
    bool m_bValidating = false;
    QLineEdit* m_pPendingBox = nullptr;

    QFrame* m_picDropArea = nullptr;
    QCheckBox* m_chkPropertities[4] = {};
    QLabel* m_imgType = nullptr;
    QRadioButton* m_optOperation[4] = {};
    QRadioButton* m_optFileFolder[3] = {};
    QPushButton* m_cmdBrowse = nullptr;
    QPushButton* m_cmdExit[2] = {};
    QPushButton* m_cmdOk = nullptr;
    QGroupBox* m_fraOperation[2] = {};
    QStackedWidget* m_stkOperation = nullptr;
    QLabel* m_lblReadOnly = nullptr;
    QLineEdit* m_txtReadOnlyType = nullptr;
    QCheckBox* m_chkAllType = nullptr;
    QLabel* m_lblNowType = nullptr;
    QLineEdit* m_txtNowType = nullptr;
    QLabel* m_lblNewType = nullptr;
    QLineEdit* m_txtNewType = nullptr;
    QFrame* m_fraMessage = nullptr;
    QLabel* m_lblMessage = nullptr;
    QProgressDialog* m_pProgress = nullptr;
    qint64 m_lngWalkStart = 0;
    // The last text of each type box that passed the character rule.
    QString m_strGoodText[3];
};
