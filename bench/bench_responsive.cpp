// A real device's time and drvtest's windows: the simulated registrar with "Timing" on, driven through
// the driver's own thread as drvtest drives it. Measures, in one run:
//   - the longest stall of the event loop while drvtest's reports window prints a Z report (the window
//     opened from the main window, as a user opens it), and while the main window's "Закрытие смены"
//     takes one, with the status each window shows after it;
//   - what a Z report and a sale position take through the driver (as tarvik-call's "ms" shows them);
//   - the driver thread's own cost per call: the same call made directly and through the thread, side by
//     side (a call the driver answers by itself, so the device's time does not hide it).
// Goals: the longest stall under 50 ms; the thread's cost under 20 µs a call.
//
// Run from the build directory (it makes its own folders): bench/bench_responsive

#include "DriverThread.h"
#include "FormReports.h"
#include "MainForm.h"
#include "ModuleDriver.h"
#include "Registry.h"
#include "ThreadedDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kProgId = u"QRM.Tarvik402TK.1"_s;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Nanoseconds a call of GetErrorComment takes on `driver`, median of `rounds` rounds of `calls` calls.
double callNanoseconds(Driver &driver, int rounds, int calls)
{
    std::vector<double> perCall;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i)
            driver.value(u"GetErrorComment"_s, qint32(0));
        perCall.push_back(double(t.nsecsElapsed()) / calls);
    }
    return median(perCall);
}

