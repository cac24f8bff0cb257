#pragma once

#include <QFile>
#include <QString>

// Files that may hold secrets (the device's memory with card numbers and authorisation codes, the
// driver's logs) are created for their owner only: files 0600, folders 0700.
//
// The files of the device's data folder and the logs are opened without following a symbolic link and
// only when they are regular files: a link, a pipe or a device planted at a file's place is refused with
// a reason, never written through, so no other file is truncated or overwritten and no write blocks.
namespace PrivateFiles {

inline constexpr QFile::Permissions FilePermissions = QFile::ReadOwner | QFile::WriteOwner;
inline constexpr QFile::Permissions FolderPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates the folder and any missing folder above it, each owner-only; true when it exists afterwards.
bool makeFolder(const QString &path);

// Opens a regular file without following a link at its place: ReadOnly, WriteOnly or ReadWrite, with
// Append, NewOnly or Truncate (applied once the file is known to be a regular one); a missing file is created
// owner-only when the mode writes. False with the reason in `error` (the file not named). The file is
// opened on the descriptor: its fileName() is empty afterwards.
bool open(QFile &file, QIODevice::OpenMode mode, QString *error = nullptr);
// The same as a file descriptor (-1 on failure); `flags` are open(2)'s O_RDONLY, O_WRONLY or O_RDWR with
// O_CREAT, O_EXCL, O_APPEND or O_TRUNC.
int openDescriptor(const QString &path, int flags, QString *error);
// Whether something other than a regular file (a link, a pipe, a folder...) is at the path; `error` says
// what it is. A missing file is none.
bool isPlanted(const QString &path, QString *error);
// The system's text for an error number.
QString systemError(int error);

} // namespace PrivateFiles
