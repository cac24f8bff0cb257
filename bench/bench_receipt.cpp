// The simulated registrar's storage costs, measured with the module's own calls in one run:
//  1. the cost of a sale position (Item) in a receipt of 1,000 positions, by hundreds of positions
//     already in the receipt: medians per hundred, so the WAL checkpoints SQLite runs every few hundred
//     positions (a few milliseconds each) are reported on their own and do not make a flat cost look
//     like a growing one;
//  2. the same SQLite writes done bare (prepared statements on the same tables, same settings): the
//     floor an Item cannot go below, and the ratio of Item to it;
//  3. both with the safe synchronous setting (FULL, the default) and the faster one (NORMAL);
//  4. InitDevice after a clean end and after an unclean one, by the number of receipts the device holds.
//
// Run from the build directory: bench/bench_receipt [positions [rounds [largest history]]]
#include "DriverDispatcher.h"
#include "Registry.h"
#include "TarvikDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char *settingName(int synchronous)
{
    return synchronous == 1 ? "NORMAL" : "FULL";
}

// The simulator's registry key, as a user or the panel writes it.
bool writeSettings(const QString &dataDirectory, int synchronous)
{
    Registry reg(Registry::CurrentUser);
    const QString key = SimulatorSettings::keyPath();
    reg.setValue(key, QStringLiteral("DataDirectory"), RegistryValue::string(dataDirectory));
    reg.setValue(key, QStringLiteral("Synchronous"), RegistryValue::dwordValue(quint32(synchronous)));
    return reg.sync();
}

// A driver as the module creates it: settings from the registry, followed while it works.
struct Driver
{
    TarvikDevice device;
    DriverDispatcher dispatcher{device};

    int call(const QString &operation, QVariantList args = {}) { return invoke(operation, args); }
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
    bool start()
    {
        return call(QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)}) == 0 &&
               call(QStringLiteral("InitDevice")) == 0;
    }
    static QVariantList itemArguments(int n)
    {
        return {qint32(1000), qint32(100 + n), QStringLiteral("Товар %1").arg(n), qint32(n % 3)};
    }
    int item(int n) { return call(QStringLiteral("Item"), itemArguments(n)); }
};

struct ItemRun
{
    std::vector<std::vector<double>> samples; // per position, one per round (microseconds)
    std::vector<int> changes;                 // rows each position wrote (from the first round)
};

// One round: positions in one receipt, each timed alone.
bool measureItems(int positions, int synchronous, ItemRun *run)
{
    const bool first = run->samples.empty();
    if (first)
        run->samples.assign(size_t(positions), {});
    {
        QTemporaryDir dir;
        if (!writeSettings(dir.path(), synchronous))
            return false;
        Driver d;
        if (!d.start() ||
            d.call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)}) != 0 ||
            d.call(QStringLiteral("StartDocument"),
                   {qint32(1), qint32(1), QStringLiteral("1"), QStringLiteral("Кассир2")}) != 0) {
            std::fprintf(stderr, "the simulated registrar did not start\n");
            return false;
        }
        QElapsedTimer timer;
        const QString item = QStringLiteral("Item");
        for (int n = 0; n < positions; ++n) {
            QVariantList args = Driver::itemArguments(n); // the caller's work, not the module's
            const qint64 before = d.device.store().totalChanges();
            timer.start();
            const int r = d.invoke(item, args);
            const qint64 ns = timer.nsecsElapsed();
            if (r != 0) {
                std::fprintf(stderr, "position %d refused: %d\n", n, r);
                return false;
            }
            run->samples[size_t(n)].push_back(double(ns) / 1000.0);
            if (first)
                run->changes.push_back(int(d.device.store().totalChanges() - before));
        }
        d.call(QStringLiteral("CancelDocument"));
        d.call(QStringLiteral("DeinitDevice"));
    }
    return true;
}

