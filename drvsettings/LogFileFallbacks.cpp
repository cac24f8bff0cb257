/*
 * Builds the fallback log paths: on Windows in the root of drive C, elsewhere in the user's state
 * folder, joined with the given file name.
 */
#include "LogFileFallbacks.h"

#include <QDir>

namespace LogFileFallbacks {

QString pathFor(const QString &fileName)
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\") + fileName;
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME falls back to ~/.local/state.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QDir(QDir::cleanPath(state)).filePath(fileName);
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

} // namespace LogFileFallbacks
