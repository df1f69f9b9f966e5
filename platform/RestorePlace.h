#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Where a restore writes, and what it keeps of the user's newer work first. Host paths
// are bytes throughout.
namespace RestorePlace {

// The host path a symbolic link finally points at, the chain followed (a relative target
// counts from the link's own folder, its folders resolved); the path itself, its folders
// resolved, when it is no link. What it points at need not exist; its folder must.
// *pbLink tells whether path itself is a link. Returns 0, or the file error code (76 when
// the folder is missing, a loop or an unreadable link as its errno gives).
int FinalTarget(const QByteArray& path, QByteArray* pTarget, bool* pbLink);

// One of the user's files set aside before a restore replaces it.
struct SetAsideFile
{
    QByteArray path;     // where it is, and where the restore writes
    QByteArray keptPath; // empty when the trash holds it; else its name beside itself
};

// Sets aside each file or link that copying copy onto target would replace and whose
// content differs from the copy's (target itself for a file; for a folder, each such file
// inside it, under the names the copy gives them in the target): into the trash, or where
// the trash cannot take it, beside itself under its own name with strTag before its
// extension. Where the file system allows a second name the file also stays in place until
// the restore replaces it, so a restore that fails leaves it there as well. Returns 0, or
// the file error code of the first file that could be set aside nowhere (nothing after it
// is touched); pSetAside gets what was done, and what it lists already (a try before) is
// not set aside again. A file of the same size and modification time as its copy counts
// as unchanged.
int SetAsideDiffering(const QByteArray& copy, const QByteArray& target, const QString& strTag,
                      std::vector<SetAsideFile>* pSetAside);

// The items of target (a folder, walked down) that copying copy onto it does not write:
// their names have no counterpart in copy. Host paths, in byte order per folder; the walk
// stops at maxItems. Links are looked at, never followed.
void NotInCopy(const QByteArray& copy, const QByteArray& target, int maxItems,
               std::vector<QByteArray>* pItems);

// After a restore of copy onto target: gives each restored file the permission bits and the
// hidden and system attribute the state store kept for its copy (where the copy's drive
// holds neither), then stamps each file that is now its copy again (same size and
// modification time) as backed up for the copy of copyKey (HostAttributes::CopyPlaceKey),
// so that the next backup does not copy it again. Best effort: a file left unstamped is
// only copied again.
void SettleRestored(const QByteArray& copy, const QByteArray& target, const QByteArray& copyKey);

// The name the copy takes when a restore copies it into targetFolder: its own, or, from a
// drive that refuses some names, the source's name its substitute stands for.
QByteArray RestoredName(const QByteArray& copy, const QByteArray& targetFolder);

// A private folder, named as the copy's temporaries are so that no walk lists it, holding
// one link to a copy under another name: copying the link copies what it points at under
// the link's name. Removed with its link when it goes.
class NamedLink
{
public:
    NamedLink() = default;
    NamedLink(const NamedLink&) = delete;
    NamedLink& operator=(const NamedLink&) = delete;
    ~NamedLink();

    // Makes the folder inside strFolder and the link name -> target in it; 0 or the file
    // error code.
    int Make(const QByteArray& folder, const QByteArray& name, const QByteArray& target);
    QByteArray LinkPath() const { return m_link; }

private:
    QByteArray m_folder;
    QByteArray m_link;
};

} // namespace RestorePlace
