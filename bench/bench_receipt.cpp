// The simulated registrar's storage costs, measured with the module's own calls in one run:
//  1. a sale position (Item) in a receipt of 1,000 positions: everything each call costs (its commit and
//     any checkpoint of the write-ahead log it waits for included), by hundreds of positions already in
//     the receipt, and the share of the time spent in checkpoints;
//  2. the floor an Item cannot go below: the exact SQL statements the Items executed, recorded from the
//     device as it ran, replayed bare (prepared once, their values made before the timing starts) on a
//     copy of the device's database as it was before the first position, with the same checkpoints; the
//     ratio of Item to it;
//  3. both with the safe synchronous setting (FULL, the default) and the faster one (NORMAL), each
//     position of the floor replayed right after the Item's, so both meet the same load of the machine;
//  4. InitDevice after a clean end and after a program was killed (SIGKILL) in the middle of a receipt,
//     its write-ahead log recovered, by the number of receipts the device holds.
//
// Run from the build directory (a Release build):
//   bench/bench_receipt [positions [rounds [largest history [InitDevice repetitions]]]]
// The program runs itself with --work-until-killed DIR as the program that is killed.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <sqlite3.h>
#include <vector>

using namespace bench;

namespace {

// A statement as the device ran it: its text as prepared and the values bound to it.
struct Bound
{
    int index = 0;
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // text or blob
};

struct Statement
{
    QByteArray sql;
    std::vector<Bound> binds;
};

// Splits SQLite's expanded text of a statement back into the values bound to its parameters, by walking it
// beside the statement's own text: outside the parameters both are the same.
bool parseExpanded(const QByteArray &sql, const QByteArray &expanded, Statement *out)
{
    out->sql = sql;
    out->binds.clear();
    qsizetype i = 0, j = 0;
    int sequential = 0;
    while (i < sql.size()) {
        if (sql[i] != '?') {
            if (j >= expanded.size() || expanded[j] != sql[i])
                return false;
            ++i;
            ++j;
            continue;
        }
        ++i;
        int index = 0;
        while (i < sql.size() && sql[i] >= '0' && sql[i] <= '9')
            index = index * 10 + (sql[i++] - '0');
        Bound b;
        b.index = index ? index : ++sequential;
        if (expanded.mid(j, 4) == "NULL") {
            j += 4;
        } else if (j < expanded.size() && expanded[j] == '\'') {
            b.type = SQLITE_TEXT;
            ++j;
            for (;;) {
                if (j >= expanded.size())
                    return false;
                if (expanded[j] == '\'') {
                    if (j + 1 < expanded.size() && expanded[j + 1] == '\'') {
                        b.bytes += '\'';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                b.bytes += expanded[j++];
            }
        } else if (j + 1 < expanded.size() && (expanded[j] == 'x' || expanded[j] == 'X') &&
                   expanded[j + 1] == '\'') {
            b.type = SQLITE_BLOB;
            const qsizetype end = expanded.indexOf('\'', j + 2);
            if (end < 0)
                return false;
            b.bytes = QByteArray::fromHex(expanded.mid(j + 2, end - j - 2));
            j = end + 1;
        } else {
            qsizetype end = j;
            bool real = false;
            while (end < expanded.size() && std::strchr("+-0123456789.eE", expanded[end])) {
                real = real || std::strchr(".eE", expanded[end]);
                ++end;
            }
            if (end == j)
                return false;
            const QByteArray number = expanded.mid(j, end - j);
            if (real) {
                b.type = SQLITE_FLOAT;
                b.real = number.toDouble();
            } else {
                b.type = SQLITE_INTEGER;
                b.integer = number.toLongLong();
            }
            j = end;
        }
        out->binds.push_back(std::move(b));
    }
    return j == expanded.size();
}

// What the device did for each position: the statements it executed, and whether a checkpoint followed.
struct Recording
{
    std::vector<std::vector<Statement>> positions;
    QString startCopy; // the database before the first position
};

struct ItemRound
{
    std::vector<double> micros;    // per position
    std::vector<bool> checkpoints; // positions whose call checkpointed the write-ahead log
};

bool copyDatabase(const QString &from, const QString &to)
{
    for (const char *suffix : {"", "-wal"}) {
        const QString source = from + QStringLiteral("/device.sqlite") + QLatin1StringView(suffix);
        const QString target = to + QStringLiteral("/device.sqlite") + QLatin1StringView(suffix);
        QFile::remove(target);
        if (QFileInfo::exists(source) && !QFile::copy(source, target))
            return false;
    }
    return true;
}

// The floor: the recorded statements replayed bare on a copy of the device's database as it was before the
// first position, each position's statements timed together, with a passive checkpoint where the device
// checkpointed.
class Floor
{
public:
    Floor(const Recording &recording, int synchronous)
    {
        if (!copyDatabase(recording.startCopy, m_dir.path()) ||
            sqlite3_open_v2(QFile::encodeName(m_dir.path() + QStringLiteral("/device.sqlite")).constData(),
                            &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            m_ok = false;
            return;
        }
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, synchronous == 1 ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL",
                     nullptr, nullptr, nullptr);
        sqlite3_wal_autocheckpoint(m_db, 0); // as the device: checkpoints only where it made them
        // Each position's statements with their prepared statement beside them, made before the timing.
        for (const auto &position : recording.positions) {
            m_plan.emplace_back();
            for (const Statement &st : position) {
                sqlite3_stmt *&prepared = m_prepared[st.sql];
                if (!prepared &&
                    sqlite3_prepare_v2(m_db, st.sql.constData(), -1, &prepared, nullptr) != SQLITE_OK)
                    m_ok = false;
                m_plan.back().emplace_back(prepared, &st);
            }
        }
    }
    ~Floor()
    {
        for (sqlite3_stmt *st : std::as_const(m_prepared))
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    bool ok() const { return m_ok; }

    // Position n replayed: its time in µs, -1 when a statement failed.
    double replay(size_t n, bool checkpoint)
    {
        QElapsedTimer timer;
        timer.start();
        for (const auto &[st, s] : m_plan[n]) {
            for (const Bound &b : s->binds) {
                switch (b.type) {
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(st, b.index, b.integer);
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(st, b.index, b.real);
                    break;
                case SQLITE_TEXT:
                    sqlite3_bind_text(st, b.index, b.bytes.constData(), int(b.bytes.size()), SQLITE_STATIC);
                    break;
                case SQLITE_BLOB:
                    sqlite3_bind_blob(st, b.index, b.bytes.constData(), int(b.bytes.size()), SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_null(st, b.index);
                }
            }
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) {
                std::fprintf(stderr, "the replay failed at position %zu: %s\n", n, sqlite3_errmsg(m_db));
                return -1;
            }
        }
        if (checkpoint)
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return double(timer.nsecsElapsed()) / 1000.0;
    }

private:
    QTemporaryDir m_dir;
    sqlite3 *m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> m_prepared;
    std::vector<std::vector<std::pair<sqlite3_stmt *, const Statement *>>> m_plan;
    bool m_ok = true;
};

// One receipt of `positions` Items, each timed alone. With `recording`, untimed: the statements each
// Item executes are recorded, and the database before the first one copied.
bool runItems(int positions, int synchronous, ItemRound *round, Recording *recording, Floor *floor = nullptr,
              std::vector<double> *floorMicros = nullptr)
{
    QTemporaryDir dir;
    const QString device = dir.path() + QStringLiteral("/device");
    if (!writeSettings(device, synchronous))
        return false;
    SimulatorDriver d;
    if (!d.start() || d.call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)}) != 0 ||
        !d.startReceipt()) {
        std::fprintf(stderr, "the simulated registrar did not start\n");
        return false;
    }
    DeviceStore &store = d.device.store();
    std::vector<Statement> *current = nullptr;
    bool parsed = true;
    if (recording) {
        recording->positions.assign(size_t(positions), {});
        if (!QDir().mkpath(recording->startCopy) || !copyDatabase(device, recording->startCopy))
            return false;
        store.traceStatements([&](const char *sql, const char *expanded) {
            Statement s;
            if (!current)
                return;
            if (!parseExpanded(QByteArray(sql), QByteArray(expanded), &s)) {
                std::fprintf(stderr, "cannot read back the statement %s\n", expanded);
                parsed = false;
            }
            current->push_back(std::move(s));
        });
    }
    if (round) {
        round->micros.assign(size_t(positions), 0);
        round->checkpoints.assign(size_t(positions), false);
    }
    QElapsedTimer timer;
    const QString item = QStringLiteral("Item");
    for (int n = 0; n < positions; ++n) {
        QVariantList args = SimulatorDriver::itemArguments(n); // the caller's work, not the module's
        if (recording)
            current = &recording->positions[size_t(n)];
        const int pagesBefore = store.walPages();
        timer.start();
        const int r = d.invoke(item, args);
        const qint64 ns = timer.nsecsElapsed();
        if (r != 0) {
            std::fprintf(stderr, "position %d refused: %d\n", n, r);
            return false;
        }
        if (round) {
            round->micros[size_t(n)] = double(ns) / 1000.0;
            round->checkpoints[size_t(n)] = store.walPages() < pagesBefore;
        }
        if (floor) { // the floor's same position right after, so both meet the machine in the same state
            const double bare = floor->replay(size_t(n), store.walPages() < pagesBefore);
            if (bare < 0)
                return false;
            floorMicros->push_back(bare);
        }
    }
    current = nullptr;
    store.traceStatements({});
    d.call(QStringLiteral("CancelDocument"));
    d.call(QStringLiteral("DeinitDevice"));
    return parsed;
}

// A device holding `receipts` sale receipts (a shift with a Z report every 100), written with the fast
// setting.
bool buildHistory(const QString &dir, int receipts)
{
    if (!writeSettings(dir, 1))
        return false;
    { // an ЭКЛЗ large enough for the history
        Registry reg(Registry::CurrentUser);
        reg.setValue(SimulatorSettings::keyPath(), QStringLiteral("EklzCapacity"),
                     RegistryValue::dwordValue(quint32(2 * receipts + 1000)));
        if (!reg.sync())
            return false;
    }
    SimulatorDriver d;
    if (!d.start())
        return false;
    for (int r = 0; r < receipts; ++r) {
        if (r % 100 == 0 &&
            d.call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)}) != 0)
            return false;
        if (!d.startReceipt() || d.item(r) != 0 ||
            d.call(QStringLiteral("Tender2"), {double(d.call(QStringLiteral("GetDocInfo"), {qint32(4)})),
                                               qint32(8), QString(), QString()}) != 0 ||
            d.call(QStringLiteral("EndDocument")) != 0)
            return false;
        if (r % 100 == 99 && (d.call(QStringLiteral("PrintReport"), {qint32(3)}) != 0 ||
                              d.call(QStringLiteral("EndSession")) != 0))
            return false;
    }
    if (d.call(QStringLiteral("DeinitDevice")) != 0)
        return false;
    // Built fast with NORMAL; then used once and closed with FULL, the setting every InitDevice below has,
    // as a device in use with it is: a clean end with FULL records how far its tape is on the disk.
    if (!writeSettings(dir, 2))
        return false;
    SimulatorDriver used;
    return used.start() && used.call(QStringLiteral("DeinitDevice")) == 0;
}

