/*
 * Turns a run report to and from indented JSON and keeps it as last-run.json in the state folder
 * through VolumeStore. Results travel as the words copied, failed and unchanged. Reading is
 * lenient: a missing or malformed part keeps its default.
 */
#include "schedule/RunReport.h"

#include "platform/VolumeStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString ResultName(RunReport::Result result)
{
    switch (result) {
    case RunReport::Result::Copied:
        return QStringLiteral("copied");
    case RunReport::Result::Failed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("unchanged");
    }
}

// Any unknown or missing word reads as Unchanged, the default outcome.
RunReport::Result ResultOf(const QString& strName)
{
    if (strName == QLatin1String("copied"))
        return RunReport::Result::Copied;
    if (strName == QLatin1String("failed"))
        return RunReport::Result::Failed;
    return RunReport::Result::Unchanged;
}

} // namespace

int RunReport::FailedCount() const
{
    int intCount = 0;
    for (const Entry& e : Entries)
        if (e.Outcome == Result::Failed)
            ++intCount;
    return intCount;
}

QString RunReport::FirstCause() const
{
    // Failed entries are searched first, in order, and one without causes is skipped. Newlines
    // become spaces and simplified() collapses runs of whitespace, so "Cannot read\n  a.txt" gives
    // "Cannot read a.txt".
    for (const Entry& e : Entries)
        if (e.Outcome == Result::Failed && !e.Causes.isEmpty())
            return QString(e.Causes.first())
                .replace(QLatin1Char('\n'), QLatin1Char(' '))
                .simplified();
    // A general message is used only when no failed entry has a cause; the result is empty when
    // neither exists.
    if (!General.isEmpty())
        return QString(General.first()).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
    return QString();
}

QStringList RunReport::FailureSignature() const
{
    QStringList lst;
    for (const Entry& e : Entries)
        if (e.Outcome == Result::Failed)
            lst << e.Source + QLatin1Char('\x1f') + e.Causes.join(QLatin1Char('\x1f'));
    lst << General;
    // Sorting makes the signature independent of entry order, so the same failures in another
    // order still compare equal.
    lst.sort();
    return lst;
}

QByteArray RunReport::ToJson() const
{
    QJsonArray entries;
    for (const Entry& e : Entries) {
        QJsonObject o;
        o[QStringLiteral("name")] = e.Name;
        o[QStringLiteral("source")] = e.Source;
        o[QStringLiteral("result")] = ResultName(e.Outcome);
        o[QStringLiteral("causes")] = QJsonArray::fromStringList(e.Causes);
        entries.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("scheduled")] = Scheduled;
    root[QStringLiteral("started")] = Started.toString(Qt::ISODate);
    root[QStringLiteral("finished")] = Finished.toString(Qt::ISODate);
    // An invalid time is written as an empty string, which FromJson reads back as invalid.
    root[QStringLiteral("lastSuccess")] =
        LastSuccess.isValid() ? LastSuccess.toString(Qt::ISODate) : QString();
    root[QStringLiteral("entries")] = entries;
    root[QStringLiteral("general")] = QJsonArray::fromStringList(General);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

RunReport RunReport::FromJson(const QByteArray& data)
{
    RunReport report;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Empty data, as ReadStateFile gives when there is no file, is not an object, so Load returns
    // an empty report.
    if (!doc.isObject())
        return report;
    const QJsonObject root = doc.object();
    report.Scheduled = root.value(QStringLiteral("scheduled")).toBool();
    report.Started =
        QDateTime::fromString(root.value(QStringLiteral("started")).toString(), Qt::ISODate);
    report.Finished =
        QDateTime::fromString(root.value(QStringLiteral("finished")).toString(), Qt::ISODate);
    report.LastSuccess =
        QDateTime::fromString(root.value(QStringLiteral("lastSuccess")).toString(), Qt::ISODate);
    for (const QJsonValue& v : root.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject o = v.toObject();
        Entry e;
        e.Name = o.value(QStringLiteral("name")).toString();
        e.Source = o.value(QStringLiteral("source")).toString();
        e.Outcome = ResultOf(o.value(QStringLiteral("result")).toString());
        for (const QJsonValue& c : o.value(QStringLiteral("causes")).toArray())
            e.Causes << c.toString();
        report.Entries.append(e);
    }
    for (const QJsonValue& g : root.value(QStringLiteral("general")).toArray())
        report.General << g.toString();
    return report;
}

namespace {
const QByteArray FileName = "last-run.json";
}

QByteArray RunReport::FilePath()
{
    // Reading and writing go through the store by name.
    return VolumeStore::StateFolder() + '/' + FileName;
}

bool RunReport::Save() const
{
    // Fails while the existing file cannot be read, since the store never replaces such a file.
    return VolumeStore::WriteStateFile(FileName, ToJson());
}

RunReport RunReport::Load()
{
    return FromJson(VolumeStore::ReadStateFile(FileName));
}
