#include "display/CompressPath.h"

#include <QList>

namespace {

// Blanks only, as the program has always trimmed names; tabs are part of a name.
QString TrimBlanks(const QString& strText)
{
    qsizetype intStart = 0;
    qsizetype intEnd = strText.size();
    while (intStart < intEnd && strText.at(intStart) == QLatin1Char(' '))
        ++intStart;
    while (intEnd > intStart && strText.at(intEnd - 1) == QLatin1Char(' '))
        --intEnd;
    return strText.mid(intStart, intEnd - intStart);
}

} // namespace

QString CompressPath(const QString& strPath)
{
    const QChar chSep = QLatin1Char('\\');
    // The search starts at the second character, so a leading backslash is passed over.
    QList<qsizetype> lstSlashes;
    for (qsizetype i = 1; i < strPath.size(); ++i) {
        if (strPath.at(i) == chSep)
            lstSlashes.append(i);
    }
    if (lstSlashes.isEmpty())
        return strPath;

    const qsizetype intLast = lstSlashes.size() - 1;
    const QString strName = TrimBlanks(strPath.mid(lstSlashes.at(intLast) + 1));
    if (strName.isEmpty())
        return strPath;

    QString strResult = strPath.left(lstSlashes.at(0) + 1);
    for (qsizetype k = 0; k < intLast; ++k) {
        const bool bKept = k == 0 || k == intLast - 1;
        if (bKept) {
            const qsizetype intFrom = lstSlashes.at(k) + 1;
            strResult += TrimBlanks(strPath.mid(intFrom, lstSlashes.at(k + 1) - intFrom));
        } else {
            strResult += QStringLiteral("..");
        }
        strResult += chSep;
    }
    return strResult + strName;
}
