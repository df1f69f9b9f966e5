#include "app/HelpWindow.h"

#include "platform/DriveTable.h"
#include "platform/Platform.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

HelpWindow::HelpWindow(const QString& strHostPath, QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(VxText("usable.guideTitle"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* pLayout = new QVBoxLayout(this);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("txtGuide"));
    m_browser->setAccessibleName(VxText("usable.guideTitle"));
    // Links inside the guide stay here; a link to the web goes to the desktop.
    m_browser->setOpenExternalLinks(true);
    // The guide's style sheet is written for browsers; Qt's rich text draws its pictures
    // blank, so the page is shown with Qt's own look instead.
    // Opened by the path's own bytes, as every host path is.
    QFile file;
    const int fd =
        ::open(DriveTable::EncodeHostPath(strHostPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        QString strHtml = QString::fromUtf8(file.readAll());
        strHtml.remove(QRegularExpression(QStringLiteral("<style>.*</style>"),
                                          QRegularExpression::DotMatchesEverythingOption));
        // Pictures are found beside the guide.
        m_browser->document()->setMetaInformation(
            QTextDocument::DocumentUrl, DriveTable::UrlFromHostPath(strHostPath).toString());
        m_browser->setHtml(strHtml);
    } else if (fd >= 0) {
        ::close(fd);
    }
    pLayout->addWidget(m_browser);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
    resize(760, 600);
}
