/*
 * Builds a child environment whose home, runtime, configuration and state folders lie under a
 * given folder, with no display and an unusable session bus, and runs a program in it with given
 * input, collecting its exit code and both outputs.
 */
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>

QProcessEnvironment WindowlessEnvironment(const QString& strHome)
{
    const QString strRuntime = strHome + QStringLiteral("/run");
    QDir().mkpath(strRuntime);
    // Owner-only access, the mode an XDG runtime folder must have.
    QFile::setPermissions(strRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), strRuntime);
    env.insert(QStringLiteral("HOME"), strHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), strHome + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), strHome + QStringLiteral("/state"));
    // Points the bus at a path under strHome that nothing here creates, so no session bus is
    // reached.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + strHome + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

ProgramResult RunProgram(const QString& strProgram, const QProcessEnvironment& env,
                         const QStringList& lstArgs, const QByteArray& input)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(strProgram, lstArgs);
    // A program that fails to start yields the default result: code -1 and empty outputs.
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Closing stdin gives the child end-of-file, so it does not wait for more input.
    process.closeWriteChannel();
    // A run over 120000 ms is killed; any abnormal exit is reported below as -1.
    if (!process.waitForFinished(120000))
        process.kill();
    ProgramResult result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
