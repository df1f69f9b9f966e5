#pragma once

#include <QByteArray>

// What the file systems of backup sticks (exFAT, FAT) cannot do: carry extended
// attributes, take every name (the characters \ : * ? " < > |, control characters, and
// trailing dots and blanks are refused or dropped), tell names apart by letter case, hold
// files of any size. Copies ask here before they write, so that one refused name is stored
// under a substitute or reported, never the end of the whole copy.
//
// A test seam stands in for such a drive on any machine: the environment variable
// VAULTRIX_TEST_NARROW_DRIVES lists host folders with what the file system under each of
// them cannot do, "folder=flag,flag;folder=flag", flags "noxattr", "names", "nocase" and
// "max:<bytes>" (the largest file it holds).
namespace NarrowDrive {

struct Limits
{
    bool noXattr = false;      // takes no extended attributes
    bool refusedNames = false; // refuses the characters above and drops trailing dots and blanks
    bool ignoresCase = false;  // "Readme" and "README" are one file
    qint64 maxFileSize = 0;    // the largest file it holds; 0 when only the disk's room limits it

    bool IsNarrow() const { return noXattr || refusedNames || ignoresCase || maxFileSize > 0; }
};

// What the file system holding the open file or folder fd cannot do, from its type and the
// test seam. Letter case is told from the type alone where the type decides it (FAT,
// exFAT); a copy also probes it.
Limits LimitsOf(int fd);
// The same for a host path (the nearest existing folder decides); no limits when nothing
// of it exists.
Limits LimitsOfPath(const QByteArray& hostPath);
// What the test seam says about the host path, nothing when it says nothing. Costs no call
// to the system when the seam is not in use.
bool TestLimits(const QByteArray& hostPath, Limits* pLimits);

// True when a name holds a character these drives refuse or ends in a dot or a blank.
bool NeedsSubstitute(const QByteArray& name);
// The name as such a drive stores it: each refused character, and each dot or blank of a
// trailing run, replaced by its private-use counterpart U+F000 + the character's code (the
// convention other tools that write such drives follow). Reversible by Original.
QByteArray Substitute(const QByteArray& name);
// The name a substitute stands for; the name itself when it holds no substitute.
QByteArray Original(const QByteArray& name);
// The name with letter case folded, for telling which names such a drive takes as one.
QByteArray FoldCase(const QByteArray& name);

} // namespace NarrowDrive
