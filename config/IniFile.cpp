#include "config/IniFile.h"

#include "platform/DriveTable.h"
#include "platform/FileError.h"
#include "platform/HostAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// One line of the file. The raw bytes are kept so that lines the program does not
// understand (comments, garbage, other encodings) are written back byte for byte.
struct IniLine
{
    enum Kind { Other, Section, Key };
    QByteArray raw; // without the "\n"; a "\r" before it stays part of the line
    Kind kind = Other;
    QString name;  // section or key name, blanks trimmed
    QString value; // for keys: the text after the first "=", blanks trimmed
};

struct IniDocument
{
    QList<IniLine> lines;
    bool crlf = false; // new lines follow the file's own line ends
};

std::function<void()> IniFile::BeforeReplaceHook;

namespace {

QString TrimBlanks(const QString& strText)
{
    qsizetype intStart = 0;
    qsizetype intEnd = strText.size();
    while (intStart < intEnd &&
           (strText.at(intStart) == QLatin1Char(' ') || strText.at(intStart) == QLatin1Char('\t')))
        ++intStart;
    while (intEnd > intStart && (strText.at(intEnd - 1) == QLatin1Char(' ') ||
                                 strText.at(intEnd - 1) == QLatin1Char('\t')))
        --intEnd;
    return strText.mid(intStart, intEnd - intStart);
}

IniLine ParseLine(const QByteArray& raw)
{
    IniLine line;
    line.raw = raw;
    QByteArray bytes = raw;
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    // Text after a NUL is not part of the line, as with any C string.
    const qsizetype intNul = bytes.indexOf('\0');
    if (intNul >= 0)
        bytes.truncate(intNul);
    const QString strText = QString::fromUtf8(bytes);
    const QString strTrimmed = TrimBlanks(strText);
    // A header must close its bracket at the end of the line and hold no "=", so that a
    // key that merely starts with "[" (a file named "[draft].doc") stays a key and does
    // not swallow the lines after it into a section of its own.
    if (strTrimmed.startsWith(QLatin1Char('[')) && strTrimmed.endsWith(QLatin1Char(']')) &&
        strTrimmed.size() >= 2 && !strTrimmed.contains(QLatin1Char('='))) {
        line.kind = IniLine::Section;
        line.name = TrimBlanks(strTrimmed.mid(1, strTrimmed.size() - 2));
        return line;
    }
    const qsizetype intEq = strText.indexOf(QLatin1Char('='));
    if (intEq < 0)
        return line;
    line.name = TrimBlanks(strText.left(intEq));
    if (line.name.isEmpty())
        return line;
    line.kind = IniLine::Key;
    line.value = TrimBlanks(strText.mid(intEq + 1));
    return line;
}

std::shared_ptr<IniDocument> ParseDocument(const QByteArray& data)
{
    auto doc = std::make_shared<IniDocument>();
    if (data.isEmpty())
        return doc;
    qsizetype intStart = 0;
    // A UTF-8 byte order mark belongs to no name; it is written back as it was.
    const bool bBom = data.startsWith("\xEF\xBB\xBF");
    while (intStart < data.size()) {
        qsizetype intEnd = data.indexOf('\n', intStart);
        if (intEnd < 0)
            intEnd = data.size();
        doc->lines.append(ParseLine(data.mid(intStart, intEnd - intStart)));
        intStart = intEnd + 1;
    }
    if (bBom && !doc->lines.isEmpty()) {
        IniLine& first = doc->lines.first();
        const QByteArray raw = first.raw;
        first = ParseLine(raw.mid(3));
        first.raw = raw;
    }
    doc->crlf = !doc->lines.isEmpty() && doc->lines.first().raw.endsWith('\r');
    return doc;
}

QByteArray SerializeDocument(const IniDocument& doc)
{
    QByteArray data;
    qsizetype intSize = 0;
    for (const IniLine& line : doc.lines)
        intSize += line.raw.size() + 1;
    data.reserve(intSize);
    for (const IniLine& line : doc.lines) {
        data += line.raw;
        data += '\n';
    }
    return data;
}

bool SameName(const QString& strA, const QString& strB)
{
    return strA.compare(strB, Qt::CaseInsensitive) == 0;
}

// Index of the header of the first section named strSection, -1 when there is none.
qsizetype FindSection(const IniDocument& doc, const QString& strSection)
{
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const IniLine& line = doc.lines.at(i);
        if (line.kind == IniLine::Section && SameName(line.name, strSection))
            return i;
    }
    return -1;
}

