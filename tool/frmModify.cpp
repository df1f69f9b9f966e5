/*
 * The tool window lets files and folders be dropped or browsed for, and hands them to a
 * ModifyEngine with the settings read from its controls. A drop is queued, then DropOperation
 * reads the types and attributes, checks them, and passes each path through a device probe, the
 * local-path rule and ApplyToPath before the result panel shows the counts. m_bBusy is set for the
 * whole run, so drags, a second browse and closing are refused until it ends. The engine's
 * progress callback, WalkProgress, shows a progress dialog only after a short delay, and
 * EndProgress resets it after each folder. The three type boxes are checked on each key, each user
 * edit and on losing the focus, the last through a queued call.
 */
#include "tool/frmModify.h"

#include "config/ErrorGuard.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "engine/PathFunctions.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "tool/TypeText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Result texts are built with CRLF and turned into "\n" in ShowResult before they reach the label.
const QString CrLf = QStringLiteral("\r\n");

// Walks shorter than this show no progress window.
constexpr qint64 ProgressDelayMs = 500;

// The hourglass for as long as the object lives: every way out restores the pointer.
class BusyPointer
{
public:
    BusyPointer() { On(); }
    ~BusyPointer() { Off(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    // The flag keeps the override-cursor stack balanced: a second On adds nothing, so one Off
    // always restores the pointer.
    void On()
    {
        if (!m_bOn)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_bOn = true;
    }
    void Off()
    {
        if (m_bOn)
            QApplication::restoreOverrideCursor();
        m_bOn = false;
    }

private:
    bool m_bOn = false;
};

// A box that may not be typed into is given the button face colour; otherwise it gets the
// application's normal base colour.
void SetFaceColour(QLineEdit* pBox, bool bFace)
{
    QPalette palette = pBox->palette();
    palette.setColor(QPalette::Base, bFace ? pBox->palette().color(QPalette::Button)
                                           : QApplication::palette().color(QPalette::Base));
    pBox->setPalette(palette);
}

} // namespace

frmModify::frmModify(Platform& platform, Prompter& prompter, QWidget* pParent)
    : QWidget(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      m_platform(platform), m_prompter(prompter), m_engine(platform, prompter)
{
    setObjectName(QStringLiteral("frmModify"));
    setWindowTitle(ResString(450));
    QFont font(QStringLiteral("新細明體"));
    font.setPointSizeF(9);
    setFont(font);
    BuildControls();
    // The lambda captures this. The engine is a member, so the callback never outlives the window.
    m_engine.SetProgress([this](const ModifyScan& scan) { return WalkProgress(scan); });

    // At load: remove read-only, every box but read-only disabled, the first frame in front.
    m_engine.CurrentOperation = RemoveReadOnly;
    m_engine.CurrentApplyTo = FilesOnly;
    m_engine.DoneHeading = ResString(455);
    m_optOperation[0]->setChecked(true);
    m_optFileFolder[0]->setChecked(true);
    // All four boxes show, but only read-only can be clicked until SetAllAttributes is chosen.
    for (int i = 0; i < 4; ++i) {
        m_chkPropertities[i]->setVisible(true);
        m_chkPropertities[i]->setEnabled(i == 0);
        m_chkPropertities[i]->setChecked(false);
    }
    m_imgType->setVisible(false);
    m_stkOperation->setCurrentIndex(0);

    // One third of the free screen space from the top and from the left.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect screen = pScreen->availableGeometry();
        // Example: a 1920-pixel-wide free area and a 300-pixel window give a left edge 540 pixels
        // in.
        move(screen.left() + (screen.width() - width()) / 3,
             screen.top() + (screen.height() - height()) / 3);
    }
}

frmModify::~frmModify() = default;

// The fixed size is taken from the size hint before the result panel exists. The panel sits in no
// layout, so it covers the window by its geometry instead of enlarging it.
void frmModify::BuildControls()
{
    auto* pMain = new QVBoxLayout(this);
    pMain->setContentsMargins(8, 8, 8, 8);
    pMain->setSpacing(6);

    // The drop area: the attribute boxes, or the type picture, take drops as well.
    m_picDropArea = new QFrame(this);
    m_picDropArea->setObjectName(QStringLiteral("picDropArea"));
    m_picDropArea->setFrameShape(QFrame::StyledPanel);
    m_picDropArea->setFrameShadow(QFrame::Sunken);
    m_picDropArea->setAutoFillBackground(true);
    {
        QPalette palette = m_picDropArea->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Base));
        m_picDropArea->setPalette(palette);
    }
    m_picDropArea->setMinimumHeight(84);
    m_picDropArea->setToolTip(ResString(451));
    m_picDropArea->setAcceptDrops(true);
    // Each of the drop area, the four boxes and the picture routes its drag and drop events
    // through eventFilter, so a drop on any of them counts.
    m_picDropArea->installEventFilter(this);
    auto* pDropGrid = new QGridLayout(m_picDropArea);
    pDropGrid->setContentsMargins(10, 8, 10, 8);
    const int intBoxCaptions[4] = {503, 504, 505, 506};
    for (int i = 0; i < 4; ++i) {
        m_chkPropertities[i] = new QCheckBox(ResString(intBoxCaptions[i]), m_picDropArea);
        m_chkPropertities[i]->setObjectName(QStringLiteral("chkPropertities(%1)").arg(i));
        m_chkPropertities[i]->setToolTip(ResString(intBoxCaptions[i]));
        m_chkPropertities[i]->setAcceptDrops(true);
        m_chkPropertities[i]->installEventFilter(this);
        // A 2×2 grid: box i goes to row i/2 and column i%2, so box 3 sits at row 1, column 1.
        pDropGrid->addWidget(m_chkPropertities[i], i / 2, i % 2);
        connect(m_chkPropertities[i], &QCheckBox::clicked, this,
                [this, i] { chkPropertities_Click(i); });
    }
    m_imgType = new QLabel(m_picDropArea);
    m_imgType->setObjectName(QStringLiteral("imgType"));
    m_imgType->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(40, 40));
    m_imgType->setAlignment(Qt::AlignCenter);
    m_imgType->setAcceptDrops(true);
    m_imgType->installEventFilter(this);
    // The picture spans the same four cells. optOperation_Click shows either it or the boxes,
    // never both.
    pDropGrid->addWidget(m_imgType, 0, 0, 2, 2, Qt::AlignCenter);
    pMain->addWidget(m_picDropArea);

    // The group makes the four choices exclusive. Its ids equal the ToolOperation values, which
    // optOperation_Click stores as CurrentOperation.
    auto* pOperations = new QButtonGroup(this);
    const int intOpCaptions[4] = {452, 453, 497, 454};
    const int intOpTips[4] = {456, 457, 498, 458};
    for (int i = 0; i < 4; ++i) {
        m_optOperation[i] = new QRadioButton(ResString(intOpCaptions[i]), this);
        m_optOperation[i]->setObjectName(QStringLiteral("optOperation(%1)").arg(i));
        m_optOperation[i]->setToolTip(ResString(intOpTips[i]));
        pOperations->addButton(m_optOperation[i], i);
        pMain->addWidget(m_optOperation[i]);
        // clicked fires only for the user, so the setChecked calls in optOperation_Click do not
        // call back into it.
        connect(m_optOperation[i], &QRadioButton::clicked, this,
                [this, i] { optOperation_Click(i); });
    }

    // Two frames in one place: the type and coverage of operations 0..2, the types of 3.
    m_stkOperation = new QStackedWidget(this);
    m_fraOperation[0] = new QGroupBox(ResString(459), m_stkOperation);
    m_fraOperation[0]->setObjectName(QStringLiteral("fraOperation(0)"));
    auto* pFrame0 = new QVBoxLayout(m_fraOperation[0]);
    auto* pTypeRow = new QHBoxLayout;
    m_lblReadOnly = new QLabel(ResString(466), m_fraOperation[0]);
    m_lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    m_txtReadOnlyType = new QLineEdit(QStringLiteral(".*"), m_fraOperation[0]);
    m_txtReadOnlyType->setObjectName(QStringLiteral("txtReadOnlyType"));
    m_txtReadOnlyType->setToolTip(ResString(467));
    pTypeRow->addWidget(m_lblReadOnly);
    pTypeRow->addWidget(m_txtReadOnlyType, 1);
    pFrame0->addLayout(pTypeRow);
    auto* pCoverage = new QButtonGroup(this);
    const int intCoverCaptions[3] = {468, 469, 470};
    const int intCoverTips[3] = {471, 472, 473};
    for (int i = 0; i < 3; ++i) {
        m_optFileFolder[i] = new QRadioButton(ResString(intCoverCaptions[i]), m_fraOperation[0]);
        m_optFileFolder[i]->setObjectName(QStringLiteral("optFileFolder(%1)").arg(i));
        m_optFileFolder[i]->setToolTip(ResString(intCoverTips[i]));
        pCoverage->addButton(m_optFileFolder[i], i);
        pFrame0->addWidget(m_optFileFolder[i]);
        // The coverage index is stored as it stands, as it matches the ApplyTo values.
        connect(m_optFileFolder[i], &QRadioButton::clicked, this,
                [this, i] { m_engine.CurrentApplyTo = i; });
    }
    m_stkOperation->addWidget(m_fraOperation[0]);

    m_fraOperation[1] = new QGroupBox(ResString(460), m_stkOperation);
    m_fraOperation[1]->setObjectName(QStringLiteral("fraOperation(1)"));
    auto* pFrame1 = new QGridLayout(m_fraOperation[1]);
    m_chkAllType = new QCheckBox(ResString(461), m_fraOperation[1]);
    m_chkAllType->setObjectName(QStringLiteral("chkAllType"));
    m_chkAllType->setToolTip(ResString(462));
    connect(m_chkAllType, &QCheckBox::clicked, this, [this] { chkAllType_Click(); });
    m_lblNowType = new QLabel(ResString(463), m_fraOperation[1]);
    m_lblNowType->setObjectName(QStringLiteral("lblNowType"));
    m_txtNowType = new QLineEdit(QStringLiteral(".txt"), m_fraOperation[1]);
    m_txtNowType->setObjectName(QStringLiteral("txtNowType"));
    m_txtNowType->setToolTip(ResString(474));
    m_lblNewType = new QLabel(ResString(464), m_fraOperation[1]);
    m_lblNewType->setObjectName(QStringLiteral("lblNewType"));
    m_txtNewType = new QLineEdit(QStringLiteral(".txt"), m_fraOperation[1]);
    m_txtNewType->setObjectName(QStringLiteral("txtNewType"));
    m_txtNewType->setToolTip(ResString(475));
    pFrame1->addWidget(m_chkAllType, 0, 0, 1, 2);
    pFrame1->addWidget(m_lblNowType, 1, 0);
    pFrame1->addWidget(m_txtNowType, 1, 1);
    pFrame1->addWidget(m_lblNewType, 2, 0);
    pFrame1->addWidget(m_txtNewType, 2, 1);
    pFrame1->setRowStretch(3, 1);
    m_stkOperation->addWidget(m_fraOperation[1]);
    pMain->addWidget(m_stkOperation);

    QLineEdit* pBoxes[3] = {m_txtReadOnlyType, m_txtNowType, m_txtNewType};
    for (int i = 0; i < 3; ++i) {
        QLineEdit* pBox = pBoxes[i];
        // Each box starts with a last good text, so TypeBoxEdited always has something to go back
        // to.
        m_strGoodText[i] = pBox->text();
        pBox->installEventFilter(this);
        // Pasted, dropped or typed: every change meets the character rule.
        connect(pBox, &QLineEdit::textEdited, this, [this, pBox] { TypeBoxEdited(pBox); });
    }

    auto* pButtons = new QHBoxLayout;
    m_cmdBrowse = new QPushButton(ResString(145) + QStringLiteral("(&B)"), this);
    m_cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    m_cmdBrowse->setToolTip(ResString(465));
    connect(m_cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    m_cmdExit[0] = new QPushButton(ResString(144) + QStringLiteral("(&E)"), this);
    m_cmdExit[0]->setObjectName(QStringLiteral("cmdExit(0)"));
    m_cmdExit[0]->setToolTip(ResString(502));
    connect(m_cmdExit[0], &QPushButton::clicked, this, &QWidget::close);
    pButtons->addWidget(m_cmdBrowse);
    pButtons->addWidget(m_cmdExit[0]);
    pMain->addLayout(pButtons);

    // The window is never narrower than 250 pixels and cannot be resized.
    setFixedSize(qMax(sizeHint().width(), 250), sizeHint().height());

    // The result panel covers the whole window, so that nothing can be dropped meanwhile.
    m_fraMessage = new QFrame(this);
    m_fraMessage->setObjectName(QStringLiteral("fraMessage"));
    m_fraMessage->setFrameShape(QFrame::StyledPanel);
    m_fraMessage->setAutoFillBackground(true);
    // Sized from the finished window with a 2-pixel border, so the panel hides every control under
    // it.
    m_fraMessage->setGeometry(rect().adjusted(2, 2, -2, -2));
    auto* pPanel = new QVBoxLayout(m_fraMessage);
    pPanel->setContentsMargins(12, 12, 12, 12);
    m_lblMessage = new QLabel(m_fraMessage);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setWordWrap(true);
    // Plain text, so a file name that looks like markup is shown as it is.
    m_lblMessage->setTextFormat(Qt::PlainText);
    m_lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pPanel->addWidget(m_lblMessage, 1);
    auto* pPanelButtons = new QHBoxLayout;
    m_cmdOk = new QPushButton(ResString(298) + QStringLiteral("(&O)"), m_fraMessage);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    m_cmdOk->setToolTip(ResString(501));
    connect(m_cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    m_cmdExit[1] = new QPushButton(ResString(144) + QStringLiteral("(&E)"), m_fraMessage);
    m_cmdExit[1]->setObjectName(QStringLiteral("cmdExit(1)"));
    m_cmdExit[1]->setToolTip(ResString(502));
    connect(m_cmdExit[1], &QPushButton::clicked, this, &QWidget::close);
    pPanelButtons->addWidget(m_cmdOk);
    pPanelButtons->addWidget(m_cmdExit[1]);
    pPanel->addLayout(pPanelButtons);
    pPanel->addSpacing(m_cmdOk->sizeHint().height() / 2);
    m_fraMessage->hide();
}

// Switches the window to one operation. The boxes show for operations 0–2, all four are enabled
// only for SetAllAttributes, tips and the done heading change, and the visible type boxes go back
// to their defaults with their last good texts kept in step.
void frmModify::optOperation_Click(int intIndex)
{
    m_engine.CurrentOperation = intIndex;
    m_optOperation[intIndex]->setChecked(true);
    const bool bAttributes = intIndex <= SetAllAttributes;
    for (int i = 0; i < 4; ++i) {
        m_chkPropertities[i]->setVisible(bAttributes);
        m_chkPropertities[i]->setEnabled(intIndex == SetAllAttributes || i == 0);
    }
    m_imgType->setVisible(!bAttributes);
    switch (intIndex) {
    case RemoveReadOnly:
        // Box 0 mirrors the chosen read-only operation, which chkPropertities_Click then reads
        // back.
        m_chkPropertities[0]->setChecked(false);
        m_picDropArea->setToolTip(ResString(483));
        m_engine.DoneHeading = ResString(484);
        m_cmdBrowse->setToolTip(ResString(485));
        m_fraOperation[0]->setTitle(ResString(452));
        break;
    case SetReadOnly:
        m_chkPropertities[0]->setChecked(true);
        m_picDropArea->setToolTip(ResString(486));
        m_engine.DoneHeading = ResString(487);
        m_cmdBrowse->setToolTip(ResString(488));
        m_fraOperation[0]->setTitle(ResString(453));
        break;
    case SetAllAttributes:
        // Every box is cleared, so the attribute set starts empty until the user ticks boxes.
        for (QCheckBox* pBox : m_chkPropertities)
            pBox->setChecked(false);
        m_picDropArea->setToolTip(ResString(499));
        m_engine.DoneHeading = ResString(500);
        m_fraOperation[0]->setTitle(ResString(497));
        break;
    // ChangeExtension: frame 0's title is left alone, as page 1 is shown instead.
    default:
        m_picDropArea->setToolTip(ResString(480));
        m_imgType->setToolTip(ResString(480));
        m_engine.DoneHeading = ResString(482);
        m_cmdBrowse->setToolTip(ResString(481));
        break;
    }
    if (bAttributes) {
        m_stkOperation->setCurrentIndex(0);
        m_txtReadOnlyType->setText(QStringLiteral(".*"));
        m_strGoodText[0] = m_txtReadOnlyType->text();
    } else {
        m_stkOperation->setCurrentIndex(1);
        m_txtNowType->setText(QStringLiteral(".txt"));
        m_txtNewType->setText(QStringLiteral(".txt"));
        m_strGoodText[1] = m_strGoodText[2] = QStringLiteral(".txt");
    }
    m_cmdBrowse->setFocus();
}

// Ticking the box calls optOperation_Click(SetReadOnly) and clearing it calls it with
// RemoveReadOnly. That call also resets the type box to ".*".
void frmModify::chkPropertities_Click(int intIndex)
{
    // While only read-only is offered, its box chooses between setting and removing it.
    if (m_engine.CurrentOperation <= SetReadOnly && intIndex == 0)
        optOperation_Click(m_chkPropertities[0]->isChecked() ? SetReadOnly : RemoveReadOnly);
}

void frmModify::chkAllType_Click()
{
    const bool bAll = m_chkAllType->isChecked();
    m_txtNowType->setText(bAll ? QStringLiteral(".*") : QStringLiteral(".txt"));
    // setText sends no textEdited, so the last good text is set by hand.
    m_strGoodText[1] = m_txtNowType->text();
    SetFaceColour(m_txtNowType, bAll);
    // A disabled box is skipped by TypeBoxLostFocus, so ".*" is never checked as a typed type.
    m_txtNowType->setEnabled(!bAll);
}

// Fills the types and attribute values for one operation. For operations 0 and 1, intNewAttrSet is
// -1 to remove or 1 to set, and intAttrNew is the operation index itself. For ChangeExtension both
// stay 0. The attribute operations give the new type as a copy of the old, so ValidTypeTo later
// lets ".*" through.
void frmModify::GetTypeAttr(int MintOperation, QString& strTypeFm, QString& strTypeTo,
                            int& intNewAttrSet, int& intAttrNew) const
{
    intNewAttrSet = 0;
    intAttrNew = 0;
    switch (MintOperation) {
    case RemoveReadOnly:
    case SetReadOnly:
        strTypeFm = ValidAllType(m_txtReadOnlyType->text());
        strTypeTo = strTypeFm;
        intNewAttrSet = MintOperation == RemoveReadOnly ? -1 : 1;
        intAttrNew = MintOperation;
        break;
    case SetAllAttributes:
        strTypeFm = ValidAllType(m_txtReadOnlyType->text());
        strTypeTo = strTypeFm;
        // Example: read-only and hidden ticked give Attr::ReadOnly + Attr::Hidden. Nothing ticked
        // gives 0.
        intAttrNew = (m_chkPropertities[0]->isChecked() ? Attr::ReadOnly : 0) +
                     (m_chkPropertities[1]->isChecked() ? Attr::Archive : 0) +
                     (m_chkPropertities[2]->isChecked() ? Attr::Hidden : 0) +
                     (m_chkPropertities[3]->isChecked() ? Attr::System : 0);
        intNewAttrSet = intAttrNew;
        break;
    default:
        strTypeFm =
            m_chkAllType->isChecked() ? QStringLiteral(".*") : ValidAllType(m_txtNowType->text());
        strTypeTo = ValidAllType(m_txtNewType->text());
        break;
    }
}

// Kind 1 is walked as a folder and kind 2 gets the single-file rule. Any other kind returns false,
// which stops a drop. Each folder walked replaces strFolderPart, so the text kept is the last
// folder's, even when that is "".
bool frmModify::ApplyToPath(const QString& strPath, const QString& strTypeFm,
                            const QString& strTypeTo, int intNewAttrSet, int intAttrNew,
                            QString& strFolderPart, int& intDropped, int& intChanged)
{
    switch (m_platform.PathKind(strPath)) {
    case 1:
        strFolderPart = m_engine.SearchAndSet(strPath, strTypeFm, strTypeTo);
        // Closes the progress dialog and clears the start time, so each folder walk gets its own
        // delay before a dialog appears.
        EndProgress();
        return true;
    case 2:
        // Counts every file handed over, but intChanged only rises when the rule changed the file.
        ++intDropped;
        if (m_engine.ApplyFileRule(strPath, strTypeFm, strTypeTo, intNewAttrSet, intAttrNew))
            ++intChanged;
        return true;
    default:
        return false;
    }
}

// Runs one drop. The order is: busy guard, the settings read and both types checked (the checks
// show their own message), the attribute set stored, the long-command refusal, and only then the
// busy flag. A probe the user gives up on, a refused path or an unknown path kind ends the drop
// with no result panel. A cancel in the progress dialog still shows the result, ending in "…".
void frmModify::DropOperation(const QMimeData* pData)
{
    if (m_bBusy)
        return;
    QString strTypeFm, strTypeTo;
    int intNewAttrSet = 0, intAttrNew = 0;
    const int intOperation = m_engine.CurrentOperation;
    GetTypeAttr(intOperation, strTypeFm, strTypeTo, intNewAttrSet, intAttrNew);
    if (!ValidTypeFm(m_prompter, strTypeFm, ErrorPosition) ||
        !ValidTypeTo(m_prompter, strTypeTo, intOperation, ErrorPosition))
        return;
    m_engine.AttributeSet = intAttrNew;

    if (LongCommand::Refused(m_prompter))
        return;
    // Lives to the end of the function, so it spans the whole loop and the result panel.
    const LongCommand running;
    // Set before the loop, because WalkProgress lets events through: a second drop or a close
    // arriving then is refused.
    m_bBusy = true;
    BusyPointer pointer;
    int intDropped = 0;
    int intChanged = 0;
    QString strFolderPart;
    bool bStopped = false;
    // Null data or data without URLs gives an empty loop and a result of 0 dropped, 0 changed.
    const QList<QUrl> lstUrls = pData && pData->hasUrls() ? pData->urls() : QList<QUrl>();
    m_engine.SetStopped(false);
    for (const QUrl& url : lstUrls) {
        // Cancel in the progress window ends the whole drop: the items after it stay as
        // they are.
        if (m_engine.Stopped())
            break;
        // The name's own bytes, not a decoded text that would replace those that are not
        // UTF-8 and reach another file or none.
        const QString strHost = DriveTable::HostPathFromUrl(url);
        // A URL with no host path gives "", which skips the probe and leaves CheckLocalPath to
        // refuse it.
        const QString strPath = strHost.isEmpty() ? QString() : m_platform.DosPathOf(strHost);
        // The probe raises device errors (no medium) so that the user can retry.
        if (!strPath.isEmpty() &&
            Guarded(m_prompter, [&] { m_platform.ProbeDir(strPath); }) == GuardResult::GaveUp) {
            bStopped = true;
            break;
        }
        // The normal pointer is shown while the local-path rule may show its messages, and the
        // hourglass returns afterwards.
        pointer.Off();
        if (!m_engine.CheckLocalPath(strPath)) {
            bStopped = true;
            break;
        }
        pointer.On();
        if (!ApplyToPath(strPath, strTypeFm, strTypeTo, intNewAttrSet, intAttrNew, strFolderPart,
                         intDropped, intChanged)) {
            bStopped = true;
            break;
        }
    }
    // Also restored by BusyPointer's destructor, but turned off here so the result panel appears
    // with the normal pointer.
    pointer.Off();
    m_bBusy = false;
    if (bStopped)
        return;

    QString strText;
    // A folder walk gives the engine's own heading. Dropped files alone get the operation's done
    // heading, then the dropped and changed counts.
    if (!strFolderPart.isEmpty())
        strText = strFolderPart + CrLf + CrLf + ResString(477) + CrLf + ResString(478) +
                  QString::number(intDropped) + CrLf + ResString(479) + QString::number(intChanged);
    else
        strText = m_engine.DoneHeading + CrLf + ResString(477) + CrLf + ResString(478) +
                  QString::number(intDropped) + CrLf + ResString(479) + QString::number(intChanged);
    ShowResult(strText);
}

// Runs the chooser. A type box whose focus-out check is still queued is checked now, because the
// button click that caused it would otherwise run first with the refused text. An empty chosen
// path (nothing chosen, or a non-local one) ends quietly.
void frmModify::cmdBrowse_Click()
{
    if (m_bBusy || !CheckPendingTypeBox())
        return;
    QString strTypeFm, strTypeTo;
    int intNewAttrSet = 0, intAttrNew = 0;
    const int intOperation = m_engine.CurrentOperation;
    GetTypeAttr(intOperation, strTypeFm, strTypeTo, intNewAttrSet, intAttrNew);
    // A box may still hold text that never lost the focus: the same checks as a drop.
    if (!ValidTypeFm(m_prompter, strTypeFm, ErrorPosition) ||
        !ValidTypeTo(m_prompter, strTypeTo, intOperation, ErrorPosition))
        return;
    m_engine.AttributeSet = intAttrNew;
    m_engine.SetStopped(false);
    // The flag value 16384 and the title go straight to the engine's chooser.
    const QString strPath = m_engine.BrowseLocalPath(16384, ResString(476));
    if (strPath.isEmpty())
        return;

    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_bBusy = true;
    int intDropped = 0;
    int intChanged = 0;
    QString strFolderPart;
    {
        // Scoped so the pointer is restored before the result panel appears.
        BusyPointer pointer;
        ApplyToPath(strPath, strTypeFm, strTypeTo, intNewAttrSet, intAttrNew, strFolderPart,
                    intDropped, intChanged);
    }
    m_bBusy = false;
    // A single chosen file shows only the changed count, since exactly one item was handed over.
    ShowResult(!strFolderPart.isEmpty()
                   ? strFolderPart
                   : m_engine.DoneHeading + CrLf + ResString(479) + QString::number(intChanged));
}

// Adds the failures, the mounts left unentered and a trailing "…" for a stopped walk to the text.
// The panel is then raised above every sibling and the focus moved to OK, so the controls under it
// take no clicks or drops.
void frmModify::ShowResult(const QString& strText)
{
    QString strShown = strText;
    // What could not be changed is listed, never passed over in silence.
    const QString strFailures = m_engine.FailureText();
    if (!strFailures.isEmpty())
        strShown += CrLf + CrLf + strFailures;
    // Nor are the folders of other file systems the walk did not enter.
    const QString strMounts = m_engine.SkippedMountText();
    if (!strMounts.isEmpty())
        strShown += CrLf + CrLf + strMounts;
    if (m_engine.Stopped())
        strShown += CrLf + QStringLiteral("…");
    m_lblMessage->setText(QString(strShown).replace(CrLf, QStringLiteral("\n")));
    m_platform.PlayWaveSound(QStringLiteral("DING"));
    m_fraMessage->raise();
    m_fraMessage->show();
    m_cmdOk->setFocus();
}

void frmModify::cmdOk_Click()
{
    // Clears the running totals, so the next run starts its counts from zero.
    m_engine.ResetTotalDropped();
    m_fraMessage->hide();
    // Lowered as well as hidden, so a later raise in ShowResult is what brings it back.
    m_fraMessage->lower();
}

// Called by the engine during a walk; false stops the walk after the current item. Until
// ProgressDelayMs has passed it only lets non-input events through and cannot be cancelled.
// Example: a first call at 1000 ms sets the start, a call at 1400 shows nothing, and one at 1600
// opens the dialog.
bool frmModify::WalkProgress(const ModifyScan& scan)
{
    const qint64 lngNow = QDateTime::currentMSecsSinceEpoch();
    if (!m_pProgress) {
        // Zero marks "no walk timed yet"; EndProgress puts it back.
        if (m_lngWalkStart == 0)
            m_lngWalkStart = lngNow;
        if (lngNow - m_lngWalkStart < ProgressDelayMs) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        }
        m_pProgress = new QProgressDialog(this);
        m_pProgress->setObjectName(QStringLiteral("prgWalk"));
        m_pProgress->setWindowTitle(ResString(450));
        // Window-modal, so clicks on the tool window are blocked while processEvents below still
        // lets the Cancel button work.
        m_pProgress->setWindowModality(Qt::WindowModal);
        // A range of 0 to 0 shows a busy bar, as the walk's size is not known ahead.
        m_pProgress->setRange(0, 0);
        m_pProgress->setMinimumDuration(0);
        m_pProgress->setMinimumWidth(420);
        // Without these the dialog would close or reset on its own. Only EndProgress removes it.
        m_pProgress->setAutoClose(false);
        m_pProgress->setAutoReset(false);
        m_pProgress->show();
    }
    // The totals of earlier walks plus the current walk's counters, so several dropped folders
    // count on from one another.
    m_pProgress->setLabelText(scan.CurrentFolder + QLatin1Char('\n') + ResString(490) +
                              QString::number(m_engine.TotalFilesMatched + scan.FilesMatched) +
                              QLatin1Char('\n') + ResString(479) +
                              QString::number(m_engine.TotalFilesChanged + scan.FilesChanged));
    QApplication::processEvents();
    return !m_pProgress->wasCanceled();
}

