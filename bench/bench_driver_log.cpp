// The cost of the driver's logs to a sale position: Items on the simulated registrar with both logs on (the
// low-level and the high-level one, as drvtest starts the driver) against the same Items with the logs off,
// in one process, in alternating rounds on the same open receipt, so both meet the disk and the machine in
// the same state. Medians, means and 95th percentiles of each, and their ratio; with the faster synchronous
// setting (NORMAL), where the module's own costs are not hidden behind the disk's sync, and with the safe
// one (FULL, the default).
//
// Run from the build directory (a Release build): bench/bench_driver_log [rounds [positions a round]]
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace bench;

namespace {

bool ok(int result, const char *what)
{
    if (result != 0)
        std::fprintf(stderr, "%s: result %d\n", what, result);
    return result == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int perRound = argc > 2 ? std::max(10, std::atoi(argv[2])) : 100;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    std::printf(
        "Item with the driver's two logs on against off: %d rounds of %d positions each, alternating; "
        "load average %.2f\n\n",
        rounds, perRound, loadAverage());
    bool within = true;
    for (int synchronous : {1, 2}) {
        QTemporaryDir data;
        if (!writeSettings(data.path() + QStringLiteral("/device"), synchronous))
            return 1;
        SimulatorDriver d;
        const QString low = data.path() + QStringLiteral("/low.log");
        const QString high = data.path() + QStringLiteral("/high.log");
        if (!ok(d.call(QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)}),
                "SetPassword") ||
            !ok(d.call(QStringLiteral("SetLogFile"), {qint32(1), low}), "SetLogFile 1") ||
            !ok(d.call(QStringLiteral("SetLogFile"), {qint32(2), high}), "SetLogFile 2") ||
            !ok(d.call(QStringLiteral("InitDevice")), "InitDevice") ||
            !ok(d.call(QStringLiteral("StartSession"), {QStringLiteral("Кассир"), qint32(1)}),
                "StartSession") ||
            !ok(d.call(QStringLiteral("StartDocument"),
                       {qint32(1), qint16(1), QStringLiteral("1"), QStringLiteral("Кассир")}),
                "StartDocument"))
            return 1;
        std::vector<double> samples[2]; // logs off, logs on
        int n = 0;
        for (int round = 0; round < 2 * rounds; ++round) {
            const int on = round % 2;
            d.call(QStringLiteral("SetLogOpt"), {qint32(1), qint32(on)});
            for (int i = 0; i < perRound; ++i, ++n) {
                QElapsedTimer t;
                t.start();
                const int r = d.call(QStringLiteral("Item"), {qint32(1000), qint32(100 + n % 50),
                                                              QStringLiteral("Товар %1").arg(n), qint32(0)});
                samples[on].push_back(double(t.nsecsElapsed()) / 1000.0);
                if (!ok(r, "Item"))
                    return 1;
            }
        }
        d.call(QStringLiteral("CancelDocument"));
        const Figures off = figures(samples[0]), on = figures(samples[1]);
        const double ratio = on.median / off.median;
        std::printf("synchronous=%s\n", synchronousName(synchronous));
        std::printf("  logs off: %s\n", describe(off).constData());
        std::printf("  logs on:  %s\n", describe(on).constData());
        std::printf("  ratio of medians %.2f, of means %.2f (%s); the logs hold %lld + %lld bytes\n\n", ratio,
                    on.mean / off.mean, ratio <= 1.1 ? "within 1.1" : "above 1.1", QFileInfo(low).size(),
                    QFileInfo(high).size());
        if (synchronous == 1)
            within = ratio <= 1.1;
    }
    std::printf("verdict: %s\n", within ? "the logs add at most a tenth to an Item"
                                        : "the logs add more than a tenth to an Item");
    return 0;
}
