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
        const int receipt = d.getDeviceInfo(DeviceInfo::FiscalDocuments) + 1;
        if (d.getDeviceInfo(DeviceInfo::DocumentOpen) == 0 &&
            d.startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")) != 0)
            return 5;
        for (int k = d.getDocInfo(DocInfo::Records) + 1; k <= 3; ++k) {
            if (d.item(1000, 100 * k, QStringLiteral("Чек %1 товар %2").arg(receipt).arg(k), 0) != 0)
                return 6;
        }
        if (d.getDocInfo(DocInfo::TenderAmount) < d.getDocInfo(DocInfo::Amount) &&
            d.tender2(d.getDocInfo(DocInfo::Amount), 8, QString(), QString()) != 0)
            return 7;
        if (d.getDeviceInfo(DeviceInfo::DocumentOpen) != 0 && d.endDocument() != 0)
            return 8;
        std::printf("closed %d\n", d.getDeviceInfo(DeviceInfo::FiscalDocuments));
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
    d.setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    if (d.initDevice() != 0)
        return 3;
    if (d.getDeviceInfo(DeviceInfo::SessionOpen) == 0 && d.startSession(QStringLiteral("Кассир1"), 1) != 0)
        return 4;
    if (argc > 2 && std::strcmp(argv[2], "receipts") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        return sellReceipts(d);
    }
    if (d.getDeviceInfo(DeviceInfo::DocumentOpen) == 0 &&
        d.startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")) != 0)
        return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        if (d.item(1000, 250, QStringLiteral("Товар %1").arg(d.getDocInfo(DocInfo::Records) + 1), 0) != 0)
            return 6;
        std::printf("accepted %d\n", d.getDocInfo(DocInfo::Records)); // positions in the receipt so far
        std::fflush(stdout);
    }
}