void frmModify::EndProgress()
{
    m_lngWalkStart = 0;
    // Deleting a null pointer does nothing, so a walk short enough to show no dialog ends here as
    // well.
    delete m_pProgress;
    m_pProgress = nullptr;
}

QString frmModify::DefaultTypeText(const QLineEdit* pBox) const
{
    return pBox == m_txtReadOnlyType ? QStringLiteral(".*") : QStringLiteral(".txt");
}

// Handles a key in a type box. Returning true eats the key. Esc restores the box's default and
// records it as the good text. Enter moves the focus on, so the box's focus-out check runs. Keys
// whose text starts with a control code or DEL go to the box, so editing keys and shortcuts keep
// working.
bool frmModify::TypeBoxKeyPress(QLineEdit* pBox, QKeyEvent* pKey)
{
    switch (pKey->key()) {
    case Qt::Key_Escape:
        pBox->setText(DefaultTypeText(pBox));
        TypeBoxEdited(pBox);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (pBox == m_txtNowType ? static_cast<QWidget*>(m_txtNewType) : m_cmdBrowse)->setFocus();
        return true;
    default:
        break;
    }
    const QString strText = pKey->text();
    if (strText.isEmpty() || strText.at(0).unicode() < 32 || strText.at(0).unicode() == 127)
        return false;
    for (const QChar ch : strText) {
        // The refused character never reaches the box, whose last character is selected after the
        // message.
        if (!ValidChar(ch.unicode())) {
            SayRes(m_prompter, 496, Msg::Critical);
            pBox->setFocus();
            pBox->end(false);
            pBox->cursorBackward(true, 1);
            return true;
        }
    }
    return false;
}

