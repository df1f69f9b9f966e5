/*
 * A dialog in which the colours of the entry rows are chosen on a sample row: a background, the
 * three state labels, a name label and three row buttons. The constructor copies the swatch
 * colours, builds the widgets at twip positions and runs Form_Load, which reads the saved colours
 * from the config file's Color section into m_sample and paints them. A swatch dragged onto a
 * sample, or chosen and given to it by keyboard, reaches DragDrop, which changes one field of
 * m_sample and calls SetChanged to repaint and enable OK. OK writes all seven values in one batch
 * through SaveColors; of the swatches, only the mixing swatch changes, driven by the three scroll
 * bars.
 */
#include "display/frmColorSet.h"

#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "config/IniFile.h"
#include "display/WidgetLook.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QScrollBar>

namespace {

const QString ColorSection = QStringLiteral("Color");

// Red goes into the low byte and blue into the third: Rgb(255, 128, 0) is 255 + 128 * 256 = 33023.
constexpr ColorValue Rgb(int intRed, int intGreen, int intBlue)
{
    return intRed + intGreen * 256 + intBlue * 65536;
}

// The swatches in their order: five rows of explicit colours, a row of system colours,
// then the defaults and the mixing swatch.
constexpr ColorValue SwatchColors[frmColorSet::SwatchCount] = {
    Rgb(255, 255, 255), Rgb(255, 192, 192), Rgb(255, 224, 192), Rgb(255, 255, 192),
    Rgb(192, 255, 192), Rgb(192, 255, 255), Rgb(192, 192, 255), Rgb(255, 192, 255),
    Rgb(224, 224, 224), Rgb(255, 128, 128), Rgb(255, 192, 128), Rgb(255, 255, 128),
    Rgb(128, 255, 128), Rgb(128, 255, 255), Rgb(128, 128, 255), Rgb(255, 128, 255),
    Rgb(192, 192, 192), Rgb(255, 0, 0),     Rgb(255, 128, 0),   Rgb(255, 255, 0),
    Rgb(0, 255, 0),     Rgb(0, 255, 255),   Rgb(0, 0, 255),     Rgb(255, 0, 255),
    Rgb(128, 128, 128), Rgb(192, 0, 0),     Rgb(192, 64, 0),    Rgb(192, 192, 0),
    Rgb(0, 192, 0),     Rgb(0, 192, 192),   Rgb(0, 0, 192),     Rgb(192, 0, 192),
    Rgb(64, 64, 64),    Rgb(128, 0, 0),     Rgb(128, 64, 0),    Rgb(128, 128, 0),
    Rgb(0, 128, 0),     Rgb(0, 128, 128),   Rgb(0, 0, 128),     Rgb(128, 0, 128),
    SystemColor(9),     SystemColor(22),    SystemColor(0),     SystemColor(15),
    SystemColor(11),    SystemColor(23),    SystemColor(1),     SystemColor(24),
    SystemColor(5),     SystemColor(15),    SystemColor(18),    ColorDefault::ModifiedColor,
    ColorDefault::NoSourceColor, ColorDefault::BackColor, SystemColor(14)};

void PaintBack(QWidget* pWidget, ColorValue lngValue)
{
    pWidget->setAutoFillBackground(true);
    SetBackground(pWidget, ColorFromValue(lngValue), QPalette::Window);
}

void PaintText(QWidget* pWidget, ColorValue lngValue)
{
    SetBackground(pWidget, ColorFromValue(lngValue), QPalette::WindowText);
}

} // namespace

frmColorSet::frmColorSet(ConfigFile& config, Prompter& prompter, QWidget* pParent)
    : QDialog(pParent), m_config(config), m_prompter(prompter)
{
    // Each dialog holds its own copy, since the mixing swatch is rewritten by the scroll bars.
    std::copy(std::begin(SwatchColors), std::end(SwatchColors), std::begin(m_swatches));
    BuildDialog();
    Form_Load();
}

QByteArray frmColorSet::SwatchMimeType()
{
    return QByteArrayLiteral("application/x-vaultrix-swatch");
}

