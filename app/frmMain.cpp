#include "app/frmMain.h"

#include "app/ProgramFont.h"
#include "app/TrayIcon.h"
#include "app/frmAbout.h"
#include "config/AppValues.h"
#include "engine/BackupEngine.h"
#include "display/CompressPath.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Places and sizes are kept in the twips the window was drawn in: 15 to a pixel.
int Tw(double dblTwips)
{
    return qRound(dblTwips / 15.0);
}

QRect TwRect(int intLeft, int intTop, int intWidth, int intHeight)
{
    return QRect(Tw(intLeft), Tw(intTop), Tw(intWidth), Tw(intHeight));
}

// Runs one load step; a step that fails is skipped and loading goes on.
template <typename Step> void LoadStep(Step step)
{
    try {
        step();
    } catch (const FileError&) {
    } catch (...) {
    }
}

void SetBackground(QWidget* pWidget, const QColor& color, QPalette::ColorRole role)
{
    QPalette palette = pWidget->palette();
    palette.setColor(role, color);
    pWidget->setPalette(palette);
}

QString ButtonStyle(const QColor& color)
{
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080;"
                          " border-radius: 2px; padding: 0px; }"
                          " QPushButton:pressed { border-style: inset; }"
                          " QPushButton:disabled { color: #a0a0a0; }")
        .arg(color.name());
}

} // namespace

frmMain::frmMain(Platform& platform, Prompter& prompter, Clock& clock, ConfigFile& config,
                 QWidget* pParent)
    : QWidget(pParent), m_platform(platform), m_prompter(prompter), m_clock(clock), m_config(config)
{
    BuildWindow();
    m_tray = std::make_unique<TrayIcon>(this, m_mnuSelection);
    m_engine = std::make_unique<BackupEngine>(m_platform, m_prompter, m_clock, m_catalogue,
                                              m_config, *this);
}

frmMain::~frmMain()
{
    if (m_tray)
        m_tray->DelTrayIcon();
    while (m_busyDepth > 0)
        SetBusy(false);
}

void frmMain::SetTray(std::unique_ptr<TrayIcon> tray)
{
    m_tray = std::move(tray);
}

// ---- building the window ----------------------------------------------------------

void frmMain::BuildWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/vaultrix.png")));
    setWindowTitle(QString::fromLatin1(AppTitle));
    setFont(ProgramFont(9));
    setFixedSize(Tw(8250), Tw(5430));

    BuildToolbar();
    BuildFileListArea();
    BuildPanels();
    BuildLocationPanel();
    BuildMenu();

    m_Image1 = new QLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setPixmap(QPixmap(QStringLiteral(":/images/file16.png")));
    m_Image1->hide();
    m_Image2 = new QLabel(this);
    m_Image2->setObjectName(QStringLiteral("Image2"));
    m_Image2->setPixmap(QPixmap(QStringLiteral(":/images/tray_busy.png")));
    m_Image2->hide();
    for (const char* name : {"imgSchedule", "imgOnce", "imgSaveDone", "imgNoSchedule"}) {
        static const QHash<QString, QString> files = {
            {QStringLiteral("imgSchedule"), QStringLiteral(":/images/schedule.png")},
            {QStringLiteral("imgOnce"), QStringLiteral(":/images/once.png")},
            {QStringLiteral("imgSaveDone"), QStringLiteral(":/images/savedone.png")},
            {QStringLiteral("imgNoSchedule"), QStringLiteral(":/images/noschedule.png")}};
        auto* pPicture = new QLabel(this);
        pPicture->setObjectName(QString::fromLatin1(name));
        pPicture->setPixmap(QPixmap(files.value(QString::fromLatin1(name))));
        pPicture->hide();
    }

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(1000);
    connect(m_Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);

    m_rows.append(CreateRow(0));
    m_rowStates.append(EntryState::Modified);
}

void frmMain::BuildToolbar()
{
    m_Toolbar1 = new QToolBar(this);
    m_Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    m_Toolbar1->setGeometry(0, 0, width(), Tw(675));
    m_Toolbar1->setIconSize(QSize(24, 24));
    m_Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_Toolbar1->setMovable(false);
    for (int intButton = 1; intButton <= 10; ++intButton) {
        QAction* pButton = m_Toolbar1->addAction(
            QIcon(QStringLiteral(":/images/tb%1.png").arg(intButton)), QString());
        pButton->setObjectName(QStringLiteral("Toolbar1.Button(%1)").arg(intButton));
        connect(pButton, &QAction::triggered, this,
                [this, intButton] { Toolbar1_ButtonClick(intButton); });
        // Adding through the chooser, restoring and deleting all, the attribute tool, the
        // schedule and the colours arrive with their own work; until then they are greyed
        // rather than silent.
        pButton->setEnabled(intButton == 2 || intButton >= 8);
        m_toolbarButtons.append(pButton);
    }

    m_cmdMinimize = new QToolButton(this);
    m_cmdMinimize->setObjectName(QStringLiteral("cmdMinimize"));
    m_cmdMinimize->setGeometry(Tw(8064), Tw(48), Tw(120) + 1, Tw(120) + 1);
    m_cmdMinimize->setAutoRaise(false);
    m_cmdMinimize->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #606060; background: #d0d0d0; }"));
    connect(m_cmdMinimize, &QToolButton::clicked, this, &frmMain::cmdMinimize_Click);
}

void frmMain::BuildFileListArea()
{
    m_cboFileList = new QComboBox(this);
    m_cboFileList->setObjectName(QStringLiteral("cboFileList"));
    m_cboFileList->setGeometry(Tw(72), Tw(672), Tw(5004), 22);
    m_cboFileList->setAcceptDrops(true);
    m_cboFileList->installEventFilter(this);
    connect(m_cboFileList, &QComboBox::activated, this, [this] {
        m_userChoice = true;
        cboFileList_Click();
        m_userChoice = false;
    });

    auto makeButton = [this](const char* name, int intLeft, int intWidth) {
        auto* pButton = new QPushButton(this);
        pButton->setObjectName(QString::fromLatin1(name));
        pButton->setGeometry(Tw(intLeft), Tw(672), Tw(intWidth), 22);
        return pButton;
    };
    m_cmdTargetSource = makeButton("cmdTargetSource", 5160, 540);
    m_cmdProperties = makeButton("cmdProperties", 5724, 540);
    m_cmdRemoveOne = makeButton("cmdRemoveOne", 6300, 912);
    m_cmdRemoveAll = makeButton("cmdRemoveAll", 7236, 912);
    connect(m_cmdTargetSource, &QPushButton::clicked, this, &frmMain::cmdTargetSource_Click);
    // The properties panel and the removal commands are wired by their own work.

    m_imgDisplay = new QLabel(this);
    m_imgDisplay->setObjectName(QStringLiteral("imgDisplay"));
    m_imgDisplay->setGeometry(Tw(5160), Tw(1005), 16, 16);
    m_imgDisplay->setPixmap(QPixmap(QStringLiteral(":/images/noschedule.png")));
    m_lblSchedule = new QLabel(this);
    m_lblSchedule->setObjectName(QStringLiteral("lblSchedule"));
    m_lblSchedule->setGeometry(Tw(5160) + 20, Tw(1005), Tw(3000) - 20, 16);

    m_picContainer = new QWidget(this);
    m_picContainer->setObjectName(QStringLiteral("picContainer"));
    m_picContainer->setAutoFillBackground(true);
    m_picListWindow = new QWidget(m_picContainer);
    m_picListWindow->setObjectName(QStringLiteral("picListWindow"));
    m_picListWindow->setAutoFillBackground(true);
    m_picListWindow->setAcceptDrops(true);
    m_picListWindow->installEventFilter(this);
    m_VScroll1 = new QScrollBar(Qt::Vertical, m_picContainer);
    m_VScroll1->setObjectName(QStringLiteral("VScroll1"));
    connect(m_VScroll1, &QScrollBar::valueChanged, this, &frmMain::VScroll1_Change);
}

