/*
 * Starts the driver demonstration program: command-line handling may end it with an exit code
 * before any window exists; otherwise the application is prepared and the start window is shown.
 */
#include "DrvtestStart.h"
#include "ProgramStart.h"
#include "tarvik_driver.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (const auto exitCode = ProgramStart::handleCommandLine(
            argc, argv, QStringLiteral("drvtest"),
            QStringLiteral("Демонстрационная программа драйвера фискального регистратора Тарвик: все функции "
                           "регистратора через его драйвер (ProgID " TARVIK_PROGID ").")))
        return *exitCode;

    QApplication app(argc, argv);
    DrvtestStart::prepare(app);
    DrvtestStart::showStartWindow(DrvtestStart::createStartWindow());
    return app.exec();
}
