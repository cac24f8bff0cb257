// Reading an electronic ЭКЛЗ report into the ЭКЛЗ window: time against the report's length, on a
// recording driver that answers each line at once. Prints the time per size and whether the cost per
// line stays flat (the reading grows linearly) from the smallest to the largest report.
//
// Run from the build directory: bench/bench_eklz_report

#include "DeviceContext.h"
#include "RecordingDriver.h"
#include "dlgEKLZ.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Measure
{
    int lines = 0;
    double windowMs = 0; // the whole command in the window
    double driverMs = 0; // the same driver calls alone
};

// A report of `lines` lines of ЭКЛЗ-like text (the last one empty, as a report ends).
std::shared_ptr<RecordingDriver> reportDriver(int lines)
{
    auto driver = std::make_shared<RecordingDriver>();
    driver->setHandler(u"GetTextDeviceInfo"_s, [lines](QVariantList &args) -> QVariant {
        const int n = -args.value(0).toInt();
        if (n >= lines)
            return QString();
        return u"КПК %1  ПРОДАЖА                      %2.00"_s.arg(n, 8, 10, QLatin1Char('0')).arg(n % 1000);
    });
    return driver;
}

Measure measure(int lines)
{
    Measure m;
    m.lines = lines;
    {
        auto driver = reportDriver(lines);
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= lines; ++i)
            driver->textDeviceInfo(qint16(-i));
        m.driverMs = double(t.nsecsElapsed()) / 1e6;
    }
    auto driver = reportDriver(lines);
    DeviceContext context(driver);
    dlgEKLZ window(context);
    window.show();
    window.findChild<QCheckBox *>(u"cbElectronic"_s)->setChecked(true);
    QElapsedTimer t;
    t.start();
    window.findChild<QPushButton *>(u"CmdReportActivization"_s)->click();
    QApplication::processEvents(); // the field lays out and paints what it got
    m.windowMs = double(t.nsecsElapsed()) / 1e6;
    const int got = int(window.findChild<QPlainTextEdit *>(u"txtReport"_s)->toPlainText().count(u'\n'));
    if (got != lines)
        std::fprintf(stderr, "%d lines asked for, %d in the report field\n", lines, got);
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    measure(1000); // warm-up: fonts, the first layout
    const int sizes[] = {1000, 4000, 16000, dlgEKLZ::MaxReportLines};
    QList<Measure> results;
    std::printf("%8s %12s %14s %14s %14s\n", "lines", "window, ms", "per line, us", "driver, ms",
                "window only, us/line");
    for (int lines : sizes) {
        const Measure m = measure(lines);
        results << m;
        std::printf("%8d %12.1f %14.2f %14.1f %14.2f\n", m.lines, m.windowMs, 1000.0 * m.windowMs / m.lines,
                    m.driverMs, 1000.0 * (m.windowMs - m.driverMs) / m.lines);
    }
    const Measure &small = results.first();
    const Measure &large = results.last();
    const double ratio = (large.windowMs / large.lines) / (small.windowMs / small.lines);
    std::printf("\nper-line cost at %d lines / at %d lines: %.2f -> %s\n", large.lines, small.lines, ratio,
                ratio < 2.0 ? "linear" : "grows faster than linear");
    std::printf("%d lines: %.0f ms (%s)\n", large.lines, large.windowMs,
                large.windowMs < 1000.0 ? "under a second" : "a second or more");
    return 0;
}
