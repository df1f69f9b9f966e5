#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QFile>
#include <QHash>

namespace {

QString Unescape(const QString& strText)
{
    QString strOut;
    strOut.reserve(strText.size());
    for (qsizetype i = 0; i < strText.size(); ++i) {
        const QChar ch = strText.at(i);
        if (ch != QLatin1Char('\\') || i + 1 >= strText.size()) {
            strOut += ch;
            continue;
        }
        const QChar chNext = strText.at(++i);
        if (chNext == QLatin1Char('n'))
            strOut += QLatin1Char('\n');
        else if (chNext == QLatin1Char('r'))
            strOut += QLatin1Char('\r');
        else if (chNext == QLatin1Char('t'))
            strOut += QLatin1Char('\t');
        else if (chNext == QLatin1Char('\\'))
            strOut += QLatin1Char('\\');
        else {
            strOut += ch;
            strOut += chNext;
        }
    }
    return strOut;
}

// Calls take(key, text) for each "key<TAB>text" line of a resource table; lines without a
// tab and comment lines are passed over.
template <typename Take> void ReadTable(const QString& strResource, Take take)
{
    QFile file(strResource);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype intTab = line.indexOf('\t');
        if (intTab <= 0 || line.startsWith('#'))
            continue;
        take(line.left(intTab).trimmed(), Unescape(QString::fromUtf8(line.mid(intTab + 1))));
    }
}

QHash<int, QString> LoadTable()
{
    QHash<int, QString> table;
    ReadTable(QStringLiteral(":/strings.tsv"),
              [&table](const QByteArray& key, const QString& strText) {
                  bool bOk = false;
                  const int intId = key.toInt(&bOk);
                  // The header line "id\ttext" has no number and is passed over here.
                  if (bOk)
                      table.insert(intId, strText);
              });
    return table;
}

const QHash<int, QString>& Table()
{
    static const QHash<int, QString> table = LoadTable();
    return table;
}

} // namespace

QString LoadResString(int intId)
{
    const auto it = Table().constFind(intId);
    if (it == Table().constEnd())
        throw FileError{FileErrorCode::ResourceMissing};
    return *it;
}

QString ResString(int intId)
{
    return Table().value(intId);
}

namespace {

QHash<QByteArray, QString> LoadTexts()
{
    QHash<QByteArray, QString> table;
    ReadTable(
        QStringLiteral(":/texts.tsv"),
        [&table](const QByteArray& key, const QString& strText) { table.insert(key, strText); });
    return table;
}

} // namespace

QString VxText(const char* pszKey)
{
    static const QHash<QByteArray, QString> table = LoadTexts();
    const auto it = table.constFind(QByteArray(pszKey));
    // A key missing from the table shows itself rather than nothing: a fault a test catches,
    // never a silent blank box.
    return it == table.constEnd() ? QString::fromLatin1(pszKey) : *it;
}
