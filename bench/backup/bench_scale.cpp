// A folder entry of a million small files in 10,000 folders, backed up by the command line
// as a whole process: the first backup against `cp -a && sync`, the update with nothing
// changed against `rsync -a`, and the backup's peak memory above that of the program idle
// on the same catalogue. The same is measured on a tree of 100,000 files first, so that
// memory growing with the tree shows as the difference. Caches are dropped before each
// timed command (as root; otherwise said and skipped). Run through `bench/run --scale`;
// the first argument sets the size of the large tree.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FilesPerFolder = 100;
constexpr int FoldersPerGroup = 100;
constexpr int SmallTree = 100000;

bool g_bCanDrop = false;

void SyncAll()
{
    ::sync();
}

// Empties the page, inode and folder caches, so that every timed command reads the disk.
void DropCaches()
{
    SyncAll();
    if (!g_bCanDrop)
        return;
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::write(fd, "3\n", 2) != 2)
            std::fprintf(stderr, "drop_caches: %s\n", std::strerror(errno));
        ::close(fd);
    }
}

struct RunResult
{
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// Runs a command to its end, timing it and reading its peak resident set from wait4.
RunResult Run(const std::vector<std::string>& args, bool bQuiet = true)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (bQuiet) {
            const int fd = ::open("/dev/null", O_WRONLY);
            ::dup2(fd, 1);
        }
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    struct rusage usage = {};
    int status = 0;
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.maxRssKb = usage.ru_maxrss;
    result.status = status;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    return result;
}

// Writes intFiles small files (100 B to 4 KiB) in folders of a hundred, with plain system
// calls: a million files take a minute or two this way.
void MakeTree(const std::string& root, int intFiles, unsigned int intSeed)
{
    std::mt19937 rng(intSeed);
    std::vector<char> data(4096);
    for (char& c : data)
        c = char(rng());
    ::mkdir(root.c_str(), 0755);
    const int intFolders = (intFiles + FilesPerFolder - 1) / FilesPerFolder;
    for (int intFolder = 0; intFolder < intFolders; ++intFolder) {
        const std::string group = root + "/g" + std::to_string(intFolder / FoldersPerGroup);
        if (intFolder % FoldersPerGroup == 0)
            ::mkdir(group.c_str(), 0755);
        const std::string folder = group + "/f" + std::to_string(intFolder % FoldersPerGroup);
        ::mkdir(folder.c_str(), 0755);
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < FilesPerFolder && intFolder * FilesPerFolder + i < intFiles; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            const int fd =
                ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const size_t intSize = 100 + rng() % 3997;
            if (fd < 0 || ::write(fd, data.data() + (rng() % 64), intSize - 64) < 0) {
                std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
                std::exit(1);
            }
            ::close(fd);
        }
        ::close(dirFd);
    }
}

struct ScaleFigures
{
    double first = 0, cpSync = 0, nochange = 0, rsync = 0;
    double firstGrowthMb = 0, nochangeGrowthMb = 0;
};

