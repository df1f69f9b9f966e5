#include "platform/DesktopPlatform.h"
#include "platform/SoundLoading.h"

#include "platform/FileError.h"
#include "platform/HostPathInput.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>
#include <sys/stat.h>

namespace {

// Shows itself only when the operation outlasts half a second; Cancel aborts it. Besides
// the entry at work and the files and bytes done, a copy shows its rate and the time it
// has left; the wait for the disk at the end is a stage of its own.
class ProgressDialogProgress : public OperationProgress
{
public:
    ProgressDialogProgress(int intOp, int intDelayMs) : m_op(intOp), m_intDelayMs(intDelayMs)
    {
        m_elapsed.start();
    }
    ~ProgressDialogProgress() override { delete m_dialog.data(); }

    void SetStage(Stage stage) override { m_stage = stage; }

    void Update(qint64 lngFilesDone, qint64 lngFilesTotal, qint64 lngBytesDone,
                qint64 lngBytesTotal, const QString& strCurrentName) override
    {
        const qint64 lngNow = m_elapsed.elapsed();
        m_rate.Sample(lngNow, lngBytesDone);
        if (!m_dialog) {
            if (lngNow < m_intDelayMs)
                return;
            m_dialog = new QProgressDialog(QApplication::activeWindow());
            m_dialog->setWindowTitle(QStringLiteral("Vaultrix"));
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->setRange(0, 1000);
            m_dialog->setMinimumWidth(460);
            m_dialog->show();
        }
        const QLocale locale;
        const bool bByBytes = m_op == FO_COPY && lngBytesTotal > 0;
        QString strCounts = VxText("progress.files")
                                .arg(locale.toString(lngFilesDone), locale.toString(lngFilesTotal));
        if (bByBytes) {
            strCounts += QStringLiteral("    %1 / %2").arg(locale.formattedDataSize(lngBytesDone),
                                                          locale.formattedDataSize(lngBytesTotal));
        }
        if (m_stage == Stage::Flushing) {
            // Nothing is left to count: what is left is the disk's, and takes as long as it
            // takes. A cancel could no longer stop anything.
            if (m_dialog->maximum() != 0)
                m_dialog->setRange(0, 0);
            if (QPushButton* button = m_dialog->findChild<QPushButton*>())
                button->setEnabled(false);
            m_dialog->setLabelText(VxText("progress.flushing") + QLatin1Char('\n') + strCounts +
                                   QLatin1Char('\n') + VxText("progress.flushingDetail"));
            return;
        }
        const double dblShare =
            bByBytes ? double(lngBytesDone) / double(lngBytesTotal)
                     : (lngFilesTotal > 0 ? double(lngFilesDone) / double(lngFilesTotal) : 0.0);
        m_dialog->setValue(qBound(0, int(dblShare * 1000), 1000));
        // A long name is shortened in its middle, so that the dialog keeps its width.
        const QString strName = m_dialog->fontMetrics().elidedText(
            strCurrentName, Qt::ElideMiddle, m_dialog->minimumWidth() - 40);
        QStringList lstSpeed;
        if (m_op == FO_COPY && m_rate.Known())
            lstSpeed << VxText("progress.rate").arg(locale.formattedDataSize(qint64(m_rate.perSecond)));
        // Until the totals are counted, and in the first seconds while the rate settles, a
        // time would be a guess.
        if (bByBytes && m_stage == Stage::Working && lngNow >= TimeLeftAfterMs && m_rate.Known())
            lstSpeed << VxText("progress.timeLeft")
                            .arg(DurationText(double(lngBytesTotal - lngBytesDone) / m_rate.perSecond));
        // The line stays when empty, so that the dialog does not change its height.
        m_dialog->setLabelText(strName + QLatin1Char('\n') + strCounts + QLatin1Char('\n') +
                               lstSpeed.join(QStringLiteral("    ")));
    }

    bool Cancelled() const override { return m_dialog && m_dialog->wasCanceled(); }

