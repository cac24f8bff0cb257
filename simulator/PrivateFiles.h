#pragma once

#include <QFile>
#include <QString>

// Files that may hold secrets (the device's memory with card numbers and authorisation codes, the
// driver's logs) are created for their owner only: files 0600, folders 0700.
namespace PrivateFiles {

inline constexpr QFile::Permissions FilePermissions = QFile::ReadOwner | QFile::WriteOwner;
inline constexpr QFile::Permissions FolderPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates the folder and any missing folder above it, each owner-only; true when it exists afterwards.
bool makeFolder(const QString &path);
// Opens the file, creating it owner-only when it does not exist.
bool open(QFile &file, QIODevice::OpenMode mode);

} // namespace PrivateFiles
