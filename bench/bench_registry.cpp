// The cost of the registry's files: reading a file of 1,000, 10,000 and 100,000 keys (with removal
// sections) and one of 50 MB, looking values up in each, and saving a change. Prints the times and how
// they grow: reading is meant to grow with the file's size and no faster, a lookup not at all. Times are
// processor times of the process.
//
// Works in a temporary folder given as $XDG_CONFIG_HOME; the user's own registry is not touched.
//
//   bench_registry [LARGEST]   only the sizes up to LARGEST keys (the 50 MB file has about 230,000)

#include "Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString kBase = QStringLiteral("Software\\QRM\\Bench");

// Processor time of this process: the machine may be shared, and waiting for the processor is not the
// registry's cost. (A save's wait for the disk is not counted either.)
class CpuTimer
{
public:
    CpuTimer() { restart(); }
    void restart() { m_start = now(); }
    double ms() const { return (now() - m_start) / 1e6; }

private:
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    }
    double m_start = 0;
};

QByteArray hex8(quint32 v)
{
    return QByteArray::number(v, 16).rightJustified(8, '0');
}

// `keys` keys of four values each, every tenth key removed again by a removal section at the end and
// every fifth value removed by a value removal.
QByteArray makeFile(int keys)
{
    QByteArray out = "Windows Registry Editor Version 5.00\r\n\r\n";
    out.reserve(qsizetype(keys) * 260);
    for (int i = 0; i < keys; ++i) {
        const QByteArray n = QByteArray::number(i);
        out +=
            "[HKEY_CURRENT_USER\\Software\\QRM\\Bench\\Group" + QByteArray::number(i % 100) + "\\Key" + n +
            "]\r\n\"EnableLog\"=dword:" + hex8(quint32(i)) + "\r\n\"HL_LogFileName\"=\"/var/log/tarvik/hl" +
            n +
            ".log\"\r\n\"LL_LogFileName\"=hex(2):25,00,54,00,4d,00,50,00,25,00,5c,00,6c,00,6c,00,00,00\r\n" +
            "\"Gone\"=\"x\"\r\n" + (i % 5 == 0 ? QByteArray("\"Gone\"=-\r\n") : QByteArray()) + "\r\n";
    }
    for (int i = 0; i < keys; i += 10) {
        out += "[-HKEY_CURRENT_USER\\Software\\QRM\\Bench\\Group" + QByteArray::number(i % 100) + "\\Key" +
               QByteArray::number(i) + "]\r\n\r\n";
    }
    return out;
}

void writeFile(const QByteArray &data)
{
    const QString path = Registry::filePath(Registry::CurrentUser);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

struct Result
{
    int keys = 0;
    double megabytes = 0;
    double loadMs = 0;
    double lookupUs = 0;
    double saveMs = 0;
    double found = 0;
};

Result measure(int keys)
{
    const QByteArray data = makeFile(keys);
    writeFile(data);
    Result r;
    r.keys = keys;
    r.megabytes = double(data.size()) / (1024.0 * 1024.0);

    CpuTimer timer;
    Registry reg(Registry::CurrentUser);
    r.loadMs = timer.ms();
    if (!reg.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(reg.errorString()));
        std::exit(1);
    }

    // Lookups of values present and absent, spread over the file, in another spelling: 200,000, or as
    // many as two seconds allow.
    int lookups = 0;
    int found = 0;
    timer.restart();
    while (lookups < 200000 && (lookups < 10 || timer.ms() < 2000)) {
        const int i = int((quint64(lookups) * 7919u) % quint64(keys));
        const QString key = QStringLiteral("software\\qrm\\bench\\group%1\\KEY%2").arg(i % 100).arg(i);
        found += reg.value(key, QStringLiteral("enablelog")).has_value() ? 1 : 0;
        ++lookups;
    }
    r.lookupUs = timer.ms() * 1e3 / lookups;
    r.found = double(found) / lookups; // every tenth key was removed again

    timer.restart();
    reg.setValue(kBase, QStringLiteral("Saved"), RegistryValue::dwordValue(1));
    if (!reg.sync()) {
        std::fprintf(stderr, "%s\n", qPrintable(reg.errorString()));
        std::exit(1);
    }
    r.saveMs = timer.ms();
    return r;
}

int keysForMegabytes(double megabytes)
{
    const double perKey = double(makeFile(1000).size()) / 1000.0;
    return int(megabytes * 1024 * 1024 / perKey);
}

double deepPathMs(int depth)
{
    QByteArray out = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Deep";
    for (int i = 1; i <= depth; ++i) {
        out += "\\s" + QByteArray::number(i);
    }
    out += "]\n\"Leaf\"=dword:00000001\n";
    writeFile(out);
    CpuTimer timer;
    Registry reg(Registry::CurrentUser);
    const double ms = timer.ms();
    if (!reg.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(reg.errorString()));
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    // An optional argument limits the sizes measured, for an implementation too slow for the large ones.
    const int largest = argc > 1 ? QByteArray(argv[1]).toInt() : INT_MAX;

    std::vector<Result> results;
    for (int keys : {1000, 10000, 100000, keysForMegabytes(50)}) {
        if (keys <= largest) {
            results.push_back(measure(keys));
        }
    }

    std::printf("%10s %9s %12s %14s %8s %12s\n", "keys", "MB", "read (ms)", "lookup (us)", "found",
                "save (ms)");
    for (const Result &r : results) {
        std::printf("%10d %9.1f %12.1f %14.2f %7.0f%% %12.1f\n", r.keys, r.megabytes, r.loadMs, r.lookupUs,
                    r.found * 100, r.saveMs);
    }
    std::printf("\ngrowth with ten times the keys (reading in proportion: x10; lookups: x1):\n");
    for (size_t i = 1; i < results.size() && i < 3; ++i) {
        const Result &a = results[i - 1];
        const Result &b = results[i];
        std::printf("  %6d -> %6d keys: read x%.1f, lookup x%.2f, save x%.1f\n", a.keys, b.keys,
                    b.loadMs / a.loadMs, b.lookupUs / a.lookupUs, b.saveMs / a.saveMs);
    }
    if (results.size() == 4) {
        const Result &big = results.back();
        std::printf("%.0f MB file: read %.2f s, lookup %.2f us, save %.2f s\n", big.megabytes,
                    big.loadMs / 1000.0, big.lookupUs, big.saveMs / 1000.0);
    }
    const int depth = largest >= 100000 ? 40000 : 4000;
    std::printf("a key path of %d segments: read %.1f ms\n", depth, deepPathMs(depth));
    return 0;
}
