/*
 * Text rules for drive-letter paths with backslashes: the first folder level and parent of a path,
 * its last part, case-insensitive comparison, trailing backslashes and space trimming, and a
 * strict containment test. Every function works on the text alone and never looks at the disk.
 * IsInsideFolder first passes both paths through PlainPath, which strips trailing backslashes and
 * rejects any "." or ".." part, so D:\Data\..\Other never counts as inside D:\Data.
 */
#include "engine/PathFunctions.h"

#include <QStringList>

namespace {

// 1-based position of the first backslash at or after intFrom (1-based); 0 when none.
int BackslashFrom(const QString& strText, int intFrom)
{
    // QString::indexOf counts from 0, so the 1-based start is lowered by one and the found index
    // raised by one; -1 (none found) becomes 0.
    const int intAt = strText.indexOf(QLatin1Char('\\'), intFrom - 1);
    return intAt < 0 ? 0 : intAt + 1;
}

} // namespace

QString ExtractFirstDirPath(const QString& strPathName)
{
    const QString& p = strPathName;
    const int intLen = p.size();
    if (intLen < 2)
        return QString();
    if (intLen == 2)
        return p.endsWith(QLatin1Char(':')) ? p + QLatin1Char('\\') : QString();
    if (intLen == 3) {
        if (p.at(1) == QLatin1Char(':') && p.endsWith(QLatin1Char('\\')))
            return p;
        return QString();
    }
    // A backslash at position 5 or later means a folder below the root, ended by the first
    // backslash from position 4: D:\Data\Sub\x finds the one at 8 and keeps D:\Data.
    if (BackslashFrom(p, 5) > 0)
        return p.left(BackslashFrom(p, 4) - 1);
    const int intFirst = BackslashFrom(p, 1);
    if (intFirst == 0)
        return QString();
    QString strPrefix = p.left(intFirst - 1);
    if (strPrefix.size() <= 3 && !strPrefix.endsWith(QLatin1Char('\\')))
        strPrefix += QLatin1Char('\\');
    return strPrefix;
}

QString ParentFolder(const QString& strPath)
{
    const QString& p = strPath;
    if (p.size() == 2 && p.endsWith(QLatin1Char(':')))
        return p + QLatin1Char('\\');
    if (p.size() == 3 && p.endsWith(QLatin1Char('\\')))
        return p;
    if (p.size() < 4)
        return QString();
    const int intLast = p.lastIndexOf(QLatin1Char('\\'));
    if (intLast < 0)
        return QString();
    QString strParent = p.left(intLast);
    // A parent of up to 3 characters counts only when the path has a colon at position 2: D:\Data
    // gives D: and then D:\, any other short parent gives "".
    if (strParent.size() <= 3) {
        if (p.at(1) != QLatin1Char(':'))
            return QString();
        if (!strParent.endsWith(QLatin1Char('\\')))
            strParent += QLatin1Char('\\');
    }
    return strParent;
}

QString LastPathPart(const QString& strPath)
{
    if (strPath.size() < 4)
        return QString();
    const int intLast = strPath.lastIndexOf(QLatin1Char('\\'));
    if (intLast < 0)
        return QString();
    return strPath.mid(intLast + 1);
}

bool SamePath(const QString& strA, const QString& strB)
{
    return QString::compare(strA, strB, Qt::CaseInsensitive) == 0;
}

QString WithBackslash(const QString& strPath)
{
    return strPath.endsWith(QLatin1Char('\\')) ? strPath : strPath + QLatin1Char('\\');
}

QString TrimSpaces(const QString& strText)
{
    int intStart = 0;
    int intEnd = strText.size();
    while (intStart < intEnd && strText.at(intStart) == QLatin1Char(' '))
        ++intStart;
    while (intEnd > intStart && strText.at(intEnd - 1) == QLatin1Char(' '))
        --intEnd;
    return strText.mid(intStart, intEnd - intStart);
}

namespace {

// The path without trailing backslashes (a drive root keeps its one), or "" when a part
// of it is "." or "..".
QString PlainPath(const QString& strPath)
{
    QString strPlain = strPath;
    while (strPlain.size() > 3 && strPlain.endsWith(QLatin1Char('\\')))
        strPlain.chop(1);
    for (const QString& strPart : strPlain.split(QLatin1Char('\\'))) {
        const QString strTrimmed = TrimSpaces(strPart);
        if (strTrimmed == QLatin1String(".") || strTrimmed == QLatin1String(".."))
            return QString();
    }
    return strPlain;
}

} // namespace

bool IsInsideFolder(const QString& strPath, const QString& strFolder)
{
    const QString strInner = PlainPath(strPath);
    const QString strOuter = PlainPath(strFolder);
    if (strInner.isEmpty() || strOuter.size() < 3 || strOuter.at(1) != QLatin1Char(':'))
        return false;
    const QString strPrefix = WithBackslash(strOuter);
    return strInner.size() > strPrefix.size() &&
           strInner.startsWith(strPrefix, Qt::CaseInsensitive) &&
           !strInner.endsWith(QLatin1Char('\\'));
}