void frmMain::BuildPanels()
{
    m_fraProperties = new QGroupBox(this);
    m_fraProperties->setObjectName(QStringLiteral("fraProperties"));
    m_fraProperties->setGeometry(TwRect(5160, 1260, 3000, 1452));
    QLabel** labels[] = {&m_lblName, &m_lblType, &m_lblSize, &m_lblCreateDate, &m_lblModifiedDate};
    const char* names[] = {"lblName", "lblType", "lblSize", "lblCreateDate", "lblModifiedDate"};
    for (int i = 0; i < 5; ++i) {
        *labels[i] = new QLabel(m_fraProperties);
        (*labels[i])->setObjectName(QString::fromLatin1(names[i]));
        (*labels[i])->setGeometry(8, 6 + i * 18, m_fraProperties->width() - 14, 17);
    }

    m_fraSettings = new QGroupBox(this);
    m_fraSettings->setObjectName(QStringLiteral("fraSettings"));
    m_fraSettings->setGeometry(TwRect(5160, 2664, 3000, 1572));
    auto place = [this](QWidget* pControl, const char* name, int intRow) {
        pControl->setObjectName(QString::fromLatin1(name));
        pControl->setGeometry(8, 4 + intRow * 20, m_fraSettings->width() - 12, 19);
    };
    m_chkAutoStart = new QCheckBox(m_fraSettings);
    place(m_chkAutoStart, "chkAutoStart", 0);
    m_chkImmediateSave = new QCheckBox(m_fraSettings);
    place(m_chkImmediateSave, "chkImmediateSave", 1);
    m_chkSound = new QCheckBox(m_fraSettings);
    place(m_chkSound, "chkSound", 2);
    m_optRecycle[0] = new QRadioButton(m_fraSettings);
    place(m_optRecycle[0], "optRecycle(0)", 3);
    m_optRecycle[1] = new QRadioButton(m_fraSettings);
    place(m_optRecycle[1], "optRecycle(1)", 4);
    m_optRecycle[0]->setChecked(true);
    connect(m_chkAutoStart, &QCheckBox::toggled, this, &frmMain::chkAutoStart_Click);
    for (int i = 0; i < 2; ++i) {
        connect(m_optRecycle[i], &QRadioButton::toggled, this, [this, i](bool bOn) {
            if (bOn)
                optRecycle_Click(i);
        });
    }

    m_fraBackupDir = new QGroupBox(this);
    m_fraBackupDir->setObjectName(QStringLiteral("fraBackupDir"));
    m_fraBackupDir->setGeometry(m_fraSettings->geometry());
    m_lblBackupDirPath = new QLabel(m_fraBackupDir);
    m_lblBackupDirPath->setObjectName(QStringLiteral("lblBackupDirPath"));
    m_lblBackupDirPath->setGeometry(8, 4, m_fraBackupDir->width() - 12, 18);
    m_txtBackupDirPath = new QLineEdit(m_fraBackupDir);
    m_txtBackupDirPath->setObjectName(QStringLiteral("txtBackupDirPath"));
    m_txtBackupDirPath->setGeometry(8, 24, m_fraBackupDir->width() - 16, 22);
    m_chkTargetDir = new QCheckBox(m_fraBackupDir);
    m_chkTargetDir->setObjectName(QStringLiteral("chkTargetDir"));
    m_chkTargetDir->setGeometry(8, 50, m_fraBackupDir->width() - 12, 19);
    const int intButtonWidth = (m_fraBackupDir->width() - 24) / 3;
    for (int i = 0; i < 3; ++i) {
        m_cmdKeyinPath[i] = new QPushButton(m_fraBackupDir);
        m_cmdKeyinPath[i]->setObjectName(QStringLiteral("cmdKeyinPath(%1)").arg(i));
        m_cmdKeyinPath[i]->setGeometry(8 + i * (intButtonWidth + 4), 76, intButtonWidth, 24);
        connect(m_cmdKeyinPath[i], &QPushButton::clicked, this,
                [this, i] { cmdKeyinPath_Click(i); });
    }
    m_fraBackupDir->hide();
}

void frmMain::BuildLocationPanel()
{
    m_fraLocation = new QGroupBox(this);
    m_fraLocation->setObjectName(QStringLiteral("fraLocation"));
    m_fraLocation->setGeometry(TwRect(72, 4272, 8076, 1080));
    auto label = [this](const char* name, const QRect& place) {
        auto* pLabel = new QLabel(m_fraLocation);
        pLabel->setObjectName(QString::fromLatin1(name));
        pLabel->setGeometry(place);
        return pLabel;
    };
    auto button = [this](const char* name, const QRect& place) {
        auto* pButton = new QPushButton(m_fraLocation);
        pButton->setObjectName(QString::fromLatin1(name));
        pButton->setGeometry(place);
        return pButton;
    };
    m_lblBackupDir = label("lblBackupDir", QRect(6, 5, 76, 20));
    m_cboBackupDirList = new QComboBox(m_fraLocation);
    m_cboBackupDirList->setObjectName(QStringLiteral("cboBackupDirList"));
    m_cboBackupDirList->setGeometry(82, 3, 236, 22);
    connect(m_cboBackupDirList, &QComboBox::activated, this, &frmMain::cboBackupDirList_Click);
    m_cmdBackupDir = button("cmdBackupDir", QRect(322, 3, 44, 22));
    m_cmdKeyinBackupDir = button("cmdKeyinBackupDir", QRect(369, 3, 66, 22));
    m_cmdTargetBackup = button("cmdTargetBackup", QRect(438, 3, 44, 22));
    m_cmdDeleteBackupdir = button("cmdDeleteBackupdir", QRect(386, 27, 144, 20));
    m_lblBackupDate = label("lblBackupDate", QRect(6, 28, 64, 18));
    m_lblBackupTime = label("lblBackupTime", QRect(70, 28, 300, 18));
    m_lblBackupLoc = label("lblBackupLoc", QRect(6, 49, 64, 18));
    m_lblBackupPath = label("lblBackupPath", QRect(70, 49, 310, 18));
    for (int i = 0; i < 2; ++i) {
        m_optDeleteDir[i] = new QRadioButton(m_fraLocation);
        m_optDeleteDir[i]->setObjectName(QStringLiteral("optDeleteDir(%1)").arg(i));
        m_optDeleteDir[i]->setGeometry(386 + i * 74, 49, 74, 18);
        connect(m_optDeleteDir[i], &QRadioButton::toggled, this, [this, i](bool bOn) {
            if (bOn)
                optDeleteDir_Click(i);
        });
    }
    m_optDeleteDir[0]->setChecked(true);
    connect(m_cmdBackupDir, &QPushButton::clicked, this, &frmMain::cmdBackupDir_Click);
    connect(m_cmdKeyinBackupDir, &QPushButton::clicked, this, &frmMain::cmdKeyinBackupDir_Click);
    connect(m_cmdTargetBackup, &QPushButton::clicked, this, &frmMain::cmdTargetBackup_Click);
}

