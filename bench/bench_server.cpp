// tarvik-server's costs, in one run: receipts per second through POST /api/v1/receipts with 1 and with 20
// clients, and a sale position (Item) through the remote driver module against the same call in process,
// side by side (medians and 95th percentiles), with the simulated registrar's safe synchronous setting
// (every command synced to the disk) and with the faster one; and GetDeviceInfo, which writes nothing, for
// the cost of the network path alone. Build it in Release.
//
//   bench_server [receipts per client, default 50] [positions, default 1000] [warm-up positions, 1500]

#include "HttpClient.h"
#include "ModuleDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

QByteArray simulatorKey(int synchronous)
{
    return "[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Simulator]\n\"Synchronous\"=dword:0000000" +
           QByteArray::number(synchronous) + "\n";
}

const QByteArray kHeader = "Windows Registry Editor Version 5.00\n\n";

struct Server
{
    QTemporaryDir home;
    QProcess process;
    quint16 port = 0;
    QByteArray token = "b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3b3";

    bool start(int synchronous)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *dir : {"config", "data", "state"})
            env.insert(u"XDG_%1_HOME"_s.arg(QString::fromLatin1(dir).toUpper()),
                       home.path() + u'/' + QString::fromLatin1(dir));
        env.insert(u"HOME"_s, home.path());
        QProcess regsvr;
        regsvr.setProcessEnvironment(env);
        regsvr.start(QStringLiteral(TARVIK_REGSVR), {u"register"_s, QStringLiteral(TARVIK_SIMULATOR_MODULE)});
        regsvr.waitForFinished(60000);
        writeFile(home.path() + u"/config/tarvik/registry/HKEY_CURRENT_USER.reg"_s,
                  kHeader + simulatorKey(synchronous));
        writeFile(home.path() + u"/token"_s, token + "\n");
        QFile::setPermissions(home.path() + u"/token"_s, QFile::ReadOwner | QFile::WriteOwner);
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral(TARVIK_SERVER),
                      {u"--listen"_s, u"127.0.0.1:0"_s, u"--token-file"_s, home.path() + u"/token"_s});
        static const QRegularExpression listening(u"принимает запросы на http://127\\.0\\.0\\.1:(\\d+)"_s);
        QByteArray text;
        while (process.waitForReadyRead(60000)) {
            text += process.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(text));
            if (m.hasMatch()) {
                port = quint16(m.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    QString url() const { return u"http://127.0.0.1:%1"_s.arg(port); }
    ~Server()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(60000);
    }
};

QByteArray receipt(int n)
{
    QJsonArray items;
    for (int i = 0; i < 3; ++i)
        items << QJsonObject{
            {u"name"_s, u"Товар %1-%2"_s.arg(n).arg(i)}, {u"quantity"_s, 1000}, {u"price"_s, 1000}};
    return QJsonDocument(QJsonObject{{u"kind"_s, 1},
                                     {u"items"_s, items},
                                     {u"payments"_s, QJsonArray{QJsonObject{{u"amount"_s, 3000}}}}})
        .toJson(QJsonDocument::Compact);
}

// Receipts per second with `clients` clients of `each` receipts at once.
double receiptsPerSecond(Server &server, int clients, int each)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            HttpClient client{QUrl(server.url())};
            for (int r = 0; r < each; ++r) {
                const auto a =
                    client.request("POST", "/api/v1/receipts",
                                   {{"Authorization", "Bearer " + server.token},
                                    {"Content-Type", "application/json"},
                                    {"Idempotency-Key", QByteArray::number(c) + '-' + QByteArray::number(r) +
                                                            '-' + QByteArray::number(clients)}},
                                   receipt(c * 1000 + r), 120000);
                if (a.status != 201)
                    ++failed;
            }
        });
    for (auto &t : threads)
        t.join();
    if (failed)
        out << "  (" << failed << " receipts failed)\n";
    return double(clients * each) / (double(timer.nsecsElapsed()) / 1e9);
}

struct Spread
{
    double median = 0;
    double p95 = 0;
};

Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

void openReceipt(Driver &driver)
{
    driver.call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    driver.call(u"InitDevice"_s);
    driver.call(u"StartSession"_s, u"Кассир1"_s, qint32(1));
    driver.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s);
}

struct Costs
{
    Spread item[2];   // a sale position (Item): in process, through the remote module
    Spread status[2]; // GetDeviceInfo: nothing written, the path alone
};

