// Sells into one receipt until it is killed: after each accepted position prints "accepted N", N being the
// number of positions the receipt now holds.
#include "TarvikDevice.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    SimulatorSettings s;
    s.dataDirectory = QString::fromLocal8Bit(argv[1]);
    TarvikDevice d(s);
    d.setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    if (d.initDevice() != 0)
        return 3;
    if (d.getDeviceInfo(4) == 0 && d.startSession(QStringLiteral("Кассир1"), 1) != 0)
        return 4;
    if (d.getDeviceInfo(102) == 0 &&
        d.startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")) != 0)
        return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        if (d.item(1000, 250, QStringLiteral("Товар %1").arg(d.getDocInfo(12) + 1), 0) != 0)
            return 6;
        std::printf("accepted %d\n", d.getDocInfo(12)); // positions in the receipt so far
        std::fflush(stdout);
    }
}
