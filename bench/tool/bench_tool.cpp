// The attribute and extension tool over a tree of 100,000 files in 1,000 folders, against the
// shell's own commands doing the same: setting read-only against `chmod -R a-w`, changing
// .htm to .txt against `find -exec rename` (util-linux), setting hidden and system against
// `find -exec setfattr`. All on the disk of the current folder; the best of three runs.

#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tool/ModifyEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int Folders = 1000;
constexpr int FilesPerFolder = 100;
constexpr int Runs = 3;

void Shell(const QString& strCommand)
{
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), strCommand});
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(strCommand),
                     process.readAllStandardError().constData());
}

double Seconds(const std::function<void()>& fnWork)
{
    QElapsedTimer timer;
    timer.start();
    fnWork();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The best of several timed runs, each after an untimed reset.
double Best(const std::function<void()>& fnReset, const std::function<void()>& fnWork)
{
    double dblBest = 1e99;
    for (int i = 0; i < Runs; ++i) {
        fnReset();
        dblBest = std::min(dblBest, Seconds(fnWork));
    }
    return dblBest;
}

void MakeTree(const QString& strRoot)
{
    for (int d = 0; d < Folders; ++d) {
        const QByteArray folder = QFile::encodeName(strRoot) + "/d" + QByteArray::number(d);
        mkdir(folder.constData(), 0755);
        for (int f = 0; f < FilesPerFolder; ++f) {
            const QByteArray file = folder + "/f" + QByteArray::number(f) + ".htm";
            const int fd = open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                const ssize_t intWritten = write(fd, "x", 1);
                (void)intWritten;
                close(fd);
            }
        }
    }
}

QString Quoted(const QString& strPath)
{
    return QLatin1Char('\'') +
           QString(strPath).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

void Ratio(const char* name, double dblTool, double dblShell)
{
    std::printf("%-28s tool %.3f s, shell %.3f s\n", name, dblTool, dblShell);
    std::printf("ratio %s %.2f\n", name, dblTool / dblShell);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A name on the command line runs only the comparisons whose name holds it.
    const QString strOnly = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    auto wanted = [&](const char* name) { return QString::fromLatin1(name).contains(strOnly); };
    const QString strRename = QStandardPaths::findExecutable(QStringLiteral("rename.ul")).isEmpty()
                                  ? QStringLiteral("rename")
                                  : QStringLiteral("rename.ul");
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_tool-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const QString strTree = dir.path() + QStringLiteral("/tree");
    QDir().mkpath(strTree);
    MakeTree(strTree);
    std::printf("tree: %d files in %d folders\n", Folders * FilesPerFolder, Folders);

    Platform platform;
    ScriptedPrompter prompter;
    ModifyEngine engine(platform, prompter);
    const QString strDosTree = platform.DosPathOf(strTree);
    const QString strQuoted = Quoted(strTree);
    auto runTool = [&](int intOperation, int intApplyTo, const char* from, const char* to) {
        engine.ResetTotalDropped();
        engine.CurrentOperation = intOperation;
        engine.CurrentApplyTo = intApplyTo;
        engine.SearchAndSet(strDosTree, QString::fromLatin1(from), QString::fromLatin1(to));
    };

    // Read-only. Each run starts from a writable tree.
    const auto writable = [&] { Shell(QStringLiteral("chmod -R u+w ") + strQuoted); };
    if (wanted("tool-readonly-vs-chmod")) {
        const double dblToolReadOnly =
            Best(writable, [&] { runTool(SetReadOnly, FilesOnly, ".*", ".*"); });
        if (engine.TotalFilesChanged != Folders * FilesPerFolder)
            std::fprintf(stderr, "read-only: %d files changed\n", engine.TotalFilesChanged);
        const double dblChmod =
            Best(writable, [&] { Shell(QStringLiteral("chmod -R a-w ") + strQuoted); });
        writable();
        Ratio("tool-readonly-vs-chmod", dblToolReadOnly, dblChmod);
    }

    // Extensions. Each run starts from .htm files.
    const auto backToHtm = [&] { runTool(ChangeExtension, FilesOnly, ".txt", ".htm"); };
    if (wanted("tool-rename-vs-find")) {
        const double dblToolRename =
            Best(backToHtm, [&] { runTool(ChangeExtension, FilesOnly, ".htm", ".txt"); });
        if (engine.TotalFilesChanged != Folders * FilesPerFolder)
            std::fprintf(stderr, "rename: %d files changed\n", engine.TotalFilesChanged);
        const double dblFind = Best(backToHtm, [&] {
            Shell(QStringLiteral("find ") + strQuoted + QStringLiteral(" -name '*.htm' -exec ") +
                  strRename + QStringLiteral(" .htm .txt {} +"));
        });
        backToHtm();
        Ratio("tool-rename-vs-find", dblToolRename, dblFind);
    }
    if (!wanted("tool-hidden-vs-setfattr"))
        return 0;

    // Hidden and system on files whose archive bit is set (no backup stamp): the tool keeps
    // archive ticked, as the shell command leaves it alone.
    if (lsetxattr(QFile::encodeName(strTree).constData(), "user.vaultrix.probe", "1", 1, 0) != 0) {
        std::printf("no extended attributes on this disk: hidden and system not measured\n");
        return 0;
    }
    const auto plain = [&] {
        Shell(QStringLiteral("find ") + strQuoted +
              QStringLiteral(
                  " -type f -exec setfattr -x user.vaultrix.attrib {} + 2>/dev/null; true"));
    };
    engine.AttributeSet = Attr::Hidden | Attr::System | Attr::Archive;
    const double dblToolHidden =
        Best(plain, [&] { runTool(SetAllAttributes, FilesOnly, ".*", ".*"); });
    if (engine.TotalFilesChanged != Folders * FilesPerFolder)
        std::fprintf(stderr, "hidden: %d files changed\n", engine.TotalFilesChanged);
    const double dblSetfattr = Best(plain, [&] {
        Shell(QStringLiteral("find ") + strQuoted +
              QStringLiteral(" -type f -exec setfattr -n user.vaultrix.attrib -v 6 {} +"));
    });
    Ratio("tool-hidden-vs-setfattr", dblToolHidden, dblSetfattr);
    return 0;
}
