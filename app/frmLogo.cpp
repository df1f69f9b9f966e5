/*
 * Builds the frameless splash window. It shows the logo resource, or a 400 by 240 filled picture
 * when the resource does not load. The version label is a transparent child of the picture,
 * centred horizontally just below its middle. The window takes the picture's size and is centred
 * across the primary screen, a third of the way down.
 */
#include "app/frmLogo.h"
#include "app/ProgramFont.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

frmLogo::frmLogo(const QString& strAppVersion, QWidget* pParent)
    : QWidget(pParent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmLogo"));
    setFont(ProgramFont(9));
    m_picLogo = new QLabel(this);
    m_picLogo->setObjectName(QStringLiteral("picLogo"));
    QPixmap logo(QStringLiteral(":/images/logo.png"));
    if (logo.isNull()) {
        logo = QPixmap(400, 240);
        logo.fill(QColor(255, 224, 192));
    }
    m_picLogo->setPixmap(logo);
    m_picLogo->setGeometry(0, 0, logo.width(), logo.height());

    m_lblVersion = new QLabel(m_picLogo);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblVersion->setAttribute(Qt::WA_TranslucentBackground);
    m_lblVersion->setText(QStringLiteral("V") + strAppVersion);
    m_lblVersion->adjustSize();
    // Centred across the picture, just below its middle.
    const int intLabelHeight = m_lblVersion->height();
    // For a 240 pixel picture and an 18 pixel label the top is (240 - 18) / 2 + 12 = 123, so the
    // label's centre lies 12 pixels below the picture's middle.
    m_lblVersion->move((logo.width() - m_lblVersion->width()) / 2,
                       (logo.height() - intLabelHeight) / 2 + intLabelHeight * 2 / 3);

    setFixedSize(logo.width(), logo.height());
    // primaryScreen() can return null; the window then keeps its default position.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect screen = pScreen->availableGeometry();
        move(screen.left() + (screen.width() - width()) / 2,
             screen.top() + (screen.height() - height()) / 3);
    }
}