void frmMain::BuildMenu()
{
    m_mnuSelection = new QMenu(this);
    m_mnuSelection->setObjectName(QStringLiteral("mnuSelection"));
    auto item = [this](const char* name, void (frmMain::*handler)()) {
        QAction* pItem = m_mnuSelection->addAction(QString());
        pItem->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(pItem, &QAction::triggered, this, handler);
        return pItem;
    };
    m_mnuMaxWindow = item("mnuMaxWindow", &frmMain::mnuMaxWindow_Click);
    m_mnuBackupAll = item("mnuBackupAll", &frmMain::mnuBackupAll_Click);
    // The schedule, colour and attribute windows arrive with their own work.
    m_mnuSchedule = item("mnuSchedule", nullptr);
    m_mnuColor = item("mnuColor", nullptr);
    m_mnuModification = item("mnuModification", nullptr);
    m_mnuSchedule->setEnabled(false);
    m_mnuColor->setEnabled(false);
    m_mnuModification->setEnabled(false);
    m_mnuHelp = item("mnuHelp", &frmMain::mnuHelp_Click);
    m_mnuAbout = item("mnuAbout", &frmMain::mnuAbout_Click);
    m_mnuSelection->addSeparator();
    m_mnuExit = item("mnuExit", &frmMain::mnuExit_Click);
}

void frmMain::SetToolbarTips()
{
    for (int i = 0; i < m_toolbarButtons.size(); ++i)
        m_toolbarButtons.at(i)->setToolTip(ResString(102 + i));
    m_imgDisplay->setToolTip(ResString(113));
    m_lblSchedule->setToolTip(ResString(114));
    m_cmdMinimize->setToolTip(ResString(116));
    m_cboFileList->setToolTip(ResString(117));
    m_picListWindow->setToolTip(ResString(118));
}

void frmMain::SetCaptionsAndTips()
{
    auto button = [](QAbstractButton* pButton, int intCaption, int intTip) {
        pButton->setText(ResString(intCaption));
        if (intTip)
            pButton->setToolTip(ResString(intTip));
    };
    button(m_cmdTargetSource, 119, 120);
    button(m_cmdProperties, 121, 122);
    button(m_cmdRemoveOne, 123, 124);
    button(m_cmdRemoveAll, 125, 126);
    m_lblName->setText(ResString(127));
    m_lblType->setText(ResString(128));
    m_lblSize->setText(ResString(129));
    m_lblCreateDate->setText(ResString(130));
    m_lblModifiedDate->setText(ResString(131));
    button(m_chkAutoStart, 132, 0);
    button(m_chkImmediateSave, 133, 134);
    button(m_chkSound, 135, 136);
    button(m_optRecycle[0], 137, 0);
    button(m_optRecycle[1], 138, 0);
    m_lblBackupDirPath->setText(ResString(139));
    button(m_cmdKeyinPath[0], 140, 141);
    button(m_cmdKeyinPath[1], 142, 143);
    button(m_cmdKeyinPath[2], 144, 144);
    m_cboBackupDirList->setToolTip(ResString(174));
    button(m_cmdBackupDir, 145, 146);
    button(m_cmdKeyinBackupDir, 147, 148);
    button(m_chkTargetDir, 149, 150);
    button(m_cmdDeleteBackupdir, 151, 152);
    button(m_optDeleteDir[0], 153, 154);
    button(m_optDeleteDir[1], 155, 156);
    button(m_cmdTargetBackup, 119, 157);
    m_lblBackupDir->setText(ResString(158));
    m_lblBackupDate->setText(ResString(159));
    m_lblBackupLoc->setText(ResString(160));
    const EntryRow& row = m_rows.at(0);
    row.lblBackupName->setText(ResString(161));
    button(row.cmdBackup, 162, 163);
    button(row.cmdRestore, 164, 165);
    button(row.cmdDelete, 166, 167);
    m_mnuMaxWindow->setText(ResString(168));
    m_mnuBackupAll->setText(ResString(169));
    m_mnuSchedule->setText(ResString(170));
    m_mnuColor->setText(ResString(171));
    m_mnuModification->setText(ResString(115));
    m_mnuHelp->setText(ResString(109));
    m_mnuAbout->setText(ResString(172));
    m_mnuExit->setText(ResString(173));
}

void frmMain::ToolbarStyle(QToolBar* pToolbar)
{
    // Flat buttons that show their edge only under the mouse.
    for (QAction* pAction : pToolbar->actions()) {
        if (auto* pButton = qobject_cast<QToolButton*>(pToolbar->widgetForAction(pAction)))
            pButton->setAutoRaise(true);
    }
}

void frmMain::SetupRowGeometry()
{
    // Ten rows show at a time; the container is a little taller than them and its bottom
    // lines up with the settings panel.
    const int intListHeight = VisibleRows * RowHeight;
    const int intContainerHeight = qRound(intListHeight * 1.0153) + 2;
    const int intBottom = m_fraSettings->geometry().bottom() + 1;
    m_picContainer->setGeometry(Tw(72), intBottom - intContainerHeight, Tw(5004),
                                intContainerHeight);
    const int intInnerWidth = m_picContainer->width() - 2;
    m_picListWindow->setGeometry(1, 1, intInnerWidth, intListHeight);
    const int intBarWidth = 17;
    m_VScroll1->setGeometry(1 + intInnerWidth - intBarWidth, 1, intBarWidth,
                            intContainerHeight - 2);
    m_VScroll1->setMinimum(0);
    m_VScroll1->setMaximum(0);
    m_VScroll1->setSingleStep(RowHeight);
    m_VScroll1->setPageStep(3 * RowHeight);
    m_VScroll1->hide();
    m_picContainer->setStyleSheet(QString());
    m_picContainer->setContentsMargins(1, 1, 1, 1);
}

// ---- rows -----------------------------------------------------------------------------

