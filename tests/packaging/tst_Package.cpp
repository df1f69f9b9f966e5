/*
 * Builds the Debian package with the build's CPack once in initTestCase, unpacks it with dpkg-deb
 * into a temporary root, and then has each slot inspect that unpacked tree the way an installed
 * system would meet it. The checks cover file presence and permissions, icon sizes and formats,
 * the menu entry, the software-centre metadata, the guide's links, the declared dependencies and
 * lintian's verdict. The last slots start the unpacked program itself with a throwaway home. m_deb
 * and m_root are set only in initTestCase and read by every later slot, so a skip or failure there
 * stops the rest.
 */
#include "app/HelpFile.h"
#include "config/AppValues.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// The Debian package made from the build, unpacked into a temporary root as dpkg would
// install it, and read the way the desktop, the software centre and the user meet it.
class tst_Package : public QObject
{
    Q_OBJECT

private:
    // Outcome of one child process; intCode stays -1 when the tool did not start, timed out or
    // crashed, so any comparison with an expected code fails and strErr says why.
    struct Run
    {
        int intCode = -1;
        QString strOut;
        QString strErr;
    };

    // Holds both the CPack output folder "out" and the unpacked "root"; everything goes when the
    // test object is destroyed.
    QTemporaryDir m_work;
    // Full path of the built package, composed as out/vaultrix_ + package version + _ + dpkg's
    // architecture + .deb.
    QString m_deb;
    // Stands for the "/" of an install: package paths are appended to it by Installed.
    QString m_root;

    // Lets slots skip, rather than fail, when an optional tool is not on PATH.
    static bool Has(const QString& strTool)
    {
        return !QStandardPaths::findExecutable(strTool).isEmpty();
    }

