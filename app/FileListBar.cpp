/*
 * Builds the bar's list and four buttons at fixed places and lets the engine drive the list
 * through FileListView, its items following the catalogue's records. Attach must come before
 * SetIndex or RefreshAllList, which use the catalogue, rows and properties it stores. Each change
 * the program makes to the list's items or selection is done with the list's signals blocked. A
 * selection the program makes is reported only through Selected, which SelectIndex emits.
 */
#include "app/FileListBar.h"

#include "config/Catalogue.h"
#include "display/WidgetLook.h"
#include "engine/views/PropertiesView.h"
#include "engine/views/RowsView.h"
#include "platform/Platform.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// The bar's own left edge, so that its controls keep the places they were drawn at.
constexpr int BarLeft = 72;
constexpr int BarTop = 672;
} // namespace

FileListBar::FileListBar(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("FileListBar"));
    // The width runs from BarLeft to the right edge of cmdRemoveAll (7236 + 912), so the last
    // button ends at the bar's right edge.
    setGeometry(Tw(BarLeft), Tw(BarTop), Tw(7236) + Tw(912) - Tw(BarLeft), 22);

    m_cboFileList = new QComboBox(this);
    m_cboFileList->setObjectName(QStringLiteral("cboFileList"));
    m_cboFileList->setGeometry(0, 0, Tw(5004), 22);
    m_cboFileList->setAcceptDrops(true);

    auto makeButton = [this](const char* name, int intLeft, int intWidth) {
        auto* pButton = new QPushButton(this);
        pButton->setObjectName(QString::fromLatin1(name));
        // Each button's left is its place in the window less BarLeft, because children are placed
        // inside the bar: cmdTargetSource at 5160 lands at Tw(5160) - Tw(72).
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

// ---- the list as the engine sees it --------------------------------------------------------

void FileListBar::Attach(Catalogue& catalogue, RowsView& rows, PropertiesView& properties)
{
    m_catalogue = &catalogue;
    m_rowsView = &rows;
    m_propertiesView = &properties;
}

void FileListBar::SelectIndex(int intIndex)
{
    {
        // The blocker lives only in this block, so the list's own change signal stays silent while
        // Selected is still emitted after it, even when the index did not change.
        const QSignalBlocker blocker(m_cboFileList);
        m_cboFileList->setCurrentIndex(intIndex);
    }
    emit Selected();
}

void FileListBar::SetIndex(int intIndex)
{
    QComboBox* pList = m_cboFileList;
    const int n = m_catalogue->Count();
    // Clamps to the last catalogue entry: with 3 entries, 5 becomes 2; with none, any index
    // becomes -1.
    const int intSelected = intIndex < n - 1 ? intIndex : n - 1;
    // An index the list cannot show (below -1, or past its items when it holds fewer than the
    // catalogue) falls back to the first entry, or to -1 when the catalogue is empty, without
    // emitting Selected or moving the focus.
    if (intSelected < -1 || intSelected >= pList->count()) {
        const int intFallback = n == 0 ? -1 : 0;
        m_catalogue->SetCurrentIndex(intFallback);
        const QSignalBlocker blocker(pList);
        pList->setCurrentIndex(intFallback < pList->count() ? intFallback : -1);
        return;
    }
    m_catalogue->SetCurrentIndex(intSelected);
    SelectIndex(intSelected);
    // -1 selects nothing, so no row's button is focused.
    if (intSelected >= 0)
        m_rowsView->FocusRowBackupButton(intSelected);
}

void FileListBar::RefreshAllList()
{
    QComboBox* pList = m_cboFileList;
    {
        const QSignalBlocker blocker(pList);
        pList->clear();
        m_propertiesView->EmptyProperties();
        // Records that are not usable get no item; an index past the list's end appends the item.
        for (int i = 0; i < m_catalogue->Count(); ++i) {
            const QString& strRecord = m_catalogue->Record(i);
            if (IsUsableRecord(strRecord))
                pList->insertItem(i, ParseEntry(strRecord).SourcePath);
        }
    }
    if (m_catalogue->Count() == 0)
        pList->setToolTip(ResString(117));
}

void FileListBar::InsertFileListItem(int intIndex, const QString& strSourcePath)
{
    const QSignalBlocker blocker(m_cboFileList);
    m_cboFileList->insertItem(intIndex, strSourcePath);
}

QString FileListBar::FileListText(int intIndex) const
{
    // Empty for an index outside the list, including -1.
    return intIndex >= 0 && intIndex < m_cboFileList->count() ? m_cboFileList->itemText(intIndex)
                                                              : QString();
}

void FileListBar::FocusFileList()
{
    if (m_cboFileList->isVisible())
        m_cboFileList->setFocus();
}