frmMain::EntryRow frmMain::CreateRow(int intIndex)
{
    EntryRow row;
    const int intTop = intIndex * RowHeight;
    const QFont buttonFont = ProgramFont(7.5);
    auto named = [intIndex](QWidget* pWidget, const char* name) {
        pWidget->setObjectName(
            QStringLiteral("%1(%2)").arg(QString::fromLatin1(name)).arg(intIndex));
    };

    row.picIcon = new QLabel(m_picListWindow);
    named(row.picIcon, "picIcon");
    row.picIcon->setGeometry(Tw(72), intTop + qRound(0.1923 * RowHeight), Tw(270), RowHeight);
    row.picIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row.picIcon->hide();

    row.lblBackupName = new QLabel(m_picListWindow);
    named(row.lblBackupName, "lblBackupName");
    row.lblBackupName->setGeometry(Tw(408), intTop + qRound(0.23077 * RowHeight), Tw(960),
                                   RowHeight - qRound(0.23077 * RowHeight));
    row.lblBackupName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    row.txtBackupName = new QLineEdit(m_picListWindow);
    named(row.txtBackupName, "txtBackupName");
    row.txtBackupName->setGeometry(Tw(1380), intTop, Tw(1776), RowHeight);
    row.txtBackupName->setAcceptDrops(false);
    row.txtBackupName->installEventFilter(this);

    auto makeButton = [&](const char* name, int intLeft) {
        auto* pButton = new QPushButton(m_picListWindow);
        named(pButton, name);
        pButton->setGeometry(Tw(intLeft), intTop, Tw(456), RowHeight);
        pButton->setFont(buttonFont);
        return pButton;
    };
    row.cmdBackup = makeButton("cmdBackup", 3216);
    row.cmdRestore = makeButton("cmdRestore", 3684);
    row.cmdDelete = makeButton("cmdDelete", 4152);
    connect(row.cmdBackup, &QPushButton::clicked, this,
            [this, pButton = row.cmdBackup] { cmdBackup_Click(RowOfNameBox(pButton)); });
    connect(row.cmdRestore, &QPushButton::clicked, this,
            [this, pButton = row.cmdRestore] { cmdRestore_Click(RowOfNameBox(pButton)); });
    connect(row.cmdDelete, &QPushButton::clicked, this,
            [this, pButton = row.cmdDelete] { cmdDelete_Click(RowOfNameBox(pButton)); });

    if (intIndex > 0) {
        // A new row copies row 0's captions and tool tips.
        const EntryRow& first = m_rows.at(0);
        row.lblBackupName->setText(first.lblBackupName->text());
        for (auto [pNew, pOld] : {std::pair{row.cmdBackup, first.cmdBackup},
                                  std::pair{row.cmdRestore, first.cmdRestore},
                                  std::pair{row.cmdDelete, first.cmdDelete}}) {
            pNew->setText(pOld->text());
            pNew->setToolTip(pOld->toolTip());
        }
    }
    return row;
}

void frmMain::DestroyRow(int intIndex)
{
    EntryRow row = m_rows.takeAt(intIndex);
    m_rowStates.removeAt(intIndex);
    for (QWidget* pWidget :
         std::initializer_list<QWidget*>{row.picIcon, row.lblBackupName, row.txtBackupName,
                                         row.cmdBackup, row.cmdRestore, row.cmdDelete}) {
        pWidget->hide();
        pWidget->deleteLater();
    }
    if (m_heldRow == intIndex)
        ReleaseHold();
}

void frmMain::PaintRow(int intIndex)
{
    const EntryRow& row = m_rows.at(intIndex);
    const QColor back = ColorFromValue(m_colors.BackColor);
    SetBackground(row.picIcon, back, QPalette::Window);
    SetBackground(row.lblBackupName, back, QPalette::Window);
    if (m_heldRow != intIndex)
        SetBackground(row.txtBackupName, back, QPalette::Base);
    row.cmdBackup->setStyleSheet(ButtonStyle(ColorFromValue(m_colors.BackupColor)));
    row.cmdRestore->setStyleSheet(ButtonStyle(ColorFromValue(m_colors.RestoreColor)));
    row.cmdDelete->setStyleSheet(ButtonStyle(ColorFromValue(m_colors.DeleteColor)));
    SetRowState(intIndex, m_rowStates.at(intIndex));
}

void frmMain::SetRowState(int intIndex, EntryState state)
{
    m_rowStates[intIndex] = state;
    SetBackground(m_rows.at(intIndex).lblBackupName, ColorFromValue(RowStateColor(intIndex)),
                  QPalette::WindowText);
}

ColorValue frmMain::RowStateColor(int intIndex) const
{
    return StateColor(m_colors, m_rowStates.at(intIndex));
}

void frmMain::ClearRowCopy(int intIndex)
{
    const EntryRow& row = m_rows.at(intIndex);
    row.picIcon->clear();
    row.picIcon->hide();
    row.cmdRestore->setEnabled(false);
    row.cmdDelete->setEnabled(false);
}

void frmMain::ClearLocation()
{
    m_lblBackupTime->clear();
    m_lblBackupPath->clear();
}

void frmMain::ShowLocation(const EntryFields& fields)
{
    QString strDate = fields.BackupDate;
    TakeScheduleMark(strDate);
    m_lblBackupTime->setText(strDate);
    m_lblBackupTime->setToolTip(strDate);
    m_lblBackupPath->setText(fields.BackupPath.size() < CompressFromLength
                                 ? fields.BackupPath
                                 : CompressPath(fields.BackupPath));
    m_lblBackupPath->setToolTip(fields.BackupPath);
}

void frmMain::SetBackup(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_catalogue.Count() || intIndex >= m_rows.size())
        return;
    const EntryStatus status = DecideEntryState(m_platform, m_catalogue.Record(intIndex));
    const EntryRow& row = m_rows.at(intIndex);
    if (!status.ok) {
        SetRowState(intIndex, EntryState::NoSource);
        ClearRowCopy(intIndex);
        ClearLocation();
        return;
    }
    SetRowState(intIndex, status.state);
    if (m_heldRow != intIndex)
        row.txtBackupName->setText(status.fields.FileName);
    if (status.copyKind == 0) {
        ClearRowCopy(intIndex);
        ClearLocation();
        return;
    }
    GetIcon(intIndex, status.fields.BackupPath);
    row.cmdRestore->setEnabled(true);
    row.cmdDelete->setEnabled(true);
    ShowLocation(status.fields);
}

void frmMain::GetIcon(int intIndex, const QString& strPath)
{
    if (strPath.isEmpty() || intIndex < 0 || intIndex >= m_rows.size())
        return;
    QLabel* pIcon = m_rows.at(intIndex).picIcon;
    pIcon->show();
    QPixmap picture;
    try {
        const QIcon icon = m_platform.SmallIcon(strPath);
        if (!icon.isNull())
            picture = icon.pixmap(16, 16);
    } catch (...) {
    }
    if (picture.isNull())
        picture = m_Image1->pixmap();
    pIcon->setPixmap(picture);
}

void frmMain::ShowBasicControls()
{
    const EntryRow& row = m_rows.at(0);
    row.picIcon->clear();
    row.picIcon->hide();
    m_rowStates[0] = EntryState::Modified;
    PaintRow(0);
    row.lblBackupName->show();
    row.txtBackupName->clear();
    row.txtBackupName->show();
    row.cmdBackup->show();
    row.cmdRestore->show();
    row.cmdDelete->show();
    row.cmdRestore->setEnabled(false);
    row.cmdDelete->setEnabled(false);
}