// Keeps the rule for text that arrived without keys. The box index follows the order of
// m_strGoodText: read-only type, current type, new type.
void frmModify::TypeBoxEdited(QLineEdit* pBox)
{
    const int intIndex = pBox == m_txtReadOnlyType ? 0 : pBox == m_txtNowType ? 1 : 2;
    if (ValidTypeChars(pBox->text())) {
        m_strGoodText[intIndex] = pBox->text();
        return;
    }
    // Pasted or dropped text holding a character no type may hold: the box goes back to
    // what it held before.
    pBox->setText(m_strGoodText[intIndex]);
    SayRes(m_prompter, 496, Msg::Critical);
    pBox->setFocus();
    pBox->end(false);
    pBox->cursorBackward(true, 1);
}

// The pending pointer is cleared before the check, so the queued call and a direct call from
// cmdBrowse_Click never check the same leaving twice. With nothing pending it returns true.
bool frmModify::CheckPendingTypeBox()
{
    QLineEdit* pBox = m_pPendingBox;
    m_pPendingBox = nullptr;
    return pBox ? TypeBoxLostFocus(pBox) : true;
}

bool frmModify::TypeBoxLostFocus(QLineEdit* pBox)
{
    // Skipped during a check, whose message box itself takes the focus. Also skipped for a box on
    // the hidden page or disabled by the all-types box, and while the result panel covers the
    // window.
    if (m_bValidating || !pBox->isVisible() || !pBox->isEnabled() || m_fraMessage->isVisible())
        return true;
    m_bValidating = true;
    const QString strText = TrimSpaces(pBox->text());
    // Only the new type box gets the new-type rule; the other two are source types.
    const bool bOk = pBox == m_txtNewType ? ValidTypeTo(m_prompter, strText,
                                                        m_engine.CurrentOperation, ErrorPosition)
                                          : ValidTypeFm(m_prompter, strText, ErrorPosition);
    if (!bOk) {
        pBox->setFocus();
        // Selects the refused character by its position in the trimmed text. The text in the box
        // is not rewritten.
        pBox->setSelection(ErrorPosition, 1);
    }
    m_bValidating = false;
    return bOk;
}

