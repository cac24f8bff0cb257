/*
 * Builds the fixture that driver-window tests run on. The constructor makes a recording driver
 * and, when asked, puts a ThreadedDriver over it; the device context then holds whichever of the
 * two the window should reach. setVersion keeps the context's version and the driver's
 * GetDeviceInfo answers in step. record is the core: it empties the recording, samples the status
 * line at each driver call, runs the action and gathers the described calls and the final status.
 * click finds a control by name and routes it through record, while the static helpers only read
 * fields, labels and enabled state.
 */
#include "WindowFixture.h"

#include "DriverThread.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<ThreadedDriver> onItsThread(const std::shared_ptr<RecordingDriver> &driver)
{
    // The factory hands back the fixture's own recording driver rather than making a new one, so
    // calls made through the thread land in the recording the test reads.
    return DriverThread::start([driver] { return driver; });
}

} // namespace

// Members are initialised in declaration order: driver must exist before threaded wraps it, and
// threaded before context chooses between the two; reordering the members in the class breaks
// this.
WindowFixture::WindowFixture(int major, int minor, Thread thread)
    : driver(std::make_shared<RecordingDriver>()),
      threaded(thread == OnDriverThread ? onItsThread(driver) : nullptr),
      context(threaded ? std::shared_ptr<Driver>(threaded) : std::shared_ptr<Driver>(driver))
{
    // Called here so that the context and the driver's answers agree before any window is built.
    setVersion(major, minor);
}

void WindowFixture::setVersion(int major, int minor)
{
    context.version.m_MajorVersion = major;
    context.version.m_MinorVersion = minor;
    driver->setResultFor(u"GetDeviceInfo"_s, qint16(201), major);
    driver->setResultFor(u"GetDeviceInfo"_s, qint16(202), minor);
}

CommandOutcome WindowFixture::record(QWidget *window, const std::function<void()> &action)
{
    CommandOutcome out;
    // The action may close and delete the window; its status line is read only while it lives.
    QPointer<QLineEdit> statusLine = window->findChild<QLineEdit *>(u"StatusText"_s);
    // Clearing first makes out.calls hold only what this action caused, not calls left over from
    // building the window or from earlier commands.
    driver->clearCalls();
    // The observer goes on the driver the context hands out, the path the window's calls take,
    // while the calls themselves are still read from the recording driver.
    Driver &called = context.driver();
    const int id = called.addObserver(
        [&](const DriverCall &) { out.progress << (statusLine ? statusLine->text() : QString()); });
    action();
    // Removed before the results are read, so no later call appends to a dead outcome.
    called.removeObserver(id);
    out.calls = driver->described();
    out.status = statusLine ? statusLine->text() : QString();
    return out;
}

CommandOutcome WindowFixture::click(QWidget *window, const QString &control)
{
    // Buttons are looked up before actions, so a button and an action sharing a name resolve to
    // the button.
    if (auto *button = window->findChild<QAbstractButton *>(control)) {
        // isVisibleTo is measured against the window, so a button on a hidden page counts as
        // hidden even when the window itself has not been shown.
        if (!button->isEnabled() || !button->isVisibleTo(window))
            return {{}, {}, u"<disabled or hidden: %1>"_s.arg(control)};
        return record(window, [button] {
            // A push button gets real press and release events through QTest; other buttons use
            // click(), which toggles check boxes and options.
            if (qobject_cast<QPushButton *>(button))
                QTest::mouseClick(button, Qt::LeftButton);
            else
                button->click(); // a check box or option changes its state as a click does
        });
    }
    if (auto *action = window->findChild<QAction *>(control)) {
        if (!action->isEnabled())
            return {{}, {}, u"<disabled: %1>"_s.arg(control)};
        return record(window, [action] { action->trigger(); });
    }
    return {{}, {}, u"<no control: %1>"_s.arg(control)};
}

void WindowFixture::type(QWidget *window, const QString &field, const QString &text)
{
    auto *edit = window->findChild<QLineEdit *>(field);
    // On failure QVERIFY2 returns from type only; the failure is recorded, but the calling test
    // goes on with the field unset.
    QVERIFY2(edit, qPrintable(u"no field "_s + field));
    edit->setText(text);
}

QString WindowFixture::text(QWidget *window, const QString &field)
{
    auto *edit = window->findChild<QLineEdit *>(field);
    // A missing field yields a marker text rather than a failure, so a comparison shows the
    // field's name.
    return edit ? edit->text() : u"<no field: %1>"_s.arg(field);
}

QString WindowFixture::labelOf(QWidget *window, const QString &control)
{
    auto *target = window->findChild<QWidget *>(control);
    if (!target)
        return u"<no control: %1>"_s.arg(control);
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() == target)
            return QString(label->text()).remove(u'&');
    return QString();
}

bool WindowFixture::isEnabled(QWidget *window, const QString &control)
{
    // Widgets are searched before actions; an unknown name gives false, the same as a disabled
    // control.
    if (auto *w = window->findChild<QWidget *>(control))
        return w->isEnabled();
    if (auto *a = window->findChild<QAction *>(control))
        return a->isEnabled();
    return false;
}
