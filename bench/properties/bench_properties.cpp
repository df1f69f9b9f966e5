// Measuring a folder of 100,000 files in 1,000 folders for the properties panel: the walk
// against `du -sb` on the same tree, and the longest pause of the window's thread (the
// largest gap of a 10 ms timer) while the window measures it. On the disk of the current
// folder.

#include "app/PropertiesPanel.h"
#include "app/frmMain.h"
#include "config/ConfigFile.h"
#include "display/FileProperties.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Folders = 1000;
constexpr int FilesPerFolder = 100;
constexpr int Rounds = 3;

// Nothing in this run asks the user anything.
class SilentPrompter : public Prompter
{
public:
    int ShowMessage(const QString&, int, int, const QString&) override { return Msg::OK; }
};

// Builds the tree as strRoot/d0..d99/sub0..sub999, ten sub folders under each d folder, with 100
// files in each; it stops at the first folder or file that cannot be made, returning false and
// leaving whatever was already written.
bool MakeTree(const QString& strRoot)
{
    char buffer[512];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    for (int d = 0; d < Folders; ++d) {
        // The path is kept as encoded bytes because the files are written through the POSIX open
        // and write calls, which take byte paths.
        const QByteArray folder =
            QFile::encodeName(strRoot + QStringLiteral("/d%1/sub%2").arg(d / 10).arg(d));
        if (!QDir().mkpath(QFile::decodeName(folder)))
            return false;
        for (int f = 0; f < FilesPerFolder; ++f) {
            const QByteArray file = folder + "/file" + QByteArray::number(f) + ".dat";
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            // Sizes run from 1 to 511 bytes, so each write fits the 512-byte buffer; for example d
            // = 2, f = 3 gives 1 + (62 + 51) % 511 = 114 bytes.
            const ssize_t intSize = 1 + (d * 31 + f * 17) % 511;
            // A short write counts as a failure, the same as an error.
            const bool bWritten = ::write(fd, buffer, size_t(intSize)) == intSize;
            ::close(fd);
            if (!bWritten)
                return false;
        }
    }
    return true;
}

// The best of a few runs, in milliseconds.
template <typename Run> double BestOf(Run run)
{
    // The start value is larger than any real time, so the first round always replaces it.
    double dblBest = 1e18;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        // One failed run makes the whole figure -1.
        if (!run())
            return -1;
        dblBest = std::min(dblBest, timer.nsecsElapsed() / 1e6);
    }
    return dblBest;
}

