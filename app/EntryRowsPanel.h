#pragma once

#include "display/ColorScheme.h"
#include "display/EntryState.h"
#include "engine/views/RowsView.h"

#include <QList>
#include <QWidget>

class Catalogue;
class LiveRowStates;
class Platform;
class PropertiesPanel;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QScrollBar;

// The list of entries: the container picContainer, the picture box picListWindow that
// scrolls inside it by whole rows, the scroll bar VScroll1 and one row of controls per
// entry. It paints rows by state and colour scheme, decides each row's state from its
// record and the disk (the engine's RowsView), and turns what happens in a row into
// signals carrying the row's index; what a click or a name means is the window's affair.
class EntryRowsPanel : public QWidget, public RowsView
{
    Q_OBJECT

public:
    // One row: six controls, indexed like the catalogue.
    struct EntryRow
    {
        QLabel* picIcon = nullptr;
        QLabel* lblBackupName = nullptr;
        QLineEdit* txtBackupName = nullptr;
        QPushButton* cmdBackup = nullptr;
        QPushButton* cmdRestore = nullptr;
        QPushButton* cmdDelete = nullptr;
    };

    static constexpr int VisibleRows = 10;
    // 312 twips.
    static constexpr int RowHeight = 21;

    // colors is the window's scheme, read whenever a row is painted.
    EntryRowsPanel(const ColorScheme& colors, QWidget* pParent);

    // What a row's state is decided from: the catalogue, the disk, the live states, and
    // the location labels that the decided row fills.
    void Attach(Catalogue& catalogue, const Platform& platform, LiveRowStates& live,
                PropertiesPanel& properties);

    // ---- RowsView ---------------------------------------------------------------------
    void SetBackup(int intIndex) override;
    void MoveScrollBar(int intIndex) override;
    void RefreshControls() override;
    QString RowNameText(int intIndex) const override;
    void SetRowNameText(int intIndex, const QString& strText) override;
    void SetRowNoSource(int intIndex) override;
    void SetRowNormal(int intIndex) override;
    void FocusRowBackupButton(int intIndex) override;
    void FocusRowRestoreButton(int intIndex) override;
    void FocusRowDeleteButton(int intIndex) override;
    void FocusRowNameBox(int intIndex) override;

    // Decides row intIndex's colour again from its record, the disk and the last walk of
    // its tree; with bWalk a folder entry's tree is walked anew.
    void RefreshRowState(int intIndex, bool bWalk);
    // Row intIndex's icon: the copy's own, else the plain file picture.
    void GetIcon(int intIndex, const QString& strPath);
    void LoadControls(int intIndex);
    void UnloadControls(int intIndex);

    int RowCount() const { return m_rows.size(); }
    const EntryRow& Row(int intIndex) const { return m_rows.at(intIndex); }
    QWidget* picListWindow() const { return m_picListWindow; }
    QScrollBar* VScroll1() const { return m_VScroll1; }
    // The row holding pObject, or -1.
    int RowOf(QObject* pObject) const;

    // Sizes the container for ten rows with its bottom at intBottom.
    void SetupRowGeometry(int intLeft, int intBottom, int intWidth);
    // Row 0's captions and tips; later rows copy them.
    void SetRowCaptions(const QString& strLabel, const QString& strBackup,
                        const QString& strBackupTip, const QString& strRestore,
                        const QString& strRestoreTip, const QString& strDelete,
                        const QString& strDeleteTip);

    // ---- making and dropping rows ---------------------------------------------------
    // A new last row in its starting look: Modified, no copy, shown.
    void AppendRow();
    // Destroys row intIndex (never row 0, which is only hidden).
    void DestroyRow(int intIndex);
    // Row 0 shown empty in its starting look.
    void ShowBasicControls();
    void HideRow(int intIndex);
    bool RowHidden(int intIndex) const;
    // Shows the scroll bar when the rows outgrow the window, hides it otherwise.
    void FitRows();

    // ---- scrolling ------------------------------------------------------------------
    // Scrolls so that row intIndex shows; intLastIndex is the last entry's index.
    void ScrollToRow(int intIndex, int intLastIndex);
    void ScrollToTop();
    void VScroll1_Change();

    // The name in row intIndex's box, shown from its beginning.
    void SetNameText(int intIndex, const QString& strText);

    // ---- look -------------------------------------------------------------------------
    EntryState RowState(int intIndex) const { return m_rowStates.at(intIndex); }
    void SetRowState(int intIndex, EntryState state);
    ColorValue RowStateColor(int intIndex) const;
    // Background, button colours and state colour of row intIndex from the scheme.
    void PaintRow(int intIndex);
    // The list background: picListWindow, picContainer and row 0.
    void SetBackColor(ColorValue lngBackColor);
    void SetRowIcon(int intIndex, const QPixmap& picture);
    // The restore and delete buttons work on a copy: enabled while there is one.
    void EnableCopyButtons(int intIndex);
    // No copy: no icon, restore and delete disabled.
    void ClearRowCopy(int intIndex);
    // The name box takes the colour of a box being edited.
    void MarkNameBox(int intIndex);
    void UnmarkNameBox(int intIndex);

    // ---- a name held until a valid one is typed ----------------------------------------
    // Keeps the focus in row intIndex's name box with the whole name selected.
    void HoldRow(int intIndex);
    void ReleaseRow();
    int HeldRow() const { return m_heldRow; }

signals:
    void BackupClicked(int intIndex);
    void RestoreClicked(int intIndex);
    void DeleteClicked(int intIndex);
    // The name box of row intIndex took the focus (reported once the focus has settled).
    void NameGotFocus(int intIndex);
    void NameLostFocus(int intIndex);
    void NameClicked(int intIndex);
    void NameEnterPressed(int intIndex);
    // The row whose name is held is about to go: the hold ends with it.
    void HeldRowUnloaded();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    EntryRow CreateRow(int intIndex);
    QList<QWidget*> Controls(const EntryRow& row) const;

    const ColorScheme& m_colors;
    Catalogue* m_catalogue = nullptr;
    const Platform* m_platform = nullptr;
    LiveRowStates* m_live = nullptr;
    PropertiesPanel* m_properties = nullptr;
    QWidget* m_picListWindow = nullptr;
    QScrollBar* m_VScroll1 = nullptr;
    QList<EntryRow> m_rows;
    QList<EntryState> m_rowStates;
    int m_heldRow = -1;
};
