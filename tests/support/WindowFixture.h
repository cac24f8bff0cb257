#pragma once

#include "DeviceContext.h"
#include "RecordingDriver.h"
#include "ThreadedDriver.h"

#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

// What a command of a window did.
struct CommandOutcome
{
    QStringList calls;    // every driver call, described ("StartSession(Кассир1:QString, 1:int)")
    QStringList progress; // the status line's text at the moment of each call
    QString status;       // the status line afterwards
};

// The fixture of every driver-window test: a recording driver, a device context on it, and ways to
// work a window's controls by name and see what reached the driver and the status line. On its own thread
// (as the program runs it) the recording driver is reached through a ThreadedDriver, which the context
// holds; a command returns when its calls have answered, so the fixture's results are the same.
class WindowFixture
{
public:
    enum Thread {
        SameThread,     // the context holds the recording driver itself
        OnDriverThread, // the context holds a ThreadedDriver over it
    };

    // The context's model version; the driver answers 201 and 202 with the same numbers.
    explicit WindowFixture(int major = 6, int minor = 0, Thread thread = SameThread);

    std::shared_ptr<RecordingDriver> driver;
    std::shared_ptr<ThreadedDriver> threaded; // OnDriverThread only
    DeviceContext context;

    void setVersion(int major, int minor = 0);

    // Clicks the button, triggers the action or toggles the box named `control`. A control that is
    // missing or disabled is not worked; the outcome's status then says so, and the test's comparison
    // fails on it.
    CommandOutcome click(QWidget *window, const QString &control);
    // Runs `action` and reports what it did.
    CommandOutcome record(QWidget *window, const std::function<void()> &action);

    // Sets a text field's text as a user would leave it.
    static void type(QWidget *window, const QString &field, const QString &text);
    // The text of the field named `field`, or of the status line.
    static QString text(QWidget *window, const QString &field);
    static QString status(QWidget *window) { return text(window, QStringLiteral("StatusText")); }
    // The text of the label whose buddy the control is (empty when none), without its '&'.
    static QString labelOf(QWidget *window, const QString &control);
    // Whether the control exists and is enabled.
    static bool isEnabled(QWidget *window, const QString &control);
};

// Records what the status line shows while each driver call runs; stops when it goes out of scope.
class StatusWatch
{
public:
    StatusWatch(Driver &driver, QLineEdit *status)
        : m_driver(driver),
          m_id(driver.addObserver([this, status](const DriverCall &) { shown << status->text(); }))
    {
    }
    ~StatusWatch() { m_driver.removeObserver(m_id); }
    StatusWatch(const StatusWatch &) = delete;
    StatusWatch &operator=(const StatusWatch &) = delete;
    QStringList shown;

private:
    Driver &m_driver;
    int m_id;
};
