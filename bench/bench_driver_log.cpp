// The cost of the driver's logs to a sale position: Items on the simulated registrar with both logs on (the
// low-level and the high-level one, as drvtest starts the driver) against the same Items with the logs off,
// in one process, in alternating rounds on the same open receipt, so both meet the disk and the machine in
// the same state. Medians, means and 95th percentiles of each, and their ratio; with the faster synchronous
// setting (NORMAL), where the module's own costs are not hidden behind the disk's sync, and with the safe
// one (FULL, the default).
//
// Run from the build directory (a Release build): bench/bench_driver_log [rounds [positions a round]]
#include "DriverDispatcher.h"
#include "Registry.h"
#include "TarvikDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

struct Figures
{
    double median = 0, mean = 0, p95 = 0;
};

Figures figures(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()),
            v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

bool writeSettings(const QString &dataDirectory, int synchronous)
{
    Registry reg(Registry::CurrentUser);
    const QString key = SimulatorSettings::keyPath();
    reg.setValue(key, QStringLiteral("DataDirectory"), RegistryValue::string(dataDirectory));
    reg.setValue(key, QStringLiteral("Synchronous"), RegistryValue::dwordValue(quint32(synchronous)));
    return reg.sync();
}

struct Driver
{
    TarvikDevice device;
    DriverDispatcher dispatcher{device};

    int call(const QString &operation, QVariantList args = {})
    {
        QVariant result;
        QString error;
        if (!dispatcher.invoke(operation, args, &result, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return -1;
        }
        return result.toInt();
    }
};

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
        "Item with the driver's two logs on against off: %d rounds of %d positions each, alternating\n\n",
        rounds, perRound);
    bool within = true;
    for (int synchronous : {1, 2}) {
        QTemporaryDir data;
        if (!writeSettings(data.path() + QStringLiteral("/device"), synchronous))
            return 1;
        Driver d;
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
        std::printf("synchronous=%s\n", synchronous == 1 ? "NORMAL" : "FULL");
        std::printf("  logs off: median %.1f µs, mean %.1f µs, p95 %.1f µs\n", off.median, off.mean, off.p95);
        std::printf("  logs on:  median %.1f µs, mean %.1f µs, p95 %.1f µs\n", on.median, on.mean, on.p95);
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