// One past the last line of the section whose header is at intHeader.
qsizetype SectionEnd(const IniDocument& doc, qsizetype intHeader)
{
    qsizetype i = intHeader + 1;
    while (i < doc.lines.size() && doc.lines.at(i).kind != IniLine::Section)
        ++i;
    return i;
}

// The lines of every section named strSection, in file order, headers left out. A
// damaged file may repeat a header: reading, writing and deleting all treat the repeats
// as one section, so a save that deletes a section never removes a line its load could
// not see.
QList<qsizetype> SectionBody(const IniDocument& doc, const QString& strSection)
{
    QList<qsizetype> lstLines;
    bool bInside = false;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const IniLine& line = doc.lines.at(i);
        if (line.kind == IniLine::Section)
            bInside = SameName(line.name, strSection);
        else if (bInside)
            lstLines.append(i);
    }
    return lstLines;
}

qsizetype FindKey(const IniDocument& doc, const QString& strSection, const QString& strKey)
{
    for (const qsizetype i : SectionBody(doc, strSection)) {
        const IniLine& line = doc.lines.at(i);
        if (line.kind == IniLine::Key && SameName(line.name, strKey))
            return i;
    }
    return -1;
}

// Cuts a text to what fits a buffer of intBufferSize characters with its NUL, never
// splitting a surrogate pair.
QString CutToBuffer(const QString& strText, int intBufferSize)
{
    const qsizetype intMax = qMax(0, intBufferSize - 1);
    if (strText.size() <= intMax)
        return strText;
    qsizetype intLen = intMax;
    if (intLen > 0 && strText.at(intLen - 1).isHighSurrogate())
        --intLen;
    return strText.left(intLen);
}

// Collects the names or lines of a section, each followed by a NUL, as many as fit a
// buffer of intBufferSize characters; one that would be cut is left out, so that it is
// never taken for a whole one.
class BufferFit
{
public:
    explicit BufferFit(int intBufferSize) : m_room(qMax(0, intBufferSize - 1)) {}
    // False once the buffer is full. An item that no buffer of this size could hold (a
    // damaged line) is passed over, so that the items after it are still listed.
    bool Add(const QString& strItem)
    {
        if (strItem.size() + 1 > m_room)
            return true;
        if (m_used + strItem.size() + 1 > m_room)
            return false;
        m_used += strItem.size() + 1;
        m_items.append(strItem);
        return true;
    }
    QStringList Items() const { return m_items; }

private:
    qsizetype m_room; // the list ends with a second NUL
    qsizetype m_used = 0;
    QStringList m_items;
};

// The name a key line written with strKey is read back under: the text before its first
// "=", without surrounding blanks. Matching on it keeps a second write of an awkward
// name from adding a second line.
QString LineName(const QString& strKey)
{
    const qsizetype intEq = strKey.indexOf(QLatin1Char('='));
    return TrimBlanks(intEq < 0 ? strKey : strKey.left(intEq));
}

bool HoldsLineBreak(const QString& strText)
{
    return strText.contains(QLatin1Char('\n')) || strText.contains(QLatin1Char('\r'));
}

QByteArray KeyLine(const IniDocument& doc, const QString& strKey, const QString& strValue)
{
    QByteArray raw = (strKey + QLatin1Char('=') + strValue).toUtf8();
    if (doc.crlf)
        raw += '\r';
    return raw;
}

QByteArray HeaderLine(const IniDocument& doc, const QString& strSection)
{
    QByteArray raw = (QLatin1Char('[') + strSection + QLatin1Char(']')).toUtf8();
    if (doc.crlf)
        raw += '\r';
    return raw;
}