void frmMain::LoadControls(int intIndex)
{
    if (intIndex < 0)
        return;
    if (intIndex == 0) {
        ShowBasicControls();
        return;
    }
    if (intIndex != m_rows.size())
        return;
    m_rows.append(CreateRow(intIndex));
    m_rowStates.append(EntryState::Modified);
    PaintRow(intIndex);
    const EntryRow& row = m_rows.last();
    row.cmdRestore->setEnabled(false);
    row.cmdDelete->setEnabled(false);
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             row.lblBackupName, row.txtBackupName, row.cmdBackup, row.cmdRestore, row.cmdDelete})
        pWidget->show();
}

void frmMain::UnloadControls(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_rows.size())
        return;
    if (intIndex >= 1) {
        DestroyRow(intIndex);
        return;
    }
    const EntryRow& row = m_rows.at(0);
    for (QWidget* pWidget :
         std::initializer_list<QWidget*>{row.picIcon, row.lblBackupName, row.txtBackupName,
                                         row.cmdBackup, row.cmdRestore, row.cmdDelete})
        pWidget->hide();
    if (m_heldRow == 0)
        ReleaseHold();
}

void frmMain::RefreshControls()
{
    const int n = m_catalogue.Count();
    if (n > Catalogue::MaxEntries)
        return;
    const int c = m_rows.size();
    const bool bRow0Hidden = m_rows.at(0).cmdBackup->isHidden();
    if (c == n) {
        if (n == 1 && bRow0Hidden)
            ShowBasicControls();
    } else if (n < c) {
        if (n > 0) {
            for (int k = c - 1; k >= n; --k)
                UnloadControls(k);
        } else {
            for (int k = c - 1; k >= 1; --k)
                UnloadControls(k);
            UnloadControls(0);
            m_rows.at(0).txtBackupName->clear();
        }
    } else {
        if (bRow0Hidden)
            ShowBasicControls();
        for (int k = c; k < n; ++k)
            LoadControls(k);
    }

    const int r = m_rows.size();
    if (r > VisibleRows) {
        m_picListWindow->resize(m_picListWindow->width(), r * RowHeight);
        m_VScroll1->show();
        m_VScroll1->setMaximum((r - VisibleRows) * RowHeight);
    } else {
        m_VScroll1->setMaximum(m_VScroll1->minimum());
        m_VScroll1->hide();
        m_picListWindow->resize(m_picListWindow->width(), VisibleRows * RowHeight);
    }
    m_picListWindow->update();
}

void frmMain::VScroll1_Change()
{
    const int intValue = m_VScroll1->value();
    m_picListWindow->move(m_picListWindow->x(), 1 - (intValue / RowHeight) * RowHeight);
}

void frmMain::MoveScrollBar(int intIndex)
{
    if (intIndex < 0) {
        m_VScroll1->setValue(m_VScroll1->minimum());
        return;
    }
    if (intIndex < m_rows.size() && m_rows.at(intIndex).cmdBackup->isVisible())
        m_rows.at(intIndex).cmdBackup->setFocus();
    if (m_VScroll1->isHidden())
        return;
    if (intIndex < VisibleRows)
        m_VScroll1->setValue(m_VScroll1->minimum());
    else if (intIndex == m_catalogue.Count() - 1)
        m_VScroll1->setValue(m_VScroll1->maximum());
    else
        m_VScroll1->setValue((intIndex - (VisibleRows - 1)) * RowHeight);
    m_picListWindow->update();
}

void frmMain::RefreshAllList()
{
    {
        const QSignalBlocker blocker(m_cboFileList);
        m_cboFileList->clear();
        // Emptying the properties panel belongs to the properties work.
        for (int i = 0; i < m_catalogue.Count(); ++i) {
            const QString& strRecord = m_catalogue.Record(i);
            if (IsUsableRecord(strRecord))
                m_cboFileList->insertItem(i, ParseEntry(strRecord).SourcePath);
        }
    }
    if (m_catalogue.Count() == 0)
        m_cboFileList->setToolTip(ResString(117));
}

void frmMain::RebuildRows()
{
    // A rebuild can find the lists differing again; it never starts a second one.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    SetBusy(true);
    RefreshAllList();
    RefreshControls();
    for (int i = 0; i < m_catalogue.Count(); ++i)
        SetBackup(i);
    SetIndex(-1);
    SetBusy(false);
    m_rebuilding = false;
}

void frmMain::SelectFileListIndex(int intIndex)
{
    {
        const QSignalBlocker blocker(m_cboFileList);
        m_cboFileList->setCurrentIndex(intIndex);
    }
    cboFileList_Click();
}

void frmMain::SetIndex(int intIndex)
{
    const int n = m_catalogue.Count();
    const int intSelected = intIndex < n - 1 ? intIndex : n - 1;
    if (intSelected < -1 || intSelected >= m_cboFileList->count()) {
        const int intFallback = n == 0 ? -1 : 0;
        m_catalogue.SetCurrentIndex(intFallback);
        const QSignalBlocker blocker(m_cboFileList);
        m_cboFileList->setCurrentIndex(intFallback < m_cboFileList->count() ? intFallback : -1);
        return;
    }
    m_catalogue.SetCurrentIndex(intSelected);
    SelectFileListIndex(intSelected);
    if (intSelected >= 0 && intSelected < m_rows.size() &&
        m_rows.at(intSelected).cmdBackup->isVisible())
        m_rows.at(intSelected).cmdBackup->setFocus();
}

void frmMain::cboFileList_Click()
{
    if (m_cboFileList->count() == 0) {
        m_cboFileList->setToolTip(ResString(117));
        return;
    }
    m_cboFileList->setToolTip(m_cboFileList->currentText());
    if (m_cboFileList->count() != m_catalogue.Count()) {
        RebuildRows();
        return;
    }
    const int i = m_cboFileList->currentIndex();
    m_catalogue.SetCurrentIndex(i);
    if (i < 0)
        return;
    if (m_userChoice || m_cboFileList->hasFocus())
        MoveScrollBar(i);
    SetBackup(i);
    // Filling the properties panel for the source belongs to the properties work.

    const EntryFields fields = ParseEntry(m_catalogue.Record(i));
    ShowLocation(fields);

    int intFound = -1;
    for (int k = 0; k < m_cboBackupDirList->count(); ++k) {
        if (m_cboBackupDirList->itemText(k).compare(fields.BackupDir, Qt::CaseInsensitive) == 0) {
            intFound = k;
            break;
        }
    }
    m_cboBackupDirList->setCurrentIndex(intFound);
    if (intFound < 0 && !fields.BackupDir.isEmpty() && m_platform.PathKind(fields.BackupDir) == 1)
        m_cboBackupDirList->setCurrentIndex(AddBackupDirItem(fields.BackupDir));
}

void frmMain::cmdTargetSource_Click()
{
    const QString strSource = m_cboFileList->currentText();
    if (m_cboFileList->count() > 0 && strSource.size() > 2 && m_platform.PathKind(strSource) > 0)
        m_platform.ShowInExplorer(strSource);
}

