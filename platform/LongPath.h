#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Host paths of any length. The kernel takes at most PATH_MAX bytes in one path, while a
// tree may be deeper than that: a longer path is opened part by part, each part relative
// to the folder before it, as `cp -a` and `rm -r` do. A path that fits costs no extra call.
namespace LongPath {

// open() of an absolute host path of any length; -1 with errno on failure.
int Open(const QByteArray& path, int intFlags, mode_t mode = 0);

// The folder that holds a path, opened when the path is too long to be named at once,
// with the name to use relative to it: for a short path AT_FDCWD and the whole path.
class Parent
{
public:
    explicit Parent(const QByteArray& path);
    ~Parent();
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    // False (errno kept) when the folder could not be opened.
    bool IsOpen() const { return m_fd != -1; }
    int Fd() const { return m_fd; }
    const char* Name() const { return m_name.constData(); }

private:
    int m_fd;
    QByteArray m_name;
    bool m_owned = false;
};

// lstat() (or stat() with bFollow) of a path of any length.
int Stat(const QByteArray& path, struct stat* pInfo, bool bFollow = false);
// mkdir() of a path of any length.
int MakeFolder(const QByteArray& path, mode_t mode);
// chdir() to a folder of any length.
int ChangeFolder(const QByteArray& path);

} // namespace LongPath
