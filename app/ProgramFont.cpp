#include "app/ProgramFont.h"

#include <QStringList>

QFont ProgramFont(double dblPoints)
{
    static const bool bRegistered = [] {
        QFont::insertSubstitutions(QStringLiteral("新細明體"),
                                   {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing"),
                                    QStringLiteral("AR PL New Sung")});
        return true;
    }();
    (void)bRegistered;
    QFont font(QStringLiteral("新細明體"));
    font.setPointSizeF(dblPoints);
    return font;
}
