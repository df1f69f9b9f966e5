/*
 * Wraps string-table lookups and message boxes: Res and ResLines fetch texts, and Say and SayRes
 * show them through the prompter, with SayRes answering 0 when the text cannot be loaded.
 */
#include "engine/EngineMessages.h"

#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QStringList>

QString Res(int intId)
{
    return LoadResString(intId);
}

QString ResLines(std::initializer_list<int> lstIds)
{
    QStringList lstTexts;
    // A missing id throws out of the loop, so no partial text is returned.
    for (int intId : lstIds)
        lstTexts << LoadResString(intId);
    return lstTexts.join(QStringLiteral("\r\n"));
}

int Say(Prompter& prompter, const QString& strText, int intIcon, int intButtons)
{
    return prompter.ShowMessage(strText, intIcon, intButtons);
}

int SayRes(Prompter& prompter, int intId, int intIcon, int intButtons)
{
    QString strText;
    // Only the lookup is guarded; an error raised while showing the box still propagates.
    try {
        strText = Res(intId);
    } catch (const FileError&) {
        return 0;
    }
    return Say(prompter, strText, intIcon, intButtons);
}
