#include "ProgramStart.h"
#include "SimulatorPanel.h"
#include "WindowPlacement.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto exitCode = ProgramStart::handleCommandLine(
            argc, argv, QStringLiteral("tarvik-simulator-panel"),
            QStringLiteral("Панель имитатора фискального регистратора Тарвик: лента, неисправности, модель, "
                           "часы и память устройства. Работает рядом с drvtest.")))
        return *exitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik-simulator-panel"));
    QApplication::setApplicationVersion(ProgramStart::version());
    ProgramStart::installTranslations(app);
    SimulatorPanel panel;
    WindowPlacement::centreOnScreen(&panel);
    panel.show();
    return app.exec();
}
