/*
 * Builds the about box by hand-placed geometry: the logo, scaled down to at most 320 pixels wide,
 * sits centred at the top, the version label is centred below it and two buttons are centred below
 * that. Both buttons accept the dialog. The window gets a fixed size that fits this stack and is
 * centred on the primary screen's available area.
 */
#include "app/frmAbout.h"
#include "app/ProgramFont.h"

#include "config/AppValues.h"
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

frmAbout::frmAbout(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(ResString(110));
    setFont(ProgramFont(9));

    QPixmap logo(QStringLiteral(":/images/logo.png"));
    if (logo.width() > 320)
        logo = logo.scaledToWidth(320, Qt::SmoothTransformation);
    // Leaves 20 pixels of margin on each side of the logo but never goes below 300; a 400 pixel
    // logo scaled to 320 gives 360, and a 200 pixel logo gives 300, placed at x = 50.
    const int intWidth = qMax(logo.width() + 40, 300);

    auto* pLogo = new QLabel(this);
    pLogo->setObjectName(QStringLiteral("imgLogo"));
    pLogo->setPixmap(logo);
    pLogo->setGeometry((intWidth - logo.width()) / 2, 16, logo.width(), logo.height());

    m_lblVersion = new QLabel(this);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblVersion->setText(QStringLiteral("Version:") + App().AppVersion);
    m_lblVersion->adjustSize();
    const int intVersionTop = pLogo->geometry().bottom() + 12;
    m_lblVersion->move((intWidth - m_lblVersion->width()) / 2, intVersionTop);

    const int intButtonTop = intVersionTop + m_lblVersion->height() + 16;
    const int intCaptions[2] = {296, 298};
    const int intTips[2] = {297, 299};
    for (int i = 0; i < 2; ++i) {
        m_cmdSelection[i] = new QPushButton(ResString(intCaptions[i]), this);
        m_cmdSelection[i]->setObjectName(QStringLiteral("cmdSelection(%1)").arg(i + 1));
        m_cmdSelection[i]->setToolTip(ResString(intTips[i]));
        // Each button is 90 wide and they start 110 apart, so the pair spans from the centre minus
        // 100 to the centre plus 100; for a width of 360 they sit at x = 80 and x = 190.
        m_cmdSelection[i]->setGeometry(intWidth / 2 - 100 + i * 110, intButtonTop, 90, 26);
        connect(m_cmdSelection[i], &QPushButton::clicked, this, &QDialog::accept);
    }
    // Enter presses the second button; since both buttons accept, this changes only which one
    // looks chosen.
    m_cmdSelection[1]->setDefault(true);
    // The height is the buttons' top plus their 26 pixel height and a 16 pixel bottom margin.
    setFixedSize(intWidth, intButtonTop + 26 + 16);

    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect screen = pScreen->availableGeometry();
        move(screen.left() + (screen.width() - width()) / 2,
             screen.top() + (screen.height() - height()) / 2);
    }
}
