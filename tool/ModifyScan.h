#pragma once

#include <QString>
#include <QtGlobal>

// What the tool does to each item it reaches (the index of the chosen operation).
enum ToolOperation {
    RemoveReadOnly = 0,
    SetReadOnly = 1,
    SetAllAttributes = 2,
    ChangeExtension = 3
};

// What a folder operation covers (the index of the chosen coverage).
enum ApplyTo { FilesOnly = 0, FoldersOnly = 1, FilesAndFolders = 2 };

// The record handed down one folder walk; the walk writes its counters into it.
struct ModifyScan
{
    bool Recurse = true;
    QString CurrentFolder;
    QString TypePattern;
    QString NewTypePattern;
    bool DoFiles = false;
    bool DoFolders = false;
    qint32 AttrTarget = 0;
    qint32 AttrValue = 0;
    qint32 FilesMatched = 0;
    qint32 FilesChanged = 0;
    qint32 SubfolderCount = 0;
    qint32 FoldersChanged = 0;
    qint32 Operation = RemoveReadOnly;
};
