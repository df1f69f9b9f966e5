/*
 * Checks and rewrites the tool's type texts. One character rule, IsTypeCharacter, underlies the
 * key check, the pasted-text check and CheckType. The two box checks share CheckType with
 * different star settings. The name helpers split a name at its last dot and treat a leading dot
 * as part of the name. NewTypePath builds a renamed path from them.
 */
#include "tool/TypeText.h"

#include "engine/EngineMessages.h"
#include "engine/PathFunctions.h"
#include "platform/Prompter.h"

namespace {

// Only ASCII digits, ASCII letters and the listed punctuation pass. Space, "/", "\", ":" and every
// non-ASCII character fail.
bool IsTypeCharacter(QChar ch)
{
    const ushort c = ch.unicode();
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '^':
    case '_':
    case '{':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

// The checks both boxes share; bStarAllowedAsAll lets ".*" through as "every type".
bool CheckType(Prompter& prompter, const QString& strType, bool bStarRefused,
               bool bStarAllowedAsAll, int& intErrorPosition)
{
    // An empty box is not an error here, so no message and no position.
    if (strType.isEmpty())
        return true;
    if (strType.at(0) != QLatin1Char('.')) {
        intErrorPosition = 0;
        SayRes(prompter, 494, Msg::Critical);
        return false;
    }
    // Any dot after the first fails: ".tar.gz" is refused at position 4.
    const qsizetype intDot = strType.indexOf(QLatin1Char('.'), 1);
    if (intDot > 0) {
        intErrorPosition = int(intDot);
        SayRes(prompter, 495, Msg::Critical);
        return false;
    }
    const qsizetype intStar = strType.indexOf(QLatin1Char('*'), 1);
    // Example: ".t*" is refused at 2 whenever stars are refused. ".*" (size 2) passes only with
    // bStarAllowedAsAll, so ValidTypeTo for ChangeExtension refuses it as well.
    if (bStarRefused && intStar > 0 && !(bStarAllowedAsAll && strType.size() == 2)) {
        intErrorPosition = int(intStar);
        SayRes(prompter, 495, Msg::Critical);
        return false;
    }
    // Text that arrived without keys (pasted, dropped) meets the rule typed text meets:
    // a "/" or "\" in a new type would move files into other folders.
    for (qsizetype i = 0; i < strType.size(); ++i) {
        if (!IsTypeCharacter(strType.at(i))) {
            intErrorPosition = int(i);
            SayRes(prompter, 496, Msg::Critical);
            return false;
        }
    }
    return true;
}

// Example: "a.b.txt" gives 3. ".bashrc" gives -1, as its only dot is at 0, and "noext" gives -1.
qsizetype NameDot(const QString& strName)
{
    const qsizetype intDot = strName.lastIndexOf(QLatin1Char('.'));
    return intDot > 0 ? intDot : -1;
}

} // namespace

QString ValidAllType(const QString& strType)
{
    // Example: "  txt " becomes "txt", then ".txt". A blank box becomes ".", which as a new type
    // means no extension.
    QString strResult = TrimSpaces(strType);
    if (!strResult.startsWith(QLatin1Char('.')))
        strResult.prepend(QLatin1Char('.'));
    return TrimSpaces(strResult);
}

bool ValidChar(int intKeyAscii)
{
    // The ASCII codes of Ctrl+C (3), Backspace (8), Enter (13), Ctrl+V (22), Ctrl+X (24) and Esc
    // (27).
    switch (intKeyAscii) {
    case 3:
    case 8:
    case 13:
    case 22:
    case 24:
    case 27:
        return true;
    default:
        break;
    }
    // Other control codes, DEL (127) and anything past ASCII are refused before the character
    // table is asked.
    if (intKeyAscii < 32 || intKeyAscii > 126)
        return false;
    return IsTypeCharacter(QChar(ushort(intKeyAscii)));
}

bool ValidTypeChars(const QString& strType)
{
    for (const QChar ch : strType) {
        if (!IsTypeCharacter(ch))
            return false;
    }
    return true;
}

bool ValidTypeFm(Prompter& prompter, const QString& strType, int& intErrorPosition)
{
    return CheckType(prompter, strType, true, true, intErrorPosition);
}

bool ValidTypeTo(Prompter& prompter, const QString& strType, int intCurrentOperation,
                 int& intErrorPosition)
{
    // Only ChangeExtension (3) refuses a star in the new type. For the attribute operations the
    // new type is a copy of the old one, so ".*" there passes.
    return CheckType(prompter, strType, intCurrentOperation == 3, false, intErrorPosition);
}

QString GetExtension(const QString& strText)
{
    const qsizetype intDot = strText.lastIndexOf(QLatin1Char('.'));
    // Example: "a.b.txt" gives "txt". "." gives "", which NewTypeName reads as no extension.
    return intDot < 0 ? QString() : strText.mid(intDot + 1);
}

QString TrimExtension(const QString& strText)
{
    const qsizetype intDot = strText.lastIndexOf(QLatin1Char('.'));
    return intDot < 0 ? strText : strText.left(intDot);
}

QString NameExtension(const QString& strName)
{
    const qsizetype intDot = NameDot(strName);
    return intDot < 0 ? QString() : strName.mid(intDot + 1);
}

QString NameWithoutExtension(const QString& strName)
{
    const qsizetype intDot = NameDot(strName);
    return intDot < 0 ? strName : strName.left(intDot);
}

QString AddBackslash(const QString& strPath)
{
    return strPath.endsWith(QLatin1Char('\\')) ? strPath : strPath + QLatin1Char('\\');
}

QString NewTypeName(const QString& strName, const QString& strTypeTo)
{
    // "." as the new type means no extension: the name loses its dot too, as a name
    // ending in a dot is no name a desktop user would choose.
    const QString strExtension = GetExtension(strTypeTo);
    const QString strBase = NameWithoutExtension(strName);
    // Example: "report.doc" with ".txt" gives "report.txt", and with "." gives "report". ".bashrc"
    // with ".txt" gives ".bashrc.txt", since its leading dot starts no extension.
    return strExtension.isEmpty() ? strBase : strBase + QLatin1Char('.') + strExtension;
}

QString NewTypePath(const QString& strSourcePath, const QString& strTypeTo)
{
    // Only "\" separates folders, as the path is in DOS form. Example: "C:\Data\a.doc" with ".txt"
    // gives "C:\Data\a.txt".
    const qsizetype intSlash = strSourcePath.lastIndexOf(QLatin1Char('\\'));
    const QString strFolder = intSlash < 0 ? QString() : strSourcePath.left(intSlash + 1);
    return AddBackslash(strFolder) + NewTypeName(strSourcePath.mid(intSlash + 1), strTypeTo);
}

bool UsableNewType(const QString& strType)
{
    // The checks CheckType makes on a ChangeExtension new type, but without a message: "." passes,
    // ".*" and ".tar.gz" do not.
    return strType.startsWith(QLatin1Char('.')) && strType.indexOf(QLatin1Char('.'), 1) < 0 &&
           !strType.contains(QLatin1Char('*')) && ValidTypeChars(strType);
}