// The program that is killed: opens a receipt on the device in `dir` and sells into it until killed,
// saying "ready" once 20 positions are in.
int workUntilKilled(const QString &dir)
{
    if (!writeSettings(dir, 2))
        return 1;
    SimulatorDriver d;
    if (!d.start())
        return 1;
    d.call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)}); // open already: fine
    if (!d.startReceipt())
        return 1;
    for (int n = 0;; ++n) {
        if (n < DeviceModel::MaxLines - 10 && d.item(n) != 0)
            return 1;
        if (n == 20) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        if (n >= DeviceModel::MaxLines - 10)
            QThread::msleep(10);
    }
}

// Kills a program in the middle of a receipt on the device in `dir`; the size of the write-ahead log it
// left (bytes), -1 when it could not be done.
qint64 killInTheMiddle(const QString &dir)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--work-until-killed"), dir});
    if (!child.waitForStarted(10000))
        return -1;
    QByteArray said;
    while (!said.contains("ready\n") && child.waitForReadyRead(30000))
        said += child.readAllStandardOutput();
    if (!said.contains("ready\n")) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    QThread::usleep(QRandomGenerator::global()->bounded(3000)); // somewhere in a position
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    if (child.exitStatus() != QProcess::CrashExit)
        return -1;
    return QFileInfo(dir + QStringLiteral("/device.sqlite-wal")).size();
}

