// Deciding the state of every row of a full catalogue (100 file entries, copies four folders
// deep, each with its owner recorded), as the window does after every command: once with
// only the owners in the volume's records, once more with a folder entry whose copy holds
// 10,000 further records of the same volume (what a stick without extended attributes
// carries for a large folder copy). The
// best of five rounds each, with the share of it that the owner check takes.

#include "config/Catalogue.h"
#include "display/EntryState.h"
#include "engine/CopyOwner.h"
#include "platform/DriveTable.h"
#include "platform/Platform.h"
#include "platform/VolumeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Entries = 100;
constexpr int Rounds = 5;
constexpr int ExtraRecords = 10000;

void Write(const QString& strHost, const QByteArray& data)
{
    QDir().mkpath(strHost.left(strHost.lastIndexOf(QLatin1Char('/'))));
    QFile file(strHost);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

// Milliseconds of the best round of deciding every row, or with bOwnersOnly of the owner
// check alone.
double BestRefresh(const Platform& platform, const QStringList& lstRecords, bool bOwnersOnly)
{
    double dblBest = 1e12;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        int intGood = 0;
        for (const QString& strRecord : lstRecords) {
            if (bOwnersOnly) {
                const EntryFields f = ParseEntry(strRecord);
                intGood += CopyIsOwn(platform, lstRecords, f, f.BackupPath);
            } else {
                intGood +=
                    DecideEntryState(platform, strRecord, &lstRecords).state == EntryState::Normal;
            }
        }
        dblBest = std::min(dblBest, timer.nsecsElapsed() / 1e6);
        if (intGood != lstRecords.size())
            std::printf("  (only %d rows Normal)\n", intGood);
    }
    return dblBest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(QDir::currentPath() + QStringLiteral("/bench-rows-XXXXXX"));
    const QString strBase = tmp.path();
    qputenv("XDG_STATE_HOME", (strBase + QStringLiteral("/state")).toUtf8());
    Platform platform(DriveTable::Parse(QStringLiteral("C=%1/c;D=%1/d").arg(strBase)));

    QStringList lstRecords;
    for (int i = 0; i < Entries; ++i) {
        const QString strFolder = QStringLiteral("Work\\Part%1\\Sub\\Leaf").arg(i % 10);
        const QString strName = QStringLiteral("file%1.txt").arg(i);
        const QString strSource = QStringLiteral("C:\\") + strFolder + QLatin1Char('\\') + strName;
        const QString strFinal = QStringLiteral("D:\\Backup\\") + strFolder;
        const QString strCopy = strFinal + QLatin1Char('\\') + strName;
        Write(platform.HostPathOf(QStringLiteral("C:\\")) + QLatin1Char('/') +
                  QString(strFolder).replace(QLatin1Char('\\'), QLatin1Char('/')) +
                  QLatin1Char('/') + strName,
              "data");
        Write(platform.HostPathOf(QStringLiteral("D:\\")) + QStringLiteral("/Backup/") +
                  QString(strFolder).replace(QLatin1Char('\\'), QLatin1Char('/')) +
                  QLatin1Char('/') + strName,
              "data");
        platform.ClearArchiveBit(strSource, strCopy);
        SetCopyOwner(platform, strCopy, strSource);
        lstRecords << ComposeEntry(strName, strSource, QStringLiteral("D:\\Backup"), strFinal,
                                   strCopy, QStringLiteral("2024/3/1 08:00:00"), false);
    }

    const double dblRows = BestRefresh(platform, lstRecords, false);
    const double dblOwners = BestRefresh(platform, lstRecords, true);
    std::printf("%d rows: %.2f ms, of which the owner check %.2f ms\n", Entries, dblRows,
                dblOwners);

    {
        VolumeStore::Batch batch;
        const QByteArray folder =
            DriveTable::EncodeHostPath(platform.HostPathOf(QStringLiteral("D:\\Backup\\Big")));
        QDir().mkpath(QString::fromUtf8(folder));
        for (int i = 0; i < ExtraRecords; ++i)
            VolumeStore::Write(folder + "/f" + QByteArray::number(i), "attrib", "1");
    }
    // The folder those records lie in is one entry's copy: its check reads what lies inside.
    QDir().mkpath(platform.HostPathOf(QStringLiteral("C:\\")) + QStringLiteral("/Big"));
    SetCopyOwner(platform, QStringLiteral("D:\\Backup\\Big"), QStringLiteral("C:\\Big"));
    lstRecords << ComposeEntry(QStringLiteral("Big"), QStringLiteral("C:\\Big"),
                               QStringLiteral("D:\\Backup"), QStringLiteral("D:\\Backup"),
                               QStringLiteral("D:\\Backup\\Big"),
                               QStringLiteral("2024/3/1 08:00:00"), false);
    const double dblManyRows = BestRefresh(platform, lstRecords, false);
    const double dblManyOwners = BestRefresh(platform, lstRecords, true);
    std::printf("%d rows, one a folder copy with %d records inside: %.2f ms, of which the "
                "owner check %.2f ms\n",
                Entries + 1, ExtraRecords, dblManyRows, dblManyOwners);
    std::printf("ratio rows_owner_share %.2f\n", dblOwners / std::max(dblRows, 0.001));
    std::printf("ratio rows_owner_share_many_records %.2f\n",
                dblManyOwners / std::max(dblManyRows, 0.001));
    return 0;
}
