#include "app/FileListBar.h"

#include "display/WidgetLook.h"
#include "platform/Platform.h"

#include <QComboBox>
#include <QPushButton>

namespace {
// The bar's own left edge, so that its controls keep the places they were drawn at.
constexpr int BarLeft = 72;
constexpr int BarTop = 672;
} // namespace

FileListBar::FileListBar(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("FileListBar"));
    setGeometry(Tw(BarLeft), Tw(BarTop), Tw(7236) + Tw(912) - Tw(BarLeft), 22);

    m_cboFileList = new QComboBox(this);
    m_cboFileList->setObjectName(QStringLiteral("cboFileList"));
    m_cboFileList->setGeometry(0, 0, Tw(5004), 22);
    m_cboFileList->setAcceptDrops(true);

    auto makeButton = [this](const char* name, int intLeft, int intWidth) {
        auto* pButton = new QPushButton(this);
        pButton->setObjectName(QString::fromLatin1(name));
        pButton->setGeometry(Tw(intLeft) - Tw(BarLeft), 0, Tw(intWidth), 22);
        return pButton;
    };
    m_cmdTargetSource = makeButton("cmdTargetSource", 5160, 540);
    m_cmdProperties = makeButton("cmdProperties", 5724, 540);
    m_cmdRemoveOne = makeButton("cmdRemoveOne", 6300, 912);
    m_cmdRemoveAll = makeButton("cmdRemoveAll", 7236, 912);
}

void FileListBar::SetCaptionsAndTips()
{
    auto button = [](QPushButton* pButton, int intCaption, int intTip) {
        pButton->setText(ResString(intCaption));
        pButton->setToolTip(ResString(intTip));
    };
    button(m_cmdTargetSource, 119, 120);
    button(m_cmdProperties, 121, 122);
    button(m_cmdRemoveOne, 123, 124);
    button(m_cmdRemoveAll, 125, 126);
    m_cboFileList->setToolTip(ResString(117));
}
