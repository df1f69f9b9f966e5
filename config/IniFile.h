#pragma once

#include <QString>
#include <QStringList>

// A plain INI file read and written the way the program relies on: names compared
// ignoring case, values trimmed after the first "=", keys replaced in place or appended
// at the end of their section, a missing section appended, whole sections deleted, keys
// listed in file order. Unknown lines and comments survive a rewrite. Every write goes
// through a temporary file and a rename, so a crash never leaves half a file. UTF-8.
class IniFile
{
public:
    explicit IniFile(QString strHostPath);
    const QString& HostPath() const { return m_path; }

    // The value cut to intBufferSize - 1 characters; strDefault when missing.
    QString ReadString(const QString& strSection, const QString& strKey,
                       const QString& strDefault = QString(), int intBufferSize = 1024) const;
    // False when nothing was written (a name or value holding a line break is refused;
    // see the .cpp for how).
    bool WriteString(const QString& strSection, const QString& strKey, const QString& strValue);
    bool DeleteSection(const QString& strSection);
    // Key names in file order, as many as fit a buffer of intBufferSize characters with a
    // NUL after each.
    QStringList SectionKeys(const QString& strSection, int intBufferSize = 32767) const;
    // The section's key lines "key=value" in file order, through a buffer as above.
    QStringList SectionLines(const QString& strSection, int intBufferSize = 32767) const;

private:
    QString m_path;
};
