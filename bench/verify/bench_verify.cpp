// The first backup with verification against the same backup without: a 1 GiB file and the
// 10,000-file tree, each backup timed from cold caches where the machine lets us drop them
// (root). Then the index: a million records written in one batch and read back; and what
// each of Qt's hashes and libcrypto's SHA-256 (which verification uses) cost here.

#include "bench/support/BenchTree.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/VersionSettings.h"
#include "engine/BackupEngine.h"
#include "platform/Clock.h"
#include "platform/CopyVerify.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "platform/VolumeStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 LargeBytes = qint64(1) << 30;
constexpr int Rounds = 2;
constexpr int IndexRecords = 1000000;

struct Bench
{
    QString strBase;
    Platform platform;
    ScriptedPrompter prompter;
    SystemClock clock;
    Catalogue catalogue;
    ConfigFile config;
    QuietView view{catalogue};
    BackupEngine engine{platform, prompter, clock, catalogue, config, view};
    bool bDropped = false;

    explicit Bench(const QString& strBaseFolder)
        : strBase(strBaseFolder),
          platform(DriveTable::Parse(QStringLiteral("C=%1/c;D=%1/d").arg(strBaseFolder))),
          config(strBaseFolder + QStringLiteral("/VxConfig.ini"))
    {
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
    }

    // One first backup of strRecord's entry into a fresh copy place, from cold caches.
    double FirstBackup(const QString& strRecord, bool bVerify)
    {
        VersionSettings settings;
        settings.bVerify = bVerify;
        WriteVersionSettings(config, QStringLiteral("D:\\Backup"), settings);
        QDir(strBase + QStringLiteral("/d/Backup")).removeRecursively();
        VolumeStore::ForgetCache();
        QDir().mkpath(strBase + QStringLiteral("/d/Backup"));
        if (catalogue.Count() == 0)
            catalogue.Append(strRecord);
        else
            catalogue.SetRecord(0, strRecord);
        const EntryFields f = ParseEntry(strRecord);
        engine.Folders.MakeFinalBackupDir(f.FinalBackupDir);
        bDropped = DropCaches(strBase);
        QElapsedTimer timer;
        timer.start();
        engine.Backups.Backup(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath, f.BackupDate);
        const double dblSeconds = timer.nsecsElapsed() / 1e9;
        if (ParseEntry(catalogue.Record(0)).BackupPath.isEmpty() || !prompter.Boxes().isEmpty())
            std::fprintf(stderr, "a backup failed\n");
        SyncDisk(strBase);
        return dblSeconds;
    }

    // Each side Rounds times, alternating; prints every figure and the ratio of the bests.
    void Compare(const char* pszName, const QString& strRecord)
    {
        double dblPlain = 1e9, dblVerified = 1e9;
        for (int i = 0; i < Rounds; ++i) {
            const double dblP = FirstBackup(strRecord, false);
            const double dblV = FirstBackup(strRecord, true);
            std::printf("%s round %d: plain %.3f s, verified %.3f s\n", pszName, i + 1, dblP, dblV);
            dblPlain = std::min(dblPlain, dblP);
            dblVerified = std::min(dblVerified, dblV);
        }
        std::printf("%s (best of %d, caches %s): plain %.3f s, verified %.3f s\n", pszName, Rounds,
                    bDropped ? "dropped" : "warm", dblPlain, dblVerified);
        std::printf("ratio verify-vs-plain-%s %.2f\n", pszName, dblVerified / dblPlain);
    }
};