QString frmMain::RowNameText(int intIndex) const
{
    if (intIndex < 0 || intIndex >= m_rows.size())
        return QString();
    return m_rows.at(intIndex).txtBackupName->text();
}

void frmMain::SetRowNameText(int intIndex, const QString& strText)
{
    if (intIndex >= 0 && intIndex < m_rows.size())
        m_rows.at(intIndex).txtBackupName->setText(strText);
}

void frmMain::SetBusy(bool bBusy)
{
    if (bBusy) {
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        if (--m_busyDepth == 0)
            QApplication::restoreOverrideCursor();
    }
}

void frmMain::SetNoDropPointer(bool bNoDrop)
{
    // Qt shows the no-drop pointer itself for every drag that is not accepted.
    (void)bNoDrop;
}

// ---- backup-folder list and key-in panel --------------------------------------------

QStringList frmMain::BackupDirItems() const
{
    QStringList lstItems;
    for (int i = 0; i < m_cboBackupDirList->count(); ++i)
        lstItems.append(m_cboBackupDirList->itemText(i));
    return lstItems;
}

QString frmMain::CurrentBackupDir() const
{
    return m_cboBackupDirList->currentText();
}

void frmMain::SelectBackupDir(int intListIndex)
{
    m_cboBackupDirList->setCurrentIndex(intListIndex < m_cboBackupDirList->count() ? intListIndex
                                                                                   : -1);
}

int frmMain::AddBackupDirItem(const QString& strDir)
{
    int intPlace = 0;
    while (intPlace < m_cboBackupDirList->count() &&
           m_cboBackupDirList->itemText(intPlace).compare(strDir, Qt::CaseInsensitive) <= 0)
        ++intPlace;
    m_cboBackupDirList->insertItem(intPlace, strDir);
    return intPlace;
}

void frmMain::RemoveBackupDirItem(int intListIndex)
{
    if (intListIndex >= 0 && intListIndex < m_cboBackupDirList->count())
        m_cboBackupDirList->removeItem(intListIndex);
}

QString frmMain::KeyinText() const
{
    return m_txtBackupDirPath->text();
}

void frmMain::SetKeyinText(const QString& strText)
{
    m_txtBackupDirPath->setText(strText);
}

void frmMain::ShowKeyinPanel(bool bShow)
{
    m_fraBackupDir->setVisible(bShow);
    m_fraSettings->setVisible(!bShow);
}

void frmMain::TextBoxFocus()
{
    if (!m_txtBackupDirPath->isVisible())
        return;
    m_txtBackupDirPath->setSelection(0, 255);
    m_txtBackupDirPath->setFocus();
}

void frmMain::InsertFileListItem(int intIndex, const QString& strSourcePath)
{
    const QSignalBlocker blocker(m_cboFileList);
    m_cboFileList->insertItem(intIndex, strSourcePath);
}

void frmMain::SetRowNoSource(int intIndex)
{
    if (intIndex >= 0 && intIndex < m_rows.size())
        SetRowState(intIndex, EntryState::NoSource);
}

void frmMain::FocusRowBackupButton(int intIndex)
{
    if (intIndex >= 0 && intIndex < m_rows.size() && m_rows.at(intIndex).cmdBackup->isVisible())
        m_rows.at(intIndex).cmdBackup->setFocus();
}

void frmMain::FocusBackupDirButton()
{
    if (m_cmdBackupDir->isVisible())
        m_cmdBackupDir->setFocus();
}

void frmMain::SetBackupDirTip(const QString& strTip)
{
    m_cboBackupDirList->setToolTip(strTip);
}

bool frmMain::ImmediateSave() const
{
    return m_chkImmediateSave->isChecked();
}

bool frmMain::PlaySoundTicked() const
{
    return m_chkSound->isChecked();
}

bool frmMain::TargetDirTicked() const
{
    return m_chkTargetDir->isChecked();
}

// ---- colours ---------------------------------------------------------------------------

void frmMain::ReadBackColor()
{
    m_colors.BackColor = ::ReadBackColor(m_config);
}

void frmMain::ReadOtherColor()
{
    ::ReadOtherColor(m_config, m_colors);
}

void frmMain::SetBackColor(ColorValue lngBackColor)
{
    const QColor back = ColorFromValue(lngBackColor);
    SetBackground(m_picListWindow, back, QPalette::Window);
    SetBackground(m_picContainer, back, QPalette::Window);
    const EntryRow& row = m_rows.at(0);
    SetBackground(row.lblBackupName, back, QPalette::Window);
    SetBackground(row.picIcon, back, QPalette::Window);
    if (m_heldRow != 0)
        SetBackground(row.txtBackupName, back, QPalette::Base);
}

void frmMain::RefreshColors()
{
    try {
        ReadBackColor();
        SetBackColor(m_colors.BackColor);
        ReadOtherColor();
    } catch (...) {
        m_colors = ColorScheme();
        SetBackColor(m_colors.BackColor);
    }
    ApplyColors();
}

void frmMain::ApplyColors()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        PaintRow(i);
        SetBackup(i);
    }
}

// ---- renaming in place -------------------------------------------------------------------

int frmMain::RowOfNameBox(QObject* pObject) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const EntryRow& row = m_rows.at(i);
        if (pObject == row.txtBackupName || pObject == row.cmdBackup || pObject == row.cmdRestore ||
            pObject == row.cmdDelete || pObject == row.lblBackupName || pObject == row.picIcon)
            return i;
    }
    return -1;
}

void frmMain::txtBackupName_GotFocus(int intIndex)
{
    // While a name is held, only its own box can take the focus back.
    if (m_heldRow >= 0 && m_heldRow != intIndex)
        return;
    if (intIndex >= m_catalogue.Count())
        return;
    m_catalogue.SetCurrentIndex(intIndex);
    SelectFileListIndex(intIndex);
    m_clock.Pause(0.2);
}

void frmMain::txtBackupName_Click(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_rows.size())
        return;
    QLineEdit* pBox = m_rows.at(intIndex).txtBackupName;
    SetBackground(pBox, ColorFromValue(SystemColor(5)), QPalette::Base);
    pBox->setToolTip(pBox->text());
    if (intIndex >= m_catalogue.Count())
        return;
    const QString strDir = ParseEntry(m_catalogue.Record(intIndex)).BackupDir;
    int intFound = -1;
    for (int k = 0; k < m_cboBackupDirList->count(); ++k) {
        if (m_cboBackupDirList->itemText(k).compare(strDir, Qt::CaseInsensitive) == 0) {
            intFound = k;
            break;
        }
    }
    m_cboBackupDirList->setCurrentIndex(intFound);
}

void frmMain::txtBackupName_KeyPress(int intIndex, int intKey)
{
    if (intKey == 13 && intIndex >= 0 && intIndex < m_rows.size())
        m_rows.at(intIndex).cmdBackup->setFocus();
}

