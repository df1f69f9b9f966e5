#include "platform/DriveMemory.h"

#include "platform/VolumeStore.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DriveMemory {

namespace {

QByteArray FileName()
{
    return VolumeStore::StateFolder() + "/drive-letters";
}

bool WriteAll(int fd, const QByteArray& data)
{
    for (qsizetype intDone = 0; intDone < data.size();) {
        const ssize_t n = write(fd, data.constData() + intDone, size_t(data.size() - intDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        intDone += n;
    }
    return true;
}

} // namespace

QList<Entry> Load()
{
    QList<Entry> entries;
    const int fd = open(FileName().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    close(fd);
    // Lines "D<TAB>uuid<TAB>label<TAB>backup", label and uuid percent-encoded.
    for (const QByteArray& line : data.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 4 || fields[0].size() != 1 || !std::isalpha(uchar(fields[0][0])))
            continue;
        Entry entry;
        entry.letter = QChar(QLatin1Char(fields[0][0])).toUpper();
        entry.uuid = QByteArray::fromPercentEncoding(fields[1]);
        entry.label = QByteArray::fromPercentEncoding(fields[2]);
        entry.bBackup = fields[3].trimmed() == "1";
        if (!entry.uuid.isEmpty() && !OfLetter(entries, entry.letter))
            entries.append(entry);
    }
    return entries;
}

bool Save(const QList<Entry>& entries)
{
    const QByteArray file = FileName();
    const QByteArray folder = file.left(file.lastIndexOf('/'));
    for (qsizetype i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder.at(i) != '/')
            continue;
        if (mkdir(folder.left(i).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    QByteArray data;
    for (const Entry& entry : entries) {
        data += QByteArray(1, char(entry.letter.toLatin1())) + '\t' +
                entry.uuid.toPercentEncoding() + '\t' + entry.label.toPercentEncoding() + '\t' +
                (entry.bBackup ? "1" : "0") + '\n';
    }
    QByteArray temporary = file + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool bOk = WriteAll(fd, data) && fsync(fd) == 0;
    bOk = close(fd) == 0 && bOk;
    if (!bOk || rename(temporary.constData(), file.constData()) != 0) {
        unlink(temporary.constData());
        return false;
    }
    const int folderFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

const Entry* OfLetter(const QList<Entry>& entries, QChar chLetter)
{
    for (const Entry& entry : entries) {
        if (entry.letter == chLetter.toUpper())
            return &entry;
    }
    return nullptr;
}

const Entry* OfUuid(const QList<Entry>& entries, const QByteArray& uuid)
{
    for (const Entry& entry : entries) {
        if (entry.uuid == uuid)
            return &entry;
    }
    return nullptr;
}

} // namespace DriveMemory
