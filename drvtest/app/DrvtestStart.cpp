#include "DrvtestStart.h"

#include "CallJournal.h"
#include "DriverLoader.h"
#include "DriverRegistration.h"
#include "DriverThread.h"
#include "FirstShow.h"
#include "ProgramStart.h"
#include "StartForm.h"
#include "ThreadedDriver.h"
#include "tarvik_driver.h"

#include <QApplication>
#include <QCoreApplication>

#ifndef TARVIK_INSTALL_LIBDIR
#define TARVIK_INSTALL_LIBDIR "lib"
#endif

namespace DrvtestStart {

void prepare(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("drvtest"));
    QApplication::setApplicationVersion(ProgramStart::version());
    QApplication::setQuitOnLastWindowClosed(true);
    ProgramStart::installTranslations(app);

    // An installed toolkit works for a new user at once: with nothing registered under the ProgID, the
    // simulated registrar installed beside this program is registered for the user. Another module's
    // working registration is never replaced.
    const QString simulator = DriverRegistration::installedSimulator(QCoreApplication::applicationDirPath(),
                                                                     QStringLiteral(TARVIK_INSTALL_LIBDIR));
    if (!simulator.isEmpty())
        DriverRegistration::registerModule(QStringLiteral(TARVIK_PROGID), simulator, true);
}

StartForm *createStartWindow()
{
    const QString progId = QStringLiteral(TARVIK_PROGID);
    auto *start = new StartForm([progId]() -> std::shared_ptr<Driver> {
        // The driver object lives on a thread of its own, so no window waits for the registrar.
        std::shared_ptr<ThreadedDriver> driver =
            DriverThread::start([progId] { return DriverLoader::create(progId); });
        // Every call of the run, from the driver's creation on, goes to the call journal.
        CallJournal::program().attach(*driver);
        return driver;
    });
    start->setAttribute(Qt::WA_DeleteOnClose);
    return start;
}

void showStartWindow(StartForm *start)
{
    showThenLoadAfterPaint(start);
}

} // namespace DrvtestStart
