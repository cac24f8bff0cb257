#pragma once

#include <QString>

// The log files shown when a stored log file name has the wrong type.
//
// On Windows they are the driver's traditional files in the root of drive C ("C:\hl_tarvik.log").
// Elsewhere the same file names live in the user's state folder: $XDG_STATE_HOME when it is an absolute
// path, otherwise ~/.local/state (the rule the start window of drvtest uses for its log defaults).
namespace LogFileFallbacks {

QString highLevel();
QString lowLevel();
QString pathFor(const QString &fileName);

} // namespace LogFileFallbacks
