#pragma once

#include "DeviceInvariants.h"
#include "HostileText.h"
#include "MainForm.h"
#include "MonkeyPrompts.h"
#include "MonkeyRng.h"
#include "StartForm.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class Driver;
class QEventLoop;
class QWidget;

// How a run goes: its seed and length, where the device and the files it is given live.
struct MonkeyOptions
{
    quint64 seed = 1;
    qint64 steps = 1500;
    QString modulePath;     // the simulated registrar module
    QString dataDirectory;  // the device's data folder (device.sqlite, tape.txt)
    QString filesFolder;    // what file dialogs answer with
    QString tracePath;      // every action, one line each, written as it is done (empty: none)
    bool keepTrace = false; // every action kept in memory too (trace())
    bool faults = true;     // printer faults and a lost link switched on now and then, and off again
    int hangSeconds = 120;  // no action for this long: the program hangs, the run aborts
};

// A fault the run found: the step it showed at, what it was, how often it came back, the actions before it.
struct MonkeyFault
{
    qint64 step = 0;
    QString what;
    qint64 repeats = 1;
    QStringList before;
};

// A random-input driver for the real windows of drvtest on the simulated registrar. It starts the program
// as main() does (StartForm with a factory creating the driver module on the driver's own thread), then,
// one step at a time from a zero-delay timer, picks the active modal window (or, when none is, the main
// window and now and then another open window), picks one of its enabled visible controls and acts on it
// as a person would: clicks buttons, check boxes and options, types numbers and hostile text, picks list
// entries and rows, switches tabs, presses keys, closes windows. Message boxes and file dialogs are
// answered at random. A window opened with exec() is worked from inside its own event loop, since each
// step schedules the next before it acts; while the program waits for a slow driver call, the next step
// waits too. Rarely the main window is closed (the program ends) and the program is started again on the
// same device. After every step the program must still be there; after every driver call that may change
// the device, the device's open receipt and journal are checked (DeviceWatch).
//
// Everything it does comes from its seed: the same seed repeats the same actions.
class Monkey : public QObject
{
    Q_OBJECT
public:
    explicit Monkey(const MonkeyOptions &options, QObject *parent = nullptr);
    ~Monkey() override;

    // Runs the steps and closes every window opened on the way; the main window is left open on the
    // device (mainForm()), for the checks through the driver.
    void run();
    // Closes the main window: the driver releases the device.
    void endProgram();

    MainForm *mainForm() const { return m_main; }
    std::shared_ptr<Driver> driver() const;
    DeviceWatch &watch() { return m_watch; }

    qint64 steps() const { return m_step; }
    qint64 driverCalls() const { return m_calls; }
    qint64 programStarts() const { return m_programStarts; }
    qint64 longestPauseMs() const { return m_longestPause; }
    qint64 longestPauseStep() const { return m_longestPauseStep; }
    const QList<MonkeyFault> &faults() const { return m_faults; }
    const QMap<QString, qint64> &actionCounts() const { return m_actionCounts; }
    const QMap<QString, qint64> &windowCounts() const { return m_windowCounts; }
    const QStringList &trace() const { return m_trace; }
    const MonkeyPrompts &prompts() const { return m_prompts; }
    // A short account of the run: steps, calls, windows, actions, faults.
    QString summary() const;
    // Counts a message Qt logged during the run; returns how often it came so far.
    qint64 countMessage(const QString &text);

private:
    void startProgram();
    void step();
    void act();
    void unwind();
    void checkAlive();
    QWidget *pickWindow();
    void actOn(QWidget *window);
    bool actOnPopup(QWidget *popup);
    void repairStartForm();
    void toggleFault();
    void closeWindow(QWidget *window);

    // What each kind of action does on a control (MonkeyActions.cpp).
    void clickButton(QWidget *window);
    void typeText(QWidget *window);
    void pickCombo(QWidget *window);
    void stepSpin(QWidget *window);
    void pickRow(QWidget *window);
    void switchTab(QWidget *window);
    void typePlainText(QWidget *window);
    void triggerAction(QWidget *window);
    void pressKey(QWidget *window);
    static void typeKeys(QWidget *w, const QString &text);
    static void sendKey(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Writes down the action about to be done (trace, ring of the last actions, the watchdog's record).
    void note(const QString &kind, QWidget *window, const QString &what);
    void fault(const QString &what);
    static QString controlName(const QWidget *control);
    static QString windowName(const QWidget *window);
    static QString shown(const QString &text);

    void watchdog();

    MonkeyOptions m_options;
    MonkeyRng m_rng;
    HostileText m_text;
    MonkeyPrompts m_prompts;
    DeviceWatch m_watch;

    QPointer<StartForm> m_start;
    QPointer<MainForm> m_main;
    QEventLoop *m_loop = nullptr;
    enum class State { Idle, Running, Unwinding, Done } m_state = State::Idle;
    qint64 m_step = 0;
    int m_depth = 0; // steps under way (a step acting inside a window a step opened counts twice)
    qint64 m_calls = 0;
    qint64 m_programStarts = 0;
    qint64 m_programEnds = 0;
    bool m_mainCloseAsked = false; // the step clicked the main window's own "Выход"
    bool m_quitAsked = false;
    int m_unwindTries = 0;
    int m_startAttempts = 0;
    qint64 m_repairs = 0; // repairs of the start window so far: which speed the next one tries

    QString m_fault;         // the fault switched on ("" when none)
    qint64 m_faultOffAt = 0; // step at which it is switched off again

    QHash<QString, QString> m_originalText; // a field's first text, by window and field name
    QStringList m_recent;                   // the last actions
    QStringList m_trace;
    QFile m_traceFile;
    QList<MonkeyFault> m_faults;
    QHash<QString, qsizetype> m_faultIndex;
    QMap<QString, qint64> m_actionCounts;
    QMap<QString, qint64> m_windowCounts;
    QMap<QString, qint64> m_messages;
    QMap<QString, qint64> m_dispatchFailures; // "operation: description" -> how often

    qint64 m_lastBeat = 0;
    qint64 m_longestPause = 0;
    qint64 m_longestPauseStep = 0;

    // The watchdog thread: aborts the run when no step starts for hangSeconds.
    std::thread m_watchdog;
    std::atomic<qint64> m_beatMs{0};
    std::atomic<bool> m_stopWatchdog{false};
    std::mutex m_lastActionMutex;
    std::string m_lastAction;
};