void frmMain::txtBackupName_LostFocus(int intIndex)
{
    if (m_heldRow >= 0 && m_heldRow != intIndex)
        return;
    if (intIndex < 0 || intIndex >= m_catalogue.Count() || intIndex >= m_rows.size())
        return;
    QLineEdit* pBox = m_rows.at(intIndex).txtBackupName;
    const EntryFields fields = ParseEntry(m_catalogue.Record(intIndex));
    const QString strName = pBox->text();

    if (InvalidCharactor(strName)) {
        pBox->setText(fields.FileName);
        HoldEdit(intIndex);
        return;
    }
    for (int k = 0; k < m_rows.size(); ++k) {
        if (k == intIndex || m_rows.at(k).txtBackupName->isHidden())
            continue;
        if (m_rows.at(k).txtBackupName->text().compare(strName, Qt::CaseInsensitive) == 0) {
            pBox->setText(fields.FileName);
            HoldEdit(intIndex);
            m_prompter.ShowMessage(ResString(279), Msg::Exclamation, Msg::OKOnly);
            return;
        }
    }

    SetBackground(pBox, ColorFromValue(m_colors.BackColor), QPalette::Base);
    QString strDate = fields.BackupDate;
    const bool bMark = TakeScheduleMark(strDate);
    m_catalogue.SetRecord(intIndex,
                          ComposeEntry(strName, fields.SourcePath, fields.BackupDir,
                                       fields.FinalBackupDir, fields.BackupPath, strDate, bMark));
    ReleaseHold();
}

bool frmMain::InvalidCharactor(const QString& strName)
{
    try {
        if (strName.isEmpty()) {
            m_prompter.ShowMessage(ResString(276), Msg::Critical, Msg::OKOnly);
            return true;
        }
        const QString strForbidden = QStringLiteral("\\/:*?\"<>|");
        for (const QChar ch : strForbidden) {
            if (strName.contains(ch)) {
                m_prompter.ShowMessage(ResString(277) + QStringLiteral("\r\n") +
                                           QStringLiteral("\\ / : * ? \" < > |"),
                                       Msg::Critical, Msg::OKOnly);
                return true;
            }
        }
        return false;
    } catch (...) {
        m_prompter.ShowMessage(ResString(278), Msg::Exclamation, Msg::OKOnly);
        return true;
    }
}

void frmMain::HoldEdit(int intIndex)
{
    m_heldRow = intIndex;
    QLineEdit* pBox = m_rows.at(intIndex).txtBackupName;
    SetBackground(pBox, ColorFromValue(SystemColor(5)), QPalette::Base);
    pBox->setSelection(0, 255);
    DisableClose();
    m_Toolbar1->setEnabled(false);
    // The focus is on its way to another control; it is taken back once that is done.
    QPointer<QLineEdit> pHeld = pBox;
    QTimer::singleShot(0, this, [pHeld] {
        if (pHeld) {
            pHeld->setFocus(Qt::OtherFocusReason);
            pHeld->setSelection(0, 255);
        }
    });
}

void frmMain::ReleaseHold()
{
    m_heldRow = -1;
    EnableClose();
    m_Toolbar1->setEnabled(true);
}

void frmMain::DisableClose()
{
    m_closeEnabled = false;
}

void frmMain::EnableClose()
{
    m_closeEnabled = true;
}

// ---- settings panel ------------------------------------------------------------------------

void frmMain::LoadSettings()
{
    const Settings settings = m_config.ReadSettings();
    // Setting a box from a key runs its handler when its state changes, as a click does.
    m_chkAutoStart->setChecked(settings.AutoStart == 1);
    m_chkImmediateSave->setChecked(settings.ImmediateSave == 1);
    m_chkSound->setChecked(settings.PlaySound == 1);
    m_optRecycle[settings.Recycle == 1 ? 1 : 0]->setChecked(true);
    m_chkTargetDir->setChecked(settings.TargetDir == 1);
    m_optDeleteDir[settings.DeleteDir == 1 ? 1 : 0]->setChecked(true);
    m_platform.ShellFileOperationFlags =
        m_recycleIndex == 0 ? FOF_ALLOWUNDO | FOF_NOCONFIRMATION : FOF_NOCONFIRMATION;
}

void frmMain::SaveSettings()
{
    Settings settings;
    settings.AutoStart = m_chkAutoStart->isChecked() ? 1 : 0;
    settings.ImmediateSave = m_chkImmediateSave->isChecked() ? 1 : 0;
    settings.PlaySound = m_chkSound->isChecked() ? 1 : 0;
    settings.Recycle = m_recycleIndex;
    settings.TargetDir = m_chkTargetDir->isChecked() ? 1 : 0;
    settings.DeleteDir = m_deleteDirIndex;
    m_config.SaveSettings(settings);
}

void frmMain::chkAutoStart_Click()
{
    SetBusy(true);
    try {
        const QString strValue = m_platform.ReadAutoStart();
        if (!m_chkAutoStart->isChecked()) {
            if (!strValue.isEmpty())
                m_platform.DeleteAutoStart();
        } else if (strValue.isEmpty()) {
            // The entry must start this very program, so it names the running file rather
            // than the installed name the program expects for itself.
            const QString strHostProgram = QCoreApplication::applicationFilePath();
            const QString strDosProgram = m_platform.Drives().ToDos(strHostProgram);
            m_platform.WriteAutoStart(strDosProgram.isEmpty() ? strHostProgram : strDosProgram);
        }
    } catch (...) {
    }
    SetBusy(false);
}

void frmMain::optRecycle_Click(int intIndex)
{
    m_recycleIndex = intIndex;
    m_platform.ShellFileOperationFlags =
        m_optRecycle[0]->isChecked() ? FOF_ALLOWUNDO | FOF_NOCONFIRMATION : FOF_NOCONFIRMATION;
}

void frmMain::optDeleteDir_Click(int intIndex)
{
    m_deleteDirIndex = intIndex;
}

// ---- load and unload ---------------------------------------------------------------------

bool frmMain::Form_Load(QWidget* pSplash)
{
    m_instance = std::make_unique<SingleInstance>();
    if (!m_instance->TryLock()) {
        m_unloaded = true;
        m_prompter.ShowMessage(QString::fromLatin1(AppTitle) + QLatin1Char(' ') + ResString(101),
                               Msg::Exclamation, Msg::OKOnly);
        m_clock.Pause(1);
        return false;
    }

    LoadStep([this] {
        if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
            const QRect screen = pScreen->availableGeometry();
            move(screen.left() + (screen.width() - frameGeometry().width()) / 2,
                 screen.top() + (screen.height() - frameGeometry().height()) / 2);
        }
    });
    LoadStep([this] { SetToolbarTips(); });
    LoadStep([this] {
        ReadBackColor();
        SetBackColor(m_colors.BackColor);
        ReadOtherColor();
        PaintRow(0);
    });
    LoadStep([this] { SetCaptionsAndTips(); });
    LoadStep([this] {
        m_fraBackupDir->setGeometry(m_fraSettings->geometry());
        m_fraBackupDir->hide();
    });
    LoadStep([this] {
        ToolbarStyle(m_Toolbar1);
        m_Toolbar1->update();
    });
    LoadStep([this] { SetupRowGeometry(); });
    LoadStep([this] { LoadSettings(); });
    // Reading and repairing the schedule and showing its next run: filled by the scheduler.
    LoadStep([this] {
        m_config.LoadCatalogue(m_catalogue);
        const QStringList lstDirs = m_config.LoadBackupDirs();
        m_cboBackupDirList->clear();
        m_cboBackupDirList->addItems(lstDirs);
        m_cboBackupDirList->setCurrentIndex(-1);
    });
    LoadStep([this] {
        if (m_catalogue.Count() > 0) {
            RefreshAllList();
            RefreshControls();
            for (int i = 0; i < m_catalogue.Count(); ++i)
                SetBackup(i);
            SetIndex(0);
            m_VScroll1->setValue(m_VScroll1->minimum());
        } else {
            // An empty catalogue shows no rows, just as removing the last entry leaves it;
            // a blank row 0 would offer buttons that have no entry to act on.
            RefreshControls();
            m_VScroll1->hide();
            if (m_cboBackupDirList->count() > 0)
                m_cboBackupDirList->setCurrentIndex(0);
        }
    });
    // The schedule status turns the timer off again when no schedule is set.
    LoadStep([this] { m_Timer1->start(); });
    LoadStep([this] { setWindowTitle(QString::fromLatin1(AppTitle)); });
    show();
    if (pSplash)
        pSplash->close();
    return true;
}