// Measures one tree of intFiles below base (made there), entry name strName.
ScaleFigures Measure(const std::string& program, const std::string& base, int intFiles)
{
    const std::string source = base + "/c/tree";
    const std::string config = base + "/VxConfig.ini";
    ::mkdir(base.c_str(), 0755);
    for (const char* sub : {"/c", "/d", "/d/Backup", "/d/Backup/data", "/cp", "/rsync"})
        ::mkdir((base + sub).c_str(), 0755);
    ::mkdir((base + "/run").c_str(), 0700);
    std::printf("making %d files...\n", intFiles);
    std::fflush(stdout);
    MakeTree(source, intFiles, 17);
    {
        QFile file(QString::fromStdString(config));
        file.open(QIODevice::WriteOnly);
        file.write("[Settings]\nAutoStart=0\nImmediateSave=0\nPlaySound=0\nRecycle=1\n"
                   "TargetDir=0\nDeleteDir=0\n"
                   "[BackupFile]\ntree=<C:\\tree>D:\\Backup|D:\\Backup\\data*?\n"
                   "[BackupDir]\nDir0=D:\\Backup\n");
    }
    ::setenv("VAULTRIX_DRIVES", ("C=" + base + "/c;D=" + base + "/d").c_str(), 1);
    ::unsetenv("VAULTRIX_CONFIG");
    ::setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    const std::vector<std::string> backup{program, "--backup", "tree", "--config", config};
    const std::vector<std::string> idle{program, "--list", "--config", config};

    ScaleFigures figures;
    DropCaches();
    const RunResult idleRun = Run(idle);
    DropCaches();
    {
        const auto start = std::chrono::steady_clock::now();
        Run({"cp", "-a", source, base + "/cp/"});
        SyncAll();
        figures.cpSync =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    DropCaches();
    const RunResult first = Run(backup);
    figures.first = first.seconds;
    if (!QFile::exists(QString::fromStdString(base + "/d/Backup/data/tree/g0/f0/file0.txt")))
        std::fprintf(stderr, "the first backup did not make the copy\n");
    Run({"rsync", "-a", source, base + "/rsync/"});
    DropCaches();
    figures.rsync = Run({"rsync", "-a", source, base + "/rsync/"}).seconds;
    DropCaches();
    const RunResult nochange = Run(backup);
    figures.nochange = nochange.seconds;
    figures.firstGrowthMb = double(first.maxRssKb - idleRun.maxRssKb) / 1024.0;
    figures.nochangeGrowthMb = double(nochange.maxRssKb - idleRun.maxRssKb) / 1024.0;
    std::printf("%d files: first backup %.2f s (peak %ld KiB), cp -a && sync %.2f s; "
                "nothing changed %.2f s (peak %ld KiB), rsync -a %.2f s; idle %ld KiB\n",
                intFiles, figures.first, first.maxRssKb, figures.cpSync, figures.nochange,
                nochange.maxRssKb, figures.rsync, idleRun.maxRssKb);
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const int intFiles = argc > 1 ? std::atoi(argv[1]) : 1000000;
    g_bCanDrop = ::geteuid() == 0;
    if (!g_bCanDrop)
        std::printf("note: not root, caches are not dropped between commands\n");
    // VX_BENCH_PROGRAM measures another build of the program (a copy kept while this one
    // is rebuilt).
    const char* pszProgram = std::getenv("VX_BENCH_PROGRAM");
    const std::string program = pszProgram && *pszProgram ? pszProgram : VX_PROGRAM;
    char pattern[] = "bench-scale-XXXXXX";
    const char* pszBase = ::mkdtemp(pattern);
    if (!pszBase)
        return 1;
    const std::string base =
        QDir::current().absoluteFilePath(QString::fromLocal8Bit(pszBase)).toStdString();

    const ScaleFigures small = Measure(program, base + "/small", std::min(intFiles, SmallTree));
    QDir(QString::fromStdString(base + "/small")).removeRecursively();
    ScaleFigures large = small;
    if (intFiles > SmallTree) {
        large = Measure(program, base + "/large", intFiles);
    }
    QDir(QString::fromStdString(base)).removeRecursively();

    auto growth = [](const ScaleFigures& f) {
        return std::max(f.firstGrowthMb, f.nochangeGrowthMb);
    };
    std::printf("ratio scale-first-vs-cp-sync %.2f\n", large.first / large.cpSync);
    std::printf("ratio scale-nochange-vs-rsync %.2f\n", large.nochange / large.rsync);
    std::printf("info scale-first-peak-rss-growth-mb %.1f\n", large.firstGrowthMb);
    std::printf("info scale-nochange-peak-rss-growth-mb %.1f\n", large.nochangeGrowthMb);
    std::printf("info scale-peak-rss-growth-mb %.1f\n", growth(large));
    std::printf("info scale-peak-rss-growth-mb-at-%d %.1f\n", std::min(intFiles, SmallTree),
                growth(small));
    return 0;
}