void frmColorSet::BuildDialog()
{
    setObjectName(QStringLiteral("frmColorSet"));
    // The program's font reaches the dialog from the main window.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // 5505 by 3615 twips, that is 367 by 241 pixels.
    setFixedSize(Tw(5505), Tw(3615));

    m_picListWindow = new QWidget(this);
    m_picListWindow->setObjectName(QStringLiteral("picListWindow"));
    m_picListWindow->setGeometry(TwRect(120, 96, 5244, 1332));
    m_Image1 = new QLabel(m_picListWindow);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    // The icon's place is in twips but its size is a fixed 16 pixels.
    m_Image1->setGeometry(Tw(150), Tw(90), 16, 16);
    m_Image1->setPixmap(QPixmap(QStringLiteral(":/images/file16.png")));
    auto label = [](QWidget* pParent, const char* name, const QRect& place, bool bBorder) {
        auto* pLabel = new QLabel(pParent);
        pLabel->setObjectName(QString::fromLatin1(name));
        pLabel->setGeometry(place);
        if (bBorder)
            pLabel->setFrameShape(QFrame::Box);
        return pLabel;
    };
    m_lblBackupName = label(m_picListWindow, "lblBackupName", TwRect(504, 120, 1236, 192), false);
    m_lblFileName = label(m_picListWindow, "lblFileName", TwRect(1776, 72, 1428, 288), true);
    m_lblFileName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto button = [](QWidget* pParent, const char* name, const QRect& place) {
        auto* pButton = new QPushButton(pParent);
        pButton->setObjectName(QString::fromLatin1(name));
        pButton->setGeometry(place);
        return pButton;
    };
    m_cmdBackup = button(m_picListWindow, "cmdBackup", TwRect(3264, 48, 540, 312));
    m_cmdRestore = button(m_picListWindow, "cmdRestore", TwRect(3816, 48, 540, 312));
    m_cmdDelete = button(m_picListWindow, "cmdDelete", TwRect(4368, 48, 564, 312));
    for (QPushButton* pSample : {m_cmdBackup, m_cmdRestore, m_cmdDelete}) {
        // A sample of the row buttons: it takes colours, it runs no command.
        pSample->setFocusPolicy(Qt::NoFocus);
        // The samples use the dialog's font family at 7 points.
        pSample->setFont(QFont(font().family(), 7));
    }
    m_lblNormal = label(m_picListWindow, "lblNormal", TwRect(168, 456, 2076, 252), true);
    m_lblModified = label(m_picListWindow, "lblModified", TwRect(168, 732, 2076, 252), true);
    m_lblNoSource = label(m_picListWindow, "lblNoSource", TwRect(168, 1008, 2076, 252), true);

    // Swatch i sits in column i % 8 and row i / 8: swatch 17 is at column 384, row 2052.
    const int columns[] = {120, 384, 648, 912, 1176, 1440, 1704, 1968};
    const int rows[] = {1536, 1800, 2052, 2316, 2568, 2832};
    for (int i = 0; i < 48; ++i)
        m_lblColor[i] = label(this, "lblColor", TwRect(columns[i % 8], rows[i / 8], 252, 252), true);
    m_fraDefault = new QFrame(this);
    m_fraDefault->setObjectName(QStringLiteral("fraDefault"));
    static_cast<QFrame*>(m_fraDefault)->setFrameShape(QFrame::StyledPanel);
    m_fraDefault->setGeometry(TwRect(2808, 1440, 2556, 492));
    // Inside the frame, places are given in pixels, not twips.
    m_lblDefalut = label(m_fraDefault, "lblDefalut", QRect(4, 0, 54, m_fraDefault->height()), false);
    m_lblDefalut->setAlignment(Qt::AlignCenter);
    const int intSwatchSide = Tw(252);
    // Centres the row of swatches vertically in the frame.
    const int intTop = (m_fraDefault->height() - intSwatchSide) / 2;
    // Swatches 48 to 53 stand in one row inside the frame, one pixel apart.
    for (int i = 48; i < 54; ++i)
        m_lblColor[i] = label(m_fraDefault, "lblColor",
                              QRect(60 + (i - 48) * (intSwatchSide + 1), intTop, intSwatchSide,
                                    intSwatchSide),
                              true);
    // The mixing swatch is drawn larger than the others, 396 twips square.
    m_lblColor[MixSwatch] = label(this, "lblColor", TwRect(2352, 1536, 396, 396), true);
    for (int i = 0; i < SwatchCount; ++i) {
        m_lblColor[i]->setObjectName(QStringLiteral("lblColor(%1)").arg(i));
        // Every swatch's mouse, key and focus events go through this dialog's eventFilter.
        m_lblColor[i]->installEventFilter(this);
    }

    // The text line's height is a fixed 16 pixels while its place is in twips.
    m_lblRGBValue = label(this, "lblRGBValue", QRect(Tw(2376), Tw(1992), Tw(3000), 16), false);
    QLabel** labels[] = {&m_lblRed, &m_lblGreen, &m_lblBlue};
    QScrollBar** bars[] = {&m_HscRed, &m_HscGreen, &m_HscBlue};
    const char* labelNames[] = {"lblRed", "lblGreen", "lblBlue"};
    const char* barNames[] = {"HscRed", "HscGreen", "HscBlue"};
    const int barRows[] = {2256, 2520, 2784};
    for (int i = 0; i < 3; ++i) {
        *labels[i] = label(this, labelNames[i], QRect(Tw(2376), Tw(barRows[i]), Tw(696), 16), false);
        auto* pBar = new QScrollBar(Qt::Horizontal, this);
        pBar->setObjectName(QString::fromLatin1(barNames[i]));
        pBar->setGeometry(Tw(3072), Tw(barRows[i]), Tw(2292), 16);
        // One byte per channel; a page step moves a channel by 16.
        pBar->setRange(0, 255);
        pBar->setPageStep(16);
        // Every change of any bar rebuilds the mixing swatch from all three values.
        connect(pBar, &QScrollBar::valueChanged, this, &frmColorSet::SetRGBColor);
        *bars[i] = pBar;
    }

    m_cmdDefault = button(this, "cmdDefault", TwRect(690, 3210, 972, 348));
    m_cmdLoadValue = button(this, "cmdLoadValue", TwRect(2370, 3210, 972, 348));
    m_cmdCancel = button(this, "cmdCancel", TwRect(3367, 3210, 972, 348));
    m_cmdOk = button(this, "cmdOk", TwRect(4365, 3210, 972, 348));
    connect(m_cmdDefault, &QPushButton::clicked, this, &frmColorSet::cmdDefault_Click);
    connect(m_cmdLoadValue, &QPushButton::clicked, this, &frmColorSet::cmdLoadValue_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmColorSet::cmdCancel_Click);
    connect(m_cmdOk, &QPushButton::clicked, this, &frmColorSet::cmdOk_Click);

    // The drop targets take swatches and nothing else; the rest of the dialog takes no drop.
    for (QWidget* pTarget : std::initializer_list<QWidget*>{
             m_picListWindow, m_lblBackupName, m_lblFileName, m_lblNormal, m_lblModified,
             m_lblNoSource, m_cmdBackup, m_cmdRestore, m_cmdDelete}) {
        // Accepting drops alone is not enough: the drag and drop events are answered in
        // eventFilter.
        pTarget->setAcceptDrops(true);
        pTarget->installEventFilter(this);
        // Without a mouse: a sample takes the focus, and Space or Enter gives it the swatch
        // picked last.
        pTarget->setFocusPolicy(Qt::StrongFocus);
    }
    m_picListWindow->setAccessibleName(VxText("usable.sampleBack"));
    for (int i = 0; i < SwatchCount; ++i) {
        // Space or Enter on a swatch picks it, as a press of the mouse does.
        m_lblColor[i]->setFocusPolicy(Qt::StrongFocus);
        m_lblColor[i]->setAccessibleName(VxText("usable.swatch").arg(i + 1));
    }
    for (QScrollBar* pBar : {m_HscRed, m_HscGreen, m_HscBlue})
        pBar->setFocusPolicy(Qt::StrongFocus);
}

