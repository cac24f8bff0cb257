// The panel on a long paper tape: a tape of many days (200 MB unless told otherwise) made of a real day of
// the simulated registrar repeated, then the panel's window opened on it:
//  1. the time from creating the window to its first painted tape, and the process's peak memory then;
//  2. the time until the documents of the whole tape are listed (read in the background meanwhile), and
//     the peak memory then;
//  3. the same for the tape of one day, for comparison.
//
// Run from the build directory (a display, or QT_QPA_PLATFORM=offscreen):
//   bench/bench_tape_open [megabytes]
#include "Registry.h"
#include "SimulatorPanel.h"
#include "TapeFollower.h"
#include "TapePage.h"
#include "TarvikDevice.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Peak resident memory of the process so far, in MiB.
double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Current resident memory, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * 4096 / (1024.0 * 1024.0) : 0;
}

// A day on the device: shift, receipts, a cash-in, reports; its tape.
QByteArray day(const QString &directory)
{
    SimulatorSettings s;
    s.dataDirectory = directory;
    s.synchronous = 1;
    TarvikDevice d(s);
    d.driver().setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    d.driver().initDevice();
    d.configuration().setDeviceOpt(13, 1);
    d.shift().startSession(QStringLiteral("Иванов"), 1);
    for (int r = 1; r <= 20; ++r) {
        d.documents().startDocument(1, 1, QString(), QStringLiteral("Иванов"));
        for (int k = 1; k <= 3; ++k)
            d.positions().item(1000 * k, 1990 + 100 * r, QStringLiteral("Товар %1-%2").arg(r).arg(k), 1);
        d.payments().tender2(d.information().getDocInfo(4), 8, QString(), QString());
        d.documents().endDocument();
    }
    d.documents().startDocument(4, 1, QString(), QStringLiteral("Иванов"));
    d.payments().tender2(50000, 8, QString(), QString());
    d.documents().endDocument();
    d.reports().printReport(2);
    d.reports().printReport(3);
    d.driver().deinitDevice();
    QFile tape(directory + QStringLiteral("/tape.txt"));
    return tape.open(QIODevice::ReadOnly) ? tape.readAll() : QByteArray();
}

struct Opening
{
    double paintedMs = 0;
    double paintedPeak = 0;
    double paintedResident = 0;
    double listedMs = 0;
    double listedPeak = 0;
    double listedResident = 0;
    int documents = 0;
};

// Opens the panel on the data directory the registry names and waits for its tape and its list.
Opening open()
{
    Opening o;
    QElapsedTimer timer;
    timer.start();
    SimulatorPanel panel;
    QWidget *view = panel.findChild<QWidget *>(QStringLiteral("TapeView"));
    bool painted = false;
    struct PaintWatch : QObject
    {
        bool *painted;
        explicit PaintWatch(bool *p) : painted(p) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                *painted = true;
            return false;
        }
    } watch(&painted);
    view->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport"))->installEventFilter(&watch);
    panel.show();
    while (!painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    o.paintedMs = double(timer.nsecsElapsed()) / 1e6;
    o.paintedPeak = peakMiB();
    o.paintedResident = residentMiB();
    while (!panel.tapePage()->isRead())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    o.listedMs = double(timer.nsecsElapsed()) / 1e6;
    o.listedPeak = peakMiB();
    o.listedResident = residentMiB();
    o.documents = panel.tapePage()->documentModel()->rowCount();
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    const QString data = home.filePath(QStringLiteral("device"));
    const QByteArray oneDay = day(home.filePath(QStringLiteral("day")));
    if (oneDay.isEmpty()) {
        std::fprintf(stderr, "no tape was printed\n");
        return 1;
    }
    Registry reg(Registry::CurrentUser);
    reg.setValue(SimulatorSettings::keyPath(), QStringLiteral("DataDirectory"), RegistryValue::string(data));
    if (!reg.sync()) {
        std::fprintf(stderr, "%s\n", qPrintable(reg.errorString()));
        return 1;
    }

    std::printf("panel on a long tape; process memory before any window: %.0f MiB\n\n", residentMiB());
    const auto report = [](const char *what, qint64 bytes, const Opening &o) {
        std::printf("%s (%.2f MB):\n", what, double(bytes) / 1e6);
        std::printf(
            "  window painted with the tape's end: %8.0f ms, peak memory %6.0f MiB (resident %4.0f)\n",
            o.paintedMs, o.paintedPeak, o.paintedResident);
        std::printf("  all %7d documents listed:       %8.0f ms, peak memory %6.0f MiB (resident %4.0f)\n",
                    o.documents, o.listedMs, o.listedPeak, o.listedResident);
    };

    QDir().mkpath(data);
    {
        QFile tape(data + QStringLiteral("/tape.txt"));
        if (!tape.open(QIODevice::WriteOnly) || tape.write(oneDay) != oneDay.size())
            return 1;
    }
    report("one day", oneDay.size(), open());

    qint64 written = 0;
    {
        QFile tape(data + QStringLiteral("/tape.txt"));
        if (!tape.open(QIODevice::WriteOnly))
            return 1;
        while (written < megabytes * 1000 * 1000) {
            if (tape.write(oneDay) != oneDay.size())
                return 1;
            written += oneDay.size();
        }
    }
    report("the long tape", written, open());
    return 0;
}
