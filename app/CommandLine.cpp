#include "app/CommandLine.h"

#include "app/Start.h"
#include "config/AppValues.h"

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
    parser.setApplicationDescription(QStringLiteral(
        "Vaultrix 備份工具：將檔案和資料夾備份至備份資料夾，可手動或依行程自動備份。\n"
        "\n"
        "VAULTRIX_CONFIG  設定檔的完整路徑（預設為使用者設定資料夾中的 Vaultrix/VxConfig.ini）\n"
        "VAULTRIX_DRIVES  磁碟機代號與資料夾的對應，例如 "
        "C=/;D=/mnt/backup;A=/media/stick:removable"));
    parser.addHelpOption();
    parser.addVersionOption();
}

bool AsksForTerminalAnswer(int argc, char* argv[])
{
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
