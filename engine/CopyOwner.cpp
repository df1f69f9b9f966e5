#include "engine/CopyOwner.h"

#include "config/Catalogue.h"
#include "engine/CopyPlace.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/ProtectedFolder.h"
#include "platform/DriveTable.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/VolumeStore.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace {

// The record's name in the volume store.
const char* const OwnerName = "owner";

QString WithoutBackslash(const QString& strPath)
{
    QString strTrimmed = strPath;
    while (strTrimmed.size() > 3 && strTrimmed.endsWith(QLatin1Char('\\')))
        strTrimmed.chop(1);
    return strTrimmed;
}

QByteArray HostBytes(const Platform& platform, const QString& strDosPath)
{
    return DriveTable::EncodeHostPath(platform.HostPathOf(strDosPath));
}

bool Exists(const QByteArray& hostPath)
{
    struct stat stInfo;
    return lstat(hostPath.constData(), &stInfo) == 0;
}

// "/sub/a.txt" below a copy as the drive-letter text below its source ("\sub\a.txt").
QString DosTail(const QByteArray& hostTail)
{
    QString strTail;
    for (const QByteArray& part : hostTail.split('/')) {
        if (!part.isEmpty())
            strTail +=
                QLatin1Char('\\') + DriveTable::HostNameToDos(DriveTable::DecodeHostPath(part));
    }
    return strTail;
}

// strPath's part below strFolder, from its backslash on; strPath lies inside strFolder.
QString TailBelow(const QString& strPath, const QString& strFolder)
{
    return strPath.mid(WithBackslash(strFolder).size() - 1);
}

bool SameEntry(const EntryFields& a, const EntryFields& b)
{
    return SamePath(a.SourcePath, b.SourcePath) && SamePath(a.BackupDir, b.BackupDir);
}

// Whether the source strOther, copied to strOtherPlace, could have put content other than
// strSource's at strCopy: the places overlap and the paths below them disagree.
bool PlacesDisagree(const QString& strCopy, const QString& strSource, const QString& strOtherPlace,
                    const QString& strOther)
{
    if (SamePath(strOtherPlace, strCopy))
        return !SamePath(strOther, strSource);
    if (IsInsideFolder(strCopy, strOtherPlace))
        return !SamePath(WithoutBackslash(strOther) + TailBelow(strCopy, strOtherPlace), strSource);
    if (IsInsideFolder(strOtherPlace, strCopy))
        return !SamePath(WithoutBackslash(strSource) + TailBelow(strOtherPlace, strCopy), strOther);
    return false;
}

bool OtherCouldHaveMade(const Platform& platform, const QStringList& lstRecords,
                        const EntryFields& self, const QString& strCopy)
{
    for (const QString& strRecord : lstRecords) {
        const EntryFields other = ParseEntry(strRecord);
        if (!other.valid || other.SourcePath.isEmpty() || SameEntry(other, self))
            continue;
        QStringList lstPlaces;
        if (!other.FinalBackupDir.isEmpty() && !LastPathPart(other.SourcePath).isEmpty())
            lstPlaces << WithBackslash(other.FinalBackupDir) + LastPathPart(other.SourcePath);
        if (!other.BackupPath.isEmpty())
            lstPlaces << other.BackupPath;
        for (const QString& strPlace : lstPlaces) {
            if (!PlacesDisagree(strCopy, self.SourcePath, strPlace, other.SourcePath))
                continue;
            // A place inside this copy counts only when something is there: an entry that
            // never made its copy put nothing into this one.
            if (IsInsideFolder(strPlace, strCopy) && platform.PathKind(strPlace) == 0)
                continue;
            return true;
        }
    }
    return false;
}

} // namespace

bool SetCopyOwner(const Platform& platform, const QString& strCopy, const QString& strSource)
{
    try {
        const QByteArray hostCopy = HostBytes(platform, WithoutBackslash(strCopy));
        VolumeStore::Batch batch;
        // The copy is this source's now, all of it: owners left inside it (of a copy deleted
        // by hand, or of this source's own files) would only speak for it wrongly later.
        for (const auto& [tail, owner] : VolumeStore::ReadTree(hostCopy, OwnerName))
            VolumeStore::Write(hostCopy + tail, OwnerName, QByteArray());
        VolumeStore::Write(hostCopy, OwnerName, strSource.toUtf8());
        return batch.Commit();
    } catch (const FileError&) {
        return false;
    }
}

void ForgetCopyOwners(const Platform& platform, const QString& strCopy)
{
    try {
        VolumeStore::RemoveTree(HostBytes(platform, WithoutBackslash(strCopy)));
    } catch (const FileError&) {
    }
}

