#pragma once

#include <QString>

// The entry list cboFileList: one item per entry (its SourcePath), and the selection.
class FileListView
{
public:
    virtual ~FileListView() = default;

    // Selects entry intIndex as a click in the list does.
    virtual void SetIndex(int intIndex) = 0;
    // Rebuilds cboFileList from the catalogue.
    virtual void RefreshAllList() = 0;
    // Inserts a new entry's source into cboFileList at its catalogue index.
    virtual void InsertFileListItem(int intIndex, const QString& strSourcePath)
    {
        (void)intIndex;
        (void)strSourcePath;
        RefreshAllList();
    }
    // The text of item intIndex (each entry's SourcePath); "" when none.
    virtual QString FileListText(int intIndex) const
    {
        (void)intIndex;
        return QString();
    }
    // Gives the focus to cboFileList when it is visible.
    virtual void FocusFileList() {}
};
