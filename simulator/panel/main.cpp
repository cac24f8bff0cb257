/*
 * Starts the simulator panel: the arguments are parsed first, and an export request is served by
 * an off-screen QGuiApplication with no window; otherwise a full QApplication is made,
 * ProgramStart sets its version and translations, and the panel window is placed and shown.
 */
#include "PanelCommandLine.h"
#include "ProgramStart.h"
#include "SimulatorPanel.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    PanelCommandLine::Request request;
    // A value from parse ends the program with that exit code, before any application object
    // exists.
    if (const auto exitCode = PanelCommandLine::parse(arguments, &request, stdout, stderr))
        return *exitCode;

    if (request.exporting) {
        // No window: the tape is drawn off screen, with or without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("tarvik-simulator-panel"));
        return PanelCommandLine::exportTape(request, stdout, stderr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik-simulator-panel"));
    QApplication::setApplicationVersion(ProgramStart::version());
    ProgramStart::installTranslations(app);
    SimulatorPanel panel;
    WindowPlacement::place(&panel);
    panel.show();
    return app.exec();
}