bool CopyIsOwn(const Platform& platform, const QStringList& lstRecords, const EntryFields& self,
               const QString& strCopy)
{
    const QString strPlace = WithoutBackslash(strCopy);
    if (strPlace.size() <= 3 || self.SourcePath.isEmpty())
        return false;
    const QByteArray hostPlace = HostBytes(platform, strPlace);
    bool bRecorded = false;
    // The nearest owner at or above the place; a record whose copy is gone says nothing.
    for (QString strAt = strPlace; strAt.size() > 3;
         strAt = WithoutBackslash(ParentFolder(strAt))) {
        const QByteArray hostAt = HostBytes(platform, strAt);
        if (!Exists(hostAt))
            continue;
        const QByteArray owner = VolumeStore::Read(hostAt, OwnerName);
        if (owner.isEmpty())
            continue;
        const QString strOwner = WithoutBackslash(QString::fromUtf8(owner));
        const QString strExpected =
            strAt.size() == strPlace.size() ? strOwner : strOwner + TailBelow(strPlace, strAt);
        if (!SamePath(strExpected, self.SourcePath))
            return false;
        bRecorded = true;
        break;
    }
    // Owners inside a folder copy: another source's copy there would be written over. A file
    // holds nothing, and a place that is not there yet nothing that could be written over.
    struct stat stPlace;
    const bool bPlaceExists = lstat(hostPlace.constData(), &stPlace) == 0;
    const bool bFolder = bPlaceExists && S_ISDIR(stPlace.st_mode);
    const QList<QPair<QByteArray, QByteArray>> lstInside =
        bFolder ? VolumeStore::ReadTree(hostPlace, OwnerName)
                : QList<QPair<QByteArray, QByteArray>>();
    for (const auto& [tail, owner] : lstInside) {
        if (!Exists(hostPlace + tail))
            continue;
        if (!SamePath(WithoutBackslash(self.SourcePath) + DosTail(tail),
                      WithoutBackslash(QString::fromUtf8(owner))))
            return false;
        bRecorded = true;
    }
    if (bRecorded || !bPlaceExists)
        return true;
    return !OtherCouldHaveMade(platform, lstRecords, self, strPlace);
}

bool MayWriteCopy(EngineContext& context, const EntryFields& self, const QString& strCopy)
{
    // A drive that is not ready is the user's to fix (Retry), not a protected place.
    context.platform.HostPathOf(strCopy);
    if (IsProtectedCopyPlace(context.platform, context.catalogue,
                             context.view.backupDirs.BackupDirItems(), self.BackupDir, strCopy)) {
        Say(context.prompter, VxText("owners.protectedPlace").arg(self.FileName, strCopy),
            Msg::Critical);
        return false;
    }
    if (!CopyIsOwn(context.platform, context.catalogue.Records(), self, strCopy)) {
        Say(context.prompter, VxText("owners.anotherSource").arg(self.FileName, strCopy),
            Msg::Exclamation);
        return false;
    }
    return true;
}

bool DeleteRefused(EngineContext& context, int intIndex, const EntryFields& self, bool bAllGo)
{
    const Catalogue& catalogue = context.catalogue;
    if (IsProtectedCopyPlace(context.platform, catalogue, context.view.backupDirs.BackupDirItems(),
                             self.BackupDir, self.BackupPath))
        return true;
    // When every copy goes, a copy that several entries could have made goes with them all;
    // an owner recorded for another source still keeps it.
    const QStringList lstJudges = bAllGo ? QStringList() : catalogue.Records();
    if (!CopyIsOwn(context.platform, lstJudges, self, self.BackupPath))
        return true;
    for (int i = 0; i < catalogue.Count(); ++i) {
        if (i == intIndex)
            continue;
        const QString strOther = ParseEntry(catalogue.Record(i)).BackupPath;
        if (!strOther.isEmpty() && IsInsideFolder(self.BackupPath, strOther))
            return true;
    }
    return !bAllGo && OtherEntryRecordingCopy(catalogue, intIndex, self.BackupPath) >= 0;
}

QList<int> OuterCopiesFirst(EngineContext& context)
{
    const Catalogue& catalogue = context.catalogue;
    struct Item
    {
        int index;
        int length;
        bool own;
    };
    QList<Item> lstItems;
    for (int i = 0; i < catalogue.Count(); ++i) {
        const EntryFields f = ParseEntry(catalogue.Record(i));
        const QString strCopy = WithoutBackslash(f.BackupPath);
        bool bOwn = false;
        if (!strCopy.isEmpty()) {
            try {
                bOwn = CopyIsOwn(context.platform, catalogue.Records(), f, strCopy);
            } catch (const FileError&) {
            }
        }
        lstItems.append({i, strCopy.isEmpty() ? INT_MAX : int(strCopy.size()), bOwn});
    }
    std::stable_sort(lstItems.begin(), lstItems.end(), [](const Item& a, const Item& b) {
        if (a.length != b.length)
            return a.length < b.length;
        return a.own && !b.own;
    });
    QList<int> lstOrder;
    for (const Item& item : lstItems)
        lstOrder << item.index;
    return lstOrder;
}
