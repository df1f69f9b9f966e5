#include "app/PropertiesPanel.h"

#include "display/CompressPath.h"
#include "display/WidgetLook.h"
#include "platform/Platform.h"

#include <QLabel>

PropertiesPanel::PropertiesPanel(QWidget* pParent, QWidget* pLocationFrame) : QGroupBox(pParent)
{
    setObjectName(QStringLiteral("fraProperties"));
    setGeometry(TwRect(5160, 1260, 3000, 1452));
    QLabel** labels[] = {&m_lblName, &m_lblType, &m_lblSize, &m_lblCreateDate, &m_lblModifiedDate};
    const char* names[] = {"lblName", "lblType", "lblSize", "lblCreateDate", "lblModifiedDate"};
    for (int i = 0; i < 5; ++i) {
        *labels[i] = new QLabel(this);
        (*labels[i])->setObjectName(QString::fromLatin1(names[i]));
        (*labels[i])->setGeometry(8, 6 + i * 18, width() - 14, 17);
    }

    auto label = [pLocationFrame](const char* name, const QRect& place) {
        auto* pLabel = new QLabel(pLocationFrame);
        pLabel->setObjectName(QString::fromLatin1(name));
        pLabel->setGeometry(place);
        return pLabel;
    };
    m_lblBackupDate = label("lblBackupDate", QRect(6, 28, 64, 18));
    m_lblBackupTime = label("lblBackupTime", QRect(70, 28, 300, 18));
    m_lblBackupLoc = label("lblBackupLoc", QRect(6, 49, 64, 18));
    m_lblBackupPath = label("lblBackupPath", QRect(70, 49, 310, 18));
}

void PropertiesPanel::ShowLocation(const QString& strDate, const QString& strBackupPath)
{
    m_lblBackupTime->setText(strDate);
    m_lblBackupTime->setToolTip(strDate);
    m_lblBackupPath->setText(strBackupPath.size() < CompressFromLength
                                 ? strBackupPath
                                 : CompressPath(strBackupPath));
    m_lblBackupPath->setToolTip(strBackupPath);
}

void PropertiesPanel::ClearLocation()
{
    m_lblBackupTime->clear();
    m_lblBackupPath->clear();
}

void PropertiesPanel::SetCaptionsAndTips()
{
    m_lblName->setText(ResString(127));
    m_lblType->setText(ResString(128));
    m_lblSize->setText(ResString(129));
    m_lblCreateDate->setText(ResString(130));
    m_lblModifiedDate->setText(ResString(131));
    m_lblBackupDate->setText(ResString(159));
    m_lblBackupLoc->setText(ResString(160));
}
