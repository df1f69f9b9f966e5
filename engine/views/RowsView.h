#pragma once

#include <QString>

// The entry rows as the engine sees them: each row's state and colour, its name box and
// the focus of its buttons. Indexes are catalogue indexes.
class RowsView
{
public:
    virtual ~RowsView() = default;

    // Decides entry intIndex's state and refreshes its row and the location panel.
    virtual void SetBackup(int intIndex) = 0;
    virtual void MoveScrollBar(int intIndex) = 0;
    // Makes the number of rows equal to the number of entries.
    virtual void RefreshControls() = 0;
    // The text in row intIndex's name box (txtBackupName).
    virtual QString RowNameText(int intIndex) const = 0;
    virtual void SetRowNameText(int intIndex, const QString& strText) = 0;
    // Row intIndex's name label takes the missing-source colour (NoSourceColor).
    virtual void SetRowNoSource(int intIndex) { (void)intIndex; }
    // Row intIndex's name label takes the normal colour (NormalColor).
    virtual void SetRowNormal(int intIndex) { (void)intIndex; }
    // Each gives the focus to its control when that control is visible.
    virtual void FocusRowBackupButton(int intIndex) { (void)intIndex; }
    virtual void FocusRowRestoreButton(int intIndex) { (void)intIndex; }
    virtual void FocusRowDeleteButton(int intIndex) { (void)intIndex; }
    virtual void FocusRowNameBox(int intIndex) { (void)intIndex; }
};
