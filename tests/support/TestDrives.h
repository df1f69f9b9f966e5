#pragma once

#include "platform/DriveTable.h"

#include <QString>
#include <QTemporaryDir>

// Temporary folders as a drive table. Each drive letter gets a folder of its own under
// one temporary folder; VAULTRIX_DRIVES and VAULTRIX_CONFIG point at them while the
// fixture lives, so code that builds its own Platform sees the same table.
class TestDrives
{
public:
    // strSpec: "C;D;A:removable;E:cdrom" (letters with an optional type word).
    explicit TestDrives(const QString& strSpec = QStringLiteral("C;D"));
    ~TestDrives();

    const DriveTable& Table() const { return m_table; }
    // Host folder of a drive letter.
    QString Root(QChar chLetter) const;
    // Host path of a drive-letter path.
    QString Host(const QString& strDosPath) const;
    // Writes a file (folders created), returns its host path.
    QString WriteFile(const QString& strDosPath, const QByteArray& data = "data");
    QString MakeDir(const QString& strDosPath);
    // Sets a file's times an hour back: a change made well before a stamp that follows it,
    // which a drive keeping whole seconds can tell from the stamp's own moment.
    static void Backdate(const QString& strHost);
    // Host path of a configuration file inside the temporary folder.
    QString ConfigHostPath() const;
    QString Base() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    DriveTable m_table;
    QByteArray m_oldDrives;
    QByteArray m_oldConfig;
};