void frmColorSet::SetCaptionsAndTips()
{
    m_lblBackupName->setText(ResString(161));
    m_lblFileName->setText(ResString(304));
    m_cmdBackup->setText(ResString(162));
    m_cmdRestore->setText(ResString(164));
    m_cmdDelete->setText(ResString(166));
    m_lblNormal->setText(ResString(301));
    m_lblModified->setText(ResString(302));
    m_lblNoSource->setText(ResString(303));
    m_lblDefalut->setText(ResString(305));
    m_lblDefalut->setToolTip(ResString(306));
    // Swatches 48 to MixSwatch take tips from consecutive resource numbers: swatch 50 gets 316.
    for (int i = 48; i <= MixSwatch; ++i)
        m_lblColor[i]->setToolTip(ResString(314 + (i - 48)));
    m_lblRed->setText(ResString(321) + QStringLiteral("(R)"));
    m_lblGreen->setText(ResString(322) + QStringLiteral("(G)"));
    m_lblBlue->setText(ResString(323) + QStringLiteral("(B)"));
    m_cmdDefault->setText(ResString(307));
    m_cmdDefault->setToolTip(ResString(308));
    // The "&" makes the following letter the button's Alt shortcut.
    m_cmdLoadValue->setText(ResString(309) + QStringLiteral(" &S"));
    m_cmdLoadValue->setToolTip(ResString(310));
    m_cmdCancel->setText(ResString(142) + QStringLiteral(" &C"));
    m_cmdCancel->setToolTip(ResString(311));
    m_cmdOk->setText(ResString(312) + QStringLiteral(" &O"));
    m_cmdOk->setToolTip(ResString(313));
}