    // Seconds as the dialog says them: whole seconds under a minute, then minutes and
    // seconds, then hours and minutes.
    static QString DurationText(double dblSeconds)
    {
        const qint64 lngSeconds = qMax<qint64>(1, qint64(std::ceil(dblSeconds)));
        if (lngSeconds < 60)
            return VxText("progress.seconds").arg(lngSeconds);
        if (lngSeconds < 3600)
            return VxText("progress.minutesSeconds").arg(lngSeconds / 60).arg(lngSeconds % 60);
        return VxText("progress.hoursMinutes").arg(lngSeconds / 3600).arg(lngSeconds / 60 % 60);
    }

private:
    static constexpr qint64 TimeLeftAfterMs = 3000;

    // The rate in bytes per second, smoothed over the last few seconds so that one slow
    // file or a burst into the cache does not swing the time left.
    struct Rate
    {
        static constexpr double SmoothingMs = 3000.0;
        qint64 lastMs = -1;
        qint64 lastBytes = 0;
        qint64 sampledMs = 0;
        double perSecond = 0.0;

        void Sample(qint64 lngNowMs, qint64 lngBytes)
        {
            if (lastMs < 0) {
                lastMs = lngNowMs;
                lastBytes = lngBytes;
                return;
            }
            const qint64 lngSpan = lngNowMs - lastMs;
            if (lngSpan < 50)
                return;
            const double dblNow = double(lngBytes - lastBytes) * 1000.0 / double(lngSpan);
            const double dblWeight = 1.0 - std::exp(-double(lngSpan) / SmoothingMs);
            perSecond = sampledMs == 0 ? dblNow : perSecond + dblWeight * (dblNow - perSecond);
            sampledMs += lngSpan;
            lastMs = lngNowMs;
            lastBytes = lngBytes;
        }
        // A second of samples and some bytes moved: a rate worth showing.
        bool Known() const { return sampledMs >= 1000 && perSecond >= 1.0; }
    };

