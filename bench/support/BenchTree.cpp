/*
 * Makes seeded test data for the engine benchmarks, a tree of small files and one large file, and
 * flushes the disk, drops the page cache and times external commands.
 */
#include "bench/support/BenchTree.h"

#include "config/Catalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

QString QuietView::RowNameText(int intIndex) const
{
    // Reads the file name field of the catalogue record with the same index.
    return ParseEntry(m_catalogue.Record(intIndex)).FileName;
}

QString TreeFile(const QString& strRoot, int i)
{
    // For i = 1234 this gives d1/s2/f1234.dat, so each s folder holds 100 consecutive files.
    return QStringLiteral("%1/d%2/s%3/f%4.dat").arg(strRoot).arg(i / 1000).arg(i / 100 % 10).arg(i);
}

void MakeTree(const QString& strRoot, quint32 intSeed)
{
    QRandomGenerator rng(intSeed);
    QByteArray data(64 * 1024, Qt::Uninitialized);
    // One buffer is filled once, and each file is a prefix of it, 4096 to 65535 bytes long.
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    for (int i = 0; i < TreeFiles; ++i) {
        const QString strPath = TreeFile(strRoot, i);
        // Files are written in order, so the first of each hundred creates its folder.
        if (i % 100 == 0)
            QDir().mkpath(strPath.section(QLatin1Char('/'), 0, -2));
        QFile file(strPath);
        file.open(QIODevice::WriteOnly);
        file.write(data.constData(), 4096 + rng.bounded(60 * 1024));
    }
}

void MakeLargeFile(const QString& strPath, qint64 lngBytes)
{
    QDir().mkpath(QFileInfo(strPath).path());
    QFile file(strPath);
    file.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(42);
    // Only whole blocks are written, so the length rounds up to a multiple of 4 MiB.
    for (qint64 lngDone = 0; lngDone < lngBytes; lngDone += block.size()) {
        rng.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
}

void SyncDisk(const QString& strPath)
{
    // The open fails unless strPath is a folder, and then nothing is flushed.
    const int fd = open(QFile::encodeName(strPath).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

double Run(const QString& strProgram, const QStringList& lstArgs)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(strProgram, lstArgs);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(strProgram),
                     process.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e9;
}

bool DropCaches(const QString& strPath)
{
    // Syncing comes first because only clean pages can be dropped.
    SyncDisk(strPath);
    QFile file(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write("3\n") == 2 && file.flush();
}
