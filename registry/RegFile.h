#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QLockFile;

// The file behind one registry root, on systems without a native registry.
//
// Only a regular file, or a link to one, is read or written: a pipe, a device, a folder or a link to
// nothing at the file's place is refused without being opened, so no program hangs on it or replaces
// it. A link is written through (its target changes, the link stays). Writes are atomic (a new file
// renamed over the old one), owner-only (0600, or the existing file's mode with the group's and others'
// bits taken away) and serialised across processes by a lock file beside the file; folders made for it
// are owner-only (0700).
class RegFile
{
public:
    explicit RegFile(const QString &path);
    ~RegFile();
    RegFile(const RegFile &) = delete;
    RegFile &operator=(const RegFile &) = delete;

    enum State { Missing, Read, Failed };
    // Reads the whole file. Failed comes with `reason`, in the user's language.
    State read(QByteArray &data, QString &reason);

    // Makes the file's folder when it is missing and takes the lock, waiting for another writer.
    bool lock(QString &reason);
    void unlock();

    // Replaces the file read last (or creates it) with `data`.
    bool write(const QByteArray &data, QString &reason);

private:
    bool makeFolder(QString &reason) const;

    QString m_path;
    QString m_target; // the regular file read, links resolved; empty when there was none
    unsigned m_mode = 0600;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    std::unique_ptr<QLockFile> m_lock;
};
