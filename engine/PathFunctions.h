#pragma once

#include <QString>

// The path functions every engine procedure shares. Positions in the comments count from
// 1, as the drive-letter rules read them: the letter at 1, the colon at 2, the backslash
// at 3.

// The first folder level of a path: D:\Data\Sub\x gives D:\Data, D:\Data gives D:\.
QString ExtractFirstDirPath(const QString& strPathName);
// The folder that holds a path: D:\Data gives D:\, D:\ stays D:\; "" when there is none.
QString ParentFolder(const QString& strPath);
// The text after the last backslash; "" for a path shorter than 4 characters.
QString LastPathPart(const QString& strPath);

// Case-insensitive equality, the only way the program compares paths and names.
bool SamePath(const QString& strA, const QString& strB);
// A path with its backslash added when it lacks one.
QString WithBackslash(const QString& strPath);
// Removes blanks from both ends: spaces only, as typed paths and their parts are trimmed.
QString TrimSpaces(const QString& strText);

// True when strPath lies strictly below strFolder (never the folder itself), ignoring
// case; a trailing backslash on either is allowed. A "." or ".." part in either never
// passes, since it could lead the path out of the folder it names.
bool IsInsideFolder(const QString& strPath, const QString& strFolder);
