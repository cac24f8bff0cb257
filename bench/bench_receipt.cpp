// The cost of one position in a receipt of 1,000 positions on the simulated registrar, by hundreds of
// positions already in the receipt. The cost must not grow with the size of the receipt.
#include "TarvikDevice.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    const int positions = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int bucket = 100;
    std::vector<double> best(static_cast<size_t>(positions / bucket), 1e100);

    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        SimulatorSettings s;
        s.dataDirectory = dir.path();
        TarvikDevice d(s);
        d.setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
        if (d.initDevice() != 0 || d.startSession(QStringLiteral("Кассир1"), 1) != 0 ||
            d.startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")) != 0) {
            std::fprintf(stderr, "the simulated registrar did not start\n");
            return 1;
        }
        QElapsedTimer timer;
        for (int b = 0; b < positions / bucket; ++b) {
            timer.start();
            for (int i = 0; i < bucket; ++i) {
                const int n = b * bucket + i;
                if (d.item(1000, 100 + n, QStringLiteral("Товар %1").arg(n), n % 3) != 0) {
                    std::fprintf(stderr, "position %d refused\n", n);
                    return 1;
                }
            }
            const double perPosition = double(timer.nsecsElapsed()) / bucket / 1000.0;
            best[static_cast<size_t>(b)] = std::min(best[static_cast<size_t>(b)], perPosition);
        }
        d.tender2(d.getDocInfo(4), 8, QString(), QString());
        d.endDocument();
    }
    std::printf("positions already in the receipt   microseconds per position (best of %d)\n", rounds);
    for (size_t b = 0; b < best.size(); ++b)
        std::printf("%5zu..%-5zu                         %10.1f\n", b * bucket, (b + 1) * bucket - 1,
                    best[b]);
    const double first = best.front(), last = best.back();
    std::printf("last hundred / first hundred: %.2f (%s)\n", last / first,
                last / first < 2.0 ? "constant cost" : "the cost grows with the receipt");
    return 0;
}
