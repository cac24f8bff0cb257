/*
 * Starts drvsettings. When ProgramStart answers the command line on its own, its exit code ends
 * the program before any QApplication is made. Otherwise the settings window is shown and the
 * event loop runs until it closes.
 */
#include "DSMain.h"
#include "FirstShow.h"
#include "ProgramStart.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto exitCode = ProgramStart::handleCommandLine(
            argc, argv, QStringLiteral("drvsettings"),
            QStringLiteral("Настройки драйвера фискального регистратора Тарвик: где установлен драйвер и "
                           "настройки его журналов.")))
        return *exitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drvsettings"));
    QApplication::setApplicationVersion(ProgramStart::version());
    ProgramStart::installTranslations(app);
    TDSMainForm form;
    showThenLoad(&form);
    return app.exec();
}