// Every IniFile on the same path shares one parse of the file, so that a long catalogue
// load does not parse the file once per key. The parse is reused while the file's stamp
// (inode, size, times) is unchanged and the file was already older than the clock's
// granularity when it was remembered; a file changed within that window is compared by
// content instead, since a rewrite in the same clock tick may leave its stamp alike.
struct FileStamp
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtime = 0;
    qint64 ctime = 0;
    bool operator==(const FileStamp&) const = default;
};

// The configuration file's host path as bytes (DESIGN: names are bytes), made absolute
// against the working folder, itself taken as bytes.
QByteArray HostBytes(const QString& strPath)
{
    QByteArray path = DriveTable::EncodeHostPath(strPath);
    if (!path.startsWith('/')) {
        if (char* pszCwd = ::getcwd(nullptr, 0)) {
            path = QByteArray(pszCwd) + '/' + path;
            ::free(pszCwd);
        }
    }
    return path;
}

// Creates the folder and the folders above it that are missing, as mkdir -p.
void MakeFolders(const QByteArray& folder)
{
    struct stat st
    {
    };
    if (folder.isEmpty() || ::stat(folder.constData(), &st) == 0)
        return;
    const qsizetype intSlash = folder.lastIndexOf('/');
    if (intSlash > 0)
        MakeFolders(folder.left(intSlash));
    ::mkdir(folder.constData(), 0777);
}