int initialise(Driver &d)
{
    d.call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    d.call(u"SetStartupOpt"_s, qint32(1), qint32(1));
    d.call(u"SetStartupOpt"_s, qint32(101), qint32(1));
    return d.call(u"InitDevice"_s);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + u'/' + QString::fromLatin1(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        Registry reg(Registry::CurrentUser);
        const QString key = u"Software\\QRM\\Tarvik Simulator"_s;
        reg.setValue(key, u"Timing"_s, RegistryValue::dwordValue(1));
        reg.setValue(key, u"Synchronous"_s, RegistryValue::dwordValue(1));
        if (!reg.sync()) {
            std::fprintf(stderr, "cannot write the simulator's settings: %s\n",
                         qPrintable(reg.errorString()));
            return 1;
        }
    }
    const QString module = QStringLiteral(TARVIK_SIMULATOR_MODULE);
    std::printf("simulated registrar with \"Timing\"=1, 9600 baud, %s\n\n", qPrintable(module));

    // The driver thread's cost per call, side by side with a direct call.
    double directNs = 0;
    double threadedNs = 0;
    {
        ModuleDriver direct(module, kProgId);
        auto threaded = DriverThread::start([&] { return std::make_shared<ModuleDriver>(module, kProgId); });
        callNanoseconds(direct, 3, 2000); // warm up both
        callNanoseconds(*threaded, 3, 2000);
        std::vector<double> d, t;
        for (int round = 0; round < 5; ++round) {
            d.push_back(callNanoseconds(direct, 5, 4000));
            t.push_back(callNanoseconds(*threaded, 5, 4000));
        }
        directNs = median(d);
        threadedNs = median(t);
    }

    auto driver = DriverThread::start([&] { return std::make_shared<ModuleDriver>(module, kProgId); });
    if (const int r = initialise(*driver); r != 0) {
        std::fprintf(stderr, "InitDevice: %d\n", r);
        return 1;
    }
    // Closing the shift takes the Z report too (option 27).
    driver->call(u"SetDeviceOpt"_s, qint32(27), qint32(1));
    driver->call(u"StartSession"_s, u"Кассир1"_s, qint32(1));
    // A receipt, so the day has something to report; its position timed as tarvik-call times it.
    double positionMs = 0;
    const int positionId = driver->addObserver([&positionMs](const DriverCall &c) {
        if (c.operation == u"Item"_s)
            positionMs = double(c.nanoseconds) / 1e6;
    });
    const auto sell = [&] {
        driver->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s);
        driver->call(u"Item"_s, qint32(1000), qint32(5000), u"Хлеб"_s, qint32(0));
        driver->call(u"Tender2"_s, 10000.0, qint32(8), QString(), QString());
        if (driver->deviceInfo(102).toInt() != 0)
            driver->call(u"EndDocument"_s);
    };
    sell();
    driver->removeObserver(positionId);

    double zReportMs = 0;
    const int reportId = driver->addObserver([&zReportMs](const DriverCall &c) {
        if (c.operation == u"PrintReport"_s || c.operation == u"EndSession"_s)
            zReportMs = double(c.nanoseconds) / 1e6;
    });
    // The event loop's longest stall while `command` runs, from the event loop.
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    int ticks = 0;
    bool measuring = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (measuring) {
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
            ++ticks;
        }
        sinceTick.restart();
    });
    ticker.start();
    const auto measured = [&](const std::function<void()> &command) {
        longestGapNs = 0;
        ticks = 0;
        sinceTick.restart();
        measuring = true;
        command();
        measuring = false;
    };

    // drvtest's main window, and its reports window opened from it; the Z report clicked there.
    MainForm main(driver, false);
    main.show();
    QString reportsStatus;
    QTimer::singleShot(50, [&] {
        auto *reports = qobject_cast<FormReports *>(QApplication::activeModalWidget());
        if (!reports)
            return;
        measured([&] { reports->findChild<QPushButton *>(u"CmdZ1Report"_s)->click(); });
        reportsStatus = reports->findChild<QLineEdit *>(u"StatusText"_s)->text();
        reports->reject();
    });
    main.findChild<QPushButton *>(u"CmdReports"_s)->click();
    const double reportsZMs = zReportMs;
    const qint64 reportsGapNs = longestGapNs;
    const int reportsTicks = ticks;

    // Another receipt, then the main window's own "Закрытие смены", which takes the Z report.
    sell();
    QString mainStatus;
    QTimer::singleShot(20, [&] {
        measured([&] { main.findChild<QPushButton *>(u"CmdCloseSession"_s)->click(); });
        mainStatus = main.findChild<QLineEdit *>(u"StatusText"_s)->text();
        QCoreApplication::exit();
    });
    QCoreApplication::exec();
    driver->removeObserver(reportId);
    main.close();

    std::printf("Z report in drvtest's reports window (opened from the main window):\n");
    std::printf("  the report's call               %9.1f ms\n", reportsZMs);
    std::printf("  event loop turns meanwhile      %9d\n", reportsTicks);
    std::printf("  longest stall of the event loop %9.1f ms   (goal: under 50 ms)\n",
                double(reportsGapNs) / 1e6);
    std::printf("  status line afterwards          %s\n\n", qPrintable(reportsStatus));
    std::printf("Z report of the main window's \"Закрытие смены\":\n");
    std::printf("  the closing's call              %9.1f ms\n", zReportMs);
    std::printf("  event loop turns meanwhile      %9d\n", ticks);
    std::printf("  longest stall of the event loop %9.1f ms   (goal: under 50 ms)\n",
                double(longestGapNs) / 1e6);
    std::printf("  status line afterwards          %s\n\n", qPrintable(mainStatus));
    std::printf("a sale position through the driver %8.1f ms\n\n", positionMs);
    std::printf("a call the driver answers by itself (GetErrorComment), median per call:\n");
    std::printf("  direct                          %9.2f µs\n", directNs / 1000);
    std::printf("  through the driver's thread     %9.2f µs\n", threadedNs / 1000);
    std::printf("  the thread's cost               %9.2f µs   (goal: under 20 µs)\n",
                (threadedNs - directNs) / 1000);
    const bool ok = reportsGapNs < 50'000'000 && longestGapNs < 50'000'000 &&
                    threadedNs - directNs < 20'000 && reportsStatus == u"Статус: Нет ошибок"_s &&
                    mainStatus == u"Статус: Нет ошибок"_s && reportsZMs > 1000 && zReportMs > 1000;
    std::printf("\n%s\n", ok ? "goals met" : "GOALS NOT MET");
    return ok ? 0 : 2;
}
