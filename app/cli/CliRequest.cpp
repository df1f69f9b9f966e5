/*
 * Reads the arguments with the program's shared parser into one CliRequest and checks that they
 * form exactly one valid command. Arguments turns a request back into arguments for the command
 * channel. ReadCliRequest first sets the action from the command options present and copies the
 * modifiers. It then tests the combinations in a fixed order, so that only the first broken rule
 * becomes the error text.
 */
#include "app/cli/CliRequest.h"

#include "app/CommandLine.h"
#include "platform/Platform.h"

#include <QCommandLineParser>

bool CliRequest::NeedsCatalogue() const
{
    return action == List || action == Backup || action == BackupAll || action == Restore ||
           action == Scheduled || action == Versions;
}

// The command option comes first, then the modifiers, then the names after "--", so a name that
// begins with a dash is not read as an option.
QStringList CliRequest::Arguments() const
{
    QStringList lst;
    switch (action) {
    case List:
        lst << QStringLiteral("--list");
        break;
    case Backup:
        lst << QStringLiteral("--backup");
        break;
    case BackupAll:
        lst << QStringLiteral("--backup-all");
        break;
    case Restore:
        lst << QStringLiteral("--restore");
        break;
    case InstallTimer:
        lst << QStringLiteral("--install-timer");
        break;
    case RemoveTimer:
        lst << QStringLiteral("--remove-timer");
        break;
    case Scheduled:
        lst << QStringLiteral("--scheduled");
        break;
    case Versions:
        lst << QStringLiteral("--versions");
        break;
    case Verify:
        lst << QStringLiteral("--verify") << verifyFolder;
        break;
    case None:
        break;
    }
    // The time uses the same format ReadCliRequest parses --at with, so the receiving side reads
    // back the same moment.
    if (at.isValid())
        lst << QStringLiteral("--at") << at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (json)
        lst << QStringLiteral("--json");
    if (yes)
        lst << QStringLiteral("--yes");
    if (!names.isEmpty())
        lst << QStringLiteral("--") << names;
    return lst;
}

CliRequest ReadCliRequest(const QStringList& lstArguments)
{
    CliRequest request;
    QCommandLineParser parser;
    SetUpCommandLine(parser);
    // A program name is put in front because the parser treats the first element as that name and
    // would otherwise lose the first real argument.
    if (!parser.parse(QStringList{QStringLiteral("vaultrix")} + lstArguments)) {
        request.error = parser.errorText();
        return request;
    }
    // Each command option paired with its action. Every option that is set is counted, and the
    // last one found holds the action until the count is checked below.
    const struct
    {
        const QString& name;
        CliRequest::Action action;
    } commands[] = {{CliOption::List, CliRequest::List},
                    {CliOption::Backup, CliRequest::Backup},
                    {CliOption::BackupAll, CliRequest::BackupAll},
                    {CliOption::Restore, CliRequest::Restore},
                    {CliOption::InstallTimer, CliRequest::InstallTimer},
                    {CliOption::RemoveTimer, CliRequest::RemoveTimer},
                    {CliOption::Scheduled, CliRequest::Scheduled},
                    {CliOption::Versions, CliRequest::Versions},
                    {CliOption::Verify, CliRequest::Verify}};
    int intCommands = 0;
    for (const auto& command : commands) {
        if (parser.isSet(command.name)) {
            request.action = command.action;
            ++intCommands;
        }
    }
    request.names = parser.positionalArguments();
    request.json = parser.isSet(CliOption::Json);
    request.yes = parser.isSet(CliOption::Yes);
    request.configFile = parser.value(CliOption::Config);
    const bool bAt = parser.isSet(CliOption::At);
    // An --at that does not match the format leaves at invalid. That is reported below only when
    // the action is Restore, because the atonly check comes first.
    if (bAt)
        request.at = QDateTime::fromString(parser.value(CliOption::At).trimmed(),
                                           QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    request.verifyFolder = parser.value(CliOption::Verify);
    // No command and several commands are refused alike, and the action is reset to None so no
    // caller acts on a half-read request.
    if (intCommands != 1) {
        request.action = CliRequest::None;
        request.error = VxText("cli.error.onecommand");
    } else if ((request.action == CliRequest::Backup || request.action == CliRequest::Restore) &&
               request.names.isEmpty()) {
        request.error = VxText("cli.error.names")
                            .arg(request.action == CliRequest::Backup ? QStringLiteral("--backup")
                                                                      : QStringLiteral("--restore"));
    } else if (request.action == CliRequest::Versions && request.names.size() != 1) {
        request.error = VxText("versions.error.onename");
    } else if (bAt && request.action != CliRequest::Restore) {
        request.error = VxText("versions.error.atonly");
    } else if (bAt && !request.at.isValid()) {
        request.error = VxText("versions.error.time").arg(parser.value(CliOption::At));
    } else if (request.action != CliRequest::Backup && request.action != CliRequest::Restore &&
               request.action != CliRequest::Versions && !request.names.isEmpty()) {
        // Arguments().value(0) gives the command's own option, e.g. "--list", for the message.
        request.error = VxText("cli.error.nonames").arg(request.Arguments().value(0));
    } else if (request.json && request.action != CliRequest::List &&
               request.action != CliRequest::Versions) {
        request.error = VxText("cli.error.jsononly");
    } else if (request.yes && request.action != CliRequest::Restore) {
        request.error = VxText("cli.error.yesonly");
    } else if (request.action == CliRequest::Verify && request.verifyFolder.isEmpty()) {
        request.error = VxText("verify.cli.usage");
    } else if (parser.isSet(CliOption::Config) && request.configFile.isEmpty()) {
        request.error = VxText("cli.error.config").arg(QString());
    }
    return request;
}