    int m_op;
    int m_intDelayMs;
    Stage m_stage = Stage::Counting;
    Rate m_rate;
    QElapsedTimer m_elapsed;
    QPointer<QProgressDialog> m_dialog;
};

// A chooser that accepts a folder as readily as a file.
class FileOrFolderDialog : public QFileDialog
{
public:
    FileOrFolderDialog(QWidget* pParent, const QString& strTitle, bool bFileOrFolder)
        : QFileDialog(pParent, strTitle), m_bFileOrFolder(bFileOrFolder)
    {
    }

protected:
    void accept() override
    {
        const QStringList lstChosen = selectedFiles();
        const QString strFirst = lstChosen.value(0);
        // A name whose bytes Qt could not decode reaches us as text that names no file: the
        // dialog would only say "not found", so it is taken here and reported for what it is.
        const bool bLost = !strFirst.isEmpty() && !QFileInfo::exists(strFirst) &&
                           strFirst.contains(QChar(QChar::ReplacementCharacter));
        if (bLost || (m_bFileOrFolder && !strFirst.isEmpty() && QFileInfo::exists(strFirst))) {
            m_chosen = strFirst;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

public:
    QString m_chosen;

private:
    bool m_bFileOrFolder = false;
};

} // namespace

DesktopPlatform::DesktopPlatform(DriveTable drives) : Platform(std::move(drives)) {}

DesktopPlatform::~DesktopPlatform()
{
    LetSoundsFinishLoading(m_sounds.values());
    qDeleteAll(m_sounds);
}

bool DesktopPlatform::CallFileManager(const QString& strMethod, const QString& strHostPath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                           QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (!manager.isValid())
        return false;
    manager.setTimeout(3000);
    const QDBusMessage reply = manager.call(
        strMethod, QStringList{DriveTable::UrlFromHostPath(strHostPath).toString(QUrl::FullyEncoded)}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DesktopPlatform::LauncherAnswers(const QString& strMimeType) const
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    // xdg-open starts in the background and fails there; whether a program is set for the
    // type is the one thing that can be asked beforehand.
    const QString strMimeTool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (strMimeTool.isEmpty())
        return true;
    QProcess query;
    query.start(strMimeTool, {QStringLiteral("query"), QStringLiteral("default"), strMimeType});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

void DesktopPlatform::ShowFileManager(const QString& strMethod, const QString& strPath)
{
    QString strHost;
    try {
        strHost = HostPathOf(strPath);
    } catch (const FileError&) {
        return;
    }
    if (CallFileManager(strMethod, strHost))
        return;
    struct stat stInfo;
    const bool bDir = ::stat(DriveTable::EncodeHostPath(strHost).constData(), &stInfo) == 0 &&
                      S_ISDIR(stInfo.st_mode);
    const qsizetype intSlash = strHost.lastIndexOf(QLatin1Char('/'));
    const QString strParent = intSlash > 0 ? strHost.left(intSlash) : QStringLiteral("/");
    if (LauncherAnswers(QStringLiteral("inode/directory")) &&
        QDesktopServices::openUrl(DriveTable::UrlFromHostPath(
            bDir && strMethod == QLatin1String("ShowItemProperties") ? strHost : strParent)))
        return;
    if (TellUser)
        TellUser(VxText("usable.noFileManager").arg(strPath, strHost));
}

void DesktopPlatform::ShowInExplorer(const QString& strPath)
{
    ShowFileManager(QStringLiteral("ShowItems"), strPath);
}

void DesktopPlatform::ShowProperties(const QString& strPath)
{
    ShowFileManager(QStringLiteral("ShowItemProperties"), strPath);
}

bool DesktopPlatform::OpenDocument(const QString& strPath)
{
    try {
        const QString strHost = HostPathOf(strPath);
        // The type by the name alone: the file itself is not read for it.
        if (!LauncherAnswers(
                QMimeDatabase().mimeTypeForFile(strHost, QMimeDatabase::MatchExtension).name()))
            return false;
        return QDesktopServices::openUrl(DriveTable::UrlFromHostPath(strHost));
    } catch (const FileError&) {
        return false;
    }
}

QIcon DesktopPlatform::SmallIcon(const QString& strPath) const
{
    try {
        static const QFileIconProvider provider;
        const QIcon icon = provider.icon(QFileInfo(HostPathOf(strPath)));
        return QIcon(icon.pixmap(16, 16));
    } catch (const FileError&) {
        return QIcon();
    }
}

QString DesktopPlatform::BrowseForFolder(const QString& strTitle, int intFlags,
                                         QString* pstrDisplayName)
{
    if (pstrDisplayName)
        pstrDisplayName->clear();
    QWidget* wndOwner = QApplication::activeWindow();
    QString strHost;
    if (intFlags & 16384) {
        FileOrFolderDialog dialog(wndOwner, strTitle, true);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted)
            strHost = dialog.m_chosen.isEmpty() ? dialog.selectedFiles().value(0) : dialog.m_chosen;
    } else {
        FileOrFolderDialog dialog(wndOwner, strTitle, false);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        if (dialog.exec() == QDialog::Accepted)
            strHost = dialog.m_chosen.isEmpty() ? dialog.selectedFiles().value(0) : dialog.m_chosen;
    }
    if (strHost.isEmpty())
        return QString();
    // The dialog gives text decoded from the name's bytes, a byte that is not UTF-8 replaced:
    // such a choice names no file, and taking it would reach another one or none. It is
    // reported, never replaced by a guess.
    const QString strExact = DriveTable::HostPathFromQt(strHost);
    if (strExact.isEmpty()) {
        QMessageBox::critical(wndOwner, QGuiApplication::applicationDisplayName(),
                              VxText("names.chooserNameLost").arg(strHost));
        return QString();
    }
    // A folder on a stick plugged in after the start finds the stick's new letter.
    const QString strDos = DosPathOf(strExact);
    if (strDos.isEmpty()) {
        if (TellUser)
            TellUser(VxText("usable.outsideDrives").arg(strHost, DriveListText(Drives())));
        return QString();
    }
    if (pstrDisplayName) {
        const QString strName = strExact.mid(strExact.lastIndexOf(QLatin1Char('/')) + 1);
        *pstrDisplayName = strName.isEmpty() ? strDos : DriveTable::HostNameToDos(strName);
    }
    return strDos;
}

void DesktopPlatform::PlayWaveSound(const QString& strName)
{
    QSoundEffect*& effect = m_sounds[strName.toUpper()];
    if (!effect) {
        effect = new QSoundEffect;
        effect->setSource(
            QUrl(QStringLiteral("qrc:/sounds/") + strName.toUpper() + QStringLiteral(".wav")));
    }
    // Without a sound device this plays nothing, which is not an error.
    effect->play();
}

std::unique_ptr<OperationProgress> DesktopPlatform::CreateProgress(int intOp)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<ProgressDialogProgress>(intOp, ProgressDelayMs);
}
