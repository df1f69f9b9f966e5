#include "app/cli/TimerUnits.h"

#include "app/cli/CliOutput.h"
#include "app/cli/CommandChannel.h"
#include "config/ConfigFile.h"
#include "platform/Platform.h"
#include "schedule/ScheduleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString TimerName = QStringLiteral("vaultrix-backup.timer");
const QString ServiceName = QStringLiteral("vaultrix-backup.service");
// The line in the service that tells which configuration file a rewrite must keep.
const QString ConfigMark = QStringLiteral("X-Vaultrix-Config=");

QString TimeOf(const QTime& tTime)
{
    return tTime.isValid() ? tTime.toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("00:01:00");
}

// One argument of ExecStart= (or an Environment= assignment), quoted by systemd's rules:
// double quotes, backslash escapes, "%" doubled so that no specifier is expanded, and in a
// command "$" doubled so that no variable is.
QString SystemdQuote(const QString& strArg, bool bCommand = true)
{
    QString strOut;
    for (const QChar ch : strArg) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('"'))
            strOut += QLatin1Char('\\');
        if (ch == QLatin1Char('%') || (bCommand && ch == QLatin1Char('$')))
            strOut += ch;
        strOut += ch;
    }
    return QLatin1Char('"') + strOut + QLatin1Char('"');
}

// systemctl --user, or the program VAULTRIX_SYSTEMCTL names in its place (a test's stand-in).
bool Systemctl(const QStringList& lstArgs, CliOutput* pOutput)
{
    QString strProgram = qEnvironmentVariable("VAULTRIX_SYSTEMCTL");
    if (strProgram.isEmpty())
        strProgram = QStringLiteral("systemctl");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(strProgram, QStringList{QStringLiteral("--user")} + lstArgs);
    const bool bOk = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    if (!bOk && pOutput) {
        QString strWhy = QString::fromLocal8Bit(process.readAll()).trimmed();
        if (strWhy.isEmpty())
            strWhy = process.errorString();
        pOutput->Err(VxText("cli.timer.systemctl")
                         .arg(lstArgs.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                              strWhy.replace(QLatin1Char('\n'), QLatin1Char(' '))));
    }
    return bOk;
}

bool WriteUnit(const QString& strPath, const QString& strText, CliOutput* pOutput)
{
    QDir().mkpath(QFileInfo(strPath).path());
    QSaveFile file(strPath);
    if (file.open(QIODevice::WriteOnly) && file.write(strText.toUtf8()) >= 0 && file.commit())
        return true;
    if (pOutput)
        pOutput->Err(VxText("cli.timer.write").arg(strPath));
    return false;
}

QString InstalledConfig()
{
    QFile file(TimerUnits::ServicePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString strLine = QString::fromUtf8(line).trimmed();
        if (strLine.startsWith(ConfigMark))
            return strLine.mid(ConfigMark.size());
    }
    return QString();
}

} // namespace

namespace TimerUnits {

QString UnitFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/systemd/user");
}

QString TimerPath()
{
    return UnitFolder() + QLatin1Char('/') + TimerName;
}

QString ServicePath()
{
    return UnitFolder() + QLatin1Char('/') + ServiceName;
}

bool Installed()
{
    return QFileInfo::exists(TimerPath());
}

QStringList CalendarLines(const ScheduleSettings& settings)
{
    const QString strTime = TimeOf(settings.ScheduleTime.isValid() ? settings.ScheduleTime
                                                                  : QTime(0, 1));
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    if (settings.Action != ScheduleAction::None) {
        switch (settings.ScheduleOption) {
        case ScheduleKind::Once:
            if (settings.SaveOnceDate.IsValid())
                return {settings.SaveOnceDate.date.toString(QStringLiteral("yyyy-MM-dd")) +
                        QLatin1Char(' ') + TimeOf(settings.SaveOnceDate.time)};
            break;
        case ScheduleKind::Weekly:
            return {QLatin1String(weekdays[qBound(1, settings.EveryWeekday, 7) - 1]) +
                    QStringLiteral(" *-*-* ") + strTime};
        case ScheduleKind::Monthly: {
            const int intDay = qBound(1, settings.EveryMonthDay, 31);
            // 31 is the last day of every month; a day a short month lacks falls on its
            // last day, as the window's schedule clamps it.
            if (intDay == 31)
                return {QStringLiteral("*-*~01 ") + strTime};
            QStringList lst{QStringLiteral("*-*-%1 ").arg(intDay, 2, 10, QLatin1Char('0')) +
                            strTime};
            if (intDay >= 29)
                lst << QStringLiteral("*-02~01 ") + strTime;
            return lst;
        }
        default:
            break;
        }
    }
    return {QStringLiteral("*-*-* ") + strTime};
}

