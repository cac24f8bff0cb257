// The cost of the call journal to a driver call, as the user meets it: the same calls on a driver that does
// nothing, with the program's journal recording them (its full 200,000 calls kept, dropping the oldest as
// it goes), with the journal window closed and with it open and following, in alternating rounds, the event
// loop run after every call as drvtest's main thread runs it. Medians of the rounds' time per call, means
// and 95th percentiles of single calls, their ratio, and the memory the full journal and the open window
// take.
//
// Run from the build directory with a display or QT_QPA_PLATFORM=offscreen:
//   bench/bench_call_journal [rounds [calls a round]]

#include "BenchSupport.h"
#include "CallJournal.h"
#include "CallLogWindow.h"
#include "Driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace bench;

namespace {

class NullDriver : public Driver
{
protected:
    QVariant invoke(const QString &, QVariantList &) override { return QVariant::fromValue(qint32(0)); }
};

void oneCall(Driver &driver, int n)
{
    driver.call(QStringLiteral("Item"), qint32(1000), qint32(100 + n % 50), QStringLiteral("Товар %1").arg(n),
                qint32(0));
}

// A round of calls, each followed by the event loop; the round's time per call in µs, and each call's.
double round(Driver &driver, int calls, std::vector<double> *single)
{
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer t;
        t.start();
        oneCall(driver, i);
        QCoreApplication::processEvents();
        single->push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return double(all.nsecsElapsed()) / 1000.0 / calls;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 4;
    const int calls = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 50000;

    const double before = residentMiB();
    NullDriver driver;
    CallJournal journal(200000);
    journal.attach(driver);
    for (int i = 0; i < 200000; ++i)
        oneCall(driver, i);
    const double full = residentMiB();

    std::vector<double> roundCost[2], single[2]; // window closed, window open
    double withWindow = 0;
    for (int r = 0; r < 2 * rounds; ++r) {
        const int open = r % 2;
        std::unique_ptr<CallLogWindow> window;
        if (open) {
            window = std::make_unique<CallLogWindow>(journal);
            window->resize(900, 600);
            window->show();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(); // painted before the timing starts
            withWindow = std::max(withWindow, residentMiB());
        }
        roundCost[open].push_back(round(driver, calls, &single[open]));
    }
    const Figures closed = figures(roundCost[0]), opened = figures(roundCost[1]);
    const Figures closedOne = figures(single[0]), openedOne = figures(single[1]);
    const double ratio = opened.median / closed.median;
    std::printf("journal of %lld calls (full, dropping the oldest), %d rounds of %d calls each way; load "
                "average %.2f\n",
                static_cast<long long>(journal.size()), rounds, calls, loadAverage());
    std::printf("window closed: %.2f µs a call (median of rounds); single calls %s\n", closed.median,
                describe(closedOne, "µs", 2).constData());
    std::printf("window open:   %.2f µs a call (median of rounds); single calls %s\n", opened.median,
                describe(openedOne, "µs", 2).constData());
    std::printf("ratio open/closed: %.2f (%s)\n", ratio, ratio <= 1.2 ? "within 1.2" : "above 1.2");
    std::printf("memory: %.0f MiB for the 200,000 calls kept, %.0f MiB more with the window open\n",
                full - before, withWindow - full);
    return 0;
}