// InitDevice on the device in `dir` (the default synchronous setting), timed; cancels a document left
// open and lets the device go cleanly. `unclean` says whether the open must have followed an unclean end.
double timeInit(const QString &dir, bool unclean)
{
    if (!writeSettings(dir, 2))
        return -1;
    SimulatorDriver d;
    d.call(QStringLiteral("SetPassword"), {QStringLiteral(TARVIK_DEFAULT_PASSWORD)});
    QElapsedTimer timer;
    timer.start();
    const int r = d.call(QStringLiteral("InitDevice"));
    const double micros = double(timer.nsecsElapsed()) / 1000.0;
    if (r != 0 || d.device.store().checkedAtOpen() != unclean) {
        std::fprintf(stderr, "InitDevice: %d\n", r);
        return -1;
    }
    if (unclean && d.call(QStringLiteral("CancelDocument")) != 0)
        return -1;
    d.call(QStringLiteral("DeinitDevice"));
    return micros;
}

// The pages of the database each command of a sale receipt writes (the write-ahead log's growth over the
// command; a command that checkpointed is left out), on the device in `dir`: three positions a receipt.
bool pagesByCommand(const QString &dir, int receipts, std::map<QString, std::vector<double>> *pages)
{
    if (!writeSettings(dir, 2))
        return false;
    SimulatorDriver d;
    if (!d.start())
        return false;
    const int shift = d.call(QStringLiteral("StartSession"), {QStringLiteral("Кассир1"), qint32(1)});
    if (shift != 0 && shift != 10)
        return false;
    DeviceStore &store = d.device.store();
    auto counted = [&](const QString &name, QVariantList args) {
        const int before = store.walPages();
        if (d.invoke(name, args) != 0)
            return false;
        if (store.walPages() >= before)
            (*pages)[name].push_back(store.walPages() - before);
        return true;
    };
    for (int r = 0; r < receipts; ++r) {
        if (!counted(QStringLiteral("StartDocument"),
                     {qint32(1), qint32(1), QStringLiteral("1"), QStringLiteral("Кассир2")}))
            return false;
        for (int n = 0; n < 3; ++n)
            if (!counted(QStringLiteral("Item"), SimulatorDriver::itemArguments(n)))
                return false;
        const int total = d.call(QStringLiteral("GetDocInfo"), {qint32(4)});
        if (!counted(QStringLiteral("Tender2"), {double(total), qint32(8), QString(), QString()}) ||
            !counted(QStringLiteral("EndDocument"), {}))
            return false;
    }
    return d.call(QStringLiteral("DeinitDevice")) == 0;
}

