/*
 * Tells whether the compiled-in Qt resources include the string table.
 */
#include "resources/Resources.h"

#include <QFile>

bool ResourcesPresent()
{
    return QFile::exists(QStringLiteral(":/strings.tsv"));
}