// Two jobs. For the type boxes it catches key presses and leaving the box, and always returns
// false for the rest, so the box still handles focus itself. For the drop targets it accepts drags
// carrying URLs while no run is busy and queues the drop.
bool frmModify::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    auto* pBox = qobject_cast<QLineEdit*>(pWatched);
    if (pBox && (pBox == m_txtReadOnlyType || pBox == m_txtNowType || pBox == m_txtNewType)) {
        if (pEvent->type() == QEvent::KeyPress)
            return TypeBoxKeyPress(pBox, static_cast<QKeyEvent*>(pEvent));
        if (pEvent->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(pEvent)->reason();
            // Another window taking the focus is not leaving the box.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                !m_bValidating) {
                // Queued, so the check and any message box run after the focus change has
                // finished.
                m_pPendingBox = pBox;
                QMetaObject::invokeMethod(
                    this, [this] { CheckPendingTypeBox(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
    const bool bDropTarget = pWatched == m_picDropArea || pWatched == m_imgType ||
                             pWatched == m_chkPropertities[0] || pWatched == m_chkPropertities[1] ||
                             pWatched == m_chkPropertities[2] || pWatched == m_chkPropertities[3];
    if (!bDropTarget)
        return QWidget::eventFilter(pWatched, pEvent);
    switch (pEvent->type()) {
    case QEvent::DragEnter: {
        auto* pDrag = static_cast<QDragEnterEvent*>(pEvent);
        if (pDrag->mimeData()->hasUrls() && !m_bBusy)
            pDrag->acceptProposedAction();
        else
            pDrag->ignore();
        // The drop targets handle their drag events here, so returning true keeps the widgets from
        // treating them again.
        return true;
    }
    case QEvent::DragMove: {
        auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
        if (pDrag->mimeData()->hasUrls() && !m_bBusy)
            pDrag->acceptProposedAction();
        else
            pDrag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* pDrop = static_cast<QDropEvent*>(pEvent);
        pDrop->acceptProposedAction();
        // The drag's source waits for the drop to end: the work runs once it has.
        QMimeData* pCopy = new QMimeData;
        pCopy->setUrls(pDrop->mimeData()->urls());
        QMetaObject::invokeMethod(
            this,
            [this, pCopy] {
                DropOperation(pCopy);
                delete pCopy;
            },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return QWidget::eventFilter(pWatched, pEvent);
    }
}

// A busy run keeps the window open. Otherwise the totals are cleared and Unloaded lets the host
// restore the timer and the main window.
void frmModify::closeEvent(QCloseEvent* pEvent)
{
    // A walk at work keeps the window; its progress window offers the way to stop it.
    if (m_bBusy) {
        pEvent->ignore();
        return;
    }
    m_engine.ResetTotalDropped();
    pEvent->accept();
    emit Unloaded();
}