struct Summary
{
    Figures item, floor;
    double checkpointShare = 0; // of all Item time
    int checkpoints = 0;
    double checkpointMean = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--work-until-killed")
        return workUntilKilled(QString::fromLocal8Bit(argv[2]));
    const int positions = argc > 1 ? std::max(100, std::atoi(argv[1])) / 100 * 100 : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int largest = argc > 3 ? std::max(1000, std::atoi(argv[3])) : 20000;
    const int reps = argc > 4 ? std::max(3, std::atoi(argv[4])) : 11;
    QTemporaryDir config; // the registry this run writes
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    std::printf("Item: %d positions in one receipt, %d rounds, through the module's dispatch; load average "
                "%.2f at the start\n\n",
                positions, rounds, loadAverage());
    Summary summary[3];
    for (int synchronous : {2, 1}) {
        QTemporaryDir work;
        Recording recording;
        recording.startCopy = work.path() + QStringLiteral("/start");
        if (!runItems(positions, synchronous, nullptr, &recording)) {
            std::fprintf(stderr, "the recording failed\n");
            return 1;
        }
        size_t statements = 0;
        for (const auto &p : recording.positions)
            statements += p.size();
        // Each position of the floor is replayed right after the Item's, so both meet the same load.
        std::vector<std::vector<double>> byPosition(static_cast<size_t>(positions));
        std::vector<double> items, floor, checkpointTimes;
        for (int round = 0; round < rounds; ++round) {
            ItemRound r;
            Floor bare(recording, synchronous);
            if (!bare.ok() || !runItems(positions, synchronous, &r, nullptr, &bare, &floor)) {
                std::fprintf(stderr, "the measurement failed\n");
                return 1;
            }
            for (size_t n = 0; n < r.micros.size(); ++n) {
                items.push_back(r.micros[n]);
                byPosition[n].push_back(r.micros[n]);
                if (r.checkpoints[n])
                    checkpointTimes.push_back(r.micros[n]);
            }
        }
        Summary &s = summary[synchronous];
        s.item = figures(items);
        s.floor = figures(floor);
        s.checkpoints = int(checkpointTimes.size());
        double total = 0, inCheckpoints = 0;
        for (double v : items)
            total += v;
        for (double v : checkpointTimes)
            inCheckpoints += v;
        s.checkpointShare = total > 0 ? inCheckpoints / total : 0;
        s.checkpointMean = checkpointTimes.empty() ? 0 : inCheckpoints / double(checkpointTimes.size());

        std::printf("synchronous=%s (%.1f statements an Item, recorded from the device)\n",
                    synchronousName(synchronous), double(statements) / double(positions));
        std::printf("  the statements of position %d:\n", positions / 2);
        for (const Statement &st : recording.positions[size_t(positions / 2)])
            std::printf("    %s\n", st.sql.constData());
        std::printf("  positions already in the receipt   µs per position\n");
        for (size_t b = 0; b + 100 <= size_t(positions); b += 100) {
            std::vector<double> in;
            for (size_t n = b; n < b + 100; ++n)
                in.insert(in.end(), byPosition[n].begin(), byPosition[n].end());
            std::printf("  %5zu..%-5zu                         %s\n", b, b + 99,
                        describe(figures(in)).constData());
        }
        std::printf("  Item:  %s\n", describe(s.item).constData());
        std::printf("  floor: %s\n", describe(s.floor).constData());
        std::printf("  Item / floor: %.2f of medians, %.2f of means\n", s.item.median / s.floor.median,
                    s.item.mean / s.floor.mean);
        std::printf(
            "  calls that checkpointed the write-ahead log: %d, %.0f µs each on average, %.1f %% of all "
            "Item time\n\n",
            s.checkpoints, s.checkpointMean, 100 * s.checkpointShare);
    }
    std::printf(
        "power-loss safety: FULL costs %.1f µs per Item more than NORMAL (means %.1f against %.1f µs)\n\n",
        summary[2].item.mean - summary[1].item.mean, summary[2].item.mean, summary[1].item.mean);