// The whole file, "" when it cannot be read.
QByteArray ReadAllOf(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[65536];
    for (;;) {
        const ssize_t intRead = ::read(fd, buffer, sizeof buffer);
        if (intRead > 0) {
            data.append(buffer, qsizetype(intRead));
            continue;
        }
        if (intRead < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return data;
}

FileStamp StampOf(const QString& strPath)
{
    FileStamp stamp;
    struct stat st
    {
    };
    if (::stat(HostBytes(strPath).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

qint64 NowNs()
{
    struct timespec ts
    {
    };
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr qint64 StampTrustNs = 2000000000;

struct CacheEntry
{
    FileStamp stamp;
    qint64 remembered = 0; // when the stamp was taken
    QByteArray data;
    std::shared_ptr<const IniDocument> doc;

    bool StampIsProof(const FileStamp& current) const
    {
        return current == stamp && remembered - qMax(stamp.mtime, stamp.ctime) > StampTrustNs;
    }
};

QMutex g_cacheMutex;
QHash<QString, CacheEntry> g_cache;

QString CacheKey(const QString& strPath)
{
    return QFileInfo(strPath).absoluteFilePath();
}

std::shared_ptr<const IniDocument> LoadShared(const QString& strPath)
{
    const QString strKey = CacheKey(strPath);
    const qint64 lngNow = NowNs();
    const FileStamp stamp = StampOf(strPath);
    QMutexLocker locker(&g_cacheMutex);
    auto it = g_cache.find(strKey);
    if (it != g_cache.end() && it->StampIsProof(stamp))
        return it->doc;
    QByteArray data;
    if (stamp.exists)
        data = ReadAllOf(HostBytes(strPath));
    // Only a file that stayed the same while it was read may be remembered.
    if (StampOf(strPath) != stamp) {
        g_cache.remove(strKey);
        return ParseDocument(data);
    }
    if (it != g_cache.end() && it->data == data) {
        it->stamp = stamp;
        it->remembered = lngNow;
        return it->doc;
    }
    std::shared_ptr<const IniDocument> doc = ParseDocument(data);
    g_cache.insert(strKey, CacheEntry{stamp, lngNow, data, doc});
    return doc;
}

QByteArray ParentFolder(const QByteArray& path)
{
    const qsizetype intSlash = path.lastIndexOf('/');
    return intSlash < 0 ? QByteArray(".") : intSlash == 0 ? QByteArray("/") : path.left(intSlash);
}

bool WriteAllTo(int fd, const QByteArray& data)
{
    qsizetype intDone = 0;
    while (intDone < data.size()) {
        const ssize_t intWritten =
            ::write(fd, data.constData() + intDone, size_t(data.size() - intDone));
        if (intWritten < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        intDone += intWritten;
    }
    return true;
}

// Replaces the file in one step: the new text goes to a temporary file in the same
// folder, is flushed to the disk, and only then renamed over the old file, so that a
// crash or a full disk at any moment leaves either the old file or the new one.
// Returns 0, or the file error code of the failure (the old file then stays as it was).
int StoreShared(const QString& strPath, const std::shared_ptr<IniDocument>& doc)
{
    const QByteArray target = HostBytes(strPath);
    MakeFolders(ParentFolder(target));
    QByteArray temp = ParentFolder(target) + "/.VxConfig-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return FileErrorFromErrno(errno);
    // The file keeps its own permission bits; a new one gets what the umask allows.
    struct stat stOld;
    mode_t mode = 0666;
    if (::stat(target.constData(), &stOld) == 0) {
        mode = stOld.st_mode & 07777;
    } else {
        mode &= ~HostAttributes::CurrentUmask();
    }
    const QByteArray data = SerializeDocument(*doc);
    int intErrno = 0;
    if (::fchmod(fd, mode) != 0 || !WriteAllTo(fd, data) || ::fsync(fd) != 0)
        intErrno = errno;
    if (::close(fd) != 0 && intErrno == 0)
        intErrno = errno;
    if (intErrno == 0 && IniFile::BeforeReplaceHook)
        IniFile::BeforeReplaceHook();
    if (intErrno == 0 && ::rename(temp.constData(), target.constData()) != 0)
        intErrno = errno;
    if (intErrno != 0) {
        ::unlink(temp.constData());
        QMutexLocker locker(&g_cacheMutex);
        g_cache.remove(CacheKey(strPath));
        return FileErrorFromErrno(intErrno);
    }
    // The rename itself reaches the disk with its folder.
    const int intFolder = ::open(ParentFolder(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (intFolder >= 0) {
        ::fsync(intFolder);
        ::close(intFolder);
    }
    QMutexLocker locker(&g_cacheMutex);
    g_cache.insert(CacheKey(strPath), CacheEntry{StampOf(strPath), NowNs(), data, doc});
    return 0;
}

} // namespace

IniFile::IniFile(QString strHostPath) : m_path(std::move(strHostPath)) {}

IniFile::~IniFile() = default;

IniFile::IniFile(const IniFile& other) : OnWriteFailed(other.OnWriteFailed), m_path(other.m_path) {}

IniFile& IniFile::operator=(const IniFile& other)
{
    if (this != &other) {
        m_path = other.m_path;
        OnWriteFailed = other.OnWriteFailed;
        m_batch.reset();
        m_batchDepth = 0;
        m_batchChanged = false;
    }
    return *this;
}

std::shared_ptr<const IniDocument> IniFile::Current() const
{
    if (m_batch)
        return m_batch;
    return LoadShared(m_path);
}

bool IniFile::Change(const std::function<bool(IniDocument&)>& change)
{
    if (m_batch) {
        if (!change(*m_batch))
            return false;
        m_batchChanged = true;
        return true;
    }
    auto doc = std::make_shared<IniDocument>(*LoadShared(m_path));
    if (!change(*doc))
        return false;
    return Store(doc);
}

bool IniFile::Store(const std::shared_ptr<IniDocument>& doc)
{
    for (;;) {
        const int intCode = StoreShared(m_path, doc);
        if (intCode == 0)
            return true;
        // The user may free space or mend a permission, then try again: the changes are
        // still here to be written.
        if (!OnWriteFailed || !OnWriteFailed(intCode))
            return false;
    }
}

int IniFile::WritableCode() const
{
    const QByteArray folder = ParentFolder(HostBytes(m_path));
    MakeFolders(folder);
    // The only sure test is the one a save makes: a new file in the folder.
    QByteArray temp = folder + "/.VxConfig-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return FileErrorFromErrno(errno);
    ::close(fd);
    ::unlink(temp.constData());
    return 0;
}

QString IniFile::ReadString(const QString& strSection, const QString& strKey,
                            const QString& strDefault, int intBufferSize) const
{
    const auto doc = Current();
    const qsizetype intLine = FindKey(*doc, TrimBlanks(strSection), LineName(strKey));
    if (intLine < 0)
        return CutToBuffer(strDefault, intBufferSize);
    return CutToBuffer(doc->lines.at(intLine).value, intBufferSize);
}

bool IniFile::WriteString(const QString& strSection, const QString& strKey, const QString& strValue)
{
    const QString strSectionName = TrimBlanks(strSection);
    const QString strKeyText = TrimBlanks(strKey);
    if (strSectionName.isEmpty() || LineName(strKeyText).isEmpty())
        return false;
    if (HoldsLineBreak(strSection) || HoldsLineBreak(strKey) || HoldsLineBreak(strValue))
        return false;
    return Change([&](IniDocument& doc) {
        const QByteArray raw = KeyLine(doc, strKeyText, strValue);
        const qsizetype intHeader = FindSection(doc, strSectionName);
        if (intHeader < 0) {
            doc.lines.append(ParseLine(HeaderLine(doc, strSectionName)));
            doc.lines.append(ParseLine(raw));
            return true;
        }
        const qsizetype intLine = FindKey(doc, strSectionName, LineName(strKeyText));
        if (intLine >= 0) {
            doc.lines[intLine] = ParseLine(raw);
            return true;
        }
        // After the section's last non-blank line, so that a blank line separating it
        // from the next section stays where it is.
        qsizetype intAt = SectionEnd(doc, intHeader);
        while (intAt > intHeader + 1 && doc.lines.at(intAt - 1).raw.trimmed().isEmpty())
            --intAt;
        doc.lines.insert(intAt, ParseLine(raw));
        return true;
    });
}

bool IniFile::DeleteSection(const QString& strSection)
{
    return Change([&](IniDocument& doc) {
        bool bFound = false;
        qsizetype intHeader;
        while ((intHeader = FindSection(doc, TrimBlanks(strSection))) >= 0) {
            doc.lines.remove(intHeader, SectionEnd(doc, intHeader) - intHeader);
            bFound = true;
        }
        return bFound;
    });
}

QStringList IniFile::SectionKeys(const QString& strSection, int intBufferSize) const
{
    const auto doc = Current();
    BufferFit fit(intBufferSize);
    QSet<QString> setSeen;
    for (const qsizetype i : SectionBody(*doc, TrimBlanks(strSection))) {
        const IniLine& line = doc->lines.at(i);
        if (line.kind != IniLine::Key)
            continue;
        // A name that appears twice is one key: reads and writes only ever reach the first.
        const QString strFolded = line.name.toCaseFolded();
        if (setSeen.contains(strFolded))
            continue;
        setSeen.insert(strFolded);
        if (!fit.Add(line.name))
            break;
    }
    return fit.Items();
}

QStringList IniFile::SectionLines(const QString& strSection, int intBufferSize) const
{
    const auto doc = Current();
    BufferFit fit(intBufferSize);
    for (const qsizetype i : SectionBody(*doc, TrimBlanks(strSection))) {
        const IniLine& line = doc->lines.at(i);
        if (line.kind == IniLine::Key && !fit.Add(line.name + QLatin1Char('=') + line.value))
            break;
    }
    return fit.Items();
}

void IniFile::BeginBatch()
{
    if (m_batchDepth++ == 0) {
        m_batch = std::make_shared<IniDocument>(*LoadShared(m_path));
        m_batchChanged = false;
    }
}

bool IniFile::CommitBatch()
{
    if (m_batchDepth == 0)
        return false;
    if (--m_batchDepth > 0)
        return true;
    auto doc = std::move(m_batch);
    m_batch.reset();
    if (!m_batchChanged)
        return true;
    m_batchChanged = false;
    return Store(doc);
}
