// Copy speed of ShellFileOperation against `cp -a` followed by a flush of the disk (what a
// copy that must be on the disk when it ends costs the plain way), on one large file and on
// a tree of many small files, both on the disk of the current folder. Plain `cp -a` is
// given for information. Caches are dropped before each timed command where allowed.

#include "bench/support/BenchTree.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 LargeBytes = 1LL << 30;

void MakeTree(const QString& strRoot)
{
    QRandomGenerator rng(7);
    QByteArray data(64 * 1024, Qt::Uninitialized);
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    for (int i = 0; i < TreeFiles; ++i) {
        const QString strFolder =
            strRoot +
            QStringLiteral("/d%1/e%2/f%3").arg(i % 10).arg((i / 10) % 10).arg((i / 100) % 4);
        if (i < 400)
            QDir().mkpath(strFolder);
        QFile file(strFolder + QStringLiteral("/file%1.dat").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(data.constData(), 4096 + qint64(rng.bounded(60 * 1024 + 1)));
    }
}

double TimeCp(const QString& strSource, const QString& strDest, bool bSync)
{
    QDir().mkpath(strDest);
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), strSource, strDest});
    if (bSync)
        SyncDisk(strDest);
    return timer.nsecsElapsed() / 1e9;
}

double TimeShell(Platform& platform, const QString& strSource, const QString& strDest)
{
    QElapsedTimer timer;
    timer.start();
    const int intResult = platform.ShellFileOperation(FO_COPY, platform.Drives().ToDos(strSource),
                                                      platform.Drives().ToDos(strDest));
    const double dblSeconds = timer.nsecsElapsed() / 1e9;
    if (intResult != -1)
        std::fprintf(stderr, "copy failed: error %d\n", platform.LastShellError());
    return dblSeconds;
}

// The two halves of a durable copy of the large file, each alone: reading it from the disk,
// and writing as much to the disk (from memory) and flushing it. A copy that overlaps them
// perfectly takes as long as the slower one; how close ours comes is given for information.
double TimeReadAlone(const QString& strSource)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = open(QFile::encodeName(strSource).constData(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(4 * 1024 * 1024);
    while (fd >= 0 && read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0)
        close(fd);
    return timer.nsecsElapsed() / 1e9;
}

double TimeWriteAlone(const QString& strDest)
{
    std::vector<char> buffer(4 * 1024 * 1024, 'x');
    QElapsedTimer timer;
    timer.start();
    const int fd = open(QFile::encodeName(strDest).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (qint64 lngDone = 0; fd >= 0 && lngDone < LargeBytes; lngDone += qint64(buffer.size())) {
        if (write(fd, buffer.data(), buffer.size()) != ssize_t(buffer.size()))
            break;
    }
    if (fd >= 0) {
        fdatasync(fd);
        close(fd);
    }
    const double dblSeconds = timer.nsecsElapsed() / 1e9;
    unlink(QFile::encodeName(strDest).constData());
    return dblSeconds;
}

void Clear(const QString& strPath)
{
    QDir(strPath).removeRecursively();
    SyncDisk(QFileInfo(strPath).path());
}

struct Figures
{
    double cp = 1e9, cpSynced = 1e9, shell = 1e9;
};

Figures Measure(Platform& platform, const QString& strSource, const QString& strWork,
                bool* pbDropped)
{
    Figures figures;
    const QString strDest = strWork + QStringLiteral("/dest");
    // The best of three runs on each side: the disk is shared and single runs vary.
    for (int intRun = 0; intRun < 3; ++intRun) {
        *pbDropped = DropCaches(strWork);
        figures.cp = std::min(figures.cp, TimeCp(strSource, strDest, false));
        Clear(strDest);
        *pbDropped = DropCaches(strWork);
        figures.cpSynced = std::min(figures.cpSynced, TimeCp(strSource, strDest, true));
        Clear(strDest);
        *pbDropped = DropCaches(strWork);
        figures.shell = std::min(figures.shell, TimeShell(platform, strSource, strDest));
        Clear(strDest);
    }
    return figures;
}

void Print(const char* name, const Figures& figures)
{
    std::printf("%s: ShellFileOperation %.3f s, cp -a %.3f s, cp -a + sync %.3f s\n", name,
                figures.shell, figures.cp, figures.cpSynced);
    // Our copy is on the disk when it returns, so the fair match is cp -a with a flush.
    std::printf("ratio %s-vs-cp-sync %.3f\n", name, figures.shell / figures.cpSynced);
    std::printf("info %s-vs-cp %.3f\n", name, figures.shell / figures.cp);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString strBase = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir work(strBase + QStringLiteral("/bench-copy-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder under %s\n", qPrintable(strBase));
        return 1;
    }
    const QString strLarge = work.path() + QStringLiteral("/large");
    const QString strTree = work.path() + QStringLiteral("/tree");
    QDir().mkpath(strLarge);
    MakeLargeFile(strLarge + QStringLiteral("/large.bin"), LargeBytes);
    MakeTree(strTree);
    SyncDisk(work.path());

    Platform platform(DriveTable::Parse(QStringLiteral("C=/")));
    bool bDropped = false;
    const Figures large =
        Measure(platform, strLarge + QStringLiteral("/large.bin"), work.path(), &bDropped);
    double dblRead = 1e9, dblWrite = 1e9;
    for (int intRun = 0; intRun < 3; ++intRun) {
        DropCaches(work.path());
        dblRead = std::min(dblRead, TimeReadAlone(strLarge + QStringLiteral("/large.bin")));
        DropCaches(work.path());
        dblWrite = std::min(dblWrite, TimeWriteAlone(work.path() + QStringLiteral("/written")));
    }
    const Figures tree = Measure(platform, strTree, work.path(), &bDropped);
    if (bDropped)
        std::printf("caches dropped before each timed command\n");
    else
        std::printf("note: caches not dropped (not root): every side reads from memory\n");
    Print("copy-large", large);
    std::printf("copy-large halves alone: read %.3f s, write and flush %.3f s\n", dblRead,
                dblWrite);
    std::printf("info copy-large-vs-slower-half %.3f\n", large.shell / std::max(dblRead, dblWrite));
    std::printf("info copy-large-vs-both-halves %.3f\n", large.shell / (dblRead + dblWrite));
    Print("copy-tree", tree);
    return 0;
}
