/*
 * Lists the kept versions of one catalogue entry and lets the user restore or open one. Refresh
 * reads the versions through OwnVersions under Guarded and fills the list. Each row records its
 * position in m_versions, so Chosen can map the current selected row back to a VersionFile.
 * EnableButtons ties Restore and Open to there being a chosen version, and both click handlers
 * look it up through Chosen again. The constructor wires selection changes and double clicks, then
 * calls Refresh once.
 */
#include "app/frmVersions.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "engine/EngineContext.h"
#include "engine/LongCommand.h"
#include "engine/VersionRestore.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Item data role holding a row's position in m_versions.
constexpr int IndexRole = Qt::UserRole;
} // namespace

frmVersions::frmVersions(EngineContext& context, const EntryFields& fields, QWidget* pParent)
    : QDialog(pParent), m_ctx(context), m_fields(fields)
{
    setObjectName(QStringLiteral("frmVersions"));
    setWindowTitle(VxText("versions.dialog.title").arg(fields.FileName));
    resize(560, 320);
    auto* pLayout = new QVBoxLayout(this);
    auto* pSource = new QLabel(fields.SourcePath, this);
    pSource->setObjectName(QStringLiteral("lblSource"));
    pLayout->addWidget(pSource);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstVersions"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({VxText("versions.dialog.time"), VxText("versions.dialog.size"),
                             VxText("versions.dialog.file")});
    m_list->header()->setStretchLastSection(true);
    pLayout->addWidget(m_list);
    m_lblEmpty = new QLabel(VxText("versions.dialog.none"), this);
    m_lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    pLayout->addWidget(m_lblEmpty);

    auto* pButtons = new QDialogButtonBox(this);
    m_cmdRestore =
        pButtons->addButton(VxText("versions.dialog.restore"), QDialogButtonBox::ActionRole);
    m_cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    m_cmdRestore->setToolTip(VxText("versions.dialog.restoreTip"));
    m_cmdOpen = pButtons->addButton(VxText("versions.dialog.open"), QDialogButtonBox::ActionRole);
    m_cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
    m_cmdOpen->setToolTip(VxText("versions.dialog.openTip"));
    QPushButton* pClose = pButtons->addButton(QDialogButtonBox::Close);
    pClose->setObjectName(QStringLiteral("cmdClose"));
    pClose->setText(VxText("versions.dialog.close"));
    pLayout->addWidget(pButtons);
    connect(m_cmdRestore, &QPushButton::clicked, this, &frmVersions::cmdRestore_Click);
    connect(m_cmdOpen, &QPushButton::clicked, this, &frmVersions::cmdOpen_Click);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &frmVersions::EnableButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &frmVersions::cmdOpen_Click);
    Refresh();
}

void frmVersions::Refresh()
{
    // Both are cleared first, so a failed read leaves an empty list with the "none" label visible.
    // If Guarded gives up, whatever was read is dropped as well.
    m_list->clear();
    m_versions.clear();
    if (Guarded(m_ctx.prompter, [&] {
            m_versions = OwnVersions(m_ctx.platform, m_ctx.catalogue.Records(), m_fields);
        }) == GuardResult::GaveUp)
        m_versions.clear();
    const QLocale locale;
    for (size_t i = 0; i < m_versions.size(); ++i) {
        const VersionFile& v = m_versions[i];
        auto* pItem = new QTreeWidgetItem(m_list);
        pItem->setText(0, DateTimeText(v.dtTime));
        // Sizes use 1024-based units with one decimal; for example, 1536 bytes reads as 1.5 KB.
        pItem->setText(1,
                       locale.formattedDataSize(v.lngSize, 1, QLocale::DataSizeTraditionalFormat));
        pItem->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // An empty relative path shows the entry's own file name, and the full path is always in
        // the tooltip.
        pItem->setText(2, v.strRelative.isEmpty() ? m_fields.FileName : v.strRelative);
        pItem->setToolTip(2, v.strPath);
        pItem->setData(0, IndexRole, qulonglong(i));
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    m_lblEmpty->setVisible(m_versions.empty());
    // The first row is preselected, so Restore and Open work at once; EnableButtons then reflects
    // that choice.
    if (!m_versions.empty())
        m_list->setCurrentItem(m_list->topLevelItem(0));
    EnableButtons();
}

const VersionFile* frmVersions::Chosen() const
{
    const QTreeWidgetItem* pItem = m_list->currentItem();
    // A current row that is not selected counts as no choice. An index beyond m_versions also
    // yields nullptr.
    if (!pItem || !pItem->isSelected())
        return nullptr;
    const size_t i = pItem->data(0, IndexRole).toULongLong();
    return i < m_versions.size() ? &m_versions[i] : nullptr;
}

void frmVersions::EnableButtons()
{
    const bool bChosen = Chosen() != nullptr;
    m_cmdRestore->setEnabled(bChosen);
    m_cmdOpen->setEnabled(bChosen);
}

void frmVersions::cmdRestore_Click()
{
    const VersionFile* pVersion = Chosen();
    if (!pVersion)
        return;
    // When Refused returns true, nothing is restored.
    if (LongCommand::Refused(m_ctx.prompter))
        return;
    // Held from the question on: a scheduled run meanwhile could prune the very version
    // being copied back.
    const LongCommand running;
    // The list is not read again after restoring, so it keeps the versions as they were read.
    setCursor(Qt::WaitCursor);
    RestoreVersion(m_ctx, m_fields, *pVersion);
    unsetCursor();
}

void frmVersions::cmdOpen_Click()
{
    // Double clicks also land here; without a chosen version nothing opens.
    if (const VersionFile* pVersion = Chosen())
        OpenVersionReadOnly(m_ctx, *pVersion);
}