// ---- described procedures ------------------------------------------------------------

void frmColorSet::Form_Load()
{
    setWindowTitle(ResString(108));
    // Centred on the primary screen's available area, when a primary screen exists.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect screen = pScreen->availableGeometry();
        move(screen.left() + (screen.width() - width()) / 2,
             screen.top() + (screen.height() - height()) / 2);
    }
    SetCaptionsAndTips();
    OriginalValue();
}

void frmColorSet::OriginalValue()
{
    // setValue signals only a change, so with the bars already at 0 the mixing swatch is not
    // repainted and the value text is set by hand below.
    m_HscRed->setValue(0);
    m_HscGreen->setValue(0);
    m_HscBlue->setValue(0);
    m_lblRGBValue->setText(QStringLiteral("R:0    G:0    B:0"));
    ReadBackColor();
    ReadOtherColor();
    PaintAll();
    // OK stays off until something is changed, so an unchanged set is never written.
    m_cmdOk->setEnabled(false);
}

void frmColorSet::ReadBackColor()
{
    SetBackColor(::ReadBackColor(m_config));
}

void frmColorSet::ReadOtherColor()
{
    // Pointers to members let one loop fill each colour field; the background colour is read
    // separately by ReadBackColor.
    const std::pair<const char*, ColorValue ColorScheme::*> keys[] = {
        {"NormalColor", &ColorScheme::NormalColor},   {"ModifiedColor", &ColorScheme::ModifiedColor},
        {"NoSourceColor", &ColorScheme::NoSourceColor}, {"BackupColor", &ColorScheme::BackupColor},
        {"RestoreColor", &ColorScheme::RestoreColor}, {"DeleteColor", &ColorScheme::DeleteColor}};
    const ColorScheme defaults;
    for (const auto& [pszKey, pValue] : keys) {
        const QString strKey = QString::fromLatin1(pszKey);
        ColorValue lngValue = 0;
        bool bOverflow = false;
        if (ParseColorValue(m_config.ReadConfigString(ColorSection, strKey), &lngValue,
                            &bOverflow)) {
            // A value that parses is taken as it stands.
            m_sample.*pValue = lngValue;
            continue;
        }
        // Not a number: the default, written back at once; a key that fails is passed over.
        m_sample.*pValue = defaults.*pValue;
        // A failed write is ignored: the default is still used in the dialog.
        try {
            m_config.WriteConfigString(ColorSection, strKey, QString::number(defaults.*pValue));
        } catch (const FileError&) {
        }
    }
    // The name label starts in the normal colour; later it follows the state colour most recently
    // dropped.
    m_nameColor = m_sample.NormalColor;
}