bool RunDu(const QString& strRoot)
{
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sb"), strRoot});
    // Waits up to ten minutes; a timeout or a nonzero exit code counts as failure.
    return du.waitForFinished(600000) && du.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The window runs without a display unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each run gets its own runtime folder, which is removed when runtime goes out of scope.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QApplication app(argc, argv);

    // VX_BENCH_PROPERTIES_DIR keeps the tree between runs (it is made when missing).
    QTemporaryDir temporary(QDir::currentPath() + QStringLiteral("/bench-properties-XXXXXX"));
    const QString strKept = qEnvironmentVariable("VX_BENCH_PROPERTIES_DIR");
    const QString strBase = strKept.isEmpty() ? temporary.path() : strKept;
    const QString strRoot = strBase + QStringLiteral("/c/tree");
    // The marker file is written only after MakeTree succeeds, so a kept folder whose build was
    // interrupted is built again.
    if (strKept.isEmpty() || !QFile::exists(strBase + QStringLiteral("/tree-made"))) {
        std::printf("making %d files in %d folders...\n", Folders * FilesPerFolder, Folders);
        std::fflush(stdout);
        if (!MakeTree(strRoot)) {
            std::fprintf(stderr, "cannot make the tree\n");
            return 1;
        }
        if (!strKept.isEmpty()) {
            QFile done(strBase + QStringLiteral("/tree-made"));
            if (!done.open(QIODevice::WriteOnly))
                return 1;
        }
    }
    const QByteArray hostRoot = QFile::encodeName(strRoot);

    // Both read a warm cache: one run each first.
    RunDu(strRoot);
    // The warm run also gives the counts that are printed, so a short tree shows up before the
    // timings.
    FolderMeasure warm;
    MeasureFolder(hostRoot, warm);
    std::printf("measured: %d files, %d folders, %.0f bytes\n", warm.FileCount,
                warm.FolderCount, warm.TotalSize);

    const double dblDu = BestOf([&] { return RunDu(strRoot); });
    const double dblOurs = BestOf([&] {
        FolderMeasure measure;
        return MeasureFolder(hostRoot, measure);
    });
    std::printf("du -sb: %.1f ms, properties measure: %.1f ms\n", dblDu, dblOurs);
    // Below 1 means the measure is faster than du on the same tree.
    std::printf("ratio properties-scan-vs-du %.3f\n", dblOurs / dblDu);

    // The window measuring the same folder as its selected entry's source.
    QDir().mkpath(strBase + QStringLiteral("/c/B"));
    const QString strConfig = strBase + QStringLiteral("/VxConfig.ini");
    {
        QFile file(strConfig);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // With C: mapped to strBase/c at the next step, the entry's source C:\tree is the
        // generated tree and C:\B is the folder made just above.
        file.write("[BackupFile]\ntree=<C:\\tree>C:\\B|C:\\B*?\n");
    }
    Platform platform(DriveTable::Parse(QStringLiteral("C=%1/c").arg(strBase)));
    SilentPrompter prompter;
    SystemClock clock;
    ConfigFile config(strConfig);
    frmMain window(platform, prompter, clock, config);
    if (!window.Form_Load())
        return 1;
    PropertiesPanel& panel = window.fraProperties();
    // Keeps events flowing in 5 ms slices until the panel reports that no measure is running.
    auto waitForMeasure = [&] {
        while (panel.Measuring())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Lets the measure started by loading finish first, so each round times only the fresh measure
    // that reselecting starts.
    waitForMeasure();

    qint64 lngWorstGap = 0;
    double dblWindowMeasure = 0;
    double dblSelect = 0;
    // In each round a 10 ms tick runs throughout, row 0 is selected after 50 ms, and the loop
    // quits 50 ms after the measure is shown, so ticks before and after the work are counted too.
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 lngLast = 0;
        qint64 lngGap = 0;
        QTimer tick;
        tick.setInterval(10);
        // When the thread is never blocked, each gap is about 10 ms. A blocked thread shows up as
        // one longer gap. The first gap is measured from the start of the round.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 lngNow = elapsed.elapsed();
            lngGap = std::max(lngGap, lngNow - lngLast);
            lngLast = lngNow;
        });
        tick.start();
        QEventLoop loop;
        QElapsedTimer measure;
        QTimer::singleShot(50, [&] {
            measure.start();
            window.SetIndex(0); // fills the panel again: the folder is measured anew
            // This is the time until SetIndex returns, before the measure has finished.
            dblSelect = std::max(dblSelect, measure.nsecsElapsed() / 1e6);
            // The wait runs from a later pass of the event loop. Because waitForMeasure processes
            // events itself, the tick keeps firing while it waits.
            QTimer::singleShot(0, [&] {
                waitForMeasure();
                dblWindowMeasure = std::max(dblWindowMeasure, measure.nsecsElapsed() / 1e6);
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            });
        });
        loop.exec();
        tick.stop();
        lngWorstGap = std::max(lngWorstGap, lngGap);
    }
    std::printf("window: selection handled in %.1f ms, measure shown after %.1f ms; %s\n",
                dblSelect, dblWindowMeasure, qPrintable(panel.lblModifiedDate()->text()));
    std::printf("info ui-stall-ms %lld\n", static_cast<long long>(lngWorstGap));
    window.ExitProgram();
    return 0;
}
