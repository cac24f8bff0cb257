// The cost of journaling driver calls: the same calls on a driver that does nothing, bare, with the call
// journal recording them (its last 100,000 kept), and with the journal window's table following them.
// Prints the cost per call; the journal is meant to add a few microseconds at most, independent of how
// many calls it already holds.

#include "CallJournal.h"
#include "CallLogModel.h"
#include "Driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

class NullDriver : public Driver
{
protected:
    QVariant invoke(const QString &, QVariantList &) override { return QVariant::fromValue(qint32(0)); }
};

double perCallMicroseconds(Driver &driver, int calls)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        driver.call(QStringLiteral("Item"), qint32(1000), qint32(100), QStringLiteral("Item1"), qint32(0));
    return double(timer.nsecsElapsed()) / 1000.0 / calls;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int calls = 300000;

    NullDriver bare;
    const double bareCost = perCallMicroseconds(bare, calls);

    NullDriver journaled;
    CallJournal journal(100000);
    journal.attach(journaled);
    const double firstHalf = perCallMicroseconds(journaled, calls / 2);
    const double secondHalf = perCallMicroseconds(journaled, calls / 2); // journal full: dropping as it goes

    NullDriver followed;
    CallJournal journal2(100000);
    journal2.attach(followed);
    CallLogModel model(journal2);
    const double withTable = perCallMicroseconds(followed, calls);

    std::printf("calls per series:                 %d\n", calls);
    std::printf("bare call:                        %.2f us\n", bareCost);
    std::printf("journaled (filling):              %.2f us  (+%.2f)\n", firstHalf, firstHalf - bareCost);
    std::printf("journaled (full, dropping oldest): %.2f us  (+%.2f)\n", secondHalf, secondHalf - bareCost);
    std::printf("journaled, table following:       %.2f us  (+%.2f)\n", withTable, withTable - bareCost);
    std::printf("kept: %lld calls; table rows: %d\n", static_cast<long long>(journal2.size()),
                model.rowCount());
    std::printf("verdict: %s\n", secondHalf < firstHalf * 2.0 ? "the cost does not grow with the journal"
                                                              : "the cost grows with the journal");
    return 0;
}
