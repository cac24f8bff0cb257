#pragma once

#include <QString>

// Default paths of the driver's log files: offered by the start window of drvtest, and shown by
// drvsettings when a stored log file name is unusable.
//
// On Windows they are the driver's traditional files in the root of drive C. Elsewhere the same file
// names go to the user's state folder ($XDG_STATE_HOME, by default ~/.local/state), so that logging
// works out of the box.
namespace DefaultLogPaths {

QString highLevel(); // "c:\hl_tarvik.log" on Windows
QString lowLevel();  // "c:\ll_tarvik.log" on Windows

// A log file of that name where the defaults live; on Windows in `windowsRoot` ("c:\\", "C:\\").
QString pathFor(const QString &fileName, const QString &windowsRoot = QStringLiteral("c:\\"));

// The folder the defaults live in outside Windows: $XDG_STATE_HOME when it is an absolute path,
// otherwise ~/.local/state. Empty on Windows.
QString stateDirectory();

// Creates stateDirectory() when it is missing (nothing on Windows). False when it cannot be created.
bool ensureStateDirectory();

} // namespace DefaultLogPaths