void frmColorSet::SetBackColor(ColorValue lngBackColor)
{
    // The sample buttons are not repainted here; they take their colours from style sheets in
    // PaintAll.
    m_sample.BackColor = lngBackColor;
    for (QWidget* pWidget : std::initializer_list<QWidget*>{m_picListWindow, m_lblNormal,
                                                            m_lblModified, m_lblNoSource,
                                                            m_lblBackupName, m_lblFileName})
        PaintBack(pWidget, lngBackColor);
}

void frmColorSet::SetRGBColor()
{
    const int intRed = m_HscRed->value();
    const int intGreen = m_HscGreen->value();
    const int intBlue = m_HscBlue->value();
    // For example, bars at 255, 128 and 0 store 33023.
    m_swatches[MixSwatch] = Rgb(intRed, intGreen, intBlue);
    PaintBack(m_lblColor[MixSwatch], m_swatches[MixSwatch]);
    m_lblRGBValue->setText(QStringLiteral("R:%1    G:%2    B:%3").arg(intRed).arg(intGreen).arg(intBlue));
}

// Like the two functions below, this changes m_sample only; the repaint waits for SetChanged.
void frmColorSet::DefultBackColor()
{
    SetBackColor(ColorDefault::BackColor);
}

void frmColorSet::DeaultForeColor()
{
    m_sample.NormalColor = ColorDefault::NormalColor;
    m_sample.ModifiedColor = ColorDefault::ModifiedColor;
    m_sample.NoSourceColor = ColorDefault::NoSourceColor;
    m_nameColor = ColorDefault::NormalColor;
}

void frmColorSet::DefaultButtonColor()
{
    m_sample.BackupColor = ColorDefault::BackupColor;
    m_sample.RestoreColor = ColorDefault::RestoreColor;
    m_sample.DeleteColor = ColorDefault::DeleteColor;
}

bool frmColorSet::SaveColors()
{
    // The values are copied here, before anything is written.
    const std::pair<const char*, ColorValue> values[] = {
        {"BackColor", m_sample.BackColor},         {"NormalColor", m_sample.NormalColor},
        {"ModifiedColor", m_sample.ModifiedColor}, {"NoSourceColor", m_sample.NoSourceColor},
        {"BackupColor", m_sample.BackupColor},     {"RestoreColor", m_sample.RestoreColor},
        {"DeleteColor", m_sample.DeleteColor}};
    // The seven reach the file in one replacement, or not at all.
    const GuardResult result = Guarded(m_prompter, [&] {
        IniFile& ini = m_config.Ini();
        ini.BeginBatch();
        for (const auto& [pszKey, lngValue] : values)
            ini.WriteString(ColorSection, QString::fromLatin1(pszKey), QString::number(lngValue));
        if (!ini.CommitBatch())
            throw FileError{FileErrorCode::PathFileAccess};
    });
    // On any result other than Done nothing is emitted and the dialog stays open.
    if (result != GuardResult::Done)
        return false;
    // Emitted only after all seven values were committed.
    emit ColorsSaved();
    return true;
}

void frmColorSet::PaintAll()
{
    // The backgrounds are painted first, then the text colours over them.
    SetBackColor(m_sample.BackColor);
    PaintText(m_lblNormal, m_sample.NormalColor);
    PaintText(m_lblModified, m_sample.ModifiedColor);
    PaintText(m_lblNoSource, m_sample.NoSourceColor);
    PaintText(m_lblBackupName, m_nameColor);
    // The sample buttons are coloured by style sheet rather than by palette.
    m_cmdBackup->setStyleSheet(ButtonStyle(ColorFromValue(m_sample.BackupColor)));
    m_cmdRestore->setStyleSheet(ButtonStyle(ColorFromValue(m_sample.RestoreColor)));
    m_cmdDelete->setStyleSheet(ButtonStyle(ColorFromValue(m_sample.DeleteColor)));
    // Every swatch is repainted, so system colours are resolved again on each call.
    for (int i = 0; i < SwatchCount; ++i)
        PaintBack(m_lblColor[i], m_swatches[i]);
}

void frmColorSet::SetChanged()
{
    PaintAll();
    m_cmdOk->setEnabled(true);
}

// ---- handlers --------------------------------------------------------------------------