// The costs of a call, in microseconds, on open sale receipts of both drivers, one call of each in turn, so
// both meet the disk in the same state. Both registrars first make `warmUp` positions untimed: a fresh
// registrar's log file grows at each command, which costs its sync more than a log in use.
Costs callCosts(Driver &inProcess, Driver &remote, int positions, int warmUp)
{
    Driver *drivers[2] = {&inProcess, &remote};
    for (Driver *d : drivers) {
        openReceipt(*d);
        for (int i = 0; i < warmUp; ++i)
            d->call(u"Item"_s, qint32(1000), qint32(100), u"Разогрев"_s, qint32(0));
        d->call(u"CancelDocument"_s);
        d->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s);
    }
    std::vector<double> items[2], infos[2];
    auto timed = [](auto &&f) {
        QElapsedTimer t;
        t.start();
        f();
        return double(t.nsecsElapsed()) / 1000.0;
    };
    for (int i = 0; i < positions; ++i)
        for (int k = 0; k < 2; ++k) {
            Driver &d = *drivers[k];
            items[k].push_back(timed([&] {
                const int r = d.call(u"Item"_s, qint32(1000), qint32(100), u"Позиция"_s, qint32(0));
                if (r != 0)
                    out << "  Item gave " << r << "\n";
            }));
            infos[k].push_back(timed([&] { d.deviceInfo(201); }));
        }
    inProcess.call(u"CancelDocument"_s);
    remote.call(u"CancelDocument"_s);
    Costs c;
    for (int k = 0; k < 2; ++k) {
        c.item[k] = spread(items[k]);
        c.status[k] = spread(infos[k]);
    }
    return c;
}

QString cell(const QString &text)
{
    return text.rightJustified(9);
}

void printRow(const QString &what, const Spread &s)
{
    out << "    " << what.leftJustified(42) << cell(QString::number(s.median, 'f', 0))
        << cell(QString::number(s.p95, 'f', 0)) << "\n";
}

void printCosts(const QString &call, const Spread &inProcess, const Spread &remote)
{
    printRow(call + u" in process"_s, inProcess);
    printRow(call + u" through the remote module"_s, remote);
    out << "    " << u"  remote / in process"_s.leftJustified(42)
        << cell(QString::number(remote.median / inProcess.median, 'f', 2) + u"×"_s)
        << cell(QString::number(remote.p95 / inProcess.p95, 'f', 2) + u"×"_s) << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int each = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int positions = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;
    const int warmUp = argc > 3 ? std::max(0, atoi(argv[3])) : 1500;
    out << "tarvik-server, simulated registrar; " << QThread::idealThreadCount() << " cores\n";
#ifndef NDEBUG
    out << "(not a Release build: these figures say little)\n";
#endif
    out << "\n";

    for (int synchronous : {2, 1}) {
        const char *name = synchronous == 2 ? "FULL (each command synced)" : "NORMAL";
        out << "Synchronous = " << name << "\n";
        out.flush();
        {
            Server server;
            if (!server.start(synchronous)) {
                out << "  the server did not start\n";
                return 1;
            }
            out << "  receipts/s, 1 client:   " << QString::number(receiptsPerSecond(server, 1, each), 'f', 1)
                << "\n";
            out.flush();
            out << "  receipts/s, 20 clients: "
                << QString::number(receiptsPerSecond(server, 20, std::max(1, each / 5)), 'f', 1) << "\n";
            out.flush();
        }

        // The same position in process and through the remote module, one after the other in this run, on
        // two new registrars: the same history, so their files meet the disk in the same state.
        Server server;
        if (!server.start(synchronous)) {
            out << "  the server did not start\n";
            return 1;
        }
        QTemporaryDir local;
        qputenv("XDG_CONFIG_HOME", (local.path() + u"/config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", (local.path() + u"/data"_s).toUtf8());
        qputenv("XDG_STATE_HOME", (local.path() + u"/state"_s).toUtf8());
        writeFile(local.path() + u"/config/tarvik/registry/HKEY_CURRENT_USER.reg"_s,
                  kHeader + simulatorKey(synchronous) +
                      "\n[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Remote]\n\"Server\"=\"" +
                      server.url().toUtf8() + "\"\n\"Token\"=\"" + server.token + "\"\n");
        ModuleDriver inProcessDriver(QStringLiteral(TARVIK_SIMULATOR_MODULE), u"QRM.Tarvik402TK.1"_s);
        ModuleDriver remoteDriver(QStringLiteral(TARVIK_REMOTE_MODULE), u"QRM.Tarvik402TK.1"_s);
        const Costs c = callCosts(inProcessDriver, remoteDriver, positions, warmUp);
        inProcessDriver.call(u"DeinitDevice"_s);
        out << "  " << (u"%1 calls of each, one of each in turn (µs)"_s.arg(positions)).leftJustified(44)
            << cell(u"median"_s) << cell(u"p95"_s) << "\n";
        printCosts(u"Item"_s, c.item[0], c.item[1]);
        printCosts(u"GetDeviceInfo"_s, c.status[0], c.status[1]);
        out << "\n";
        out.flush();
    }
    return 0;
}
