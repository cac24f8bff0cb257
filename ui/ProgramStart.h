#pragma once

#include <QString>
#include <optional>

class QCoreApplication;

// What every program of the toolkit does first.
namespace ProgramStart {

// Reads the command line before any window exists: "--help" and "--version" print their answer and give
// exit status 0; an unknown option prints a message and gives 2; otherwise nothing (go on). Qt's own
// options (-platform, -style, ...) are left to Qt.
std::optional<int> handleCommandLine(int argc, char **argv, const QString &program, const QString &summary);

// Installs Qt's own Russian translations (standard dialogs, message-box buttons, context menus), so they
// speak the windows' language. False when the distribution's Qt translations are not installed.
bool installTranslations(QCoreApplication &app);

// The project's version.
QString version();

} // namespace ProgramStart
