#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct EngineContext;
struct EntryFields;
class Platform;
class Prompter;

// Steps a restore of a copy and a restore of a version both take.
namespace RestoreSteps {
QByteArray ParentOf(const QByteArray& path);
QByteArray NameOf(const QByteArray& path);
// The drive-letter form of a host path as the user reads it (DriveTable::ShownText), the
// host path where no drive holds it.
QString Shown(const Platform& platform, const QByteArray& path);
// A platform step that gives a file error code: the error box, Retry runs it again.
bool Reported(Prompter& prompter, const std::function<int()>& step);
} // namespace RestoreSteps

// What restores set aside of the user's newer work, for the one report at the end.
struct RestoreReport
{
    QStringList lstTrashed; // drive-letter paths of files whose earlier version is in the trash
    QStringList lstKept;    // "path -> kept name" lines for files kept beside themselves
    // Drive-letter paths of the source's items that a copy holding only part of its source
    // (the stick could not take them) did not restore.
    QStringList lstNotInCopy;
};

// The copy step of a restore, writing what the user means: through a source that is a
// symbolic link into what the link points at (the link stays a link), and only after each
// of the user's files that it replaces and that differs from its copy has been set aside.
class RestoreInto
{
public:
    RestoreInto(EngineContext& context, RestoreReport& report);

    // Copies the entry's copy over its source. -1 when the copy is in place; 0 when it
    // was refused (the reason shown), failed (its file error shown) or was aborted.
    // intIcon: the icon of a refusal.
    int Copy(const EntryFields& fields, int intIcon);
    // The drive-letter path the last Copy wrote: the source, or what its link points at.
    QString TargetPath() const { return m_strTarget; }

private:
    EngineContext& m_ctx;
    RestoreReport& m_report;
    QString m_strTarget;
};

// Tells the user, once, what was set aside and where it is, and what a copy did not hold;
// nothing when there is neither.
void SayWhatWasSetAside(Prompter& prompter, const RestoreReport& report);
