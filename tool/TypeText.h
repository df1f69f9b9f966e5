#pragma once

#include <QString>

class Prompter;

// The type texts of the tool: ".txt", ".*" (every type) and "." (no extension), and the
// checks of what the user may type into the type boxes.

// A "." in front when the text lacks one, then trimmed of blanks.
QString ValidAllType(const QString& strType);

// Whether a typed character may go into a type box (its code as a key gives it); control
// keys for copy, paste, cut, backspace, Enter and Esc pass.
bool ValidChar(int intKeyAscii);
// True when every character of a text would pass ValidChar: pasted or dropped text has to
// meet the same rule as typed text.
bool ValidTypeChars(const QString& strType);

// The checks made when a type box is left and before a drop. Refusing shows message 494 or
// 495 (496 for a character no type may hold) and sets intErrorPosition to the character to
// select. "" is accepted.
bool ValidTypeFm(Prompter& prompter, const QString& strType, int& intErrorPosition);
bool ValidTypeTo(Prompter& prompter, const QString& strType, int intCurrentOperation,
                 int& intErrorPosition);

// The text after its last "." ("" when it has none), and the text before it (the whole
// text when it has none).
QString GetExtension(const QString& strText);
QString TrimExtension(const QString& strText);
// The same for a file's name, where the "." that starts a name (a dotfile such as .bashrc)
// belongs to the name and starts no extension.
QString NameExtension(const QString& strName);
QString NameWithoutExtension(const QString& strName);
// path + "\" unless it ends in one.
QString AddBackslash(const QString& strPath);
// The path strSourcePath would have with the type strTypeTo: the same folder, the same name
// before its extension, the new extension (none for ".").
QString NewTypePath(const QString& strSourcePath, const QString& strTypeTo);
// A name with its extension replaced.
QString NewTypeName(const QString& strName, const QString& strTypeTo);
// True when strType can be given to files as their new type: no folder separators, no
// wildcard, nothing ValidChar refuses.
bool UsableNewType(const QString& strType);
