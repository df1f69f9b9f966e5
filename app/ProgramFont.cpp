#include "app/ProgramFont.h"

#include <QStringList>

QFont ProgramFont(double dblPoints)
{
    static const bool bRegistered = [] {
        // A sans-serif CJK face first: the Ming faces draw Latin letters like a typewriter.
        // The first one the system has is taken.
        QFont::insertSubstitutions(QStringLiteral("新細明體"),
                                   {QStringLiteral("Noto Sans CJK TC"),
                                    QStringLiteral("Noto Sans TC"),
                                    QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing"),
                                    QStringLiteral("AR PL New Sung")});
        return true;
    }();
    (void)bRegistered;
    QFont font(QStringLiteral("新細明體"));
    font.setPointSizeF(dblPoints);
    return font;
}
