#include "app/HelpWindow.h"

#include "platform/Platform.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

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
    m_browser->setSource(QUrl::fromLocalFile(strHostPath));
    pLayout->addWidget(m_browser);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
    resize(760, 600);
}
