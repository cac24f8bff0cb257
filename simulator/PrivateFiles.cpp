#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace PrivateFiles {

bool makeFolder(const QString &path)
{
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo(folder).exists()) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &f : std::as_const(missing)) {
        if (!QDir().mkdir(f, FolderPermissions) && !QFileInfo(f).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

bool open(QFile &file, QIODevice::OpenMode mode)
{
    return file.open(mode, FilePermissions);
}

} // namespace PrivateFiles