void frmMain::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    SetBusy(true);
    LoadStep([this] { m_config.SaveBackupData(m_catalogue, BackupDirItems()); });
    LoadStep([this] { SaveSettings(); });
    SetBusy(false);
    m_Timer1->stop();
    m_tray->DelTrayIcon();
    const QWidgetList lstWindows = QApplication::topLevelWidgets();
    for (auto it = lstWindows.crbegin(); it != lstWindows.crend(); ++it) {
        QWidget* pWindow = *it;
        if (pWindow != this && pWindow->isVisible() && !pWindow->isAncestorOf(this))
            pWindow->close();
    }
    emit ProgramEnds();
}

void frmMain::ExitProgram()
{
    m_exitRequested = true;
    close();
}

void frmMain::closeEvent(QCloseEvent* pEvent)
{
    // While a name is held the close box does nothing.
    if (!m_closeEnabled && !m_exitRequested && !m_unloaded) {
        pEvent->ignore();
        return;
    }
    Form_Unload();
    pEvent->accept();
}

// ---- events ------------------------------------------------------------------------------------

bool frmMain::HandleDrag(QEvent* pEvent)
{
    auto localFiles = [](const QMimeData* pData) {
        QStringList lstFiles;
        if (!pData || !pData->hasUrls())
            return lstFiles;
        for (const QUrl& url : pData->urls()) {
            if (url.isLocalFile())
                lstFiles.append(url.toLocalFile());
        }
        return lstFiles;
    };
    switch (pEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
        if (localFiles(pDrag->mimeData()).isEmpty()) {
            pDrag->ignore();
        } else {
            pDrag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* pDrop = static_cast<QDropEvent*>(pEvent);
        QStringList lstDosPaths;
        for (const QString& strHost : localFiles(pDrop->mimeData())) {
            // A stick plugged in after the start gets its letter here. A path that still
            // maps to no drive is passed over, as the drop passes over a path of no drive
            // type; a drop of nothing but such paths ends as one that carries no files.
            const QString strDos = m_platform.DosPathOf(strHost);
            if (!strDos.isEmpty())
                lstDosPaths.append(strDos);
        }
        pDrop->acceptProposedAction();
        OnFilesDropped(lstDosPaths);
        return true;
    }
    default:
        return false;
    }
}

bool frmMain::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_picListWindow || pWatched == m_cboFileList) {
        if (HandleDrag(pEvent))
            return true;
        return QWidget::eventFilter(pWatched, pEvent);
    }
    const int intIndex = RowOfNameBox(pWatched);
    if (intIndex < 0 || pWatched != m_rows.at(intIndex).txtBackupName)
        return QWidget::eventFilter(pWatched, pEvent);

    switch (pEvent->type()) {
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(pEvent)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this, intIndex] { txtBackupName_GotFocus(intIndex); });
        break;
    }
    case QEvent::FocusOut: {
        // Another window taking the focus (a message box) is no commit.
        const auto reason = static_cast<QFocusEvent*>(pEvent)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtBackupName_LostFocus(intIndex);
        break;
    }
    case QEvent::MouseButtonRelease:
        txtBackupName_Click(intIndex);
        break;
    case QEvent::KeyPress: {
        const int intKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (intKey == Qt::Key_Return || intKey == Qt::Key_Enter) {
            txtBackupName_KeyPress(intIndex, 13);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

// ---- commands
// ------------------------------------------------------------------------------------

void frmMain::Toolbar1_ButtonClick(int intButton)
{
    switch (intButton) {
    case 2:
        mnuBackupAll_Click();
        break;
    case 8:
        mnuHelp_Click();
        break;
    case 9:
        mnuAbout_Click();
        break;
    case 10:
        ExitProgram();
        break;
    default:
        // Adding through the chooser, restoring and deleting all, the attribute tool, the
        // schedule and the colours: filled by their own work.
        break;
    }
}

void frmMain::cmdMinimize_Click()
{
    m_tray->AddTrayIcon(this);
}

void frmMain::mnuMaxWindow_Click()
{
    m_tray->RestoreFromTray();
}

void frmMain::mnuHelp_Click()
{
    const QString strHelp = App().ProgramFolder + QStringLiteral("help.html");
    if (!App().ProgramFolder.isEmpty() && m_platform.PathKind(strHelp) == 2)
        m_platform.OpenDocument(strHelp);
}

void frmMain::mnuAbout_Click()
{
    frmAbout about(this);
    about.exec();
}

void frmMain::mnuExit_Click()
{
    ExitProgram();
}

// ---- handlers the backup engine serves
// --------------------------------------------------------------

void frmMain::cmdBackup_Click(int Index)
{
    m_engine->cmdBackup_Click(Index);
}

void frmMain::cmdRestore_Click(int Index)
{
    (void)Index; // restoring and deleting copies come with their own work
}

void frmMain::cmdDelete_Click(int Index)
{
    (void)Index; // restoring and deleting copies come with their own work
}

void frmMain::cmdBackupDir_Click()
{
    m_engine->cmdBackupDir_Click();
}

void frmMain::cmdKeyinBackupDir_Click()
{
    m_engine->cmdKeyinBackupDir_Click();
}

void frmMain::cmdKeyinPath_Click(int Index)
{
    m_engine->cmdKeyinPath_Click(Index);
}

void frmMain::cmdTargetBackup_Click()
{
    m_engine->cmdTargetBackup_Click();
}

void frmMain::cboBackupDirList_Click()
{
    m_engine->cboBackupDirList_Click();
}

void frmMain::mnuBackupAll_Click()
{
    m_engine->mnuBackupAll_Click();
}

void frmMain::OnFilesDropped(const QStringList& lstDosPaths)
{
    m_engine->OnFilesDropped(lstDosPaths);
}

void frmMain::Timer1_Timer()
{
    // filled by the scheduler
}