    // InitDevice: every history gets its turn in each repetition, a killed program's device then the same
    // device after a clean end, so all meet the same load.
    const std::vector<int> histories = {0, largest / 4, largest};
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    for (int receipts : histories) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        if (!buildHistory(dirs.back()->path(), receipts)) {
            std::fprintf(stderr, "could not build a history of %d receipts\n", receipts);
            return 1;
        }
    }
    std::vector<std::vector<double>> clean(histories.size()), unclean(histories.size()),
        wal(histories.size());
    for (int rep = 0; rep < reps; ++rep) {
        for (size_t h = 0; h < histories.size(); ++h) {
            const QString dir = dirs[h]->path();
            const qint64 walBytes = killInTheMiddle(dir);
            if (walBytes <= 0) {
                std::fprintf(stderr, "the program to kill did not leave a write-ahead log\n");
                return 1;
            }
            const double u = timeInit(dir, true);
            const double c = timeInit(dir, false);
            if (u < 0 || c < 0)
                return 1;
            unclean[h].push_back(u);
            clean[h].push_back(c);
            wal[h].push_back(double(walBytes) / 1024.0);
        }
    }
    std::printf(
        "InitDevice by history (synchronous=FULL, %d repetitions; unclean: a program killed with SIGKILL "
        "in the middle of a receipt, its write-ahead log recovered)\n",
        reps);
    for (size_t h = 0; h < histories.size(); ++h) {
        const QFileInfo db(dirs[h]->path() + QStringLiteral("/device.sqlite"));
        std::printf("  %6d receipts (%.1f MB)\n", histories[h], double(db.size()) / 1e6);
        std::printf("    clean end:   %s\n", describe(figures(clean[h]), "µs", 0).constData());
        std::printf("    unclean end: %s (write-ahead log %.0f KiB)\n",
                    describe(figures(unclean[h]), "µs", 0).constData(), figures(wal[h]).median);
    }
    std::printf("pages of the database a command writes (synchronous=FULL, 50 sale receipts of 3 positions; "
                "means)\n");
    for (size_t h : {size_t(0), histories.size() - 1}) {
        std::map<QString, std::vector<double>> pages;
        if (!pagesByCommand(dirs[h]->path(), 50, &pages))
            return 1;
        std::printf("  %6d receipts:", histories[h]);
        for (const char *name : {"StartDocument", "Item", "Tender2", "EndDocument"})
            std::printf("  %s %.1f", name, figures(pages[QString::fromLatin1(name)]).mean);
        std::printf("\n");
    }
    const double emptyClean = figures(clean.front()).median;
    const double largestUnclean = figures(unclean.back()).median;
    const double largestClean = figures(clean.back()).median;
    std::printf("  clean InitDevice, largest / empty: %.2f\n", largestClean / emptyClean);
    std::printf("  unclean InitDevice with %d receipts / clean on an empty device: %.2f (medians); / unclean "
                "on an empty device: %.2f\n",
                largest, largestUnclean / emptyClean, largestUnclean / figures(unclean.front()).median);
    std::printf("load average %.2f at the end\n", loadAverage());
    return 0;
}
