#include "app/AutoAnswerPrompter.h"
#include "app/CommandLine.h"
#include "app/ProgramFont.h"
#include "app/SessionEnd.h"
#include "app/Start.h"
#include "app/frmLogo.h"
#include "app/frmMain.h"
#include "app/cli/CliMain.h"
#include "app/cli/CommandChannel.h"
#include "config/AppValues.h"
#include "config/ConfigFile.h"
#include "platform/Clock.h"
#include "platform/DesktopPlatform.h"
#include "platform/MessageBoxPrompter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdlib>
#include <memory>

int main(int argc, char* argv[])
{
    if (AsksForTerminalAnswer(argc, argv)) {
        QCoreApplication app(argc, argv);
        NameApplication();
        QCommandLineParser parser;
        SetUpCommandLine(parser);
        parser.process(app);
        return 0;
    }
    // Commands of the command line run without the window and without a display.
    if (AsksForCommand(argc, argv))
        return RunCommandLine(argc, argv);

    QApplication app(argc, argv);
    // Dates, numbers and file type names (QMimeDatabase follows the default locale) read in
    // Traditional Chinese like every other text, whatever language the session speaks.
    QLocale::setDefault(
        QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    NameApplication();
    QApplication::setApplicationDisplayName(QString());
    // Ties the windows to vaultrix.desktop, for the icon and the name a Wayland desktop shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("vaultrix"));
    {
        // The window system's own options are gone from the arguments by now; anything left
        // that the program does not know ends it with the usual message.
        QCommandLineParser parser;
        SetUpCommandLine(parser);
        parser.process(app);
        // The window on another configuration file, as VAULTRIX_CONFIG names it.
        if (parser.isSet(CliOption::Config))
            qputenv("VAULTRIX_CONFIG",
                    QFileInfo(parser.value(CliOption::Config)).absoluteFilePath().toUtf8());
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(ProgramFont(9));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/vaultrix.png")));
    // Every text of the program is Traditional Chinese; the standard buttons of message
    // boxes, the progress dialog and the file chooser should read the same.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_TW"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // The main window ends the program itself, also while it sits hidden in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    DesktopPlatform platform;
    std::unique_ptr<Prompter> prompter;
    if (qEnvironmentVariableIntValue("VAULTRIX_AUTOANSWER") == 1)
        prompter = std::make_unique<AutoAnswerPrompter>();
    else
        prompter = std::make_unique<MessageBoxPrompter>();
    SystemClock clock;

    FillAppValues(App(), platform, QFileInfo(QCoreApplication::applicationFilePath()).path());

    // A logout or a termination signal closes the window as the exit command does, so the
    // catalogue and the settings are saved then too. Before the window has loaded there is
    // nothing to save, and the process simply ends.
    frmMain* pMainWindow = nullptr;
    SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &SessionEnd::EndRequested, &app, [&pMainWindow] {
        if (pMainWindow)
            pMainWindow->ExitProgram();
        else
            std::exit(0);
    });

    frmLogo splash(App().AppVersion);
    splash.show();
    clock.Pause(1);

    ConfigFile config(App().ConfigHostPath);
    // A configuration that cannot be saved is said at once, and at every failed save,
    // rather than found lost after the exit.
    config.SetPrompter(prompter.get());
    config.CheckWritable();
    frmMain mainWindow(platform, *prompter, clock, config);
    QObject::connect(&mainWindow, &frmMain::ProgramEnds, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!mainWindow.Form_Load(&splash))
        return 0;
    pMainWindow = &mainWindow;
    // From here on a command from the terminal is run by this program, on its catalogue.
    CommandServer commands(platform, clock, config, mainWindow.lstHiddenList(), mainWindow.View(),
                           App().ConfigHostPath,
                           [] { return QApplication::activeModalWidget() != nullptr; });
    commands.Listen();
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow,
                     [&mainWindow](QSessionManager&) { mainWindow.ExitProgram(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &mainWindow,
                     [&mainWindow] { mainWindow.Form_Unload(); });
    return app.exec();
}
