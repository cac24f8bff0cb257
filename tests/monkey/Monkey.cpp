#include "Monkey.h"

#include "CallJournal.h"
#include "CallWaiter.h"
#include "DriverThread.h"
#include "MainForm.h"
#include "ModuleDriver.h"
#include "Registry.h"
#include "StartForm.h"
#include "ThreadedDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kSimulatorKey = u"Software\\QRM\\Tarvik Simulator"_s;
// The start window's fields that decide whether the device can be initialised.
const char16_t *const kConnectionFields[] = {u"TxtPasswrd", u"TxtComPort", u"TxtHLLog", u"TxtLLLog"};
constexpr int kRecentActions = 25;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The run's messages: Qt's warnings are counted (a warning repeated a thousand times would drown the
// report), the monkey's own and anything worse go on to the test's handler.
Monkey *s_running = nullptr;
QtMessageHandler s_previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (s_running && (type == QtWarningMsg || type == QtDebugMsg) && !text.startsWith(u"monkey:"_s)) {
        if (s_running->countMessage(text) > 1)
            return;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, text);
}

} // namespace

qint64 Monkey::countMessage(const QString &text)
{
    return ++m_messages[text];
}

Monkey::Monkey(const MonkeyOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_rng(options.seed), m_text(m_rng),
      m_prompts(m_rng, options.filesFolder), m_watch(options.dataDirectory + u"/device.sqlite"_s)
{
    m_watch.onViolation = [this](const QString &what) { fault(u"device: "_s + what); };
    if (!m_options.tracePath.isEmpty()) {
        m_traceFile.setFileName(m_options.tracePath);
        if (!m_traceFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            qWarning("monkey: cannot write the trace to %s", qPrintable(m_options.tracePath));
    }
}

Monkey::~Monkey()
{
    m_stopWatchdog = true;
    if (m_watchdog.joinable())
        m_watchdog.join();
    endProgram();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::shared_ptr<Driver> Monkey::driver() const
{
    return m_main ? m_main->GetTarvik() : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// The program

void Monkey::startProgram()
{
    m_quitAsked = false;
    ++m_programStarts;
    auto *start = new StartForm([this]() -> std::shared_ptr<Driver> {
        // As main() makes it: the driver object on its own thread, the windows waiting for it as they do.
        std::shared_ptr<ThreadedDriver> driver = DriverThread::start(
            [this] { return std::make_shared<ModuleDriver>(m_options.modulePath, u"QRM.Tarvik402TK.1"_s); });
        CallJournal::program().attach(*driver);
        driver->addObserver([this](const DriverCall &call) {
            ++m_calls;
            // The simulated registrar serves every call drvtest makes: a dispatch failure is a window
            // and the module disagreeing on an operation or its arguments.
            if (!call.error.isEmpty() && ++m_dispatchFailures[call.operation + u": "_s + call.error] == 1)
                fault(u"dispatch failure: %1: %2"_s.arg(call.operation, call.error));
            m_watch.afterCall(call);
        });
        return driver;
    });
    start->quitProgram = [this](int exitCode) {
        note(u"program"_s, nullptr, u"the start window ends the program with %1"_s.arg(exitCode));
        m_quitAsked = true;
    };
    connect(start, &StartForm::mainWindowShown, this, [this](MainForm *main) { m_main = main; });
    m_start = start;
    start->show();
    // What the fields show before anyone types: what a repair types again.
    for (QLineEdit *field : start->findChildren<QLineEdit *>())
        if (!field->objectName().isEmpty() && !m_originalText.contains(u"StartForm/"_s + field->objectName()))
            m_originalText.insert(u"StartForm/"_s + field->objectName(), field->text());
}

void Monkey::endProgram()
{
    if (m_main) {
        m_main->close();
        m_main = nullptr;
    }
    if (m_start) {
        m_start->close();
        m_start = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Monkey::run()
{
    m_beatMs = nowMs();
    m_lastBeat = m_beatMs;
    m_stopWatchdog = false;
    m_watchdog = std::thread([this] { watchdog(); });
    // The program's call journal starts empty, as in a new program: what the call journal window lists
    // must not depend on an earlier run in the same process.
    CallJournal::program().clear();
    s_running = this;
    s_previousHandler = qInstallMessageHandler(handleMessage);
    startProgram();
    QEventLoop loop;
    m_loop = &loop;
    m_state = State::Running;
    QTimer::singleShot(0, this, &Monkey::step);
    loop.exec();
    m_loop = nullptr;
    qInstallMessageHandler(s_previousHandler);
    s_running = nullptr;
    // The faults are switched off for the checks that follow.
    if (!m_fault.isEmpty())
        toggleFault();
    m_stopWatchdog = true;
    m_watchdog.join();
}

void Monkey::step()
{
    if (m_state != State::Running)
        return;
    // While the program waits for the registrar its window takes nothing: the step comes when the
    // answer has come (a step is not spent on a window that cannot take it, and the run stays the same
    // for a seed however long the calls take).
    if (CallWaiter::isWaiting()) {
        QTimer::singleShot(5, this, &Monkey::step);
        return;
    }
    if (m_step >= m_options.steps) {
        m_state = State::Unwinding;
        QTimer::singleShot(0, this, &Monkey::unwind);
        return;
    }
    ++m_step;
    const qint64 now = nowMs();
    m_beatMs = now;
    if (now - m_lastBeat > m_longestPause) {
        m_longestPause = now - m_lastBeat;
        m_longestPauseStep = m_step - 1;
    }
    m_lastBeat = now;
    // The next step first: if this one opens a window with exec(), the next runs inside its loop.
    QTimer::singleShot(0, this, &Monkey::step);
    ++m_depth;
    try {
        act();
    } catch (const std::exception &e) {
        fault(u"an exception left the window's command: "_s + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        fault(u"an exception of unknown type left the window's command"_s);
    }
    --m_depth;
    checkAlive();
}

// After the last step: every window opened on the way is closed, innermost first, each from the event
// loop that shows it.
void Monkey::unwind()
{
    if (CallWaiter::isWaiting()) {
        QTimer::singleShot(5, this, &Monkey::unwind);
        return;
    }
    m_beatMs = nowMs();
    if (++m_unwindTries > 500) {
        fault(u"a window cannot be closed: %1"_s.arg(windowName(QApplication::activeModalWidget())));
        m_state = State::Done;
        m_loop->quit();
        return;
    }
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        QTimer::singleShot(0, this, &Monkey::unwind);
        return;
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        note(u"end"_s, modal, u"close"_s);
        closeWindow(modal);
        if (modal->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->hide();
        }
        QTimer::singleShot(0, this, &Monkey::unwind);
        return;
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_main && w != m_start &&
            (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            w->close();
    // A start window left at the end still gets its main window, for the checks through the driver:
    // the fields as they were at first, each exchange speed in turn.
    if (!m_main && m_start && m_start->isVisible()) {
        auto *speeds = m_start->findChild<QComboBox *>(u"cbBaudRate"_s);
        if (m_startAttempts >= 2 * speeds->count()) {
            fault(u"the program cannot initialise its device again"_s);
            m_state = State::Done;
            m_loop->quit();
            return;
        }
        for (const char16_t *field : kConnectionFields)
            if (auto *edit = m_start->findChild<QLineEdit *>(QString::fromUtf16(field)))
                edit->setText(m_originalText.value(u"StartForm/"_s + edit->objectName(), edit->text()));
        if (auto *logs = m_start->findChild<QAbstractButton *>(u"CheckEnableLog"_s);
            logs && logs->isChecked())
            logs->click();
        speeds->setCurrentIndex((m_startAttempts + 1) % speeds->count());
        ++m_startAttempts;
        note(u"end"_s, m_start,
             u"InitCommand with the first password and port, speed %1"_s.arg(speeds->currentIndex()));
        if (auto *init = m_start->findChild<QAbstractButton *>(u"InitCommand"_s); init && init->isEnabled())
            init->click();
        QTimer::singleShot(0, this, &Monkey::unwind);
        return;
    }
    m_state = State::Done;
    m_loop->quit();
}

void Monkey::checkAlive()
{
    if (m_start && !m_start->isVisible() && m_depth == 0)
        m_start = nullptr; // initialised (the main window is shown), or the program was ended
    if (m_main && !m_main->isVisible() && m_depth == 0) {
        // Its own "Выход" ends the program; nothing else may close it.
        if (!m_mainCloseAsked)
            fault(u"the main window closed by itself"_s);
        m_main = nullptr;
        m_quitAsked = true;
        ++m_programEnds;
    }
    m_mainCloseAsked = false;
    if (m_state == State::Running && !m_main && !m_start && m_depth == 0) {
        if (!m_quitAsked)
            fault(u"the program has neither its main window nor its start window"_s);
        startProgram();
    }
    if (QWidget *modal = QApplication::activeModalWidget(); modal && !modal->isVisible())
        fault(u"the active modal window %1 is hidden"_s.arg(windowName(modal)));
}

// ---------------------------------------------------------------------------------------------------
// One step

void Monkey::act()
{
    if (m_options.faults && (m_fault.isEmpty() ? m_rng.perMille(2) : m_step >= m_faultOffAt))
        toggleFault();
    if (!m_main && !m_start) {
        startProgram();
        return;
    }
    QWidget *window = pickWindow();
    if (!window)
        return;
    ++m_windowCounts[windowName(window)];
    if (QApplication::activePopupWidget() == window) {
        actOnPopup(window);
        return;
    }
    // Rarely the program ends (its main window closed) and starts again on the same device.
    if (window == m_main && m_depth == 1 && m_rng.perMille(1)) {
        note(u"restart"_s, window, u"close the main window and start the program again"_s);
        ++m_programEnds;
        m_main->close();
        m_main = nullptr;
        startProgram();
        return;
    }
    actOn(window);
}

QWidget *Monkey::pickWindow()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *primary = m_main ? static_cast<QWidget *>(m_main) : static_cast<QWidget *>(m_start);
    QWidgetList others;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != primary && w->isVisible() &&
            (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            others << w;
    // The list of top-level windows has no order of its own; the run's choices must not depend on it.
    std::sort(others.begin(), others.end(), [](const QWidget *a, const QWidget *b) {
        return std::pair(windowName(a), a->windowTitle()) < std::pair(windowName(b), b->windowTitle());
    });
    if (!others.isEmpty() && (!primary || m_rng.perMille(100)))
        return m_rng.pick(others);
    return primary;
}

void Monkey::actOn(QWidget *window)
{
    const bool primary = window == m_main || window == m_start;
    // A person at the start window wants to get to work: now and then a spoilt connection field is
    // typed again as it was, or the initialisation is asked for.
    if (window == m_start && m_rng.perMille(250)) {
        repairStartForm();
        return;
    }
    const int k = m_rng.below(100);
    if (k < 3 && !primary) {
        note(u"close"_s, window, u"close box"_s);
        closeWindow(window);
        return;
    }
    using Action = void (Monkey::*)(QWidget *);
    Action action = &Monkey::clickButton;
    if (k < 46)
        action = &Monkey::clickButton;
    else if (k < 64)
        action = &Monkey::typeText;
    else if (k < 70)
        action = &Monkey::pickCombo;
    else if (k < 75)
        action = &Monkey::stepSpin;
    else if (k < 79)
        action = &Monkey::pickRow;
    else if (k < 82)
        action = &Monkey::switchTab;
    else if (k < 85)
        action = &Monkey::typePlainText;
    else if (k < 88)
        action = &Monkey::triggerAction;
    else
        action = k < 94 ? &Monkey::pressKey : &Monkey::clickButton;
    const qint64 before = m_actionCounts.value(u"total"_s);
    (this->*action)(window);
    // Nothing of that kind in the window: a button instead, or a key when there is none.
    if (m_actionCounts.value(u"total"_s) == before)
        clickButton(window);
    if (m_actionCounts.value(u"total"_s) == before)
        pressKey(window);
}

void Monkey::repairStartForm()
{
    // The connection fields typed again as they were, then the next exchange speed of the list (the
    // device may have been set to another one) and the initialisation.
    QStringList repaired;
    for (const char16_t *name : kConnectionFields) {
        auto *field = m_start->findChild<QLineEdit *>(QString::fromUtf16(name));
        const QString original = m_originalText.value(u"StartForm/"_s + field->objectName(), field->text());
        if (field->text() != original && field->isEnabled())
            repaired << field->objectName();
    }
    auto *speeds = m_start->findChild<QComboBox *>(u"cbBaudRate"_s);
    const int speed = int(m_repairs++ % qMax(1, speeds->count()));
    note(u"repair"_s, m_start,
         (repaired.isEmpty() ? QString() : repaired.join(u", "_s) + u", "_s) +
             u"speed %1, InitCommand"_s.arg(speed));
    for (const QString &name : std::as_const(repaired)) {
        auto *field = m_start->findChild<QLineEdit *>(name);
        field->setFocus();
        field->selectAll();
        typeKeys(field, m_originalText.value(u"StartForm/"_s + name));
    }
    if (speeds->isEnabled() && speed < speeds->count()) {
        speeds->setCurrentIndex(speed);
        emit speeds->activated(speed);
    }
    auto *init = m_start->findChild<QAbstractButton *>(u"InitCommand"_s);
    if (init->isEnabled())
        QTest::mouseClick(init, Qt::LeftButton);
}

bool Monkey::actOnPopup(QWidget *popup)
{
    const bool choose = m_rng.perMille(500);
    note(u"popup"_s, popup, choose ? u"Down, Return"_s : u"Escape"_s);
    const QPointer<QWidget> shown(popup);
    if (choose) {
        sendKey(popup, Qt::Key_Down);
        if (shown)
            sendKey(popup, Qt::Key_Return);
    } else {
        sendKey(popup, Qt::Key_Escape);
    }
    if (shown && QApplication::activePopupWidget() == shown)
        shown->close();
    return true;
}

void Monkey::closeWindow(QWidget *window)
{
    window->close();
}

// Printer faults, paper faults and a lost link, switched on in the simulator's settings (read again by
// the device as soon as the file changes) and off again some steps later.
void Monkey::toggleFault()
{
    static const QStringList kinds = {u"FaultPrinterError"_s, u"FaultPaperEnd"_s, u"FaultPaperNearEnd"_s,
                                      u"FaultNoLink"_s};
    Registry reg(Registry::CurrentUser);
    if (m_fault.isEmpty()) {
        m_fault = m_rng.pick(kinds);
        m_faultOffAt = m_step + m_rng.between(3, 60);
        reg.setValue(kSimulatorKey, m_fault, RegistryValue::dwordValue(1));
        note(u"fault"_s, nullptr, m_fault + u" on"_s);
    } else {
        reg.removeValue(kSimulatorKey, m_fault);
        note(u"fault"_s, nullptr, m_fault + u" off"_s);
        m_fault.clear();
    }
    if (!reg.sync())
        fault(u"the simulator's settings cannot be written: "_s + reg.errorString());
}

// ---------------------------------------------------------------------------------------------------
// Record

QString Monkey::windowName(const QWidget *window)
{
    if (!window)
        return u"-"_s;
    return QString::fromLatin1(window->metaObject()->className());
}

QString Monkey::controlName(const QWidget *control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    QString name = QString::fromLatin1(control->metaObject()->className());
    if (auto *b = qobject_cast<const QAbstractButton *>(control); b && !b->text().isEmpty())
        name += u"\"%1\""_s.arg(b->text());
    return name;
}

// Text as it goes into the trace: control characters escaped, long texts cut.
QString Monkey::shown(const QString &text)
{
    QString out;
    for (QChar c : text.left(60)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += u"\\x%1"_s.arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c == u'"' || c == u'\\')
            out += u'\\' + c;
        else
            out += c;
    }
    if (text.size() > 60)
        out += u"…(%1 chars)"_s.arg(text.size());
    return u'"' + out + u'"';
}

void Monkey::note(const QString &kind, QWidget *window, const QString &what)
{
    ++m_actionCounts[kind];
    ++m_actionCounts[u"total"_s];
    const QString line = u"#%1 %2 %3: %4"_s.arg(m_step).arg(windowName(window), kind, what);
    m_recent << line;
    if (m_recent.size() > kRecentActions)
        m_recent.removeFirst();
    if (m_options.keepTrace)
        m_trace << line;
    if (m_traceFile.isOpen()) {
        m_traceFile.write(line.toUtf8() + '\n');
        m_traceFile.flush();
    }
    std::lock_guard lock(m_lastActionMutex);
    m_lastAction = line.toStdString();
}

void Monkey::fault(const QString &what)
{
    auto it = m_faultIndex.constFind(what);
    if (it != m_faultIndex.constEnd()) {
        ++m_faults[*it].repeats;
        return;
    }
    m_faultIndex.insert(what, m_faults.size());
    m_faults.append({m_step, what, 1, m_recent});
    qWarning("monkey: fault at step %lld (seed %llu): %s", m_step, m_options.seed, qPrintable(what));
}

QString Monkey::summary() const
{
    QString out = u"seed %1: %2 steps, %3 driver calls, %4 program starts, %5 message boxes answered, %6 "
                  u"file dialogs\n"_s.arg(m_options.seed)
                      .arg(m_step)
                      .arg(m_calls)
                      .arg(m_programStarts)
                      .arg(m_prompts.questions + m_prompts.messages)
                      .arg(m_prompts.fileDialogs);
    out += u"longest pause between two steps: %1 ms (after step %2)\n"_s.arg(m_longestPause)
               .arg(m_longestPauseStep);
    out += u"windows acted on:"_s;
    for (auto it = m_windowCounts.cbegin(); it != m_windowCounts.cend(); ++it)
        out += u" %1 %2,"_s.arg(it.key()).arg(it.value());
    out.chop(1);
    out += u"\nactions:"_s;
    for (auto it = m_actionCounts.cbegin(); it != m_actionCounts.cend(); ++it)
        out += u" %1 %2,"_s.arg(it.key()).arg(it.value());
    out.chop(1);
    out += u"\ndispatch failures: %1 kinds"_s.arg(m_dispatchFailures.size());
    for (auto it = m_dispatchFailures.cbegin(); it != m_dispatchFailures.cend(); ++it)
        out += u"\n  %1 × %2"_s.arg(it.value()).arg(shown(it.key()));
    out += u"\nQt messages: %1 kinds"_s.arg(m_messages.size());
    for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it)
        out += u"\n  %1 × %2"_s.arg(it.value()).arg(shown(it.key()));
    out += u"\nfaults: %1"_s.arg(m_faults.size());
    for (const MonkeyFault &f : m_faults) {
        out += u"\n  step %1 (%2 times): %3"_s.arg(f.step).arg(f.repeats).arg(f.what);
        for (const QString &a : f.before)
            out += u"\n      "_s + a;
    }
    return out;
}

void Monkey::watchdog()
{
    while (!m_stopWatchdog) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (nowMs() - m_beatMs.load() <= qint64(m_options.hangSeconds) * 1000)
            continue;
        std::string last;
        {
            std::lock_guard lock(m_lastActionMutex);
            last = m_lastAction;
        }
        std::fprintf(stderr, "monkey: no step for %d s: the program hangs (seed %llu). Last action: %s\n",
                     m_options.hangSeconds, static_cast<unsigned long long>(m_options.seed), last.c_str());
        std::fflush(stderr);
        std::abort();
    }
}
