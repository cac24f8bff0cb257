/*
 * Works out where the default log files go: on Windows a root folder joined to the file name,
 * elsewhere the XDG state folder, which ensureStateDirectory() creates on demand.
 */
#include "DefaultLogPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace DefaultLogPaths {

QString pathFor(const QString &fileName, [[maybe_unused]] const QString &windowsRoot)
{
#ifdef Q_OS_WIN
    return windowsRoot + fileName;
#else
    return QDir(stateDirectory()).filePath(fileName);
#endif
}

QString stateDirectory()
{
#ifdef Q_OS_WIN
    return QString();
#else
    // A relative $XDG_STATE_HOME is invalid and must be ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return QDir::cleanPath(state);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/state"));
#endif
}

bool ensureStateDirectory()
{
#ifdef Q_OS_WIN
    return true;
#else
    const QString dir = stateDirectory();
    // An existing folder counts as success without any attempt to create it; mkpath also makes
    // missing parent folders.
    return QFileInfo(dir).isDir() || QDir().mkpath(dir);
#endif
}

QString highLevel()
{
    return pathFor(QStringLiteral("hl_tarvik.log"));
}

QString lowLevel()
{
    return pathFor(QStringLiteral("ll_tarvik.log"));
}

} // namespace DefaultLogPaths
