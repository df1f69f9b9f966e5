/*
 * Names the application and declares its command-line options on a QCommandLineParser. Two scans
 * read the raw argv before any Qt application exists: one finds a request answered on the terminal
 * alone, the other a windowless command. Both scans stop at "--", because the arguments after it
 * count as positional names.
 */
#include "app/CommandLine.h"

#include "app/Start.h"
#include "config/AppValues.h"
#include "platform/Platform.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

void NameApplication()
{
    QCoreApplication::setApplicationName(QLatin1String(AppTitle));
    QCoreApplication::setApplicationVersion(
        MakeAppVersion(VX_VERSION_MAJOR, VX_VERSION_MINOR, VX_VERSION_PATCH));
}

void SetUpCommandLine(QCommandLineParser& parser)
{
    // The description is a fixed text about the two environment variables, followed by the
    // translated exit-code text.
    parser.setApplicationDescription(
        QStringLiteral(
            "Vaultrix 備份工具：將檔案和資料夾備份至備份資料夾，可手動或依行程自動備份。\n"
            "\n"
            "VAULTRIX_CONFIG  設定檔的完整路徑（預設為使用者設定資料夾中的 Vaultrix/VxConfig.ini）\n"
            "VAULTRIX_DRIVES  磁碟機代號與資料夾的對應，例如 "
            "C=/;D=/mnt/backup;A=/media/stick:removable\n\n") +
        VxText("cli.exitcodes"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({CliOption::List, VxText("cli.opt.list")});
    parser.addOption({CliOption::Json, VxText("cli.opt.json")});
    parser.addOption({CliOption::Backup, VxText("cli.opt.backup")});
    parser.addOption({CliOption::BackupAll, VxText("cli.opt.backupall")});
    parser.addOption({CliOption::Restore, VxText("cli.opt.restore")});
    parser.addOption({CliOption::Yes, VxText("cli.opt.yes")});
    parser.addOption({CliOption::Config, VxText("cli.opt.config"), VxText("cli.opt.file")});
    parser.addOption({CliOption::InstallTimer, VxText("cli.opt.installtimer")});
    parser.addOption({CliOption::RemoveTimer, VxText("cli.opt.removetimer")});
    parser.addOption({CliOption::Scheduled, VxText("cli.opt.scheduled")});
    parser.addOption({CliOption::Versions, VxText("versions.opt.versions")});
    // --config and --at take a value named by translated text; --verify takes a value shown as
    // FOLDER.
    parser.addOption({CliOption::At, VxText("versions.opt.at"), VxText("versions.opt.time")});
    parser.addOption({CliOption::Verify, VxText("verify.opt"), QStringLiteral("FOLDER")});
    parser.addPositionalArgument(QStringLiteral("NAME"), VxText("cli.opt.names"),
                                 QStringLiteral("[NAME…]"));
}

bool AsksForTerminalAnswer(int argc, char* argv[])
{
    // Matches are exact only, so a combined short form such as -hv is not recognised here.
    static const char* const answers[] = {"-h", "--help", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        for (const char* strAnswer : answers)
            if (std::strcmp(argv[i], strAnswer) == 0)
                return true;
    }
    return false;
}

bool AsksForCommand(int argc, char* argv[])
{
    static const char* const commands[] = {"--list",          "--json",         "--backup",
                                           "--backup-all",    "--restore",      "--yes",
                                           "--install-timer", "--remove-timer", "--scheduled",
                                           "--versions",      "--at",           "--verify"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        for (const char* strCommand : commands) {
            // The option must be matched in full, either alone or followed by '=' and a value. So
            // "--backup=x" counts but "--backupdir" does not, and "--backup-all" matches its own
            // entry, not "--backup" (its ninth character is '-'). --config is absent from the
            // list, so on its own it never counts.
            const size_t n = std::strlen(strCommand);
            if (std::strncmp(argv[i], strCommand, n) == 0 &&
                (argv[i][n] == '\0' || argv[i][n] == '='))
                return true;
        }
    }
    return false;
}