// A million records of one volume written in one batch, then read again after the cache
// is forgotten (what a restart costs), and the size of the volume's file.
void IndexFigures(const QString& strBase)
{
    const QByteArray folder = QFile::encodeName(strBase) + "/index";
    QDir().mkpath(QString::fromUtf8(folder));
    const QByteArray hash(32, '\x5a');
    QElapsedTimer timer;
    timer.start();
    {
        VolumeStore::Batch batch;
        for (int i = 0; i < IndexRecords; ++i) {
            const CopyVerify::Record record{hash, 4096 + i, 1700000000000000000LL + i, 1700000000};
            VolumeStore::Write(folder + "/d" + QByteArray::number(i / 1000) + "/file-" +
                                   QByteArray::number(i) + ".dat",
                               CopyVerify::IndexName, record.ToText());
        }
    }
    const double dblWrite = timer.nsecsElapsed() / 1e9;
    VolumeStore::ForgetCache();
    timer.restart();
    const QByteArray one = VolumeStore::Read(folder + "/d7/file-7777.dat", CopyVerify::IndexName);
    const double dblLoad = timer.nsecsElapsed() / 1e9;
    timer.restart();
    const auto tree = VolumeStore::ReadTree(folder, CopyVerify::IndexName);
    const double dblTree = timer.nsecsElapsed() / 1e9;
    qint64 lngFileBytes = 0;
    for (const QFileInfo& info :
         QDir(QString::fromUtf8(VolumeStore::StateFolder()) + QStringLiteral("/volumes"))
             .entryInfoList(QDir::Files))
        lngFileBytes = std::max(lngFileBytes, info.size());
    std::printf("index of %d records: written in one batch %.2f s, loaded %.2f s, read as a "
                "tree %.2f s (%lld found), volume file %.1f MB%s\n",
                IndexRecords, dblWrite, dblLoad, dblTree, qlonglong(tree.size()),
                lngFileBytes / 1e6, one.isEmpty() ? " (READ FAILED)" : "");
}

// What each of Qt's hashes costs here, which decided the one verification uses.
void HashFigures()
{
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    constexpr int Mebibytes = 256;
    const struct
    {
        const char* name;
        QCryptographicHash::Algorithm algorithm;
    } hashes[] = {{"BLAKE2b-256", QCryptographicHash::Blake2b_256},
                  {"BLAKE2s-256", QCryptographicHash::Blake2s_256},
                  {"SHA-256", QCryptographicHash::Sha256},
                  {"SHA-1", QCryptographicHash::Sha1},
                  {"MD5", QCryptographicHash::Md5},
                  {"SHA3-256", QCryptographicHash::Sha3_256},
                  {"Keccak-256", QCryptographicHash::Keccak_256}};
    for (const auto& hash : hashes) {
        QCryptographicHash hasher(hash.algorithm);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Mebibytes; ++i)
            hasher.addData(block);
        hasher.result();
        std::printf("hash %-12s %4.0f MiB/s\n", hash.name,
                    Mebibytes / (timer.nsecsElapsed() / 1e9));
    }
    // The one verification uses: libcrypto's SHA-256.
    CopyVerify::Hasher hasher;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Mebibytes; ++i)
        hasher.Add(qint64(i) * block.size(), block.constData(), block.size());
    hasher.Finish(qint64(Mebibytes) * block.size());
    std::printf("hash %-12s %4.0f MiB/s (libcrypto, what verification uses)\n", "SHA-256",
                Mebibytes / (timer.nsecsElapsed() / 1e9));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(QDir::currentPath() + QStringLiteral("/bench-verify-XXXXXX"));
    const QString strBase = tmp.path();
    // The index lives in a state folder of the benchmark's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(strBase + QStringLiteral("/state")));
    for (const char* name : {"c", "d"})
        QDir().mkpath(strBase + QLatin1Char('/') + QLatin1String(name));
    std::printf("making a 1 GiB file and %d files...\n", TreeFiles);
    MakeLargeFile(strBase + QStringLiteral("/c/big/large.dat"), LargeBytes);
    MakeTree(strBase + QStringLiteral("/c/data/tree"), 11);
    SyncDisk(strBase);
    {
        Bench bench(strBase);
        // A name given runs that comparison alone (large, tree).
        const QString strOnly = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
        if (strOnly.isEmpty() || strOnly == QLatin1String("large"))
            bench.Compare("large", QStringLiteral(
                                       "large.dat<C:\\big\\large.dat>D:\\Backup|D:\\Backup\\big*?"));
        if (strOnly.isEmpty() || strOnly == QLatin1String("tree"))
            bench.Compare("tree",
                          QStringLiteral("tree<C:\\data\\tree>D:\\Backup|D:\\Backup\\data*?"));
        if (!strOnly.isEmpty())
            return 0;
    }
    IndexFigures(strBase);
    HashFigures();
    return 0;
}
