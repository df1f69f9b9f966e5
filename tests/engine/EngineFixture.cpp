#include "tests/engine/EngineFixture.h"

#include "config/ConfigFile.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

void TestView::SetBackup(int intIndex)
{
    // Every call is logged, including indexes outside the catalogue, before the range check
    // returns.
    lstSetBackupCalls << intIndex;
    if (intIndex < 0 || intIndex >= m_catalogue.Count())
        return;
    // Pads with empty names so the index is valid even before RefreshControls has sized the list.
    while (lstRowNames.size() <= intIndex)
        lstRowNames << QString();
    lstRowNames[intIndex] = ParseEntry(m_catalogue.Record(intIndex)).FileName;
}

void TestView::SetIndex(int intIndex)
{
    const int intLast = m_catalogue.Count() - 1;
    // Clamps to the last entry, so with 3 entries SetIndex(5) selects 2. With none, the last index
    // is -1.
    m_catalogue.SetCurrentIndex(intIndex < intLast ? intIndex : intLast);
}

void TestView::RefreshControls()
{
    // Pads or trims the row names to the catalogue's count, keeping the names of rows that remain.
    while (lstRowNames.size() < m_catalogue.Count())
        lstRowNames << QString();
    while (lstRowNames.size() > m_catalogue.Count())
        lstRowNames.removeLast();
}

void TestView::RefreshAllList()
{
    lstFileList.clear();
    for (const QString& strRecord : m_catalogue.Records())
        lstFileList << ParseEntry(strRecord).SourcePath;
}

// Out-of-range indexes give an empty string instead of failing.
QString TestView::RowNameText(int intIndex) const
{
    return intIndex >= 0 && intIndex < lstRowNames.size() ? lstRowNames.at(intIndex) : QString();
}

void TestView::SetRowNameText(int intIndex, const QString& strText)
{
    if (intIndex >= 0 && intIndex < lstRowNames.size())
        lstRowNames[intIndex] = strText;
}

QString TestView::CurrentBackupDir() const
{
    return intDirIndex >= 0 && intDirIndex < lstDirs.size() ? lstDirs.at(intDirIndex) : QString();
}

int TestView::AddBackupDirItem(const QString& strDir)
{
    lstDirs << strDir;
    // The list is sorted after each add, so the returned index is where strDir ended up. With
    // duplicates, indexOf returns the first.
    SortBackupDirs(lstDirs);
    return lstDirs.indexOf(strDir);
}

void TestView::InsertFileListItem(int intIndex, const QString& strSourcePath)
{
    lstFileList.insert(intIndex, strSourcePath);
}

void TestView::LoadRows()
{
    // Sizes the rows first, then rebuilds the file list, then fills in each name, with each
    // SetBackup call logged.
    RefreshControls();
    RefreshAllList();
    for (int i = 0; i < m_catalogue.Count(); ++i)
        SetBackup(i);
}

namespace {

// Ignores every update and reports a cancel each time it is asked, so a copy that checks it stops.
class AbortingProgress : public OperationProgress
{
public:
    void Update(qint64, qint64, qint64, qint64, const QString&) override {}
    bool Cancelled() const override { return true; }
};

} // namespace

QString TestPlatform::BrowseForFolder(const QString&, int intFlags, QString* pstrDisplayName)
{
    intBrowseFlags = intFlags;
    if (pstrDisplayName)
        *pstrDisplayName = strBrowseName;
    return strBrowsePath;
}

std::unique_ptr<OperationProgress> TestPlatform::CreateProgress(int intOp)
{
    // The hook runs before the abort check, so it fires even for copies that are then aborted.
    if (fnCopyStarts && intOp == FO_COPY)
        fnCopyStarts();
    if (bAbortCopies && intOp == FO_COPY)
        return std::make_unique<AbortingProgress>();
    // Operations other than copies, and copies when aborting is off, get no progress object.
    return nullptr;
}

EngineFixture::EngineFixture()
{
    // Both constructors set the same shell file-operation flags, so the two kinds of fixture
    // behave alike.
    platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
}

EngineFixture::EngineFixture(const QString& strDrives)
    : drives(strDrives), platform(drives.Table())
{
    platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
}

int EngineFixture::AddEntry(const QString& strName, const QString& strSource,
                            const QString& strBackupDir, bool bMark)
{
    // The final folder comes from the engine's own rule. The two empty fields give the entry its
    // cleared form.
    const QString strFinal = engine.Folders.GetFinalBackupDir(strSource, strBackupDir);
    catalogue.Append(
        ComposeEntry(strName, strSource, strBackupDir, strFinal, QString(), QString(), bMark));
    // Reloads the view so its rows match the catalogue after the append.
    view.LoadRows();
    return catalogue.Count() - 1;
}

EntryFields EngineFixture::Fields(int intIndex) const
{
    return ParseEntry(catalogue.Record(intIndex));
}

void EngineFixture::BackupEntry(int intIndex)
{
    const EntryFields f = Fields(intIndex);
    // The final backup folder is created first, because the engine's Backup call receives the
    // folder as already prepared.
    engine.Folders.MakeFinalBackupDir(f.FinalBackupDir);
    engine.Backups.Backup(intIndex, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                          f.BackupPath, f.BackupDate);
}

bool EngineFixture::ArchiveSet(const QString& strDosPath)
{
    return platform.GetAttributes(strDosPath) & Attr::Archive;
}

QString S(int intId)
{
    return LoadResString(intId);
}

QStringList TreeSnapshot(const QString& strHostFolder)
{
    QStringList lstItems;
    QDirIterator it(strHostFolder, QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        const QFileInfo info(strPath);
        // Paths are made relative to the folder, so snapshots of equal trees taken at different
        // roots still match.
        QString strLine = strPath.mid(strHostFolder.size()) + QLatin1Char(' ') +
                          QString::number(int(info.permissions()), 16);
        if (info.isSymLink()) {
            // Only the link's target is recorded. The link is not followed for content.
            strLine += QStringLiteral(" link ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(strPath);
            // An unreadable file gives a fixed marker, so its line stays stable between snapshots.
            const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>";
            strLine += QLatin1Char(' ') +
                       QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()) +
                       QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        lstItems << strLine;
    }
    // Sorted because the order QDirIterator returns entries in is not defined.
    lstItems.sort();
    return lstItems;
}
