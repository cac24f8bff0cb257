// Works the device until it is killed.
//   sim_kill_helper DIR            sells into one receipt: after each accepted position prints "accepted N",
//                                  N being the number of positions the receipt now holds.
//   sim_kill_helper DIR receipts   sells whole receipts of three positions, each named after its receipt
//                                  ("Чек R товар K"), paid and closed: after each closed one prints
//                                  "closed N", N being the fiscal documents so far.
//   sim_kill_helper FILE log       writes the driver's log FILE (1 MB at the most, cut by 200 KB) until
//                                  killed; prints "ready" once it holds 500 KB.
#include "DriverLog.h"
#include "TarvikDevice.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

int sellReceipts(TarvikDevice &d)
{
    for (;;) {
        const int receipt = d.information().getDeviceInfo(DeviceInfo::FiscalDocuments) + 1;
        if (d.information().getDeviceInfo(DeviceInfo::DocumentOpen) == 0 &&
            d.documents().startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")) != 0)
            return 5;
        for (int k = d.information().getDocInfo(DocInfo::Records) + 1; k <= 3; ++k) {
            if (d.positions().item(1000, 100 * k, QStringLiteral("Чек %1 товар %2").arg(receipt).arg(k), 0) !=
                0)
                return 6;
        }
        if (d.information().getDocInfo(DocInfo::TenderAmount) < d.information().getDocInfo(DocInfo::Amount) &&
            d.payments().tender2(d.information().getDocInfo(DocInfo::Amount), 8, QString(), QString()) != 0)
            return 7;
        if (d.information().getDeviceInfo(DeviceInfo::DocumentOpen) != 0 && d.documents().endDocument() != 0)
            return 8;
        std::printf("closed %d\n", d.information().getDeviceInfo(DeviceInfo::FiscalDocuments));
        std::fflush(stdout);
    }
}

} // namespace

static int writeLog(const QString &path)
{
    DriverLog log;
    log.setEnabled(true);
    log.setMaxSize(1000000);
    log.setCutSize(200000);
    if (!log.setFile(DriverLog::HighLevel, path))
        return 3;
    const QString line = QStringLiteral("SetClerk(\"%1\") = 0").arg(QString(80, u'ж'));
    while (QFileInfo(path).size() < 500000)
        log.write(DriverLog::HighLevel, line);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        log.write(DriverLog::HighLevel, line);
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    if (argc > 2 && std::strcmp(argv[2], "log") == 0)
        return writeLog(QString::fromLocal8Bit(argv[1]));
    SimulatorSettings s;
    s.dataDirectory = QString::fromLocal8Bit(argv[1]);
    TarvikDevice d(s);
    d.driver().setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    if (d.driver().initDevice() != 0)
        return 3;
    if (d.information().getDeviceInfo(DeviceInfo::SessionOpen) == 0 &&
        d.shift().startSession(QStringLiteral("Кассир1"), 1) != 0)
        return 4;
    if (argc > 2 && std::strcmp(argv[2], "receipts") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        return sellReceipts(d);
    }
    if (d.information().getDeviceInfo(DeviceInfo::DocumentOpen) == 0 &&
        d.documents().startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")) != 0)
        return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        if (d.positions().item(
                1000, 250, QStringLiteral("Товар %1").arg(d.information().getDocInfo(DocInfo::Records) + 1),
                0) != 0)
            return 6;
        std::printf("accepted %d\n",
                    d.information().getDocInfo(DocInfo::Records)); // positions in the receipt so far
        std::fflush(stdout);
    }
}