void frmColorSet::cmdDefault_Click()
{
    DefultBackColor();
    DeaultForeColor();
    DefaultButtonColor();
    // Defaults count as a change: OK is enabled though nothing has been saved yet.
    SetChanged();
}

void frmColorSet::cmdLoadValue_Click()
{
    // Discards unsaved choices by reading the file again; OK is disabled again.
    OriginalValue();
}

void frmColorSet::cmdCancel_Click()
{
    reject();
}

void frmColorSet::cmdOk_Click()
{
    // Yes saves, No closes without saving, and any other answer leaves the dialog open.
    const int intAnswer =
        m_prompter.ShowMessage(QStringLiteral("是否要使用和儲存目前之設定？"), Msg::Question,
                               Msg::YesNoCancel);
    if (intAnswer == Msg::Yes) {
        // The wait cursor is restored whether the save succeeded or not.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool bSaved = SaveColors();
        QApplication::restoreOverrideCursor();
        // Colours that could not be written stay in the dialog for another try.
        if (bSaved)
            accept();
    } else if (intAnswer == Msg::No) {
        reject();
    }
}

void frmColorSet::lblColor_Click(int Index)
{
    // Only records the swatch; a sample takes it when it later gets Space or Enter.
    m_pressed = Index;
}

// The swatch index travels as decimal text under the private MIME type.
void frmColorSet::lblColor_MouseDown(int Index)
{
    m_pressed = Index;
    auto* pDrag = new QDrag(m_lblColor[Index]);
    auto* pData = new QMimeData;
    pData->setData(QString::fromLatin1(SwatchMimeType()), QByteArray::number(Index));
    pDrag->setMimeData(pData);
    QPixmap picture(16, 16);
    picture.fill(ColorFromValue(m_swatches[Index]));
    pDrag->setPixmap(picture);
    // exec runs until the drag ends, whether or not it was dropped anywhere.
    pDrag->exec(Qt::CopyAction);
}

bool frmColorSet::DragDrop(QWidget* pTarget, int intSwatch)
{
    // Out-of-range indexes are refused before m_swatches is read.
    if (intSwatch < 0 || intSwatch >= SwatchCount)
        return false;
    const ColorValue lngValue = m_swatches[intSwatch];
    if (pTarget == m_picListWindow || pTarget == m_lblBackupName || pTarget == m_lblFileName) {
        m_sample.BackColor = lngValue;
    } else if (pTarget == m_lblNormal) {
        // A state label also sets the name label's colour: dropping swatch 5 on the modified label
        // sets both ModifiedColor and m_nameColor to its value.
        m_sample.NormalColor = m_nameColor = lngValue;
    } else if (pTarget == m_lblModified) {
        m_sample.ModifiedColor = m_nameColor = lngValue;
    } else if (pTarget == m_lblNoSource) {
        m_sample.NoSourceColor = m_nameColor = lngValue;
    } else if (pTarget == m_cmdBackup) {
        m_sample.BackupColor = lngValue;
    } else if (pTarget == m_cmdRestore) {
        m_sample.RestoreColor = lngValue;
    } else if (pTarget == m_cmdDelete) {
        m_sample.DeleteColor = lngValue;
    } else {
        // Any other widget changes nothing and nothing is repainted.
        return false;
    }
    SetChanged();
    return true;
}

int frmColorSet::SwatchOf(const QEvent* pEvent) const
{
    // Called only for drag enter, drag move and drop events, all of which are QDropEvent.
    const QMimeData* pData = static_cast<const QDropEvent*>(pEvent)->mimeData();
    if (!pData || !pData->hasFormat(QString::fromLatin1(SwatchMimeType())))
        return -1;
    bool bNumber = false;
    const int intIndex = pData->data(QString::fromLatin1(SwatchMimeType())).toInt(&bNumber);
    // "7" gives 7; text that is not a number or lies outside the swatch range gives -1.
    return bNumber && intIndex >= 0 && intIndex < SwatchCount ? intIndex : -1;
}

