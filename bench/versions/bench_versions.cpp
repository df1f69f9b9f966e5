// Updating a changed 1 GiB file entry with versions on against the same update with them
// off: with versions on, the old copy is renamed into the versions area (and the oldest
// version pruned) before the new copy is written, so the two should cost nearly the same.
// VX_BENCH_VERSIONS_MIB sets another size. On the disk of the current folder; the best of
// five rounds each, the two kinds taking turns.

#include "bench/support/BenchTree.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/VersionSettings.h"
#include "engine/BackupEngine.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A shared disk varies much from one copy to the next: more rounds find the true pace.
constexpr int Rounds = 5;

void WriteBigFile(const QString& strPath, qint64 lngBytes)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(strPath));
    QByteArray block(8 * 1024 * 1024, '\0');
    quint32 intState = 12345;
    for (char& ch : block) {
        intState = intState * 1103515245 + 12345;
        ch = char(intState >> 24);
    }
    for (qint64 lngDone = 0; lngDone < lngBytes; lngDone += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), lngBytes - lngDone));
}

// Changes one byte, as an edit would: the file counts as changed and is copied whole.
void ChangeFile(const QString& strPath, int intRound)
{
    const int fd = open(QFile::encodeName(strPath).constData(), O_WRONLY);
    const char ch = char('a' + intRound % 26);
    if (fd < 0 || pwrite(fd, &ch, 1, 4096) != 1)
        qFatal("cannot change %s", qPrintable(strPath));
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 lngMib = qEnvironmentVariableIsSet("VX_BENCH_VERSIONS_MIB")
                              ? qEnvironmentVariableIntValue("VX_BENCH_VERSIONS_MIB")
                              : 1024;
    QTemporaryDir tmp(QDir::currentPath() + QStringLiteral("/bench-versions-XXXXXX"));
    const QString strBase = tmp.path();
    for (const char* name : {"c/plain", "c/kept", "d/Plain", "d/Kept"})
        QDir().mkpath(strBase + QLatin1Char('/') + QLatin1String(name));
    std::printf("making two files of %lld MiB...\n", lngMib);
    WriteBigFile(strBase + QStringLiteral("/c/plain/big.bin"), lngMib << 20);
    WriteBigFile(strBase + QStringLiteral("/c/kept/big.bin"), lngMib << 20);
    SyncDisk(strBase);

    Platform platform(DriveTable::Parse(QStringLiteral("C=%1/c;D=%1/d").arg(strBase)));
    platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
    ScriptedPrompter prompter;
    TestClock clock;
    Catalogue catalogue;
    ConfigFile config(strBase + QStringLiteral("/VxConfig.ini"));
    VersionSettings settings;
    settings.bVersions = true;
    settings.intKeep = 2;
    settings.intDays = 0;
    WriteVersionSettings(config, QStringLiteral("D:\\Kept"), settings);
    QuietView view(catalogue);
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);
    catalogue.Append(QStringLiteral("plain<C:\\plain\\big.bin>D:\\Plain|D:\\Plain\\plain*?"));
    catalogue.Append(QStringLiteral("kept<C:\\kept\\big.bin>D:\\Kept|D:\\Kept\\kept*?"));
    auto backup = [&](int i) {
        const EntryFields f = ParseEntry(catalogue.Record(i));
        engine.Folders.MakeFinalBackupDir(f.FinalBackupDir);
        QElapsedTimer timer;
        timer.start();
        engine.Backups.Backup(i, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath, f.BackupDate);
        return timer.nsecsElapsed() / 1e9;
    };
    // First copies, untimed.
    backup(0);
    backup(1);
    SyncDisk(strBase);

    double dblPlain = 1e9, dblKept = 1e9;
    for (int intRound = 0; intRound < Rounds; ++intRound) {
        // Each backup names its versions after the one before: a minute apart.
        clock.Advance(60);
        ChangeFile(strBase + QStringLiteral("/c/plain/big.bin"), intRound);
        ChangeFile(strBase + QStringLiteral("/c/kept/big.bin"), intRound);
        SyncDisk(strBase);
        const bool bKeptFirst = intRound % 2 == 1;
        double dblThisKept = 0, dblThisPlain = 0;
        if (bKeptFirst)
            dblThisKept = backup(1);
        SyncDisk(strBase);
        dblThisPlain = backup(0);
        SyncDisk(strBase);
        if (!bKeptFirst)
            dblThisKept = backup(1);
        dblPlain = std::min(dblPlain, dblThisPlain);
        dblKept = std::min(dblKept, dblThisKept);
        std::printf("round %d: plain %.3f s, versions %.3f s\n", intRound + 1, dblThisPlain,
                    dblThisKept);
    }
    if (!prompter.Boxes().isEmpty())
        std::printf("unexpected message: %s\n", qPrintable(prompter.Boxes().first().text));
    const int intVersions = QDir(strBase + QStringLiteral("/d/Kept.versions/kept/big.bin"))
                                .entryList(QDir::Files)
                                .size();
    std::printf("update of %lld MiB: plain %.3f s, with versions %.3f s (%d versions kept)\n",
                lngMib, dblPlain, dblKept, intVersions);
    std::printf("ratio update-versions-vs-plain %.3f\n", dblKept / dblPlain);
    return 0;
}