// The floor: the rows an Item writes (its line, what it prints, as the document's text and on the tape,
// and the values it changes), written bare in one transaction per position, on a database with the
// device's own tables and settings.
bool measureFloor(const std::vector<int> &changes, int synchronous, std::vector<double> *samples)
{
    {
        QTemporaryDir dir;
        {
            DeviceStore schema;
            if (schema.open(dir.path()) != DeviceStore::Opened)
                return false;
        }
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QDir(dir.path()).filePath(QStringLiteral("device.sqlite")).toUtf8().constData(),
                            &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, synchronous == 1 ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt *begin = nullptr, *commit = nullptr, *line = nullptr, *print = nullptr, *tape = nullptr,
                     *value = nullptr;
        sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO doc_lines(op, qty, price, amount, name, tax, section, target) "
                           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                           -1, &line, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO doc_print(line) VALUES(?1)", -1, &print, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO tape_lines(at, text) VALUES(?1, ?2)", -1, &tape, nullptr);
        sqlite3_prepare_v2(
            db,
            "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            -1, &value, nullptr);
        const auto step = [](sqlite3_stmt *st) {
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            return rc == SQLITE_DONE;
        };
        QElapsedTimer timer;
        bool ok = true;
        for (size_t n = 0; n < changes.size() && ok; ++n) {
            const QByteArray name = QStringLiteral("Товар %1").arg(n).toUtf8();
            const QByteArray printed =
                QStringLiteral("Товар %1                              1.00_А").arg(n).left(48).toUtf8();
            timer.start();
            ok = step(begin);
            sqlite3_bind_int64(line, 1, 1);
            sqlite3_bind_int64(line, 2, 1000);
            sqlite3_bind_int64(line, 3, 100 + qint64(n));
            sqlite3_bind_int64(line, 4, 100 + qint64(n));
            sqlite3_bind_text(line, 5, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(line, 6, qint64(n % 3));
            sqlite3_bind_int64(line, 7, 1);
            sqlite3_bind_int64(line, 8, 0);
            ok = ok && step(line);
            sqlite3_bind_text(print, 1, printed.constData(), int(printed.size()), SQLITE_TRANSIENT);
            ok = ok && step(print);
            sqlite3_bind_int64(tape, 1, qint64(n) * (printed.size() + 1));
            sqlite3_bind_text(tape, 2, printed.constData(), int(printed.size()), SQLITE_TRANSIENT);
            ok = ok && step(tape);
            for (int k = 0; k < changes[n] - 3 && ok; ++k) {
                const QByteArray key = "doc.value." + QByteArray::number(k);
                const QByteArray text = QByteArray::number(qint64(n) * 1000 + k);
                sqlite3_bind_text(value, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(value, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                ok = step(value);
            }
            ok = ok && step(commit);
            samples->push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
        for (sqlite3_stmt *st : {begin, commit, line, print, tape, value})
            sqlite3_finalize(st);
        sqlite3_close(db);
        if (!ok)
            return false;
    }
    return true;
}

struct ItemSummary
{
    double median = 0;
    double firstHundred = 0;
    double lastHundred = 0;
    int checkpoints = 0;       // positions far slower than the rest
    double checkpointCost = 0; // their mean (microseconds)
    double changesPerItem = 0;
};

ItemSummary summarise(const ItemRun &run, int bucket, bool print)
{
    ItemSummary s;
    std::vector<double> all;
    for (const auto &p : run.samples)
        all.insert(all.end(), p.begin(), p.end());
    s.median = median(all);
    // A checkpoint: a position that took more than five times the median and at least half a millisecond.
    const double spike = std::max(5 * s.median, 500.0);
    double spikeSum = 0;
    for (double v : all)
        if (v > spike) {
            ++s.checkpoints;
            spikeSum += v;
        }
    s.checkpointCost = s.checkpoints ? spikeSum / s.checkpoints : 0;
    const size_t buckets = run.samples.size() / size_t(bucket);
    if (print)
        std::printf("  positions already in the receipt   median µs per position\n");
    for (size_t b = 0; b < buckets; ++b) {
        std::vector<double> in;
        for (size_t n = b * size_t(bucket); n < (b + 1) * size_t(bucket); ++n)
            in.insert(in.end(), run.samples[n].begin(), run.samples[n].end());
        const double m = median(in);
        if (b == 0)
            s.firstHundred = m;
        s.lastHundred = m;
        if (print)
            std::printf("  %5zu..%-5zu                         %10.1f\n", b * size_t(bucket),
                        (b + 1) * size_t(bucket) - 1, m);
    }
    double changes = 0;
    for (int c : run.changes)
        changes += c;
    s.changesPerItem = run.changes.empty() ? 0 : changes / double(run.changes.size());
    return s;
}

// A device holding `receipts` sale receipts (a shift with a Z report every 100), written with the fast
// setting.
bool buildHistory(const QString &dir, int receipts)
{
    if (!writeSettings(dir, 1))
        return false;
    Driver d;
    if (!d.start())
        return false;
    for (int r = 0; r < receipts; ++r) {
        if (r % 100 == 0 &&
            d.call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)}) != 0)
            return false;
        if (d.call(QStringLiteral("StartDocument"),
                   {qint32(1), qint32(1), QStringLiteral("1"), QStringLiteral("Кассир2")}) != 0 ||
            d.item(r) != 0 ||
            d.call(QStringLiteral("Tender2"), {double(d.call(QStringLiteral("GetDocInfo"), {qint32(4)})),
                                               qint32(8), QString(), QString()}) != 0 ||
            d.call(QStringLiteral("EndDocument")) != 0)
            return false;
        if (r % 100 == 99 && (d.call(QStringLiteral("PrintReport"), {qint32(3)}) != 0 ||
                              d.call(QStringLiteral("EndSession")) != 0))
            return false;
    }
    return d.call(QStringLiteral("DeinitDevice")) == 0;
}

// Median InitDevice time (microseconds) with the default setting, after a clean end or after a
// program that held the device ended without closing it (a lock file of a process that is gone).
double measureInit(const QString &dir, bool unclean, int reps)
{
    if (!writeSettings(dir, 2))
        return -1;
    std::vector<double> samples;
    for (int i = 0; i < reps; ++i) {
        if (unclean) {
            QFile lock(dir + QStringLiteral("/device.lock"));
            if (!lock.open(QIODevice::WriteOnly))
                return -1;
            lock.write("2147483646\nbench_receipt\n\n"); // a process that does not run
        }
        Driver d;
        d.call(QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)});
        QElapsedTimer timer;
        timer.start();
        const int r = d.call(QStringLiteral("InitDevice"));
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (r != 0 || d.device.store().checkedAtOpen() != unclean) {
            std::fprintf(stderr, "InitDevice: %d\n", r);
            return -1;
        }
        d.call(QStringLiteral("DeinitDevice"));
    }
    return median(samples);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int positions = argc > 1 ? std::max(100, std::atoi(argv[1])) / 100 * 100 : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int largest = argc > 3 ? std::max(1000, std::atoi(argv[3])) : 5000;
    QTemporaryDir config; // the registry this run writes
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    std::printf("Item: %d positions in one receipt, %d rounds, through the module's dispatch\n\n", positions,
                rounds);
    double itemMedian[3] = {0, 0, 0};
    bool flat = true, nearFloor = true;
    for (int synchronous : {2, 1}) {
        // Rounds of Items and of the floor alternate, so both meet the same load of the machine.
        ItemRun run;
        std::vector<double> floorSamples;
        for (int round = 0; round < rounds; ++round) {
            if (!measureItems(positions, synchronous, &run) ||
                !measureFloor(run.changes, synchronous, &floorSamples)) {
                std::fprintf(stderr, "the measurement failed\n");
                return 1;
            }
        }
        std::printf("synchronous=%s\n", settingName(synchronous));
        const ItemSummary s = summarise(run, 100, true);
        const double floor = median(floorSamples);
        const double growth = s.lastHundred / s.firstHundred;
        const double ratio = s.median / floor;
        itemMedian[synchronous] = s.median;
        std::printf("  last hundred / first hundred: %.2f (%s)\n", growth,
                    growth < 1.5 ? "constant cost" : "the cost grows with the receipt");
        std::printf("  WAL checkpoints (positions over 5x the median): %d, %.0f µs each on average\n",
                    s.checkpoints, s.checkpointCost);
        std::printf("  Item median %.1f µs; the same %.1f row writes done bare: %.1f µs; ratio %.2f (%s)\n\n",
                    s.median, s.changesPerItem, floor, ratio,
                    ratio <= 1.5 ? "within 1.5 of the floor" : "above 1.5 times the floor");
        if (synchronous == 1) { // the module's own cost; with FULL the disk's sync dominates both
            flat = growth < 1.5;
            nearFloor = ratio <= 1.5;
        }
    }
    std::printf("power-loss safety: FULL costs %.1f µs per Item more than NORMAL (%.1f against %.1f µs)\n\n",
                itemMedian[2] - itemMedian[1], itemMedian[2], itemMedian[1]);

    std::printf("InitDevice by history (synchronous=FULL, median of 15)\n");
    std::printf("  receipts held   clean end µs   unclean end µs (quick check)\n");
    double cleanFirst = 0, cleanLast = 0;
    for (int receipts : {0, largest / 5, largest}) {
        QTemporaryDir dir;
        if (!buildHistory(dir.path(), receipts)) {
            std::fprintf(stderr, "could not build a history of %d receipts\n", receipts);
            return 1;
        }
        const double clean = measureInit(dir.path(), false, 15);
        const double unclean = measureInit(dir.path(), true, 15);
        if (clean < 0 || unclean < 0)
            return 1;
        if (receipts == 0)
            cleanFirst = clean;
        cleanLast = clean;
        std::printf("  %13d   %12.0f   %14.0f\n", receipts, clean, unclean);
    }
    const double initGrowth = cleanLast / cleanFirst;
    std::printf("  clean InitDevice, largest / empty: %.2f (%s)\n\n", initGrowth,
                initGrowth < 1.5 ? "independent of the history" : "grows with the history");
    std::printf("verdict (synchronous=NORMAL for Item): Item %s, %s; InitDevice %s\n",
                flat ? "flat" : "GROWS", nearFloor ? "within 1.5 of the floor" : "ABOVE 1.5 of the floor",
                initGrowth < 1.5 ? "independent of history" : "GROWS with history");
    return 0;
}