bool frmColorSet::KeyOnSwatchOrSample(QObject* pWatched, QEvent* pEvent)
{
    // Focus events are never consumed, so the widget still handles them.
    if (pEvent->type() == QEvent::FocusIn || pEvent->type() == QEvent::FocusOut) {
        // A label shows no focus of its own: its frame thickens while it has it.
        if (auto* pLabel = qobject_cast<QLabel*>(pWatched))
            if (pLabel->frameShape() != QFrame::NoFrame)
                pLabel->setLineWidth(pEvent->type() == QEvent::FocusIn ? 2 : 1);
        return false;
    }
    if (pEvent->type() != QEvent::KeyPress)
        return false;
    const int intKey = static_cast<QKeyEvent*>(pEvent)->key();
    const bool bChoose =
        intKey == Qt::Key_Space || intKey == Qt::Key_Return || intKey == Qt::Key_Enter;
    // The swatch branch: keys on a swatch never reach the sample handling below.
    for (int i = 0; i < SwatchCount; ++i) {
        if (pWatched != m_lblColor[i])
            continue;
        if (bChoose) {
            lblColor_Click(i);
            return true;
        }
        // The arrows move through the grid of 48 swatches, eight to a row.
        int intNext = -1;
        // Only the 48 grid swatches move by arrows: from 15, Down goes to 23; from 45, Down goes
        // nowhere because 53 lies outside the grid.
        if (i < 48) {
            if (intKey == Qt::Key_Left && i % 8 > 0)
                intNext = i - 1;
            else if (intKey == Qt::Key_Right && i % 8 < 7)
                intNext = i + 1;
            else if (intKey == Qt::Key_Up && i >= 8)
                intNext = i - 8;
            else if (intKey == Qt::Key_Down && i + 8 < 48)
                intNext = i + 8;
        }
        if (intNext >= 0) {
            m_lblColor[intNext]->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Other keys on a swatch, such as Tab, go on to normal handling.
        return false;
    }
    // Space or Enter on a sample gives it the last swatch chosen; with no valid swatch recorded
    // the key is not consumed.
    if (bChoose && m_pressed >= 0 && m_pressed < SwatchCount)
        return DragDrop(static_cast<QWidget*>(pWatched), m_pressed);
    return false;
}

bool frmColorSet::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Keyboard and focus handling come first; the mouse and drag handling below see only what it
    // leaves.
    if (KeyOnSwatchOrSample(pWatched, pEvent))
        return true;
    for (int i = 0; i < SwatchCount; ++i) {
        if (pWatched != m_lblColor[i])
            continue;
        // A left press starts a drag and a release records a click; both are consumed so the label
        // does nothing else with them.
        if (pEvent->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton) {
            lblColor_MouseDown(i);
            return true;
        }
        if (pEvent->type() == QEvent::MouseButtonRelease) {
            lblColor_Click(i);
            return true;
        }
        // Any other event on a swatch goes to the base filter, not to the drag and drop cases.
        return QDialog::eventFilter(pWatched, pEvent);
    }
    switch (pEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
        // Anything not carrying a swatch index is refused, so the cursor shows no drop over the
        // samples.
        if (SwatchOf(pEvent) < 0) {
            pDrag->ignore();
        } else {
            pDrag->setDropAction(Qt::CopyAction);
            pDrag->accept();
        }
        // Drag events on the targets are always consumed here.
        return true;
    }
    case QEvent::Drop: {
        auto* pDrop = static_cast<QDropEvent*>(pEvent);
        const int intSwatch = SwatchOf(pEvent);
        if (intSwatch < 0) {
            pDrop->ignore();
            return true;
        }
        // When DragDrop refuses the target the drop is not accepted, but the event is still
        // consumed.
        if (DragDrop(static_cast<QWidget*>(pWatched), intSwatch)) {
            pDrop->setDropAction(Qt::CopyAction);
            pDrop->accept();
        }
        return true;
    }
    default:
        return QDialog::eventFilter(pWatched, pEvent);
    }
}

void frmColorSet::changeEvent(QEvent* pEvent)
{
    // System colours are numbers to be resolved: a new desktop theme repaints them.
    if (pEvent->type() == QEvent::PaletteChange ||
        pEvent->type() == QEvent::ApplicationPaletteChange)
        PaintAll();
    // The base class still handles every change event, repainted or not.
    QDialog::changeEvent(pEvent);
}