QString TimerText(const ScheduleSettings& settings)
{
    QString strText = QStringLiteral("[Unit]\nDescription=") + VxText("cli.timer.description") +
                      QStringLiteral("\n\n[Timer]\n");
    for (const QString& strLine : CalendarLines(settings))
        strText += QStringLiteral("OnCalendar=") + strLine + QLatin1Char('\n');
    strText += QStringLiteral("Persistent=true\nUnit=") + ServiceName +
               QStringLiteral("\n\n[Install]\nWantedBy=timers.target\n");
    return strText;
}

QString ServiceText(const QString& strProgram, const QString& strConfig)
{
    QString strExec = SystemdQuote(strProgram) + QStringLiteral(" --scheduled");
    if (!strConfig.isEmpty())
        strExec += QStringLiteral(" --config ") + SystemdQuote(strConfig);
    QString strText = QStringLiteral("[Unit]\nDescription=") + VxText("cli.timer.description") +
                      QStringLiteral("\n\n[Service]\nType=oneshot\nExecStart=") + strExec +
                      QLatin1Char('\n');
    if (!strConfig.isEmpty())
        strText += ConfigMark + strConfig + QLatin1Char('\n');
    // A drive table of the user's own must hold for the timer's run too, or a letter could
    // lead the copies onto another disk.
    const QString strDrives = qEnvironmentVariable("VAULTRIX_DRIVES");
    if (!strDrives.isEmpty())
        strText += QStringLiteral("Environment=") +
                   SystemdQuote(QStringLiteral("VAULTRIX_DRIVES=") + strDrives, false) + QLatin1Char('\n');
    return strText;
}

ScheduleSettings ReadScheduleSettings(const QString& strConfigHostPath)
{
    // The loader writes its repairs; a copy takes them, so that the real file is only ever
    // written by the program that owns the catalogue.
    QTemporaryDir dir;
    const QString strCopy = dir.filePath(QStringLiteral("VxConfig.ini"));
    QFile::copy(strConfigHostPath, strCopy);
    ConfigFile copy(strCopy);
    ScheduleLoader loader(copy, QDateTime::currentDateTime());
    return loader.LoadSchedule().Settings;
}

int Install(const QString& strConfigHostPath, const QString& strConfigOption, CliOutput* pOutput,
            bool bEnable)
{
    const ScheduleSettings settings = ReadScheduleSettings(strConfigHostPath);
    const QString strProgram = QCoreApplication::applicationFilePath();
    // The file named outright (--config or VAULTRIX_CONFIG) is the one the timer must use.
    QString strConfig = strConfigOption;
    if (strConfig.isEmpty())
        strConfig = qEnvironmentVariable("VAULTRIX_CONFIG");
    if (!strConfig.isEmpty())
        strConfig = QFileInfo(strConfig).absoluteFilePath();
    if (!WriteUnit(ServicePath(), ServiceText(strProgram, strConfig), pOutput) ||
        !WriteUnit(TimerPath(), TimerText(settings), pOutput))
        return CliExit::Failed;
    if (bEnable) {
        if (!Systemctl({QStringLiteral("daemon-reload")}, pOutput) ||
            !Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), TimerName}, pOutput))
            return CliExit::Failed;
    }
    if (pOutput)
        pOutput->Err(VxText("cli.timer.installed")
                         .arg(TimerPath(), CalendarLines(settings).join(QStringLiteral("; "))));
    return CliExit::Done;
}

int Remove(CliOutput* pOutput)
{
    if (!Installed() && !QFileInfo::exists(ServicePath())) {
        if (pOutput)
            pOutput->Err(VxText("cli.timer.notinstalled"));
        return CliExit::Done;
    }
    bool bOk = Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), TimerName}, pOutput);
    QFile::remove(TimerPath());
    QFile::remove(ServicePath());
    bOk = Systemctl({QStringLiteral("daemon-reload")}, pOutput) && bOk;
    if (pOutput)
        pOutput->Err(VxText("cli.timer.removed"));
    return bOk ? CliExit::Done : CliExit::Failed;
}

void RewriteIfInstalled(const QString& strConfigHostPath)
{
    if (!Installed())
        return;
    // A timer installed for another configuration file keeps that file's schedule.
    const QString strInstalled = InstalledConfig();
    if (!strInstalled.isEmpty() && !SameConfigFile(strInstalled, strConfigHostPath))
        return;
    const ScheduleSettings settings = ReadScheduleSettings(strConfigHostPath);
    if (!WriteUnit(TimerPath(), TimerText(settings), nullptr))
        return;
    // The manager reads the new calendar on a reload; restarting the timer sets its next
    // elapse by it.
    if (Systemctl({QStringLiteral("daemon-reload")}, nullptr))
        Systemctl({QStringLiteral("restart"), TimerName}, nullptr);
}

} // namespace TimerUnits
