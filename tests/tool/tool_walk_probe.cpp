// Walks one folder with "set read-only, files and folders" and prints the four counters:
// the mount test runs it inside a namespace where it has mounted a folder into the tree.
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tool/ModifyEngine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Platform platform;
    ScriptedPrompter prompter;
    ModifyEngine engine(platform, prompter);
    engine.CurrentOperation = SetReadOnly;
    engine.CurrentApplyTo = FilesAndFolders;
    engine.SearchAndSet(QString::fromUtf8(argv[1]), QStringLiteral(".*"),
                        QStringLiteral(".*"));
    std::printf("%d %d %d %d\n", engine.TotalFilesMatched, engine.TotalFilesChanged,
                engine.TotalSubfolders, engine.TotalFoldersChanged);
    // The folders passed over, one a line, as the result panel lists them.
    for (const QString& strPath : engine.SkippedMounts())
        std::printf("%s\n", strPath.toUtf8().constData());
    std::printf("%s\n", engine.SkippedMountText().toUtf8().constData());
    return 0;
}
