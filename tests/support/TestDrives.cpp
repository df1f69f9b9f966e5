/*
 * Builds a set of drive folders inside one temporary folder for a test and takes them down again.
 * The constructor reads a spec such as "C;D;A:removable", creates a root folder for each present
 * drive and publishes the table through VAULTRIX_DRIVES and a configuration path through
 * VAULTRIX_CONFIG. It then parses that same string into m_table, so the fixture and a Platform
 * built from the environment see one table. The path helpers translate drive-letter paths through
 * that table. The destructor makes the tree removable, deletes it by its bytes and puts both
 * variables back.
 */
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

TestDrives::TestDrives(const QString& strSpec)
{
    // Saved so the destructor can give the caller's environment back after the test.
    m_oldDrives = qgetenv("VAULTRIX_DRIVES");
    m_oldConfig = qgetenv("VAULTRIX_CONFIG");
    QStringList lstEnv;
    // Empty parts are skipped, so "C;;D" or a trailing ';' adds no drive and at(0) always has a
    // character to read. Everything after the first ':' is the type word: "a:cdrom" gives 'A' and
    // "cdrom", while plain "C" gives 'C' and an empty type.
    for (const QString& strPart : strSpec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QChar chLetter = strPart.at(0).toUpper();
        const QString strType = strPart.section(QLatin1Char(':'), 1);
        const QString strRoot = m_dir.path() + QStringLiteral("/drive_") + chLetter;
        // A removable drive marked "absent" has no root folder: no medium inserted.
        if (strType != QLatin1String("absent"))
            QDir().mkpath(strRoot);
        // The word "absent" is published as "removable": the drive exists in the table, and only
        // its missing root folder marks the medium as absent.
        const QString strWord =
            strType == QLatin1String("absent") ? QStringLiteral("removable") : strType;
        // For "A:absent" under a temporary folder /t this adds "A=/t/drive_A:removable"; for "C"
        // it adds "C=/t/drive_C" with no type suffix.
        lstEnv << QString(chLetter) + QLatin1Char('=') + strRoot +
                      (strWord.isEmpty() ? QString() : QLatin1Char(':') + strWord);
    }
    const QString strEnv = lstEnv.join(QLatin1Char(';'));
    qputenv("VAULTRIX_DRIVES", strEnv.toUtf8());
    qputenv("VAULTRIX_CONFIG", ConfigHostPath().toUtf8());
    // The table is parsed from the exact text that was put into the environment, so Table() agrees
    // with what a separately built Platform reads.
    m_table = DriveTable::Parse(strEnv);
}

TestDrives::~TestDrives()
{
    // Restore write permission everywhere so that the temporary folder can be removed.
    QDir dir(m_dir.path());
    // Only the entries directly under the temporary folder are opened up here, and each keeps its
    // other bits; owner read, write and search are added.
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                   QDir::Hidden | QDir::System)) {
        QFile::setPermissions(info.filePath(), QFile::permissions(info.filePath()) |
                                                   QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOwner);
    }
    // Names that are not UTF-8 cannot be removed through Qt's decoded text: the tree goes
    // by its bytes.
    nftw(
        DriveTable::EncodeHostPath(m_dir.path()).constData(),
        [](const char* pszPath, const struct stat*, int intFlag, struct FTW*) {
            // FTW_DEPTH reports a folder as FTW_DP after its contents, so rmdir finds it empty.
            // FTW_PHYS leaves links unfollowed, so unlink removes a link and never its target
            // outside the tree.
            if (intFlag == FTW_DP)
                rmdir(pszPath);
            else
                unlink(pszPath);
            // Returning 0 keeps the walk going after an entry that could not be removed.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
    // Both variables are restored only after the tree is gone.
    qputenv("VAULTRIX_DRIVES", m_oldDrives);
    qputenv("VAULTRIX_CONFIG", m_oldConfig);
}

QString TestDrives::Root(QChar chLetter) const
{
    // The letter is upper-cased before the lookup, so Root('c') equals Root('C'); a letter missing
    // from the table gives an empty string.
    const DriveTable::Drive* drive = m_table.Find(chLetter.toUpper());
    return drive ? drive->root : QString();
}

QString TestDrives::Host(const QString& strDosPath) const
{
    return m_table.ToHost(strDosPath);
}

QString TestDrives::WriteFile(const QString& strDosPath, const QByteArray& data)
{
    const QString strHost = Host(strDosPath);
    // The parent folders are created first, so a path such as C:\Docs\a.txt works on a fresh
    // drive. If the open fails, the host path is still returned but no file is written.
    QDir().mkpath(QFileInfo(strHost).path());
    QFile file(strHost);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
    return strHost;
}

QString TestDrives::MakeDir(const QString& strDosPath)
{
    const QString strHost = Host(strDosPath);
    QDir().mkpath(strHost);
    return strHost;
}

QString TestDrives::ConfigHostPath() const
{
    return m_dir.path() + QStringLiteral("/VxConfig.ini");
}

void TestDrives::Backdate(const QString& strHost)
{
    // Both the access time and the modification time become one hour before now, in whole seconds
    // with zero nanoseconds. AT_SYMLINK_NOFOLLOW changes a link itself rather than its target. A
    // failed call records a test failure through QCOMPARE.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {{now.tv_sec - 3600, 0}, {now.tv_sec - 3600, 0}};
    QCOMPARE(utimensat(AT_FDCWD, DriveTable::EncodeHostPath(strHost).constData(), times,
                       AT_SYMLINK_NOFOLLOW),
             0);
}
