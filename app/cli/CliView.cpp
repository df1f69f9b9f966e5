/*
 * Stands in for the window on the command line, using the catalogue and a private copy of the
 * backup-folder list. Every index is checked against the catalogue's or the list's size, so calls
 * that are out of range are ignored or give an empty text.
 */
#include "app/cli/CliView.h"

#include "config/Catalogue.h"

CliView::CliView(Catalogue& catalogue, const Settings& settings, QStringList lstBackupDirs)
    : m_catalogue(catalogue), m_settings(settings), m_lstDirs(std::move(lstBackupDirs))
{
    // Sorted once here, because AddBackupDirItem inserts by walking an ordered list.
    SortBackupDirs(m_lstDirs);
}

void CliView::SetIndex(int intIndex)
{
    // -1 passes through to the catalogue; other out-of-range indexes are ignored.
    if (intIndex >= -1 && intIndex < m_catalogue.Count())
        m_catalogue.SetCurrentIndex(intIndex);
}

QString CliView::RowNameText(int intIndex) const
{
    if (intIndex < 0 || intIndex >= m_catalogue.Count())
        return QString();
    return ParseEntry(m_catalogue.Record(intIndex)).FileName;
}

QString CliView::FileListText(int intIndex) const
{
    if (intIndex < 0 || intIndex >= m_catalogue.Count())
        return QString();
    return ParseEntry(m_catalogue.Record(intIndex)).SourcePath;
}

QString CliView::CurrentBackupDir() const
{
    // Gives an empty text while nothing is selected (-1) or the index is out of range.
    return m_lstDirs.value(m_intDir);
}

int CliView::AddBackupDirItem(const QString& strDir)
{
    int i = 0;
    // Inserts after every entry that compares equal or lower, ignoring case. For example, "B" goes
    // into ["a", "c"] at index 1. Duplicates are added, not refused.
    while (i < m_lstDirs.size() && m_lstDirs.at(i).compare(strDir, Qt::CaseInsensitive) <= 0)
        ++i;
    m_lstDirs.insert(i, strDir);
    return i;
}

void CliView::RemoveBackupDirItem(int intListIndex)
{
    if (intListIndex >= 0 && intListIndex < m_lstDirs.size())
        m_lstDirs.removeAt(intListIndex);
}
