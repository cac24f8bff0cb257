#pragma once

#include <QByteArray>
#include <QString>

// Notices changes of one file (the registry file the simulator's settings live in) at the cost of a
// system call that returns at once: on Linux an inotify watch of the file's folder, read without
// blocking; elsewhere, or while the folder does not exist, the file's status compared with the last one.
// An atomic replacement, an edit in place, a creation and a removal all count as changes.
class RegistryWatch
{
public:
    RegistryWatch() = default;
    ~RegistryWatch();
    RegistryWatch(const RegistryWatch &) = delete;
    RegistryWatch &operator=(const RegistryWatch &) = delete;

    // Starts watching the file (an empty path: nothing to watch, never changed).
    void watch(const QString &file);
    // True when the file may have changed since the last call or since watch().
    bool changed();

private:
    bool addWatch();
    bool statusChanged();
    void stopWatch();

    QByteArray m_file;
    QByteArray m_folder;
    QByteArray m_name;
    int m_fd = -1;
    int m_wd = -1;
    QByteArray m_status; // the file's status when it was last compared (fallback)
};
