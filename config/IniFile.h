#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct IniDocument;

// A plain INI file read and written the way the program relies on: names compared
// ignoring case, values trimmed after the first "=", keys replaced in place or appended
// at the end of their section, a missing section appended, whole sections deleted, keys
// listed in file order. Unknown lines and comments survive a rewrite. Every write goes
// through a temporary file and a rename, so a crash never leaves half a file. UTF-8.
class IniFile
{
public:
    explicit IniFile(QString strHostPath);
    ~IniFile();
    IniFile(const IniFile& other);
    IniFile& operator=(const IniFile& other);

    const QString& HostPath() const { return m_path; }

    // The value cut to intBufferSize - 1 characters; strDefault when missing.
    QString ReadString(const QString& strSection, const QString& strKey,
                       const QString& strDefault = QString(), int intBufferSize = 1024) const;
    // False when nothing was written. A section, key or value holding a line break (CR or
    // LF) is refused, since it would split its line and corrupt the file on the next read.
    // A key is stored as given; like any INI name it reads back as the text before its
    // first "=" without surrounding blanks, and a later write of it replaces that line.
    bool WriteString(const QString& strSection, const QString& strKey, const QString& strValue);
    // Removes the header and every line up to the next section (every section of that name).
    bool DeleteSection(const QString& strSection);
    // Key names in file order, each once (ignoring case), as many as fit a buffer of
    // intBufferSize characters with a NUL after each; a name that would be cut is left out.
    QStringList SectionKeys(const QString& strSection, int intBufferSize = 32767) const;
    // The section's key lines "key=value" in file order, through a buffer as above.
    QStringList SectionLines(const QString& strSection, int intBufferSize = 32767) const;

    // Writes between BeginBatch and CommitBatch change the file in memory only and reach
    // the disk in one replacement at CommitBatch, so that a crash in the middle of a
    // rewrite (clearing a section, then writing its keys one by one) cannot leave the
    // section half written. Reads through this object see the pending changes. Batches
    // nest; the outermost CommitBatch writes. Returns false when the final write failed
    // (the file is then left as it was).
    void BeginBatch();
    bool CommitBatch();

    // Called after the temporary file has been written and flushed and before it replaces
    // the real one; lets a test stop a write at its most delicate moment.
    static std::function<void()> BeforeReplaceHook;

    // Called when the file could not be written, with the file error code (70 folder or
    // file not writable, 61 disk full, ...): true writes again, false gives up. The
    // changes stay in memory either way. Unset: a failed write just returns false.
    std::function<bool(int intCode)> OnWriteFailed;
    // 0 when the file can be written now (its folder takes a new file), else the file
    // error code that a write would meet.
    int WritableCode() const;

private:
    // The document to read from: the pending batch, or the shared parse of the file.
    std::shared_ptr<const IniDocument> Current() const;
    // Applies a change to a private copy and stores it (now, or at the end of the batch).
    bool Change(const std::function<bool(IniDocument&)>& change);
    // Writes doc to the file, asking OnWriteFailed after each failure.
    bool Store(const std::shared_ptr<IniDocument>& doc);

    QString m_path;
    std::shared_ptr<IniDocument> m_batch;
    int m_batchDepth = 0;
    bool m_batchChanged = false;
};