    static Run RunTool(const QString& strProgram, const QStringList& args,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(strProgram, args);
        Run run;
        // Waits at most 300000 ms (five minutes); on a failed start or a timeout the process is
        // killed and reaped so none outlives the test, and the Run keeps code -1.
        if (!process.waitForStarted() || !process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            run.strErr = strProgram + QStringLiteral(" did not run to its end");
            return run;
        }
        // A crash maps to -1 so that a crashed tool can never pass a check for exit code 0.
        run.intCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Both streams are read only after the process has ended and are decoded as UTF-8.
        run.strOut = QString::fromUtf8(process.readAllStandardOutput());
        run.strErr = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    static QByteArray ReadAll(const QString& strPath)
    {
        QFile file(strPath);
        // An unreadable file gives an empty array, so callers fail on content checks instead of
        // stopping on an error.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Expects a path without a leading slash, e.g. "usr/bin/vaultrix" becomes m_root +
    // "/usr/bin/vaultrix".
    QString Installed(const QString& strPath) const { return m_root + QLatin1Char('/') + strPath; }

    // The keys of the [Desktop Entry] group, values as written.
    static QMap<QString, QString> DesktopKeys(const QString& strPath)
    {
        QMap<QString, QString> keys;
        const QStringList lines = QString::fromUtf8(ReadAll(strPath)).split(QLatin1Char('\n'));
        bool bInGroup = false;
        for (const QString& strLine : lines) {
            // Each header line switches bInGroup, so only lines after "[Desktop Entry]" up to the
            // next header are kept; a key is split at the first '=' only, so "Exec=a b=c" gives
            // value "a b=c", and a repeated key keeps its last value.
            if (strLine.startsWith(QLatin1Char('[')))
                bInGroup = strLine == QStringLiteral("[Desktop Entry]");
            else if (bInGroup && strLine.contains(QLatin1Char('=')))
                keys.insert(strLine.section(QLatin1Char('='), 0, 0).trimmed(),
                            strLine.section(QLatin1Char('='), 1).trimmed());
        }
        return keys;
    }

    QProcessEnvironment ProgramEnvironment(const QString& strHome, const QString& strRuntime,
                                           bool bDisplay) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Drops display and configuration variables so the child cannot reach the tester's
        // session, configuration or drive table.
        for (const char* strName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                    "XDG_CONFIG_HOME", "VAULTRIX_CONFIG", "VAULTRIX_DRIVES"})
            env.remove(QLatin1String(strName));
        env.insert(QStringLiteral("HOME"), strHome);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), strRuntime);
        // With bDisplay the offscreen platform lets a window open without a screen; without it no
        // platform is set, so only paths that need no display can succeed.
        if (bDisplay)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Skipping in initTestCase skips every slot of the class, since none has a package to
        // read.
        if (!Has(QStringLiteral("dpkg-deb")) || !Has(QStringLiteral("dpkg-shlibdeps")))
            QSKIP("Making the package needs dpkg-dev; scripts/setup installs it");
        QVERIFY(m_work.isValid());
        // The package comes from the build as it stands, which this user may only read.
        const QString strOut = m_work.filePath(QStringLiteral("out"));
        // VX_CPACK and VX_CPACK_CONFIG come from the build; -B sends the output into the temporary
        // folder so nothing is written into the build tree.
        Run run = RunTool(QStringLiteral(VX_CPACK),
                          {QStringLiteral("--config"), QStringLiteral(VX_CPACK_CONFIG),
                           QStringLiteral("-B"), strOut});
        QVERIFY2(run.intCode == 0, qPrintable(run.strOut + run.strErr));
        // The architecture is part of the file name; trimmed removes the trailing newline dpkg
        // prints.
        run = RunTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        QCOMPARE(run.intCode, 0);
        m_deb = strOut + QStringLiteral("/vaultrix_") + QStringLiteral(VX_PACKAGE_VERSION) +
                QLatin1Char('_') + run.strOut.trimmed() + QStringLiteral(".deb");
        // On failure the message lists what CPack did produce, which shows a name mismatch at
        // once.
        QVERIFY2(QFileInfo(m_deb).isFile(),
                 qPrintable(QDir(strOut).entryList(QDir::Files).join(QLatin1Char(' '))));
        m_root = m_work.filePath(QStringLiteral("root"));
        // Extraction only places files: no maintainer scripts run and dpkg's database is not
        // touched.
        run = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(run.intCode == 0, qPrintable(run.strErr));
    }

    void installedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::newRow("program") << "usr/bin/vaultrix"
                                 << "program";
        QTest::newRow("menu entry") << "usr/share/applications/vaultrix.desktop"
                                    << "file";
        QTest::newRow("software centre data")
            << "usr/share/metainfo/org.example.vaultrix.metainfo.xml"
            << "file";
        QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/vaultrix.svg"
                                       << "svg";
        // Adds eight PNG rows whose kind carries the size, e.g. "png 48", read back later with
        // mid(4).
        for (const int intSize : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString strSize = QStringLiteral("%1x%1").arg(intSize);
            QTest::addRow("icon %s", qPrintable(strSize))
                << QStringLiteral("usr/share/icons/hicolor/%1/apps/vaultrix.png").arg(strSize)
                << QStringLiteral("png %1").arg(intSize);
        }
        QTest::newRow("user guide") << "usr/share/vaultrix/help.html"
                                    << "file";
        QTest::newRow("manual page") << "usr/share/man/man1/vaultrix.1.gz"
                                     << "file";
        QTest::newRow("copyright") << "usr/share/doc/vaultrix/copyright"
                                   << "file";
        QTest::newRow("changelog") << "usr/share/doc/vaultrix/changelog.gz"
                                   << "file";
    }

    void installedFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        const QFileInfo info(Installed(path));
        // Every row must be a regular, non-empty file that any user can read.
        QVERIFY2(info.isFile(), qPrintable(path));
        QVERIFY(info.size() > 0);
        QVERIFY(info.permissions().testFlag(QFileDevice::ReadOther));
        if (kind == QStringLiteral("program")) {
            QVERIFY(info.permissions().testFlag(QFileDevice::ExeOther));
        } else if (kind.startsWith(QStringLiteral("png "))) {
            // The theme finds an icon by its folder's size: a picture of another size is
            // scaled or passed over.
            const int intSize = kind.mid(4).toInt();
            const QImage image(info.filePath());
            QCOMPARE(image.size(), QSize(intSize, intSize));
            QVERIFY(image.hasAlphaChannel());
        } else if (kind == QStringLiteral("svg")) {
            // The whole document is read to its end so a syntax error anywhere fails, not just in
            // the root element.
            QXmlStreamReader xml(ReadAll(info.filePath()));
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name(), QStringLiteral("svg"));
            QVERIFY(!xml.attributes().value(QStringLiteral("viewBox")).isEmpty());
            while (!xml.atEnd())
                xml.readNext();
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        }
    }

    void menuEntry()
    {
        const QString strDesktop =
            Installed(QStringLiteral("usr/share/applications/vaultrix.desktop"));
        if (!Has(QStringLiteral("desktop-file-validate")))
            QSKIP("desktop-file-validate is missing; scripts/setup installs desktop-file-utils");
        // Passing needs both exit code 0 and no output at all, so warnings fail too.
        const Run run = RunTool(QStringLiteral("desktop-file-validate"), {strDesktop});
        QVERIFY2(run.intCode == 0 && (run.strOut + run.strErr).trimmed().isEmpty(),
                 qPrintable(run.strOut + run.strErr));

        // What the menu shows and starts is in the package, under the names it uses.
        const QMap<QString, QString> keys = DesktopKeys(strDesktop);
        // Takes the first word of Exec, e.g. "vaultrix %F" gives the program name, which must be a
        // bare name found in usr/bin.
        const QString strExec = keys.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
        QVERIFY(!strExec.contains(QLatin1Char('/')));
        QVERIFY(QFileInfo(Installed(QStringLiteral("usr/bin/") + strExec)).isExecutable());
        // Icon must be a theme name that resolves both to the scalable SVG and to the 48x48 PNG.
        const QString strIcon = keys.value(QStringLiteral("Icon"));
        QVERIFY(QFileInfo::exists(Installed(
            QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(strIcon))));
        QVERIFY(QFileInfo::exists(
            Installed(QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png").arg(strIcon))));
        QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("Utility;Archiving;Qt;"));
        // The window system names the program's windows by its application name.
        QCOMPARE(keys.value(QStringLiteral("StartupWMClass")), QString::fromLatin1(AppTitle));
        const QString strChinese = keys.value(QStringLiteral("Name[zh_TW]"));
        // At least one Han character is required, so a name merely copied from English fails.
        QVERIFY(strChinese.contains(QRegularExpression(QStringLiteral("\\p{Han}"))));
    }

    void softwareCentreData()
    {
        const QString strFile =
            Installed(QStringLiteral("usr/share/metainfo/org.example.vaultrix.metainfo.xml"));
        if (!Has(QStringLiteral("appstreamcli")))
            QSKIP("appstreamcli is missing; scripts/setup installs appstream");
        const Run run = RunTool(QStringLiteral("appstreamcli"),
                                {QStringLiteral("validate"), QStringLiteral("--no-net"), strFile});
        QVERIFY2(run.intCode == 0, qPrintable(run.strOut + run.strErr));

        QString strId, strLaunchable, strRelease, strScreenshot;
        QXmlStreamReader xml(ReadAll(strFile));
        while (!xml.atEnd()) {
            // A zero token (Invalid) and every non-start token are passed over; readElementText
            // then consumes the element up to its end tag.
            if (!xml.readNext() || !xml.isStartElement())
                continue;
            if (xml.name() == QStringLiteral("id"))
                strId = xml.readElementText();
            else if (xml.name() == QStringLiteral("launchable"))
                strLaunchable = xml.readElementText();
            else if (xml.name() == QStringLiteral("release") && strRelease.isEmpty())
                strRelease = xml.attributes().value(QStringLiteral("version")).toString();
            else if (xml.name() == QStringLiteral("image"))
                strScreenshot = xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The file name must be the id plus ".metainfo.xml".
        QCOMPARE(QFileInfo(strFile).fileName(), strId + QStringLiteral(".metainfo.xml"));
        QVERIFY(QFileInfo::exists(
            Installed(QStringLiteral("usr/share/applications/") + strLaunchable)));
        // The newest release named is the one packed.
        QCOMPARE(strRelease, QStringLiteral(VX_PACKAGE_VERSION));
        QVERIFY(strScreenshot.startsWith(QStringLiteral("https://")));
    }

    void userGuide()
    {
        const QString strHelp = Installed(QStringLiteral("usr/share/vaultrix/help.html"));
        // The installed program finds its guide in the installed data folder.
        QCOMPARE(HelpFilePath(Installed(QStringLiteral("usr/bin"))), strHelp);

        const QString strText = QString::fromUtf8(ReadAll(strHelp));
        QVERIFY(strText.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        // Every picture and link of the guide is there, and every jump has its target.
        static const QRegularExpression reference(QStringLiteral("(src|href)=\"([^\"]+)\""));
        static const QRegularExpression external(QStringLiteral("^[a-z]+:"));
        int intPictures = 0;
        for (const QRegularExpressionMatch& match : reference.globalMatch(strText)) {
            const QString strTarget = match.captured(2);
            if (strTarget.startsWith(QLatin1Char('#'))) {
                QVERIFY2(strText.contains(QStringLiteral("id=\"%1\"").arg(strTarget.mid(1))),
                         qPrintable(strTarget));
            } else if (!external.match(strTarget).hasMatch()) {
                QVERIFY2(QFileInfo(QFileInfo(strHelp).dir(), strTarget).isFile(),
                         qPrintable(strTarget));
                if (match.captured(1) == QStringLiteral("src"))
                    ++intPictures;
            }
        }
        // Only local src targets count, so the guide must ship at least one picture of its own.
        QVERIFY(intPictures > 0);
    }

    void dependencies()
    {
        const Run run = RunTool(QStringLiteral("dpkg-deb"),
                                {QStringLiteral("--field"), m_deb, QStringLiteral("Depends")});
        QCOMPARE(run.intCode, 0);
        // Items are split on ", ", so an alternative such as "a | b" stays one item; has compares
        // only the first word, so a version constraint does not matter.
        const QStringList depends = run.strOut.trimmed().split(QStringLiteral(", "));
        const auto has = [&depends](const QString& strName) {
            for (const QString& strDepend : depends)
                if (strDepend.section(QLatin1Char(' '), 0, 0) == strName)
                    return true;
            return false;
        };
        QVERIFY2(has(QStringLiteral("fonts-arphic-uming")), qPrintable(run.strOut));
        // The sans-serif font is an alternative to the Ming one, never a second demand.
        QVERIFY2(depends.contains(QStringLiteral("fonts-arphic-uming | fonts-noto-cjk")),
                 qPrintable(run.strOut));
        // File type names come from its database, in the user's language.
        QVERIFY2(has(QStringLiteral("shared-mime-info")), qPrintable(run.strOut));
        // Found by dpkg-shlibdeps in the program itself.
        for (const char* strLibrary :
             {"libc6", "libqt6core6", "libqt6widgets6", "libqt6multimedia6"})
            QVERIFY2(has(QLatin1String(strLibrary)), qPrintable(run.strOut));
    }

    void lintianFindsNoErrors()
    {
        if (!Has(QStringLiteral("lintian")))
            QSKIP("lintian is missing; scripts/setup installs it");
        const Run run = RunTool(QStringLiteral("lintian"), {m_deb});
        // MultilineOption makes ^ match each line, so any line tagged "E: " fails; other findings
        // are only logged.
        static const QRegularExpression error(QStringLiteral("^E: "),
                                              QRegularExpression::MultilineOption);
        QVERIFY2(!error.match(run.strOut).hasMatch(), qPrintable(run.strOut + run.strErr));
        if (!run.strOut.trimmed().isEmpty())
            qInfo("lintian: %s", qPrintable(run.strOut.trimmed()));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // This row's expected output ends in a newline, which makes commandLine compare it
        // exactly.
        const QString strVersion = QStringLiteral("Vaultrix " VX_PACKAGE_VERSION "\n");
        // Help and version need no display: they are asked for on terminals without one.
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << false << 0
                                 << strVersion << "";
        QTest::newRow("short version")
            << QStringList{QStringLiteral("-v")} << false << 0 << strVersion << "";
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << false << 0
                              << "-v, --version"
                              << "";
        QTest::newRow("short help")
            << QStringList{QStringLiteral("-h")} << false << 0 << "-h, --help"
            << "";
        // The unknown option gets a display and must exit with 1 and the message on stderr.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << true << 1 << ""
                                        << "Unknown option 'bogus'";
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, display);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir home;
        QTemporaryDir runtime;
        QVERIFY(home.isValid() && runtime.isValid());
        const Run run = RunTool(Installed(QStringLiteral("usr/bin/vaultrix")), args,
                                ProgramEnvironment(home.path(), runtime.path(), display));
        QVERIFY2(run.intCode == code, qPrintable(run.strOut + run.strErr));
        // A trailing newline in the expected text asks for an exact match; otherwise a substring
        // is enough.
        if (out.endsWith(QLatin1Char('\n')))
            QCOMPARE(run.strOut, out);
        else
            QVERIFY2(run.strOut.contains(out), qPrintable(run.strOut));
        QVERIFY2(run.strErr.contains(err), qPrintable(run.strErr));
        // Answering on the terminal leaves no configuration behind.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".config/Vaultrix"))));
    }

    void installedProgramRunsAndEndsOnTermination()
    {
        QTemporaryDir home;
        QTemporaryDir runtime;
        QVERIFY(home.isValid() && runtime.isValid());
        // An installed program keeps its configuration in the user's folder, even where it
        // could write beside itself as it can in this unpacked copy.
        const QString strConfig = home.filePath(QStringLiteral(".config/Vaultrix/VxConfig.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(strConfig).path()));
        {
            QFile file(strConfig);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // DirX is a folder key the program is expected to rewrite as Dir0 when it saves.
            file.write("[BackupFile]\na.txt=<C:\\a.txt>D:\\B|D:\\B*?\n"
                       "[BackupDir]\nDirX=D:\\B\n");
        }
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(home.path(), runtime.path(), true));
        program.start(Installed(QStringLiteral("usr/bin/vaultrix")), QStringList());
        QVERIFY(program.waitForStarted());
        // The settings are written back while the window loads, from then on no event is
        // taken until it has loaded: the signal then finds a window to close.
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(strConfig).contains("AutoStart="), 30000);
        QCOMPARE(program.state(), QProcess::Running);
        // terminate sends SIGTERM; the program must then end normally with code 0, and stderr is
        // shown if not.
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        const QByteArray saved = ReadAll(strConfig);
        QVERIFY2(saved.contains("a.txt=<C:\\a.txt>D:\\B|D:\\B*?"), saved.constData());
        // Closing saved the folder list afresh.
        QVERIFY2(saved.contains("Dir0=D:\\B") && !saved.contains("DirX="), saved.constData());
        // No configuration may appear beside the unpacked program, although that folder is
        // writable here.
        QVERIFY(!QFileInfo::exists(Installed(QStringLiteral("usr/bin/VxConfig.ini"))));
    }
};

// Runs without a GUI application of its own; the program under test always runs in separate
// processes.
QTEST_GUILESS_MAIN(tst_Package)
#include "tst_Package.moc"
