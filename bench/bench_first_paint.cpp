// How long a user waits for drvtest's first windows: from the start of a process to the first completed
// paint of its window, in three kinds of process run in interleaved rounds:
//   bare   a QApplication and a plain QWidget shown, the floor any Qt program stands on;
//   text   the same with one line of text laid out in it (a QLabel): what any window that shows text pays
//          on top of it, the system's font configuration read and a font loaded;
//   start  drvtest's start window, built and shown as drvtest's main() does it (DrvtestStart), on the
//          simulated registrar;
//   main   the main window, shown by the start window after "Инициализация" (clicked as soon as the
//          start window has loaded), timed from the start of the same process.
// Each kind is this program run again with "--child <kind>": it prints a line when its window is first
// painted, and is ended then. The time is the parent's, from QProcess::start() to that line. Goals: start
// ≤ 1.2 and main ≤ 1.5 times bare (medians); each is also given against text.
//
// Run from the build directory (it makes its own folders): bench/bench_first_paint [rounds]
// The windows are shown on the platform in QT_QPA_PLATFORM, "offscreen" when it is not set.

#include "BenchSupport.h"
#include "DriverRegistration.h"
#include "DrvtestStart.h"
#include "MainForm.h"
#include "StartForm.h"
#include "tarvik_driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const char *const kKinds[] = {"bare", "text", "start", "main"};
const QByteArray kPainted = "painted";

// Prints kPainted when a window of class `windowClass` is first painted: at the paint event of the
// window itself (its children follow in the same pass), then ends the program.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const char *windowClass) : m_class(windowClass) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->inherits(m_class)) {
                m_seen = true;
                std::printf("%s\n", kPainted.constData());
                std::fflush(stdout);
                // Nothing after the paint is timed: the process ends here, so that what the window would
                // do next (loading, the driver) takes no core from the next round.
                std::_Exit(0);
            }
        }
        return false;
    }

private:
    const char *m_class;
    bool m_seen = false;
};

int runChild(int argc, char **argv, const QByteArray &kind)
{
    QApplication app(argc, argv);
    if (kind == "bare") {
        PaintWatch watch("QWidget");
        app.installEventFilter(&watch);
        QWidget window;
        window.resize(400, 300);
        window.show();
        return app.exec();
    }
    if (kind == "text") {
        PaintWatch watch("QWidget");
        app.installEventFilter(&watch);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(u"Тест драйвера фискального регистратора"_s));
        window.resize(400, 300);
        window.show();
        return app.exec();
    }

    PaintWatch watch(kind == "start" ? "StartForm" : "MainForm");
    app.installEventFilter(&watch);
    DrvtestStart::prepare(app);
    StartForm *start = DrvtestStart::createStartWindow();
    if (kind == "main") {
        // "Инициализация" as soon as the start window has loaded.
        QObject::connect(start, &StartForm::loaded, start, [start] {
            auto *init = start->findChild<QPushButton *>(u"InitCommand"_s);
            if (!init || !init->isEnabled()) {
                std::fprintf(stderr, "the start window cannot initialise\n");
                QCoreApplication::exit(1);
                return;
            }
            bool shown = false;
            const auto watching =
                QObject::connect(start, &StartForm::mainWindowShown, [&shown] { shown = true; });
            init->click();
            QObject::disconnect(watching);
            if (!shown) {
                std::fprintf(stderr, "the main window did not open\n");
                QCoreApplication::exit(1);
            }
        });
    }
    DrvtestStart::showStartWindow(start);
    return app.exec();
}

// Milliseconds from starting the child to its line; negative when it failed.
double runOnce(const QString &program, const char *kind)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, {u"--child"_s, QString::fromLatin1(kind)});
    QByteArray out;
    double ms = -1;
    while (ms < 0 && child.waitForReadyRead(60000)) {
        out += child.readAllStandardOutput();
        if (out.contains(kPainted))
            ms = double(timer.nsecsElapsed()) / 1e6;
    }
    // The rest of the child's life is not timed: it ends at once.
    child.kill();
    child.waitForFinished(60000);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QByteArray(argv[2]));

    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + u'/' + QString::fromLatin1(name)).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);

    // The simulated registrar under the ProgID, as a user registers it; its data in the folders above.
    const auto registered = DriverRegistration::registerModule(
        QStringLiteral(TARVIK_PROGID), QStringLiteral(TARVIK_SIMULATOR_MODULE), false);
    if (!registered.ok) {
        std::fprintf(stderr, "cannot register the simulated registrar: %s\n", qPrintable(registered.message));
        return 1;
    }

    const QString self = QCoreApplication::applicationFilePath();
    std::printf("first paint, %d interleaved rounds, platform %s, load average %.2f at the start\n", rounds,
                qgetenv("QT_QPA_PLATFORM").constData(), bench::loadAverage());
    // One round unmeasured: the libraries into the page cache, the registrar's files created.
    for (const char *kind : kKinds)
        if (runOnce(self, kind) < 0) {
            std::fprintf(stderr, "the %s child did not paint\n", kind);
            return 1;
        }

    std::map<QByteArray, std::vector<double>> samples;
    for (int round = 0; round < rounds; ++round)
        for (const char *kind : kKinds) {
            const double ms = runOnce(self, kind);
            if (ms < 0) {
                std::fprintf(stderr, "the %s child did not paint\n", kind);
                return 1;
            }
            samples[kind].push_back(ms);
        }

    std::map<QByteArray, bench::Figures> f;
    for (const char *kind : kKinds) {
        f[kind] = bench::figures(samples[kind]);
        std::printf("%-6s %s\n", kind, bench::describe(f[kind], "ms").constData());
    }
    const double bare = f["bare"].median, text = f["text"].median;
    std::printf("start / bare %.2f (goal ≤ 1.2), main / bare %.2f (goal ≤ 1.5), by medians\n",
                f["start"].median / bare, f["main"].median / bare);
    std::printf("text / bare %.2f; start / text %.2f, main / text %.2f\n", text / bare,
                f["start"].median / text, f["main"].median / text);
    std::printf("load average %.2f at the end\n", bench::loadAverage());
    return 0;
}
