#include "app/cli/CliMain.h"

#include "app/CommandLine.h"
#include "app/Start.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CliPlatform.h"
#include "app/cli/CliPrompter.h"
#include "app/cli/CliRequest.h"
#include "app/cli/CliSession.h"
#include "app/cli/CliVerify.h"
#include "app/cli/CliView.h"
#include "app/cli/CommandChannel.h"
#include "app/cli/TimerUnits.h"
#include "config/AppValues.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The terminal: results on standard output, messages and the question on standard error,
// the answer from standard input.
class TerminalOutput : public CliOutput
{
public:
    void Out(const QString& strLine) override { Write(stdout, strLine); }
    void Err(const QString& strLine) override { Write(stderr, strLine); }
    bool CanAsk() const override { return isatty(STDIN_FILENO) == 1; }
    bool Ask(const QString& strQuestion) override
    {
        if (!CanAsk())
            return false;
        const QByteArray prompt = (strQuestion + QLatin1Char(' ') + VxText("cli.ask.yes") +
                                   QLatin1Char(' '))
                                      .toUtf8();
        std::fputs(prompt.constData(), stderr);
        std::fflush(stderr);
        std::string strAnswer;
        int ch;
        while ((ch = std::fgetc(stdin)) != EOF && ch != '\n')
            strAnswer += char(ch);
        const QString strReply = QString::fromUtf8(strAnswer.c_str()).trimmed().toLower();
        return strReply == QLatin1String("y") || strReply == QLatin1String("yes") ||
               strReply == QStringLiteral("是");
    }

private:
    static void Write(FILE* pFile, const QString& strLine)
    {
        std::fputs((strLine + QLatin1Char('\n')).toUtf8().constData(), pFile);
        std::fflush(pFile);
    }
};

// An unreadable configuration file is refused before anything is done; a missing one is
// an empty catalogue, as for the window.
bool ConfigReadable(const QString& strPath)
{
    const QFileInfo info(strPath);
    if (!info.exists())
        return true;
    if (info.isDir())
        return false;
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly);
}

int RunOnOwnCatalogue(const CliRequest& request, CliOutput& output)
{
    CliPlatform platform;
    WindowlessClock clock;
    CliPrompter prompter(output);
    ConfigFile config(App().ConfigHostPath);
    config.SetPrompter(&prompter);
    // Reading the settings repairs them in the file, as the window's load does; a listing
    // (of entries or of versions) needs none of them and leaves the file as it is.
    const bool bListing =
        request.action == CliRequest::List || request.action == CliRequest::Versions;
    const Settings settings = bListing ? Settings{} : config.ReadSettings();
    platform.ShellFileOperationFlags =
        settings.Recycle == 1 ? FOF_NOCONFIRMATION : FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
    Catalogue catalogue;
    config.LoadCatalogue(catalogue);
    CliView view(catalogue, settings, config.LoadBackupDirs());
    CliSession session(platform, clock, catalogue, config, view, output);
    int intExit = session.Run(request);
    if (session.Changed()) {
        // What the commands changed reaches the file as the window's exit writes it.
        const int intComplaints = prompter.Complaints();
        config.SaveBackupData(catalogue, view.BackupDirItems());
        if (prompter.Complaints() > intComplaints) {
            output.Err(VxText("cli.failed.save"));
            if (intExit == CliExit::Done)
                intExit = CliExit::Failed;
        }
    }
    return intExit;
}

} // namespace

int RunCommandLine(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    NameApplication();
    TerminalOutput output;
    const CliRequest request = ReadCliRequest(QCoreApplication::arguments().mid(1));
    if (!request.error.isEmpty()) {
        output.Err(request.error);
        return CliExit::Usage;
    }
    if (!request.configFile.isEmpty())
        qputenv("VAULTRIX_CONFIG", QFileInfo(request.configFile).absoluteFilePath().toUtf8());

    {
        const Platform platform;
        FillAppValues(App(), platform, QFileInfo(QCoreApplication::applicationFilePath()).path());
    }
    const QString strConfig = App().ConfigHostPath;
    if (!ConfigReadable(strConfig)) {
        output.Err(VxText("cli.error.config").arg(strConfig));
        return CliExit::Usage;
    }

    switch (request.action) {
    case CliRequest::InstallTimer:
        return TimerUnits::Install(strConfig, request.configFile, &output);
    case CliRequest::RemoveTimer:
        return TimerUnits::Remove(&output);
    case CliRequest::Verify:
        return RunVerify(request.verifyFolder, output);
    default:
        break;
    }

    // The catalogue has one owner at a time: this process, or the program that holds it.
    SingleInstance instance;
    if (!instance.TryLock())
        return HandToRunningProgram(request, strConfig, output);
    return RunOnOwnCatalogue(request, output);
}
