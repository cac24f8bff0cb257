// What the benchmarks share: the figures they print (median, mean and 95th percentile of a set of samples),
// the process's memory, the simulated registrar's settings as a user writes them, and a driver as the
// module creates it, called through its dispatch.
#pragma once

#include "DriverDispatcher.h"
#include "Registry.h"
#include "SimulatorSettings.h"
#include "TarvikDevice.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace bench {

// A set of samples summed up: every benchmark prints the three side by side.
struct Figures
{
    double median = 0, mean = 0, p95 = 0;
    size_t count = 0;
};

inline Figures figures(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    Figures f;
    f.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    f.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(n);
    f.p95 = v[std::min(n - 1, (n * 95 + 99) / 100 - 1)];
    f.count = n;
    return f;
}

// "median 12.3, mean 14.0, p95 20.1 µs" (or the unit given).
inline QByteArray describe(const Figures &f, const char *unit = "µs", int decimals = 1)
{
    char text[160];
    std::snprintf(text, sizeof text, "median %.*f, mean %.*f, p95 %.*f %s", decimals, f.median, decimals,
                  f.mean, decimals, f.p95, unit);
    return text;
}

// The resident memory of this process, in MiB.
inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The machine's load average over the last minute, to print beside the figures.
inline double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

inline const char *synchronousName(int synchronous)
{
    return synchronous == 1 ? "NORMAL" : "FULL";
}

// The simulator's registry key, as a user or the panel writes it: its data directory and synchronous
// setting (1 NORMAL, 2 FULL).
inline bool writeSettings(const QString &dataDirectory, int synchronous)
{
    Registry reg(Registry::CurrentUser);
    const QString key = SimulatorSettings::keyPath();
    reg.setValue(key, QStringLiteral("DataDirectory"), RegistryValue::string(dataDirectory));
    reg.setValue(key, QStringLiteral("Synchronous"), RegistryValue::dwordValue(quint32(synchronous)));
    return reg.sync();
}

// A driver as the module creates it: settings from the registry, followed while it works.
struct SimulatorDriver
{
    TarvikDevice device;
    DriverDispatcher dispatcher{device};

    // The call's result; -1 when the dispatch refused it (the reason on stderr).
    int invoke(const QString &operation, QVariantList &args)
    {
        QVariant result;
        QString error;
        if (!dispatcher.invoke(operation, args, &result, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return -1;
        }
        return result.toInt();
    }
    int call(const QString &operation, QVariantList args = {}) { return invoke(operation, args); }
    bool start()
    {
        return call(QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)}) == 0 &&
               call(QStringLiteral("InitDevice")) == 0;
    }
    // A sale position, different for each n.
    static QVariantList itemArguments(int n)
    {
        return {qint32(1000), qint32(100 + n), QStringLiteral("Товар %1").arg(n), qint32(n % 3)};
    }
    int item(int n) { return call(QStringLiteral("Item"), itemArguments(n)); }
    bool startReceipt()
    {
        return call(QStringLiteral("StartDocument"),
                    {qint32(1), qint32(1), QStringLiteral("1"), QStringLiteral("Кассир2")}) == 0;
    }
};

} // namespace bench
